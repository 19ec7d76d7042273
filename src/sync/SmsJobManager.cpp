/*
 * Builds the SMS job window and turns its clicks into filters and statements on the hub's smslogs
 * list. A view label click sets m_filter from smsViewFilter and reopens the list. The type box and
 * error tree derive their filters from m_filter, and the select-all and delete-selected commands
 * use it as well, so all of them share that one string. Sending lives in the embedded SmsSender,
 * whose signals reread the cells and set the status text. The compose dialog and send-time page
 * are attached after construction and held by QPointer, so their buttons do nothing until set or
 * after they are destroyed.
 */
#include "sync/SmsJobManager.h"

#include "core/data/DataHub.h"
#include "core/CallWait.h"
#include "core/Prompts.h"
#include "core/shell/Application.h"
#include "desk/OrderGrid.h"
#include "desk/SelectedRows.h"
#include "sync/DialogHelpers.h"
#include "sync/SmsComposeDialog.h"
#include "sync/SmsJobFilters.h"
#include "sync/SmsSchedulePage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// Caption of both delete confirmations.
const QString dataCaption = QStringLiteral("数据管理");

// Sets only the field, the title (read as UTF-8) and the kind. Every other member keeps
// GridColumn's defaults unless the caller changes it.
GridColumn column(const char *field, const char *title, GridColumn::Kind kind = GridColumn::Text)
{
    GridColumn c;
    c.field = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    c.kind = kind;
    return c;
}

// The list order is the grid's column order. sel is the only column whose readOnly is set here,
// and the footer shows a label under sendmobil and the sum of num.
QList<GridColumn> jobColumns()
{
    GridColumn sel = column("sel", "选中", GridColumn::Check);
    sel.readOnly = false; // written at once
    GridColumn mobile = column("sendmobil", "任务手机");
    mobile.footer = GridColumn::FooterText;
    mobile.footerText = QStringLiteral("短信条数：");
    mobile.width = 110;
    GridColumn num = column("num", "任务量");
    num.footer = GridColumn::FooterSum;
    GridColumn text = column("msgalert", "任务内容");
    text.toolTip = true;
    text.width = 260;
    GridColumn problem = column("ctfaq", "问题描述");
    problem.toolTip = true;
    problem.width = 160;
    GridColumn sendtime = column("sendtime", "发送时间");
    GridColumn intime = column("intime", "创建时间");
    GridColumn dotime = column("dotime", "处理时间");
    // The three time columns share one width of 130.
    for (GridColumn *time : {&sendtime, &intime, &dotime})
        time->width = 130;
    // Besides sel, the faq and send columns are shown as check boxes.
    return {sel,    column("id", "序号"), mobile, num, text, sendtime, intime, dotime,
            column("faq", "发送成功", GridColumn::Check), problem, column("send", "发送状态", GridColumn::Check)};
}

// The colour only paints because each view label has autoFillBackground set in buildControls.
void setBackground(QLabel *label, const QColor &colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::WindowText, Qt::black); // every view colour is light
    label->setPalette(p);
}

// The label's background is its only record of being normal, hovered or active, and the hover and
// leave handlers compare against it.
QColor background(const QLabel *label) { return label->palette().color(QPalette::Window); }

} // namespace

// The sender gets the same settings and hub, so it works on the jobs this window lists.
SmsJobManager::SmsJobManager(Settings &settings, DataHub *hub, QWidget *parent, StepTimer *timer)
    : QDialog(parent), m_hub(hub), m_sender(settings, hub, timer)
{
    setObjectName(QStringLiteral("TForm13"));
    setWindowTitle(QStringLiteral("短信任务管理"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    buildControls();
    setFixedSize(980, 600); // a single border: the window is not resized

    // The signals are connected after buildControls because the runningChanged handler writes to
    // m_running, which must exist by then.
    connect(&m_sender, &SmsSender::jobHandled, this, &SmsJobManager::jobHandled);
    connect(&m_sender, &SmsSender::runningChanged, this,
            [this](bool running) { m_running->setText(running ? QStringLiteral("短信任务发送中…") : QString()); });
}

// Detaches the hub's list from the grid before the child widgets go, since the dataset belongs to
// the hub and not to this window.
SmsJobManager::~SmsJobManager()
{
    if (m_grid)
        m_grid->setDataset(nullptr);
}

// The desktop's light inactive-caption gradient colour the views were drawn in (RGB D7 E4 F2),
// fixed: the palette's inactive highlight is a strong blue under some styles.
QColor SmsJobManager::navNormalColour() { return QColor(0xD7, 0xE4, 0xF2); }
// Marks the chosen view.
QColor SmsJobManager::navActiveColour() { return QColor(0xFF, 0x80, 0x40); }
// Shown while the pointer is over a label that is not the chosen view.
QColor SmsJobManager::navHoverColour() { return QColor(0xFF, 0x80, 0x80); }

// --- controls -------------------------------------------------------------------------------

void SmsJobManager::buildControls()
{
    // Text-only buttons. Each hint is both tooltip and status tip, and event() puts the status tip
    // into the status bar.
    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Returns the action so that the abort button's widget can be reached below.
    const auto tool = [this, tools](const char *name, const char *text, const char *hint, void (SmsJobManager::*slot)()) {
        QAction *a = tools->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(QString::fromUtf8(hint));
        a->setStatusTip(QString::fromUtf8(hint));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    tool("sms1", "执行任务", "选中需要执行的任务，开启任务发送", &SmsJobManager::sms1Click);
    tool("sms2", "定时发送", "定制短信发送时间按时发送，设置后需执行任务", &SmsJobManager::sms2Click);
    tool("sms3", "添加短信", "手工添加短信发送任务", &SmsJobManager::sms3Click);
    tool("SpeedButton1", "导入文本", "导入手机号码文本，批量生成短信任务", &SmsJobManager::SpeedButton1Click);
    QAction *abort = tool("SpeedButton2", "中止任务", "中止正在执行的短信任务", &SmsJobManager::SpeedButton2Click);
    CallWait::allowDuring(tools->widgetForAction(abort)); // stops the loop in the middle of a send too

    // Left column: the views, the type box and the error tree.
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    // The array order becomes nav1..nav4, which smsViewOf and nav1Click read as views 1 to 4.
    const char *views[] = {"未发送短信任务", "已发送短信任务", "发送失败短信任务", "全部短信任务"};
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(QString::fromUtf8(views[i]), this);
        label->setObjectName(QStringLiteral("nav%1").arg(i + 1));
        label->setToolTip(label->text());
        label->setStatusTip(label->text());
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumHeight(30);
        label->setAutoFillBackground(true);
        label->setCursor(Qt::PointingHandCursor);
        setBackground(label, navNormalColour());
        // Hover and click on the labels come through eventFilter; QLabel has no click signal.
        label->installEventFilter(this);
        left->addWidget(label);
        m_nav << label;
    }
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("smstype"));
    // Editable with NoInsert, so a typed text never becomes an item and the item indexes stay 0 to
    // 4.
    m_type->setEditable(true);
    m_type->setInsertPolicy(QComboBox::NoInsert);
    m_type->setCompleter(nullptr); // a typed text stays as typed
    m_type->addItems({QStringLiteral("发货提醒"), QStringLiteral("物流提醒"), QStringLiteral("未付款提醒"),
                      QStringLiteral("个性营销"), QStringLiteral("群发营销")});
    // No item is current and the prompt text sits in the edit field, so no type filter applies
    // until the user acts.
    m_type->setCurrentIndex(-1);
    m_type->setEditText(QStringLiteral("短信发送任务类型"));
    connect(m_type, &QComboBox::activated, this, &SmsJobManager::smstypeChange);
    // Typing filters too; a text that is not one of the items is type 0, which no job has.
    connect(m_type->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        // An exact match gives the item's index. For example, typing "物流提醒" gives 1, which becomes
        // smstype=2. Any other text gives -1.
        smstypeChange(m_type->findText(text, Qt::MatchExactly));
    });
    auto *errors = new QLabel(QStringLiteral("发送错误反馈描述："), this);
    errors->setObjectName(QStringLiteral("Label1"));
    left->addWidget(errors);
    left->addWidget(m_type);
    m_faq = new QTreeWidget(this);
    m_faq->setObjectName(QStringLiteral("faq"));
    m_faq->setHeaderHidden(true);
    m_faq->setRootIsDecorated(false);
    connect(m_faq, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { faqClick(node); });
    left->addWidget(m_faq, 1);
    auto *leftBox = new QWidget(this);
    leftBox->setLayout(left);
    // Wide enough for the in-doubt text in the error list at the font in use; the list's
    // frame, a node's margins and a scroll bar for a long list come on top of the text.
    const QMargins around = left->contentsMargins();
    // One line's width: the in-doubt text at the tree's font, plus the focus frame margin and one
    // pixel on each side.
    const int node = m_faq->fontMetrics().horizontalAdvance(SmsSender::inDoubtText())
                     + 2 * (m_faq->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_faq) + 1);
    const int list = node + 2 * m_faq->frameWidth()
                     + m_faq->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_faq);
    // The column never gets narrower than 150 pixels.
    leftBox->setFixedWidth(qMax(150, list + around.left() + around.right()));

    m_grid = new OrderGrid(QStringLiteral("DBsms"), this);
    m_grid->setToolTip(QStringLiteral("短信任务"));
    m_grid->setStatusTip(QStringLiteral("短信任务"));
    m_grid->setColumns(jobColumns());
    m_grid->setRowSelect(true);
    m_grid->setMultiSelect(true);
    m_grid->setRowHeight(22);
    m_grid->setFooterVisible(true);
    m_grid->setAlwaysShowSelection(true);
    // Without a hub the grid has no dataset and the list stays empty.
    if (m_hub)
        m_grid->setDataset(m_hub->smslogs);
    connect(m_grid, &OrderGrid::titleSortClicked, this, &SmsJobManager::DBsmsTitleClick);
    // The clicked row is made current first, so DBsmsDblClick reads that job's values and not
    // those of the previous current row.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &clicked) {
        if (m_hub && clicked.isValid())
            m_hub->smslogs->setCurrentRow(clicked.row());
        DBsmsDblClick();
    });

    // The grid's popup menu.
    auto *popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("PopupMenu1"));
    // Like the toolbar helper, without hints. The actions call slots on this window.
    const auto item = [this, popup](const char *name, const char *text, void (SmsJobManager::*slot)()) {
        QAction *a = popup->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    item("N1", "选中短信任务", &SmsJobManager::N1Click);
    item("N2", "全选短信任务", &SmsJobManager::N2Click);
    item("N3", "取消全选任务", &SmsJobManager::N3Click);
    popup->addSeparator();
    item("Del1", "删除当前行(&Del)", &SmsJobManager::Del1Click);
    item("DeleteAll1", "全部删除选中行(&Delete All)", &SmsJobManager::DeleteAll1Click);
    // The request position is in viewport coordinates, hence the mapping from the viewport and not
    // from the grid.
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint &at) { popup->popup(m_grid->viewport()->mapToGlobal(at)); });

    auto *body = new QHBoxLayout;
    body->addWidget(leftBox);
    body->addWidget(m_grid, 1);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    // No size grip, matching the fixed window size.
    m_status->setSizeGripEnabled(false);
    m_running = new QLabel(this);
    m_running->setObjectName(QStringLiteral("running"));
    // As a permanent widget, the running text stays while status tips replace the bar's temporary
    // message.
    m_status->addPermanentWidget(m_running);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    auto *middle = new QWidget(this);
    middle->setLayout(body);
    layout->addWidget(middle, 1);
    layout->addWidget(m_status);
}

// Hints show in the status bar.
bool SmsJobManager::event(QEvent *event)
{
    // When showStatusTip handles the event, QDialog never sees it.
    return showStatusTip(event, m_status) || QDialog::event(event);
}

bool SmsJobManager::eventFilter(QObject *watched, QEvent *event)
{
    auto *label = qobject_cast<QLabel *>(watched);
    // n is -1 for any watched object that is not a view label, so those events pass straight to
    // QDialog.
    const int n = label ? int(m_nav.indexOf(label)) : -1;
    if (n >= 0) {
        switch (event->type()) {
        case QEvent::Enter:
            nav1MouseEnter(label);
            break;
        case QEvent::Leave:
            nav1MouseLeave(label);
            break;
        case QEvent::MouseButtonRelease:
            // A release counts only for the left button inside the label, so dragging out of it
            // cancels the click.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && label->rect().contains(
                    static_cast<QMouseEvent *>(event)->position().toPoint()))
                nav1Click(n + 1);
            // Any release on a view label is consumed, including one that did not count as a
            // click.
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Centred on the main window each time it shows.
void SmsJobManager::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centring runs after the base show.
    centreOnParent(this, event);
}

void SmsJobManager::nav1MouseEnter(QLabel *label)
{
    // Only a normal-coloured label takes the hover colour, so the active label stays orange.
    if (background(label) == navNormalColour())
        setBackground(label, navHoverColour());
}

void SmsJobManager::nav1MouseLeave(QLabel *label)
{
    // Every label except the active one goes back to normal, whether it was hovered or not.
    if (background(label) != navActiveColour())
        setBackground(label, navNormalColour());
}

// --- views and filters ----------------------------------------------------------------------

void SmsJobManager::nav1Click(int view)
{
    // Any number outside 1 to 4 selects view 1.
    m_view = view >= 1 && view <= 4 ? view : 1;
    for (int i = 0; i < m_nav.size(); ++i)
        setBackground(m_nav.at(i), i + 1 == m_view ? navActiveColour() : navNormalColour());
    // The tree is emptied on every view change, so it has entries only in view 3.
    m_faq->clear();
    if (m_view == 3) {
        // Loading the texts runs inside guarded, like the other database calls here.
        guarded([this] {
            // Each text goes on top, so the last one read comes first (smsErrorTexts' order).
            for (const QString &text : smsErrorTexts())
                new QTreeWidgetItem(m_faq, {text});
        });
    }
    // A view change always closes and reopens the list.
    applyFilter(smsViewFilter(m_view), true);
}

// Built on m_filter, so a type choice replaces an earlier type or error condition. For example,
// view 1 with index 0 gives "send=false and smstype=1". View 4 has an empty filter, so its base
// becomes "1=1".
void SmsJobManager::smstypeChange(int index) { applyFilter(smsTypeFilter(m_filter, index), false); }

void SmsJobManager::faqClick(QTreeWidgetItem *node)
{
    // A null node gives an empty text, which leaves only the first condition.
    applyFilter(smsErrorFilter(m_filter, node ? node->text(0) : QString()), false);
}

void SmsJobManager::applyFilter(const QString &filter, bool reopen)
{
    // Stored even without a hub, because the select-all and delete commands read m_filter.
    m_filter = filter;
    if (!m_hub)
        return;
    HubDataset *jobs = m_hub->smslogs;
    QString error;
    bool ok = true;
    // A closed list is opened even when no reopen is asked for. The && means open is not tried
    // once setFilter fails, and error holds the message of whichever call failed.
    if (reopen || !jobs->isOpen()) {
        jobs->close();
        ok = jobs->setFilter(filter, &error) && jobs->open(&error);
    } else {
        ok = jobs->setFilter(filter, &error);
    }
    if (!ok)
        Application::showError(error);
}

void SmsJobManager::DBsmsTitleClick(const QString &order)
{
    QString error;
    // order is passed to the list unchanged, for example "sendtime DESC".
    if (m_hub && !m_hub->smslogs->setSort(order, &error))
        Application::showError(error);
}

// --- commands on the jobs -------------------------------------------------------------------

QList<qint64> SmsJobManager::selectedIds() const { return m_grid->selectedRowIds(); }

void SmsJobManager::N1Click()
{
    if (!m_hub)
        return;
    // The ids are taken before the call, from the grid's selected rows.
    const QList<qint64> ids = selectedIds();
    // prselect sets the sel field of those ids to true.
    guarded([&] { prselect(*m_hub, *m_hub->smslogs, ids, true, QString(), QStringLiteral("sel")); });
}

void SmsJobManager::N2Click()
{
    // The update goes to the database directly, so the list is refreshed afterwards to show the
    // new check marks.
    guarded([this] { smsSelectAll(true, m_filter); });
    if (m_hub)
        m_hub->smslogs->refresh();
}

void SmsJobManager::N3Click()
{
    guarded([this] { smsSelectAll(false, m_filter); });
    if (m_hub)
        m_hub->smslogs->refresh();
}

void SmsJobManager::Del1Click()
{
    if (!m_hub)
        return;
    const HubDataset *jobs = m_hub->smslogs;
    // Without a current row there is no id to read.
    if (jobs->currentRow() < 0)
        return; // an empty list: nothing to delete
    // The id is read before the prompt, so the row that was current when the command was chosen is
    // the one deleted.
    const qint64 id = jobs->currentValue(QStringLiteral("id")).toLongLong();
    if (!prompts().yesNo(QStringLiteral("  \u3000确定删除当前行短信任务？\u3000\u3000\u3000\u3000"), dataCaption))
        return;
    // The id is captured by value for guarded.
    guarded([id] { smsDeleteJob(id); });
    reopenLists();
}

void SmsJobManager::DeleteAll1Click()
{
    // Only rows with sel set among those the filter shows are deleted. Nothing is checked before
    // asking, so the statement may remove no row.
    if (!prompts().yesNo(QStringLiteral("确定删除查询到的所有任务？\u3000\u3000\u3000\u3000\u3000\u3000"), dataCaption))
        return;
    // The returned count is not used here.
    guarded([this] { smsDeleteSelected(m_filter); });
    // Reopened even when the delete removed nothing or failed.
    reopenLists();
}

void SmsJobManager::reopenLists()
{
    if (m_hub) {
        QString error;
        // smslog is refreshed first. If it fails, smslogs is not refreshed and the first error is
        // shown.
        if (!m_hub->smslog->refresh(&error) || !m_hub->smslogs->refresh(&error))
            Application::showError(error);
    }
}

// --- the send loop's results ----------------------------------------------------------------

void SmsJobManager::jobHandled()
{
    // The rows stay where they are (and selected); their cells show the new state.
    if (m_hub)
        m_hub->smslogs->reread();
}

// --- openers of the compose dialog and the send-time page --------------------------------------

void SmsJobManager::setComposeDialog(SmsComposeDialog *dialog) { m_compose = dialog; }

// Null until setScheduleDialog has run, or once the page is destroyed.
SmsSchedulePage *SmsJobManager::schedulePage() const { return m_schedule; }

void SmsJobManager::setScheduleDialog(BatchEditDialog &dialog)
{
    // The callback commits the grid's open cell editor. The QPointer turns the callback into a
    // no-op once the grid is gone.
    m_schedule = new SmsSchedulePage(dialog, m_hub, [grid = QPointer<OrderGrid>(m_grid)] {
        if (grid)
            grid->commitEditor();
    });
}

void SmsJobManager::sms2Click()
{
    // Does nothing until a send-time page exists.
    if (m_schedule)
        m_schedule->open();
}

void SmsJobManager::sms3Click()
{
    // false hides the number-file controls; SpeedButton1Click passes true to show them.
    if (m_compose)
        m_compose->openNew(false);
}

void SmsJobManager::SpeedButton1Click()
{
    if (m_compose)
        m_compose->openNew(true);
}

void SmsJobManager::DBsmsDblClick()
{
    // Nothing opens without a compose dialog, a hub or a current job.
    if (!m_compose || !m_hub || m_hub->smslogs->currentRow() < 0)
        return;
    const HubDataset *jobs = m_hub->smslogs;
    // The job's id, numbers and text come from the list's current row, which the double-click
    // handler has just set.
    m_compose->openJob(jobs->currentValue(QStringLiteral("id")).toLongLong(),
                       jobs->currentValue(QStringLiteral("sendmobil")).toString(),
                       jobs->currentValue(QStringLiteral("msgalert")).toString());
}
