/*
 * Builds the order queues into the main window and switches between them. The constructor builds
 * the selector, pages and menus, hooks the grids, takes over the shell's delete route and
 * registers three named connection steps; the destructor undoes each of these. Which dataset holds
 * the current order depends on the shown page: MemTableEh1 on the paid page, trades on the others.
 * currentOrderChanged, currentOrder, the mark and delete commands and N36 all choose their dataset
 * by that rule. The LabelNClick slots run each queue's steps: marker, page, base filter, layout
 * restore and print-time tree, then emit pageShown. Commands act on the selected rows of the shown
 * page's grid. An event filter holds status-bar hints while the pointer is over a registered
 * control.
 */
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
#include "desk/OrderDeskPages.h"
#include "desk/OrderGrid.h"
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
#include <QTabWidget>
#include <QTreeWidget>

#include <exception>

using namespace QueueRules;
using OrderDeskPages::Sheets;

namespace {

// The connection steps the desk adds, in the order they run.
const char *const StepLists = "filterExecute";
// These names register the steps in the constructor, run them in start() and remove them in the
// destructor, so all three places must keep using these same constants.
const char *const StepLayouts = "grid";
const char *const StepFirstPage = "Label2Click";

// The question is followed by six ideographic spaces (U+3000).
QString deleteQuestion()
{
    return QStringLiteral("订单删除后如需查询请从新下载订单，确定删除订单？") + QString(6, QChar(0x3000));
}

// Pages are searched in m_pages order and destroyed pages are skipped. findChild searches
// recursively, so a name used on two pages resolves to the earlier page. Returns nullptr when no
// page has a matching child.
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
    // wireGrids runs last, after the selector, the pages and the menus exist.
    buildSelector();
    buildPages();
    buildMenus();
    wireGrids();

    // The routes are copied, changed and set back, so the shell's other routes stay as they were.
    ShellRoutes routes = main.routes();
    routes.deleteOrders = [this] { SpeedButton3Click(); };
    main.setRoutes(std::move(routes));
    // Watching the main window lets eventFilter swallow its StatusTip events while a hint is
    // shown.
    main.installEventFilter(this); // status-bar hints while a filter label is pointed at

    // Only one dataset's row change is forwarded, chosen by page as in currentOrder(). A trades
    // move caused by a click on page 0 therefore does not signal twice.
    connect(m_hub.MemTableEh1, &HubDataset::currentRowChanged, this, [this] {
        if (currentPage() == PaidPage)
            Q_EMIT currentOrderChanged();
    });
    connect(m_hub.trades, &HubDataset::currentRowChanged, this, [this] {
        if (currentPage() != PaidPage)
            Q_EMIT currentOrderChanged();
    });

    // Registered once here; from then on the steps run in this order each time the database opens.
    ConnectionSteps &steps = connectionSteps();
    steps.addGuarded(QString::fromLatin1(StepLists), [this] { filterLists(); });
    steps.addGuarded(QString::fromLatin1(StepLayouts), [this] { restoreLayouts(); });
    steps.addGuarded(QString::fromLatin1(StepFirstPage), [this] { Label2Click(); });
}

OrderDesk::~OrderDesk()
{
    for (const char *step : {StepLists, StepLayouts, StepFirstPage})
        connectionSteps().removeGuarded(QString::fromLatin1(step));
    // The main window may already be gone; m_main is touched only while the QPointer still holds
    // it.
    if (m_mainAlive) {
        m_main.removeEventFilter(this);
        ShellRoutes routes = m_main.routes();
        routes.deleteOrders = nullptr;
        m_main.setRoutes(std::move(routes));
    }
    // Pages destroyed with the main window read as null and are skipped, because deleting nullptr
    // does nothing.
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
    // The lambda holds a QPointer to the desk, so a desk destroyed before the first frame is not
    // called.
    if (later)
        afterFirstFrame(&m_main, [desk = QPointer<OrderDesk>(this)] {
            if (desk)
                desk->listsAfterFirstFrame();
        });
    else
        ConnectionSteps::runGuarded(lcDesk(), QString::fromLatin1(StepLists), [this] { filterLists(); });
    // The flag is true only during this Label2Click, which then skips refillCheckTree;
    // listsAfterFirstFrame refills the tree instead. It is reset right afterwards so later clicks
    // refill as usual.
    m_checkTreeLater = later;
    ConnectionSteps::runGuarded(lcDesk(), QString::fromLatin1(StepLayouts), [this] { restoreLayouts(); });
    ConnectionSteps::runGuarded(lcDesk(), QString::fromLatin1(StepFirstPage), [this] { Label2Click(); });
    m_checkTreeLater = false;
}

void OrderDesk::listsAfterFirstFrame()
{
    // The database may have closed before the first frame arrived.
    if (!m_hub.isOpen())
        return;
    ConnectionSteps::runGuarded(lcDesk(), QString::fromLatin1(StepLists), [this] { filterLists(); });
    // If the user has left page 0 by now, the check tree is not refilled here.
    if (m_hooks.refillCheckTree && currentPage() == PaidPage)
        guarded(m_hooks.refillCheckTree);
}

void OrderDesk::filterLists()
{
    // An empty hook does nothing.
    if (m_hooks.filterExecute)
        m_hooks.filterExecute();
}

// --- accessors ------------------------------------------------------------------------------

int OrderDesk::currentPage() const
{
    // The index is the page's position in m_pages, which follows the Page order. The result is -1
    // when the main window is gone or the shown widget is not a desk page.
    QWidget *shown = m_mainAlive ? m_main.pages()->currentWidget() : nullptr;
    for (int i = 0; i < m_pages.size(); ++i)
        if (shown && m_pages.at(i) == shown)
            return i;
    return -1;
}

// Out-of-range indexes give nullptr; QList::value also gives nullptr outside the list.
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
    // Page 1 and -1 (no desk page shown) have no dataset, so commands built on it do nothing
    // there.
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
    // tid is read only for a valid row id and stays empty otherwise.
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
    // The popup menu is searched before the title menu; the first match wins and destroyed menus
    // are skipped.
    for (const QPointer<QMenu> &menu : {m_popup, m_title})
        if (menu)
            if (auto *a = menu->findChild<QAction *>(name))
                return a;
    return nullptr;
}

int OrderDesk::markerLeft() const { return m_marker->x(); }

int OrderDesk::frameLeft(const QString &shape) const
{
    // -1 when the selector is gone or holds no QueueShape of that name.
    const QWidget *frame = m_selector ? m_selector->findChild<QueueShape *>(shape) : nullptr;
    return frame ? frame->x() : -1;
}

// --- showing the queues ---------------------------------------------------------------------

void OrderDesk::moveMarker(const QString &frame)
{
    const int left = frameLeft(frame);
    // An unknown frame leaves the marker where it is; its vertical position never changes.
    if (left >= 0)
        m_marker->move(left, m_marker->y());
}

void OrderDesk::setPage(int index)
{
    // An index without a page leaves the shown page unchanged.
    if (QWidget *p = page(index))
        m_main.pages()->setCurrentWidget(p);
}

void OrderDesk::setFilter(HubDataset *dataset, const QString &where)
{
    QString error;
    // A failed filter is reported to the user; nothing is thrown.
    if (!dataset->setFilter(where, &error))
        Application::showError(error);
}

void OrderDesk::fillTree(QTreeWidget *tree, const QString &root)
{
    guarded([&] {
        const QStringList times = printTimes();
        // The tree is cleared and rebuilt only when print times exist, with one root and each time
        // as its child. Otherwise the old items stay.
        if (!times.isEmpty()) {
            tree->clear();
            auto *top = new QTreeWidgetItem(tree, {root});
            for (const QString &time : times)
                new QTreeWidgetItem(top, {time});
        }
    });
    // Called outside guarded, so the tree is expanded even when the fill failed.
    tree->expandAll();
}

void OrderDesk::Label2Click()
{
    moveMarker(QStringLiteral("Shape4"));
    setPage(PaidPage);
    // addressChange reads currentPage(), so it must follow setPage; called earlier, it would
    // restore the previous page's layouts.
    addressChange();
    if (m_hooks.clearPaidFilters) {
        guarded(m_hooks.clearPaidFilters);
    } else {
        setFilter(m_hub.trades, QString());
        setFilter(m_hub.MemTableEh1, BaseFilters::ts1);
    }
    // Skipped only while start() defers the check tree to the first frame.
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
    // The root caption is the page's treeRoot from Sheets.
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
    // Cleared so that tlist2 lists every line until orderCellClick filters it to one order.
    setFilter(m_hub.tradelist, QString()); // every line until an order is clicked
    moveMarker(QStringLiteral("Shape8"));
    setPage(AllPage);
    addressChange();
    fillTree(tree(QStringLiteral("tq3")), QString::fromUtf8(Sheets[AllPage].treeRoot));
    // tq1 is looked up by name, and a tree that is absent is skipped.
    for (const char *name : {"tq3", "tq1"})
        if (QTreeWidget *t = tree(QString::fromLatin1(name)))
            t->expandAll();
    Q_EMIT currentOrderChanged();
    Q_EMIT pageShown(AllPage);
}

void OrderDesk::Label9Click()
{
    // No filter or layout work here; the manual waybill page does that on pageShown(ManualPage).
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
    // N3 and N9 are re-enabled to match the new page.
    updateActions();
}

void OrderDesk::restoreLayouts()
{
    // An unreadable ini is reported, and the grids are still restored section by section.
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
    // Each dataset is sorted on its own; a failure shows its error and the loop goes on with the
    // rest.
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
    // Both datasets sit over the trades table, so the row id locates the same order in trades.
    m_hub.trades->locate(QStringLiteral("id"), memory->rowId(row));
    m_copyField = field;
}

void OrderDesk::orderCellClick(OrderGrid *g, int row, const QString &field)
{
    const HubDataset *trades = m_hub.trades;
    setFilter(m_hub.area, areaFilter(trades->value(row, QStringLiteral("area_id")).toString(), false));
    setFilter(m_hub.tradelist, linesFilter(trades->value(row, QStringLiteral("tid")).toString()));
    m_copyField = field;
    // Only page 4's grid has the status line.
    if (g->objectName() == QLatin1String("tall"))
        m_label3->setText(statusLine(trades->rowValues(row)));
}

// --- commands -------------------------------------------------------------------------------

void OrderDesk::mark(bool on)
{
    const int shown = currentPage();
    const QString field = markField(shown);
    HubDataset *dataset = pageDataset(shown);
    // Returns on pages without a mark field or without a dataset, for example page 1 or -1.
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
        // Read from the memory copy and then located in trades, so trades follows even when its
        // filter hides the order.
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
    // Nothing happens without the hook or without a current order.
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
    // On failure, the ini problem text is shown when there is one; otherwise the message names the
    // ini path.
    if (saved)
        prompts().msgok(QStringLiteral("表格样式保存完毕"), QStringLiteral("表格布局保存"));
    else if (!problem.isEmpty())
        prompts().msgok(QStringLiteral("表格样式没有保存：") + problem, QStringLiteral("表格布局保存"));
    else
        prompts().msgok(QStringLiteral("表格样式没有保存：无法写入 ") + Paths::mainIni(), QStringLiteral("表格布局保存"));
}

void OrderDesk::N35Click()
{
    // The section depends on the page and on the last grid whose corner was pressed. When it is
    // empty nothing is erased, but the message and the close still follow.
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
    // The entry is removed when the control is destroyed, so the hash keeps no key for a dead
    // object.
    connect(control, &QObject::destroyed, this, [this](QObject *gone) { m_statusHints.remove(gone); });
}

bool OrderDesk::eventFilter(QObject *watched, QEvent *event)
{
    // While a hint is shown, other StatusTip events to the main window are swallowed, so they
    // cannot overwrite the hint.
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
    // Every event is still passed on, so the controls behave as usual.
    return QObject::eventFilter(watched, event);
}
