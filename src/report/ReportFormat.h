#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A text object's display format: how the value of each expression in its text is printed.
// Kinds as templates store them in DisplayFormat.Kind: "fkText" (as is), "fkNumeric"
// (FormatStr is a printf-like pattern such as "%2.2f", "%2.2n", "%d", "%g", where "%2,2f" asks for
// a decimal comma, or a picture pattern such as "#,##0.00", see formatFloat), "fkDateTime"
// (FormatStr is a date pattern such as "yyyy-mm-dd hh:nn:ss") and "fkBoolean" (FormatStr is
// "false text,true text").
struct ReportDisplayFormat
{
    QString kind;
    QString formatStr;
    QString decimalSeparator; // empty: "."

    bool isActive() const;
    // The value's printed form; a value that does not fit the kind (text under a numeric
    // format, say) prints unchanged, as does anything under an unknown kind.
    QString apply(const QString &value) const;
};

// Widths and precisions above this print the value unformatted, so no pattern can ask for
// gigabytes of padding ("%2147483647d").
constexpr int MaxFormatWidth = 64;

// A printf-like numeric pattern applied to one number: "%[-][width][.precision]type" with the
// types d, u, f, n (thousands separated), m (money, like n), e, g; text around it is kept. A width
// or precision above MaxFormatWidth gives the number with 15 significant digits instead; a display
// format prints its value unchanged then.
QString formatNumber(const QString &pattern, double value, const QString &decimalSeparator = {});
// A picture pattern of placeholders applied to one number, as the reporting tool's FormatFloat and
// numeric display formats without "%" take it: "0" a digit always shown, "#" a digit shown when
// there is one, the first "." the decimal point, "," in the integer part groups thousands, "E+00"
// scientific notation, quoted text and other characters kept; up to three sections separated by
// ";" for positive, negative and zero values ("#,##0.00;(#,##0.00);-").
QString formatFloat(const QString &pattern, double value, const QString &decimalSeparator = {});
// A date pattern applied to one date-time: yyyy, yy, m..mmmm, d..dddd, h/hh, n/nn, s/ss, z/zzz,
// am/pm and ampm, quoted literals; "m"/"mm" right after an hour means minutes.
QString formatDateTime(const QString &pattern, const QDateTime &value);
// A date-time as data and templates write it ("yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", ...).
std::optional<QDateTime> readReportDateTime(const QString &text);
