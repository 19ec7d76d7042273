#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

// One-value database lookups. Each runs on a query of its own, so a caller's open query is
// never disturbed. Values from outside the code go in as bound parameters ("?" in the SQL,
// in the order of binds), never into the SQL text.
namespace uweb {

// The first column of the first row as text: empty when there is no row (or the value is
// NULL), "0" when the query fails (bad SQL, closed database, wrong number of binds).
// Floating-point values are written with floatText().
QString getvalue(const QString &sql, const QVariantList &binds = {},
                 const QSqlDatabase &db = QSqlDatabase::database());

// getvalue() of "select " + what + " from " + from, except that a failure gives an empty
// text. what and from are SQL text from the code; values belong in binds.
QString getfield(const QString &what, const QString &from, const QVariantList &binds = {},
                 const QSqlDatabase &db = QSqlDatabase::database());

} // namespace uweb
