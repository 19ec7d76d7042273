#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class DataHub;
class OrderDesk;
class QComboBox;
class QFrame;
class QLineEdit;
class QTabWidget;
class QToolButton;
class Settings;

// Changes several orders of the main window at once. Its pages, in the hidden-tab page control
// `ms`:
//
//   t1  "修改快递类型：" mykd, SpeedButton1 "确 定", SpeedButton2 "取 消": the selected orders of
//       the shown queue page get the template chosen in mykd;
//   t2  "快递单号类型：" mpr, "快递起始单号：" prnum, SpeedButton3 "确 定": choosing a template
//       in mpr suggests the number after its last one; the orders of trades marked for shipping
//       are numbered from prnum in the order the grid shows them;
//   t3  "修改订单状态：" sts, SpeedButton4 "确 定": the selected orders of the all-orders page
//       get the state chosen in sts, their order lines too.
//
// The order menu's N40 "修改快递类型", N9 "修改交易状态" and N3 "批量生成快递单号" open it
// modally on t1, t3 and t2. Each button's work closes the dialog.
class BatchEditDialog : public QDialog
{
    Q_OBJECT
public:
    enum Page { TemplatePage = 0, NumberPage = 1, StatusPage = 2 };

    // settings gives the template names of mykd and mpr (nullptr: none).
    BatchEditDialog(OrderDesk &desk, DataHub &hub, const Settings *settings, QWidget *parent = nullptr);

    // Refills the main window's express-type lists (prname, prname1, tq2) after a template
    // change; the app connects it to the queue filters. Empty: nothing is refilled.
    std::function<void(const QStringList &names)> refillExpressTypes;

    // What an opener does before showing the dialog: caption and page (a pending grid edit is
    // stored first for the numbering page), and the template lists on the first opening.
    void prepare(Page page);
    // The openers: prepare(page), then shown modally.
    void N40Click();
    void N9Click();
    void N3Click();

    QTabWidget *pages() const { return m_ms; }

    // A flat button (object name, caption) framed by an unfilled shape, as every page's buttons
    // are; the shape keeps the button's own height whatever room the page has.
    static QFrame *framedButton(const char *name, const char *text, QToolButton **button = nullptr);

public Q_SLOTS:
    void SpeedButton1Click(); // set the template
    void mprClick();          // suggest the start number
    void SpeedButton3Click(); // number the marked orders
    void SpeedButton4Click(); // set the status

private:
    QWidget *buildTemplatePage();
    QWidget *buildNumberPage();
    QWidget *buildStatusPage();
    QWidget *framedButton(const char *name, const char *text, void (BatchEditDialog::*click)());
    void fillTemplates();

    OrderDesk &m_desk;
    DataHub &m_hub;
    const Settings *m_settings;
    QTabWidget *m_ms = nullptr;
    QComboBox *m_mykd = nullptr;
    QComboBox *m_mpr = nullptr;
    QLineEdit *m_prnum = nullptr;
    QComboBox *m_sts = nullptr;
};
