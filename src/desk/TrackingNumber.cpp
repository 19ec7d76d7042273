/*
 * Splits tracking numbers into a prefix and a digit run and counts the digits in qint64. sequence
 * hands its work to run, which checks that the last number fits within Largest before building any
 * padded number. nextFree takes the highest value in last's series among ours, then steps past
 * every value held by other orders.
 */
#include "desk/TrackingNumber.h"

#include <QRegularExpression>
#include <QSet>

namespace TrackingNumber {

namespace {

constexpr qint64 Largest = 999'999'999'999'999'999; // MaxDigits nines

// count numbers from text's digits + first; nothing when text does not split or a number of the
// run would pass MaxDigits digits.
std::optional<QStringList> run(const QString &text, int maxPrefix, qint64 first, int count)
{
    const std::optional<Parts> parts = split(text, maxPrefix);
    // More than MaxDigits digits could not be read by toLongLong, so such text gives no run.
    if (!parts || parts->digits.size() > MaxDigits || count < 0)
        return std::nullopt;
    const qint64 base = parts->digits.toLongLong();
    // The last number is base + first + count - 1. For example, base 999999999999999990 with count
    // 10 ends on Largest, while count 11 is refused.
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
    // The prefix class is greedy: "AB12345" with maxPrefix 3 splits into "AB1" and "2345".
    const QRegularExpression pattern(QStringLiteral("(^[a-z0-9]{1,%1})([0-9]+)").arg(maxPrefix),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return Parts{m.captured(1), m.captured(2)};
}

std::optional<QString> nextFree(const QString &last, const QStringList &ours, const QStringList &held)
{
    // A short last gives an empty text, not nullopt.
    if (last.size() <= 5)
        return QString();
    const std::optional<Parts> series = split(last, SuggestPrefix);
    if (!series || series->digits.size() > MaxDigits)
        return std::nullopt;
    // Numbers of the series by value: a tail after the digits or another padding is the same
    // parcel number to a courier.
    const auto valueIn = [&](const QString &number) -> std::optional<Parts> {
        const std::optional<Parts> p = split(number, SuggestPrefix);
        if (!p || p->digits.size() > MaxDigits || p->prefix.compare(series->prefix, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        return p;
    };
    qint64 highest = series->digits.toLongLong();
    qsizetype width = series->digits.size();
    for (const QString &number : ours) {
        const std::optional<Parts> p = valueIn(number);
        if (!p)
            continue;
        const qint64 v = p->digits.toLongLong();
        // At equal value, the wider padding sets the width, so "0042" beats "42".
        if (v > highest || (v == highest && p->digits.size() > width)) {
            highest = v;
            width = p->digits.size();
        }
    }
    QSet<qint64> taken;
    for (const QString &number : held)
        if (const std::optional<Parts> p = valueIn(number))
            taken.insert(p->digits.toLongLong());
    qint64 next = highest + 1;
    // Each value another order holds is skipped, one at a time.
    while (next <= Largest && taken.contains(next))
        ++next;
    if (next > Largest)
        return std::nullopt;
    return series->prefix + QString::number(next).rightJustified(width, QLatin1Char('0'));
}

std::optional<QStringList> sequence(const QString &start, int count)
{
    return run(start, NumberPrefix, 0, count);
}

} // namespace TrackingNumber
