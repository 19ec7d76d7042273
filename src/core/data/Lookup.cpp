/*
 * Runs one-value lookups, each on a query of its own. firstValue prepares the SQL, binds each
 * value through sqlValue and reads the first column of the first row, writing doubles with
 * floatText. getvalue turns a failure into "0", and getfield turns one into an empty text.
 */
#include "core/data/Lookup.h"

#include "core/data/SqlFilter.h"
#include "core/text/Text.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace uweb {

namespace {

// The first column of the first row; false when the query could not run.
bool firstValue(const QString &sql, const QVariantList &binds, const QSqlDatabase &db, QString &value)
{
    // The value stays empty unless a non-null first cell is found.
    value.clear();
    if (!db.isValid() || !db.isOpen())
        return false;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return false;
    for (const QVariant &bind : binds)
        query.addBindValue(sqlValue(bind));
    if (!query.exec())
        return false;
    // No row counts as success with an empty value, unless the fetch itself reported an error.
    if (!query.next())
        return !query.lastError().isValid();
    const QVariant v = query.value(0);
    if (v.isNull())
        return true;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        value = floatText(v.toDouble());
    else
        value = v.toString();
    return true;
}

} // namespace

QString getvalue(const QString &sql, const QVariantList &binds, const QSqlDatabase &db)
{
    QString value;
    if (!firstValue(sql, binds, db, value))
        return QStringLiteral("0");
    return value;
}

QString getfield(const QString &what, const QString &from, const QVariantList &binds, const QSqlDatabase &db)
{
    QString value;
    firstValue(QStringLiteral("select ") + what + QStringLiteral(" from ") + from, binds, db, value);
    return value;
}

} // namespace uweb
