#include "desk/TrackingNumber.h"

#include <QRegularExpression>

namespace TrackingNumber {

namespace {

constexpr qint64 Largest = 999'999'999'999'999'999; // MaxDigits nines

// count numbers from text's digits + first; nothing when text does not split or a number of the
// run would pass MaxDigits digits.
std::optional<QStringList> run(const QString &text, int maxPrefix, qint64 first, int count)
{
    const std::optional<Parts> parts = split(text, maxPrefix);
    if (!parts || parts->digits.size() > MaxDigits || count < 0)
        return std::nullopt;
    const qint64 base = parts->digits.toLongLong();
    if (count > 0 && base > Largest - first - (count - 1))
        return std::nullopt;
    QStringList out;
    out.reserve(count);
    for (int k = 0; k < count; ++k)
        out << parts->prefix
                   + QString::number(base + first + k).rightJustified(parts->digits.size(), QLatin1Char('0'));
    return out;
}

} // namespace

std::optional<Parts> split(const QString &text, int maxPrefix)
{
    const QRegularExpression pattern(QStringLiteral("(^[a-z0-9]{1,%1})([0-9]+)").arg(maxPrefix),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return Parts{m.captured(1), m.captured(2)};
}

std::optional<QString> next(const QString &last)
{
    const std::optional<QStringList> one = run(last, SuggestPrefix, 1, 1);
    if (!one)
        return std::nullopt;
    return one->first();
}

QString suggestion(const QString &last)
{
    if (last.size() <= 5)
        return last;
    return next(last).value_or(last);
}

std::optional<QStringList> sequence(const QString &start, int count)
{
    return run(start, NumberPrefix, 0, count);
}

} // namespace TrackingNumber
