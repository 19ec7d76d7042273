/*
 * Turns the text of a printed value into the form a template's display format asks for.
 * ReportDisplayFormat::apply reads the value back as a number or date-time and dispatches: a
 * numeric format containing '%' goes to the printf-like formatBounded, which replaces only the
 * first conversion, while any other numeric format is a picture split into positive, negative and
 * zero sections, parsed into a FloatSection and laid out by formatSection. Date-time patterns go
 * through formatDateTime's token reader, and boolean formats pick one of two comma-separated
 * texts. Values that cannot be read, and inactive formats, come back unchanged.
 */
#include "report/ReportFormat.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

// Only numeric, date-time and boolean kinds with a non-empty format string change a value; apply()
// passes everything else through.
bool ReportDisplayFormat::isActive() const
{
    return (kind == QLatin1String("fkNumeric") || kind == QLatin1String("fkDateTime")
            || kind == QLatin1String("fkBoolean"))
           && !formatStr.isEmpty();
}

namespace {
// Inserts a comma before every group of three digits counted from the right: "1234567" gives
// "1,234,567", "123" stays "123". Expects digits only, without a sign.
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
    // Text that is not a number, or reads as infinity or NaN, gives nullopt so the caller can
    // print the value untouched.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

std::optional<QDateTime> readReportDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // Formats are tried in this order and the first that parses the whole trimmed text wins; text
    // matching none gives nullopt.
    for (const char *f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "HH:mm:ss"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return std::nullopt;
}

namespace {
// A width or precision as written ("007" is 7), or -1 when it is above MaxFormatWidth.
int boundedDigits(QStringView digits)
{
    // Leading zeros are dropped first, so "007" counts as the two digits "7" and is not rejected
    // for its length.
    while (digits.startsWith(QLatin1Char('0')))
        digits = digits.sliced(1);
    // Three or more significant digits are rejected before toInt, so a long digit run can never
    // overflow.
    if (digits.size() > 2)
        return -1;
    const int v = digits.isEmpty() ? 0 : digits.toInt();
    return v > MaxFormatWidth ? -1 : v;
}

// Formats value into the first %-conversion of pattern and leaves the rest of the pattern as text
// apart from "%%". A pattern without a conversion comes back as it is; a width or precision that
// boundedDigits rejects gives nullopt.
std::optional<QString> formatBounded(const QString &pattern, double value, const QString &decimalSeparator)
{
    // "%2,2f": a comma in place of the point asks for a decimal comma.
    static const QRegularExpression conversion(QStringLiteral("%(-?)(\\d*)(?:([.,])(\\d+))?([dufnmegDUFNMEG])"));
    const QRegularExpressionMatch m = conversion.match(pattern);
    if (!m.hasMatch())
        return pattern;
    const bool left = !m.captured(1).isEmpty();
    const int width = boundedDigits(m.capturedView(2));
    const bool hasPrecision = m.capturedLength(4) > 0;
    const int asked = boundedDigits(m.capturedView(4));
    if (width < 0 || asked < 0)
        return std::nullopt;
    // Precision is capped at 18 digits whatever the pattern asks.
    const int precision = qMin(asked, 18);
    const QChar type = m.captured(5).at(0).toLower();
    // A comma in the pattern is used only when the caller gives no separator: "%2,2f" with 3.14159
    // gives "3.14" from QString::number and then "3,14".
    const QString separator = m.captured(3) == QLatin1String(",") && decimalSeparator.isEmpty() ? QStringLiteral(",")
                                                                                              : decimalSeparator;

    QString body;
    switch (type.unicode()) {
    case 'd':
    case 'u': {
        // Beyond 64-bit integers the rounded value is printed from the double itself.
        body = std::fabs(value) < 9e18 ? QString::number(qint64(std::llround(value))) : QString::number(value, 'f', 0);
        // With "%.3d", 7 prints "007" and -7 "-007": zeros go between the sign and the digits.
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
        // Groups the absolute value's integer part and re-adds the sign afterwards: -1234567.891
        // with "%n" gives "-1,234,567.89". The sign is kept only when a non-zero digit survives
        // rounding, so -0.001 prints "0.00".
        const QString fixed = QString::number(std::fabs(value), 'f', hasPrecision ? precision : 2);
        const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
        body = groupThousands(dot < 0 ? fixed : fixed.left(dot)) + (dot < 0 ? QString() : fixed.mid(dot));
        if (value < 0 && body.contains(QRegularExpression(QStringLiteral("[1-9]"))))
            body.prepend(QLatin1Char('-'));
        break;
    }
    case 'e':
        // Uppercase 'E' is used even for "%e", with 15 decimals when no precision is given.
        body = QString::number(value, 'E', hasPrecision ? precision : 15);
        break;
    default: // g
        // A precision of 0 counts as none here, giving 15 significant digits.
        body = QString::number(value, 'g', hasPrecision && precision > 0 ? precision : 15);
        break;
    }
    // Only the last point is replaced; it is the decimal point, since grouping uses commas.
    if (!separator.isEmpty() && separator != QLatin1String(".")) {
        const qsizetype dot = body.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            body.replace(dot, 1, separator);
    }
    // Width pads with spaces on the side the '-' flag picks; text already wider is never cut.
    if (body.size() < width)
        body = left ? body.leftJustified(width) : body.rightJustified(width);
    QString out = pattern;
    out.replace(m.capturedStart(), m.capturedLength(), body);
    return out.replace(QStringLiteral("%%"), QStringLiteral("%"));
}
} // namespace

// Falls back to 15 significant digits when formatBounded rejects the pattern's width or precision.
QString formatNumber(const QString &pattern, double value, const QString &decimalSeparator)
{
    return formatBounded(pattern, value, decimalSeparator).value_or(QString::number(value, 'g', 15));
}

namespace {

// One section of a picture format, split around the number: literal text outside the placeholders
// goes to prefix and suffix, and integer and fraction keep placeholders and inner literal texts in
// pattern order.
struct FloatSection
{
    QString prefix;        // text before the first placeholder
    QList<QString> integer; // integer part: "0", "#" or literal text, left to right
    QList<QString> fraction; // the same after the decimal point
    bool point = false;
    bool thousands = false;
    QString exponent;      // "E+", "E-", "e+" or "e-" with exponent digits counted in exponentDigits
    int exponentDigits = 0;
    QString suffix;        // text after the last placeholder
    bool hasDigits = false;
};

bool isPlaceholder(const QString &t)
{
    return t == QLatin1String("0") || t == QLatin1String("#");
}

// Tokens are placeholders, "." and literals marked with a leading \x01; quoted text becomes one
// literal. E+ or E- counts as the exponent only after a placeholder and only once, so in
// "0.00E+00" it is the exponent while in "E+0" it is text.
FloatSection readSection(const QString &pattern)
{
    FloatSection s;
    QList<QString> tokens; // placeholders, "." and literal texts, in order
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            // An unclosed quote runs to the end of the section.
            tokens.append(QLatin1Char('\x01') + pattern.mid(i + 1, stop - i - 1)); // quoted literal
            i = stop;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < pattern.size()
                   && (pattern[i + 1] == QLatin1Char('+') || pattern[i + 1] == QLatin1Char('-')) && s.hasDigits
                   && s.exponent.isEmpty()) {
            s.exponent = pattern.mid(i, 2);
            i += 2;
            while (i < pattern.size() && pattern[i] == QLatin1Char('0')) {
                ++s.exponentDigits;
                ++i;
            }
            // Steps back so the loop's increment lands on the first character after the exponent
            // zeros.
            --i;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            tokens.append(QString(c));
            s.hasDigits = true;
        } else if (c == QLatin1Char('.') && !s.point) {
            tokens.append(QStringLiteral("."));
            s.point = true;
        } else if (c == QLatin1Char(',')) {
            s.thousands = true; // wherever it stands, a comma only switches grouping on
        } else {
            tokens.append(QLatin1Char('\x01') + QString(c));
        }
    }
    // Literal text before the first and after the last placeholder stays outside the number.
    qsizetype first = 0, last = tokens.size() - 1;
    while (first < tokens.size() && tokens[first].startsWith(QLatin1Char('\x01')))
        s.prefix += tokens[first++].mid(1);
    while (last >= first && tokens[last].startsWith(QLatin1Char('\x01')))
        s.suffix.prepend(tokens[last--].mid(1));
    bool afterPoint = false;
    for (qsizetype i = first; i <= last; ++i) {
        if (tokens[i] == QLatin1String(".")) {
            afterPoint = true;
            continue;
        }
        (afterPoint ? s.fraction : s.integer).append(tokens[i].startsWith(QLatin1Char('\x01')) ? tokens[i].mid(1)
                                                                                               : tokens[i]);
    }
    return s;
}

// Splits at unquoted semicolons into at most three sections (positive, negative, zero); a further
// semicolon stays in the third section's text.
QList<QString> splitSections(const QString &pattern)
{
    QList<QString> out{QString()};
    QChar quote;
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';') && out.size() < 3) {
            out.append(QString());
            continue;
        }
        out.last() += c;
    }
    return out;
}

// Both placeholder kinds count as decimals to round to, capped at 18.
int decimalsOf(const FloatSection &s)
{
    return int(std::min<qsizetype>(s.fraction.count(QStringLiteral("0")) + s.fraction.count(QStringLiteral("#")), 18));
}

bool hasNonZeroDigit(const QString &digits)
{
    return std::any_of(digits.begin(), digits.end(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
}

// Renders the non-negative magnitude into one section; sign asks for a leading minus. "0" fraction
// placeholders keep trailing zeros and "#" drop them: "#,##0.00" with 1234.5 gives "1,234.50",
// "0.##" with 2.5 gives "2.5" and with 3 gives "3", with no point.
QString formatSection(const FloatSection &s, double magnitude, bool sign, const QString &point)
{
    // A section without placeholders prints only its text, as a zero section like "zero" needs.
    if (!s.hasDigits)
        return (sign ? QStringLiteral("-") : QString()) + s.prefix + s.suffix;
    const int maxDecimals = decimalsOf(s);
    const int minDecimals = int(s.fraction.count(QStringLiteral("0")));
    const int minInteger = int(s.integer.count(QStringLiteral("0")));
    QString exponentText;
    if (!s.exponent.isEmpty() && magnitude != 0) {
        // As many integer digits as the pattern has placeholders before the point (at least one).
        const int intDigits = qMax(1, int(s.integer.count(QStringLiteral("0")) + s.integer.count(QStringLiteral("#"))));
        // Scales the magnitude so it has as many integer digits as the pattern has placeholders
        // before the point: "0.00E+00" with 12345 gives exponent 4 and 1.2345, printed "1.23E+04".
        int exp = int(std::floor(std::log10(magnitude))) - (intDigits - 1);
        magnitude /= std::pow(10.0, exp);
        // When rounding carries into a new digit (9.999 in "0.00E+00" rounds to "10.00"), the
        // mantissa is divided by ten and the exponent raised, giving "1.00E+01".
        if (QString::number(magnitude, 'f', maxDecimals).size() > QString::number(std::pow(10.0, intDigits), 'f', maxDecimals).size() - 1) {
            magnitude /= 10;
            ++exp;
        }
        QString digits = QString::number(std::abs(exp)).rightJustified(qMax(1, s.exponentDigits), QLatin1Char('0'));
        // A negative exponent always shows '-'; a positive one shows '+' only for an "E+" pattern,
        // so "E-" prints nothing there.
        exponentText = s.exponent.left(1) + (exp < 0 ? QStringLiteral("-") : s.exponent.mid(1) == QLatin1String("+") ? QStringLiteral("+") : QString()) + digits;
    } else if (!s.exponent.isEmpty()) {
        // Zero has no logarithm, so it gets an all-zero exponent such as "E+00".
        exponentText = s.exponent.left(1) + (s.exponent.mid(1) == QLatin1String("+") ? QStringLiteral("+") : QString())
                       + QString(qMax(1, s.exponentDigits), QLatin1Char('0'));
    }
    // From 1e18 on, decimals are dropped; those digits lie beyond a double's precision anyway.
    const QString fixed = magnitude < 1e18 ? QString::number(magnitude, 'f', maxDecimals)
                                           : QString::number(magnitude, 'f', 0);
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    QString intDigits = dot < 0 ? fixed : fixed.left(dot);
    QString fracDigits = dot < 0 ? QString() : fixed.mid(dot + 1);
    while (fracDigits.size() > minDecimals && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    // A lone zero integer part is cleared so "#.##" prints 0.5 as ".5"; a "0" placeholder restores
    // it through minInteger, giving "0.5" for "0.##".
    if (intDigits == QLatin1String("0"))
        intDigits.clear();
    if (intDigits.size() < minInteger)
        intDigits = intDigits.rightJustified(minInteger, QLatin1Char('0'));
    // After rounding, -0.001 in "0.00" prints "0.00" without a minus sign.
    if (!hasNonZeroDigit(intDigits + fracDigits))
        sign = false; // rounds to zero: no minus sign

    // Integer part: digits fill the placeholders from the right; literal text between them stays in
    // place, and digits beyond the placeholders go where the leftmost one stands.
    QString integer;
    const bool literalsInside = std::any_of(s.integer.begin(), s.integer.end(), [](const QString &t) { return !isPlaceholder(t); });
    if (!literalsInside) {
        integer = s.thousands ? groupThousands(intDigits) : intDigits;
    } else {
        // With literals inside, digits fill placeholders right to left and the leftmost
        // placeholder takes all remaining digits: "00-00" with 1234 gives "12-34" and with 123456
        // gives "1234-56". Grouping is not applied on this path.
        qsizetype next = intDigits.size() - 1;
        qsizetype leftmost = -1;
        for (qsizetype i = 0; i < s.integer.size(); ++i)
            if (isPlaceholder(s.integer[i])) {
                leftmost = i;
                break;
            }
        for (qsizetype i = s.integer.size() - 1; i >= 0; --i) {
            const QString &t = s.integer[i];
            if (!isPlaceholder(t)) {
                integer.prepend(t);
                continue;
            }
            if (i == leftmost) {
                integer.prepend(next >= 0 ? intDigits.left(next + 1) : QString());
                next = -1;
            } else if (next >= 0) {
                integer.prepend(intDigits[next--]);
            }
        }
    }
    QString fraction;
    qsizetype used = 0;
    // Fraction digits fill placeholders left to right; placeholders past the last kept digit print
    // nothing while literals still print.
    for (const QString &t : std::as_const(s.fraction)) {
        if (!isPlaceholder(t))
            fraction += t;
        else if (used < fracDigits.size())
            fraction += fracDigits[used++];
    }
    QString out = s.prefix + integer;
    // The point appears only when fraction digits remain; a fraction holding only literal text is
    // appended without it.
    if (!fracDigits.isEmpty())
        out += point + fraction;
    else if (!fraction.isEmpty())
        out += fraction; // literal text after the point
    out += exponentText + s.suffix;
    return sign ? QLatin1Char('-') + out : out;
}

} // namespace

// Non-finite values skip the picture. The section used is chosen from the value, and each chosen
// section is read again from its own text.
QString formatFloat(const QString &pattern, double value, const QString &decimalSeparator)
{
    if (!std::isfinite(value))
        return QString::number(value, 'g', 15);
    const QList<QString> sections = splitSections(pattern);
    FloatSection s = readSection(sections[0]);
    bool sign = value < 0;
    // An empty negative section ("0.00;") keeps the first section with a minus sign. A non-empty
    // one shows its own sign: "0.00;(0.00)" with -5 gives "(5.00)".
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty()) {
        s = readSection(sections[1]);
        sign = false; // the negative section shows the sign its own way
    }
    // The zero section applies when the value rounds to zero at the decimals of the section chosen
    // so far: with "0.00;-0.00;zero", 0.001 prints "zero".
    if (sections.size() >= 3 && !sections[2].isEmpty()
        && !hasNonZeroDigit(QString::number(std::fabs(value), 'f', decimalsOf(s)))) {
        s = readSection(sections[2]);
        sign = false;
        value = 0;
    }
    return formatSection(s, std::fabs(value), sign, decimalSeparator.isEmpty() ? QStringLiteral(".") : decimalSeparator);
}

// Letters are matched without regard to case and quoted text is copied literally. Repeated letters
// form one token whose length selects the form, and "m" right after an "h" token (spaces and
// colons between them do not count) means minutes.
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
            // "am/pm" keeps the pattern's own case: "AM/PM" prints "AM" or "PM", "am/pm" prints
            // "am" or "pm".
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
            // One or two y's give the year modulo 100 padded to two digits (year 5 gives "05");
            // three or more give the whole year.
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
            // Any other character run, including separators, is copied as written.
            out += pattern.mid(i, n);
            break;
        }
        if (c != QLatin1Char(' ') && c != QLatin1Char(':'))
            afterHour = c == QLatin1Char('h');
        i += n;
    }
    return out;
}

// Each kind reads the value back from its printed text, so a value that no longer parses prints as
// it came in.
QString ReportDisplayFormat::apply(const QString &value) const
{
    if (!isActive())
        return value;
    if (kind == QLatin1String("fkNumeric")) {
        const auto v = readNumber(value);
        if (!v)
            return value;
        // A '%' selects printf-style formatting; any other numeric format is a picture such as
        // "#,##0.00".
        if (!formatStr.contains(QLatin1Char('%')))
            return formatFloat(formatStr, *v, decimalSeparator);
        return formatBounded(formatStr, *v, decimalSeparator).value_or(value);
    }
    if (kind == QLatin1String("fkDateTime")) {
        const auto v = readReportDateTime(value);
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
