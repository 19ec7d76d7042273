/*
 * Drives OrderDesk on a real MainWindow over a seeded SQLite database. The Desk fixture inserts
 * orders of every queue, starts the hub, builds the window and the desk, and waits until the
 * window is exposed. Tests then click queue labels, grid cells and titles and trigger named
 * actions and hooks. They check the hub datasets' filters and sorts, the trades and tradelist
 * rows, the prompts recorded in scripted and the grid sections of the main ini file.
 * QueueRules::statusLine is also checked alone on hand-built rows.
 */
#include "core/data/DataHub.h"
#include "core/data/DatabaseMaintenance.h"
#include "core/Paths.h"
#include "core/shell/MainWindow.h"
#include "desk/BaseFilters.h"
#include "desk/GridLayout.h"
#include "desk/OrderDesk.h"
#include "desk/OrderGrid.h"
#include "desk/QueueRules.h"
#include "desk/QueueSelector.h"
#include "support/LogCapture.h"
#include "support/TestHub.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

const QString Paid = QStringLiteral("买家已付款");
const QString Closed = QStringLiteral("交易关闭");

// Orders of every queue, two lines each:
//   T1..T5  paid, not printed (page 0; T1 in district 990101, T2 with a 3-character area id)
//   P1, P2  paid, printed, not shipped (pages 2 and 3), printed at two times stored out of order
//   C1      closed (page 4 only); demo, the manual waybill's placeholder (no page)
//   0012    a paid order whose number reads as the number 12, beside an order "12" closed
struct Desk : TestHub
{
    // Declared before desk and reset after it in the destructor, because the desk is built on
    // *main.
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<OrderDesk> desk;

    // Rows are inserted before start() so the hub loads them. Clicks need an exposed window, so a
    // window that never shows stops the run.
    Desk()
    {
        // Inserts one order with fixed receiver data and pay time, then its two lines. printed
        // becomes alprintstatus, and printtime may be null.
        auto order = [](const QString &tid, const QString &status, const QString &area, int printed,
                        const QVariant &printtime) {
            TestDatabase::run(QStringLiteral("insert into trades (tid, status, buyer_nick, receiver_name, receiver_mobile,"
                                             " receiver_state, receiver_city, receiver_district, receiver_address,"
                                             " receiver_zip, area_id, alprintstatus, printtime, pay_time, prlog)"
                                             " values (?,?,?,?,'13800000000','浙江省','杭州市','西湖区','文三路1号',"
                                             "'310000',?,?,?,'2024-05-01 08:00:00','')"),
                              {tid, status, QStringLiteral("买家") + tid, QStringLiteral("收件人") + tid, area, printed,
                               printtime});
            // Two lines per order: the eleven orders give the 22 lines that page 4's line grid
            // shows before any click.
            for (int l = 1; l <= 2; ++l)
                TestDatabase::run(QStringLiteral("insert into tradelist (tid, title, status) values (?,?,?)"),
                                  {tid, QStringLiteral("商品%1").arg(l), status});
        };
        // T1 gets 990101, which has kdarea rows; T2 to T5 get the three-character 888.
        for (int i = 1; i <= 5; ++i)
            order(QStringLiteral("T%1").arg(i), Paid, i == 1 ? QStringLiteral("990101") : QStringLiteral("888"), 0, {});
        order(QStringLiteral("P1"), Paid, QStringLiteral("990101"), 1, QStringLiteral("2024-05-02 09:30:00"));
        order(QStringLiteral("P2"), Paid, QStringLiteral("990101"), 1, QStringLiteral("2024-05-01 10:00:00"));
        order(QStringLiteral("C1"), Closed, QString(), 0, {});
        order(QStringLiteral("demo"), QString(), QString(), 0, {});
        // 0012 and 12 are equal as numbers, so a tid compared as a number would mix their lines.
        order(QStringLiteral("0012"), Paid, QStringLiteral("990101"), 0, {});
        order(QStringLiteral("12"), Closed, QString(), 0, {});
        // The two coverage rows the area grid shows once T1 is clicked.
        TestDatabase::run(QStringLiteral("insert into kdarea (area_id, code, cover) values"
                                         " ('990101', 'YTO', '全境'), ('990101', 'STO', '城区')"));
        start();
        main = std::make_unique<MainWindow>();
        desk = std::make_unique<OrderDesk>(*main, *hub, nullptr);
        desk->start();
        main->show();
        if (!QTest::qWaitForWindowExposed(main.get()))
            qFatal("main window not shown");
    }
    ~Desk()
    {
        desk.reset();
        main.reset();
    }

    OrderGrid *grid(const char *name) const { return desk->grid(QString::fromLatin1(name)); }
    // mouseClick with no position clicks the label's centre.
    void click(const char *label) const
    {
        auto *l = main->findChild<QLabel *>(QString::fromLatin1(label));
        QTest::mouseClick(l, Qt::LeftButton);
    }
    // Finds the column by field name, scrolls the cell into view so visualRect lies inside the
    // viewport, then clicks its centre.
    void clickCell(const char *gridName, int row, const char *field) const
    {
        OrderGrid *g = grid(gridName);
        const QModelIndex index = g->model()->index(row, g->columnOf(QString::fromLatin1(field)));
        g->scrollTo(index);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(index).center());
    }
    // Selects rows of a grid as Ctrl+clicks would.
    void select(const char *gridName, const QList<int> &rows) const
    {
        OrderGrid *g = grid(gridName);
        // Selecting through the selection model leaves the current index, and so the current
        // order, where it was.
        g->clearSelection();
        for (const int r : rows)
            g->selectionModel()->select(g->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Returns the first row holding that tid in the dataset's current filter and sort, or -1 when
    // none does.
    int rowOf(const HubDataset *d, const QString &tid) const
    {
        for (int r = 0; r < d->rowCount(); ++r)
            if (d->value(r, QStringLiteral("tid")).toString() == tid)
                return r;
        return -1;
    }
    QAction *action(const char *name) const { return desk->action(QString::fromLatin1(name)); }
    // Runs a raw where clause on trades and returns the tids sorted by tid, so they compare with
    // literal lists.
    static QStringList tidsWhere(const QString &where)
    {
        QStringList out;
        QSqlQuery q(QStringLiteral("select tid from trades where ") + where + QStringLiteral(" order by tid"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // Flattens two levels: top items as they are, and their children indented by two spaces.
    static QStringList nodes(const QTreeWidget *tree)
    {
        QStringList out;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *top = tree->topLevelItem(i);
            out << top->text(0);
            for (int c = 0; c < top->childCount(); ++c)
                out << QStringLiteral("  ") + top->child(c)->text(0);
        }
        return out;
    }
};

} // namespace

class TestOrderDesk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void statusLine_data()
    {
        QTest::addColumn<QString>("payTime");
        QTest::addColumn<QString>("prlog");
        // The pay time counts as paid from six characters up, as the rows below pin.
        QTest::addColumn<int>("stages"); // bits: waybill printed, list printed, shipped
        QTest::addColumn<QString>("expected");
        const QString paid = QStringLiteral("2024-05-01 08:00:00");
        QTest::newRow("paid, checked") << paid << "同一买家多个地址" << 0 << "同一买家多个地址";
        // With no note, the order's status shows.
        QTest::newRow("paid, nothing else: the status") << paid << "" << 0 << "买家已付款";
        // Unpaid takes precedence over the note.
        QTest::newRow("unpaid") << "" << "同一买家多个地址" << 0 << "订单尝未付款";
        QTest::newRow("short pay time") << "12345" << "x" << 0 << "订单尝未付款";
        QTest::newRow("six characters count as paid") << "123456" << "x" << 0 << "x";
        // Stages replace both note and status and follow the bit order, each segment prefixed by
        // ---.
        QTest::newRow("every stage") << paid << "" << 7 << "---快递单已打印---发货单已打印---订单已发货";
        QTest::newRow("shipped only") << paid << "" << 4 << "---订单已发货";
    }
    void statusLine()
    {
        QFETCH(QString, payTime);
        QFETCH(QString, prlog);
        QFETCH(int, stages);
        QFETCH(QString, expected);
        // Bit 1 goes in as an int, bits 2 and 4 as bools.
        const QVariantMap order{{QStringLiteral("pay_time"), payTime},     {QStringLiteral("prlog"), prlog},
                                {QStringLiteral("alprintstatus"), stages & 1}, {QStringLiteral("prlist"), (stages & 2) != 0},
                                {QStringLiteral("sendstaus"), (stages & 4) != 0}, {QStringLiteral("status"), Paid}};
        QCOMPARE(QueueRules::statusLine(order), expected);
    }

    void selectorAndPages()
    {
        Desk d;
        QTabWidget *pages = d.main->pages();
        // The tab bar stays hidden; pages change through the queue labels.
        QVERIFY(!pages->tabBar()->isVisible());
        const QStringList sheets{"t0", "tt1", "t2", "t3", "t4"};
        const QStringList captions{"快递单打印队列", "填写快递单", "未打印清单", "t3", "t4"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(pages->widget(i)->objectName(), sheets.at(i));
            QCOMPARE(pages->tabText(i), captions.at(i));
            // page(i) returns the same widget the tab widget holds at index i.
            QCOMPARE(d.desk->page(i), pages->widget(i));
        }
        for (const char *name : {"Label2", "Label4", "Label6", "Label7", "Label9"}) {
            auto *label = d.main->queuePanel()->findChild<QLabel *>(QString::fromLatin1(name));
            QVERIFY(label);
            QCOMPARE(label->size(), QSize(128, 30));
            QCOMPARE(label->alignment(), Qt::AlignCenter);
        }
        for (const char *name : {"Shape4", "Shape6", "Shape7", "Shape8", "Shape9"})
            QCOMPARE(d.main->queuePanel()->findChild<QWidget *>(QString::fromLatin1(name))->size(), QSize(131, 35));
        QCOMPARE(d.main->queuePanel()->findChild<QWidget *>(QStringLiteral("Shape5"))->size(), QSize(131, 38));
        // Opening the database showed the first queue.
        QCOMPARE(d.desk->currentPage(), 0);
        QCOMPARE(d.desk->markerLeft(), d.desk->frameLeft(QStringLiteral("Shape4")));

        // Pointing at a label fills its frame; a context menu on Shape9 moves the marker there.
        auto *label4 = d.main->findChild<QueueLabel *>(QStringLiteral("Label4"));
        auto *shape6 = d.main->findChild<QueueShape *>(QStringLiteral("Shape6"));
        // Sent straight to the label, so no real pointer movement is needed.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(label4, &enter);
        // Label4's frame is Shape6: entering fills it, and leaving resets the fill to an invalid
        // colour.
        QCOMPARE(shape6->fill(), QColor(0xFF, 0x80, 0x80));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(label4, &leave);
        QVERIFY(!shape6->fill().isValid());
        QCOMPARE(d.main->findChild<QueueShape *>(QStringLiteral("Shape5"))->pen(), QColor(0xFF, 0x80, 0xC0));
        d.desk->Shape9ContextPopup();
        QCOMPARE(d.desk->markerLeft(), d.desk->frameLeft(QStringLiteral("Shape9")));
    }

    void queueLabelsShowTheirPages_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("memoryFilter");
        QTest::addColumn<QString>("tradesFilter");
        QTest::addColumn<QStringList>("shown"); // the orders of the page's grid
        // Page 0 shows the memory copy; the others show trades.
        const QStringList paid{"0012", "T1", "T2", "T3", "T4", "T5"};
        // Every row expects MemTableEh1 filtered by ts1; trades' filter depends on the page.
        QTest::newRow("paid") << "Label2" << 0 << "Shape4" << BaseFilters::ts1 << QString() << paid;
        QTest::newRow("lists") << "Label4" << 2 << "Shape6" << BaseFilters::ts1 << BaseFilters::ts2
                               << (QStringList(paid) << "P1" << "P2");
        QTest::newRow("shipping") << "Label6" << 3 << "Shape7" << BaseFilters::ts1 << BaseFilters::ts3
                                  << QStringList{"P1", "P2"};
        // Page 4 lists every order but the demo placeholder, closed ones included.
        QTest::newRow("all") << "Label7" << 4 << "Shape8" << BaseFilters::ts1 << BaseFilters::all
                             << (QStringList(paid) << "12" << "C1" << "P1" << "P2");
        // The manual page has no dataset, so no orders are listed and trades' filter is not
        // checked.
        QTest::newRow("manual") << "Label9" << 1 << "Shape9" << BaseFilters::ts1 << QString() << QStringList();
    }
    void queueLabelsShowTheirPages()
    {
        QFETCH(QString, label);
        QFETCH(int, page);
        QFETCH(QString, frame);
        QFETCH(QString, memoryFilter);
        QFETCH(QString, tradesFilter);
        QFETCH(QStringList, shown);
        Desk d;
        // Starting from page 4 makes every row a page change, except the all row, which shows that
        // re-clicking the current label still emits pageShown exactly once.
        d.click("Label7"); // from another page
        QSignalSpy pageShown(d.desk.get(), &OrderDesk::pageShown);
        d.click(qPrintable(label));
        QCOMPARE(pageShown.size(), 1);
        QCOMPARE(pageShown.first().first().toInt(), page);
        QCOMPARE(d.desk->currentPage(), page);
        QCOMPARE(d.main->pages()->currentWidget(), d.desk->page(page));
        QCOMPARE(d.desk->markerLeft(), d.desk->frameLeft(frame));
        // Compared against the constant with its surrounding whitespace removed.
        QCOMPARE(d.hub->MemTableEh1->filter(), memoryFilter.trimmed());
        if (page != 1)
            QCOMPARE(d.hub->trades->filter(), tradesFilter.trimmed());
        QStringList tids;
        // pageDataset is null for the manual page; otherwise the grid must show every dataset row.
        if (HubDataset *dataset = d.desk->pageDataset(page)) {
            for (int r = 0; r < dataset->rowCount(); ++r)
                tids << dataset->value(r, QStringLiteral("tid")).toString();
            QCOMPARE(d.desk->pageGrid(page)->model()->rowCount(), dataset->rowCount());
        }
        tids.sort();
        shown.sort();
        QCOMPARE(tids, shown);
        // The batch-edit items follow the page.
        QCOMPARE(d.action("N3")->isEnabled(), page == 3);
        QCOMPARE(d.action("N9")->isEnabled(), page == 4);
    }

    void allOrdersShowEveryLineUntilAnOrderIsClicked()
    {
        Desk d;
        d.click("Label7");
        OrderGrid *lines = d.grid("tlist2");
        QCOMPARE(lines->model()->rowCount(), 22); // every line, the placeholder's included
        const int row = d.rowOf(d.hub->trades, QStringLiteral("P1"));
        // Clicking an order in tall filters tradelist to that order and sets the status label and
        // current order.
        d.clickCell("tall", row, "buyer_nick");
        QCOMPARE(lines->model()->rowCount(), 2);
        QCOMPARE(d.hub->tradelist->value(0, QStringLiteral("tid")).toString(), QStringLiteral("P1"));
        // P1 is printed but has no list or shipping stage, so one segment shows.
        QCOMPARE(d.desk->statusLabel()->text(), QStringLiteral("---快递单已打印"));
        QCOMPARE(d.desk->currentOrder().tid, QStringLiteral("P1"));
        // The order "0012" shows its own lines, not those of order "12".
        d.clickCell("tall", d.rowOf(d.hub->trades, QStringLiteral("0012")), "tid");
        // The tid is quoted as text, so 0012 does not pull in the lines of order 12.
        QCOMPARE(d.hub->tradelist->filter(), QStringLiteral("tid='0012'"));
        QCOMPARE(lines->model()->rowCount(), 2);
        QCOMPARE(d.hub->tradelist->value(1, QStringLiteral("tid")).toString(), QStringLiteral("0012"));
    }

    void printTimeTreesListTimesAscendingAndKeepNodesWithoutAny()
    {
        Desk d;
        d.click("Label4");
        // Print times are listed ascending under 全部, although P1, with the later time, was
        // inserted first.
        const QStringList expected{"全部", "  2024-05-01 10:00:00", "  2024-05-02 09:30:00"};
        QTreeWidget *mylisttime = d.desk->tree(QStringLiteral("mylisttime"));
        QCOMPARE(Desk::nodes(mylisttime), expected);
        QVERIFY(mylisttime->topLevelItem(0)->isExpanded());
        d.click("Label6");
        // Page 3's tree has its own root caption.
        QCOMPARE(Desk::nodes(d.desk->tree(QStringLiteral("send1"))).first(), QStringLiteral("订单打印时间"));
        d.click("Label7");
        QCOMPARE(Desk::nodes(d.desk->tree(QStringLiteral("tq3"))), expected);

        // Without any print time the trees keep what they show.
        TestDatabase::run(QStringLiteral("update trades set printtime=null"));
        // Collapsed by hand so the reload below shows it expanded again.
        mylisttime->topLevelItem(0)->setExpanded(false);
        d.click("Label4");
        QCOMPARE(Desk::nodes(mylisttime), expected);
        QVERIFY(mylisttime->topLevelItem(0)->isExpanded());
    }

    void marksActOnThePageGrid()
    {
        Desk d;
        const HubDataset *memory = d.hub->MemTableEh1;
        // Nothing selected: nothing marked.
        d.grid("toptrades")->clearSelection();
        // With nothing selected, N33 marks nothing.
        d.action("N33")->trigger();
        QVERIFY(Desk::tidsWhere(QStringLiteral("printstatus=1")).isEmpty());
        // Three of the six rows of page 0 reach trades.
        d.select("toptrades", {d.rowOf(memory, QStringLiteral("T1")), d.rowOf(memory, QStringLiteral("T3")),
                               d.rowOf(memory, QStringLiteral("T5"))});
        d.action("N33")->trigger();
        QCOMPARE(Desk::tidsWhere(QStringLiteral("printstatus=1")), (QStringList{"T1", "T3", "T5"}));
        d.select("toptrades", {d.rowOf(memory, QStringLiteral("T3"))});
        d.action("N34")->trigger();
        QCOMPARE(Desk::tidsWhere(QStringLiteral("printstatus=1")), (QStringList{"T1", "T5"}));

        // Pages 2 and 3 mark their own column.
        d.click("Label4");
        d.select("mylist", {d.rowOf(d.hub->trades, QStringLiteral("P1"))});
        d.action("N33")->trigger();
        QCOMPARE(Desk::tidsWhere(QStringLiteral("sprlist=1")), QStringList{"P1"});
        d.click("Label6");
        d.select("mysend", {0, 1});
        d.action("N33")->trigger();
        QCOMPARE(Desk::tidsWhere(QStringLiteral("sends=1")), (QStringList{"P1", "P2"}));

        // Pages 4 and 1 mark nothing.
        for (const char *label : {"Label7", "Label9"}) {
            // The tall selection carries over to the manual page. Neither page marks or unmarks
            // anything, and no prompt appears.
            d.click(label);
            d.select("tall", {0, 1, 2, 3});
            d.action("N33")->trigger();
            d.action("N34")->trigger();
            QCOMPARE(Desk::tidsWhere(QStringLiteral("printstatus=1 or sprlist=1 or sends=1")),
                     (QStringList{"P1", "P2", "T1", "T5"}));
        }
        QVERIFY(d.scripted.shown.isEmpty());
    }

    void deleteAsksThenDeletesThePageSelection()
    {
        Desk d;
        // The question ends with six U+3000 characters, compared as part of the full text.
        const QString question = QStringLiteral("订单删除后如需查询请从新下载订单，确定删除订单？") + QString(6, QChar(0x3000));
        const int orders = TestDatabase::value(QStringLiteral("select count(*) from trades")).toInt();
        d.select("toptrades", {d.rowOf(d.hub->MemTableEh1, QStringLiteral("T2"))});
        // The scripted answer declines, so no row goes.
        d.scripted.answers = {false};
        d.main->action(QStringLiteral("SpeedButton3"))->trigger();
        QCOMPARE(d.scripted.shown.size(), 1);
        QCOMPARE(d.scripted.shown.first().text, question);
        QCOMPARE(d.scripted.shown.first().caption, QStringLiteral("订单删除提醒"));
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from trades")).toInt(), orders);

        // Accepting removes the order, its lines and its memory-copy row.
        d.scripted.answers = {true};
        d.main->action(QStringLiteral("SpeedButton3"))->trigger();
        QVERIFY(Desk::tidsWhere(QStringLiteral("tid='T2'")).isEmpty());
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from tradelist where tid='T2'")).toInt(), 0);
        QCOMPARE(d.hub->MemTableEh1->rowCount(), 5);

        // On page 4 the selection of tall goes; on page 1 nothing does.
        d.click("Label7");
        d.select("tall", {d.rowOf(d.hub->trades, QStringLiteral("C1"))});
        d.scripted.answers = {true};
        d.main->action(QStringLiteral("SpeedButton3"))->trigger();
        QVERIFY(Desk::tidsWhere(QStringLiteral("tid='C1'")).isEmpty());
        // This selection stays in tall while the manual page shows. Delete there removes nothing,
        // so only T2 and C1 are gone.
        d.select("tall", {0, 1});
        d.click("Label9");
        d.scripted.answers = {true};
        d.main->action(QStringLiteral("SpeedButton3"))->trigger();
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from trades")).toInt(), orders - 2);
    }

    void copyCommands()
    {
        Desk d;
        // T3's phone is blanked and the memory copy refreshed, so the copied text carries an empty
        // piece.
        TestDatabase::run(QStringLiteral("update trades set receiver_phone='' where tid='T3'"));
        QVERIFY(d.hub->MemTableEh1->refresh());
        QClipboard *clipboard = QGuiApplication::clipboard();
        d.clickCell("toptrades", d.rowOf(d.hub->MemTableEh1, QStringLiteral("T3")), "buyer_nick");
        d.action("N36")->trigger();
        // Name, mobile, phone, then state, city, district and address joined by spaces, then zip,
        // all separated by full-width commas.
        QCOMPARE(clipboard->text(), QStringLiteral("收件人T3，13800000000，，浙江省 杭州市 西湖区 文三路1号，310000"));
        QCOMPARE(d.scripted.shown.size(), 1);
        QCOMPARE(d.scripted.shown.first().text, Prompts::msgokText(QStringLiteral("买家收货信息已经复制成功！")));
        QCOMPARE(d.scripted.shown.first().caption, QStringLiteral("收货信息"));

        // The clicked cell, from the order the click located in trades.
        d.action("N37")->trigger();
        // N37 copies the clicked column's value from the trades order that the click made current.
        QCOMPARE(clipboard->text(), QStringLiteral("买家T3"));
        // The express type is not a column of trades: nothing is copied.
        clipboard->setText(QStringLiteral("before"));
        // expost is no trades column, so the clipboard keeps its text.
        d.clickCell("toptrades", d.rowOf(d.hub->MemTableEh1, QStringLiteral("T4")), "expost");
        d.action("N37")->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("before"));

        // Other pages copy from trades' current order.
        d.click("Label4");
        d.clickCell("mylist", d.rowOf(d.hub->trades, QStringLiteral("P2")), "receiver_name");
        d.action("N37")->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("收件人P2"));
    }

    void firstQueueClicks()
    {
        Desk d;
        const HubDataset *memory = d.hub->MemTableEh1;
        OrderGrid *top = d.grid("toptrades");
        // A six-digit area shows its ranges; a 3-character one none.
        d.clickCell("toptrades", d.rowOf(memory, QStringLiteral("T1")), "tid");
        // T1's six-digit area filters area directly and shows two ranges; the click also makes T1
        // the current order in trades.
        QCOMPARE(d.hub->area->filter(), QStringLiteral("area_id='990101'"));
        QCOMPARE(d.grid("area")->model()->rowCount(), 2);
        QCOMPARE(d.hub->trades->currentValue(QStringLiteral("tid")).toString(), QStringLiteral("T1"));
        QVERIFY(top->rowSelect());
        d.clickCell("toptrades", d.rowOf(memory, QStringLiteral("T2")), "expost");
        // For T2's three-character area the filter expected here matches no kdarea row.
        QCOMPARE(d.hub->area->filter(), QStringLiteral("area_id='88888'"));
        QCOMPARE(d.grid("area")->model()->rowCount(), 0);
        QCOMPARE(d.hub->trades->currentValue(QStringLiteral("tid")).toString(), QStringLiteral("T2"));
        // The expost column turns row selection off and becomes the copy field; clicking another
        // column turns row selection back on.
        QVERIFY(!top->rowSelect()); // the template can be picked in the cell
        QCOMPARE(d.desk->copyField(), QStringLiteral("expost"));
        d.clickCell("toptrades", d.rowOf(memory, QStringLiteral("T2")), "buyer_nick");
        QVERIFY(top->rowSelect());
        // Pages 2 and 4 set the area without the length check.
        d.click("Label4");
        d.clickCell("mylist", d.rowOf(d.hub->trades, QStringLiteral("T2")), "tid");
        // Page 2 filters by the raw three-character id.
        QCOMPARE(d.hub->area->filter(), QStringLiteral("area_id='888'"));

        // A double click opens the order detail on the order.
        d.click("Label2");
        QStringList opened;
        // The hook gets the order's rowid in trades and its tid. The single click first makes T4
        // current.
        d.desk->hooks().openOrderDetail = [&](qint64 id, const QString &tid) {
            opened << tid;
            QCOMPARE(id, TestDatabase::value(QStringLiteral("select rowid from trades where tid=?"), {tid}).toLongLong());
        };
        const QModelIndex cell = top->model()->index(d.rowOf(memory, QStringLiteral("T4")), top->columnOf(QStringLiteral("tid")));
        QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, top->visualRect(cell).center());
        QTest::mouseDClick(top->viewport(), Qt::LeftButton, {}, top->visualRect(cell).center());
        QCOMPARE(opened, QStringList{"T4"});
        // The memo refresh takes the current order's buyer.
        QStringList refreshed;
        d.desk->hooks().refreshMemos = [&](const QString &nick) { refreshed << nick; };
        // N39 passes the current order's buyer nick, T4's after the double click.
        d.action("N39")->trigger();
        QCOMPARE(refreshed, QStringList{"买家T4"});
    }

    void titleClicksSortTheirDatasets()
    {
        Desk d;
        OrderGrid *top = d.grid("toptrades");
        // expost gives no sort to either dataset.
        top->clickTitle(top->columnOf(QStringLiteral("expost")));
        QVERIFY(d.hub->MemTableEh1->sort().isEmpty());
        QVERIFY(d.hub->trades->sort().isEmpty());
        // A tid title click sorts the memory copy and trades alike.
        top->clickTitle(top->columnOf(QStringLiteral("tid")));
        QCOMPARE(d.hub->MemTableEh1->sort(), QStringLiteral("tid"));
        QCOMPARE(d.hub->trades->sort(), QStringLiteral("tid"));
        top->clickTitle(top->columnOf(QStringLiteral("tid")));
        // A second click reverses the order. T5 comes first because digits sort before letters,
        // putting 0012 last.
        QCOMPARE(d.hub->MemTableEh1->value(0, QStringLiteral("tid")).toString(), QStringLiteral("T5"));
        // tall's title sorts trades only; the memory copy keeps tid DESC.
        d.grid("tall")->clickTitle(d.grid("tall")->columnOf(QStringLiteral("buyer_nick")));
        QCOMPARE(d.hub->trades->sort(), QStringLiteral("buyer_nick"));
        QCOMPARE(d.hub->MemTableEh1->sort(), QStringLiteral("tid DESC"));
        d.grid("tlist2")->clickTitle(d.grid("tlist2")->columnOf(QStringLiteral("title")));
        QCOMPARE(d.hub->tradelist->sort(), QStringLiteral("title"));
    }

    void layoutsSaveAndRevertOnTheNextSwitch()
    {
        Desk d;
        OrderGrid *top = d.grid("toptrades");
        const int tid = top->columnOf(QStringLiteral("tid"));
        const int designed = top->visualPosition(tid);
        // N31 saves the grid layout as group main1 of the main ini file and shows a message.
        d.desk->titleMenu()->findChild<QAction *>(QStringLiteral("N31"))->trigger();
        QCOMPARE(d.scripted.texts(), QStringList{Prompts::msgokText(QStringLiteral("表格样式保存完毕"))});
        QCOMPARE(d.scripted.shown.first().caption, QStringLiteral("表格布局保存"));
        QVERIFY(QSettings(Paths::mainIni(), QSettings::IniFormat).childGroups().contains(QStringLiteral("main1")));

        // The move is not saved: switching to page 4 and back restores the saved position and the
        // 22-pixel row height.
        top->moveToPosition(tid, 0);
        d.click("Label7");
        d.click("Label2");
        QCOMPARE(top->visualPosition(tid), designed);
        QCOMPARE(top->rowHeight(), 22);
    }

    void restoreDefaultsErasesTheRememberedGrid_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("corner");
        QTest::addColumn<QString>("erased");
        QTest::newRow("page 2 after mylist") << "Label4" << "mylist" << "mylist1";
        QTest::newRow("page 2 without a press") << "Label4" << QString() << "mylist2";
        QTest::newRow("page 4 after tall") << "Label7" << "tall" << "all1";
        QTest::newRow("page 4 after tlist") << "Label7" << "tlist" << "all2";
        QTest::newRow("page 0") << "Label2" << "mylist" << "main1";
    }
    void restoreDefaultsErasesTheRememberedGrid()
    {
        QFETCH(QString, label);
        QFETCH(QString, corner);
        QFETCH(QString, erased);
        Desk d;
        // Every section is saved first, so the ini groups show exactly which one N35 erases.
        for (const QueueRules::Section &s : QueueRules::sections())
            QVERIFY(GridLayout::save(*d.desk->grid(s.grid), s.section));
        d.click(qPrintable(label));
        // The corner button opens the title menu. On pages 2 and 4 the last grid pressed picks the
        // section to erase; on page 0, main1 goes whatever was pressed.
        if (!corner.isEmpty()) {
            auto *button = d.desk->grid(corner)->findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(d.desk->titleMenu()->isVisible());
            d.desk->titleMenu()->hide();
        }
        d.action("N35")->trigger();
        QStringList left;
        for (const QueueRules::Section &s : QueueRules::sections())
            if (s.section != erased)
                left << s.section;
        QStringList groups = QSettings(Paths::mainIni(), QSettings::IniFormat).childGroups();
        groups.sort();
        left.sort();
        QCOMPARE(groups, left);
        QCOMPARE(d.scripted.texts(), QStringList{Prompts::msgokText(QStringLiteral("表格已恢复系统默认样式，从新启动程序后生效"))});
        QCOMPARE(d.scripted.shown.first().caption, QStringLiteral("系统默认样式"));
        // After the message the main window is hidden.
        QVERIFY(!d.main->isVisible()); // the program ends
    }

    void statusHintHoldsTheBarWhileOverItsLabel()
    {
        Desk d;
        QLabel ts1(QStringLiteral("清除筛选条件"), d.desk->page(0));
        d.desk->attachStatusHint(&ts1, QStringLiteral("清除订单筛选条件"));
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&ts1, &enter);
        QCOMPARE(d.main->statusBar()->currentMessage(), QStringLiteral("清除订单筛选条件"));
        // While the pointer is over the label, other status tips do not replace the hint.
        QStatusTipEvent tip(QStringLiteral("其他提示"));
        QCoreApplication::sendEvent(d.main.get(), &tip);
        QCOMPARE(d.main->statusBar()->currentMessage(), QStringLiteral("清除订单筛选条件"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&ts1, &leave);
        // Leaving clears the bar, and tips show again afterwards.
        QVERIFY(d.main->statusBar()->currentMessage().isEmpty());
        QCoreApplication::sendEvent(d.main.get(), &tip);
        QCOMPARE(d.main->statusBar()->currentMessage(), QStringLiteral("其他提示"));
    }

    void connectionStepsRunWithTheDatabaseAndGoWithTheDesk()
    {
        Desk d;
        QStringList ran;
        // Each connection step is replaced by a recorder of its name.
        d.desk->hooks().filterExecute = [&] { ran << QStringLiteral("lists"); };
        d.desk->hooks().clearPaidFilters = [&] { ran << QStringLiteral("clear"); };
        d.desk->hooks().refillCheckTree = [&] { ran << QStringLiteral("Tin"); };
        d.click("Label7");
        // connExecute runs the steps in this order and brings the desk back to page 0.
        QVERIFY(connExecute());
        QCOMPARE(ran, (QStringList{"lists", "clear", "Tin"}));
        QCOMPARE(d.desk->currentPage(), 0);
        d.desk.reset();
        QVERIFY(connExecute()); // no step of the desk is left behind
        // Once the desk is gone, the window's deleteOrders route is empty.
        QVERIFY(!d.main->routes().deleteOrders);
    }

    // A step that fails leaves a line in the log, in the category of whoever ran it, and the
    // steps after it still run.
    void failedStepsAreLogged()
    {
        Desk d;
        // A throwing hook takes the failure path on every run of that step.
        d.desk->hooks().filterExecute = [] { throw std::runtime_error("lists broken"); };
        d.click("Label7");
        const LogCapture log;
        // Starting with the window not yet shown defers the lists step, but the page still returns
        // to 0.
        d.desk->start();
        QCOMPARE(d.desk->currentPage(), 0);
        // As the program starts: the lists follow the window's first frame.
        d.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.main.get()));
        // QTRY_VERIFY polls until the deferred step's failure is logged under the desk's category.
        QTRY_VERIFY(log.categorised().contains(QStringLiteral("vantorel.desk")));
        d.click("Label7");
        // The same step fails under core; the steps after it still run, and the page returns to 0.
        QVERIFY(connExecute());
        QCOMPARE(d.desk->currentPage(), 0);
        // Exactly two lines, one per category, so no other step failed.
        QCOMPARE(log.categorised(), QStringLiteral("vantorel.desk: step filterExecute failed: lists broken\n"
                                                   "vantorel.core: step filterExecute failed: lists broken"));
    }
};

// QTEST_MAIN creates the application the widget tests need and runs every private slot.
QTEST_MAIN(TestOrderDesk)
#include "tst_orderdesk.moc"
