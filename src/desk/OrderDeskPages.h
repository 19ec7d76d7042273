#pragma once

#include "desk/QueueRules.h"

// The desk's pages in page order, as the building of the desk and the queue switching both see them.
namespace OrderDeskPages {

struct Sheet
{
    const char *name;
    const char *caption;
    const char *tree;     // the page's print-time tree, if any
    const char *treeRoot; // its root node
};
inline constexpr Sheet Sheets[QueueRules::PageCount] = {
    {"t0", "快递单打印队列", nullptr, nullptr},
    {"tt1", "填写快递单", nullptr, nullptr},
    {"t2", "未打印清单", "mylisttime", "全部"},
    {"t3", "t3", "send1", "订单打印时间"},
    {"t4", "t4", "tq3", "全部"},
};

} // namespace OrderDeskPages
