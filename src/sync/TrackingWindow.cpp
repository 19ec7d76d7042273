/*
 * Builds the shipped-orders dialog: a tool bar, a download panel, a left column with keyword
 * search, status list and trace text, and the order grid on the hub's `orders` dataset. Each
 * control is connected to a handler. The handlers pass the work to TrackingDownload, TracePoll,
 * TrackingOrders, the selected-row commands and the SMS job manager, then refresh what the window
 * shows. The state list is reloaded by N7Click() after a download, a deletion or a finished trace
 * poll. m_chosenStatus records the status filter, so a reload keeps it selected. The keyword and
 * status filters replace each other: choosing one resets the other.
 */
#include "sync/TrackingWindow.h"

#include "core/Clock.h"
#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/net/HttpClient.h"
#include "core/shell/Application.h"
#include "core/uweb/Download.h"
#include "desk/OrderGrid.h"
#include "desk/SelectedRows.h"
#include "sync/LogisticsSmsJobs.h"
#include "sync/SmsJobManager.h"
#include "sync/TracePoll.h"
#include "sync/TrackingDownload.h"
#include "sync/TrackingOrders.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Pads a prompt text with n full-width (U+3000) spaces.
QString ideographicSpaces(int n) { return QString(n, QChar(0x3000)); }

// Columns are not sortable unless asked for; only the main columns of orderColumns() pass true.
GridColumn column(const char *field, const char *title, bool sortable = false)
{
    GridColumn c;
    c.field = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    c.sortable = sortable;
    return c;
}

QList<GridColumn> orderColumns()
{
    GridColumn sel = column("sel", "选择");
    sel.kind = GridColumn::Check;
    sel.readOnly = false; // a click stores the mark at once
    return {sel,
            column("buyer_nick", "买家旺旺", true),
            column("receiver_name", "收货人", true),
            column("receiver_mobile", "手机", true),
            column("created", "发货时间", true),
            column("company_name", "快递公司", true),
            column("out_sid", "快递单号", true),
            column("status", "物流状态", true),
            column("receiver_phone", "电话"),
            column("state", "省/市"),
            column("city", "城市"),
            column("district", "区镇"),
            column("address", "地址"),
            column("item_title", "商品名称"),
            column("zip", "邮编"),
            column("order_code", "物流订单号"),
            column("tid", "商品订单号"),
            column("seller_nick", "卖家旺旺"),
            column("intime", "下载时间")};
}

QToolButton *button(const char *name, const char *text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(text));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

QDateTimeEdit *picker(const char *name, const char *hint, QWidget *parent)
{
    auto *p = new QDateTimeEdit(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setToolTip(QString::fromUtf8(hint));
    p->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    p->setCalendarPopup(true);
    return p;
}

QLineEdit *edit(const char *name, const char *hint, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(QString::fromUtf8(hint));
    return e;
}

} // namespace

TrackingWindow::TrackingWindow(Settings &settings, DataHub *hub, SmsJobManager *smsJobs, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_hub(hub), m_smsJobs(smsJobs),
      m_poll(new TracePoll(settings, hubHttp(), prompts(), hub, this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("Tlz"));
    setWindowTitle(QStringLiteral("已发货订单查询"));
    setModal(false);
    resize(941, 608);

    m_timer->setObjectName(QStringLiteral("Timer1"));
    // The poll runs on this window's timer, which keeps firing while the window is hidden.
    m_poll->attachTimer(m_timer);
    // When a trace poll finishes, the state list is reloaded, since statuses may have changed.
    connect(m_poll, &TracePoll::finished, this, &TrackingWindow::N7Click);

    buildControls();
    buildPopup();
    // Runs last because it sets the date pickers, which buildControls() creates.
    FormCreate();
}

TrackingWindow::~TrackingWindow() = default;

void TrackingWindow::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);

    // The tool bar, and under it the download panel: side by side the panel's edits would
    // shrink to a few characters.
    auto *top = new QHBoxLayout;
    QToolButton *remove = button("SpeedButton3", "删除订单", this);
    remove->setToolTip(QStringLiteral("删除选中订单"));
    QToolButton *addSms = button("SpeedButton2", "添加短信", this);
    addSms->setToolTip(QStringLiteral("物流流转模块短信批量添加"));
    QToolButton *sendNow = button("SpeedButton4", "立即发送", this);
    QToolButton *jobs = button("SpeedButton5", "短信管理", this);
    for (QToolButton *b : {remove, addSms, sendNow, jobs})
        top->addWidget(b);
    connect(remove, &QToolButton::clicked, this, &TrackingWindow::SpeedButton3Click);
    connect(addSms, &QToolButton::clicked, this, &TrackingWindow::SpeedButton2Click);
    connect(sendNow, &QToolButton::clicked, this, &TrackingWindow::SpeedButton4Click);
    connect(jobs, &QToolButton::clicked, this, &TrackingWindow::SpeedButton5Click);
    top->addStretch(1);
    outer->addLayout(top);

    auto *download = new QWidget(this);
    download->setObjectName(QStringLiteral("Panel1"));
    auto *row = new QHBoxLayout(download);
    row->setContentsMargins(0, 0, 0, 0);
    m_buyerNick = edit("buyer_nick", "淘宝会员旺旺", download);
    m_receiverName = edit("re_name", "收货人名称", download);
    const QFontMetrics metrics = m_buyerNick->fontMetrics();
    // Each minimum width is a sample text's advance plus 12 pixels, so the edits keep a usable
    // width in the row.
    m_buyerNick->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("快乐的小买家2088")) + 12);
    m_receiverName->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("欧阳娜娜娜")) + 12);
    m_start = picker("start_created", "运单创建时间段", download);
    m_end = picker("end_created", "运单创建截止时间段", download);
    QToolButton *search = button("SpeedButton1", "搜索订单", download);
    row->addWidget(new QLabel(QStringLiteral("买家旺旺："), download));
    row->addWidget(m_buyerNick);
    row->addWidget(new QLabel(QStringLiteral("收货人："), download));
    row->addWidget(m_receiverName);
    row->addWidget(new QLabel(QStringLiteral("运单创建时间："), download));
    row->addWidget(m_start);
    row->addWidget(new QLabel(QStringLiteral("至"), download));
    row->addWidget(m_end);
    row->addWidget(search);
    connect(search, &QToolButton::clicked, this, &TrackingWindow::SpeedButton1Click);
    // Enter in either edit starts the same download as the button.
    connect(m_buyerNick, &QLineEdit::returnPressed, this, &TrackingWindow::SpeedButton1Click);
    connect(m_receiverName, &QLineEdit::returnPressed, this, &TrackingWindow::SpeedButton1Click);
    row->addStretch(1);
    outer->addWidget(download);

    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);

    // Left column: keyword search, status list, trace of the clicked order.
    auto *left = new QVBoxLayout;
    auto *keywordPanel = new QGroupBox(QStringLiteral("关键字查询"), this);
    auto *keywordRow = new QHBoxLayout(keywordPanel);
    m_keyword = new QLineEdit(TrackingOrders::placeholder(), keywordPanel);
    m_keyword->setObjectName(QStringLiteral("Edit1"));
    // The event filter gives the keyword edit its placeholder behaviour; see eventFilter().
    m_keyword->installEventFilter(this);
    QToolButton *find = button("SpeedButton6", "开始查找", keywordPanel);
    keywordRow->addWidget(m_keyword, 1);
    keywordRow->addWidget(find);
    connect(find, &QToolButton::clicked, this, &TrackingWindow::SpeedButton6Click);
    connect(m_keyword, &QLineEdit::returnPressed, this, &TrackingWindow::SpeedButton6Click);
    left->addWidget(keywordPanel);

    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setPlaceholderText(QStringLiteral("已发货订单物流状态"));
    // activated fires only on the operator's choice, so the setCurrentIndex calls in N7Click() and
    // SpeedButton6Click() do not refilter the list.
    connect(m_status, &QComboBox::activated, this, &TrackingWindow::statusClick);
    left->addWidget(m_status);

    auto *tracePanel = new QGroupBox(QStringLiteral("物流流转信息"), this);
    auto *traceColumn = new QVBoxLayout(tracePanel);
    m_trace = new QPlainTextEdit(tracePanel);
    m_trace->setObjectName(QStringLiteral("RichEdit1"));
    m_trace->setReadOnly(true);
    m_trace->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_trace->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_trace->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_trace->setPlainText(QStringLiteral("物流流转信息"));
    traceColumn->addWidget(m_trace);
    left->addWidget(tracePanel, 1);

    auto *leftBox = new QWidget(this);
    leftBox->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    leftBox->setFixedWidth(220);
    body->addWidget(leftBox);

    m_grid = new OrderGrid(QStringLiteral("DBGridEh1"), this);
    QFont bold = m_grid->horizontalHeader()->font();
    bold.setBold(true);
    m_grid->horizontalHeader()->setFont(bold); // before the columns, which are sized for it
    m_grid->setColumns(orderColumns());
    m_grid->setRowSelect(true);
    m_grid->setMultiSelect(true);
    m_grid->setFooterVisible(true);
    // Without a hub the grid gets no dataset and stays empty.
    if (m_hub)
        m_grid->setDataset(m_hub->orders);
    // A click on any cell shows the trace of that row's order.
    connect(m_grid, &OrderGrid::cellClicked, this, [this](int row, const QString &) { DBGridEh1CellClick(row); });
    connect(m_grid, &OrderGrid::titleSortClicked, this, [this](const QString &order) {
        QString error;
        // A sort the dataset rejects leaves the order unchanged and shows the dataset's error
        // text.
        if (m_hub && !m_hub->orders->setSort(order, &error))
            Application::showError(error);
    });
    body->addWidget(m_grid, 1);
}

void TrackingWindow::buildPopup()
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    auto add = [this](const char *name, const char *text, void (TrackingWindow::*handler)()) {
        QAction *a = m_popup->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    add("N3", "全选", &TrackingWindow::N3Click);
    add("N1", "选择阴影行", &TrackingWindow::N1Click);
    add("N2", "取消阴影行", &TrackingWindow::N2Click);
    add("N4", "取消全选", &TrackingWindow::N4Click);
    m_popup->addSeparator();
    add("N6", "物流流转信息更新", &TrackingWindow::N6Click);
    // Kept as a hidden action, so the reload is reachable by name from the menu without being
    // offered to the operator.
    add("N7", "物流状态", &TrackingWindow::N7Click)->setVisible(false);

    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, so it is mapped from the viewport, not the
    // grid, to place the menu.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(m_grid->viewport()->mapToGlobal(pos)); });
}

// The last ten days up to the end of today.
void TrackingWindow::FormCreate()
{
    const QDate today = clockNow().date();
    // The start is 00:00:01 of the day ten days back, and the end is 23:59:59 of today.
    m_start->setDateTime(QDateTime(today.addDays(-10), QTime(0, 0, 1)));
    m_end->setDateTime(QDateTime(today, QTime(23, 59, 59)));
}

void TrackingWindow::N7Click()
{
    const QStringList statuses = trackingStatuses();
    m_status->clear();
    m_status->addItems(statuses);
    // The status the list is filtered by stays shown while it still exists.
    m_status->setCurrentIndex(m_chosenStatus.isEmpty() ? -1 : int(statuses.indexOf(m_chosenStatus)));
}

void TrackingWindow::SpeedButton1Click()
{
    if (!m_hub)
        return;
    // The edits go in as typed; TrackingDownload trims them and decides whether to send them.
    TrackingFilter filter{m_buyerNick->text(), m_receiverName->text(), m_start->dateTime(), m_end->dateTime()};
    // A new download object per click, writing its page files to the data directory.
    TrackingDownload download(uweb::downloadHttp(), prompts(), m_hub, Paths::dataDir());
    const TrackingDownload::Result result = download.run(filter);
    // The state list is reloaded only when page 1 arrived as a usable page; an early failure
    // leaves it alone.
    if (result.fetched)
        N7Click();
    if (result.trace)
        m_poll->start();
}

void TrackingWindow::SpeedButton2Click() { addLogisticsSmsJobs(m_settings, prompts(), m_hub, clockNow()); }

void TrackingWindow::SpeedButton3Click()
{
    if (!m_hub)
        return;
    // Without selected rows nothing is asked and nothing is deleted.
    const QList<qint64> ids = m_grid->selectedRowIds();
    if (ids.isEmpty())
        return;
    if (!prompts().yesNo(QStringLiteral("订单删除后如需查询请从新下载订单，确定删除订单？") + ideographicSpaces(6),
                         QStringLiteral("订单删除提醒")))
        return;
    guarded([&] { delrec(*m_hub, *m_hub->orders, ids); });
    // Reloaded after the deletion because the deleted orders may have held the last rows of some
    // status.
    N7Click();
}

void TrackingWindow::SpeedButton4Click()
{
    if (!prompts().yesNo(QStringLiteral("立即发送短信任务？") + ideographicSpaces(16), QStringLiteral("发送短信任务")))
        return;
    // The question is asked even when there is no SMS job manager; confirming then does nothing.
    if (m_smsJobs)
        m_smsJobs->sms1Click();
}

void TrackingWindow::SpeedButton5Click()
{
    if (m_smsJobs) {
        m_smsJobs->show();
        m_smsJobs->raise();
        m_smsJobs->nav1Click(1);
    }
    // The window hides even without a manager, and its trace poll keeps running.
    hide();
}

void TrackingWindow::setOrdersFilter(const QString &filter)
{
    QString error;
    if (m_hub && !m_hub->orders->setFilter(filter, &error))
        Application::showError(error);
}

void TrackingWindow::SpeedButton6Click()
{
    // A keyword search drops the status choice, so the list is never shown as filtered by both.
    m_chosenStatus.clear();
    m_status->setCurrentIndex(-1);
    setOrdersFilter(TrackingOrders::searchFilter(m_keyword->text()));
}

void TrackingWindow::statusClick(int index)
{
    // An index of -1 comes with no choice and leaves the filter alone.
    if (index < 0)
        return;
    m_chosenStatus = m_status->itemText(index);
    // Resetting the edit to the placeholder shows that the keyword search no longer applies.
    m_keyword->setText(TrackingOrders::placeholder());
    setOrdersFilter(TrackingOrders::statusFilter(m_chosenStatus));
}

void TrackingWindow::N3Click()
{
    if (m_hub)
        guarded([&] { TrackingOrders::markAll(*m_hub, true); });
}

void TrackingWindow::N4Click()
{
    if (m_hub)
        guarded([&] { TrackingOrders::markAll(*m_hub, false); });
}

void TrackingWindow::mark(bool on)
{
    // Marks or unmarks only the selected rows, in the check column `sel`.
    if (m_hub)
        guarded([&] { prselect(*m_hub, *m_hub->orders, m_grid->selectedRowIds(), on, QString(), QStringLiteral("sel")); });
}

void TrackingWindow::N1Click() { mark(true); }
void TrackingWindow::N2Click() { mark(false); }
void TrackingWindow::N6Click() { m_poll->N6Click(); }

void TrackingWindow::Edit1Click()
{
    // Only the exact placeholder is removed; any text the operator typed stays.
    if (m_keyword->text() == TrackingOrders::placeholder())
        m_keyword->clear();
}

void TrackingWindow::Edit1Exit()
{
    // Called on focus loss, so a cleared edit shows the placeholder again.
    if (m_keyword->text().isEmpty())
        m_keyword->setText(TrackingOrders::placeholder());
}

void TrackingWindow::DBGridEh1CellClick(int row)
{
    // Without a hub there is no dataset to read, and a negative row has no order.
    if (!m_hub || row < 0)
        return;
    // The tid of the clicked row selects which order's trace lines are shown.
    const QString tid = m_hub->orders->value(row, QStringLiteral("tid")).toString();
    m_trace->setPlainText(traceLines(tid).join(QLatin1Char('\n')));
}

bool TrackingWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_keyword) {
        // A click or focus gained removes the placeholder; losing focus restores it when the edit
        // is empty.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn)
            Edit1Click();
        else if (event->type() == QEvent::FocusOut)
            Edit1Exit();
    }
    // The event is always passed on, so the edit still receives its clicks and focus changes.
    return QDialog::eventFilter(watched, event);
}
