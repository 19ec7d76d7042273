#pragma once

#include <QString>

// The fixed where-texts that define the order queues. A queue filter appends its criterion to
// these texts without a separator, so their blanks are part of them: ts1 and ts3 end in blanks,
// ts2 does not, and a criterion that starts with "and" follows ts2's closing quote directly
// (SQLite reads that). Code reads these constants, never the label that shows them.
namespace BaseFilters {

// Page 0, paid orders whose waybill is not printed (label ts1, "清除筛选条件").
inline const QString ts1 = QStringLiteral("alprintstatus=false and status='买家已付款'  and mgcell='0' and faq=0   ");
// Page 2, paid orders whose packing list is not printed (label ts2, "清除筛选条件").
inline const QString ts2 = QStringLiteral("prlist=false and status='买家已付款' and mgcell='0'");
// Page 3, printed orders not yet shipped (label ts3, "发货错误订单").
inline const QString ts3 = QStringLiteral("alprintstatus=true and sendstaus=false and status='买家已付款'  ");
// Page 4, every order but the manual waybill's placeholder.
inline const QString all = QStringLiteral("tid<>'demo'");

} // namespace BaseFilters
