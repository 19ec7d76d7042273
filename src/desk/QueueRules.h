#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The rules of the main window's queue pages that need no window: which grid layout sections
// belong to a page, what a page's mark command sets, the filters a click writes, and the texts
// the copy command and the all-orders status line show.
namespace QueueRules {

// The pages of the page control `address`, in tab order.
enum Page { PaidPage = 0, ManualPage = 1, ListPage = 2, ShipPage = 3, AllPage = 4, PageCount = 5 };

// A grid and its section in config/main.ini.
struct Section
{
    QString grid;
    QString section;
};

// Every grid's section, in the order the layouts are restored when the database opens:
// toptrades main1, mylist mylist1, tlist mylist2, mysend send, tall all1, tlist2 all2.
const QList<Section> &sections();
// The sections of the grids a page shows, top grid first; none for the manual waybill page.
QList<Section> pageSections(int page);
// The section the "restore defaults" command erases on a page: the page's only section on
// pages 0 and 3; on pages 2 and 4 the upper grid's when it was the grid whose corner was
// pressed last (mylist, tall), else the lower grid's. Empty on page 1.
QString sectionToErase(int page, const QString &lastCornerGrid);

// The column a page's mark commands set: printstatus (page 0), sprlist (2), sends (3); empty
// on pages 1 and 4, where marking does nothing.
QString markField(int page);

// The delivery-range filter for an order's area. With checkLength (the first queue) an id of
// 3 characters or fewer gives a value no row has, so the range grid shows nothing.
QString areaFilter(const QString &areaId, bool checkLength);
// The order lines of one order; the order number goes in as a quoted literal, so "demo" and
// numbers that do not fit an integer compare as the text they are.
QString linesFilter(const QString &tid);

// The receiver's data for the clipboard, from an order row:
// name，mobile，phone，province city district address，zip  (full-width commas; empty fields
// keep their separators).
QString receiverText(const QVariantMap &order);

// The all-orders page's status line for an order row: the check message when the order is paid
// (a pay time of at least 6 characters), else "订单尝未付款"; then one part per stage reached;
// the trade status when all that is empty.
QString statusLine(const QVariantMap &order);

// A stored value as the grids show it: numbers with 15 significant digits, null as empty.
QString cellText(const QVariant &value);

// The distinct print times of the orders, ascending, as stored ("yyyy-MM-dd HH:mm:ss"): the
// nodes of the print-time trees and the texts their filters compare. Throws SqlError.
QStringList printTimes();

} // namespace QueueRules
