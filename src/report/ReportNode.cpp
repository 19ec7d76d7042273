/*
 * Implements the template node tree and its reading from and writing to XML. Each node owns its
 * children through unique_ptr and sets a child's parent pointer when the child is inserted.
 * Attributes are an ordered list, with a name-to-position hash added once an element reaches 24 of
 * them. parse decodes the bytes to text and runs XmlBounds over that text before building
 * anything. It then streams the text through QXmlStreamReader, moving a current pointer down on
 * each start tag and up on each end tag. write walks the tree recursively, and treats an unnamed
 * element as the holder of the document's top-level nodes.
 */
#include "report/ReportNode.h"

#include "report/ReportEncoding.h"
#include "report/XmlBounds.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <optional>

ReportNode::ReportNode(Kind kind, QString name) : m_kind(kind), m_name(std::move(name)) {}

namespace {
// Below this many attributes a linear search is faster than keeping an index.
constexpr qsizetype IndexFrom = 24;
} // namespace

qsizetype ReportNode::indexOf(const QString &name) const
{
    // With an index the hash answers directly; its -1 default gives the same miss value as the
    // linear search.
    if (m_index)
        return m_index->value(name, -1);
    for (qsizetype i = 0; i < m_attributes.size(); ++i)
        if (m_attributes[i].first == name)
            return i;
    return -1;
}

void ReportNode::rebuildIndex()
{
    // Under the threshold the index is dropped, so a node shrunk by removals (say from 24
    // attributes to 23) goes back to linear lookups.
    if (m_attributes.size() < IndexFrom) {
        m_index.reset();
        return;
    }
    if (!m_index)
        m_index = std::make_unique<QHash<QString, qsizetype>>();
    // Positions shift after a removal, so every entry is rebuilt from the list rather than
    // patched.
    m_index->clear();
    m_index->reserve(m_attributes.size());
    // Each name occurs once in the list, because setAttribute overwrites an existing name instead
    // of appending it again.
    for (qsizetype i = 0; i < m_attributes.size(); ++i)
        m_index->insert(m_attributes[i].first, i);
}

QString ReportNode::attribute(const QString &name, const QString &fallback) const
{
    const qsizetype i = indexOf(name);
    // A missing attribute gives the fallback, but a present attribute with an empty value gives
    // the empty value.
    return i < 0 ? fallback : m_attributes[i].second;
}

void ReportNode::setAttribute(const QString &name, const QString &value)
{
    const qsizetype i = indexOf(name);
    // An existing name is overwritten in place, so attribute order in the file is preserved on
    // save.
    if (i >= 0) {
        m_attributes[i].second = value;
        return;
    }
    m_attributes.append({name, value});
    // The new attribute sits at the last position, so the index is updated in place; appending the
    // 24th attribute to an unindexed node builds the index over all 24.
    if (m_index)
        m_index->insert(name, m_attributes.size() - 1);
    else if (m_attributes.size() >= IndexFrom)
        rebuildIndex();
}

void ReportNode::removeAttribute(const QString &name)
{
    const qsizetype i = indexOf(name);
    if (i < 0)
        return;
    // removeAt shifts every later attribute down by one, leaving later index entries stale, so the
    // index is rebuilt (which may also drop it).
    m_attributes.removeAt(i);
    if (m_index)
        rebuildIndex();
}

QList<ReportNode *> ReportNode::elements() const
{
    QList<ReportNode *> out;
    for (const auto &c : m_children)
        if (c->kind() == Kind::Element)
            out.append(c.get());
    return out;
}

ReportNode *ReportNode::appendChild(std::unique_ptr<ReportNode> node)
{
    // The parent is set before the move, while node still holds the pointer.
    node->m_parent = this;
    m_children.push_back(std::move(node));
    return m_children.back().get();
}

ReportNode *ReportNode::appendElement(const QString &name)
{
    return appendChild(std::make_unique<ReportNode>(Kind::Element, name));
}

ReportNode *ReportNode::insertChild(int index, std::unique_ptr<ReportNode> node)
{
    node->m_parent = this;
    // The index is clamped: a negative value inserts at the front, and e.g. 7 with 3 children
    // inserts at the end.
    const auto at = m_children.begin() + std::clamp<qsizetype>(index, 0, qsizetype(m_children.size()));
    return m_children.insert(at, std::move(node))->get();
}

int ReportNode::indexOfChild(const ReportNode *node) const
{
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].get() == node)
            return int(i);
    return -1;
}

std::unique_ptr<ReportNode> ReportNode::takeChild(ReportNode *node)
{
    // On no match the tree is unchanged and a null pointer is returned.
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        if (it->get() == node) {
            auto out = std::move(*it);
            m_children.erase(it);
            // The detached node is cleared of its parent so it no longer points into the tree it
            // left.
            out->m_parent = nullptr;
            return out;
        }
    return {};
}

std::unique_ptr<ReportNode> ReportNode::clone() const
{
    // A deep copy: the copy's own parent stays null, while appendChild makes it the parent of each
    // cloned child.
    auto copy = std::make_unique<ReportNode>(m_kind, m_name);
    copy->m_text = m_text;
    copy->m_attributes = m_attributes;
    // The index is built again for the copy rather than copied, and only when the original had
    // one.
    if (m_index)
        copy->rebuildIndex();
    for (const auto &c : m_children)
        copy->appendChild(c->clone());
    return copy;
}

namespace ReportXml {

namespace {
// The limit is used twice: by the XmlBounds pre-check, and by the parser's own depth count.
constexpr int MaxDepth = 200;
// What no real template comes near (objects carry some fifty attributes, templates some thousand
// nodes); checked before the reader builds anything, so a file's cost stays in proportion.
constexpr XmlBounds::Limits TemplateBounds{MaxDepth, 1000, 500000, 0};

bool isUtfName(const QString &encoding)
{
    // UTF and UCS names mark Unicode encodings, which are exempt from the check for UTF-8 content
    // under a legacy declaration.
    return encoding.startsWith(QLatin1String("utf"), Qt::CaseInsensitive)
           || encoding.startsWith(QLatin1String("ucs"), Qt::CaseInsensitive);
}

// The encoding named in an XML declaration at the start of text, or an empty string.
QString declaredEncoding(QStringView head)
{
    // Only text starting exactly with a declaration counts; anything before it gives the empty
    // result.
    if (!head.startsWith(QLatin1String("<?xml")))
        return {};
    const qsizetype end = head.indexOf(QLatin1String("?>"));
    static const QRegularExpression encoding(QStringLiteral("\\bencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"));
    // The search stops at the declaration's end, so an encoding= later in the text is ignored;
    // without a closing ?> the whole head is searched.
    const auto m = encoding.match(end < 0 ? head : head.left(end));
    return m.hasMatch() ? m.captured(1) : QString();
}

bool isUtf8Name(const QString &encoding)
{
    // Only these two spellings count, in any letter case: "UTF8" matches, "utf-16" does not.
    return encoding.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0
           || encoding.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0;
}

// Stray bytes in a file declared UTF-8 sit where nothing prints (printer and report names,
// script, captions): refusing the file for them would stop the print, and declaring another
// encoding would garble every text that does print. So they are read in the Windows code page
// they were written in, and the load says where.
QString withStrayBytes(QByteArrayView bytes, QString *warning)
{
    StrayByteText repaired = decodeStrayBytes(bytes);
    // At most five places are named; with more, a count follows, so eight places give five names
    // and the total 8.
    constexpr int named = 5;
    QString places = repaired.places.mid(0, named).join(QStringLiteral("、"));
    if (repaired.places.size() > named)
        places += QStringLiteral(" 等 %1 处").arg(repaired.places.size());
    *warning = QStringLiteral("文件声明为 UTF-8，但 %1 中有不是 UTF-8 的字节，已按 %2 读取")
                   .arg(places, repaired.codePage);
    return std::move(repaired.text);
}

// The document's text, decoded as its byte order mark or XML declaration says (UTF-8 when
// neither does). Bytes that are not valid in that encoding are an error; so is UTF-8 text under a
// legacy declaration, which decodes without error into mojibake that matches no dataset.
std::optional<QString> decode(const QByteArray &data, QString *why, QString *warning)
{
    QByteArrayView bytes(data);
    QString encoding;
    // The three-byte mark is sliced off and overrides any declaration in the text.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = QStringLiteral("UTF-8");
        bytes = bytes.sliced(3);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith(QByteArrayView("<\0?\0", 4))) {
        encoding = QStringLiteral("UTF-16LE");
        if (bytes.startsWith("\xFF\xFE"))
            bytes = bytes.sliced(2);
    } else if (bytes.startsWith("\xFE\xFF") || bytes.startsWith(QByteArrayView("\0<\0?", 4))) {
        encoding = QStringLiteral("UTF-16BE");
        if (bytes.startsWith("\xFE\xFF"))
            bytes = bytes.sliced(2);
    } else {
        // The declaration itself is ASCII in every encoding a template may declare.
        encoding = declaredEncoding(QString::fromLatin1(bytes.first(qMin<qsizetype>(bytes.size(), 256))));
        if (encoding.isEmpty())
            encoding = QStringLiteral("UTF-8");
    }
    // The decoder is looked up by the declared name; a name Qt does not know gives an invalid
    // decoder and the error below.
    QStringDecoder decoder(encoding.toLatin1().constData());
    if (!decoder.isValid()) {
        *why = QStringLiteral("未知的编码“%1”").arg(encoding);
        return std::nullopt;
    }
    // Under a legacy name, pure ASCII passes; non-ASCII bytes that decode cleanly as UTF-8 are
    // refused as mislabelled UTF-8.
    if (!isUtfName(encoding)) {
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
        if (!ascii) {
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString asUtf8 = utf8.decode(bytes);
            if (!utf8.hasError()) {
                *why = QStringLiteral("文件声明的编码是“%1”，内容却是 UTF-8").arg(encoding);
                return std::nullopt;
            }
        }
    }
    QString text = decoder.decode(bytes);
    // A failure under a UTF-8 name, including the default when nothing is declared, falls back to
    // stray-byte decoding with a warning; any other encoding is refused.
    if (decoder.hasError()) {
        if (isUtf8Name(encoding))
            return withStrayBytes(bytes, warning);
        *why = QStringLiteral("文件内容不是有效的 %1 文本，请声明文件实际使用的编码（例如 encoding=\"gbk\"）")
                   .arg(encoding);
        return std::nullopt;
    }
    return text;
}
} // namespace

std::unique_ptr<ReportNode> parse(const QByteArray &data, QString *error, qint64 maxBytes, QStringList *warnings)
{
    // The error is written only when the caller passed a pointer, and the result is a null tree.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return std::unique_ptr<ReportNode>();
    };
    // The size is checked before decoding, so oversized data is refused before any decoding work.
    if (data.size() > maxBytes)
        return fail(QStringLiteral("文件大于 %1 字节").arg(maxBytes));
    QString why;
    QString warning;
    const std::optional<QString> text = decode(data, &why, &warning);
    if (!text)
        return fail(why);
    // Bounds are checked on the decoded text before any node is built, and the warning is kept
    // only once decoding and the bounds check have passed.
    if (XmlBounds bounds(TemplateBounds); !bounds.feed(*text))
        return fail(bounds.errorText());
    if (!warning.isEmpty() && warnings)
        warnings->append(warning);

    // The holder is an unnamed element whose children are the top-level nodes, including comments
    // and processing instructions outside the root; write recognizes it by its empty name.
    auto document = std::make_unique<ReportNode>(ReportNode::Kind::Element, QString());
    ReportNode *current = document.get();
    int depth = 0;
    bool sawRoot = false;
    QXmlStreamReader xml(*text);
    // Prefixes stay part of the names and declarations stay attributes, so both are written back.
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        // A DTD is refused outright, so no entity is ever declared and every entity reference that
        // follows is undeclared.
        case QXmlStreamReader::DTD:
            return fail(XmlBounds::declarationText());
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("未声明的实体 &%1;").arg(xml.name()));
        case QXmlStreamReader::StartElement: {
            // A start tag at depth 0 is a root element; a second one is refused.
            if (depth == 0) {
                if (sawRoot)
                    return fail(QStringLiteral("根元素多于一个"));
                sawRoot = true;
            }
            // For example, the 201st nested element fails.
            if (++depth > MaxDepth)
                return fail(QStringLiteral("元素嵌套层次太深"));
            ReportNode *e = current->appendElement(xml.qualifiedName().toString());
            for (const QXmlStreamAttribute &a : xml.attributes())
                e->setAttribute(a.qualifiedName().toString(), a.value().toString());
            current = e;
            break;
        }
        case QXmlStreamReader::EndElement:
            // The reader only reports end tags that match open ones, so current never climbs above
            // the holder.
            --depth;
            current = current->parent();
            break;
        case QXmlStreamReader::Characters:
            // Character data outside the root (whitespace between top-level nodes) is dropped;
            // write puts line breaks there instead.
            if (depth > 0) {
                auto n = std::make_unique<ReportNode>(xml.isCDATA() ? ReportNode::Kind::CData
                                                                    : ReportNode::Kind::Text);
                n->setText(xml.text().toString());
                current->appendChild(std::move(n));
            }
            break;
        case QXmlStreamReader::Comment: {
            auto n = std::make_unique<ReportNode>(ReportNode::Kind::Comment);
            n->setText(xml.text().toString());
            current->appendChild(std::move(n));
            break;
        }
        case QXmlStreamReader::ProcessingInstruction: {
            auto n = std::make_unique<ReportNode>(ReportNode::Kind::ProcessingInstruction,
                                                  xml.processingInstructionTarget().toString());
            n->setText(xml.processingInstructionData().toString());
            current->appendChild(std::move(n));
            break;
        }
        default:
            break;
        }
    }
    // Malformed or truncated XML ends the loop with an error, reported here with its line and
    // column.
    if (xml.hasError())
        return fail(QStringLiteral("第 %1 行第 %2 列：%3")
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber())
                        .arg(xml.errorString()));
    // Empty input, or input holding only comments and processing instructions, has no root.
    if (!sawRoot)
        return fail(QStringLiteral("没有根元素"));
    return document;
}

namespace {
void writeNode(QXmlStreamWriter &w, const ReportNode &n)
{
    switch (n.kind()) {
    case ReportNode::Kind::Element:
        w.writeStartElement(n.name());
        for (const auto &a : n.attributes())
            w.writeAttribute(a.first, a.second);
        for (int i = 0; i < n.childCount(); ++i)
            writeNode(w, *n.child(i));
        w.writeEndElement();
        break;
    case ReportNode::Kind::Text: {
        // A carriage return written as it is would come back as a line feed.
        const QStringList parts = n.text().split(QLatin1Char('\r'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                w.writeEntityReference(QStringLiteral("#13"));
            if (!parts[i].isEmpty())
                w.writeCharacters(parts[i]);
        }
        break;
    }
    case ReportNode::Kind::CData:
        w.writeCDATA(n.text());
        break;
    case ReportNode::Kind::Comment:
        w.writeComment(n.text());
        break;
    case ReportNode::Kind::ProcessingInstruction:
        w.writeProcessingInstruction(n.name(), n.text());
        break;
    }
}
} // namespace

QByteArray write(const ReportNode &root, QString *error)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"));
    // An empty-named element is the holder made by parse, so its children are written each on its
    // own line; any other node is written as the root.
    if (root.kind() == ReportNode::Kind::Element && root.name().isEmpty()) {
        // Whitespace outside the root element is not read back, so the top-level nodes get a line each.
        for (int i = 0; i < root.childCount(); ++i) {
            w.writeCharacters(QStringLiteral("\n"));
            writeNode(w, *root.child(i));
        }
    } else {
        w.writeCharacters(QStringLiteral("\n"));
        writeNode(w, root);
    }
    w.writeEndDocument(); // ends with a line feed
    // On a writer error the partial output is discarded: an empty array and a message are returned
    // instead.
    if (w.hasError()) {
        if (error)
            *error = QStringLiteral("模板含有 XML 文件无法保存的字符");
        return {};
    }
    return out;
}

} // namespace ReportXml
