/*
 * Builds SQL filter text by replacing each ? outside quotes with a literal of the matching value,
 * formatted by the connection's driver when there is one. Question marks inside single or double
 * quotes stay as they are; placeholders beyond the values become NULL and extra values are
 * ignored.
 */
#include "core/SqlFilter.h"

#include <QSqlDriver>
#include <QSqlField>

QString sqlLiteral(const QVariant &value, const QSqlDatabase &db)
{
    // An invalid or null value gives the keyword NULL, unquoted.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    QSqlField field(QString(), value.metaType());
    field.setValue(value);
    if (const QSqlDriver *driver = db.driver())
        return driver->formatValue(field);
    // No driver: the standard SQL quoting, which every driver of this program reads.
    QString text = value.toString();
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString sqlFilter(const QString &pattern, const QVariantList &values, const QSqlDatabase &db)
{
    QString out;
    out.reserve(pattern.size() + 16 * values.size());
    int next = 0;
    QChar quote;
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            out += c;
            // A doubled quote closes and at once reopens the string, so escaped quotes need no
            // special case.
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
        } else if (c == QLatin1Char('?')) {
            // Example: "mgcell=? or tid=?" with {"7", "7"} gives mgcell='7' or tid='7' when the
            // driver quotes strings that way.
            out += next < values.size() ? sqlLiteral(values.at(next), db) : QStringLiteral("NULL");
            ++next;
        } else {
            out += c;
        }
    }
    return out;
}
