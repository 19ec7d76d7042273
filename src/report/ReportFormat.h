#pragma once

#include <QString>

// A text object's display format: how the value of each expression in its text is printed.
// Kinds as templates store them in DisplayFormat.Kind: "fkText" (as is), "fkNumeric"
// (FormatStr is a printf-like pattern such as "%2.2f", "%2.2n", "%d", "%g"), "fkDateTime"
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
// A date pattern applied to one date-time: yyyy, yy, m..mmmm, d..dddd, h/hh, n/nn, s/ss, z/zzz,
// am/pm and ampm, quoted literals; "m"/"mm" right after an hour means minutes.
QString formatDateTime(const QString &pattern, const class QDateTime &value);
