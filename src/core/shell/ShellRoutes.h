#pragma once

#include <functional>

// Where the main window's menu, tray and toolbar entries lead. The main window lives in
// the lowest library and cannot name the windows of the others; the program fills these
// targets when it builds its windows. An empty target makes its entries do nothing.
struct ShellRoutes
{
    std::function<void()> downloadOrders;    // order download window on its first page, modal
    std::function<void()> startDownload;     // start downloading without showing that window
    std::function<void()> importOrders;      // Excel import window, modal
    std::function<void(int)> openSettings;   // settings window on the given page, not modal
    std::function<void()> maintenance;       // empty the working tables, compact the file
    std::function<void()> smsJobs;           // SMS job manager on its first view
    std::function<void()> tracking;          // shipped-order tracking window
    std::function<void()> deliveryAreas;     // delivery-area report of the current order
    std::function<void()> updateCheck;
    std::function<void()> healthCheck;       // order health check and merging
    std::function<void()> deleteOrders;      // delete the selected orders of the shown queue
    std::function<void()> printWaybills;     // print what the shown queue asks for
    std::function<void()> about;             // About box with the program's version
};
