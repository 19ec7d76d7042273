#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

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
