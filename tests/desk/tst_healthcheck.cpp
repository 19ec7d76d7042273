/*
 * Tests HealthCheck, which writes a code (faq), a message (prlog) and a merge marker (mgcell) onto
 * orders in trades and a marker onto their tradelist lines, under the rules switched on in
 * HealthCheckOptions. Each Case stores its orders and print log with store, runs one check and
 * compares snapshot, one "tid/faq/prlog/mgcell/lines" string per order, and the size of the paid
 * queue against its expectations. secondRun loads every scene at once, runs all rules twice and
 * expects the second run to change nothing. fromTheDesk drives the same check through
 * OrderHealthCheck from the desk's action and the main window's button, using a trigger to force
 * one run to fail.
 */
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/settings/Settings.h"
#include "core/shell/MainWindow.h"
#include "desk/BaseFilters.h"
#include "desk/HealthCheck.h"
#include "desk/OrderDesk.h"
#include "desk/OrderHealthCheck.h"
#include "desk/QueueFilterColumns.h"
#include "support/TestHub.h"

#include <QAction>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Order states written to trades.status; only Paid orders count toward the paid queue in these
// cases.
const QString Paid = QStringLiteral("买家已付款");
const QString Shipped = QStringLiteral("卖家已发货");
const QString Unpaid = QStringLiteral("等待买家付款");

// A receiver address as four UTF-8 parts, converted with QString::fromUtf8 when stored.
struct Address
{
    const char *state, *city, *district, *address;
};
// A and B differ only in the street line, so they are one province, city and district but two
// addresses.
const Address A{"浙江省", "杭州市", "西湖区", "文三路1号"};
const Address B{"浙江省", "杭州市", "西湖区", "文三路2号"};
// Same place as A written with the district folded into the city; the cases expect it not to match
// A.
const Address CityHoldsDistrict{"浙江省", "杭州市西湖区", "", "文三路1号"};
const Address NoDistrict{"浙江省", "杭州市", "", "文三路9号"};

// One trades row; defaults give a paid, unprinted order from shop s1 to address A with no refund
// request.
struct Order
{
    QString tid;
    QString buyer;
    Address to = A;
    QString status = Paid;
    bool printed = false;
    bool refuse = false;
    QString street; // before the address: keeps scenes apart in one database
    // Shop nick, stored as seller_nick; the cases show merging is done per shop and ignores letter
    // case ("S1" joins "s1").
    QString shop = QStringLiteral("s1");
};

// One tradeslog row: who printed, to whom, with which courier and waybill number, and when.
struct LogRow
{
    QString buyer, receiver, moudle, prnum, printtime;
};

struct Expect
{
    QString tid; // the orders in storage order
    int faq;
    QString prlog;
    // "0" when the order is not merged, otherwise the tid of the order it was merged into.
    QString mgcell;
};

// One table-driven scene: the rules to turn on, the data to store and what the check must leave
// behind.
struct Case
{
    const char *name;
    HealthCheckOptions options;
    QList<Order> orders;
    QList<LogRow> log;
    QList<Expect> expected;
    int queue; // orders left in the paid queue
};

// Turns rule numbers into option flags by position, so opts({1, 5}) sets ord1 and ord5 and leaves
// the rest false.
HealthCheckOptions opts(std::initializer_list<int> on)
{
    HealthCheckOptions o;
    bool *flags[] = {nullptr, &o.ord1, &o.ord2, &o.ord3, &o.ord4, &o.ord5, &o.ord6};
    for (int n : on)
        *flags[n] = true;
    return o;
}

const QString Long = QString(80, QChar(0x5F20)); // a receiver name of 80 characters
// Builds the prlog message expected from rule 6 for one print-log row.
QString logged(const QString &name, const QString &moudle, const QString &prnum, const QString &time)
{
    return QStringLiteral("同买家订单 收件人：") + name + QStringLiteral(" 快递类型：") + moudle
           + QStringLiteral(" 运单号：") + prnum + QLatin1Char(' ') + time + QStringLiteral(" 已打印");
}

const QList<Case> &cases()
{
    // Read on every call, but they only seed the static list on the first call, as they are
    // captured in its initializer.
    const QString t1 = HealthCheck::text1(), t2 = HealthCheck::text2(), t3 = HealthCheck::text3(),
                  t4 = HealthCheck::text4();
    // Codes in the expectations: rule n gives code n for rules 1 to 4, rule 6 gives code 5, and
    // when rules 1 and 4 both match the code is 4. In the rule 6 case T3's buyer "B3" still
    // matches log rows of "b3", and of b1's two prints the newer one is chosen.
    static const QList<Case> all{
        {"three orders of one buyer to one address are merged", opts({5}),
         {{"T1", "b1"}, {"T2", "b1"}, {"T3", "b1"}}, {},
         {{"T1", 0, "", "0"}, {"T2", 0, "", "T1"}, {"T3", 0, "", "T1"}}, 1},
        {"a printed order is not counted", opts({5}),
         {{"T1", "b1", A, Paid, true}, {"T2", "b1"}, {"T3", "b1"}}, {},
         {{"T1", 0, "", "0"}, {"T2", 0, "", "0"}, {"T3", 0, "", "T2"}}, 1},
        {"one buyer, two addresses: code 1 on all the buyer's orders", opts({1}),
         {{"T1", "b1", A}, {"T2", "b1", B}, {"T3", "b1", A, Shipped}, {"T4", "b2", B}}, {},
         {{"T1", 1, t1, "0"}, {"T2", 1, t1, "0"}, {"T3", 1, t1, "0"}, {"T4", 0, "", "0"}}, 1},
        {"merge with code 1: the second address is merged before the buyer is set aside", opts({1, 5}),
         {{"T1", "b1", A}, {"T2", "b1", A}, {"T3", "b1", B}, {"T4", "b1", B}}, {},
         {{"T1", 1, t1, "0"}, {"T2", 1, t1, "T1"}, {"T3", 1, t1, "0"}, {"T4", 1, t1, "T3"}}, 0},
        {"one address, two buyers: code 2 on every order to it", opts({2}),
         {{"T1", "b1", A}, {"T2", "b2", A}, {"T3", "b3", A, Shipped}, {"T4", "b4", B}}, {},
         {{"T1", 2, t2, "0"}, {"T2", 2, t2, "0"}, {"T3", 2, t2, "0"}, {"T4", 0, "", "0"}}, 1},
        {"a city that holds the district is another address", opts({2}),
         {{"T1", "b1", CityHoldsDistrict}, {"T2", "b2", A}}, {},
         {{"T1", 0, "", "0"}, {"T2", 0, "", "0"}}, 2},
        {"an open refund request, even on a shipped order", opts({3}),
         {{"T1", "b1", A, Shipped, false, true}, {"T2", "b2", B, Paid, false, true}, {"T3", "b3", B}}, {},
         {{"T1", 3, t3, "0"}, {"T2", 3, t3, "0"}, {"T3", 0, "", "0"}}, 1},
        {"rules 1 and 4 both match: code 4", opts({1, 4}),
         {{"T1", "b1", A}, {"T2", "b1", B}, {"T3", "b1", A, Unpaid}, {"T4", "b2", B}}, {},
         {{"T1", 4, t4, "0"}, {"T2", 4, t4, "0"}, {"T3", 4, t4, "0"}, {"T4", 0, "", "0"}}, 1},
        {"the buyer's newest print, cut to 100 characters", opts({6}),
         {{"T1", "b1"}, {"T2", "b2", B, Shipped}, {"T3", "B3", B}},
         {{"b1", "张三", "圆通", "Y1", "2026-11-01 09:00:00"},
          {"b1", "李四", "申通", "S2", "2026-12-01 09:00:00"},
          {"b2", "王五", "圆通", "Y3", "2026-12-02 09:00:00"},
          {"b3", Long, "顺丰", "SF12345678", "2026-12-03 09:00:00"}},
         {{"T1", 5, logged("李四", "申通", "S2", "2026-12-01 09:00:00"), "0"},
          {"T2", 0, "", "0"},
          {"T3", 5, logged(Long, "顺丰", "SF12345678", "2026-12-03 09:00:00").left(100), "0"}}, 0},
        {"an empty district merges on buyer, province, city and address", opts({5}),
         {{"T1", "b1", NoDistrict}, {"T2", "b1", NoDistrict}}, {},
         {{"T1", 0, "", "0"}, {"T2", 0, "", "T1"}}, 1},
        {"one buyer's orders to one address from two shops merge shop by shop", opts({5}),
         {{"T1", "b1", A, Paid, false, false, {}, "s1"}, {"T2", "b1", A, Paid, false, false, {}, "s2"},
          {"T3", "b1", A, Paid, false, false, {}, "S1"}, {"T4", "b1", A, Paid, false, false, {}, "s3"}}, {},
         {{"T1", 0, "", "0"}, {"T2", 0, "", "0"}, {"T3", 0, "", "T1"}, {"T4", 0, "", "0"}}, 3},
        {"a master without order number merges nothing", opts({5}),
         {{"", "b1"}, {"T2", "b1"}}, {},
         {{"", 0, "", "0"}, {"T2", 0, "", "0"}}, 2},
        {"a quote in a nick is a nick like any other", opts({1, 5, 6}),
         {{"T1", "a'b"}, {"T2", "a'b"}, {"T3", "a'b", B}, {"T4", "a' or ''='"}},
         {{"a'b", "O'Neil", "圆通", "Y'1", "2026-12-01 09:00:00"}},
         {{"T1", 5, logged("O'Neil", "圆通", "Y'1", "2026-12-01 09:00:00"), "0"},
          {"T2", 5, logged("O'Neil", "圆通", "Y'1", "2026-12-01 09:00:00"), "T1"},
          {"T3", 5, logged("O'Neil", "圆通", "Y'1", "2026-12-01 09:00:00"), "0"},
          {"T4", 0, "", "0"}}, 1},
    };
    return all;
}

// Inserts orders in list order, so trades.id follows the list and snapshot() returns them in the
// same order.
void store(const QList<Order> &orders, const QList<LogRow> &log)
{
    for (const Order &o : orders) {
        // The street prefix goes before the address line, so equal scenes stored together stay
        // different addresses.
        TestDatabase::run(QStringLiteral("insert into trades (tid, buyer_nick, receiver_state, receiver_city,"
                                         " receiver_district, receiver_address, status, alprintstatus, refuse,"
                                         " seller_nick) values (?,?,?,?,?,?,?,?,?,?)"),
                          {o.tid, o.buyer, QString::fromUtf8(o.to.state), QString::fromUtf8(o.to.city),
                           QString::fromUtf8(o.to.district), o.street + QString::fromUtf8(o.to.address), o.status, o.printed,
                           o.refuse, o.shop});
        // Each order gets two lines so the check's marking of lines shows up as "x|x" in the
        // snapshot.
        for (int line = 0; line < 2; ++line)
            TestDatabase::run(QStringLiteral("insert into tradelist (tid, title) values (?,?)"),
                              {o.tid, QStringLiteral("商品%1").arg(line)});
    }
    // Log rows carry no real order: the check can only reach them through buyer_nick.
    for (const LogRow &l : log)
        TestDatabase::run(QStringLiteral("insert into tradeslog (id, tid, buyer_nick, receiver_name, printmoudle,"
                                         " prnum, printtime) values (0, 'old', ?,?,?,?,?)"),
                          {l.buyer, l.receiver, l.moudle, l.prnum, l.printtime});
}

// faq, prlog and mgcell of every order with its lines' markers, in storage order.
QStringList snapshot()
{
    QStringList out;
    // The subquery joins each order's line markers with '|'; two empty markers read "|".
    QSqlQuery q = sqlRun(QStringLiteral("select tid, faq, prlog, mgcell, (select group_concat(mgcell, '|') from"
                                        " tradelist l where l.tid = t.tid) from trades t order by id"));
    while (q.next())
        out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toString(), q.value(4).toString()}
                   .join(QLatin1Char('/'));
    return out;
}

// Counts orders matching the same filter BaseFilters::ts1 uses for the paid queue.
int paidQueue()
{
    return TestDatabase::value(QStringLiteral("select count(*) from trades where ") + BaseFilters::ts1).toInt();
}

} // namespace

class HealthCheckTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per case, named after the case and carrying only its index into cases().
    void rules_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < cases().size(); ++i)
            QTest::newRow(cases().at(i).name) << i;
    }

    // Every order's code, message and marker, and its lines' markers.
    void rules()
    {
        QFETCH(int, index);
        const Case &c = cases().at(index);
        // A fresh test database for this case, kept alive until the comparisons are done.
        TestDatabase db;
        store(c.orders, c.log);
        HealthCheck().run(c.options);

        QStringList expected;
        for (const Expect &e : c.expected) {
            // An unmerged order's lines keep empty markers ("|"); a merged order's two lines both
            // carry the master tid, e.g. "T1|T1".
            const QString lines = e.tid.isEmpty() || e.mgcell == QLatin1String("0") ? QStringLiteral("|") : e.mgcell + QLatin1Char('|') + e.mgcell;
            expected << QStringList{e.tid, QString::number(e.faq), e.prlog, e.mgcell, lines}.join(QLatin1Char('/'));
        }
        QCOMPARE(snapshot(), expected);
        QCOMPARE(paidQueue(), c.queue);
    }

    // A second run with every rule on changes nothing (all the scenes above, each to its own streets).
    void secondRun()
    {
        TestDatabase db;
        QList<Order> orders;
        QList<LogRow> log;
        for (const Case &c : cases()) {
            // The first six characters of the case name, added to each tid, buyer and street so
            // scenes meet as little as possible in one table.
            const QString scene = QString::fromUtf8(c.name).left(6);
            for (Order o : c.orders) {
                // An empty tid stays empty so the "master without order number" scene still tests
                // a missing number.
                o.tid = o.tid.isEmpty() ? o.tid : scene + o.tid;
                o.buyer = scene + o.buyer;
                o.street = scene;
                orders << o;
            }
            for (LogRow l : c.log) {
                // Log buyers get the same prefix as their orders, or rule 6 would stop finding
                // them.
                l.buyer = scene + l.buyer;
                log << l;
            }
        }
        store(orders, log);
        const HealthCheckOptions every = opts({1, 2, 3, 4, 5, 6});
        HealthCheck().run(every);
        const QStringList first = snapshot();
        // Makes sure the first run actually marked orders, so an unchanged second snapshot is not
        // trivially true.
        QVERIFY(TestDatabase::value(QStringLiteral("select count(*) from trades where faq<>0 or mgcell<>'0'")).toInt() > 10);
        HealthCheck().run(every);
        QCOMPARE(snapshot(), first);
    }

    // The toolbar's button and the menu item over the desk: the check tree and the paid queue show the
    // result; a statement that fails keeps what ran before, shows the error and refreshes nothing.
    void fromTheDesk()
    {
        TestHub fixture;
        // Stored before fixture.start() so the hub loads them; T5 is shipped, leaving T1 to T4 in
        // the paid queue.
        store({{"T1", "b1", A}, {"T2", "b1", A}, {"T3", "b2", A}, {"T4", "b3", B}, {"T5", "b3", B, Shipped, false, true}}, {});
        fixture.start();
        auto main = std::make_unique<MainWindow>();
        auto desk = std::make_unique<OrderDesk>(*main, *fixture.hub, nullptr);
        auto filters = std::make_unique<QueueFilterColumns>(*desk, *fixture.hub);
        desk->start();
        Settings settings;
        settings.load();
        // All rules off first, then only 3 and 5 on, whatever the loaded settings held.
        for (Settings::Flag f : {Settings::Ord1, Settings::Ord2, Settings::Ord3, Settings::Ord4, Settings::Ord6})
            settings.setFlag(f, false);
        settings.setFlag(Settings::Ord5, true);
        settings.setFlag(Settings::Ord3, true);
        OrderHealthCheck check(*main, *desk, *fixture.hub, &settings);
        QTreeWidget *tin = filters->checkTree();
        QCOMPARE(fixture.hub->MemTableEh1->rowCount(), 4);

        // Step 3 fails: the merge before it stays, the grids and the tree keep what they showed.
        TestDatabase::run(QStringLiteral("create trigger boom before update of faq on trades when new.faq=3"
                                         " begin select raise(abort, '写入被拒绝'); end"));
        desk->action(QStringLiteral("Save1"))->trigger();
        // Exactly one message was shown and it carries the database's error text.
        QCOMPARE(fixture.scripted.texts().size(), 1);
        QVERIFY(fixture.scripted.texts().first().contains(QStringLiteral("写入被拒绝")));
        // T2 kept the merge into T1 made before the failing step.
        QCOMPARE(TestDatabase::value(QStringLiteral("select mgcell from trades where tid='T2'")).toString(), QStringLiteral("T1"));
        QCOMPARE(fixture.hub->MemTableEh1->rowCount(), 4);
        QCOMPARE(tin->topLevelItemCount(), 0);
        QVERIFY(QSqlDatabase::database().transaction()); // none was left open
        QSqlDatabase::database().rollback();

        TestDatabase::run(QStringLiteral("drop trigger boom"));
        // Adds rule 2 with the trigger gone, so this run completes.
        settings.setFlag(Settings::Ord2, true);
        main->action(QStringLiteral("SpeedButton5"))->trigger();
        QCOMPARE(fixture.scripted.texts().size(), 1); // no message of its own
        QStringList nodes;
        for (int i = 0; i < tin->topLevelItemCount(); ++i)
            nodes << tin->topLevelItem(i)->text(0);
        QCOMPARE(nodes, (QStringList{HealthCheck::text2()})); // T5 is not paid
        // T1/T3 share an address (code 2); T4 alone remains in the queue.
        QCOMPARE(fixture.hub->MemTableEh1->rowCount(), 1);
        // T2 is merged into T1 and T1 and T3 carry code 2, so they all leave the queue.
        QCOMPARE(fixture.hub->MemTableEh1->value(0, QStringLiteral("tid")).toString(), QStringLiteral("T4"));
    }
};

QTEST_MAIN(HealthCheckTest)
#include "tst_healthcheck.moc"
