#pragma once

#include "desk/QueueRules.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

class DataHub;
class HubDataset;
class MainWindow;
class OrderGrid;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QTreeWidget;
class QVBoxLayout;
class QWidget;
class QueueShape;
class Settings;

// The order queues of the main window. Built by the app right after the data hub (and the live
// settings); lives until the main window goes. It fills:
//
//   - MainWindow::queuePanel() with the queue selector: the labels Label2 "已付款未打印订单",
//     Label4 "购物明细未打印订单", Label6 "已打印未发货订单", Label7 "全部订单" and Label9
//     "填写快递打印" over their frames Shape4, Shape6, Shape7, Shape8, Shape9, and the marker
//     Shape5 that moves under the label of the page shown;
//   - MainWindow::pages() (object name "address", tabs hidden) with the five pages below;
//   - the order menu PopupMenu1 and the layout menu "title" (children of the main window, so
//     MainWindow::action() finds their items too);
//   - ShellRoutes::deleteOrders (the toolbar's 删除, SpeedButton3Click). The menu items Express1
//     and Save1 and a double click on the range grid `area` run the shell's deliveryAreas and
//     healthCheck routes.
//
// Pages (QueueRules::PaidPage ... AllPage), each a QWidget named as listed:
//
//   index  sheet  caption         left column  tool row      grids, top to bottom (dataset)
//   0      t0     快递单打印队列   empty        -             toptrades (MemTableEh1), area (area)
//   1      tt1    填写快递单       the page has no layout: the manual waybill page sets its own
//   2      t2     未打印清单       mylisttime   -             mylist (trades), tlist (tradelist)
//   3      t3     t3              send1        -             mysend (trades)
//   4      t4     t4              tq3          status line   tall (trades), "订单详情", tlist2 (tradelist)
//
// How a later part attaches its controls to a page:
//
//   - leftColumn(page) is the vertical layout of the page's left column (pages 0, 2, 3, 4; 180
//     pixels wide). On pages 2, 3 and 4 it holds the page's print-time tree, which takes the free
//     height. Put captions and filters around it with insertWidget(indexOf(tree), ...) and
//     insertWidget(indexOf(tree) + 1, ...); page 0's column is empty (filters and Tin go there).
//   - toolRow(page) is a horizontal strip above the page's first grid, taking no room until
//     something is added (page 3's shipping strip, page 4's search box). On page 4 it holds the
//     status line: a picture, Label14 "当前订单状态显示>>>" and the bold Label3.
//   - gridColumn(page) is the vertical layout holding the tool row and the grids; addWidget puts
//     a control below the grids (page 3's error panel).
//   - Grid signals are there to connect to: OrderGrid::cellClicked of mysend belongs to the
//     shipping page, which also edits mysend's printmoudle and prnum.
//
// Queue switches: LabelNClick() run the steps of each queue (marker, page, base filter of
// BaseFilters.h, layout restore, print-time tree), then emit pageShown(page); Label9Click only
// shows page 1 and moves the marker, and the manual waybill page does the rest on
// pageShown(ManualPage). Label2Click is public for the order download, which runs it. Filters go
// only to the windowed datasets (MemTableEh1 on page 0, trades on pages 2-4, tradelist), so a
// switch costs one id query per dataset, whatever the number of orders.
//
// Current order: page 0's is the current row of MemTableEh1, every other page's the current
// row of trades (both over the trades table, so the row id names the same order). A click in a
// grid makes the clicked row current; on page 0 it also locates trades on the order and filters
// `area` to its district, before a double click opens the order detail. currentOrderChanged()
// follows the current order.
class OrderDesk : public QObject
{
    Q_OBJECT
public:
    using Page = QueueRules::Page;

    // What the order desk calls in other parts of the program; an empty hook does nothing (or
    // the default said below). Set them once, after building the desk: desk.hooks().x = ...
    struct Hooks
    {
        // Refills the province and express-type filter lists (filterExecute). The first of the
        // desk's steps when the database opens, before the layouts.
        std::function<void()> filterExecute;
        // Step 3 of Label2Click: clears page 0's filter controls and filters (ts1Click). Empty:
        // MemTableEh1 gets the base filter ts1 and trades none.
        std::function<void()> clearPaidFilters;
        // Step 4 of Label2Click: refills the check tree Tin.
        std::function<void()> refillCheckTree;
        // A double click on toptrades: the order detail dialog on that order (modal).
        std::function<void(qint64 rowId, const QString &tid)> openOrderDetail;
        // N39 "刷新订单": fetches the memos of one buyer's orders.
        std::function<void(const QString &buyerNick)> refreshMemos;
    };

    struct CurrentOrder
    {
        qint64 rowId = -1; // rowid of trades; -1: no order
        QString tid;
        bool isValid() const { return rowId >= 0; }
    };

    // Builds everything listed above and registers the desk's three connection steps (lists,
    // the six layouts, Label2Click), which run each time the database opens from then on.
    // settings gives the row colours; it may be nullptr (no colours).
    OrderDesk(MainWindow &main, DataHub &hub, const Settings *settings, QObject *parent = nullptr);
    // Takes the pages, the selector, the menus and the delete route back out of the main window.
    ~OrderDesk() override;

    Hooks &hooks() { return m_hooks; }

    // The database was opened before the desk existed: runs the three connection steps now
    // (when it is open), each on its own with its errors swallowed. The app calls it once,
    // after the parts built with the desk have set their hooks and added their controls. While
    // the main window is not yet shown, the lists and the check tree follow its first frame.
    void start();

    // --- pages
    int currentPage() const;
    QWidget *page(int index) const;
    QVBoxLayout *leftColumn(int page) const;  // nullptr for page 1
    QHBoxLayout *toolRow(int page) const;     // nullptr for page 1
    QVBoxLayout *gridColumn(int page) const;  // nullptr for page 1

    // --- grids, by name: toptrades, area, mylist, tlist, mysend, tall, tlist2
    OrderGrid *grid(const QString &name) const;
    // The grid the page's commands act on: toptrades, -, mylist, mysend, tall (nullptr on page 1).
    OrderGrid *pageGrid(int page) const;
    // The dataset behind pageGrid: MemTableEh1 on page 0, trades on the others.
    HubDataset *pageDataset(int page) const;
    // The selected orders of the page's grid as row ids in view order (empty on page 1).
    QList<qint64> selectedRowIds(int page) const;

    // A tree on the pages by name: the print-time trees built here, mylisttime (page 2), send1
    // (page 3) and tq3 (page 4), and those the filters add (Tin, tq1).
    QTreeWidget *tree(const QString &name) const;
    QLabel *statusLabel() const { return m_label3; } // page 4's Label3

    // --- the current order (see above)
    CurrentOrder currentOrder() const;
    // The current order's whole row (stored columns); empty without one.
    QVariantMap currentOrderValues() const;

    // --- menus: PopupMenu1 (toptrades, mylist, mysend, tall) and "title" (the grids' corner).
    // N40, N9 and N3 are left for the batch-edit dialog to connect; N3 is enabled only on page 3
    // and N9 only on page 4.
    QMenu *popupMenu() const;
    QMenu *titleMenu() const;
    QAction *action(const QString &name) const;

    // The name of the grid whose corner was pressed last among mylist, tlist, tall and tlist2;
    // empty until one is.
    QString lastCornerGrid() const { return m_lastCorner; }
    // The field of the last clicked cell, which N37 copies; empty until a click.
    QString copyField() const { return m_copyField; }
    // For the grids whose clicks a page handles itself (mysend).
    void setCopyField(const QString &field) { m_copyField = field; }

    // The status-bar hint of the filter labels (ts1, ts2, Label15: "清除订单筛选条件"; ts3:
    // "发货错误订单"): while the pointer is over control the status bar shows text and no
    // other hints; leaving it empties the bar and lets hints show again.
    void attachStatusHint(QWidget *control, const QString &text);

    // The marker's left edge and a frame's (-1 for an unknown frame).
    int markerLeft() const;
    int frameLeft(const QString &shape) const;

public Q_SLOTS:
    // The queue labels: show pages 0, 2, 3, 4 and 1 in their steps, then emit pageShown.
    void Label2Click();
    void Label4Click();
    void Label6Click();
    void Label7Click();
    void Label9Click();
    // Restores the layouts of the shown page's grids (also N3/N9's enabling).
    void addressChange();
    // Restores all six layouts in the order of QueueRules::sections().
    void restoreLayouts();

    void N33Click();            // 选中阴影行: mark the selected orders of the page
    void N34Click();            // 取消阴影行: unmark them
    void SpeedButton3Click();   // 删除: ask, then delete the selected orders of the page
    void N36Click();            // 复制收货信息 (also run by the order detail dialog)
    void N37Click();            // 复制单元格
    void N39Click();            // 刷新订单
    void N31Click();            // 保存表格布局
    void N35Click();            // 恢复系统默认: erase one section and close the main window
    void Shape9ContextPopup();  // the marker goes under Shape9

Q_SIGNALS:
    // After a queue label showed its page (all steps done).
    void pageShown(int page);
    void currentOrderChanged();

private:
    void buildSelector();
    void buildPages();
    void buildMenus();
    void wireGrids();
    void setPage(int index);
    void moveMarker(const QString &frame);
    void fillTree(QTreeWidget *tree, const QString &root);
    void filterLists();
    void listsAfterFirstFrame();
    void sortBy(const QList<HubDataset *> &datasets, const QString &order);
    void setFilter(HubDataset *dataset, const QString &where);
    void toptradesCellClick(int row, const QString &field);
    void orderCellClick(OrderGrid *grid, int row, const QString &field);
    void mark(bool on);
    void updateActions();
    bool eventFilter(QObject *watched, QEvent *event) override;

    MainWindow &m_main;
    QPointer<MainWindow> m_mainAlive;
    DataHub &m_hub;
    const Settings *m_settings;
    Hooks m_hooks;

    QPointer<QWidget> m_selector;
    QList<QPointer<QWidget>> m_pages;
    QList<QVBoxLayout *> m_leftColumns;
    QList<QHBoxLayout *> m_toolRows;
    QList<QVBoxLayout *> m_gridColumns;
    QPointer<QMenu> m_popup;
    QPointer<QMenu> m_title;
    QueueShape *m_marker = nullptr;
    QLabel *m_label3 = nullptr;

    QString m_lastCorner;
    QString m_copyField;
    QHash<QObject *, QString> m_statusHints;
    bool m_hintsOff = false;
    bool m_checkTreeLater = false; // start(): the check tree comes with the lists, after the first frame
};
