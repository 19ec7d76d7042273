#pragma once

class QWidget;

// The option boxes of the settings window, one section per page. Each box is named as its
// Settings flag, so SettingsBinding::bindButtons ties it to the live setting and to the
// main window's menu check.
namespace SettingsOptionPages {

// Page 0: the order-check rules ord1..ord6 and the after-download choice tj2, tj1, tj3.
QWidget *orderChecks(QWidget *parent);
// Page 3, under the printer group: allone, prview, dialog, ao, grid1, grid2.
QWidget *printOptions(QWidget *parent);
// Page 6: the express recognition options reg1..reg5.
QWidget *recognition(QWidget *parent);
// Page 8: kdlist, the item-list columns, refuse and "帐号保存".
QWidget *itemList(QWidget *parent);

} // namespace SettingsOptionPages
