#pragma once

#include <QDate>
#include <QSqlDatabase>

// Removes the print log rows whose order arrived (intime) more than 15 days before
// `today`: a row from today − 15 stays, one from today − 16 goes. Nothing happens on a
// closed database. Returns the error text of a failed delete, empty otherwise.
QString purgeOldPrintLog(const QSqlDatabase &db, const QDate &today);
