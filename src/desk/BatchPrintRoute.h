#pragma once

class BatchPrinter;
class MainWindow;
class OrderDesk;
class Settings;

// Puts the batch printer behind the toolbar's "打印" (the shell's printWaybills route) for the
// page the order desk shows, with a failure in the program's error box, and keeps the print
// menu's item-list submenu N8 enabled exactly while item lists are printed on waybills
// (Settings::Kdlist; always enabled without settings). The route does nothing once the printer
// or the desk is gone.
void attachBatchPrinter(BatchPrinter &printer, MainWindow &main, OrderDesk &desk, const Settings *settings);
