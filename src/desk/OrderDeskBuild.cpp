/*
 * Builds the order desk's widgets once: a row of queue frames and labels with a coloured marker
 * behind them, one page per sheet with a fixed left column and a grid column, the two pop-up
 * menus, and then the binding of every named grid to a hub dataset and to the desk's handlers.
 * buildPages creates the grids under the names that wireGrids later looks up through grid(), and
 * wireGrids hands out m_popup and m_title, so it needs the pages and the menus built first. The
 * queue labels, not the tab bar, choose the page.
 */
#include "desk/OrderDesk.h"

#include "core/data/DataHub.h"
#include "core/shell/MainWindow.h"
#include "desk/OrderDeskPages.h"
#include "desk/OrderGrid.h"
#include "desk/QueueGrids.h"
#include "desk/QueueSelector.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

// Building the desk once, in the constructor; OrderDesk.cpp holds what it does afterwards (queue
// switching, clicks in the grids, commands).

using namespace QueueRules;
using OrderDeskPages::Sheet;
using OrderDeskPages::Sheets;

namespace {

// The queue selector: labels over their frames, left to right.
struct Queue
{
    // The object name of the QueueLabel; buildSelector finds the label again by this name to
    // connect its click.
    const char *label;
    const char *caption;
    // The object name of the QueueShape drawn around the label.
    const char *frame;
};
// The order is the on-screen order left to right, must match the clicks list in buildSelector
// entry for entry, and the last entry is the one given a context menu.
const Queue Queues[] = {
    {"Label2", "已付款未打印订单", "Shape4"}, {"Label4", "购物明细未打印订单", "Shape6"},
    {"Label6", "已打印未发货订单", "Shape7"}, {"Label7", "全部订单", "Shape8"},
    {"Label9", "填写快递打印", "Shape9"},
};
constexpr int QueueCount = int(std::size(Queues));
// Frame i starts at x = 2 + FrameStep * i, so the third frame (i = 2) starts at 2 + 268 = 270.
constexpr int FrameStep = 134; // frames 131 wide, 3 apart
constexpr QSize FrameSize{131, 35};
constexpr QSize LabelSize{128, 30};
// The marker is 3 pixels taller than a frame; the frames sit at y 1, so it shows above and below
// them.
constexpr QSize MarkerSize{131, 38};

// Fills a frame while the pointer is over its label; leaving sets an invalid colour, which clears
// the fill again.
const QColor HoverFill(0xFF, 0x80, 0x80);

} // namespace

// --- building: the queue selector, the pages, the menus and the grids' wiring ---------------

void OrderDesk::buildSelector()
{
    QWidget *panel = m_main.queuePanel();
    auto *selector = new QWidget(panel);
    selector->setObjectName(QStringLiteral("queueSelector"));
    // Room for one more step than there are queues: 2 + 134 * 6 = 806 pixels, so the marker's
    // starting slot right of the last frame fits inside the selector.
    selector->setFixedSize(2 + FrameStep * (QueueCount + 1), MarkerSize.height());
    // Created first, so it lies beneath the frames and labels; at first it stands right of them.
    m_marker = new QueueShape(QStringLiteral("Shape5"), QColor(0xFF, 0x80, 0xC0), Qt::white, selector);
    // x = 2 + 134 * 5 = 672, past the last frame, which ends at 2 + 134 * 4 + 131 = 667.
    m_marker->setGeometry(QRect(QPoint(2 + FrameStep * QueueCount, 0), MarkerSize));
    for (int i = 0; i < QueueCount; ++i) {
        const Queue &q = Queues[i];
        auto *frame = new QueueShape(QString::fromLatin1(q.frame), Qt::gray, QColor(), selector);
        frame->setGeometry(QRect(QPoint(2 + FrameStep * i, 1), FrameSize));
        auto *label = new QueueLabel(QString::fromLatin1(q.label), QString::fromUtf8(q.caption), selector);
        // The label sits 1 pixel right of and 2 pixels below its frame's corner; at 128 by 30 it
        // stays inside the 131 by 35 frame.
        label->setGeometry(QRect(frame->geometry().topLeft() + QPoint(1, 2), LabelSize));
        // The frame is the connection's context, so the hover handlers go away together with the
        // frame.
        connect(label, &QueueLabel::entered, frame, [frame] { frame->setFill(HoverFill); });
        connect(label, &QueueLabel::left, frame, [frame] { frame->setFill(QColor()); });
        // Only the last queue's frame (Shape9) answers a right click.
        if (i == QueueCount - 1) {
            frame->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(frame, &QWidget::customContextMenuRequested, this, &OrderDesk::Shape9ContextPopup);
        }
    }
    // Handler i serves Queues[i]; adding a queue means adding its handler here at the same
    // position, or at(i) runs past the end of this list.
    const QList<void (OrderDesk::*)()> clicks{&OrderDesk::Label2Click, &OrderDesk::Label4Click,
                                              &OrderDesk::Label6Click, &OrderDesk::Label7Click,
                                              &OrderDesk::Label9Click};
    for (int i = 0; i < QueueCount; ++i) {
        // Looked up by the object name set above, since the creating loop kept no pointers to the
        // labels.
        auto *label = selector->findChild<QueueLabel *>(QString::fromLatin1(Queues[i].label));
        const auto click = clicks.at(i);
        // The member pointer is captured by value and called on this desk when the label is
        // clicked.
        connect(label, &QueueLabel::clicked, this, [this, click] { (this->*click)(); });
    }
    // The selector goes first in the panel's row only when the panel's layout is a box layout;
    // otherwise it stays an unmanaged child of the panel.
    if (auto *row = qobject_cast<QBoxLayout *>(panel->layout()))
        row->insertWidget(0, selector);
    m_selector = selector;
}

void OrderDesk::buildPages()
{
    QTabWidget *pages = m_main.pages();
    pages->setTabPosition(QTabWidget::South);
    pages->tabBar()->hide(); // the queue labels choose the page
    // Every page adds exactly one entry to m_pages, m_leftColumns, m_toolRows and m_gridColumns,
    // so all four can be indexed by page number.
    for (int i = 0; i < PageCount; ++i) {
        const Sheet &sheet = Sheets[i];
        auto *page = new QWidget(pages);
        page->setObjectName(QString::fromLatin1(sheet.name));
        m_pages << page;
        pages->addTab(page, QString::fromUtf8(sheet.caption));
        // The manual page gets empty placeholders to keep that indexing; its layouts must not be
        // used, and addGrid must never be called for it.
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
        // Every left column is 180 pixels wide, whether or not it holds a tree.
        left->setFixedWidth(180);
        auto *leftColumn = new QVBoxLayout(left);
        leftColumn->setContentsMargins(2, 2, 2, 2);
        // A tree is built only where the sheet names one, and it takes all the left column's
        // height.
        if (sheet.tree) {
            auto *tree = new QTreeWidget(left);
            tree->setObjectName(QString::fromLatin1(sheet.tree));
            tree->setHeaderHidden(true);
            tree->setColumnCount(1);
            leftColumn->addWidget(tree, 1);
        }
        row->addWidget(left);
        // The tool row is added first, so it sits above every grid that addGrid later appends to
        // this column.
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

    // Grids stack in the order of these calls; stretch 1 lets a grid take the spare height, while
    // stretch 0 keeps it at its own size hint.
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
    // The standard information icon of the page's style, drawn at 16 by 16 pixels.
    picture->setPixmap(all->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    auto *label14 = new QLabel(QStringLiteral("当前订单状态显示>>>"), all);
    label14->setObjectName(QStringLiteral("Label14"));
    m_label3 = new QLabel(all);
    m_label3->setObjectName(QStringLiteral("Label3"));
    // Plain text, so an order value holding markup is shown as typed rather than read as rich
    // text.
    m_label3->setTextFormat(Qt::PlainText); // order values
    QFont bold = m_label3->font();
    bold.setBold(true);
    m_label3->setFont(bold);
    QHBoxLayout *status = m_toolRows.at(AllPage);
    status->addWidget(picture);
    status->addWidget(label14);
    // The status value takes all the width the icon and its caption leave in the tool row.
    status->addWidget(m_label3, 1);
    addGrid(AllPage, "tall", 1);
    // A raised, centred caption placed between the order grid tall and the lines grid tlist2 below
    // it.
    auto *caption = new QLabel(QStringLiteral("订单详情"), all);
    caption->setObjectName(QStringLiteral("tlist2caption"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setFrameStyle(QFrame::Panel | QFrame::Raised);
    caption->setMinimumHeight(22);
    m_gridColumns.at(AllPage)->addWidget(caption);
    addGrid(AllPage, "tlist2", 0);

    // Switching pages refreshes the enabled state of the menu actions.
    connect(pages, &QTabWidget::currentChanged, this, &OrderDesk::updateActions);
}

void OrderDesk::buildMenus()
{
    // Each action is owned by its menu and named so it can be found by object name; returning it
    // lets the caller connect it in the same expression.
    auto add = [](QMenu *menu, const char *name, const char *caption) {
        auto *a = new QAction(QString::fromUtf8(caption), menu);
        a->setObjectName(QString::fromLatin1(name));
        menu->addAction(a);
        return a;
    };
    // Both menus are parented to the main window, so they are deleted together with it.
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
    // The route is called only when the main window has set one; otherwise the command does
    // nothing.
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
    // Run once here so the actions start out in the state that fits the current page.
    updateActions();
}

void OrderDesk::wireGrids()
{
    HubDataset *trades = m_hub.trades;
    HubDataset *memory = m_hub.MemTableEh1;
    HubDataset *lines = m_hub.tradelist;
    // Several grids share one dataset: mylist, mysend and tall all show trades, and tlist and
    // tlist2 both show tradelist.
    const QList<std::pair<const char *, HubDataset *>> bound{
        {"toptrades", memory}, {"area", m_hub.area}, {"mylist", trades}, {"tlist", lines},
        {"mysend", trades},    {"tall", trades},     {"tlist2", lines},
    };
    for (const auto &[name, dataset] : bound) {
        OrderGrid *g = grid(QString::fromLatin1(name));
        g->setDataset(dataset);
        // Every bound grid except area gets the column layout menu behind its corner button.
        if (g->objectName() != QLatin1String("area"))
            g->setCornerMenu(m_title);
    }

    OrderGrid *top = grid(QStringLiteral("toptrades"));
    // Only toptrades shows a footer row of totals.
    top->setFooterVisible(true);
    // The names are read from prmoudle each time the lambda runs, so the drop-down follows that
    // dataset's current rows.
    top->setLookupItems([this] {
        QStringList names;
        const HubDataset *templates = m_hub.prmoudle;
        for (int r = 0; r < templates->rowCount(); ++r)
            names << templates->value(r, QStringLiteral("printmoudle")).toString();
        return names;
    });
    connect(top, &OrderGrid::cellClicked, this, &OrderDesk::toptradesCellClick);
    // The clicked row is read from MemTableEh1, the dataset this grid was bound to above, so view
    // row and dataset row agree.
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

    // These four order grids get row colouring from the settings and share the one pop-up menu.
    for (const char *name : {"toptrades", "mylist", "mysend", "tall"}) {
        OrderGrid *g = grid(QString::fromLatin1(name));
        g->setRowColouring(true, m_settings);
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint &pos) {
            // The actions are brought up to date just before showing, so they fit the grid and row
            // the menu was opened over.
            updateActions();
            m_popup->popup(g->viewport()->mapToGlobal(pos));
        });
    }
    for (const char *name : {"mylist", "tall"}) {
        OrderGrid *g = grid(QString::fromLatin1(name));
        connect(g, &OrderGrid::cellClicked, this, [this, g](int row, const QString &field) { orderCellClick(g, row, field); });
    }
    // Each of these grids records its object name in m_lastCorner when its corner button is
    // pressed.
    for (const char *name : {"mylist", "tlist", "tall", "tlist2"})
        connect(grid(QString::fromLatin1(name)), &OrderGrid::cornerPressed, this,
                [this](OrderGrid *g) { m_lastCorner = g->objectName(); });

    // Title clicks: the first queue sorts both datasets over the orders.
    const QList<std::pair<const char *, QList<HubDataset *>>> sorted{
        {"toptrades", {trades, memory}}, {"mylist", {trades}}, {"mysend", {trades}},
        {"tall", {trades}},              {"tlist", {lines}},  {"tlist2", {lines}},
    };
    // clickTitle emits either the field name or the field name followed by DESC, and sortBy
    // receives that text for each listed dataset; targets is copied into the lambda so it outlives
    // this loop.
    for (const auto &[name, datasets] : sorted) {
        const QList<HubDataset *> targets = datasets;
        connect(grid(QString::fromLatin1(name)), &OrderGrid::titleSortClicked, this,
                [this, targets](const QString &order) { sortBy(targets, order); });
    }
}
