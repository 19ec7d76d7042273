/*
 * Turns values into SQL text for the places where Qt takes only a string. sqlValue brings dates
 * and date-times to the text form the database stores, and sqlLiteral quotes one such value
 * through the driver. sqlFilter walks a pattern and puts those literals where its "?" marks stand,
 * while sqlLikeContains builds a "contains" pattern for like with its own escape character.
 */
#include "core/data/SqlFilter.h"

#include "core/text/Text.h"

#include <QSqlDriver>
#include <QSqlField>

QVariant sqlValue(const QVariant &value)
{
    // The driver would write ISO text with a "T", which never compares equal to (or sorts
    // right against) the "yyyy-MM-dd HH:mm:ss" text the database holds.
    if (value.typeId() == QMetaType::QDateTime)
        return uweb::dateTimeText(value.toDateTime());
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return value;
}

QString sqlLiteral(const QVariant &value, const QSqlDatabase &db)
{
    // An invalid QVariant and a typed null both come out as the bare keyword, never as an empty
    // quoted text.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    const QVariant stored = sqlValue(value);
    // The field takes the converted value's type, so a date-time reaches formatValue as text and
    // is quoted like any other string.
    QSqlField field(QString(), stored.metaType());
    field.setValue(stored);
    if (const QSqlDriver *driver = db.driver())
        return driver->formatValue(field);
    // No driver: the standard SQL quoting, which every driver of this program reads.
    QString text = stored.toString();
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString sqlFilter(const QString &pattern, const QVariantList &values, const QSqlDatabase &db)
{
    QString out;
    out.reserve(pattern.size() + 16 * values.size());
    int next = 0;
    QChar quote;
    // Only one quote is open at a time: inside '...' or "..." every character, a "?" too, is
    // copied as it stands until the same quote closes it. A doubled '' closes and reopens at once,
    // which keeps the state right. "a=? and b='?'" with {5} gives "a=5 and b='?'".
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
        } else if (c == QLatin1Char('?')) {
            // next keeps counting past the end, so every later "?" also becomes NULL.
            out += next < values.size() ? sqlLiteral(values.at(next), db) : QStringLiteral("NULL");
            ++next;
        } else {
            out += c;
        }
    }
    return out;
}

QString sqlLikeContains(const QString &text)
{
    QString out = text;
    // Backslashes go first, so the ones added for "%" and "_" are not doubled again: "a%b" becomes
    // "%a\%b%".
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('%'), QLatin1String("\\%"));
    out.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + out + QLatin1Char('%');
}
