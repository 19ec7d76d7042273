#pragma once

#include "detail/OrderDetail.h"

#include <QDialog>

#include <functional>

class DataHub;
class OrderGrid;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProxyStyle;
class QTabWidget;
class QTextBrowser;
class QToolBar;
class QToolButton;
class Settings;

// One paid order with the orders merged into it: the receiver's fields, the express template
// and tracking number, the group's order lines and notes, and the coverage of the order's area.
//
// Left, group "收货名址： ": DBText2 (tid), DBEdit9 (prnum; Enter checks it), Label5 and mkd
// (templates; choosing one suggests the next number), pseller (seller whose sender data prints),
// DBText1 (buyer), DBEdit4/6/7, DBMemo1/3/4, the address cascade state, city, district and
// DBMemo2, Label9 (copies the receiver data), memoup, and the memo editor's places Panel7 and
// Panel8 (hidden; filled by the memo editor).
// Right, page control plist (tabs at the bottom): "交易清单表格" with GroupBox2 around the item
// grid tradlist, and "交易清单详情" holding Web (the item page, filled by its builder).
// Below: the coverage grid DBGridEh1; under it, beside the full-height left group, the tool bar
// ToolBar1 with ToolButton1 "一键打印", ToolButton3 "交易清单", ToolButton2 "在线下单",
// ToolButton4 "自己联系", whose work the single print and shipment connect.
//
// The logic is OrderDetail's; this window fills the controls from it and forwards the edits.
class OrderDetailDialog : public QDialog
{
    Q_OBJECT
public:
    // settings gives the template and seller lists (read once, here) and the Ao and Refuse
    // options; nullptr: empty lists, both options off.
    OrderDetailDialog(DataHub &hub, const Settings *settings, QWidget *parent = nullptr);
    ~OrderDetailDialog() override;

    OrderDetail &detail() { return m_detail; }
    const OrderDetail &detail() const { return m_detail; }

    // Fills the dialog for the order stored in this row of trades; false (nothing filled) when
    // there is none.
    bool showOrder(qint64 rowId);
    // showOrder(), then the dialog modally. Nothing happens when the order is not found.
    void openOrder(qint64 rowId);

    // What a double click on Label5 or the coverage grid runs: the delivery-area report.
    std::function<void()> deliveryAreas;
    // What a click on Label9 runs: the receiver data to the clipboard.
    std::function<void()> copyReceiver;

    // --- places other parts fill
    QToolBar *toolBar() const { return m_toolBar; }
    QToolButton *toolButton(int n) const; // ToolButton1..ToolButton4; nullptr otherwise
    QToolButton *memoButton() const { return m_memoup; }
    QFrame *memoPanel() const { return m_panel7; }
    QFrame *memoConfirmPanel() const { return m_panel8; }
    QTextBrowser *web() const { return m_web; }
    QWidget *itemPage() const { return m_itemPage; }
    QTabWidget *pages() const { return m_plist; }
    QLineEdit *trackingField() const { return m_prnum; }
    QComboBox *templateBox() const { return m_mkd; }

    // The handlers, callable without a mouse.
    void mkdClick();
    void psellerClick();
    void DBEdit9Enter();
    void Label5DblClick();
    void Label9Click();
    void stateDropDown();
    void cityDropDown();
    void districtDropDown();
    void stateChosen();    // a province chosen: first city and district follow
    void cityChosen();     // a city chosen: its first district follows
    void districtChosen(); // a district chosen

Q_SIGNALS:
    // The dialog was filled for an order (after the template and seller were selected).
    void orderOpened();

protected:
    void done(int result) override;
    void showEvent(QShowEvent *event) override;

private:
    void build(const Settings *settings);
    QWidget *buildLeft();
    QWidget *buildRight();
    void fill();
    void suggestNumber(bool chosen);
    void refill(QComboBox *box, const QStringList &items, bool selectFirst);

    DataHub &m_hub;
    OrderDetail m_detail;
    bool m_filling = false;

    QGroupBox *m_left = nullptr;
    QLabel *m_tid = nullptr;
    QLineEdit *m_prnum = nullptr;
    QLabel *m_label5 = nullptr;
    QComboBox *m_mkd = nullptr;
    QComboBox *m_pseller = nullptr;
    QLabel *m_buyer = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_mobile = nullptr;
    QLineEdit *m_phone = nullptr;
    QPlainTextEdit *m_goods = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QComboBox *m_state = nullptr;
    QComboBox *m_city = nullptr;
    QComboBox *m_district = nullptr;
    QPlainTextEdit *m_address = nullptr;
    QLabel *m_label9 = nullptr;
    QToolButton *m_memoup = nullptr;
    QFrame *m_panel7 = nullptr;
    QFrame *m_panel8 = nullptr;
    QTabWidget *m_plist = nullptr;
    QGroupBox *m_groupBox2 = nullptr;
    OrderGrid *m_tradlist = nullptr;
    QWidget *m_itemPage = nullptr;
    QTextBrowser *m_web = nullptr;
    OrderGrid *m_coverage = nullptr;
    QToolBar *m_toolBar = nullptr;
    QToolButton *m_buttons[4] = {};
    QProxyStyle *m_hintStyle = nullptr;
};
