#include "desk/OrderDesk.h"

#include "core/data/DataHub.h"
#include "core/data/DatabaseMaintenance.h"
#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/IniFile.h"
#include "core/shell/Application.h"
#include "core/shell/FirstFrame.h"
#include "core/shell/MainWindow.h"
#include "desk/BaseFilters.h"
#include "desk/DeskLog.h"
#include "desk/GridLayout.h"
#include "desk/OrderGrid.h"
#include "desk/QueueGrids.h"
#include "desk/QueueSelector.h"
#include "desk/SelectedRows.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <exception>

using namespace QueueRules;

namespace {

// The connection steps the desk adds, in the order they run.
const char *const StepLists = "filterExecute";
const char *const StepLayouts = "grid";
const char *const StepFirstPage = "Label2Click";

struct Sheet
{
    const char *name;
    const char *caption;
    const char *tree;     // the page's print-time tree, if any
    const char *treeRoot; // its root node
};
const Sheet Sheets[PageCount] = {
    {"t0", "快递单打印队列", nullptr, nullptr},
    {"tt1", "填写快递单", nullptr, nullptr},
    {"t2", "未打印清单", "mylisttime", "全部"},
    {"t3", "t3", "send1", "订单打印时间"},
    {"t4", "t4", "tq3", "全部"},
};

// The queue selector: labels over their frames, left to right.
struct Queue
{
    const char *label;
    const char *caption;
    const char *frame;
};
const Queue Queues[] = {
    {"Label2", "已付款未打印订单", "Shape4"}, {"Label4", "购物明细未打印订单", "Shape6"},
    {"Label6", "已打印未发货订单", "Shape7"}, {"Label7", "全部订单", "Shape8"},
    {"Label9", "填写快递打印", "Shape9"},
};
constexpr int QueueCount = int(std::size(Queues));
constexpr int FrameStep = 134; // frames 131 wide, 3 apart
constexpr QSize FrameSize{131, 35};
constexpr QSize LabelSize{128, 30};
constexpr QSize MarkerSize{131, 38};

const QColor HoverFill(0xFF, 0x80, 0x80);

QString deleteQuestion()
{
    return QStringLiteral("订单删除后如需查询请从新下载订单，确定删除订单？") + QString(6, QChar(0x3000));
}

template <typename Control>
Control *findOnPages(const QList<QPointer<QWidget>> &pages, const QString &name)
{
    for (const QPointer<QWidget> &page : pages)
        if (page)
            if (auto *found = page->findChild<Control *>(name))
                return found;
    return nullptr;
}

} // namespace

OrderDesk::OrderDesk(MainWindow &main, DataHub &hub, const Settings *settings, QObject *parent)
    : QObject(parent), m_main(main), m_mainAlive(&main), m_hub(hub), m_settings(settings)
{
    setObjectName(QStringLiteral("OrderDesk"));
    buildSelector();
    buildPages();
    buildMenus();
    wireGrids();

    ShellRoutes routes = main.routes();
    routes.deleteOrders = [this] { SpeedButton3Click(); };
    main.setRoutes(std::move(routes));
    main.installEventFilter(this); // status-bar hints while a filter label is pointed at

    connect(m_hub.MemTableEh1, &HubDataset::currentRowChanged, this, [this] {
        if (currentPage() == PaidPage)
            Q_EMIT currentOrderChanged();
    });
    connect(m_hub.trades, &HubDataset::currentRowChanged, this, [this] {
        if (currentPage() != PaidPage)
            Q_EMIT currentOrderChanged();
    });

    ConnectionSteps &steps = connectionSteps();
    steps.addGuarded(QString::fromLatin1(StepLists), [this] { filterLists(); });
    steps.addGuarded(QString::fromLatin1(StepLayouts), [this] { restoreLayouts(); });
    steps.addGuarded(QString::fromLatin1(StepFirstPage), [this] { Label2Click(); });
}

OrderDesk::~OrderDesk()
{
    for (const char *step : {StepLists, StepLayouts, StepFirstPage})
        connectionSteps().removeGuarded(QString::fromLatin1(step));
    if (m_mainAlive) {
        m_main.removeEventFilter(this);
        ShellRoutes routes = m_main.routes();
        routes.deleteOrders = nullptr;
        m_main.setRoutes(std::move(routes));
    }
    for (const QPointer<QWidget> &page : std::as_const(m_pages))
        delete page.data();
    delete m_selector.data();
    delete m_popup.data();
    delete m_title.data();
}

void OrderDesk::start()
{
    if (!m_hub.isOpen())
        return;
    // The filter column's lists and the check tree read every paid order, most of a large shop's
    // start-up: while the main window is still to be shown they wait for its first frame, which
    // comes with the queue alone. As when the database opens, lists and layouts are a
    // convenience: a failure is only logged.
    const bool later = !m_main.isVisible();
    if (later)
        afterFirstFrame(&m_main, [desk = QPointer<OrderDesk>(this)] {
            if (desk)
                desk->listsAfterFirstFrame();
        });
    else
        ConnectionSteps::runGuarded(lcDesk(), QString::fromLatin1(StepLists), [this] { filterLists(); });
    m_checkTreeLater = later;
    ConnectionSteps::runGuarded(lcDesk(), QString::fromLatin1(StepLayouts), [this] { restoreLayouts(); });
    ConnectionSteps::runGuarded(lcDesk(), QString::fromLatin1(StepFirstPage), [this] { Label2Click(); });
    m_checkTreeLater = false;
}

void OrderDesk::listsAfterFirstFrame()
{
    if (!m_hub.isOpen())
        return;
    ConnectionSteps::runGuarded(lcDesk(), QString::fromLatin1(StepLists), [this] { filterLists(); });
    if (m_hooks.refillCheckTree && currentPage() == PaidPage)
        guarded(m_hooks.refillCheckTree);
}

void OrderDesk::filterLists()
{
    if (m_hooks.filterExecute)
        m_hooks.filterExecute();
}

// --- building -------------------------------------------------------------------------------

void OrderDesk::buildSelector()
{
    QWidget *panel = m_main.queuePanel();
    auto *selector = new QWidget(panel);
    selector->setObjectName(QStringLiteral("queueSelector"));
    selector->setFixedSize(2 + FrameStep * (QueueCount + 1), MarkerSize.height());
    // Created first, so it lies beneath the frames and labels; at first it stands right of them.
    m_marker = new QueueShape(QStringLiteral("Shape5"), QColor(0xFF, 0x80, 0xC0), Qt::white, selector);
    m_marker->setGeometry(QRect(QPoint(2 + FrameStep * QueueCount, 0), MarkerSize));
    for (int i = 0; i < QueueCount; ++i) {
        const Queue &q = Queues[i];
        auto *frame = new QueueShape(QString::fromLatin1(q.frame), Qt::gray, QColor(), selector);
        frame->setGeometry(QRect(QPoint(2 + FrameStep * i, 1), FrameSize));
        auto *label = new QueueLabel(QString::fromLatin1(q.label), QString::fromUtf8(q.caption), selector);
        label->setGeometry(QRect(frame->geometry().topLeft() + QPoint(1, 2), LabelSize));
        connect(label, &QueueLabel::entered, frame, [frame] { frame->setFill(HoverFill); });
        connect(label, &QueueLabel::left, frame, [frame] { frame->setFill(QColor()); });
        if (i == QueueCount - 1) {
            frame->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(frame, &QWidget::customContextMenuRequested, this, &OrderDesk::Shape9ContextPopup);
        }
    }
    const QList<void (OrderDesk::*)()> clicks{&OrderDesk::Label2Click, &OrderDesk::Label4Click,
                                              &OrderDesk::Label6Click, &OrderDesk::Label7Click,
                                              &OrderDesk::Label9Click};
    for (int i = 0; i < QueueCount; ++i) {
        auto *label = selector->findChild<QueueLabel *>(QString::fromLatin1(Queues[i].label));
        const auto click = clicks.at(i);
        connect(label, &QueueLabel::clicked, this, [this, click] { (this->*click)(); });
    }
    if (auto *row = qobject_cast<QBoxLayout *>(panel->layout()))
        row->insertWidget(0, selector);
    m_selector = selector;
}

void OrderDesk::buildPages()
{
    QTabWidget *pages = m_main.pages();
    pages->setTabPosition(QTabWidget::South);
    pages->tabBar()->hide(); // the queue labels choose the page
    for (int i = 0; i < PageCount; ++i) {
        const Sheet &sheet = Sheets[i];
        auto *page = new QWidget(pages);
        page->setObjectName(QString::fromLatin1(sheet.name));
        m_pages << page;
        pages->addTab(page, QString::fromUtf8(sheet.caption));
        if (i == ManualPage) {
            m_leftColumns << nullptr;
            m_toolRows << nullptr;
            m_gridColumns << nullptr;
            continue;
        }
        auto *row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        auto *left = new QWidget(page);
        left->setObjectName(QString::fromLatin1(sheet.name) + QStringLiteral("left"));
        left->setFixedWidth(180);
        auto *leftColumn = new QVBoxLayout(left);
        leftColumn->setContentsMargins(2, 2, 2, 2);
        if (sheet.tree) {
            auto *tree = new QTreeWidget(left);
            tree->setObjectName(QString::fromLatin1(sheet.tree));
            tree->setHeaderHidden(true);
            tree->setColumnCount(1);
            leftColumn->addWidget(tree, 1);
        }
        row->addWidget(left);
        auto *gridColumn = new QVBoxLayout;
        gridColumn->setSpacing(2);
        auto *toolRow = new QHBoxLayout;
        toolRow->setContentsMargins(0, 0, 0, 0);
        gridColumn->addLayout(toolRow);
        row->addLayout(gridColumn, 1);
        m_leftColumns << leftColumn;
        m_toolRows << toolRow;
        m_gridColumns << gridColumn;
    }

    auto addGrid = [this](int page, const char *name, int stretch) {
        OrderGrid *g = QueueGrids::create(QString::fromLatin1(name), m_pages.at(page));
        m_gridColumns.at(page)->addWidget(g, stretch);
        return g;
    };
    addGrid(PaidPage, "toptrades", 1);
    addGrid(PaidPage, "area", 0);
    addGrid(ListPage, "mylist", 1);
    addGrid(ListPage, "tlist", 0);
    addGrid(ShipPage, "mysend", 1);

    // Page 4: the clicked order's state above tall; its lines below, under a caption.
    QWidget *all = m_pages.at(AllPage);
    auto *picture = new QLabel(all);
    picture->setPixmap(all->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    auto *label14 = new QLabel(QStringLiteral("当前订单状态显示>>>"), all);
    label14->setObjectName(QStringLiteral("Label14"));
    m_label3 = new QLabel(all);
    m_label3->setObjectName(QStringLiteral("Label3"));
    m_label3->setTextFormat(Qt::PlainText); // order values
    QFont bold = m_label3->font();
    bold.setBold(true);
    m_label3->setFont(bold);
    QHBoxLayout *status = m_toolRows.at(AllPage);
    status->addWidget(picture);
    status->addWidget(label14);
    status->addWidget(m_label3, 1);
    addGrid(AllPage, "tall", 1);
    auto *caption = new QLabel(QStringLiteral("订单详情"), all);
    caption->setObjectName(QStringLiteral("tlist2caption"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setFrameStyle(QFrame::Panel | QFrame::Raised);
    caption->setMinimumHeight(22);
    m_gridColumns.at(AllPage)->addWidget(caption);
    addGrid(AllPage, "tlist2", 0);

    connect(pages, &QTabWidget::currentChanged, this, &OrderDesk::updateActions);
}

void OrderDesk::buildMenus()
{
    auto add = [](QMenu *menu, const char *name, const char *caption) {
        auto *a = new QAction(QString::fromUtf8(caption), menu);
        a->setObjectName(QString::fromLatin1(name));
        menu->addAction(a);
        return a;
    };
    m_popup = new QMenu(&m_main);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    QMenu *edit = m_popup->addMenu(QStringLiteral("订单部分修改"));
    add(edit, "N40", "修改快递类型");
    add(edit, "N9", "修改交易状态");
    QMenu *copy = m_popup->addMenu(QStringLiteral("复制订单资料"));
    connect(add(copy, "N37", "复制单元格"), &QAction::triggered, this, &OrderDesk::N37Click);
    connect(add(copy, "N36", "复制收货信息"), &QAction::triggered, this, &OrderDesk::N36Click);
    m_popup->addSeparator();
    connect(add(m_popup, "N33", "选中阴影行"), &QAction::triggered, this, &OrderDesk::N33Click);
    connect(add(m_popup, "N34", "取消阴影行"), &QAction::triggered, this, &OrderDesk::N34Click);
    m_popup->addSeparator();
    add(m_popup, "N3", "批量生成快递单号");
    connect(add(m_popup, "Express1", "派送范围(&Express)"), &QAction::triggered, this, [this] {
        if (const auto &route = m_main.routes().deliveryAreas)
            route();
    });
    connect(add(m_popup, "Save1", "订单体检"), &QAction::triggered, this, [this] {
        if (const auto &route = m_main.routes().healthCheck)
            route();
    });
    connect(add(m_popup, "N39", "刷新订单"), &QAction::triggered, this, &OrderDesk::N39Click);

    m_title = new QMenu(&m_main);
    m_title->setObjectName(QStringLiteral("title"));
    connect(add(m_title, "N31", "保存表格布局"), &QAction::triggered, this, &OrderDesk::N31Click);
    connect(add(m_title, "N35", "恢复系统默认"), &QAction::triggered, this, &OrderDesk::N35Click);
    updateActions();
}

void OrderDesk::wireGrids()
{
    HubDataset *trades = m_hub.trades;
    HubDataset *memory = m_hub.MemTableEh1;
    HubDataset *lines = m_hub.tradelist;
    const QList<std::pair<const char *, HubDataset *>> bound{
        {"toptrades", memory}, {"area", m_hub.area}, {"mylist", trades}, {"tlist", lines},
        {"mysend", trades},    {"tall", trades},     {"tlist2", lines},
    };
    for (const auto &[name, dataset] : bound) {
        OrderGrid *g = grid(QString::fromLatin1(name));
        g->setDataset(dataset);
        if (g->objectName() != QLatin1String("area"))
            g->setCornerMenu(m_title);
    }

    OrderGrid *top = grid(QStringLiteral("toptrades"));
    top->setFooterVisible(true);
    top->setLookupItems([this] {
        QStringList names;
        const HubDataset *templates = m_hub.prmoudle;
        for (int r = 0; r < templates->rowCount(); ++r)
            names << templates->value(r, QStringLiteral("printmoudle")).toString();
        return names;
    });
    connect(top, &OrderGrid::cellClicked, this, &OrderDesk::toptradesCellClick);
    connect(top, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!index.isValid() || !m_hooks.openOrderDetail)
            return;
        const HubDataset *memory = m_hub.MemTableEh1;
        m_hooks.openOrderDetail(memory->rowId(index.row()), memory->value(index.row(), QStringLiteral("tid")).toString());
    });
    connect(grid(QStringLiteral("area")), &QAbstractItemView::doubleClicked, this, [this] {
        if (const auto &route = m_main.routes().deliveryAreas)
            route();
    });

    for (const char *name : {"toptrades", "mylist", "mysend", "tall"}) {
        OrderGrid *g = grid(QString::fromLatin1(name));
        g->setRowColouring(true, m_settings);
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint &pos) {
            updateActions();
            m_popup->popup(g->viewport()->mapToGlobal(pos));
        });
    }
    for (const char *name : {"mylist", "tall"}) {
        OrderGrid *g = grid(QString::fromLatin1(name));
        connect(g, &OrderGrid::cellClicked, this, [this, g](int row, const QString &field) { orderCellClick(g, row, field); });
    }
    for (const char *name : {"mylist", "tlist", "tall", "tlist2"})
        connect(grid(QString::fromLatin1(name)), &OrderGrid::cornerPressed, this,
                [this](OrderGrid *g) { m_lastCorner = g->objectName(); });

    // Title clicks: the first queue sorts both datasets over the orders.
    const QList<std::pair<const char *, QList<HubDataset *>>> sorted{
        {"toptrades", {trades, memory}}, {"mylist", {trades}}, {"mysend", {trades}},
        {"tall", {trades}},              {"tlist", {lines}},  {"tlist2", {lines}},
    };
    for (const auto &[name, datasets] : sorted) {
        const QList<HubDataset *> targets = datasets;
        connect(grid(QString::fromLatin1(name)), &OrderGrid::titleSortClicked, this,
                [this, targets](const QString &order) { sortBy(targets, order); });
    }
}

// --- accessors ------------------------------------------------------------------------------

int OrderDesk::currentPage() const
{
    QWidget *shown = m_mainAlive ? m_main.pages()->currentWidget() : nullptr;
    for (int i = 0; i < m_pages.size(); ++i)
        if (shown && m_pages.at(i) == shown)
            return i;
    return -1;
}

QWidget *OrderDesk::page(int index) const { return index >= 0 && index < m_pages.size() ? m_pages.at(index) : nullptr; }
QVBoxLayout *OrderDesk::leftColumn(int page) const { return m_leftColumns.value(page); }
QHBoxLayout *OrderDesk::toolRow(int page) const { return m_toolRows.value(page); }
QVBoxLayout *OrderDesk::gridColumn(int page) const { return m_gridColumns.value(page); }

OrderGrid *OrderDesk::grid(const QString &name) const { return findOnPages<OrderGrid>(m_pages, name); }

OrderGrid *OrderDesk::pageGrid(int page) const
{
    switch (page) {
    case PaidPage:
        return grid(QStringLiteral("toptrades"));
    case ListPage:
        return grid(QStringLiteral("mylist"));
    case ShipPage:
        return grid(QStringLiteral("mysend"));
    case AllPage:
        return grid(QStringLiteral("tall"));
    default:
        return nullptr;
    }
}

HubDataset *OrderDesk::pageDataset(int page) const
{
    if (page == ManualPage || page < 0 || page >= PageCount)
        return nullptr;
    return page == PaidPage ? m_hub.MemTableEh1 : m_hub.trades;
}

QList<qint64> OrderDesk::selectedRowIds(int page) const
{
    const OrderGrid *g = pageGrid(page);
    return g ? g->selectedRowIds() : QList<qint64>();
}

QTreeWidget *OrderDesk::tree(const QString &name) const { return findOnPages<QTreeWidget>(m_pages, name); }

OrderDesk::CurrentOrder OrderDesk::currentOrder() const
{
    const HubDataset *d = currentPage() == PaidPage ? m_hub.MemTableEh1 : m_hub.trades;
    CurrentOrder order;
    order.rowId = d->rowId(d->currentRow());
    if (order.isValid())
        order.tid = d->currentValue(QStringLiteral("tid")).toString();
    return order;
}

QVariantMap OrderDesk::currentOrderValues() const
{
    const HubDataset *d = currentPage() == PaidPage ? m_hub.MemTableEh1 : m_hub.trades;
    return d->rowValues(d->currentRow());
}

QMenu *OrderDesk::popupMenu() const { return m_popup; }
QMenu *OrderDesk::titleMenu() const { return m_title; }

QAction *OrderDesk::action(const QString &name) const
{
    for (const QPointer<QMenu> &menu : {m_popup, m_title})
        if (menu)
            if (auto *a = menu->findChild<QAction *>(name))
                return a;
    return nullptr;
}

int OrderDesk::markerLeft() const { return m_marker->x(); }

int OrderDesk::frameLeft(const QString &shape) const
{
    const QWidget *frame = m_selector ? m_selector->findChild<QueueShape *>(shape) : nullptr;
    return frame ? frame->x() : -1;
}

// --- showing the queues ---------------------------------------------------------------------

void OrderDesk::moveMarker(const QString &frame)
{
    const int left = frameLeft(frame);
    if (left >= 0)
        m_marker->move(left, m_marker->y());
}

void OrderDesk::setPage(int index)
{
    if (QWidget *p = page(index))
        m_main.pages()->setCurrentWidget(p);
}

void OrderDesk::setFilter(HubDataset *dataset, const QString &where)
{
    QString error;
    if (!dataset->setFilter(where, &error))
        Application::showError(error);
}

void OrderDesk::fillTree(QTreeWidget *tree, const QString &root)
{
    guarded([&] {
        const QStringList times = printTimes();
        if (!times.isEmpty()) {
            tree->clear();
            auto *top = new QTreeWidgetItem(tree, {root});
            for (const QString &time : times)
                new QTreeWidgetItem(top, {time});
        }
    });
    tree->expandAll();
}

void OrderDesk::Label2Click()
{
    moveMarker(QStringLiteral("Shape4"));
    setPage(PaidPage);
    addressChange();
    if (m_hooks.clearPaidFilters) {
        guarded(m_hooks.clearPaidFilters);
    } else {
        setFilter(m_hub.trades, QString());
        setFilter(m_hub.MemTableEh1, BaseFilters::ts1);
    }
    if (m_hooks.refillCheckTree && !m_checkTreeLater)
        guarded(m_hooks.refillCheckTree);
    Q_EMIT currentOrderChanged();
    Q_EMIT pageShown(PaidPage);
}

void OrderDesk::Label4Click()
{
    moveMarker(QStringLiteral("Shape6"));
    setPage(ListPage);
    setFilter(m_hub.trades, BaseFilters::ts2);
    addressChange();
    fillTree(tree(QStringLiteral("mylisttime")), QString::fromUtf8(Sheets[ListPage].treeRoot));
    Q_EMIT currentOrderChanged();
    Q_EMIT pageShown(ListPage);
}

void OrderDesk::Label6Click()
{
    moveMarker(QStringLiteral("Shape7"));
    setFilter(m_hub.trades, BaseFilters::ts3);
    setPage(ShipPage);
    addressChange();
    fillTree(tree(QStringLiteral("send1")), QString::fromUtf8(Sheets[ShipPage].treeRoot));
    Q_EMIT currentOrderChanged();
    Q_EMIT pageShown(ShipPage);
}

void OrderDesk::Label7Click()
{
    setFilter(m_hub.trades, BaseFilters::all);
    setFilter(m_hub.tradelist, QString()); // every line until an order is clicked
    moveMarker(QStringLiteral("Shape8"));
    setPage(AllPage);
    addressChange();
    fillTree(tree(QStringLiteral("tq3")), QString::fromUtf8(Sheets[AllPage].treeRoot));
    for (const char *name : {"tq3", "tq1"})
        if (QTreeWidget *t = tree(QString::fromLatin1(name)))
            t->expandAll();
    Q_EMIT currentOrderChanged();
    Q_EMIT pageShown(AllPage);
}

void OrderDesk::Label9Click()
{
    setPage(ManualPage);
    moveMarker(QStringLiteral("Shape9"));
    Q_EMIT currentOrderChanged();
    Q_EMIT pageShown(ManualPage);
}

void OrderDesk::Shape9ContextPopup() { moveMarker(QStringLiteral("Shape9")); }

void OrderDesk::addressChange()
{
    for (const Section &s : pageSections(currentPage()))
        if (OrderGrid *g = grid(s.grid))
            GridLayout::restore(*g, s.section);
    updateActions();
}

void OrderDesk::restoreLayouts()
{
    if (const QString problem = IniFile::problem(Paths::mainIni()); !problem.isEmpty())
        prompts().msgok(problem + QStringLiteral("。表格使用默认样式。"), QStringLiteral("表格布局"));
    for (const Section &s : sections())
        if (OrderGrid *g = grid(s.grid))
            GridLayout::restore(*g, s.section);
}

void OrderDesk::updateActions()
{
    const int shown = currentPage();
    if (QAction *n3 = action(QStringLiteral("N3")))
        n3->setEnabled(shown == ShipPage);
    if (QAction *n9 = action(QStringLiteral("N9")))
        n9->setEnabled(shown == AllPage);
}

// --- clicks in the grids --------------------------------------------------------------------

void OrderDesk::sortBy(const QList<HubDataset *> &datasets, const QString &order)
{
    for (HubDataset *d : datasets) {
        QString error;
        if (!d->setSort(order, &error))
            Application::showError(error);
    }
}

void OrderDesk::toptradesCellClick(int row, const QString &field)
{
    // The express type is picked in its cell; elsewhere a click takes the whole row.
    grid(QStringLiteral("toptrades"))->setRowSelect(field != QLatin1String("expost"));
    const HubDataset *memory = m_hub.MemTableEh1;
    setFilter(m_hub.area, areaFilter(memory->value(row, QStringLiteral("area_id")).toString(), true));
    m_hub.trades->locate(QStringLiteral("id"), memory->rowId(row));
    m_copyField = field;
}

void OrderDesk::orderCellClick(OrderGrid *g, int row, const QString &field)
{
    const HubDataset *trades = m_hub.trades;
    setFilter(m_hub.area, areaFilter(trades->value(row, QStringLiteral("area_id")).toString(), false));
    setFilter(m_hub.tradelist, linesFilter(trades->value(row, QStringLiteral("tid")).toString()));
    m_copyField = field;
    if (g->objectName() == QLatin1String("tall"))
        m_label3->setText(statusLine(trades->rowValues(row)));
}

// --- commands -------------------------------------------------------------------------------

void OrderDesk::mark(bool on)
{
    const int shown = currentPage();
    const QString field = markField(shown);
    HubDataset *dataset = pageDataset(shown);
    if (field.isEmpty() || !dataset)
        return;
    const QList<qint64> ids = selectedRowIds(shown);
    guarded([&] { prselect(m_hub, *dataset, ids, on, QString(), field); });
}

void OrderDesk::N33Click() { mark(true); }
void OrderDesk::N34Click() { mark(false); }

void OrderDesk::SpeedButton3Click()
{
    if (!prompts().yesNo(deleteQuestion(), QStringLiteral("订单删除提醒")))
        return;
    const int shown = currentPage();
    HubDataset *dataset = pageDataset(shown);
    if (!dataset)
        return;
    const QList<qint64> ids = selectedRowIds(shown);
    guarded([&] { delrec(m_hub, *dataset, ids); });
}

void OrderDesk::N36Click()
{
    HubDataset *trades = m_hub.trades;
    QVariantMap order;
    if (currentPage() == PaidPage) {
        // The memory copy's order, also when the orders table's filter hides it.
        const HubDataset *memory = m_hub.MemTableEh1;
        order = memory->rowValues(memory->currentRow());
        if (!order.isEmpty())
            trades->locate(QStringLiteral("id"), order.value(QStringLiteral("id")));
    } else {
        order = trades->rowValues(trades->currentRow());
    }
    if (order.isEmpty())
        return; // an empty queue: nothing to copy
    QGuiApplication::clipboard()->setText(receiverText(order));
    prompts().msgok(QStringLiteral("买家收货信息已经复制成功！"), QStringLiteral("收货信息"));
}

void OrderDesk::N37Click()
{
    const HubDataset *trades = m_hub.trades;
    // A field of the grid that the orders table lacks (the express type's lookup) copies nothing.
    if (m_copyField.isEmpty() || trades->currentRow() < 0 || !trades->rowValues(trades->currentRow()).contains(m_copyField))
        return;
    QGuiApplication::clipboard()->setText(cellText(trades->currentValue(m_copyField)));
}

void OrderDesk::N39Click()
{
    const QVariantMap order = currentOrderValues();
    if (m_hooks.refreshMemos && !order.isEmpty())
        m_hooks.refreshMemos(order.value(QStringLiteral("buyer_nick")).toString());
}

void OrderDesk::N31Click()
{
    bool saved = true;
    for (const Section &s : pageSections(currentPage()))
        if (OrderGrid *g = grid(s.grid))
            saved = GridLayout::save(*g, s.section) && saved;
    const QString problem = IniFile::problem(Paths::mainIni());
    if (saved)
        prompts().msgok(QStringLiteral("表格样式保存完毕"), QStringLiteral("表格布局保存"));
    else if (!problem.isEmpty())
        prompts().msgok(QStringLiteral("表格样式没有保存：") + problem, QStringLiteral("表格布局保存"));
    else
        prompts().msgok(QStringLiteral("表格样式没有保存：无法写入 ") + Paths::mainIni(), QStringLiteral("表格布局保存"));
}

void OrderDesk::N35Click()
{
    const QString section = sectionToErase(currentPage(), m_lastCorner);
    if (!section.isEmpty())
        GridLayout::erase(section);
    prompts().msgok(QStringLiteral("表格已恢复系统默认样式，从新启动程序后生效"), QStringLiteral("系统默认样式"));
    m_main.close();
}

// --- status-bar hints -----------------------------------------------------------------------

void OrderDesk::attachStatusHint(QWidget *control, const QString &text)
{
    m_statusHints.insert(control, text);
    control->installEventFilter(this);
    connect(control, &QObject::destroyed, this, [this](QObject *gone) { m_statusHints.remove(gone); });
}

bool OrderDesk::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mainAlive.data() && event->type() == QEvent::StatusTip && m_hintsOff)
        return true; // the hover text stays while the pointer is on its label
    const auto hint = m_statusHints.constFind(watched);
    if (hint != m_statusHints.constEnd()) {
        if (event->type() == QEvent::Enter) {
            m_hintsOff = true;
            m_main.statusBar()->showMessage(*hint);
        } else if (event->type() == QEvent::Leave) {
            m_hintsOff = false;
            m_main.statusBar()->clearMessage();
        }
    }
    return QObject::eventFilter(watched, event);
}
