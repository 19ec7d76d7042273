#pragma once

#include <QDialog>
#include <QString>

class DataHub;
class OrderGrid;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTimer;
class Settings;
class SmsJobManager;
class TracePoll;

// "已发货订单查询": downloads the shop's shipped orders into `orders`, follows their parcels
// (the trace poll on Timer1, which goes on while the window is hidden), searches and marks
// them and turns the marked ones into logistics SMS jobs. Built once; closing only hides it.
// The work is done by TrackingDownload, TracePoll, TrackingOrders, the selected-row
// commands and addLogisticsSmsJobs; this window forwards the operator's actions to them.
class TrackingWindow : public QDialog
{
    Q_OBJECT
public:
    // settings give the current shop; hub holds `orders` (a window without one shows an
    // empty grid); smsJobs (may be null) is the SMS job manager "立即发送" and "短信管理" use.
    TrackingWindow(Settings &settings, DataHub *hub, SmsJobManager *smsJobs, QWidget *parent = nullptr);
    ~TrackingWindow() override;

    // Reloads the list of logistics states (the main window's entry runs it before showing).
    void N7Click();

    // --- what the controls run, callable without them
    void SpeedButton1Click(); // "搜索订单": the download
    void SpeedButton2Click(); // "添加短信"
    void SpeedButton3Click(); // "删除订单"
    void SpeedButton4Click(); // "立即发送"
    void SpeedButton5Click(); // "短信管理"
    void SpeedButton6Click(); // "开始查找": keyword search
    void N3Click();           // "全选"
    void N4Click();           // "取消全选"
    void N1Click();           // "选择阴影行"
    void N2Click();           // "取消阴影行"
    void N6Click();           // "物流流转信息更新"
    void Edit1Click();        // the placeholder goes when the edit is entered
    void Edit1Exit();         // and comes back when it is left empty
    void statusClick(int index);
    void DBGridEh1CellClick(int row);

    OrderGrid *grid() const { return m_grid; }
    TracePoll &poll() { return *m_poll; }
    QMenu *popupMenu() const { return m_popup; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void buildControls();
    void buildPopup();
    void setOrdersFilter(const QString &filter);
    void mark(bool on);

    Settings &m_settings;
    DataHub *m_hub;
    SmsJobManager *m_smsJobs;
    TracePoll *m_poll;
    QTimer *m_timer;
    OrderGrid *m_grid = nullptr;
    QMenu *m_popup = nullptr;
    QLineEdit *m_buyerNick = nullptr;
    QLineEdit *m_receiverName = nullptr;
    QDateTimeEdit *m_start = nullptr;
    QDateTimeEdit *m_end = nullptr;
    QLineEdit *m_keyword = nullptr;
    QComboBox *m_status = nullptr;
    QPlainTextEdit *m_trace = nullptr;
    QString m_chosenStatus; // the status the list filters by; empty when none
};
