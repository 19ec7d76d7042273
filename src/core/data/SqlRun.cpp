#include "core/data/SqlRun.h"

#include "core/data/Database.h"
#include "core/data/SqlFilter.h"

#include <QSqlError>

QSqlQuery sqlRun(const QString &sql, const QVariantList &binds, const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        throw SqlError(Database::notOpenText().toStdString());
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw SqlError(Database::errorText(q.lastError(), db).toStdString());
    for (const QVariant &v : binds)
        q.addBindValue(sqlValue(v));
    if (!q.exec())
        throw SqlError(Database::errorText(q.lastError(), db).toStdString());
    return q;
}

void sqlTransaction(const std::function<void()> &work, const QSqlDatabase &db)
{
    QSqlDatabase conn = db;
    const bool own = conn.transaction();
    try {
        work();
    } catch (...) {
        if (own)
            conn.rollback();
        throw;
    }
    if (own && !conn.commit()) {
        const QString why = conn.lastError().text();
        conn.rollback();
        throw SqlError(why.toStdString());
    }
}

void sqlKeepingTransaction(const std::function<void()> &work, const QSqlDatabase &db)
{
    QSqlDatabase conn = db;
    const bool own = conn.transaction();
    try {
        work();
    } catch (...) {
        if (own && !conn.commit())
            conn.rollback();
        throw;
    }
    if (own && !conn.commit()) {
        const QString why = Database::errorText(conn.lastError(), conn);
        conn.rollback();
        throw SqlError(why.toStdString());
    }
}

SqlStatement::SqlStatement(const QSqlDatabase &db, const QString &sql) : m_db(db), m_query(db)
{
    if (!m_db.isValid() || !m_db.isOpen())
        throw SqlError(Database::notOpenText().toStdString());
    m_query.setForwardOnly(true);
    if (!m_query.prepare(sql))
        fail();
}

QSqlQuery &SqlStatement::run(const QVariantList &binds)
{
    for (int i = 0; i < binds.size(); ++i)
        m_query.bindValue(i, sqlValue(binds.at(i)));
    if (!m_query.exec())
        fail();
    return m_query;
}

void SqlStatement::fail()
{
    throw SqlError(Database::errorText(m_query.lastError(), m_db).toStdString());
}

void sqlCommitted(const std::function<void()> &work, const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        throw SqlError(Database::notOpenText().toStdString());
    QSqlDatabase conn = db;
    if (!conn.transaction())
        throw SqlError(Database::errorText(conn.lastError(), conn).toStdString());
    try {
        work();
    } catch (...) {
        conn.rollback();
        throw;
    }
    if (!conn.commit()) {
        const QString why = Database::errorText(conn.lastError(), conn);
        conn.rollback();
        throw SqlError(why.toStdString());
    }
}
