/*
 * Converts between comma text and string lists, edits name=value items inside such lists, and
 * splits or joins "|" flag lists. commaJoin quotes the items whose blanks, commas or quotes
 * commaSplit would otherwise read as separators.
 */
#include "core/text/CommaText.h"

namespace uweb {

namespace {

constexpr QChar kQuote = QLatin1Char('"');
constexpr QChar kComma = QLatin1Char(',');

// Every control character counts as a blank, not just space, tab and line breaks.
bool isBlank(QChar c) { return c.unicode() <= 0x20; }

// Index of the first item whose text before its first '=' equals name ignoring case, or -1; items
// without '=' never match, so a bare "name" is not found.
qsizetype nameIndex(const QStringList &items, const QString &name)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &line = items.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue; // not a name=value line
        if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

QStringList commaSplit(const QString &text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n && isBlank(text.at(p)))
        ++p;
    // Trace of `a,,"b""c" d,`: a, then an empty item between the two commas, then b"c, then d (the
    // blank separates it), then an empty item for the final comma.
    while (p < n) {
        QString item;
        if (text.at(p) == kQuote) {
            ++p;
            // Whole runs up to the next quote at a time: coverage files hold long quoted texts.
            while (p < n) {
                const qsizetype q = text.indexOf(kQuote, p);
                if (q < 0) {
                    item += QStringView(text).mid(p); // an unclosed quote runs to the end
                    p = n;
                    break;
                }
                item += QStringView(text).mid(p, q - p);
                p = q;
                if (p + 1 < n && text.at(p + 1) == kQuote) {
                    item += kQuote;
                    p += 2;
                    continue;
                }
                ++p; // closing quote
                break;
            }
        } else {
            const qsizetype start = p;
            while (p < n && !isBlank(text.at(p)) && text.at(p) != kComma)
                ++p;
            item = text.mid(start, p - start);
        }
        // Text right after a closing quote is not joined to the item: `"a"b` reads as two items, a
        // and b.
        items << item;
        while (p < n && isBlank(text.at(p)))
            ++p;
        if (p < n && text.at(p) == kComma) {
            if (p + 1 == n)
                items << QString();
            ++p;
            while (p < n && isBlank(text.at(p)))
                ++p;
        }
    }
    return items;
}

QString commaJoin(const QStringList &items)
{
    // An empty text would read back as no items, so a lone empty item needs the quotes; elsewhere
    // an empty item is written as nothing between commas, e.g. ["a", ""] gives "a,".
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &item = items.at(i);
        bool quote = false;
        for (QChar c : item) {
            if (isBlank(c) || c == kQuote || c == kComma) {
                quote = true;
                break;
            }
        }
        if (i > 0)
            out += kComma;
        if (quote) {
            QString doubled = item;
            doubled.replace(kQuote, QStringLiteral("\"\""));
            out += kQuote + doubled + kQuote;
        } else {
            out += item;
        }
    }
    return out;
}

QString commaValue(const QStringList &items, const QString &name)
{
    const qsizetype i = nameIndex(items, name);
    if (i < 0)
        return QString();
    const QString &line = items.at(i);
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

void commaSetValue(QStringList &items, const QString &name, const QString &value)
{
    qsizetype i = nameIndex(items, name);
    if (value.isEmpty()) {
        // nameIndex rescans from the start after each removal, so every line of that name goes,
        // not just the first.
        for (; i >= 0; i = nameIndex(items, name))
            items.removeAt(i);
        return;
    }
    const QString line = name + QLatin1Char('=') + value;
    if (i >= 0)
        items[i] = line;
    else
        items << line;
}

QStringList flagSplit(const QString &text)
{
    // QString::split on empty text yields one empty item, hence the early return.
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('|'));
}

QString flagJoin(const QStringList &flags)
{
    return flags.join(QLatin1Char('|'));
}

} // namespace uweb
