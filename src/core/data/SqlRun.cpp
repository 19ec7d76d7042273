#include "core/data/SqlRun.h"

#include "core/data/SqlFilter.h"

#include <QSqlError>

QSqlQuery sqlRun(const QString &sql, const QVariantList &binds, const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw SqlError(q.lastError().text().toStdString());
    for (const QVariant &v : binds)
        q.addBindValue(sqlValue(v));
    if (!q.exec())
        throw SqlError(q.lastError().text().toStdString());
    return q;
}
