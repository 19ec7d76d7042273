#include "report/ReportEncoding.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <optional>

namespace {

// The bytes as text when they are well-formed UTF-8, by the decoder that found the document was
// not. Stateless: a sequence cut off at the end of a piece is an error, not something to wait for.
std::optional<QString> utf8Text(QByteArrayView b)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(b);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

// Windows font character sets and the code pages their texts were written in.
QString codePageOfCharset(int charset)
{
    static const QHash<int, const char *> pages = {
        {128, "Shift_JIS"},    {129, "windows-949"},  {134, "GBK"},          {136, "Big5"},
        {161, "windows-1253"}, {162, "windows-1254"}, {163, "windows-1258"}, {177, "windows-1255"},
        {178, "windows-1256"}, {186, "windows-1257"}, {204, "windows-1251"}, {222, "windows-874"},
        {238, "windows-1250"},
    };
    const char *page = pages.value(charset);
    return page ? QString::fromLatin1(page) : QString();
}

// The code page the file's own fonts point to: Western (0), default (1) and symbol (2) sets say
// nothing about it, so the most common other set decides; GBK, the sellers' own, when there is none.
QString evidentCodePage(QByteArrayView bytes)
{
    static const QRegularExpression charset(QStringLiteral("Charset=\"(\\d{1,3})\""));
    QHash<QString, int> votes;
    // The attribute is plain ASCII, so reading the bytes as Latin-1 finds it wherever it stands.
    const QString latin = QString::fromLatin1(bytes.data(), bytes.size());
    for (auto it = charset.globalMatch(latin); it.hasNext();) {
        const QString page = codePageOfCharset(it.next().captured(1).toInt());
        if (!page.isEmpty())
            ++votes[page];
    }
    QString best = QStringLiteral("GBK");
    int most = 0;
    for (auto it = votes.cbegin(); it != votes.cend(); ++it)
        if (it.value() > most || (it.value() == most && it.key() < best)) {
            best = it.key();
            most = it.value();
        }
    if (!QStringDecoder(best.toLatin1().constData()).isValid())
        best = QStringLiteral("GBK");
    return best;
}

// The attribute whose value starts right after the quote at position quote, for the warning.
QString attributeBefore(QByteArrayView b, qsizetype quote)
{
    qsizetype j = quote - 1;
    while (j >= 0 && (b[j] == ' ' || b[j] == '\t' || b[j] == '\r' || b[j] == '\n'))
        --j;
    if (j >= 0 && b[j] == '=')
        --j;
    while (j >= 0 && (b[j] == ' ' || b[j] == '\t' || b[j] == '\r' || b[j] == '\n'))
        --j;
    const qsizetype end = j + 1;
    while (j >= 0 && b[j] != ' ' && b[j] != '\t' && b[j] != '\r' && b[j] != '\n' && b[j] != '<' && b[j] != '"'
           && b[j] != '\'')
        --j;
    return QString::fromUtf8(b.sliced(j + 1, end - j - 1));
}

} // namespace

StrayByteText decodeStrayBytes(QByteArrayView b)
{
    StrayByteText out;
    out.codePage = evidentCodePage(b);
    // Stateless: a lead byte cut off at the end of one piece must not swallow the next piece.
    QStringDecoder legacy(out.codePage.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    out.text.reserve(b.size());
    // Markup delimiters are ASCII and no legacy trail byte is below 0x40, so they split the bytes
    // the same way whatever code page a piece turns out to be in.
    auto take = [&](qsizetype from, qsizetype to, const QString &place) {
        if (to <= from)
            return;
        const QByteArrayView piece = b.sliced(from, to - from);
        if (const std::optional<QString> text = utf8Text(piece)) {
            out.text += *text;
            return;
        }
        // Many legacy pairs are also well-formed UTF-8 (GBK 前台 is C7 B0 CC A8): a piece with stray
        // bytes is one text in the code page from its first non-ASCII byte on.
        qsizetype bad = 0;
        while (uchar(piece[bad]) < 0x80)
            ++bad;
        out.text += QString::fromUtf8(piece.first(bad));
        out.text += legacy.decode(piece.sliced(bad));
        const QString name = place.isEmpty() ? QStringLiteral("文本") : place;
        if (!out.places.contains(name))
            out.places.append(name);
    };
    enum class State { Text, Tag, Value } state = State::Text;
    char quote = 0;
    QString attribute;
    qsizetype start = 0;
    const qsizetype n = b.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = b[i];
        switch (state) {
        case State::Text:
            if (c != '<')
                break;
            take(start, i, {});
            start = i;
            for (const auto &[open, close] : {std::pair<QByteArrayView, QByteArrayView>{"<!--", "-->"},
                                              std::pair<QByteArrayView, QByteArrayView>{"<![CDATA[", "]]>"}}) {
                if (b.sliced(i).startsWith(open)) {
                    const qsizetype end = QByteArrayView(b).indexOf(close, i + open.size());
                    const qsizetype stop = end < 0 ? n : end + close.size();
                    take(i, stop, {});
                    start = stop;
                    i = stop - 1;
                    break;
                }
            }
            if (start == i)
                state = State::Tag;
            break;
        case State::Tag:
            if (c == '"' || c == '\'') {
                take(start, i + 1, {});
                start = i + 1;
                quote = c;
                attribute = attributeBefore(b, i);
                state = State::Value;
            } else if (c == '>') {
                take(start, i + 1, {});
                start = i + 1;
                state = State::Text;
            }
            break;
        case State::Value:
            if (c == quote) {
                take(start, i, attribute);
                start = i;
                state = State::Tag;
            }
            break;
        }
    }
    take(start, n, state == State::Value ? attribute : QString());
    return out;
}
