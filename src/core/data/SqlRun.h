#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>
#include <stdexcept>

// A statement that failed; it reaches the caller's error report. Its text is for the operator
// (Database::errorText): a database that is not open or is read-only says so and why.
class SqlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Runs one statement with its values bound in order ("?" in the SQL) and returns the
// query positioned before its first row. Throws SqlError when it cannot run.
QSqlQuery sqlRun(const QString &sql, const QVariantList &binds = {},
                 const QSqlDatabase &db = QSqlDatabase::database());

// One transaction of db for as long as it lives: begun when made, taken back when it ends without
// commit() (an exception passing, an early return). Inside a transaction that is open already it
// is a savepoint of that one: commit() releases it into the open transaction, and ending without
// it takes back only what ran since it was made.
class SqlTransaction
{
public:
    enum Nesting {
        SavepointInside, // inside an open transaction: a savepoint of it
        OutermostOnly,   // an open transaction is an error: the rows must be on disk at commit()
    };
    // Throws SqlError when db is not open or the transaction (or savepoint) cannot begin.
    explicit SqlTransaction(const QSqlDatabase &db = QSqlDatabase::database(), Nesting nesting = SavepointInside);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    bool isSavepoint() const { return m_savepoint; }
    // Commits the transaction or releases the savepoint. One that fails is taken back and throws
    // SqlError.
    void commit();

private:
    void takeBack();

    QSqlDatabase m_db;
    bool m_savepoint = false;
    bool m_ended = false;
};

// Runs work in one transaction of db: committed when work returns, rolled back when it throws
// (the exception goes on) or the commit fails (SqlError). Inside a transaction the caller
// already holds, work runs under a savepoint: what it wrote is taken back when it throws, and
// otherwise the caller's transaction decides.
void sqlTransaction(const std::function<void()> &work, const QSqlDatabase &db = QSqlDatabase::database());

// Runs work in one transaction of db that is committed also when work throws: what ran before
// the failure stays written and the exception goes on. For long runs of independent writes (one
// per order) where a late failure must not undo the orders already done. A commit that fails
// is rolled back and throws SqlError. Inside a transaction the caller already holds, work runs
// under a savepoint that keeps what it wrote either way.
void sqlKeepingTransaction(const std::function<void()> &work, const QSqlDatabase &db = QSqlDatabase::database());

// One statement prepared once and run many times with new values bound in order ("?").
class SqlStatement
{
public:
    // Throws SqlError when db is not open or the statement cannot be prepared.
    SqlStatement(const QSqlDatabase &db, const QString &sql);
    // Runs with these values and returns the query (forward only) before its first row.
    // Throws SqlError when it cannot run.
    QSqlQuery &run(const QVariantList &binds = {});

private:
    [[noreturn]] void fail();

    QSqlDatabase m_db;
    QSqlQuery m_query;
};

// Runs work in a transaction of its own and commits it, so that what work wrote is on disk when
// this returns (a journal row that must exist before a request leaves). Rolled back when work
// throws. Throws SqlError without running work when db already has a transaction open: its
// rows would wait for that one to end.
void sqlCommitted(const std::function<void()> &work, const QSqlDatabase &db = QSqlDatabase::database());
