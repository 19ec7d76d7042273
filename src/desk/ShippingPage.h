#pragma once

#include "desk/ShippingQueue.h"

#include <QObject>
#include <QPointer>
#include <QString>

class DataHub;
class OrderDesk;
class OrderGrid;
class QCheckBox;
class QLabel;
class StatusPicture;
class QPlainTextEdit;
class QRadioButton;
class QTreeWidget;
class QWidget;
class Settings;
class ShipmentRecorder;
class StepTimer;

// The shipping page (t3) of the order desk: its controls around the grid mysend and the tree
// send1 that the desk built, wired to a ShippingQueue.
//
//   left column  caption 快递单打印时间, send1 (the desk's), label ts3 发货错误订单, the failure
//                tree sendlog (every failure line the recorder announces, newest on top; kept
//                for the run of the program)
//   tool row     CheckBox1 全选, the status picture Image4 (32 x 32), Label12 批量发货 and
//                Label13 取消发货 over their frames Shape11 and Shape12, the mode buttons sendt1
//                批量发货 (whole rows, multi-select) and sendt2 扫描发货 (cells, editing)
//   bottom       caption 错误提示 and DBEditEh1, the current order's sendlog
//
// The queue's timer is sendme (2000 ms, off at start). Scan shipping: Enter on a tracking
// number cell of mysend, in either mode, after the typed number is stored.
class ShippingPage : public QObject
{
    Q_OBJECT
public:
    // timer (not owned; null: the 2-second sendme of the queue's own) drives the queue.
    ShippingPage(OrderDesk &desk, DataHub &hub, ShipmentRecorder &recorder, const Settings &settings,
                 StepTimer *timer = nullptr, QObject *parent = nullptr);
    ~ShippingPage() override;

    ShippingQueue &queue() { return *m_queue; }

public Q_SLOTS:
    void Label12Click();   // 批量发货
    void Label13Click();   // 取消发货
    void CheckBox1Click(); // 全选
    void sendt1Click();    // the mode buttons
    void send1Click();     // print-time tree
    void sendlogClick();   // failure tree

private:
    void buildLeftColumn();
    void buildToolRow();
    void buildBottom();
    QWidget *commandLabel(const QString &label, const QString &caption, const QString &shape, QWidget *parent);
    void addFailure(const QString &line);
    void showPicture(ShippingQueue::Picture picture);
    void showSendlog();
    void mysendCellClick(int row, const QString &field);
    void scanCurrentOrder();
    bool onNumberColumn() const;
    bool scanMode() const;
    void trimClipboard() const;
    void pasteIntoCell();
    void setTradesFilter(const QString &where);
    bool eventFilter(QObject *watched, QEvent *event) override;

    OrderDesk &m_desk;
    DataHub &m_hub;
    QPointer<OrderGrid> m_grid;
    ShippingQueue *m_queue = nullptr;
    QPointer<QTreeWidget> m_send1;
    QPointer<QTreeWidget> m_sendlog;
    QPointer<QLabel> m_ts3;
    QPointer<QCheckBox> m_checkAll;
    QPointer<StatusPicture> m_image4;
    QPointer<QRadioButton> m_sendt1;
    QPointer<QRadioButton> m_sendt2;
    QPointer<QPlainTextEdit> m_dbEdit;
};
