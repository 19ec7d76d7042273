#include "core/data/PrintLogPurge.h"

#include "core/data/Database.h"

#include <QSqlError>
#include <QSqlQuery>

QString purgeOldPrintLog(const QSqlDatabase &db, const QDate &today)
{
    if (!db.isOpen() || !today.isValid())
        return {};
    // intime is "yyyy-MM-dd HH:mm:ss" text: every moment of the cut-off day sorts at or
    // after the bare date, every earlier day before it, and the index on intime serves.
    // Rows without a time have no age and stay.
    const QString cutoff = today.addDays(-15).toString(QStringLiteral("yyyy-MM-dd"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("delete from tradeslog where intime <> '' and intime < ?"));
    q.addBindValue(cutoff);
    if (!q.exec())
        return Database::errorText(q.lastError(), db);
    return {};
}
