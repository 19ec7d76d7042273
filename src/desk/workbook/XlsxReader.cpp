/*
 * Reads .xlsx packages: open() indexes the zip entries, refuses archives whose parts would unpack
 * past the cap, follows the package relationships to the workbook part, and lists its worksheets.
 * Shared strings and per-style date flags are loaded during open(), so readSheet() must come after
 * a successful open(). readSheet() then streams one worksheet's cells into SheetCells. Every part
 * is read through a PartXml, which feeds the XML reader from a ZipPartDevice that holds the bytes
 * to the declared size and the XML bounds. Every fault met while reading is kept and reported once
 * by PartXml::finish().
 */
#include "desk/workbook/XlsxReader.h"

#include "desk/workbook/CellText.h"
#include "desk/workbook/SheetCells.h"
#include "report/XmlBounds.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace workbook {

namespace {

// The XML reader holds each open element, text and attribute value whole and is slow on
// elements with many attributes; the bytes of a part are held to these bounds before it sees them.
constexpr XmlBounds::Limits PartBounds{Limits::maxXmlDepth, Limits::maxXmlAttributes,
                                       std::numeric_limits<qint64>::max(), Limits::maxXmlToken};

// Shared by nextStart, runText, the cell loop in readSheet and the Declaration case below, so
// every DTD or entity refusal reads the same.
Failure dtdFailure()
{
    return refused(QStringLiteral("工作簿含有DTD或实体声明"));
}

// Turns the problem the bounds checker reports into a refusal that names the limit; any other
// problem counts as damage and carries the checker's own text.
Failure boundsFailure(const XmlBounds &bounds)
{
    switch (bounds.problem()) {
    case XmlBounds::Problem::Depth:
        return refused(QStringLiteral("工作簿的XML内容嵌套超过%1层").arg(bounds.limit()));
    case XmlBounds::Problem::Attributes:
        return refused(QStringLiteral("工作簿的XML元素有超过%1个属性").arg(bounds.limit()));
    case XmlBounds::Problem::Token:
        return refused(QStringLiteral("工作簿的XML中有一段文字或数值超过%1字节").arg(bounds.limit()));
    case XmlBounds::Problem::Declaration:
        return dtdFailure();
    default:
        return damaged(bounds.errorText());
    }
}

// The cap is shown in whole GB by shifting the byte count right by 30, so a cap of 4<<30 bytes
// shows 4, and any remainder below 1 GB is dropped.
Failure tooLarge(const QString &detail)
{
    return refused(QStringLiteral("工作簿解压后大于%1 GB").arg(Limits::maxUnpackedBytes >> 30), detail);
}

// A part name as the archive index keys it.
QString entryKey(QString name)
{
    // Backslashes become slashes and everything is lowercased, so "XL\Workbook.xml" and
    // "xl/workbook.xml" give the same key; locate() applies the same folding to lookups.
    return name.replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
}

// One zip entry as a sequential device, so that the XML reader pulls it in small pieces.
// It never hands out more bytes than the entry declares, whatever the compressed data says,
// nor bytes beyond the part bounds.
class ZipPartDevice : public QIODevice
{
public:
    // Opened here so the XML reader can pull from it at once; the device owns the zip_file_t from
    // here on and closes it in its destructor.
    ZipPartDevice(zip_file_t *file, qint64 declared) : m_file(file), m_declared(declared), m_bounds(PartBounds)
    {
        QIODevice::open(QIODevice::ReadOnly);
    }
    ~ZipPartDevice() override
    {
        if (m_file)
            zip_fclose(m_file);
    }
    // No seeking and no known size, so QXmlStreamReader reads strictly forward.
    bool isSequential() const override { return true; }
    Failure failure() const { return m_failure; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Once a fault is recorded, every later read fails as well, so the XML reader cannot go on
        // past it.
        if (!m_failure.isEmpty())
            return -1;
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (n < 0) {
            m_failure = damaged(QString::fromLocal8Bit(zip_file_strerror(m_file)));
            return -1;
        }
        // The count is cumulative, so the read that crosses the declared size fails even when each
        // chunk is small.
        m_read += n;
        if (m_read > m_declared) {
            m_failure = damaged(QStringLiteral("it unpacks to more than the %1 bytes it declares").arg(m_declared));
            return -1;
        }
        // Each chunk passes through the bounds before the XML reader gets it, so a fault stops
        // reading before the reader sees those bytes.
        if (!m_bounds.feed(QByteArrayView(data, qsizetype(n)))) {
            m_failure = boundsFailure(m_bounds);
            return -1;
        }
        return n;
    }
    // The device is opened read-only; writes are refused.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
    qint64 m_declared;
    qint64 m_read = 0;
    XmlBounds m_bounds;
    Failure m_failure;
};

// One XML part being read: opens the entry, refuses DTDs, and names the part in the detail
// of every failure.
class PartXml
{
public:
    // An index of -1 (from locate) stands for a part the archive does not have.
    PartXml(zip_t *zip, qint64 index, const QString &part) : m_zip(zip), m_index(index), m_part(part) {}

    // False when the archive has no such part; *error is set only for a real failure.
    bool open(Failure *error)
    {
        // A missing part returns false with *error left untouched; callers tell it from a real
        // failure by error->isEmpty().
        if (m_index < 0)
            return false;
        const auto index = zip_uint64_t(m_index);
        zip_stat_t st;
        zip_stat_init(&st);
        // The size is needed twice: for the cap below and as the limit the device enforces.
        if (zip_stat_index(m_zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            *error = damaged(QStringLiteral("its size cannot be read")).at(place());
            return false;
        }
        // Checked per part as well as in the total in open(), which counts only entries whose size
        // could be read.
        if (st.size > zip_uint64_t(Limits::maxUnpackedBytes)) {
            *error = tooLarge(QStringLiteral("it unpacks to %1 bytes").arg(st.size)).at(place());
            return false;
        }
        zip_file_t *file = zip_fopen_index(m_zip, index, 0);
        if (!file) {
            const int code = zip_error_code_zip(zip_get_error(m_zip));
            // Password and encryption errors are reported as an encrypted workbook rather than as
            // damage, and without a part name.
            if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
                *error = encrypted();
            else
                *error = damaged(QString::fromLocal8Bit(zip_strerror(m_zip))).at(place());
            return false;
        }
        // The device takes the file; m_xml reads from it. Members are destroyed in reverse order,
        // so m_xml goes before the device it reads from.
        m_device = std::make_unique<ZipPartDevice>(file, qint64(st.size));
        m_xml.setDevice(m_device.get());
        return true;
    }

    QXmlStreamReader &xml() { return m_xml; }

    // Moves to the next start element; false at the end of the part or on an error.
    bool nextStart()
    {
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            // DTDs and entity references end the reading wherever they appear instead of being
            // skipped.
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
                fail(dtdFailure());
                return false;
            }
            if (token == QXmlStreamReader::StartElement)
                return true;
        }
        return false;
    }

    // The text of the current element: the texts of its <t> children, phonetic runs left out
    // (shared strings, inline strings), or its own text (values).
    QString runText()
    {
        QString text;
        // Counts open elements from the current one; the loop stops at its matching end element.
        int depth = 1;
        while (depth > 0 && !m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
                fail(dtdFailure());
                break;
            }
            if (token == QXmlStreamReader::StartElement) {
                if (m_xml.name() == QLatin1String("t")) {
                    // IncludeChildElements also collects text nested inside <t>, and leaves the
                    // reader on </t>, so depth stays as it is.
                    text += m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    // Checked after each run, so the cap applies to the text gathered across all
                    // runs of one string.
                    if (text.size() > Limits::maxCellCharacters) {
                        fail(longText(text.size()));
                        break;
                    }
                } else if (m_xml.name() == QLatin1String("rPh")) {
                    // Phonetic runs are skipped whole, together with the <t> inside them.
                    m_xml.skipCurrentElement();
                } else {
                    // Other elements, such as rich-text runs, are entered, so the <t> children
                    // inside them are read too.
                    ++depth;
                }
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        return text;
    }

    // Stops the reading; finish() then gives this failure.
    void fail(const Failure &why)
    {
        m_failure = why;
        // raiseError makes atEnd() true, which ends every reading loop; the log detail is
        // preferred over the user text.
        m_xml.raiseError(why.detail.isEmpty() ? why.text : why.detail);
    }
    // A fault in the part's content, told only in the log.
    void fail(const QString &detail) { fail(damaged(detail)); }

    // After the reading loop: whether the part was read to its end without a fault.
    bool finish(Failure *error)
    {
        // The device is checked first because its faults also surface as reader errors; the
        // recorded failure comes next, then the reader's own parse error with its line.
        if (m_device && !m_device->failure().isEmpty()) {
            *error = m_device->failure().at(place());
            return false;
        }
        if (!m_failure.isEmpty()) {
            *error = m_failure.at(place());
            return false;
        }
        if (m_xml.hasError()) {
            *error = damaged(QStringLiteral("%1 (line %2)").arg(m_xml.errorString()).arg(m_xml.lineNumber())).at(place());
            return false;
        }
        return true;
    }

private:
    QString place() const { return QStringLiteral("part ") + m_part; }

    zip_t *m_zip;
    qint64 m_index;
    QString m_part;
    Failure m_failure;
    std::unique_ptr<ZipPartDevice> m_device;
    QXmlStreamReader m_xml;
};

// Resolves a relationship target against the folder of the part that names it.
QString resolveTarget(const QString &sourcePart, const QString &target)
{
    // Example: target "worksheets/sheet1.xml" from "xl/workbook.xml" gives
    // "xl/worksheets/sheet1.xml"; "/xl/styles.xml" gives "xl/styles.xml"; "../media/a.png" from
    // "xl/worksheets/sheet1.xml" gives "xl/media/a.png". A ".." above the root is dropped. With an
    // empty source part (package level) the target is used from the root.
    QStringList segments;
    QString path = target;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    } else {
        const qsizetype slash = sourcePart.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            path = sourcePart.left(slash + 1) + path;
    }
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (!segments.isEmpty())
                segments.removeLast();
            continue;
        }
        segments.append(segment);
    }
    return segments.join(QLatin1Char('/'));
}

QString relationshipsOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    // Example: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; a name without a slash gives
    // "_rels/" plus that name plus ".rels".
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

bool typeIs(const QString &type, QLatin1String kind)
{
    // Matches the last segment of a relationship type URI; the leading slash keeps "worksheet"
    // from matching a type that merely ends in those letters.
    return type.endsWith(QLatin1Char('/') + kind);
}

// "AB12" as a zero-based row and column; false for anything else.
bool parseReference(QStringView ref, qint64 *row, qint64 *column)
{
    qsizetype i = 0;
    qint64 col = 0;
    // At most four ASCII letters, lowercase allowed, read in base 26 with A=1. For "AB12": A gives
    // 1, B gives 1*26+2=28, and row 12, so the result is row 11 and column 27.
    while (i < ref.size() && i < 4 && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        ++i;
    }
    // A reference needs letters followed by one to eight characters; a fifth letter is left to
    // fail as the row number.
    if (i == 0 || i == ref.size() || ref.size() - i > 8)
        return false;
    bool ok = false;
    const qint64 r = ref.mid(i).toLongLong(&ok);
    // toLongLong would accept a sign, so the first character after the letters must be a digit;
    // row 0 is refused.
    if (!ok || r < 1 || !ref.at(i).isDigit())
        return false;
    *row = r - 1;
    *column = col - 1;
    return true;
}

} // namespace

XlsxReader::~XlsxReader()
{
    // The archive was opened read-only; zip_discard closes it without writing anything.
    if (m_zip)
        zip_discard(m_zip);
}

qint64 XlsxReader::locate(const QString &part) const
{
    // -1 when the archive has no such part, which PartXml::open treats as missing.
    return m_entries.value(entryKey(part), -1);
}

bool XlsxReader::open(const QString &path, Failure *error)
{
    int code = 0;
    // encodeName turns the path into the file system's own encoding.
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!m_zip) {
        zip_error_t err;
        // The numeric error code is turned into a message through a zip_error_t, which must then
        // be released.
        zip_error_init_with_code(&err, code);
        *error = damaged(QStringLiteral("its zip directory cannot be read (%1)")
                             .arg(QString::fromLocal8Bit(zip_error_strerror(&err))));
        zip_error_fini(&err);
        return false;
    }

    // Refuse archives that would unpack past the cap before reading any of them.
    const zip_int64_t entries = zip_get_num_entries(m_zip, 0);
    // Only declared sizes can be summed here; entries whose size cannot be read add nothing, and
    // PartXml::open refuses them when they are read.
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            total += st.size;
        // Checked inside the loop so the scan stops at the first entry that pushes the sum over
        // the cap.
        if (total > zip_uint64_t(Limits::maxUnpackedBytes)) {
            *error = tooLarge(QStringLiteral("its parts unpack to more than %1 bytes").arg(Limits::maxUnpackedBytes));
            return false;
        }
        if (const char *name = zip_get_name(m_zip, zip_uint64_t(i), 0))
            m_entries.insert(entryKey(QString::fromUtf8(name)), i); // the first of two like names wins
    }

    QHash<QString, Relationship> packageRels;
    // An empty part name selects the package-level relationships in "_rels/.rels".
    if (!readRelationships(QString(), &packageRels, error))
        return false;
    // Used when the package relationships name no office document.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    for (const Relationship &rel : std::as_const(packageRels)) {
        if (typeIs(rel.type, QLatin1String("officeDocument")))
            workbookPart = rel.target;
    }
    // A binary workbook part is refused as another format instead of being read as XML.
    if (workbookPart.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive)) {
        *error = otherFormat(QStringLiteral("二进制格式(.xlsb)"), workbookPart);
        return false;
    }
    return readWorkbookPart(workbookPart, error);
}

bool XlsxReader::readRelationships(const QString &part, QHash<QString, Relationship> *rels, Failure *error)
{
    // The relationships of a part live beside it in a "_rels" folder; see relationshipsOf.
    const QString relsPart = part.isEmpty() ? QStringLiteral("_rels/.rels") : relationshipsOf(part);
    PartXml xml(m_zip, locate(relsPart), relsPart);
    if (!xml.open(error))
        return error->isEmpty(); // a missing relationship part means no relationships
    while (xml.nextStart()) {
        if (xml.xml().name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes attrs = xml.xml().attributes();
        // External targets lie outside the package and cannot be read from it.
        if (attrs.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            continue;
        // Keyed by Id, which sheet elements and cells refer to; the target is already resolved to
        // a package path.
        rels->insert(attrs.value(QLatin1String("Id")).toString(),
                     {attrs.value(QLatin1String("Type")).toString(),
                      resolveTarget(part, attrs.value(QLatin1String("Target")).toString())});
    }
    return xml.finish(error);
}

bool XlsxReader::readWorkbookPart(const QString &part, Failure *error)
{
    QHash<QString, Relationship> rels;
    if (!readRelationships(part, &rels, error))
        return false;

    PartXml xml(m_zip, locate(part), part);
    if (!xml.open(error)) {
        // Unlike the other parts, a missing workbook part means the file is no workbook.
        if (error->isEmpty())
            *error = notWorkbook(QStringLiteral("the archive has no part ") + part);
        return false;
    }
    bool sawWorkbook = false;
    while (xml.nextStart()) {
        const QStringView name = xml.xml().name();
        const QXmlStreamAttributes attrs = xml.xml().attributes();
        if (name == QLatin1String("workbook")) {
            sawWorkbook = true;
        } else if (name == QLatin1String("workbookPr")) {
            const QStringView flag = attrs.value(QLatin1String("date1904"));
            // Only "1" or "true" turns on the 1904 date base; any other value, or none, leaves it
            // off.
            m_base1904 = flag == QLatin1String("1") || flag == QLatin1String("true");
        } else if (name == QLatin1String("sheet")) {
            QString id;
            for (const QXmlStreamAttribute &attr : attrs) {
                // The sheet's relationship id is taken from a namespaced attribute with the local
                // name "id"; an "id" without a namespace is ignored.
                if (attr.name() == QLatin1String("id") && !attr.namespaceUri().isEmpty())
                    id = attr.value().toString();
            }
            const auto rel = rels.constFind(id);
            // A sheet without a matching relationship fails the whole workbook rather than being
            // dropped.
            if (rel == rels.cend()) {
                xml.fail(QStringLiteral("sheet \"%1\" has no part").arg(attrs.value(QLatin1String("name"))));
                break;
            }
            if (!typeIs(rel->type, QLatin1String("worksheet")))
                continue; // chart, dialog and macro sheets hold no table
            // Names and parts are appended together, so the same index selects a sheet's name in
            // sheets() and its part in readSheet().
            m_sheetNames.append(attrs.value(QLatin1String("name")).toString());
            m_sheetParts.append(rel->target);
        }
    }
    // Checked before sawWorkbook so that a parse failure reports itself instead of "no workbook".
    if (!xml.finish(error))
        return false;
    if (!sawWorkbook) {
        *error = notWorkbook(QStringLiteral("part %1 holds no workbook").arg(part));
        return false;
    }

    // Shared strings and styles are loaded only once the sheet list is known; readSheet depends on
    // both.
    for (const Relationship &rel : std::as_const(rels)) {
        if (typeIs(rel.type, QLatin1String("sharedStrings")) && !readSharedStrings(rel.target, error))
            return false;
        if (typeIs(rel.type, QLatin1String("styles")) && !readStyles(rel.target, error))
            return false;
    }
    return true;
}

bool XlsxReader::readSharedStrings(const QString &part, Failure *error)
{
    PartXml xml(m_zip, locate(part), part);
    // A missing shared strings part is not an error; any later cell of type "s" then fails, as no
    // index is in range.
    if (!xml.open(error))
        return error->isEmpty();
    Failure why;
    while (xml.nextStart()) {
        // Strings are appended in document order, so the position of each <si> is the index cells
        // use; runText consumes the element's content.
        if (xml.xml().name() == QLatin1String("si") && !m_sharedStrings.append(xml.runText(), &why)) {
            xml.fail(why);
            break;
        }
    }
    return xml.finish(error);
}

bool XlsxReader::readStyles(const QString &part, Failure *error)
{
    PartXml xml(m_zip, locate(part), part);
    if (!xml.open(error))
        return error->isEmpty();
    // Custom formats are looked up when each xf is met, so a format defined later in the part is
    // not found and the built-in check decides.
    QHash<int, QString> customFormats;
    bool inCellFormats = false;
    while (xml.nextStart()) {
        const QStringView name = xml.xml().name();
        const QXmlStreamAttributes attrs = xml.xml().attributes();
        if (name == QLatin1String("numFmt")) {
            customFormats.insert(attrs.value(QLatin1String("numFmtId")).toInt(),
                                 attrs.value(QLatin1String("formatCode")).toString());
        } else if (name == QLatin1String("cellXfs")) {
            inCellFormats = true;
        } else if (name == QLatin1String("cellStyleXfs") || name == QLatin1String("dxfs")) {
            // Cell style formats and differential formats also hold format entries; only those
            // inside cellXfs describe the styles cells name.
            inCellFormats = false;
        } else if (name == QLatin1String("xf") && inCellFormats) {
            const int id = attrs.value(QLatin1String("numFmtId")).toInt();
            const auto custom = customFormats.constFind(id);
            // The position in m_dateStyles is the style index a cell's "s" attribute names.
            m_dateStyles.push_back(custom != customFormats.cend() ? isDateFormatCode(*custom)
                                                                  : isDateFormatId(id));
        }
    }
    return xml.finish(error);
}

bool XlsxReader::readSheet(int index, SheetCells *cells, Failure *error)
{
    // An index out of range returns false without setting *error.
    if (index < 0 || index >= m_sheetParts.size())
        return false;
    const QString part = m_sheetParts.at(index);
    PartXml xml(m_zip, locate(part), part);
    if (!xml.open(error)) {
        if (error->isEmpty())
            *error = damaged(QStringLiteral("part %1 is missing").arg(part));
        return false;
    }
    QXmlStreamReader &reader = xml.xml();
    // Starting at -1 makes a first <row> without "r" row 1, and a first cell without "r" column 0.
    qint64 row = -1;
    qint64 column = -1;
    Failure why;
    while (xml.nextStart()) {
        const QStringView name = reader.name();
        if (name == QLatin1String("row")) {
            const QStringView r = reader.attributes().value(QLatin1String("r"));
            bool ok = true;
            // Without "r" the row follows the previous one: zero-based row 4 gives number 6, which
            // becomes row 5.
            const qint64 number = r.isEmpty() ? row + 2 : r.toLongLong(&ok);
            if (!ok) {
                xml.fail(QStringLiteral("row number \"%1\" is not a number").arg(r));
                break;
            }
            // Checked before anything counts with it: no wrapping past either end.
            if (number < 1 || number > Limits::maxRows) {
                xml.fail(rowOutside(number));
                break;
            }
            row = number - 1;
            column = -1;
            continue;
        }
        if (name != QLatin1String("c"))
            continue;

        const QXmlStreamAttributes attrs = reader.attributes();
        const QStringView ref = attrs.value(QLatin1String("r"));
        // A cell without a reference takes the next column; the row is raised to 0 when no <row>
        // came before it.
        if (ref.isEmpty()) {
            ++column;
            row = std::max<qint64>(row, 0);
        } else if (!parseReference(ref, &row, &column)) {
            xml.fail(QStringLiteral("cell reference \"%1\" is not valid").arg(ref));
            break;
        }
        const QString type = attrs.value(QLatin1String("t")).toString();
        // A missing or unreadable "s" reads as 0, the first cell style.
        const qsizetype style = attrs.value(QLatin1String("s")).toLongLong();

        QString value;
        QString inlineText;
        // Reads the cell's children up to </c>; only the stored value <v> and an inline string
        // <is> are kept.
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("c"))
                break;
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
                xml.fail(dtdFailure());
                break;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == QLatin1String("v"))
                value = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (reader.name() == QLatin1String("is"))
                inlineText = xml.runText();
            else
                reader.skipCurrentElement(); // formulas and extensions: the stored value counts
        }
        // Set by fail() or a parse error; finish() then reports it.
        if (reader.hasError())
            break;

        QString text;
        const bool shared = type == QLatin1String("s");
        if (shared) {
            // A shared-string cell without a value adds nothing.
            if (value.isEmpty())
                continue;
            bool ok = false;
            const qint64 i = value.toLongLong(&ok);
            // Checked against the strings read in open(), whether the index is unreadable,
            // negative or too large.
            if (!ok || i < 0 || i >= m_sharedStrings.size()) {
                xml.fail(QStringLiteral("cell %1 names shared string %2, which does not exist")
                             .arg(ref.toString(), value));
                break;
            }
            text = m_sharedStrings.at(i);
        } else if (type == QLatin1String("inlineStr")) {
            text = inlineText;
        } else if (type == QLatin1String("b")) {
            // "1" and "0" become the boolean texts; any other value is kept as written.
            text = value == QLatin1String("1")   ? boolText(true)
                   : value == QLatin1String("0") ? boolText(false)
                                                 : value;
        } else if (type == QLatin1String("d")) {
            const QDateTime stamp = QDateTime::fromString(value, Qt::ISODateWithMs);
            // An unreadable stamp is kept as written; a stamp at midnight shows only its date, any
            // other time adds hours, minutes and seconds.
            text = !stamp.isValid()      ? value
                   : stamp.time().msecsSinceStartOfDay() == 0
                       ? stamp.date().toString(QStringLiteral("yyyy-MM-dd"))
                       : stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        } else if (type.isEmpty() || type == QLatin1String("n")) {
            bool ok = false;
            const double number = value.toDouble(&ok);
            // A number is shown as a date only when its style index lies within m_dateStyles and
            // that style is marked; dateText also takes the workbook's date base.
            const bool date = style >= 0 && size_t(style) < m_dateStyles.size() && m_dateStyles[size_t(style)];
            text = !ok ? value : date ? dateText(number, m_base1904) : numberText(number);
        } else {
            text = value; // str (a formula's text), e (an error such as "#N/A") and anything newer
        }
        // The shared flag goes along with the text, so SheetCells knows the text came from the
        // shared string table.
        if (!cells->add(row, column, text, &why, shared)) {
            xml.fail(why);
            break;
        }
    }
    // Reports whichever fault stopped the loop, or success when the part was read to its end.
    return xml.finish(error);
}

} // namespace workbook
