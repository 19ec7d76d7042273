#pragma once

#include <QString>

class DataHub;

// The batch-edit dialog's work on the orders that needs no control of it.
namespace BatchEdit {

// The filter trades gets before the template of paid orders changes.
inline const QString PaidNotPrinted = QStringLiteral("alprintstatus=false and status='买家已付款' ");

// The newest tracking number (longer than 2 characters, by print time, the highest of one print
// time, trimmed) in `table` ("trades" or "tradeslog", a fixed name) of an order whose template
// name contains `name` as typed ("%" and "_" are no wildcards); empty when there is none.
// Throws SqlError.
QString lastNumber(const QString &table, const QString &name);

// The suggested start number for a template: the newest tracking number (longer than 2
// characters, by print time) of an order whose template name contains templateName, from
// trades, else from the print log; trimmed and passed through TrackingNumber::suggestion.
// Empty when there is none. Throws SqlError.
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
