#include "core/text/Text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

#include <cmath>
#include <cstdio>

namespace uweb {

QString delphiTrim(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Both loops stop at the first character above U+0020, so blanks inside the text stay; an
    // all-blank text gives an empty one.
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

bool decodeGbkStrictly(QByteArrayView bytes, QString *text)
{
    // Pure ASCII skips the UTF-8 test: it is valid UTF-8 too, and it must still decode as GBK.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString asUtf8 = utf8.decode(bytes);
        if (!utf8.hasError())
            return false;
    }
    QStringDecoder gbk("GBK");
    const QString decoded = gbk.decode(bytes);
    // isValid() is false when the platform has no GBK codec, and the text is then refused.
    if (!gbk.isValid() || gbk.hasError())
        return false;
    const bool strange = std::any_of(decoded.cbegin(), decoded.cend(), [](QChar c) {
        // U+FFFD marks undecodable bytes; U+E000 to U+F8FF are the user-defined characters.
        return c == QChar::ReplacementCharacter || (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF);
    });
    if (strange)
        return false;
    *text = decoded;
    return true;
}

int gbkLength(const QString &text)
{
    QStringEncoder encoder("GBK");
    if (!encoder.isValid())
        return int(text.toLocal8Bit().size()); // not expected on a supported build
    const QByteArray bytes = encoder.encode(text);
    return int(bytes.size());
}

QString floatText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0"); // also for -0

    // %.15g picks fixed or scientific notation at the same thresholds; only the exponent
    // is written differently ("1E20" rather than "1e+20").
    char buf[64];
    // Example: 19.9 + 29.9 + 9.9 is 59.699999999999996 in binary, and 15 significant digits round
    // it to "59.7".
    std::snprintf(buf, sizeof buf, "%.15g", value);
    QString text = QString::fromLatin1(buf);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e < 0)
        return text;
    QString mantissa = text.left(e);
    QString exponent = text.mid(e + 1);
    bool negative = exponent.startsWith(QLatin1Char('-'));
    if (exponent.startsWith(QLatin1Char('+')) || negative)
        exponent.remove(0, 1);
    // Leading zeros go, but one digit stays: 1e-05 gives "05" and then "5", so "1E-5".
    while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
        exponent.remove(0, 1);
    return mantissa + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exponent;
}

static const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString dateTimeText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    return value.toString(kDateTimeFormat);
}

QDateTime parseDateTimeText(const QString &text)
{
    const QString t = delphiTrim(text);
    // Formats are tried from the longest to the shortest, and each must match the whole trimmed
    // text.
    QDateTime value = QDateTime::fromString(t, kDateTimeFormat);
    if (value.isValid())
        return value;
    value = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (value.isValid())
        return value;
    const QDate date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid())
        return date.startOfDay();
    return QDateTime();
}

} // namespace uweb
