#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

// Model filters and sort texts are SQL text that Qt takes only as a string, so every value that
// goes into one is written here as a literal with the driver's own escaping. Everything else binds
// its values (SqlRun.h).

// A value in the form the database stores it: date-times as "yyyy-MM-dd HH:mm:ss" text, dates as
// "yyyy-MM-dd", everything else unchanged. Every bound value goes through it.
QVariant sqlValue(const QVariant &value);

// One value as an SQL literal of db's driver: texts quoted with quotes doubled, numbers as
// numbers, booleans as 1/0, date-times as stored ("yyyy-MM-dd HH:mm:ss"), a null value as NULL.
QString sqlLiteral(const QVariant &value, const QSqlDatabase &db = QSqlDatabase::database());

// The where-text pattern with each "?" outside quoted parts replaced by the next value as a
// literal: sqlFilter("mgcell=? or tid=?", {tid, tid}). A "?" without a value becomes NULL.
QString sqlFilter(const QString &pattern, const QVariantList &values,
                  const QSqlDatabase &db = QSqlDatabase::database());

// The pattern of "contains text" for "like ? escape '\'": the text's own "%", "_" and "\" match
// themselves, so "a%b" finds the text a%b, not every text from a to b.
QString sqlLikeContains(const QString &text);
