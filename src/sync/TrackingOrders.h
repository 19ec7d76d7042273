#pragma once

#include <QString>

class DataHub;

// The order list of the tracking window (`orders`): its keyword search and status filters
// and marking every order. No widgets.
namespace TrackingOrders {

// What the keyword edit holds while the operator has typed nothing: "查询订单".
QString placeholder();

// The filter of a keyword search: the text, as typed, anywhere in the receiver's name, the
// buyer's nick, the company, the tracking number, the logistics order number, the mobile,
// the province or the city. "%" and "_" in the text keep their wildcard meaning; a quote is
// just a quote. Empty for an empty text or the placeholder (every order shown).
QString searchFilter(const QString &text);

// The filter of a status choice: the orders whose status is exactly that text.
QString statusFilter(const QString &status);

// "全选" / "取消全选": sel on or off for every order of the table, whatever the filter, then
// the hub's orders reread. Throws SqlError when the write fails.
void markAll(DataHub &hub, bool on);

} // namespace TrackingOrders
