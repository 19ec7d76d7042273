#include "report/ReportPdfText.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>

namespace {

// Punctuation, symbols and radicals that CJK fonts draw with the glyph of a character Chinese text
// uses instead: EM SPACE for the ideographic space, angle brackets for 〈〉, radicals for ideographs.
bool mayStandIn(uint c)
{
    return c >= 0x2000 && c <= 0x303F;
}

// What Chinese text uses: CJK punctuation, ideographs and fullwidth forms (not kana or Hangul). A
// stand-in from the CJK punctuation block itself (U+301C 〜) gives way to fullwidth forms only
// (U+FF5E ～).
bool isPreferred(uint standIn, uint c)
{
    const bool fullwidth = (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
    if (standIn >= 0x3000)
        return fullwidth;
    return fullwidth || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF);
}

// Stand-in -> the character it is in Chinese text, read from the CJK fonts the engine prints with:
// the lowest preferred character that shares the stand-in's glyph. Kangxi radicals also decompose
// to their ideograph, which covers them without the fonts.
const QHash<char16_t, char16_t> &standInMap()
{
    static const QHash<char16_t, char16_t> map = [] {
        QHash<char16_t, char16_t> out;
        QString standIns;
        for (uint c = 0x2000; c <= 0x303F; ++c)
            standIns.append(QChar(char16_t(c)));
        QString targets;
        for (uint c = 0x3000; c <= 0xFFEF; ++c)
            if (c <= 0x9FFF || c >= 0xFF00)
                targets.append(QChar(char16_t(c)));
        for (const char *family : {"Noto Sans CJK SC", "Noto Serif CJK SC"}) {
            const QRawFont font = QRawFont::fromFont(QFont(QString::fromLatin1(family)));
            if (!font.isValid())
                continue;
            const QList<quint32> standInGlyphs = font.glyphIndexesForString(standIns);
            const QList<quint32> targetGlyphs = font.glyphIndexesForString(targets);
            if (standInGlyphs.size() != standIns.size() || targetGlyphs.size() != targets.size())
                continue;
            QMultiHash<quint32, char16_t> byGlyph;
            for (qsizetype i = targets.size() - 1; i >= 0; --i)
                if (targetGlyphs[i])
                    byGlyph.insert(targetGlyphs[i], targets[i].unicode());
            for (qsizetype i = 0; i < standIns.size(); ++i) {
                const char16_t standIn = standIns[i].unicode();
                if (!standInGlyphs[i] || out.contains(standIn))
                    continue;
                // The values of one key come newest first, so the lowest character comes first.
                for (auto it = byGlyph.constFind(standInGlyphs[i]); it != byGlyph.constEnd() && it.key() == standInGlyphs[i]; ++it)
                    if (*it != standIn && isPreferred(standIn, *it)) {
                        out.insert(standIn, *it);
                        break;
                    }
            }
        }
        for (uint c = 0x2F00; c <= 0x2FD5; ++c) {
            if (out.contains(char16_t(c)))
                continue;
            const QString n = QString(QChar(char16_t(c))).normalized(QString::NormalizationForm_KC);
            if (n.size() == 1 && n[0].unicode() >= 0x3400)
                out.insert(char16_t(c), n[0].unicode());
        }
        return out;
    }();
    return map;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A 4-digit hex code <XXXX> at data[pos]: its value, or -1.
int code(const char *data, qsizetype size, qsizetype pos)
{
    if (pos + 6 > size || data[pos] != '<' || data[pos + 5] != '>')
        return -1;
    int v = 0;
    for (int i = 1; i <= 4; ++i) {
        const int d = hexValue(data[pos + i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

void writeCode(char *data, qsizetype pos, char16_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 4; i >= 1; --i) {
        data[pos + i] = digits[value & 0xF];
        value >>= 4;
    }
}

// Rewrites the destination codes of one ToUnicode map. Each line of a bfrange block is
// "<from> <to> <code>" (a run of consecutive codes from <code>; only a run of one is rewritten) or
// "<from> <to> [<code> <code> ...]"; each line of a bfchar block is "<from> <code>".
void repairCMap(char *data, qsizetype size)
{
    enum { Outside, Range, Char } block = Outside;
    qsizetype lineStart = 0;
    while (lineStart < size) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < size && data[lineEnd] != '\n' && data[lineEnd] != '\r')
            ++lineEnd;
        const QByteArrayView line(data + lineStart, lineEnd - lineStart);
        if (line.endsWith("beginbfrange")) {
            block = Range;
        } else if (line.endsWith("beginbfchar")) {
            block = Char;
        } else if (line.startsWith("endbf")) {
            block = Outside;
        } else if (block != Outside) {
            QList<qsizetype> codes; // positions of the <XXXX> tokens
            bool array = false;
            for (qsizetype i = lineStart; i < lineEnd; ++i) {
                if (data[i] == '[')
                    array = true;
                else if (data[i] == '<' && code(data, lineEnd, i) >= 0)
                    codes.append(i);
            }
            QList<qsizetype> destinations;
            if (block == Char && codes.size() == 2)
                destinations.append(codes[1]);
            else if (block == Range && array && codes.size() > 2)
                destinations = codes.mid(2);
            else if (block == Range && codes.size() == 3 && code(data, size, codes[0]) == code(data, size, codes[1]))
                destinations.append(codes[2]);
            for (const qsizetype pos : destinations) {
                const int c = code(data, size, pos);
                if (const char16_t preferred = c >= 0 ? preferredCharacter(char16_t(c)) : 0)
                    writeCode(data, pos, preferred);
            }
        }
        lineStart = lineEnd + 1;
    }
}

qint64 numberAt(const QByteArray &pdf, qsizetype pos, qsizetype *end = nullptr)
{
    while (pos < pdf.size() && (pdf[pos] == ' ' || pdf[pos] == '\r' || pdf[pos] == '\n'))
        ++pos;
    qint64 v = -1;
    while (pos < pdf.size() && pdf[pos] >= '0' && pdf[pos] <= '9' && v < (qint64(1) << 40))
        v = (v < 0 ? 0 : v * 10) + (pdf[pos++] - '0');
    if (end)
        *end = pos;
    return v;
}

// Object number -> byte offset, from the classic cross-reference table Qt writes.
QHash<qint64, qint64> objectOffsets(const QByteArray &pdf)
{
    QHash<qint64, qint64> out;
    const qsizetype start = pdf.lastIndexOf("startxref");
    if (start < 0)
        return out;
    const qint64 xref = numberAt(pdf, start + 9);
    if (xref < 0 || xref >= pdf.size() || !QByteArrayView(pdf).sliced(xref).startsWith("xref"))
        return out;
    qsizetype pos = xref + 4;
    for (;;) {
        qsizetype end = 0;
        const qint64 first = numberAt(pdf, pos, &end);
        const qint64 count = numberAt(pdf, end, &end);
        if (first < 0 || count < 0)
            break;
        while (end < pdf.size() && pdf[end] != '\n')
            ++end;
        pos = end + 1;
        for (qint64 i = 0; i < count; ++i, pos += 20) {
            if (pos + 18 > pdf.size())
                return out;
            if (pdf[pos + 17] == 'n')
                out.insert(first + i, numberAt(pdf, pos));
        }
    }
    return out;
}

} // namespace

char16_t preferredCharacter(char16_t c)
{
    return mayStandIn(c) ? standInMap().value(c, 0) : 0;
}

void repairPdfTextMapping(QByteArray &pdf)
{
    const QHash<qint64, qint64> offsets = objectOffsets(pdf);
    if (offsets.isEmpty())
        return;
    char *data = pdf.data();
    for (qsizetype at = pdf.indexOf("/ToUnicode "); at >= 0; at = pdf.indexOf("/ToUnicode ", at + 1)) {
        const qint64 object = numberAt(pdf, at + 11);
        const qint64 offset = offsets.value(object, -1);
        if (offset < 0)
            continue;
        const qsizetype dictEnd = pdf.indexOf(">>", offset);
        const qsizetype streamAt = pdf.indexOf("stream", offset);
        const qsizetype lengthAt = pdf.indexOf("/Length ", offset);
        if (dictEnd < 0 || streamAt < dictEnd || lengthAt < 0 || lengthAt > dictEnd)
            continue;
        // Only maps stored as plain text; a compressed one would have to change length.
        if (QByteArrayView(pdf).sliced(offset, dictEnd - offset).contains("/Filter"))
            continue;
        const qint64 length = numberAt(pdf, lengthAt + 8);
        qsizetype begin = streamAt + 6;
        if (begin < pdf.size() && pdf[begin] == '\r')
            ++begin;
        if (begin < pdf.size() && pdf[begin] == '\n')
            ++begin;
        if (length < 0 || begin + length > pdf.size())
            continue;
        repairCMap(data + begin, length);
    }
}
