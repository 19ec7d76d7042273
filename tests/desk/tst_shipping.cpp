#include "core/data/SqlRun.h"
#include "core/CallWait.h"
#include "core/net/Endpoints.h"
#include "core/settings/Settings.h"
#include "core/shell/MainWindow.h"
#include "core/ship/ShipmentRecorder.h"
#include "core/StepTimer.h"
#include "core/uweb/Top.h"
#include "desk/OrderDesk.h"
#include "desk/OrderGrid.h"
#include "desk/ShippingPage.h"
#include "desk/ShippingQueue.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualStepTimer.h"
#include "support/ShipmentFixture.h"
#include "support/SteppedClock.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <QRandomGenerator>

#include <functional>
#include <memory>

using Wire = LoopbackReply::Fault;

namespace {

const QString Session = QStringLiteral("61000000000ab");
const QString StateMethod = QStringLiteral("taobao.trade.fullinfo.get");
const QString OnlineSend = QStringLiteral("taobao.logistics.online.send");
const QString WideCover = QStringLiteral("全境派送到门"); // long enough for the online send
const QString Paid = QStringLiteral("买家已付款");

QString sendlog(const QString &tid)
{
    return TestDatabase::value(QStringLiteral("select sendlog from trades where tid=?"), {tid}).toString();
}
bool shipped(const QString &tid)
{
    return TestDatabase::value(QStringLiteral("select sendstaus from trades where tid=?"), {tid}).toInt() == 1;
}
QString ruleLine(const QString &tid) { return QStringLiteral("订单:") + tid + QStringLiteral("---快递单号不符合规则！"); }

// Prompts that keep a box open for a while, as an operator reading it does, spinning the event
// loop meanwhile; what to do while it is open is up to the test.
class SlowPrompts final : public Prompts
{
public:
    SlowPrompts() { Prompts::install(this); }
    ~SlowPrompts() override { Prompts::install(nullptr); }
    void notice(const QString &text, const QString &) override
    {
        shown << text;
        if (whileOpen)
            whileOpen();
        QTest::qWait(openMs);
    }
    bool yesNo(const QString &, const QString &) override { return false; }
    QStringList shown;
    int openMs = 150;
    std::function<void()> whileOpen;
};

// The current shop 店铺A with automatic shipping SMS and a notice template; the waybill
// templates 圆通 (YTO) and 中通 (ZTO); coverage of area 990101 wide enough for the online send; a
// gateway fake that knows the session; the recorder, whose SMS sender starts are counted.
struct Shop : TestHub
{
    TempSecretStore keys;
    std::unique_ptr<LoopbackHttpServer> server = std::make_unique<LoopbackHttpServer>();
    FakeTopGateway gateway{*server};
    HttpClient http{300};
    QString appkey, secret, session;
    Settings settings{GatewayState{appkey, secret, session}};
    ShipmentRecorder recorder{settings, http, nullptr};
    int smsStarts = 0;

    Shop()
    {
        addWaybillTemplate(QStringLiteral("圆通"), QStringLiteral("圆通速递"), QStringLiteral("YTO"));
        addWaybillTemplate(QStringLiteral("中通"), QStringLiteral("中通快递"), QStringLiteral("ZTO"));
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, seller_web, sel, sys_ini)"
                                         " values ('店铺A', 'shop-a.example', 1, 'send=True')"));
        TestDatabase::run(QStringLiteral("insert into sms (seller_nick, msgalert, sms4) values ('店铺A', ?, '')"),
                          {QStringLiteral("[买家姓名]您好，[快递单号]")});
        setCover(QStringLiteral("990101"), WideCover);
        settings.setInstalledPrinters({});
        settings.load();
        uweb::topappkey = QStringLiteral("12345678");
        uweb::topsecret = QStringLiteral("secret");
        uweb::topsession = Session;
        Endpoints::set(Endpoints::TopGateway, gateway.url());
        recorder.setSmsSender([this] { ++smsStarts; });
    }
    ~Shop() { Endpoints::clearOverrides(); }

    // The first coverage row of the area says text; a later row of another company says more.
    static void setCover(const QString &area, const QString &text)
    {
        TestDatabase::run(QStringLiteral("delete from kdarea where area_id=?"), {area});
        TestDatabase::run(QStringLiteral("insert into kdarea (area_id, code, cover) values (?, 'YTO', ?), (?, 'ZTO', ?)"),
                          {area, text, area, WideCover + WideCover});
    }
    static void setPattern(const QString &printmoudle, const QString &reg)
    {
        TestDatabase::run(QStringLiteral("update prmoudle set reg=? where printmoudle=?"), {reg, printmoudle});
    }
    // A printed, unshipped, paid order marked for shipping, in area 990101.
    static void addMarked(const QString &tid, const QString &prnum = QStringLiteral("YT00001"),
                          const QString &printmoudle = QStringLiteral("圆通"))
    {
        ShipOrder o{tid, printmoudle, prnum};
        addShipOrder(o);
        TestDatabase::run(QStringLiteral("update trades set sends=1, area_id='990101' where tid=?"), {tid});
    }
    // Orders merged into `master` by the order check: printed with it, so not on the page
    // themselves, with a receiver number of their own and no tracking number.
    static void addMembers(const QString &master, const QStringList &tids)
    {
        for (const QString &tid : tids) {
            ShipOrder o{tid, QStringLiteral("圆通"), QString(), QStringLiteral("13900000002")};
            addShipOrder(o);
            TestDatabase::run(QStringLiteral("update trades set mgcell=?, alprintstatus=0, area_id='990101'"
                                             " where tid=?"),
                              {master, tid});
        }
    }
    static void leaveJournalRow(const QString &tid, const QString &outSid)
    {
        TestDatabase::run(QStringLiteral("insert into sendjournal (tid, out_sid, company_code, online, started)"
                                         " values (?, ?, 'YTO', 1, '2024-01-02 03:00:00')"),
                          {tid, outSid});
    }
    QList<FakeTopGateway::Shipment> shipments() const { return gateway.shipments(); }
    // "tid number" of each confirmation that reached the gateway, in order.
    QStringList sent() const
    {
        QStringList out;
        for (const FakeTopGateway::Shipment &s : gateway.shipments())
            out << s.tid + QLatin1Char(' ') + s.outSid;
        return out;
    }
};

// The queue on its own, with a timer that only the test lets run and a clock that only the
// test moves (the gateway keeps the program's clock too).
struct QueueFixture : Shop
{
    SteppedClock clock;
    ManualStepTimer timer;
    ShippingQueue queue{recorder, settings, scripted, nullptr, &timer};
    QSignalSpy pictures{&queue, &ShippingQueue::pictureChanged};
    QSignalSpy failures{&recorder, &ShipmentRecorder::failureRecorded};

    // Ticks as the running timer gives them, 2 s apart, until it goes off; the ticks given, or
    // -1 when it still runs after `limit`.
    int runTicks(int limit = 500)
    {
        for (int n = 0; n < limit; ++n) {
            if (!timer.fire())
                return n;
            clock.advance(ShippingQueue::intervalMs / 1000);
        }
        return -1;
    }
    int sendsOf(const QString &tid) const
    {
        int n = 0;
        for (const FakeTopGateway::Shipment &s : gateway.shipments())
            n += s.tid == tid;
        return n;
    }

    QList<int> pictureList() const
    {
        QList<int> out;
        for (const QList<QVariant> &args : pictures)
            out << args.first().toInt();
        return out;
    }
};

// The main window with the order desk and the shipping page over the data hub; the page's
// timer ticks every 10 ms.
struct PageFixture : Shop
{
    QtStepTimer sendme{10};
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<OrderDesk> desk;
    std::unique_ptr<ShippingPage> page;

    // Orders are added by the test before start().
    void start()
    {
        TestHub::start();
        main = std::make_unique<MainWindow>();
        desk = std::make_unique<OrderDesk>(*main, *hub, nullptr);
        page = std::make_unique<ShippingPage>(*desk, *hub, recorder, settings, &sendme);
        desk->start();
        main->show();
        if (!QTest::qWaitForWindowExposed(main.get()))
            qFatal("main window not shown");
        desk->Label6Click();
    }
    ~PageFixture()
    {
        page.reset();
        desk.reset();
        main.reset();
    }
    OrderGrid *mysend() const { return desk->grid(QStringLiteral("mysend")); }
    template <typename T>
    T *find(const char *name) const
    {
        return main->findChild<T *>(QString::fromLatin1(name));
    }
    int rowOf(const QString &tid) const
    {
        for (int r = 0; r < hub->trades->rowCount(); ++r)
            if (hub->trades->value(r, QStringLiteral("tid")).toString() == tid)
                return r;
        return -1;
    }
    QStringList shownTids() const
    {
        QStringList out;
        for (int r = 0; r < hub->trades->rowCount(); ++r)
            out << hub->trades->value(r, QStringLiteral("tid")).toString();
        return out;
    }
    QModelIndex cell(const QString &tid, const char *field) const
    {
        return mysend()->model()->index(rowOf(tid), mysend()->columnOf(QString::fromLatin1(field)));
    }
};

} // namespace

class TestShipping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- queueing

    void queueing_data()
    {
        QTest::addColumn<QString>("prnum");
        QTest::addColumn<QString>("reg");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("cover");   // the area's first coverage text
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("entry");   // T1's sendlog afterwards
        const QString noSession = QStringLiteral("订单:T1---非店铺绑定用户，无法发货！");
        QTest::newRow("no pattern, five characters") << "YT001" << "" << "YTO" << WideCover << Session << "OK|YTO";
        QTest::newRow("no pattern, four characters") << "YT01" << "" << "YTO" << WideCover << Session << ruleLine("T1");
        QTest::newRow("blanks trimmed first") << " \tYT01 " << "" << "YTO" << WideCover << Session << ruleLine("T1");
        QTest::newRow("last digit run has four") << "12345-6789" << "[0-9]+" << "YTO" << WideCover << Session
                                                 << ruleLine("T1");
        QTest::newRow("last digit run has five") << "6789-12345" << "[0-9]+" << "YTO" << WideCover << Session
                                                 << "OK|YTO";
        QTest::newRow("cover of four characters: offline") << "YT001" << "" << "YTO" << "城区派送" << Session
                                                           << "NO|YTO";
        QTest::newRow("seven-character company code") << "YT001" << "" << "ABCDEFG" << WideCover << Session
                                                       << "OK|ABCDEFG";
        QTest::newRow("session key of ten characters") << "YT001" << "" << "YTO" << WideCover << "6100000000"
                                                       << noSession;
        QTest::newRow("the number is checked before the session") << "YT1" << "" << "YTO" << WideCover << ""
                                                                   << ruleLine("T1");
        QTest::newRow("pattern that does not compile") << "YT001" << "([0-9]+" << "YTO" << WideCover << Session
                                                       << ruleLine("T1");
    }
    // T1 on 圆通 as the row says, T2 behind it on 中通 (no pattern): a refused order stops nothing.
    void queueing()
    {
        QFETCH(QString, prnum);
        QFETCH(QString, reg);
        QFETCH(QString, company);
        QFETCH(QString, cover);
        QFETCH(QString, session);
        QFETCH(QString, entry);
        QueueFixture f;
        Shop::setPattern(QStringLiteral("圆通"), reg);
        TestDatabase::run(QStringLiteral("update prmoudle set company_code=? where printmoudle='圆通'"), {company});
        Shop::setCover(QStringLiteral("990101"), cover);
        Shop::addMarked(QStringLiteral("T1"), prnum);
        Shop::addMarked(QStringLiteral("T2"), QStringLiteral("ZT001"), QStringLiteral("中通"));
        TestDatabase::run(QStringLiteral("update trades set area_id='990102' where tid='T2'"));
        Shop::setCover(QStringLiteral("990102"), WideCover);
        uweb::topsession = session;

        f.queue.queue();

        QCOMPARE(sendlog(QStringLiteral("T1")), entry);
        const bool sessionOk = session.size() > 10;
        QCOMPARE(sendlog(QStringLiteral("T2")), sessionOk ? QStringLiteral("OK|ZTO") : noSessionLine("T2"));
        const bool t1Pending = entry.contains(QLatin1Char('|'));
        QCOMPARE(f.failures.size(), int(!t1Pending) + int(!sessionOk));
        QCOMPARE(f.timer.isActive(), t1Pending || sessionOk);
        QCOMPARE(f.queue.isRunning(), f.timer.isActive());
        QVERIFY(f.scripted.shown.isEmpty());
        QCOMPARE(f.shipments().size(), 0); // queueing sends nothing
    }

    // Nothing marked: nothing written, nothing said, no timer. An order already shipped is never
    // picked, even marked.
    void nothingToQueue()
    {
        QueueFixture f;
        Shop::addMarked(QStringLiteral("T1"));
        TestDatabase::run(QStringLiteral("update trades set sends=0"));
        Shop::addMarked(QStringLiteral("S1"));
        TestDatabase::run(QStringLiteral("update trades set sendstaus=1, sendlog='done' where tid='S1'"));

        f.queue.queue();

        QCOMPARE(sendlog(QStringLiteral("T1")), QString());
        QCOMPARE(sendlog(QStringLiteral("S1")), QStringLiteral("done"));
        QVERIFY(!f.timer.isActive());
        QCOMPARE(f.pictureList(), (QList<int>{ShippingQueue::Loading, ShippingQueue::NoPicture}));
        QVERIFY(f.scripted.shown.isEmpty());
        f.queue.tick();
        QCOMPARE(f.shipments().size(), 0);
    }

    // --- the tick

    // One order per tick, first by id, online or offline as queued; the rejected one is not
    // sent; then the queue ends with the finished picture and the SMS sender.
    void ticksConfirmInIdOrder()
    {
        QueueFixture f;
        TestDatabase::run(QStringLiteral("update prmoudle set company_code='ABCDEFG' where printmoudle='中通'"));
        Shop::addMarked(QStringLiteral("T1"), QStringLiteral("YT00001"));
        Shop::addMarked(QStringLiteral("T2"), QStringLiteral("YT01"));
        Shop::addMarked(QStringLiteral("T3"), QStringLiteral("ZT00003"), QStringLiteral("中通"));
        TestDatabase::run(QStringLiteral("update trades set area_id='990102' where tid='T3'"));
        Shop::setCover(QStringLiteral("990102"), QStringLiteral("城区"));
        f.queue.queue();
        QCOMPARE(sendlog(QStringLiteral("T3")), QStringLiteral("NO|ABCDEFG"));

        QVERIFY(f.timer.fire());
        QCOMPARE(f.shipments().size(), 1);
        QVERIFY(shipped(QStringLiteral("T1")));
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from smslog where sendmobil='13800138000'")).toInt(), 1);
        QVERIFY(f.timer.isActive());

        QVERIFY(f.timer.fire());
        QCOMPARE(f.shipments().size(), 2);
        const FakeTopGateway::Shipment t3 = f.shipments().at(1);
        QCOMPARE(t3.tid, QStringLiteral("T3"));
        QCOMPARE(t3.outSid, QStringLiteral("ZT00003"));
        QCOMPARE(t3.companyCode, QStringLiteral("ABCDEFG"));
        QCOMPARE(t3.online, false);
        QCOMPARE(f.shipments().first().online, true);
        QVERIFY(shipped(QStringLiteral("T3")));
        QCOMPARE(f.smsStarts, 0);

        QVERIFY(f.timer.fire());
        QCOMPARE(f.shipments().size(), 2);
        QVERIFY(!f.timer.isActive());
        QVERIFY(!f.queue.isRunning());
        QCOMPARE(f.pictureList().last(), int(ShippingQueue::Finished));
        QCOMPARE(f.smsStarts, 1);
        QCOMPARE(sendlog(QStringLiteral("T2")), ruleLine(QStringLiteral("T2")));
        QVERIFY(f.scripted.shown.isEmpty());
    }

    // Answers that settle the order take it out of the queue, each as a failure line.
    void settledWithoutShipping_data()
    {
        QTest::addColumn<bool>("earlierCall"); // a confirmation of unknown outcome is on record
        QTest::addColumn<QString>("line");
        QTest::newRow("refused") << false << "订单:T1--- 发货失败  ";
        QTest::newRow("closed meanwhile") << true << "订单:T1--- 发货失败  TRADE_CLOSED";
    }
    void settledWithoutShipping()
    {
        QFETCH(bool, earlierCall);
        QFETCH(QString, line);
        QueueFixture f;
        Shop::addMarked(QStringLiteral("T1"));
        if (earlierCall) {
            Shop::leaveJournalRow(QStringLiteral("T1"), QStringLiteral("YT-OLD"));
            f.gateway.setTradeStatus(QStringLiteral("T1"), QStringLiteral("TRADE_CLOSED"));
        } else {
            f.gateway.setShipSuccess(QStringLiteral("T1"), QStringLiteral("false"));
        }
        f.queue.queue();
        QVERIFY(f.timer.fire());
        QCOMPARE(sendlog(QStringLiteral("T1")), line);
        QVERIFY(!shipped(QStringLiteral("T1")));
        QCOMPARE(f.failures.size(), 1);
        QVERIFY(f.scripted.shown.isEmpty());
        QVERIFY(f.timer.fire());
        QVERIFY(!f.queue.isRunning());
        QCOMPARE(f.shipments().size(), int(!earlierCall));
    }

    // A send whose reply did not come back whole: told once where failures show, with no box, the
    // order stays in the run and waits its turn behind the others; the next try asks for the
    // order's state first, and sends again only once the settle time has passed.
    void inDoubtStaysPending_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("reply lost") << int(Wire::ReplyLost);
        QTest::newRow("reply malformed") << int(Wire::Malformed);
        QTest::newRow("dropped before the work") << int(Wire::DropBefore);
    }
    void inDoubtStaysPending()
    {
        QFETCH(int, fault);
        const bool workDone = LoopbackReply::workDone(Wire(fault));
        QueueFixture f;
        Shop::addMarked(QStringLiteral("T1"));
        Shop::addMarked(QStringLiteral("T2"));
        f.gateway.injectFault(OnlineSend, CallFault(Wire(fault), 2000));
        f.queue.queue();

        QVERIFY(f.timer.fire());
        QVERIFY(f.scripted.shown.isEmpty());
        QCOMPARE(f.failures.size(), 1);
        const QString told = f.failures.first().first().toString();
        QVERIFY2(told.startsWith(QStringLiteral("订单:T1--- 发货结果未知")), qPrintable(told));
        QVERIFY(told.endsWith(QStringLiteral("。再次发货前会先向平台查询订单状态")));
        QVERIFY(!told.contains(QStringLiteral("成功")) && !told.contains(QStringLiteral("不会重复发货")));
        QCOMPARE(sendlog(QStringLiteral("T1")), told);
        QVERIFY(f.recorder.pendingConfirmation(QStringLiteral("T1")).has_value());
        QVERIFY(f.timer.isActive());

        QVERIFY(f.timer.fire()); // T2 while T1 waits
        QVERIFY(shipped(QStringLiteral("T2")));
        QVERIFY(f.timer.fire()); // T1's pause is not over: nothing
        QCOMPARE(f.gateway.attempts(StateMethod), 0);
        QCOMPARE(f.gateway.attempts(OnlineSend), 2);

        f.clock.advance(ShippingQueue::firstPauseSeconds);
        QVERIFY(f.timer.fire());
        QCOMPARE(f.gateway.attempts(StateMethod), 1);
        QCOMPARE(shipped(QStringLiteral("T1")), workDone);
        QVERIFY(f.runTicks() > 0); // the settle time passes, then T1 goes again if it must
        QVERIFY(shipped(QStringLiteral("T1")));
        QCOMPARE(sendlog(QStringLiteral("T1")), QStringLiteral("订单:T1--- 发货成功"));
        QCOMPARE(f.sendsOf(QStringLiteral("T1")), 1);
        QCOMPARE(f.gateway.attempts(OnlineSend), workDone ? 2 : 3);
        QVERIFY(!f.queue.isRunning());
        QVERIFY(f.scripted.shown.isEmpty());
        QCOMPARE(f.failures.size(), 1);
    }

    // A slow gateway takes some first sends and applies them seconds later, answering after the
    // client gave up: every order ships once, with one send each, and each late one is told once
    // in the operator's words where failures show, with no box to hold the batch. Asking after
    // the late ones costs the batch no tick: each tick sends an order until all have gone once.
    void lateFirstSendsShipOnce_data()
    {
        QTest::addColumn<int>("orders");
        QTest::newRow("20 orders") << 20;
        QTest::newRow("50 orders") << 50;
    }
    void lateFirstSendsShipOnce()
    {
        QFETCH(int, orders);
        QueueFixture f;
        QStringList tids, late;
        QRandomGenerator rng(57);
        for (int i = 1; i <= orders; ++i) {
            const QString tid = QString::number(5000 + i);
            Shop::addMarked(tid);
            tids << tid;
            if (rng.bounded(10) < 3 || i == 1) {
                late << tid;
                f.gateway.injectFault(OnlineSend, CallFault::appliesLate(5 + rng.bounded(4), 1500), 1,
                                      {{QStringLiteral("tid"), tid}});
            }
        }
        QVERIFY(late.size() >= orders / 5);
        f.queue.queue();
        int ticks = 0;
        while (f.gateway.attempts(OnlineSend) < orders && ticks < 10 * orders) {
            QVERIFY(f.timer.fire());
            f.clock.advance(ShippingQueue::intervalMs / 1000);
            ++ticks;
        }
        QCOMPARE(ticks, orders);
        QVERIFY(f.runTicks() >= 0);
        QVERIFY(!f.queue.isRunning());

        for (const QString &tid : std::as_const(tids)) {
            QVERIFY2(shipped(tid), qPrintable(tid + QLatin1Char(' ') + sendlog(tid)));
            QCOMPARE(sendlog(tid), QStringLiteral("订单:") + tid + QStringLiteral("--- 发货成功"));
            QCOMPARE(f.sendsOf(tid), 1);
            QVERIFY(!f.recorder.pendingConfirmation(tid).has_value());
        }
        QCOMPARE(f.gateway.attempts(OnlineSend), orders);
        QVERIFY(f.scripted.shown.isEmpty());
        QCOMPARE(f.failures.size(), late.size());
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        for (const QList<QVariant> &told : std::as_const(f.failures)) {
            const QString text = told.first().toString();
            QVERIFY2(text.contains(QStringLiteral("发货结果未知（连接超时）")), qPrintable(text));
            QVERIFY2(!text.contains(latin) && !text.contains(QLatin1String("127.0.0.1")), qPrintable(text));
        }
    }

    // An order in doubt whose state cannot be read, on every try, does not hold back the batch:
    // the others ship, it is asked about seldom and told once, and 取消发货 still stops the queue.
    void stuckOrderLetsTheBatchShip()
    {
        QueueFixture f;
        Shop::addMarked(QStringLiteral("T0"));
        Shop::leaveJournalRow(QStringLiteral("T0"), QStringLiteral("YT-OLD"));
        for (int i = 1; i <= 20; ++i)
            Shop::addMarked(QStringLiteral("T%1").arg(i));
        f.gateway.injectFault(StateMethod, Wire::Status500, -1, {{QStringLiteral("tid"), QStringLiteral("T0")}});
        f.queue.queue();

        for (int n = 0; n < 30; ++n) { // a minute of ticks
            QVERIFY(f.timer.fire());
            f.clock.advance(2);
        }
        for (int i = 1; i <= 20; ++i)
            QVERIFY(shipped(QStringLiteral("T%1").arg(i)));
        QVERIFY(!shipped(QStringLiteral("T0")));
        QCOMPARE(f.sendsOf(QStringLiteral("T0")), 0);
        const int asked = f.gateway.attempts(StateMethod);
        QVERIFY2(asked >= 3 && asked <= 6, qPrintable(QString::number(asked))); // pauses of 4, 8, 16, 32 s
        QVERIFY(f.scripted.shown.isEmpty());
        QCOMPARE(f.failures.size(), 1);
        QVERIFY2(sendlog(QStringLiteral("T0")).startsWith(QStringLiteral("订单:T0--- 上次发货结果未知，查询订单状态失败（服务器错误）")),
                 qPrintable(sendlog(QStringLiteral("T0"))));
        QCOMPARE(f.failures.first().first().toString(), sendlog(QStringLiteral("T0")));
        QVERIFY(f.queue.isRunning());

        f.queue.cancel();
        QVERIFY(!f.timer.isActive());
        // The marketplace answers again: the next run settles it without a send.
        f.gateway.clearFaults();
        f.gateway.setTradeStatus(QStringLiteral("T0"), QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"));
        f.queue.queue();
        QVERIFY(f.runTicks() > 0);
        QVERIFY(shipped(QStringLiteral("T0")));
        QCOMPARE(f.sendsOf(QStringLiteral("T0")), 0);
        QVERIFY(f.scripted.shown.isEmpty());
        QCOMPARE(f.failures.size(), 1);
    }

    // A confirmation left open by the last run of the program is settled by the order's state.
    void restartWithJournalRow()
    {
        QueueFixture f;
        Shop::addMarked(QStringLiteral("T1"), QStringLiteral("YT-NEW1"));
        Shop::leaveJournalRow(QStringLiteral("T1"), QStringLiteral("YT-OLD1"));
        f.gateway.setTradeStatus(QStringLiteral("T1"), QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"));
        f.queue.queue();
        QVERIFY(f.timer.fire());
        QCOMPARE(f.shipments().size(), 0);
        QVERIFY(shipped(QStringLiteral("T1")));
        QCOMPARE(TestDatabase::value(QStringLiteral("select prnum from tradeslog where tid='T1'")).toString(),
                 QStringLiteral("YT-OLD1"));
    }

    // Pending entries of orders unmarked or no longer paid since queueing are left alone.
    void pendingButOffThePage()
    {
        QueueFixture f;
        Shop::addMarked(QStringLiteral("T1"));
        Shop::addMarked(QStringLiteral("T2"));
        f.queue.queue();
        TestDatabase::run(QStringLiteral("update trades set sends=0 where tid='T1'"));
        TestDatabase::run(QStringLiteral("update trades set status='交易关闭' where tid='T2'"));
        QVERIFY(f.timer.fire());
        QCOMPARE(f.shipments().size(), 0);
        QCOMPARE(f.gateway.attempts(StateMethod), 0);
        QVERIFY(!f.queue.isRunning());
        QCOMPARE(sendlog(QStringLiteral("T1")), QStringLiteral("OK|YTO"));
    }

    // --- merged groups

    // The master first, then its waiting members with its number, group by group; a member
    // already shipped or no longer paid is left alone, and only the master gets a notice.
    void groupShippedWhole()
    {
        QueueFixture f;
        Shop::addMarked(QStringLiteral("M1"), QStringLiteral("YT00001"));
        Shop::addMarked(QStringLiteral("T2"), QStringLiteral("YT00002"));
        Shop::addMembers(QStringLiteral("M1"), {"M3", "M4", "M5", "M6"});
        TestDatabase::run(QStringLiteral("update trades set sendstaus=1, status='已发货' where tid='M5'"));
        TestDatabase::run(QStringLiteral("update trades set status='交易关闭' where tid='M6'"));
        f.queue.queue();
        QCOMPARE(sendlog(QStringLiteral("M3")), QStringLiteral("OK|YTO"));
        QCOMPARE(sendlog(QStringLiteral("M6")), QString());

        QVERIFY(f.runTicks() > 0);
        QCOMPARE(f.sent(), (QStringList{"M1 YT00001", "M3 YT00001", "M4 YT00001", "T2 YT00002"}));
        for (const char *tid : {"M1", "M3", "M4", "T2"})
            QVERIFY2(shipped(QString::fromLatin1(tid)), tid);
        QVERIFY(!shipped(QStringLiteral("M6")));
        QCOMPARE(TestDatabase::value(QStringLiteral("select prnum from tradeslog where tid='M4'")).toString(),
                 QStringLiteral("YT00001"));
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from smslog where sendmobil='13900000002'")).toInt(),
                 0);
        QVERIFY(f.scripted.shown.isEmpty());
        QCOMPARE(f.smsStarts, 1);
    }

    // A member's trouble is its own: shown or recorded on it alone, the master stays shipped, and
    // the member goes again (never twice to the gateway) until it is settled.
    void groupMemberTrouble_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::newRow("member refused") << "refused";
        QTest::newRow("member's reply lost") << "lost";
        QTest::newRow("master refused") << "master";
    }
    void groupMemberTrouble()
    {
        QFETCH(QString, trouble);
        QueueFixture f;
        Shop::addMarked(QStringLiteral("M1"), QStringLiteral("YT00001"));
        Shop::addMembers(QStringLiteral("M1"), {"M2", "M3"});
        if (trouble == QLatin1String("refused"))
            f.gateway.setShipSuccess(QStringLiteral("M2"), QStringLiteral("false"));
        else if (trouble == QLatin1String("lost"))
            f.gateway.injectFault(OnlineSend, CallFault(Wire::ReplyLost, 2000), 1, {{QStringLiteral("tid"), "M2"}});
        else
            f.gateway.setShipSuccess(QStringLiteral("M1"), QStringLiteral("false"));
        f.queue.queue();
        QVERIFY(f.runTicks() > 0);

        if (trouble == QLatin1String("master")) {
            QCOMPARE(f.sent(), QStringList{"M1 YT00001"});
            QCOMPARE(sendlog(QStringLiteral("M1")), QStringLiteral("订单:M1--- 发货失败  "));
            QCOMPARE(sendlog(QStringLiteral("M2")), QStringLiteral("OK|YTO")); // waits for its master
            QVERIFY(!shipped(QStringLiteral("M2")));
            return;
        }
        QVERIFY(shipped(QStringLiteral("M1")));
        QVERIFY(shipped(QStringLiteral("M3")));
        QCOMPARE(sendlog(QStringLiteral("M1")), QStringLiteral("订单:M1--- 发货成功"));
        if (trouble == QLatin1String("lost")) {
            // Told once; the next tick asked for M2's state and recorded what the gateway did.
            QVERIFY(f.scripted.shown.isEmpty());
            QCOMPARE(f.failures.size(), 1);
            QVERIFY(f.failures.first().first().toString().startsWith(QStringLiteral("订单:M2")));
            QVERIFY(shipped(QStringLiteral("M2")));
            QCOMPARE(f.sent(), (QStringList{"M1 YT00001", "M2 YT00001", "M3 YT00001"}));
            return;
        }
        QCOMPARE(sendlog(QStringLiteral("M2")), QStringLiteral("订单:M2--- 发货失败  "));
        QCOMPARE(f.failures.size(), 1);
        QVERIFY(!shipped(QStringLiteral("M2")));
        // The next 批量发货 takes the member left behind, though nothing on the page is marked.
        f.gateway.setShipSuccess(QStringLiteral("M2"), QStringLiteral("true"));
        f.queue.queue();
        QVERIFY(f.runTicks() > 0);
        QVERIFY(shipped(QStringLiteral("M2")));
        QCOMPARE(f.sent(), (QStringList{"M1 YT00001", "M2 YT00001", "M3 YT00001", "M2 YT00001"}));
        QVERIFY(f.scripted.shown.isEmpty());
    }

    // While a tick's box is open (its event loop spinning far longer than the timer's interval)
    // no tick runs; the timer comes back when the box closes, unless the queue was cancelled. The
    // batch opens a box only for the database: here it refuses to record T1's trouble.
    void noTickUnderMessageBox_data()
    {
        QTest::addColumn<bool>("cancelInBox");
        QTest::newRow("box read, closed") << false;
        QTest::newRow("cancelled while open") << true;
    }
    void noTickUnderMessageBox()
    {
        QFETCH(bool, cancelInBox);
        Shop f;
        SlowPrompts slow;
        QtStepTimer timer(10); // a box open 150 ms would see many ticks
        ShippingQueue queue(f.recorder, f.settings, slow, nullptr, &timer);
        queue.setRetryPause(0, 0);
        Shop::addMarked(QStringLiteral("T1"));
        Shop::addMarked(QStringLiteral("T2"));
        f.gateway.injectFault(OnlineSend, Wire::Malformed);
        TestDatabase::run(QStringLiteral("create trigger boom before update of sendlog on trades"
                                         " when new.sendlog glob '*发货结果未知*' begin select raise(abort, '写入被拒绝'); end"));
        int callsAtOpen = -1;
        bool timerInBox = true;
        slow.whileOpen = [&] {
            callsAtOpen = f.gateway.attempts(OnlineSend) + f.gateway.attempts(StateMethod);
            timerInBox = timer.isActive();
            if (cancelInBox)
                queue.cancel();
        };
        queue.queue();
        queue.tick();
        QCOMPARE(slow.shown.size(), 1);
        QVERIFY2(slow.shown.first().contains(QStringLiteral("写入被拒绝")), qPrintable(slow.shown.first()));
        QCOMPARE(callsAtOpen, 1);
        QVERIFY(!timerInBox);
        QCOMPARE(f.gateway.attempts(OnlineSend) + f.gateway.attempts(StateMethod), 1); // nothing during the box
        QCOMPARE(timer.isActive(), !cancelInBox);
        if (cancelInBox)
            return;
        // The timer now runs the queue to its end: T1 settled by its state, then T2.
        QTRY_VERIFY(!queue.isRunning());
        QVERIFY(shipped(QStringLiteral("T1")));
        QVERIFY(shipped(QStringLiteral("T2")));
        QCOMPARE(f.shipments().size(), 2);
        QCOMPARE(slow.shown.size(), 1);
    }

    // --- scan shipping

    void scan_data()
    {
        QTest::addColumn<QString>("prnum");
        QTest::addColumn<QString>("reg");
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("sent"); // the number shipped; empty: none
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("line"); // how T1's sendlog starts afterwards
        const QString done = QStringLiteral("订单:T1--- 发货成功");
        QTest::newRow("cover of four characters: online") << "YT001" << "" << "城区派送" << Session << "YT001" << true
                                                          << done;
        QTest::newRow("cover of three characters: offline") << "YT001" << "" << "城区送" << Session << "YT001" << false
                                                            << done;
        QTest::newRow("the pattern's last match is sent") << "SN 123456" << "[0-9]+" << WideCover << Session << "123456"
                                                          << true << done;
        QTest::newRow("too short after the pattern") << "SN 12345-6789" << "[0-9]+" << WideCover << Session << ""
                                                     << false << ruleLine("T1");
        // No session check of its own: the gateway's refusal is the failure line.
        QTest::newRow("no session key") << "YT001" << "" << WideCover << "" << "" << false
                                        << "订单:T1--- 发货失败  ";
    }
    void scan()
    {
        QFETCH(QString, prnum);
        QFETCH(QString, reg);
        QFETCH(QString, cover);
        QFETCH(QString, session);
        QFETCH(QString, sent);
        QFETCH(bool, online);
        QFETCH(QString, line);
        QueueFixture f;
        Shop::setPattern(QStringLiteral("圆通"), reg);
        Shop::setCover(QStringLiteral("990101"), cover);
        Shop::addMarked(QStringLiteral("T1"), prnum);
        TestDatabase::run(QStringLiteral("update trades set sends=0")); // scanning needs no mark
        uweb::topsession = session;

        f.queue.scan(TestDatabase::orderRow(QStringLiteral("T1")));

        QCOMPARE(f.shipments().size(), int(!sent.isEmpty()));
        QVERIFY2(sendlog(QStringLiteral("T1")).startsWith(line), qPrintable(sendlog(QStringLiteral("T1"))));
        QCOMPARE(shipped(QStringLiteral("T1")), !sent.isEmpty());
        QCOMPARE(f.failures.size(), int(sent.isEmpty()));
        if (!sent.isEmpty()) {
            QCOMPARE(f.shipments().first().outSid, sent);
            QCOMPARE(f.shipments().first().online, online);
        }
        QCOMPARE(f.smsStarts, int(!sent.isEmpty()));
        QVERIFY(f.scripted.shown.isEmpty());
        QVERIFY(!f.timer.isActive());
    }

    // Scanning a master ships its group at once with the scanned number; a member's failure is
    // shown and recorded on the member only.
    void scanShipsTheGroup()
    {
        QueueFixture f;
        Shop::addMarked(QStringLiteral("M1"), QStringLiteral("YT55555"));
        Shop::addMembers(QStringLiteral("M1"), {"M2", "M3"});
        f.gateway.injectFault(OnlineSend, Wire::Status500, 1, {{QStringLiteral("tid"), "M3"}});
        f.queue.scan(TestDatabase::orderRow(QStringLiteral("M1")));
        QCOMPARE(f.sent(), (QStringList{"M1 YT55555", "M2 YT55555"}));
        QVERIFY(shipped(QStringLiteral("M1")));
        QVERIFY(shipped(QStringLiteral("M2")));
        QVERIFY(!shipped(QStringLiteral("M3")));
        QCOMPARE(sendlog(QStringLiteral("M3")), QStringLiteral("OK|YTO"));
        QCOMPARE(f.scripted.shown.size(), 1);
        QVERIFY(f.scripted.shown.first().text.startsWith(QStringLiteral("订单:M3")));
        QCOMPARE(f.smsStarts, 1);
        QVERIFY(!f.timer.isActive());

        f.queue.queue(); // M3 is left behind: the next 批量发货 sends it
        QVERIFY(f.runTicks() > 0);
        QVERIFY(shipped(QStringLiteral("M3")));
        QCOMPARE(f.sent().last(), QStringLiteral("M3 YT55555"));
    }

    // Two rows with one order number (a worksheet imported twice): the scan checks and sends
    // the number typed into its own row, never the other row's.
    void scanReadsItsOwnRow()
    {
        QueueFixture f;
        Shop::addMarked(QStringLiteral("E1"), QStringLiteral("YT00001"));
        Shop::addMarked(QStringLiteral("E1"), QStringLiteral("bad"));
        const qint64 second = TestDatabase::value(QStringLiteral("select max(id) from trades")).toLongLong();

        f.queue.scan(second);
        QVERIFY(f.shipments().isEmpty());
        QCOMPARE(TestDatabase::value(QStringLiteral("select sendlog from trades where id=?"), {second}).toString(),
                 ruleLine(QStringLiteral("E1")));
        QCOMPARE(sendlog(QStringLiteral("E1")), QString()); // the first row's own is untouched

        TestDatabase::run(QStringLiteral("update trades set prnum='YT00002' where id=?"), {second});
        f.queue.scan(second);
        QCOMPARE(f.shipments().size(), 1);
        QCOMPARE(f.shipments().first().outSid, QStringLiteral("YT00002"));
    }

    // Rows under one order number, or none: whether each may go is its own, so 批量发货 and a scan
    // write their entries and rule lines on that row alone.
    void queueWritesEachRowItsOwnEntry_data() { TestDatabase::sharedOrderNumbers(); }
    void queueWritesEachRowItsOwnEntry()
    {
        QFETCH(QString, tid);
        QueueFixture f;
        Shop::addMarked(tid, QStringLiteral("bad"));
        Shop::addMarked(tid, QStringLiteral("YT00002"));
        Shop::addMarked(tid, QStringLiteral("YT00003"));
        QList<qint64> rows;
        QSqlQuery q = sqlRun(QStringLiteral("select id from trades order by id"));
        while (q.next())
            rows << q.value(0).toLongLong();
        QCOMPARE(rows.size(), 3);
        TestDatabase::run(QStringLiteral("update trades set sends=0, sendlog='' where id=?"), {rows[1]});
        const auto logOf = [](qint64 id) {
            return TestDatabase::value(QStringLiteral("select sendlog from trades where id=?"), {id}).toString();
        };

        f.queue.queue();
        QCOMPARE(logOf(rows[0]), ruleLine(tid));
        QCOMPARE(logOf(rows[1]), QString());
        QCOMPARE(logOf(rows[2]), QStringLiteral("OK|YTO"));
        f.queue.cancel();

        TestDatabase::run(QStringLiteral("update trades set prnum='YT1' where id=?"), {rows[1]});
        f.queue.scan(rows[1]);
        QCOMPARE(logOf(rows[1]), ruleLine(tid));
        QCOMPARE(logOf(rows[2]), QStringLiteral("OK|YTO"));
        QCOMPARE(f.failures.size(), 2);
        QVERIFY(f.shipments().isEmpty());
    }

    // A scan whose reply was lost is shown; Enter again asks first and does not ship twice.
    void scanAgainAfterLostReply()
    {
        QueueFixture f;
        Shop::addMarked(QStringLiteral("T1"), QStringLiteral("YT11111"));
        f.gateway.injectFault(OnlineSend, CallFault(Wire::ReplyLost, 2000));
        f.queue.scan(TestDatabase::orderRow(QStringLiteral("T1")));
        QCOMPARE(f.scripted.shown.size(), 1);
        QVERIFY(f.scripted.shown.first().text.startsWith(QStringLiteral("订单:T1")));
        QVERIFY(!shipped(QStringLiteral("T1")));

        TestDatabase::run(QStringLiteral("update trades set prnum='YT22222' where tid='T1'"));
        f.queue.scan(TestDatabase::orderRow(QStringLiteral("T1")));
        QCOMPARE(f.shipments().size(), 1);
        QCOMPARE(f.gateway.attempts(OnlineSend), 1);
        QVERIFY(shipped(QStringLiteral("T1")));
        QCOMPARE(TestDatabase::value(QStringLiteral("select prnum from tradeslog where tid='T1'")).toString(),
                 QStringLiteral("YT11111"));
    }

    // --- the tree filters

    void filters_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("filter");
        const QString base = QStringLiteral("alprintstatus=true  and sendstaus=false");
        QTest::newRow("print time") << "time" << "2024-05-02 09:30:00"
                                    << base + " and printtime='2024-05-02 09:30:00'";
        QTest::newRow("every print time") << "time" << "" << base;
        QTest::newRow("failure line") << "failure" << "订单:123---快递单号不符合规则！" << base + " and tid='123'";
        QTest::newRow("failure with a quote") << "failure" << "订单:1'2--- 发货失败  x" << base + " and tid='1''2'";
        QTest::newRow("no order named") << "failure" << "---" << base;
    }
    void filters()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, filter);
        TestDatabase database;
        QCOMPARE(kind == QLatin1String("time") ? ShippingQueue::printTimeFilter(text)
                                               : ShippingQueue::failureFilter(text),
                 filter);
    }

    // --- the page

    void pageControls()
    {
        PageFixture f;
        f.start();
        QCOMPARE(f.find<QCheckBox>("CheckBox1")->text(), QStringLiteral("全选"));
        QCOMPARE(f.find<QLabel>("Image4")->size(), QSize(32, 32));
        QCOMPARE(f.find<QLabel>("Label12")->text(), QStringLiteral("批量发货"));
        QCOMPARE(f.find<QLabel>("Label13")->text(), QStringLiteral("取消发货"));
        QVERIFY(f.find<QRadioButton>("sendt1")->isChecked());
        QCOMPARE(f.find<QRadioButton>("sendt2")->text(),
                 QStringLiteral("扫描发货（扫描快递直接发货 或者手工输入快递按ENTER键发货）"));
        QVERIFY(f.find<QPlainTextEdit>("DBEditEh1")->isReadOnly());
        QCOMPARE(f.find<QPlainTextEdit>("DBEditEh1")->font().pixelSize(), 16);
        QVERIFY(!f.page->queue().sendme().isActive());
        // Left column: caption, print-time tree, ts3, failure tree.
        QVBoxLayout *column = f.desk->leftColumn(QueueRules::ShipPage);
        const int tree = column->indexOf(f.desk->tree(QStringLiteral("send1")));
        QCOMPARE(qobject_cast<QLabel *>(column->itemAt(tree - 1)->widget())->text(), QStringLiteral("快递单打印时间"));
        QCOMPARE(column->itemAt(tree + 1)->widget(), f.find<QLabel>("ts3"));
        QCOMPARE(column->itemAt(tree + 2)->widget(), f.find<QTreeWidget>("sendlog"));

        f.find<QRadioButton>("sendt2")->click();
        QVERIFY(!f.mysend()->rowSelect());
        QVERIFY(!f.mysend()->multiSelect());
        QVERIFY(f.mysend()->editTriggers() & QAbstractItemView::AnyKeyPressed);
        f.find<QRadioButton>("sendt1")->click();
        QVERIFY(f.mysend()->rowSelect());
        QVERIFY(f.mysend()->multiSelect());
        QCOMPARE(f.mysend()->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    // 全选, then 批量发货: the orders go one per tick of sendme, the pictures follow the run, and
    // failures reach the tree, where a click shows that order even once it is no longer paid.
    void batchFromThePage()
    {
        PageFixture f;
        Shop::addMarked(QStringLiteral("T1"));
        Shop::addMarked(QStringLiteral("T2"), QStringLiteral("YT2"));
        TestDatabase::run(QStringLiteral("update trades set sends=0"));
        f.start();
        QCOMPARE(f.shownTids(), (QStringList{"T1", "T2"}));
        f.find<QCheckBox>("CheckBox1")->click();
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from trades where sends=1")).toInt(), 2);

        QTest::mouseClick(f.find<QLabel>("Label12"), Qt::LeftButton);
        QVERIFY(f.sendme.isActive());
        QMovie *loading = f.find<QLabel>("Image4")->movie();
        QVERIFY(loading && loading->fileName().endsWith(QStringLiteral("config/loading_32.gif")));
        QVERIFY(loading->isValid());
        auto *tree = f.find<QTreeWidget>("sendlog");
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), ruleLine(QStringLiteral("T2")));

        QTRY_VERIFY(!f.page->queue().isRunning());
        QVERIFY(shipped(QStringLiteral("T1")));
        QMovie *done = f.find<QLabel>("Image4")->movie();
        QVERIFY(done && done->fileName().endsWith(QStringLiteral("config/ok.gif")) && done->isValid());
        QCOMPARE(f.shownTids(), QStringList{"T2"});

        TestDatabase::run(QStringLiteral("update trades set status='交易关闭' where tid='T2'"));
        f.hub->trades->refresh();
        QCOMPARE(f.shownTids(), QStringList());
        tree->setCurrentItem(tree->topLevelItem(0));
        f.page->sendlogClick();
        QCOMPARE(f.shownTids(), QStringList{"T2"});
        f.hub->trades->setCurrentRow(0);
        QCOMPARE(f.find<QPlainTextEdit>("DBEditEh1")->toPlainText(), ruleLine(QStringLiteral("T2")));
    }

    // A merged group of three from the shipping page: the master alone is listed, 批量发货 gives
    // three confirmations with its number, and the three orders are shipped.
    void mergedGroupFromThePage()
    {
        PageFixture f;
        Shop::addMarked(QStringLiteral("M1"), QStringLiteral("YT00009"));
        Shop::addMembers(QStringLiteral("M1"), {"M2", "M3"});
        f.start();
        QCOMPARE(f.shownTids(), QStringList{"M1"});
        QTest::mouseClick(f.find<QLabel>("Label12"), Qt::LeftButton);
        QTRY_VERIFY(!f.page->queue().isRunning());
        QCOMPARE(f.sent(), (QStringList{"M1 YT00009", "M2 YT00009", "M3 YT00009"}));
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from trades where sendstaus=1 and status='已发货'"))
                     .toInt(),
                 3);
        QCOMPARE(f.shownTids(), QStringList());
        QCOMPARE(f.find<QTreeWidget>("sendlog")->topLevelItemCount(), 0);
        QVERIFY(f.scripted.shown.isEmpty());
    }

    // 取消发货 while a confirmation's reply trickles in: the click is taken in the middle of the
    // call and ends it, 批量发货 clicked meanwhile does nothing, and the order stays pending, never
    // told as shipped. The marketplace had shipped it: the next run asks instead of sending again.
    void cancelInTheMiddleOfAConfirmation()
    {
        PageFixture f;
        Shop::addMarked(QStringLiteral("T1"));
        f.gateway.injectFault(OnlineSend, CallFault(Wire::Trickle, 60000));
        f.start();
        bool clicked = false;
        QTimer clicker;
        clicker.setInterval(20);
        connect(&clicker, &QTimer::timeout, this, [&] {
            if (clicked || !CallWait::underWay() || f.gateway.attempts(OnlineSend) < 1)
                return;
            clicked = true;
            QTest::mouseClick(f.find<QLabel>("Label12"), Qt::LeftButton);
            QTest::mouseClick(f.find<QLabel>("Label13"), Qt::LeftButton);
        });
        clicker.start();
        QTest::mouseClick(f.find<QLabel>("Label12"), Qt::LeftButton);
        QTRY_VERIFY(clicked);
        QTRY_VERIFY_WITH_TIMEOUT(!CallWait::underWay(), 30000); // the call's deadline is 2 minutes
        clicker.stop();
        QVERIFY(!f.page->queue().isRunning());
        QVERIFY(!f.sendme.isActive());
        QVERIFY(!shipped(QStringLiteral("T1")));
        QCOMPARE(sendlog(QStringLiteral("T1")), QStringLiteral("OK|YTO"));
        QVERIFY(f.recorder.pendingConfirmation(QStringLiteral("T1")).has_value());
        QCOMPARE(f.gateway.attempts(OnlineSend), 1);
        const QString told = f.scripted.texts().join(QLatin1Char('\n'));
        QVERIFY2(!told.contains(QStringLiteral("成功")), qPrintable(told));

        QTest::mouseClick(f.find<QLabel>("Label12"), Qt::LeftButton);
        QTRY_VERIFY(!f.page->queue().isRunning());
        QVERIFY(shipped(QStringLiteral("T1")));
        QCOMPARE(f.gateway.attempts(OnlineSend), 1);
        QCOMPARE(f.shipments().size(), 1);
    }

    // Scan mode: the number typed into the cell is stored, then Enter ships with it.
    void enterShipsTheTypedNumber()
    {
        PageFixture f;
        Shop::addMarked(QStringLiteral("T1"), QStringLiteral("OLD"));
        Shop::addMarked(QStringLiteral("T2"), QStringLiteral("OLD"));
        f.start();
        f.find<QRadioButton>("sendt2")->click();
        OrderGrid *grid = f.mysend();
        const QModelIndex number = f.cell(QStringLiteral("T2"), "prnum");
        grid->setCurrentIndex(number);
        QTest::keyClick(grid, 'Y'); // typing opens the editor
        QVERIFY(grid->isEditing());
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("T77777"));
        QCOMPARE(editor->text(), QStringLiteral("YT77777"));
        QTest::keyClick(editor, Qt::Key_Return);

        QTRY_COMPARE(f.shipments().size(), 1);
        QCOMPARE(f.shipments().first().tid, QStringLiteral("T2"));
        QCOMPARE(f.shipments().first().outSid, QStringLiteral("YT77777"));
        QCOMPARE(TestDatabase::value(QStringLiteral("select prnum from trades where tid='T2'")).toString(),
                 QStringLiteral("YT77777"));
        QTRY_COMPARE(f.shownTids(), QStringList{"T1"});
        QCOMPARE(f.smsStarts, 1);

        // Enter on a number cell that is not being edited ships it as it stands (too short here).
        grid->setCurrentIndex(f.cell(QStringLiteral("T1"), "prnum"));
        QTest::keyClick(grid, Qt::Key_Enter);
        QTRY_COMPARE(sendlog(QStringLiteral("T1")), ruleLine(QStringLiteral("T1")));
        QCOMPARE(f.shipments().size(), 1);
    }

    // Ctrl+V in scan mode trims the clipboard and pastes into the cell; a cell click is
    // remembered for 复制单元格 and finds the order's template.
    void pasteAndCellClick()
    {
        PageFixture f;
        Shop::addMarked(QStringLiteral("T1"), QStringLiteral("OLD"), QStringLiteral("中通"));
        f.start();
        OrderGrid *grid = f.mysend();
        const QModelIndex number = f.cell(QStringLiteral("T1"), "prnum");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(number).center());
        QCOMPARE(f.desk->copyField(), QStringLiteral("prnum"));
        QCOMPARE(f.hub->prmoudle->currentValue(QStringLiteral("printmoudle")).toString(), QStringLiteral("中通"));

        f.find<QRadioButton>("sendt2")->click();
        QGuiApplication::clipboard()->setText(QStringLiteral(" \tZT12345 \n"));
        grid->setFocus();
        grid->setCurrentIndex(number);
        QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ZT12345"));
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("ZT12345"));
    }

private:
    static QString noSessionLine(const char *tid)
    {
        return QStringLiteral("订单:") + QString::fromLatin1(tid) + QStringLiteral("---非店铺绑定用户，无法发货！");
    }
};

QTEST_MAIN(TestShipping)
#include "tst_shipping.moc"
