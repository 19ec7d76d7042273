#pragma once

#include "sync/SmsSender.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class BatchEditDialog;
class DataHub;
class OrderGrid;
class QComboBox;
class QLabel;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class Settings;
class SmsComposeDialog;
class SmsSchedulePage;
class StepTimer;

// The SMS job manager: lists the jobs of smslog (DataHub::smslogs) in four views with type and
// error filters, selects and deletes them, and owns the send loop. Closing the window does not
// stop sending. A job whose request left without a readable reply is kept as refused by the loop,
// so it shows in the refused view and its error tree and no command sends it again.
class SmsJobManager : public QDialog
{
    Q_OBJECT
public:
    // settings give the current shop's SMS account; hub (may be null) holds the job list;
    // timer (not owned; null: the sender's own 200 ms timer) drives the send loop.
    SmsJobManager(Settings &settings, DataHub *hub, QWidget *parent = nullptr, StepTimer *timer = nullptr);
    ~SmsJobManager() override;

    // "执行任务": every start of SMS sending in the program comes here (the shipment recorder's
    // hook, the tracking window's "立即发送").
    void sms1Click() { m_sender.sms1Click(); }
    // "中止任务"
    void SpeedButton2Click() { m_sender.SpeedButton2Click(); }
    SmsSender &sender() { return m_sender; }

    // Chooses the job view: 1 waiting, 2 sent, 3 refused, 4 all; any other number is 1. Sets the
    // list's filter, colours the view labels, fills the error tree (view 3) and reopens the list.
    void nav1Click(int view);
    int view() const { return m_view; }
    // The list's filter as this window set it (empty: every job).
    QString filter() const { return m_filter; }

    // The type box: the chosen item's position, -1 for a typed text (type 0, no job).
    void smstypeChange(int index);
    // The error tree: the clicked node (null: none).
    void faqClick(QTreeWidgetItem *node);
    // Sorts the list: "field" or "field DESC".
    void DBsmsTitleClick(const QString &order);
    void N1Click();         // "选中短信任务": sel on the selected rows
    void N2Click();         // "全选短信任务": sel on every job of the list's filter
    void N3Click();         // "取消全选任务"
    void Del1Click();       // "删除当前行(&Del)", after asking
    void DeleteAll1Click(); // "全部删除选中行(&Delete All)", after asking

    // The compose dialog these open (not owned; may outlive or predecease this window).
    void setComposeDialog(SmsComposeDialog *dialog);
    // Adds the send-time page to the batch-edit dialog, which "定时发送" opens.
    void setScheduleDialog(BatchEditDialog &dialog);
    SmsSchedulePage *schedulePage() const;

    void sms2Click();         // "定时发送": the send-time page, modal
    void sms3Click();         // "添加短信": the compose dialog for a typed number
    void SpeedButton1Click(); // "导入文本": the compose dialog for a number file
    void DBsmsDblClick();     // the compose dialog editing the list's current job

    // The view labels' colours: normal (the palette's inactive highlight), active, hover.
    static QColor navNormalColour();
    static QColor navActiveColour(); // RGB FF 80 40
    static QColor navHoverColour();  // RGB FF 80 80

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void nav1MouseEnter(QLabel *label);
    void nav1MouseLeave(QLabel *label);
    void applyFilter(const QString &filter, bool reopen);
    void reopenLists();
    void jobHandled();
    QList<qint64> selectedIds() const;

    DataHub *m_hub;
    SmsSender m_sender;
    int m_view = 1;
    QString m_filter;
    QList<QLabel *> m_nav;
    QComboBox *m_type = nullptr;
    QTreeWidget *m_faq = nullptr;
    OrderGrid *m_grid = nullptr;
    QLabel *m_running = nullptr;
    QStatusBar *m_status = nullptr;
    QPointer<SmsComposeDialog> m_compose;
    QPointer<SmsSchedulePage> m_schedule;
};
