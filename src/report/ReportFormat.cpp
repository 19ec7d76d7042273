#include "report/ReportFormat.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <optional>

bool ReportDisplayFormat::isActive() const
{
    return (kind == QLatin1String("fkNumeric") || kind == QLatin1String("fkDateTime")
            || kind == QLatin1String("fkBoolean"))
           && !formatStr.isEmpty();
}

namespace {
QString groupThousands(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

std::optional<double> readNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<QDateTime> readDateTime(const QString &text)
{
    const QString t = text.trimmed();
    for (const char *f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return std::nullopt;
}
} // namespace

namespace {
// A width or precision as written ("007" is 7), or -1 when it is above MaxFormatWidth.
int boundedDigits(QStringView digits)
{
    while (digits.startsWith(QLatin1Char('0')))
        digits = digits.sliced(1);
    if (digits.size() > 2)
        return -1;
    const int v = digits.isEmpty() ? 0 : digits.toInt();
    return v > MaxFormatWidth ? -1 : v;
}

std::optional<QString> formatBounded(const QString &pattern, double value, const QString &decimalSeparator)
{
    static const QRegularExpression conversion(QStringLiteral("%(-?)(\\d*)(?:\\.(\\d+))?([dufnmegDUFNMEG])"));
    const QRegularExpressionMatch m = conversion.match(pattern);
    if (!m.hasMatch())
        return pattern;
    const bool left = !m.captured(1).isEmpty();
    const int width = boundedDigits(m.capturedView(2));
    const bool hasPrecision = m.capturedLength(3) > 0;
    const int asked = boundedDigits(m.capturedView(3));
    if (width < 0 || asked < 0)
        return std::nullopt;
    const int precision = qMin(asked, 18);
    const QChar type = m.captured(4).at(0).toLower();

    QString body;
    switch (type.unicode()) {
    case 'd':
    case 'u': {
        // Beyond 64-bit integers the rounded value is printed from the double itself.
        body = std::fabs(value) < 9e18 ? QString::number(qint64(std::llround(value))) : QString::number(value, 'f', 0);
        if (hasPrecision) { // minimum digit count, as printf does for integers
            const bool neg = body.startsWith(QLatin1Char('-'));
            QString digits = neg ? body.mid(1) : body;
            if (digits.size() < precision)
                digits.prepend(QString(precision - digits.size(), QLatin1Char('0')));
            body = neg ? QLatin1Char('-') + digits : digits;
        }
        break;
    }
    case 'f':
        body = QString::number(value, 'f', hasPrecision ? precision : 2);
        break;
    case 'n':
    case 'm': {
        const QString fixed = QString::number(std::fabs(value), 'f', hasPrecision ? precision : 2);
        const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
        body = groupThousands(dot < 0 ? fixed : fixed.left(dot)) + (dot < 0 ? QString() : fixed.mid(dot));
        if (value < 0 && body.contains(QRegularExpression(QStringLiteral("[1-9]"))))
            body.prepend(QLatin1Char('-'));
        break;
    }
    case 'e':
        body = QString::number(value, 'E', hasPrecision ? precision : 15);
        break;
    default: // g
        body = QString::number(value, 'g', hasPrecision && precision > 0 ? precision : 15);
        break;
    }
    if (!decimalSeparator.isEmpty() && decimalSeparator != QLatin1String(".")) {
        const qsizetype dot = body.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            body.replace(dot, 1, decimalSeparator);
    }
    if (body.size() < width)
        body = left ? body.leftJustified(width) : body.rightJustified(width);
    QString out = pattern;
    out.replace(m.capturedStart(), m.capturedLength(), body);
    return out.replace(QStringLiteral("%%"), QStringLiteral("%"));
}
} // namespace

QString formatNumber(const QString &pattern, double value, const QString &decimalSeparator)
{
    return formatBounded(pattern, value, decimalSeparator).value_or(QString::number(value, 'g', 15));
}

QString formatDateTime(const QString &pattern, const QDateTime &value)
{
    static const char *const shortDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const longDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                           "Friday", "Saturday", "Sunday"};
    const QDate d = value.date();
    const QTime t = value.time();
    const QString lower = pattern.toLower();
    const bool twelveHour = lower.contains(QLatin1String("am/pm")) || lower.contains(QLatin1String("ampm"));
    QString out;
    bool afterHour = false;
    qsizetype i = 0;
    auto run = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < lower.size() && lower[i + n] == c)
            ++n;
        return n;
    };
    auto pad = [](int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); };
    while (i < pattern.size()) {
        const QChar c = lower[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(pattern[i], i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (lower.mid(i, 5) == QLatin1String("am/pm")) {
            out += t.hour() < 12 ? pattern.mid(i, 2) : pattern.mid(i + 3, 2);
            i += 5;
            continue;
        }
        if (lower.mid(i, 4) == QLatin1String("ampm")) {
            out += t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 4;
            continue;
        }
        const qsizetype n = run(c);
        switch (c.unicode()) {
        case 'y':
            out += n <= 2 ? pad(d.year() % 100, 2) : QString::number(d.year());
            break;
        case 'm':
            if (afterHour && n <= 2)
                out += n == 2 ? pad(t.minute(), 2) : QString::number(t.minute());
            else if (n >= 4)
                out += QLocale::c().monthName(d.month());
            else if (n == 3)
                out += QLocale::c().monthName(d.month(), QLocale::ShortFormat);
            else
                out += n == 2 ? pad(d.month(), 2) : QString::number(d.month());
            break;
        case 'd':
            if (n >= 4)
                out += QLatin1String(longDays[d.dayOfWeek() - 1]);
            else if (n == 3)
                out += QLatin1String(shortDays[d.dayOfWeek() - 1]);
            else
                out += n == 2 ? pad(d.day(), 2) : QString::number(d.day());
            break;
        case 'h': {
            int h = t.hour();
            if (twelveHour)
                h = h % 12 == 0 ? 12 : h % 12;
            out += n >= 2 ? pad(h, 2) : QString::number(h);
            break;
        }
        case 'n':
            out += n >= 2 ? pad(t.minute(), 2) : QString::number(t.minute());
            break;
        case 's':
            out += n >= 2 ? pad(t.second(), 2) : QString::number(t.second());
            break;
        case 'z':
            out += n >= 3 ? pad(t.msec(), 3) : QString::number(t.msec());
            break;
        default:
            out += pattern.mid(i, n);
            break;
        }
        if (c != QLatin1Char(' ') && c != QLatin1Char(':'))
            afterHour = c == QLatin1Char('h');
        i += n;
    }
    return out;
}

QString ReportDisplayFormat::apply(const QString &value) const
{
    if (!isActive())
        return value;
    if (kind == QLatin1String("fkNumeric")) {
        const auto v = readNumber(value);
        return v ? formatBounded(formatStr, *v, decimalSeparator).value_or(value) : value;
    }
    if (kind == QLatin1String("fkDateTime")) {
        const auto v = readDateTime(value);
        return v ? formatDateTime(formatStr, *v) : value;
    }
    // fkBoolean: "false text,true text"
    const qsizetype comma = formatStr.indexOf(QLatin1Char(','));
    if (comma < 0)
        return value;
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("-1"))
        return formatStr.mid(comma + 1);
    if (v == QLatin1String("false") || v == QLatin1String("0"))
        return formatStr.left(comma);
    return value;
}
