#pragma once

#include <QString>

#include <optional>

class DataHub;

// The batch-edit dialog's work on the orders that needs no control of it.
namespace BatchEdit {

// The filter trades gets before the template of paid orders changes.
inline const QString PaidNotPrinted = QStringLiteral("alprintstatus=false and status='买家已付款' ");

// The next free tracking number of a template: the newest tracking number (longer than 2
// characters, by print time, the highest of one print time, trimmed) of an order in trades or the
// print log whose template name contains `name` as typed ("%" and "_" are no wildcards) names the
// series, and TrackingNumber::nextFree follows on from it past every number any other order holds
// there. The rows of the order the number is for (exceptRow in trades, its copies in the print
// log) count for nothing. Empty when there is no newest number or it is too short to count on;
// nothing when it cannot be followed. Throws SqlError.
std::optional<QString> nextFreeNumber(const QString &name, qint64 exceptRow = -1, const QString &exceptTid = {});

// The suggested start number for a template: nextFreeNumber, empty when there is none.
// Throws SqlError.
QString suggestStart(const QString &templateName);

enum class Numbering {
    Numbered,   // every marked order got its number
    BadStart,   // the start is too short, does not split or its run would pass 18 digits
    NoneMarked, // no order of the view is marked for shipping
};

// Numbers the orders of hub.trades marked for shipping (sends), in the dataset's filter and
// order, with start (trimmed), start + 1, ...; every number is made before the first is written,
// and all are written in one transaction. A failure rolls back, reopens trades and throws
// SqlError.
Numbering numberMarked(DataHub &hub, const QString &start);

} // namespace BatchEdit
