/*
 * Runs statements and transactions that throw SqlError instead of returning a flag. sqlRun and
 * SqlStatement pass every bound value through sqlValue. SqlTransaction begins a real transaction,
 * or a savepoint when SQLite reports one already open and nesting is allowed. The three wrappers
 * differ in how they end: sqlTransaction commits on return, sqlKeepingTransaction commits even
 * when work throws, and sqlCommitted refuses to nest.
 */
#include "core/data/SqlRun.h"

#include "core/data/Database.h"
#include "core/data/SqlFilter.h"

#include <QSqlError>

#include <sqlite3.h>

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

namespace {
// LIFO nesting lets one name serve every level: ROLLBACK TO and RELEASE find the innermost.
const QString Savepoint = QStringLiteral("nested");

void runOrThrow(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw SqlError(Database::errorText(q.lastError(), db).toStdString());
}
} // namespace

SqlTransaction::SqlTransaction(const QSqlDatabase &db, Nesting nesting) : m_db(db)
{
    if (!m_db.isValid() || !m_db.isOpen())
        throw SqlError(Database::notOpenText().toStdString());
    sqlite3 *handle = Database::handle(m_db);
    // sqlite3_get_autocommit returns 0 while a transaction is open. For OutermostOnly, or without
    // a raw handle, the code goes to QSqlDatabase::transaction, whose BEGIN SQLite refuses inside
    // an open transaction, so that case ends as SqlError.
    if (nesting == SavepointInside && handle && sqlite3_get_autocommit(handle) == 0) {
        runOrThrow(m_db, QStringLiteral("savepoint ") + Savepoint);
        m_savepoint = true;
    } else if (!m_db.transaction()) {
        throw SqlError(Database::errorText(m_db.lastError(), m_db).toStdString());
    }
}

SqlTransaction::~SqlTransaction()
{
    if (!m_ended)
        takeBack();
}

void SqlTransaction::takeBack()
{
    // Set first, so the destructor never takes back a second time, even when the rollback below
    // fails.
    m_ended = true;
    if (!m_savepoint) {
        m_db.rollback();
        return;
    }
    // A failure that ended the whole transaction (a full disk can) left no savepoint to go back to.
    QSqlQuery q(m_db);
    // "rollback to" undoes the savepoint's work but leaves it on the stack; the release then pops
    // it, and the outer transaction goes on as before.
    if (q.exec(QStringLiteral("rollback to ") + Savepoint))
        q.exec(QStringLiteral("release ") + Savepoint);
}

void SqlTransaction::commit()
{
    if (m_savepoint) {
        try {
            runOrThrow(m_db, QStringLiteral("release ") + Savepoint);
        } catch (...) {
            // A release that fails takes back what ran under the savepoint before the error goes
            // on.
            takeBack();
            throw;
        }
        m_ended = true;
        return;
    }
    if (!m_db.commit()) {
        // The text is read before takeBack, whose rollback would replace lastError.
        const QString why = Database::errorText(m_db.lastError(), m_db);
        takeBack();
        throw SqlError(why.toStdString());
    }
    m_ended = true;
}

void sqlTransaction(const std::function<void()> &work, const QSqlDatabase &db)
{
    SqlTransaction transaction(db);
    work();
    transaction.commit();
}

void sqlKeepingTransaction(const std::function<void()> &work, const QSqlDatabase &db)
{
    SqlTransaction transaction(db);
    try {
        work();
    } catch (...) {
        try {
            // The commit keeps what work wrote before it threw.
            transaction.commit();
        } catch (const SqlError &) {
            // Taken back; the failure of work is what the caller hears of.
        }
        throw;
    }
    transaction.commit();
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
    // Positions 0 up to binds.size() − 1 are set anew on each run of the one prepared query.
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
    // With OutermostOnly an open transaction makes the constructor throw, so work never runs.
    SqlTransaction transaction(db, SqlTransaction::OutermostOnly);
    work();
    transaction.commit();
}
