/*
 * Expands delimited expressions in a text through a caller's evaluator, and gives data values the
 * text a report prints. expandExpressions copies the text between expressions, finds each
 * expression's end while tracking nesting depth and quotes, and caps the whole result at
 * maxLength.
 */
#include "report/ReportExpression.h"

#include <QDate>
#include <QDateTime>

QString expandExpressions(const QString &text, const std::function<QString(const QString &)> &evaluate,
                          const QString &open, const QString &close, qsizetype maxLength)
{
    // Truncating then squeezing frees the capacity reserved beyond the cap; a negative maxLength
    // leaves the text whole.
    const auto bounded = [maxLength](QString s) {
        if (maxLength >= 0 && s.size() > maxLength) {
            s.truncate(maxLength);
            s.squeeze();
        }
        return s;
    };
    if (open.isEmpty() || close.isEmpty() || !text.contains(open))
        return bounded(text);
    QString out;
    out.reserve(maxLength >= 0 ? qMin(text.size(), maxLength) : text.size());
    qsizetype i = 0;
    // Stopping once out reaches maxLength means later expressions are never evaluated; the final
    // bounded() trims any overshoot left by the last copied piece.
    while (i < text.size() && (maxLength < 0 || out.size() < maxLength)) {
        const qsizetype start = text.indexOf(open, i);
        if (start < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, start - i);
        // Find the matching end, skipping nested expressions and quoted strings.
        qsizetype j = start + open.size();
        int depth = 1;
        QChar quote;
        qsizetype end = -1;
        // Quotes are tested before delimiters, so in [a("x]y")] the bracket inside the quotes does
        // not end the expression. Close is tested before open, which decides the case where both
        // delimiters are the same string.
        while (j < text.size()) {
            const QChar c = text[j];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                ++j;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
                ++j;
            } else if (QStringView(text).mid(j).startsWith(close)) {
                if (--depth == 0) {
                    end = j;
                    break;
                }
                j += close.size();
            } else if (QStringView(text).mid(j).startsWith(open)) {
                ++depth;
                j += open.size();
            } else {
                ++j;
            }
        }
        // Without an end, everything from the opening delimiter on is copied as it stands and
        // nothing more is evaluated.
        if (end < 0) {
            out += QStringView(text).mid(start);
            break;
        }
        out += evaluate(text.mid(start + open.size(), end - start - open.size()));
        i = end + close.size();
    }
    return bounded(out);
}

QString reportValueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary remainders: 0.1 + 0.2 prints as 0.3, not
        // 0.30000000000000004.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}
