/*
 * Reads .xls workbooks, BIFF8 and BIFF5, from the workbook stream of a compound file. open()
 * copies that stream into m_stream. readGlobals() then walks the stream's first substream for the
 * date mode, code page, number formats, style formats, shared texts and sheet list. readSheet()
 * later walks one sheet's substream from the offset in the sheet list and hands each cell's text
 * to SheetCells, giving a number as a date where its style's format shows one. RecordWalker splits
 * the stream into records joined with their CONTINUE parts, and Cursor reads values across those
 * parts, so a cut-short record clears good() instead of reading past its end.
 */
#include "desk/workbook/XlsReader.h"

#include "desk/workbook/CellText.h"
#include "desk/workbook/CompoundFile.h"
#include "desk/workbook/SheetCells.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>

namespace workbook {

namespace {

// Record type numbers of the BIFF format; records of any other type are passed over.
enum RecordType : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

// A record with the bodies of the CONTINUE records that carry on its data.
struct Record
{
    quint16 type = 0;
    // The stream position of the record's header, given in failure details.
    qsizetype offset = 0;
    QList<QByteArrayView> parts;
};

// Each record is a 4-byte header, a 16-bit type and a 16-bit body length, both little-endian,
// followed by the body.
class RecordWalker
{
public:
    RecordWalker(QByteArrayView data, qsizetype from) : m_data(data), m_pos(from) {}

    // False at the end of the stream; with *error set when a record runs past it.
    bool next(Record *record, Failure *error)
    {
        if (m_pos + 4 > m_data.size())
            return false;
        record->type = header(m_pos, &m_length);
        record->offset = m_pos;
        record->parts.clear();
        // A body that runs past the stream is a failure. A CONTINUE record that would do so is
        // left for the next call, which then fails on it.
        if (m_pos + 4 + m_length > m_data.size()) {
            *error = damaged(QStringLiteral("the record at offset %1 runs past the end of the workbook").arg(m_pos));
            return false;
        }
        record->parts.append(m_data.sliced(m_pos + 4, m_length));
        m_pos += 4 + m_length;
        // CONTINUE records that follow directly are joined as further parts, up to the first
        // record of another type.
        while (m_pos + 4 <= m_data.size()) {
            qsizetype length = 0;
            if (header(m_pos, &length) != kContinue || m_pos + 4 + length > m_data.size())
                break;
            record->parts.append(m_data.sliced(m_pos + 4, length));
            m_pos += 4 + length;
        }
        return true;
    }

private:
    quint16 header(qsizetype at, qsizetype *length) const
    {
        *length = qFromLittleEndian<quint16>(m_data.data() + at + 2);
        return qFromLittleEndian<quint16>(m_data.data() + at);
    }

    QByteArrayView m_data;
    qsizetype m_pos;
    // Scratch for the body length of the record being read; only next() uses it.
    qsizetype m_length = 0;
};

// Reads a record's data across its CONTINUE parts. Reading past the end clears good().
class Cursor
{
public:
    // Holds a reference to parts, so the Record must outlive the Cursor and must not be refilled
    // while the Cursor is in use.
    explicit Cursor(const QList<QByteArrayView> &parts) : m_parts(parts) {}

    bool good() const { return m_good; }

    // Copies count bytes across part boundaries, or only moves past them when to is null. Once
    // good() is cleared, every later read does nothing, and the number readers give zeros for the
    // bytes they could not read.
    bool take(void *to, qsizetype count)
    {
        char *out = static_cast<char *>(to);
        while (count > 0 && m_good) {
            // Empty parts are stepped over; running out of parts clears good().
            if (!nextPartIfDone())
                break;
            const qsizetype n = std::min(count, m_parts.at(m_part).size() - m_pos);
            if (out) {
                std::memcpy(out, m_parts.at(m_part).data() + m_pos, size_t(n));
                out += n;
            }
            m_pos += n;
            count -= n;
        }
        return m_good;
    }
    void skip(qint64 count)
    {
        while (count > 0 && m_good) {
            // take() counts in qsizetype, so a skip of up to about 4 GB, which unicodeString can
            // ask for, goes in steps of 2^30 bytes.
            const qsizetype step = qsizetype(std::min<qint64>(count, 1 << 30));
            take(nullptr, step);
            count -= step;
        }
    }
    quint8 u8()
    {
        quint8 v = 0;
        take(&v, 1);
        return v;
    }
    quint16 u16()
    {
        uchar b[2] = {};
        take(b, 2);
        return qFromLittleEndian<quint16>(b);
    }
    quint32 u32()
    {
        uchar b[4] = {};
        take(b, 4);
        return qFromLittleEndian<quint32>(b);
    }
    double f64()
    {
        uchar b[8] = {};
        take(b, 8);
        const quint64 bits = qFromLittleEndian<quint64>(b);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // BIFF8 characters: one or two bytes each; where they run on into the next part, that
    // part starts with a new flag byte saying which.
    QString chars(quint32 count, bool wide)
    {
        QString text;
        // The cap keeps a huge declared count from allocating before the missing bytes are found.
        text.reserve(qsizetype(std::min<quint32>(count, 65536)));
        while (count > 0 && m_good) {
            if (m_pos >= m_parts.at(m_part).size()) {
                if (m_part + 1 >= m_parts.size()) {
                    m_good = false;
                    break;
                }
                ++m_part;
                m_pos = 0;
                wide = u8() & 0x01;
                continue;
            }
            const QByteArrayView part = m_parts.at(m_part);
            const qsizetype width = wide ? 2 : 1;
            // Example: 5 bytes left in a part with two-byte characters give 2 characters; the
            // remaining byte then leaves n at 0.
            const qsizetype n = std::min<qsizetype>(count, (part.size() - m_pos) / width);
            if (n == 0) { // half a character
                m_good = false;
                break;
            }
            for (qsizetype i = 0; i < n; ++i) {
                const uchar *p = reinterpret_cast<const uchar *>(part.data() + m_pos + i * width);
                text.append(QChar(wide ? qFromLittleEndian<quint16>(p) : *p));
            }
            m_pos += n * width;
            count -= quint32(n);
        }
        return text;
    }

    QByteArray bytes(qsizetype count)
    {
        // Allocation is limited to the bytes the record still holds, so a false length fails
        // without a large buffer and reads nothing.
        QByteArray out(std::min<qsizetype>(count, remaining()), Qt::Uninitialized);
        if (out.size() < count)
            m_good = false;
        else
            take(out.data(), count);
        return out;
    }

private:
    qsizetype remaining() const
    {
        qsizetype left = m_parts.at(m_part).size() - m_pos;
        for (qsizetype i = m_part + 1; i < m_parts.size(); ++i)
            left += m_parts.at(i).size();
        return left;
    }
    bool nextPartIfDone()
    {
        while (m_pos >= m_parts.at(m_part).size()) {
            if (m_part + 1 >= m_parts.size()) {
                m_good = false;
                return false;
            }
            ++m_part;
            m_pos = 0;
        }
        return true;
    }

    const QList<QByteArrayView> &m_parts;
    qsizetype m_part = 0;
    qsizetype m_pos = 0;
    bool m_good = true;
};

// A BIFF8 string: its length (one or two bytes), flags, then characters, with formatting
// runs and phonetic data skipped.
QString unicodeString(Cursor &in, bool byteLength)
{
    // Flag bits: 0x01 means two-byte characters, 0x08 a count of 4-byte formatting runs, 0x04 the
    // byte size of the phonetic data. Both trailers follow the characters and are skipped.
    const quint32 count = byteLength ? in.u8() : in.u16();
    const quint8 flags = in.u8();
    const quint32 runs = (flags & 0x08) ? in.u16() : 0;
    const quint32 extra = (flags & 0x04) ? in.u32() : 0;
    QString text = in.chars(count, flags & 0x01);
    in.skip(qint64(runs) * 4 + extra);
    return text;
}

// Bit 1 set means a signed integer in the upper 30 bits; otherwise those bits are a double's high
// word with the rest zero. Bit 0 divides by 100. Example: 0x192 gives 100 and 0x193 gives 1.
double rkValue(quint32 rk)
{
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

// Codes outside the list also read as #N/A.
QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#N/A");
    }
}

// Turns a Windows code page number into a codec name. Numbers outside these cases read as
// windows-1252, and a name the platform's codecs do not know falls back to Latin-1.
QStringDecoder decoderFor(quint16 codepage)
{
    QByteArray name;
    switch (codepage) {
    case 932: name = "Shift_JIS"; break;
    case 936: name = "GBK"; break;
    case 949: name = "windows-949"; break;
    case 950: name = "Big5"; break;
    case 10000:
    case 32768: name = "macintosh"; break;
    default:
        if (codepage == 874 || (codepage >= 1250 && codepage <= 1258))
            name = "windows-" + QByteArray::number(codepage);
        else if (codepage >= 437 && codepage <= 869)
            name = "IBM" + QByteArray::number(codepage);
        else
            name = "windows-1252";
    }
    QStringDecoder decoder(name.constData());
    return decoder.isValid() ? std::move(decoder) : QStringDecoder(QStringConverter::Latin1);
}

} // namespace

bool XlsReader::open(const QString &path, Failure *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = unreadableFile(file.errorString());
        return false;
    }
    // The container views data while open() runs, and stream() copies the workbook stream into
    // m_stream, so nothing refers to data once open() returns.
    const QByteArray data = file.readAll();
    CompoundFile container;
    if (!container.open(data, error))
        return false;
    if (container.hasStream(QStringLiteral("EncryptedPackage"))) {
        *error = encrypted(); // a password-protected .xlsx travels in this container
        return false;
    }
    // When a file holds both, the Workbook stream is used.
    const QString name = container.hasStream(QStringLiteral("Workbook")) ? QStringLiteral("Workbook")
                         : container.hasStream(QStringLiteral("Book"))   ? QStringLiteral("Book")
                                                                         : QString();
    if (name.isEmpty()) {
        *error = notWorkbook(QStringLiteral("the compound file holds no workbook stream"));
        return false;
    }
    if (!container.stream(name, &m_stream, error))
        return false;
    return readGlobals(error);
}

bool XlsReader::readGlobals(Failure *error)
{
    RecordWalker walker(m_stream, 0);
    Record record;
    // The first record must be the globals' BOF. A stream that ends at once sets no error, so one
    // is supplied here.
    if (!walker.next(&record, error) || record.type != kBof) {
        if (error->isEmpty())
            *error = damaged(QStringLiteral("the workbook stream does not start with its header"));
        return false;
    }
    {
        Cursor in(record.parts);
        const quint16 version = in.u16();
        // 0x0600 is BIFF8 and 0x0500 is BIFF5; any other version is refused as a format older than
        // Excel 5.
        if (version != 0x0600 && version != 0x0500) {
            *error = otherFormat(QStringLiteral("Excel 5以前的格式"), QStringLiteral("BIFF version %1").arg(version, 0, 16));
            return false;
        }
        m_biff8 = version == 0x0600;
    }
    // 1252 applies until a CODEPAGE record says otherwise. BIFF8 texts are Unicode, so only BIFF5
    // follows that record.
    m_codepage = decoderFor(1252);

    while (walker.next(&record, error)) {
        Cursor in(record.parts);
        switch (record.type) {
        case kEof:
            return true;
        case kFilePass:
            *error = encrypted();
            return false;
        case kCodePage:
            if (!m_biff8)
                m_codepage = decoderFor(in.u16());
            break;
        case kDateMode:
            // A value of 1 selects 1904 dates for every dateText call in readSheet().
            m_base1904 = in.u16() == 1;
            break;
        case kFormat: {
            const quint16 id = in.u16();
            QString code;
            if (m_biff8) {
                code = unicodeString(in, false);
            } else {
                const QByteArray bytes = in.bytes(in.u8());
                // resetState() before each decode keeps a cut-off multibyte sequence in one text
                // from running into the next.
                m_codepage.resetState();
                code = m_codepage.decode(bytes);
            }
            if (in.good())
                m_formats.insert(id, code);
            break;
        }
        // XF records are kept in order, so a cell's style index is a position in m_styleFormats.
        // The first field is skipped, and the second is the number format id.
        case kXf:
            in.u16();
            m_styleFormats.push_back(in.u16());
            break;
        case kBoundSheet: {
            Sheet sheet;
            // The position in the workbook stream of the sheet's own BOF record.
            sheet.offset = in.u32();
            in.u8(); // visibility: hidden sheets are listed too
            const quint8 kind = in.u8();
            if (m_biff8) {
                sheet.name = unicodeString(in, true);
            } else {
                const QByteArray bytes = in.bytes(in.u8());
                m_codepage.resetState();
                sheet.name = m_codepage.decode(bytes);
            }
            if (!in.good()) {
                *error = damaged(QStringLiteral("a sheet entry at offset %1 is cut short").arg(record.offset));
                return false;
            }
            if (kind == 0) // worksheets; charts and macro sheets hold no table
                m_sheets.push_back(sheet);
            break;
        }
        case kSst: {
            // The first count, of all uses, is skipped; the second is the number of texts that
            // follow, possibly across CONTINUE parts.
            in.u32();
            const quint32 unique = in.u32();
            // Reading stops at the first text that runs out of bytes; the texts read before it are
            // kept.
            for (quint32 i = 0; i < unique && in.good(); ++i) {
                QString text = unicodeString(in, false);
                if (in.good() && !m_sharedStrings.append(std::move(text), error))
                    return false;
            }
            break;
        }
        default:
            break;
        }
    }
    // Reaching the stream's end, or a record cut short, before the globals' EOF is a failure.
    if (error->isEmpty())
        *error = damaged(QStringLiteral("the workbook stream ends before its sheet list does"));
    return false;
}

QStringList XlsReader::sheets() const
{
    QStringList names;
    for (const Sheet &sheet : m_sheets)
        names.append(sheet.name);
    return names;
}

bool XlsReader::isDateStyle(quint16 xf) const
{
    // A style index past the XF list is not a date. A FORMAT record with the style's id wins over
    // the built-in meaning of that id.
    if (xf >= m_styleFormats.size())
        return false;
    const quint16 id = m_styleFormats[xf];
    const auto custom = m_formats.constFind(id);
    return custom != m_formats.cend() ? isDateFormatCode(*custom) : isDateFormatId(id);
}

bool XlsReader::readSheet(int index, SheetCells *cells, Failure *error)
{
    if (index < 0 || size_t(index) >= m_sheets.size())
        return false;
    const Sheet &sheet = m_sheets[size_t(index)];
    const QString where = QStringLiteral("sheet \"%1\"").arg(sheet.name);
    RecordWalker walker(m_stream, sheet.offset);
    Record record;
    if (!walker.next(&record, error) || record.type != kBof) {
        if (error->isEmpty())
            *error = damaged(QStringLiteral("%1 is not where the workbook says").arg(where));
        return false;
    }

    auto number = [&](quint16 xf, double value) {
        // Numbers in a date style become dates, using the workbook's date base; all others become
        // plain numbers.
        return isDateStyle(xf) ? dateText(value, m_base1904) : numberText(value);
    };
    // BIFF5 texts are bytes in the workbook's code page.
    auto text8 = [&](Cursor &in, qsizetype length) -> QString {
        const QByteArray bytes = in.bytes(length);
        m_codepage.resetState();
        return m_codepage.decode(bytes);
    };

    int depth = 1; // charts embedded in the sheet bring their own header and end
    qint64 pendingRow = -1;
    qint64 pendingColumn = -1;
    bool shared = false; // the cell's text is one of the workbook's shared texts
    Failure why;
    // The loop ends at the sheet's own EOF, when depth reaches 0, or at the stream's end. The
    // records of an embedded chart, between its BOF and EOF, are skipped by the depth check.
    while (depth > 0 && walker.next(&record, error)) {
        Cursor in(record.parts);
        if (record.type == kBof) {
            ++depth;
            continue;
        }
        if (record.type == kEof) {
            --depth;
            continue;
        }
        if (depth != 1)
            continue;

        qint64 row = -1;
        qint64 column = -1;
        QString text;
        switch (record.type) {
        case kNumber: {
            row = in.u16();
            column = in.u16();
            const quint16 xf = in.u16();
            text = number(xf, in.f64());
            break;
        }
        case kRk: {
            row = in.u16();
            column = in.u16();
            const quint16 xf = in.u16();
            text = number(xf, rkValue(in.u32()));
            break;
        }
        case kMulRk: {
            row = in.u16();
            column = in.u16();
            // The body is 4 bytes of row and first column, 6 bytes for each cell (style and RK),
            // then a last column of 2 bytes that is not read. A 24-byte body gives (24 - 4 - 2) /
            // 6 = 3 cells, in column to column + 2.
            const qsizetype body = record.parts.front().size();
            for (qsizetype at = 4; at + 6 + 2 <= body && in.good(); at += 6, ++column) {
                const quint16 xf = in.u16();
                const QString value = number(xf, rkValue(in.u32()));
                if (in.good() && !cells->add(row, column, value, &why)) {
                    *error = why.at(where);
                    return false;
                }
            }
            // Its cells were already added in the loop, so the common add below is skipped.
            continue;
        }
        case kLabelSst: {
            row = in.u16();
            column = in.u16();
            in.u16();
            const quint32 i = in.u32();
            // An index beyond the shared texts is damage, not an empty cell.
            if (in.good() && i >= quint32(m_sharedStrings.size())) {
                *error = damaged(QStringLiteral("%1: a cell names shared text %2, which does not exist").arg(where).arg(i));
                return false;
            }
            if (in.good())
                text = m_sharedStrings.at(i);
            // Marks the text as shared so add() does not count its characters again; std::exchange
            // below clears the mark for the next cell.
            shared = true;
            break;
        }
        case kLabel:
        case kRString:
            row = in.u16();
            column = in.u16();
            in.u16();
            // In BIFF5 the text is a two-byte length followed by code-page bytes.
            text = m_biff8 ? unicodeString(in, false) : text8(in, in.u16());
            break;
        case kBoolErr: {
            row = in.u16();
            column = in.u16();
            in.u16();
            const quint8 value = in.u8();
            // The second byte says whether the first is an error code or a boolean.
            text = in.u8() ? errorText(value) : boolText(value != 0);
            break;
        }
        case kFormula: {
            row = in.u16();
            column = in.u16();
            const quint16 xf = in.u16();
            uchar result[8] = {};
            in.take(result, 8);
            // Bytes 6 and 7 both 0xFF mean the result is not a number. Byte 0 then gives its kind:
            // 0 text, 1 boolean, 2 error, and any other kind an empty text, which add() drops.
            if (result[6] == 0xFF && result[7] == 0xFF) {
                if (result[0] == 0) { // the text follows in a STRING record
                    pendingRow = row;
                    pendingColumn = column;
                    // The formula's place waits for the STRING record, and no cell is added now.
                    continue;
                }
                text = result[0] == 1 ? boolText(result[2] != 0) : result[0] == 2 ? errorText(result[2]) : QString();
            } else {
                const quint64 bits = qFromLittleEndian<quint64>(result);
                double value;
                std::memcpy(&value, &bits, sizeof value);
                text = number(xf, value);
            }
            break;
        }
        case kString:
            // A STRING record with no pending formula is ignored.
            if (pendingRow < 0)
                continue;
            row = pendingRow;
            column = pendingColumn;
            text = m_biff8 ? unicodeString(in, false) : text8(in, in.u16());
            break;
        default:
            continue;
        }
        // Records that reach this point clear the pending place, but records skipped with continue
        // leave it.
        pendingRow = pendingColumn = -1;
        if (!in.good()) {
            *error = damaged(QStringLiteral("%1: the cell record at offset %2 is cut short").arg(where).arg(record.offset));
            return false;
        }
        if (!cells->add(row, column, text, &why, std::exchange(shared, false))) {
            *error = why.at(where);
            return false;
        }
    }
    // The walker stopped on a record that runs past the stream.
    if (!error->isEmpty())
        return false;
    // The stream ended before the sheet's EOF.
    if (depth > 0) {
        *error = damaged(QStringLiteral("%1 ends before its last record").arg(where));
        return false;
    }
    return true;
}

} // namespace workbook
