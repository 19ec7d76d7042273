#pragma once

#include "desk/ManualWaybill.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class DataHub;
class OrderDesk;
class QAction;
class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QWidget;
class Settings;

// The manual waybill page (tt1) of the order desk, over a ManualWaybill:
//
//   Panel3 (145 wide)  the template list kdexpress (prmoudle's names), under it the sender combo
//                      senders "发件方一键填写" (the shops' nicks) and SpeedButton7 "从新填写" in
//                      the frame Shape3
//   ScrollBox1         Panel5 at the size of the form picture Image1, carrying the 28 fields
//                      memo1..memo28 and the red hint Label1 in front
//
// The address field of the loaded template has the popup menu ads (N11 "粘贴地址", "复制") and
// takes Ctrl+V as an address paste; the other fields show no context menu.
class ManualWaybillPage : public QObject
{
    Q_OBJECT
public:
    // settings gives the default template and the shops; it may be nullptr (none of either).
    ManualWaybillPage(OrderDesk &desk, DataHub &hub, const Settings *settings, QObject *parent = nullptr);
    ~ManualWaybillPage() override;

    ManualWaybill &waybill() { return m_waybill; }
    QPlainTextEdit *field(int i) const; // memo<i>, i from 1

    // The toolbar's "打印" on this page: the chosen template on printer (empty: the default).
    void print(const QString &printer);

public Q_SLOTS:
    void Label9Click();         // the page was shown: the default template, then a template choice
    void kdexpressClick();      // load the current template of prmoudle
    void SpeedButton7Click();   // 从新填写
    void sendersChange();
    void N11Click();            // 粘贴地址
    void picExecute();

private:
    void md28(int i);
    void build(QWidget *page);
    void setmemo(const QString &file);
    void showFields();
    void readField(int index);
    bool eventFilter(QObject *watched, QEvent *event) override;

    DataHub &m_hub;
    const Settings *m_settings;
    ManualWaybill m_waybill;
    QPointer<QWidget> m_page;
    QListView *m_kdexpress = nullptr;
    QComboBox *m_senders = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_panel5 = nullptr;
    QLabel *m_image = nullptr;
    QLabel *m_label1 = nullptr;
    QMenu *m_ads = nullptr;
    QList<QPlainTextEdit *> m_fields;
    bool m_showing = false; // fields being set from the waybill: not typing
};
