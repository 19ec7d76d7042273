#include "report/ReportNode.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

ReportNode::ReportNode(Kind kind, QString name) : m_kind(kind), m_name(std::move(name)) {}

bool ReportNode::hasAttribute(const QString &name) const
{
    for (const auto &a : m_attributes)
        if (a.first == name)
            return true;
    return false;
}

QString ReportNode::attribute(const QString &name, const QString &fallback) const
{
    for (const auto &a : m_attributes)
        if (a.first == name)
            return a.second;
    return fallback;
}

void ReportNode::setAttribute(const QString &name, const QString &value)
{
    for (auto &a : m_attributes)
        if (a.first == name) {
            a.second = value;
            return;
        }
    m_attributes.append({name, value});
}

void ReportNode::removeAttribute(const QString &name)
{
    m_attributes.removeIf([&](const auto &a) { return a.first == name; });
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
    node->m_parent = this;
    m_children.push_back(std::move(node));
    return m_children.back().get();
}

ReportNode *ReportNode::appendElement(const QString &name)
{
    return appendChild(std::make_unique<ReportNode>(Kind::Element, name));
}

std::unique_ptr<ReportNode> ReportNode::takeChild(ReportNode *node)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        if (it->get() == node) {
            auto out = std::move(*it);
            m_children.erase(it);
            out->m_parent = nullptr;
            return out;
        }
    return {};
}

std::unique_ptr<ReportNode> ReportNode::clone() const
{
    auto copy = std::make_unique<ReportNode>(m_kind, m_name);
    copy->m_text = m_text;
    copy->m_attributes = m_attributes;
    for (const auto &c : m_children)
        copy->appendChild(c->clone());
    return copy;
}

namespace ReportXml {

namespace {
constexpr int MaxDepth = 200;
}

std::unique_ptr<ReportNode> parse(const QByteArray &data, QString *error, qint64 maxBytes)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return std::unique_ptr<ReportNode>();
    };
    if (data.size() > maxBytes)
        return fail(QStringLiteral("file is larger than %1 bytes").arg(maxBytes));

    auto document = std::make_unique<ReportNode>(ReportNode::Kind::Element, QString());
    ReportNode *current = document.get();
    int depth = 0;
    bool sawRoot = false;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            return fail(QStringLiteral("document type declarations are not accepted"));
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("undeclared entity &%1;").arg(xml.name()));
        case QXmlStreamReader::StartElement: {
            if (depth == 0) {
                if (sawRoot)
                    return fail(QStringLiteral("more than one root element"));
                sawRoot = true;
            }
            if (++depth > MaxDepth)
                return fail(QStringLiteral("elements nested too deeply"));
            ReportNode *e = current->appendElement(xml.qualifiedName().toString());
            for (const QXmlStreamAttribute &a : xml.attributes())
                e->setAttribute(a.qualifiedName().toString(), a.value().toString());
            current = e;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = current->parent();
            break;
        case QXmlStreamReader::Characters:
            if (xml.isCDATA()) {
                auto n = std::make_unique<ReportNode>(ReportNode::Kind::CData);
                n->setText(xml.text().toString());
                current->appendChild(std::move(n));
            } else if (!xml.isWhitespace() && depth > 0) {
                auto n = std::make_unique<ReportNode>(ReportNode::Kind::Text);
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
    if (xml.hasError())
        return fail(QStringLiteral("line %1, column %2: %3")
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber())
                        .arg(xml.errorString()));
    if (!sawRoot)
        return fail(QStringLiteral("no root element"));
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
    case ReportNode::Kind::Text:
        w.writeCharacters(n.text());
        break;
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

QByteArray write(const ReportNode &root)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument(QStringLiteral("1.0"));
    if (root.kind() == ReportNode::Kind::Element && root.name().isEmpty()) {
        for (int i = 0; i < root.childCount(); ++i)
            writeNode(w, *root.child(i));
    } else {
        writeNode(w, root);
    }
    w.writeEndDocument();
    return out;
}

} // namespace ReportXml
