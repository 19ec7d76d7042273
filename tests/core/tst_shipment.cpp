/*
 * Checks ShipmentRecorder: recording a send's outcome across the trades, tradeslog and tradelist
 * tables, queuing shipping SMS jobs in smslog, and confirming shipments through a fake gateway
 * served over loopback HTTP. init builds a SteppedClock and a Fixture for each test, so stored
 * times equal fixedNow and a settle delay can be stepped past. A send whose outcome is unknown
 * leaves a sendjournal row that later calls settle from the order's state before anything is sent
 * again; the tests cover each outcome, fault and operator message on that path. main doubles as a
 * child process that is killed mid-send to show the journal survives a restart.
 */
#include "core/Clock.h"
#include "core/data/DataHub.h"
#include "core/data/Database.h"
#include "core/data/SqlFilter.h"
#include "core/net/Endpoints.h"
#include "core/settings/Settings.h"
#include "core/ship/ShipmentRecorder.h"
#include "core/ship/SmsJobs.h"
#include "core/text/Text.h"
#include "core/uweb/Top.h"
#include "support/FakeTopGateway.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/ShipmentFixture.h"
#include "support/SteppedClock.h"
#include "support/TempSecretStore.h"
#include "support/TestDatabase.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using Wire = LoopbackReply::Fault;

namespace {
// The stepped clock starts here for each test, and fixedNow is that moment as the recorder writes
// it into sendtime, intime and started.
const QDateTime start(QDate(2024, 1, 2), QTime(3, 4, 5));
const QString fixedNow = QStringLiteral("2024-01-02 03:04:05");
// Order statuses as stored: shipped after a recorded shipment, paid before it.
const QString shipped = QStringLiteral("已发货");
const QString paid = QStringLiteral("买家已付款");
// Gateway methods whose attempts the fake counts: the send and the order-state query.
const QString sendMethod = QStringLiteral("taobao.logistics.online.send");
const QString stateMethod = QStringLiteral("taobao.trade.fullinfo.get");

// Table and column are formatted into the SQL because names cannot be bound; only the tid is
// bound.
QVariant cell(const QString &table, const QString &column, const QString &tid)
{
    return TestDatabase::value(QStringLiteral("select %1 from %2 where tid=?").arg(column, table), {tid});
}
// Yields 0 when the query returns no row, since an invalid QVariant converts to 0.
int count(const QString &sql, const QVariantList &binds = {}) { return TestDatabase::value(sql, binds).toInt(); }

// A database with the template 圆通 (圆通速递, YTO), the current shop 店铺A with its shop
// address and notice template, automatic shipping SMS on; a gateway fake with a short read
// time-out on the client; the recorder.
struct Fixture
{
    // Members initialise in declaration order, which the fixture depends on: the server before the
    // gateway built on it, the three strings before the Settings that take them, Settings and http
    // before the recorder. The server sits in a unique_ptr so a test can destroy it and leave
    // nobody listening.
    TestDatabase database;
    TempSecretStore keys;
    std::unique_ptr<LoopbackHttpServer> server = std::make_unique<LoopbackHttpServer>();
    FakeTopGateway gateway{*server};
    HttpClient http{300};
    QString appkey, secret, session; // the settings' gateway state, apart from the signer's
    Settings settings{GatewayState{appkey, secret, session}};
    // No DataHub is passed, so recording touches only the database; shippedLinesReloadInTheHub
    // builds its own recorder with one.
    ShipmentRecorder recorder{settings, http, nullptr};

    Fixture()
    {
        addWaybillTemplate(QStringLiteral("圆通"), QStringLiteral("圆通速递"), QStringLiteral("YTO"));
        // The shop marked sel=1 with send=True is the current one; 店铺B is not selected and has a
        // template of its own, which the SMS tests show is never borrowed for a job.
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, seller_web, sel, sys_ini)"
                                         " values ('店铺A', 'shop-a.example', 1, 'send=True')"));
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, seller_web, sel)"
                                         " values ('店铺B', 'shop-b.example', 0)"));
        TestDatabase::run(QStringLiteral("insert into sms (seller_nick, msgalert, sms4) values ('店铺B', 'B的模板', '')"));
        // The current shop's notice template is bound as a value; smsJob replaces or deletes it
        // per row.
        TestDatabase::run(QStringLiteral("insert into sms (seller_nick, msgalert, sms4) values ('店铺A', ?, '')"),
                          {QStringLiteral("[买家姓名]您好，[快递类型][快递单号]")});
        settings.setInstalledPrinters({});
        settings.load();
        // These credentials are what the fake accepts until a test makes it expect another
        // session.
        uweb::topappkey = QStringLiteral("12345678");
        uweb::topsecret = QStringLiteral("secret");
        uweb::topsession = QStringLiteral("61000000000ab");
        // From here on every gateway call goes to the loopback fake.
        Endpoints::set(Endpoints::TopGateway, gateway.url());
    }
    // The endpoint override is cleared so it does not outlive this fixture.
    ~Fixture() { Endpoints::clearOverrides(); }

    // The seeded order, as the tests read it: status paid, number YT0001, two lines in tradelist,
    // buyer 买家一, and the same mobile for every order.
    void addOrder(const QString &tid) { addShipOrder({tid}); }
    // A confirmation whose outcome never arrived, as a crash leaves it.
    static void leaveJournalRow(const QString &tid, const QString &outSid)
    {
        // started lies 245 seconds before the clock's start, beyond the default settle time, as
        // the still-waiting row of earlierCallSettledByState shows by sending at once.
        TestDatabase::run(QStringLiteral("insert into sendjournal (tid, out_sid, company_code, online, started)"
                                         " values (?, ?, 'YTO', 1, '2024-01-02 03:00:00')"),
                          {tid, outSid});
    }
    // Shipments the fake applied, as against attempts, which count every request that reached it:
    // a fault before the work counts an attempt and no shipment.
    int sends() const { return int(gateway.shipments().size()); }
    int stateQueries() const { return gateway.attempts(stateMethod); }
    // All five marks of a recorded shipment: the order flag and status, its sendlog line, the
    // print-log number, and no order line left in another status.
    bool recordedShipped(const QString &tid, const QString &number) const
    {
        return cell(QStringLiteral("trades"), QStringLiteral("sendstaus"), tid).toInt() == 1
               && cell(QStringLiteral("trades"), QStringLiteral("status"), tid).toString() == shipped
               && cell(QStringLiteral("trades"), QStringLiteral("sendlog"), tid).toString() == uweb::shippedLine(tid)
               && cell(QStringLiteral("tradeslog"), QStringLiteral("prnum"), tid).toString() == number
               && count(QStringLiteral("select count(*) from tradelist where tid=? and status<>?"), {tid, shipped})
                      == 0;
    }
    // The seeded state: not flagged, status paid, empty sendlog, no line shipped.
    bool untouched(const QString &tid) const
    {
        return cell(QStringLiteral("trades"), QStringLiteral("sendstaus"), tid).toInt() == 0
               && cell(QStringLiteral("trades"), QStringLiteral("status"), tid).toString() == paid
               && cell(QStringLiteral("trades"), QStringLiteral("sendlog"), tid).toString().isEmpty()
               && count(QStringLiteral("select count(*) from tradelist where tid=? and status=?"), {tid, shipped}) == 0;
    }
    // Confirms T1 online with company YTO.
    ShipResult confirm(const QString &outSid, bool askState = false)
    {
        // Always order T1, company YTO and online; askState decides whether the state is asked
        // before sending.
        return recorder.confirm(QStringLiteral("T1"), outSid, QStringLiteral("YTO"), true, askState);
    }
    // The error of a confirm() that must throw: 1 in doubt, 0 not, -1 no error, -2 a message
    // that does not name the order or is not the operator's (see operatorText).
    int confirmError(const QString &tid, const QString &outSid, bool askState = false)
    {
        try {
            recorder.confirm(tid, outSid, QStringLiteral("YTO"), true, askState);
        } catch (const ShipmentError &e) {
            // Kept before the wording is judged, so a test can read the reason even when -2 comes
            // back.
            lastError = e.message();
            // A message failing the operator test returns -2 before in-doubt is looked at, so a
            // caller expecting 0 or 1 also checks the wording.
            if (!operatorText(e.message(), tid))
                return -2;
            return e.inDoubt() ? 1 : 0;
        }
        return -1;
    }
    // Names the order and says the rest in Chinese: no address, no client English, no key.
    static bool operatorText(const QString &message, const QString &tid)
    {
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        const QString prefix = QStringLiteral("订单:") + tid;
        // The tid is skipped as the prefix because an order number may itself hold Latin letters;
        // for T1 the message must begin 订单:T1 and hold no Latin letter after it.
        return message.startsWith(prefix) && !message.mid(prefix.size()).contains(latin)
               && !message.contains(QLatin1String("127.0.0.1"));
    }
    QString lastError;
};
} // namespace

// init and cleanup run around every test slot, so each test gets a fresh clock and database;
// cleanup drops the fixture before the clock.
class TestShipment : public QObject
{
    Q_OBJECT
    std::unique_ptr<SteppedClock> clock;
    std::unique_ptr<Fixture> f;

private Q_SLOTS:
    void init()
    {
        clock = std::make_unique<SteppedClock>(start);
        f = std::make_unique<Fixture>();
    }
    void cleanup()
    {
        f.reset();
        clock.reset();
    }

    // --- recording

    void sendokWrites_data()
    {
        // text is the line sendok records; announced says whether failureRecorded fires with it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("announced"); // a failure line for the failure tree
        // OK| and NO| lines mark a send still queued, online or offline: written to sendlog but
        // neither shipped nor announced.
        QTest::newRow("pending online") << "OK|YTO" << false << false;
        QTest::newRow("pending offline") << "NO|ZJS" << false << false;
        // Past 15 GBK bytes, but still the queue's pending entry.
        QTest::newRow("pending, 13-character code") << "OK|ABCDEFGHIJKLM" << false << false;
        // Any other text not flagged a success is a failure line and is announced, however short.
        QTest::newRow("failure line") << "订单:T1---快递单号不符合规则！" << false << true;
        QTest::newRow("short failure text") << "失败" << false << true;
        // Only the success flag ships the order; the text is stored as given either way.
        QTest::newRow("success") << "订单:T1--- 发货成功" << true << false;
    }
    void sendokWrites()
    {
        QFETCH(QString, text);
        QFETCH(bool, success);
        QFETCH(bool, announced);
        f->addOrder(QStringLiteral("T1"));
        f->addOrder(QStringLiteral("T2"));
        QSignalSpy failures(&f->recorder, &ShipmentRecorder::failureRecorded);

        // sendok writes the text, the clock's time and the status implied by the flag, to T1 only.
        f->recorder.sendok(text, QStringLiteral("YT999"), QStringLiteral("T1"), success);

        QCOMPARE(cell(QStringLiteral("trades"), QStringLiteral("sendlog"), QStringLiteral("T1")).toString(), text);
        QCOMPARE(cell(QStringLiteral("trades"), QStringLiteral("sendtime"), QStringLiteral("T1")).toString(), fixedNow);
        const QString status = success ? shipped : paid;
        QCOMPARE(cell(QStringLiteral("trades"), QStringLiteral("status"), QStringLiteral("T1")).toString(), status);
        QCOMPARE(cell(QStringLiteral("trades"), QStringLiteral("sendstaus"), QStringLiteral("T1")).toInt(),
                 int(success));
        QCOMPARE(cell(QStringLiteral("tradeslog"), QStringLiteral("status"), QStringLiteral("T1")).toString(), status);
        // Both seeded lines of T1 take the order's status.
        QCOMPARE(count(QStringLiteral("select count(*) from tradelist where tid='T1' and status=?"), {status}), 2);
        // The print-log copy gets the number shipped; the order keeps its own.
        QCOMPARE(cell(QStringLiteral("tradeslog"), QStringLiteral("prnum"), QStringLiteral("T1")).toString(),
                 success ? QStringLiteral("YT999") : QStringLiteral("YT0001"));
        QCOMPARE(cell(QStringLiteral("trades"), QStringLiteral("prnum"), QStringLiteral("T1")).toString(),
                 QStringLiteral("YT0001"));
        // T2 stays as seeded, so only T1's rows changed.
        QVERIFY(f->untouched(QStringLiteral("T2")));
        QCOMPARE(failures.size(), int(announced));
        // The signal carries the recorded text as its first argument.
        if (announced)
            QCOMPARE(failures.first().first().toString(), text);
    }

    void shippedLinesReloadInTheHub()
    {
        f->addOrder(QStringLiteral("T1"));
        DataHub hub;
        // The hub's tradelist model is filtered to T1 and holds its two lines before recording.
        QVERIFY(hub.tradelist->setFilter(sqlFilter(QStringLiteral("tid=?"), {QStringLiteral("T1")})));
        QCOMPARE(hub.tradelist->rowCount(), 2);
        ShipmentRecorder recorder(f->settings, f->http, &hub);
        recorder.sendok(uweb::shippedLine(QStringLiteral("T1")), QStringLiteral("YT1"), QStringLiteral("T1"), true);
        // A recorder given the hub refreshes that model after sendok, so both rows read shipped
        // without filtering again.
        QCOMPARE(hub.tradelist->value(0, QStringLiteral("status")).toString(), shipped);
        QCOMPARE(hub.tradelist->value(1, QStringLiteral("status")).toString(), shipped);
    }

    void valuesWithQuotesAreStoredAsGiven()
    {
        // The tid and text hold quotes and SQL words; both are stored exactly and T2 is left
        // alone, so the values reach the database bound rather than spliced into the statement.
        const QString tid = QStringLiteral("T1' or '1'='1");
        f->addOrder(tid);
        f->addOrder(QStringLiteral("T2"));
        f->recorder.sendok(QStringLiteral("订单:x--- 发货失败  it's"), {}, tid, false);
        QCOMPARE(cell(QStringLiteral("trades"), QStringLiteral("sendlog"), tid).toString(),
                 QStringLiteral("订单:x--- 发货失败  it's"));
        QVERIFY(f->untouched(QStringLiteral("T2")));
    }

    // The shipment is recorded whole or not at all, and a confirmation whose recording failed
    // stays in doubt, so the next call settles it from the order's state without a second send.
    void shippedRecordIsAllOrNothing()
    {
        f->addOrder(QStringLiteral("T1"));
        // The trigger aborts any update of sendstaus, failing the recording after the gateway
        // accepted the send.
        QVERIFY(f->database.exec(QStringLiteral("create trigger no_ship before update of sendstaus on trades"
                                                " begin select raise(abort, 'disk full'); end")));
        // SqlError leaves confirm while the trades and print-log rows stay as seeded, so the other
        // updates were undone with it, and the journal row remains.
        QVERIFY_THROWS_EXCEPTION(SqlError, f->confirm(QStringLiteral("YT1")));
        QVERIFY(f->untouched(QStringLiteral("T1")));
        QCOMPARE(cell(QStringLiteral("tradeslog"), QStringLiteral("status"), QStringLiteral("T1")).toString(), paid);
        QVERIFY(f->recorder.pendingConfirmation(QStringLiteral("T1")).has_value());

        QVERIFY(f->database.exec(QStringLiteral("drop trigger no_ship")));
        // With the trigger gone, the next call finds the order shipped by the first send and
        // records it with YT1; the new number YT2 is never sent, as sends stays 1.
        const ShipResult r = f->confirm(QStringLiteral("YT2"));
        QCOMPARE(r.outcome, ShipOutcome::Shipped);
        QCOMPARE(r.outSid, QStringLiteral("YT1"));
        QCOMPARE(f->sends(), 1);
        QVERIFY(f->recordedShipped(QStringLiteral("T1"), QStringLiteral("YT1")));
        QVERIFY(!f->recorder.pendingConfirmation(QStringLiteral("T1")));
    }

    // --- the shipping SMS job

    void smsJob_data()
    {
        // mobile and receiver go on the seeded order and printmoudle names its waybill template;
        // number is the queued row's mobile and text its message.
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("printmoudle");
        QTest::addColumn<QString>("notice");  // the current shop's template; "-" none of its own
        QTest::addColumn<bool>("aosms");
        QTest::addColumn<QString>("number");  // empty: no job
        QTest::addColumn<QString>("text");
        const QString part = QStringLiteral("[买家姓名]您好，[快递类型][快递单号]");
        // The placeholders become the receiver, the template's full name and the order's number
        // YT0001.
        QTest::newRow("template example") << "13800138000" << "张三" << "圆通" << part << true << "13800138000"
                                          << "张三您好，圆通速递YT0001";
        // After trimming, the mobile must start with 11 digits, which are kept and any trailing
        // text dropped; a leading + or only 10 digits gives no job.
        QTest::newRow("digits then text") << "13800138000abc" << "张三" << "圆通" << part << true << "13800138000"
                                          << "张三您好，圆通速递YT0001";
        QTest::newRow("blanks around") << " 13800138000 " << "张三" << "圆通" << part << true << "13800138000"
                                       << "张三您好，圆通速递YT0001";
        QTest::newRow("country code") << "+8613800138000" << "张三" << "圆通" << part << true << "" << "";
        QTest::newRow("too short") << "1380013800" << "张三" << "圆通" << part << true << "" << "";
        // No job when automatic SMS is off or the order's template name has no waybill template.
        QTest::newRow("automatic SMS off") << "13800138000" << "张三" << "圆通" << part << false << "" << "";
        QTest::newRow("template unknown") << "13800138000" << "张三" << "申通" << part << true << "" << "";
        // The order's shop (店铺B) names [掌柜旺旺]; the current shop (店铺A) gives the address.
        QTest::newRow("every placeholder, twice")
            << "13800138000" << "张三" << "圆通" << "[掌柜旺旺]|[店铺网址]|[日期]|[买家姓名][买家姓名]|[快递单号]" << true
            << "13800138000" << "店铺B|shop-a.example|01-02|张三张三|YT0001";
        // Values go in literally: a receiver holding $1, a placeholder and a backslash comes out
        // unchanged, and no placeholder inside a value is expanded again.
        QTest::newRow("values go in literally") << "13800138000" << "$1[日期]\\0" << "圆通" << "[买家姓名]!" << true
                                                << "13800138000" << "$1[日期]\\0!";
        // Blanks and tabs around the text are trimmed, but the ideographic spaces are kept.
        QTest::newRow("trimmed, ideographic space kept") << "13800138000" << "张三" << "圆通"
                                                         << " \t　[买家姓名]　 " << true << "13800138000" << "　张三　";
        // An empty template, or none of the current shop's own, still queues a job with an empty
        // message.
        QTest::newRow("empty template") << "13800138000" << "张三" << "圆通" << "" << true << "13800138000" << "";
        QTest::newRow("no template of its own") << "13800138000" << "张三" << "圆通" << "-" << true << "13800138000"
                                                << "";
    }
    void smsJob()
    {
        QFETCH(QString, mobile);
        QFETCH(QString, receiver);
        QFETCH(QString, printmoudle);
        QFETCH(QString, notice);
        QFETCH(bool, aosms);
        QFETCH(QString, number);
        QFETCH(QString, text);
        ShipOrder o{QStringLiteral("T1"), printmoudle};
        o.mobile = mobile;
        o.receiverName = receiver;
        addShipOrder(o);
        if (notice == QLatin1String("-"))
            TestDatabase::run(QStringLiteral("delete from sms where seller_nick='店铺A'"));
        else
            TestDatabase::run(QStringLiteral("update sms set msgalert=? where seller_nick='店铺A'"), {notice});
        f->settings.setFlag(Settings::Aosms, aosms);

        // With true the queued row gets sel 1, as checked below.
        f->recorder.smsok(QStringLiteral("T1"), true);

        // At most one row may exist.
        QSqlQuery q(QStringLiteral("select sel, buyer_nick, seller_nick, intime, msgalert, sendmobil, num, smstype,"
                                   " send from smslog"));
        if (number.isEmpty()) {
            QVERIFY(!q.next());
            return;
        }
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toString(), QStringLiteral("买家一"));
        // seller_nick is the current shop, not the order's shop 店铺B.
        QCOMPARE(q.value(2).toString(), QStringLiteral("店铺A"));
        QCOMPARE(q.value(3).toString(), fixedNow);
        QCOMPARE(q.value(4).toString(), text);
        QCOMPARE(q.value(5).toString(), number);
        QCOMPARE(q.value(6).toInt(), 1);
        QCOMPARE(q.value(7).toInt(), 1);
        // send 0: queued and waiting for the sender.
        QCOMPARE(q.value(8).toInt(), 0);
        QVERIFY(!q.next());
    }

    void oneWaitingJobPerNumber()
    {
        f->addOrder(QStringLiteral("T1"));
        f->addOrder(QStringLiteral("T2"));
        // Both seeded orders share one mobile, so the second call adds nothing while the first job
        // waits with send 0.
        f->recorder.smsok(QStringLiteral("T1"), true);
        f->recorder.smsok(QStringLiteral("T2"), true);
        QCOMPARE(count(QStringLiteral("select count(*) from smslog")), 1);
        // Once that job went out, the next shipment to the number gets its own.
        TestDatabase::run(QStringLiteral("update smslog set send=1"));
        // With false the new row gets sel 0, where true gave 1.
        f->recorder.smsok(QStringLiteral("T2"), false);
        QCOMPARE(count(QStringLiteral("select count(*) from smslog")), 2);
        QCOMPARE(TestDatabase::value(QStringLiteral("select sel from smslog where send=0")).toInt(), 0);
    }

    void smsSenderHook()
    {
        // Before a hook is set, startSmsSender does nothing; once set, each start calls the hook
        // once.
        f->recorder.startSmsSender(); // no hook yet: nothing happens
        int started = 0;
        f->recorder.setSmsSender([&] { ++started; });
        f->recorder.startSmsSender();
        QCOMPARE(started, 1);
    }

    // --- confirmation

    void confirmAnswered_data()
    {
        // state is what the fake reports for T1 and isSuccess overrides its is_success; a refused
        // line carries the gateway's reason, empty when it only says not successful.
        QTest::addColumn<QString>("state");     // the order's state on the gateway
        QTest::addColumn<QString>("isSuccess"); // scripted is_success, empty: none
        QTest::addColumn<bool>("shipped");
        QTest::addColumn<QString>("line");
        QTest::newRow("shipped") << "WAIT_SELLER_SEND_GOODS" << "" << true << "订单:T1--- 发货成功";
        QTest::newRow("refused: not waiting") << "TRADE_CLOSED" << "" << false
                                              << "订单:T1--- 发货失败  Remote service error";
        QTest::newRow("refused: is_success false") << "WAIT_SELLER_SEND_GOODS" << "false" << false
                                                   << "订单:T1--- 发货失败  ";
        // is_success True with a capital counts as a refusal, while true ships in
        // confirmationRunningIsBusy.
        QTest::newRow("refused: True") << "WAIT_SELLER_SEND_GOODS" << "True" << false << "订单:T1--- 发货失败  ";
    }
    void confirmAnswered()
    {
        QFETCH(QString, state);
        QFETCH(QString, isSuccess);
        QFETCH(bool, shipped);
        QFETCH(QString, line);
        f->addOrder(QStringLiteral("T1"));
        f->gateway.setTradeStatus(QStringLiteral("T1"), state);
        if (!isSuccess.isEmpty())
            f->gateway.setShipSuccess(QStringLiteral("T1"), isSuccess);
        QSignalSpy failures(&f->recorder, &ShipmentRecorder::failureRecorded);

        // With askState false the order is sent without asking its state, offline as passed; the
        // answer is definite, so no journal row stays.
        const ShipResult r =
            f->recorder.confirm(QStringLiteral("T1"), QStringLiteral("YT1"), QStringLiteral("YTO"), false, false);

        QCOMPARE(r.outcome, shipped ? ShipOutcome::Shipped : ShipOutcome::Refused);
        QCOMPARE(r.line, line);
        // Exactly one send and no state query in every row.
        QCOMPARE(f->sends(), 1);
        QCOMPARE(f->stateQueries(), 0);
        const FakeTopGateway::Shipment s = f->gateway.shipments().first();
        QCOMPARE(s.outSid, QStringLiteral("YT1"));
        QCOMPARE(s.companyCode, QStringLiteral("YTO"));
        QCOMPARE(s.online, false);
        QVERIFY(!f->recorder.pendingConfirmation(QStringLiteral("T1")));
        QCOMPARE(cell(QStringLiteral("trades"), QStringLiteral("sendlog"), QStringLiteral("T1")).toString(), line);
        if (shipped) {
            QVERIFY(f->recordedShipped(QStringLiteral("T1"), QStringLiteral("YT1")));
            QCOMPARE(failures.size(), 0);
        } else {
            QCOMPARE(cell(QStringLiteral("trades"), QStringLiteral("sendstaus"), QStringLiteral("T1")).toInt(), 0);
            // A refusal is stored as the line and announced once, with the order left unflagged.
            QCOMPARE(failures.size(), 1);
        }
    }

    // Every fault a single send can meet. A send that left but whose reply did not come back
    // whole is in doubt and nothing is recorded; the next call asks for the order's state:
    // shipped settles it with the first number and sends nothing, still waiting sends again.
    // The first call asks first, so a reused connection would be at hand for the send.
    void confirmAfterSendFault_data()
    {
        QTest::addColumn<int>("fault");
        // Thrown rows fail with an in-doubt error; a malformed reply is read and returned as
        // InDoubt instead.
        QTest::addColumn<bool>("thrown"); // else an unreadable reply, returned as InDoubt
        QTest::newRow("reply lost") << int(Wire::ReplyLost) << true;
        QTest::newRow("dropped after the work") << int(Wire::DropAfter) << true;
        QTest::newRow("reply cut") << int(Wire::CutBody) << true;
        QTest::newRow("reply malformed") << int(Wire::Malformed) << false;
        QTest::newRow("dropped before the work") << int(Wire::DropBefore) << true;
        QTest::newRow("status 500") << int(Wire::Status500) << true;
        QTest::newRow("no answer") << int(Wire::StallBefore) << true;
    }
    void confirmAfterSendFault()
    {
        QFETCH(int, fault);
        QFETCH(bool, thrown);
        // Whether the fake applied the shipment before the fault comes from workDone, so the rows
        // cover both kinds.
        const bool workDone = LoopbackReply::workDone(Wire(fault));
        f->addOrder(QStringLiteral("T1"));
        // Only the send is faulted; state queries still answer.
        f->gateway.injectFault(sendMethod, CallFault(Wire(fault), 2000));

        if (thrown) {
            // With askState the state is asked first, then the send meets the fault; the error is
            // in doubt and names the order in operator text.
            QCOMPARE(f->confirmError(QStringLiteral("T1"), QStringLiteral("YT1"), true), 1);
        } else {
            const ShipResult r = f->confirm(QStringLiteral("YT1"), true);
            QCOMPARE(r.outcome, ShipOutcome::InDoubt);
            QVERIFY(r.message.contains(QStringLiteral("发货结果未知")));
            QVERIFY(!r.message.contains(QStringLiteral("成功")));
        }
        // attempts counts requests that reached the fake, so the client did not retry the send.
        QCOMPARE(f->gateway.attempts(sendMethod), 1); // not sent again behind our back
        QVERIFY(f->untouched(QStringLiteral("T1")));
        // The journal row keeps the first number, the company, the online flag and the clock's
        // time as the send's start.
        const auto pending = f->recorder.pendingConfirmation(QStringLiteral("T1"));
        QVERIFY(pending.has_value());
        QCOMPARE(pending->outSid, QStringLiteral("YT1"));
        QCOMPARE(pending->companyCode, QStringLiteral("YTO"));
        QCOMPARE(pending->online, true);
        QCOMPARE(pending->started, fixedNow);
        // The fake holds a shipment only when the fault came after its work.
        QCOMPARE(f->sends(), int(workDone));

        // At once: a send that landed is found shipped; one that did not may still be applied,
        // so nothing goes out until the settle time has passed since it left.
        ShipResult r = f->confirm(QStringLiteral("YT2"));
        // Without the work the order still waits but the settle time since the start has not
        // passed, so the call returns Settling, sends nothing and keeps the journal; stepping the
        // clock by exactly the default settle time lets the next call send YT2.
        if (!workDone) {
            QCOMPARE(r.outcome, ShipOutcome::Settling);
            QVERIFY(Fixture::operatorText(r.message, QStringLiteral("T1")));
            QCOMPARE(f->sends(), 0);
            QVERIFY(f->recorder.pendingConfirmation(QStringLiteral("T1")).has_value());
            clock->advance(ShipmentRecorder::defaultSettleSeconds);
            r = f->confirm(QStringLiteral("YT2"));
        }
        // Either way the order ends shipped once: with YT1 when the first send landed, YT2
        // otherwise.
        QCOMPARE(r.outcome, ShipOutcome::Shipped);
        const QString number = workDone ? QStringLiteral("YT1") : QStringLiteral("YT2");
        QCOMPARE(r.outSid, number);
        QCOMPARE(f->sends(), 1);
        QCOMPARE(f->gateway.shipments().first().outSid, number);
        // One state query per call: 2 when the second call settles it, 3 when a Settling call
        // comes between.
        QCOMPARE(f->stateQueries(), workDone ? 2 : 3);
        QVERIFY(f->recordedShipped(QStringLiteral("T1"), number));
        QVERIFY(!f->recorder.pendingConfirmation(QStringLiteral("T1")));
    }

    // An order that still waits after a send of unknown outcome is sent again only once the
    // settle time has passed since that send left: the gateway may still be applying it.
    void waitingOrderSettles_data()
    {
        // left is settle minus the seconds since started, e.g. 60 − 59 = 1; a start ahead of the
        // clock counts as now, so all 60 remain; a settle of 0 sends at once.
        QTest::addColumn<int>("startedAgo"); // seconds before now; below 0: ahead of the clock
        QTest::addColumn<int>("settle");
        QTest::addColumn<bool>("askState");
        QTest::addColumn<int>("left"); // seconds of settle time left; 0: sent
        QTest::newRow("left just now") << 0 << 60 << false << 60;
        QTest::newRow("59 s ago") << 59 << 60 << false << 1;
        // askState adds no second query: a pending row already makes the call ask the state once.
        QTest::newRow("59 s ago, single shipment") << 59 << 60 << true << 1;
        QTest::newRow("60 s ago") << 60 << 60 << false << 0;
        QTest::newRow("60 s ago, single shipment") << 60 << 60 << true << 0;
        QTest::newRow("set to 10 s, 10 s ago") << 10 << 10 << false << 0;
        QTest::newRow("clock set back") << -3600 << 60 << false << 60;
        QTest::newRow("settle time off") << 0 << 0 << false << 0;
    }
    void waitingOrderSettles()
    {
        QFETCH(int, startedAgo);
        QFETCH(int, settle);
        QFETCH(bool, askState);
        QFETCH(int, left);
        f->addOrder(QStringLiteral("T1"));
        f->recorder.setSettleSeconds(settle);
        TestDatabase::run(QStringLiteral("insert into sendjournal (tid, out_sid, company_code, online, started)"
                                         " values ('T1', 'YT1', 'YTO', 1, ?)"),
                          {uweb::dateTimeText(start.addSecs(-startedAgo))});

        // The fake reports T1 still waiting, so the outcome turns only on the settle time.
        const ShipResult r = f->confirm(QStringLiteral("YT2"), askState);

        QCOMPARE(f->stateQueries(), 1);
        if (left > 0) {
            QCOMPARE(r.outcome, ShipOutcome::Settling);
            // The message gives the seconds left followed by 秒后.
            QVERIFY2(r.message.contains(QString::number(left) + QStringLiteral("秒后")), qPrintable(r.message));
            QCOMPARE(f->sends(), 0);
            QVERIFY(f->untouched(QStringLiteral("T1")));
            const auto pending = f->recorder.pendingConfirmation(QStringLiteral("T1"));
            QVERIFY(pending.has_value());
            QCOMPARE(pending->outSid, QStringLiteral("YT1"));
            // A start ahead of the clock counts from now.
            QCOMPARE(pending->started, uweb::dateTimeText(startedAgo < 0 ? start : start.addSecs(-startedAgo)));
        } else {
            QCOMPARE(r.outcome, ShipOutcome::Shipped);
            QCOMPARE(f->sends(), 1);
            QVERIFY(f->recordedShipped(QStringLiteral("T1"), QStringLiteral("YT2")));
            QVERIFY(!f->recorder.pendingConfirmation(QStringLiteral("T1")));
        }
    }

    // A send that found no way through tells the operator the reason by kind, in Chinese and
    // without the address; the client's words go to the log, never with the session key.
    void failureReasons_data()
    {
        // reason is the bracketed kind in the operator message; only a refused connection is not
        // in doubt, since nothing left the machine.
        QTest::addColumn<int>("fault"); // -1: nobody listens
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("inDoubt");
        QTest::newRow("time-out") << int(Wire::StallBefore) << "（连接超时）" << true;
        QTest::newRow("dropped") << int(Wire::DropAfter) << "（连接被断开）" << true;
        QTest::newRow("cut") << int(Wire::CutBody) << "（连接被断开）" << true;
        QTest::newRow("500") << int(Wire::Status500) << "（服务器错误）" << true;
        QTest::newRow("no server") << -1 << "（无法连接服务器）" << false;
    }
    void failureReasons()
    {
        QFETCH(int, fault);
        QFETCH(QString, reason);
        QFETCH(bool, inDoubt);
        f->addOrder(QStringLiteral("T1"));
        // The address is read before the server may be destroyed, for the log check below.
        const QString where = f->server->baseUrl();
        if (fault < 0)
            f->server.reset();
        else
            f->gateway.injectFault(sendMethod, CallFault(Wire(fault), 2000));
        int error = 0;
        QString log;
        {
            // The capture collects log output only while in scope, so its text is read before the
            // block ends.
            const LogCapture capture;
            error = f->confirmError(QStringLiteral("T1"), QStringLiteral("YT1"));
            log = capture.text();
        }

        QCOMPARE(error, int(inDoubt));
        // The operator message carries the reason by kind and says the result is unknown exactly
        // when in doubt.
        QVERIFY2(f->lastError.contains(reason), qPrintable(f->lastError));
        QCOMPARE(f->lastError.contains(QStringLiteral("发货结果未知")), inDoubt);
        // The log names the full request address and the order, but neither the session key nor a
        // signature parameter.
        QVERIFY2(log.contains(where + QStringLiteral("/router/rest")), qPrintable(log));
        QVERIFY(log.contains(QLatin1String("T1")));
        QVERIFY(!log.contains(uweb::topsession));
        QVERIFY(!log.contains(QLatin1String("sign=")));
    }

    // Nothing left the machine: nothing is in doubt and nothing is recorded.
    void confirmWhenNothingWentOut()
    {
        f->addOrder(QStringLiteral("T1"));
        // With no server the connection is refused: error 0, no journal row, order as seeded.
        f->server.reset();
        QCOMPARE(f->confirmError(QStringLiteral("T1"), QStringLiteral("YT1")), 0);
        QVERIFY(!f->recorder.pendingConfirmation(QStringLiteral("T1")));
        QVERIFY(f->untouched(QStringLiteral("T1")));
    }

    // A confirmation left in doubt (a crash, a lost reply) is settled by the order's state.
    void earlierCallSettledByState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("sends");
        // These four states count as shipped: recorded with the journal's YT1 and nothing sent.
        for (const char *s :
             {"WAIT_BUYER_CONFIRM_GOODS", "SELLER_CONSIGNED_PART", "TRADE_BUYER_SIGNED", "TRADE_FINISHED"})
            QTest::newRow(s) << s << int(ShipOutcome::Shipped) << 0;
        // Still waiting past the settle time, so the new number YT2 is sent and recorded.
        QTest::newRow("still waiting") << "WAIT_SELLER_SEND_GOODS" << int(ShipOutcome::Shipped) << 1;
        // A closed order ends as NotWaiting with its state returned, the journal row dropped and
        // the order untouched.
        QTest::newRow("closed") << "TRADE_CLOSED" << int(ShipOutcome::NotWaiting) << 0;
    }
    void earlierCallSettledByState()
    {
        QFETCH(QString, state);
        QFETCH(int, outcome);
        QFETCH(int, sends);
        f->addOrder(QStringLiteral("T1"));
        Fixture::leaveJournalRow(QStringLiteral("T1"), QStringLiteral("YT1"));
        f->gateway.setTradeStatus(QStringLiteral("T1"), state);

        const ShipResult r =
            f->confirm(QStringLiteral("YT2"));

        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(f->sends(), sends);
        // Exactly one state query each time.
        QCOMPARE(f->stateQueries(), 1);
        QVERIFY(!f->recorder.pendingConfirmation(QStringLiteral("T1")));
        if (r.outcome == ShipOutcome::Shipped) {
            const QString number = sends ? QStringLiteral("YT2") : QStringLiteral("YT1");
            QCOMPARE(r.outSid, number);
            QVERIFY(f->recordedShipped(QStringLiteral("T1"), number));
        } else {
            QCOMPARE(r.state, state);
            QVERIFY(f->untouched(QStringLiteral("T1")));
        }
    }

    // Without a usable state the earlier call stays in doubt, and nothing is sent.
    void stateUnknownKeepsDoubt_data()
    {
        QTest::addColumn<int>("fault"); // -1: the gateway's error reply
        QTest::addColumn<bool>("thrown");
        // Wire faults on the query throw as in doubt; a malformed reply or the gateway's error
        // reply returns QueryRefused.
        for (Wire w : {Wire::Status500, Wire::StallBefore, Wire::ReplyLost, Wire::DropBefore, Wire::DropAfter,
                       Wire::CutBody})
            QTest::addRow("wire fault %d", int(w)) << int(w) << true;
        QTest::newRow("malformed") << int(Wire::Malformed) << false;
        QTest::newRow("error reply") << -1 << false;
    }
    void stateUnknownKeepsDoubt()
    {
        QFETCH(int, fault);
        QFETCH(bool, thrown);
        f->addOrder(QStringLiteral("T1"));
        Fixture::leaveJournalRow(QStringLiteral("T1"), QStringLiteral("YT1"));
        // The fake would report shipped, so any call that read a state would settle the order;
        // staying in doubt shows none was read.
        f->gateway.setTradeStatus(QStringLiteral("T1"), QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"));
        f->gateway.injectFault(stateMethod, fault < 0 ? FakeTopGateway::errorReply(7, QStringLiteral("App Call Limited"))
                                                      : CallFault(Wire(fault), 2000));

        if (thrown) {
            QCOMPARE(f->confirmError(QStringLiteral("T1"), QStringLiteral("YT2")), 1);
        } else {
            const ShipResult r = f->confirm(QStringLiteral("YT2"));
            QCOMPARE(r.outcome, ShipOutcome::QueryRefused);
            QVERIFY(r.message.contains(QStringLiteral("上次发货结果未知")));
        }
        // No send was even attempted, and the journal row still holds YT1.
        QCOMPARE(f->gateway.attempts(sendMethod), 0);
        QVERIFY(f->untouched(QStringLiteral("T1")));
        QCOMPARE(f->recorder.pendingConfirmation(QStringLiteral("T1"))->outSid, QStringLiteral("YT1"));
    }

    void stateQueryRefusedBySession()
    {
        f->addOrder(QStringLiteral("T1"));
        Fixture::leaveJournalRow(QStringLiteral("T1"), QStringLiteral("YT1"));
        f->gateway.setSession(QStringLiteral("61000000000zz")); // ours no longer counts: error 27
        const ShipResult r =
            f->confirm(QStringLiteral("YT2"));
        // The refusal comes back with the raw reply holding code 27 and the gateway's own message;
        // only that one request was rejected, nothing was sent and the journal is kept.
        QCOMPARE(r.outcome, ShipOutcome::QueryRefused);
        QVERIFY(r.reply.contains(QLatin1String("<code>27</code>")));
        QVERIFY(r.message.contains(QLatin1String("Invalid Session")));
        QCOMPARE(f->gateway.rejectedCount(), 1);
        QCOMPARE(f->sends(), 0);
        QVERIFY(f->recorder.pendingConfirmation(QStringLiteral("T1")).has_value());
    }

    // The earlier call lands between the state query and the new send, which is then refused:
    // one more look finds the order shipped, recorded with the earlier number.
    void refusalAfterEarlierCallIsCheckedAgain()
    {
        f->addOrder(QStringLiteral("T1"));
        Fixture::leaveJournalRow(QStringLiteral("T1"), QStringLiteral("YT1"));
        FakeTopGateway &gw = f->gateway;
        int asked = 0;
        // Replaces the fake's state query: the first answer says waiting, then the state flips to
        // shipped as if the earlier send had just landed, so the new send is refused.
        gw.handle(QStringLiteral("taobao.trade.fullinfo.get"), [&gw, &asked](const FakeTopGateway::Call &c) {
            const QString state = gw.tradeStatus(QStringLiteral("T1"));
            // The reply is built before the flip, so the first query still sees the waiting state.
            const QByteArray reply =
                FakeTopGateway::response(c.method, QStringLiteral("<trade><status>%1</status></trade>").arg(state));
            if (++asked == 1)
                gw.setTradeStatus(QStringLiteral("T1"), QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"));
            return reply;
        });
        const ShipResult r =
            f->confirm(QStringLiteral("YT2"));
        QCOMPARE(r.outcome, ShipOutcome::Shipped);
        QCOMPARE(r.outSid, QStringLiteral("YT1"));
        // A second query after the refusal found the shipment, and the earlier number YT1 was
        // recorded, not YT2.
        QCOMPARE(asked, 2);
        QVERIFY(f->recordedShipped(QStringLiteral("T1"), QStringLiteral("YT1")));
        QVERIFY(!f->recorder.pendingConfirmation(QStringLiteral("T1")));
    }

    // Single shipments ask first and send only to an order that waits.
    void askingFirst_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("sessionValid");
        QTest::addColumn<int>("outcome");
        QTest::newRow("waiting") << "WAIT_SELLER_SEND_GOODS" << true << int(ShipOutcome::Shipped);
        QTest::newRow("already shipped") << "WAIT_BUYER_CONFIRM_GOODS" << true << int(ShipOutcome::NotWaiting);
        QTest::newRow("closed") << "TRADE_CLOSED" << true << int(ShipOutcome::NotWaiting);
        QTest::newRow("error reply") << "WAIT_SELLER_SEND_GOODS" << false << int(ShipOutcome::QueryRefused);
    }
    void askingFirst()
    {
        QFETCH(QString, state);
        QFETCH(bool, sessionValid);
        QFETCH(int, outcome);
        f->addOrder(QStringLiteral("T1"));
        f->gateway.setTradeStatus(QStringLiteral("T1"), state);
        // The fake then expects another session, so the state query is refused.
        if (!sessionValid)
            f->gateway.setSession(QStringLiteral("61000000000zz"));
        // With no journal row, one query decides: only a waiting order is sent, and nothing stays
        // pending afterwards.
        const ShipResult r =
            f->confirm(QStringLiteral("YT1"), true);
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(f->stateQueries(), 1);
        QCOMPARE(f->sends(), int(r.outcome == ShipOutcome::Shipped));
        if (r.outcome == ShipOutcome::NotWaiting)
            QCOMPARE(r.state, state);
        if (r.outcome != ShipOutcome::Shipped)
            QVERIFY(f->untouched(QStringLiteral("T1")));
        QVERIFY(!f->recorder.pendingConfirmation(QStringLiteral("T1")));
    }

    void askingFirstFailsWithoutDoubt()
    {
        f->addOrder(QStringLiteral("T1"));
        // A query dropped before the work fails the call with an error that is not in doubt: no
        // send happened, so no journal row is left.
        f->gateway.injectFault(stateMethod, Wire::DropBefore);
        QCOMPARE(f->confirmError(QStringLiteral("T1"), QStringLiteral("YT1"), true), 0);
        QCOMPARE(f->sends(), 0);
        QVERIFY(!f->recorder.pendingConfirmation(QStringLiteral("T1")));
    }

    // A box shown while recording runs a nested event loop, in which the same order may be
    // confirmed again: that call must not send.
    void confirmationRunningIsBusy()
    {
        f->addOrder(QStringLiteral("T1"));
        // is_success false makes the send a refusal, whose recording emits failureRecorded while
        // the confirmation is still running.
        f->gateway.setShipSuccess(QStringLiteral("T1"), QStringLiteral("false"));
        ShipResult nested;
        connect(&f->recorder, &ShipmentRecorder::failureRecorded, this, [&] {
            // The nested confirm of the same order inside that signal returns Busy without
            // sending, as sends stays 1.
            nested = f->confirm(QStringLiteral("YT1"));
        });
        const ShipResult r =
            f->confirm(QStringLiteral("YT1"));
        QCOMPARE(r.outcome, ShipOutcome::Refused);
        QCOMPARE(nested.outcome, ShipOutcome::Busy);
        QCOMPARE(f->sends(), 1);
        // Done: the order can be confirmed again.
        f->gateway.setShipSuccess(QStringLiteral("T1"), QStringLiteral("true"));
        // Once the first call returned, the order is free again and ships.
        QCOMPARE(f->confirm(QStringLiteral("YT1"))
                     .outcome,
                 ShipOutcome::Shipped);
    }

    // The program killed while a send waits for its reply; after a restart the order is
    // settled from its state, and the gateway is not called to ship it again.
    void killedDuringSendSettlesAfterRestart()
    {
        f->addOrder(QStringLiteral("T1"));
        // ReplyLost lets the fake apply the child's send but never answer it, so the child waits
        // until killed.
        f->gateway.injectFault(sendMethod, Wire::ReplyLost);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child reuses this test binary: main switches to runChild when SHIP_CHILD_DB is set,
        // and the child opens the same database file and calls the same fake.
        env.insert(QStringLiteral("SHIP_CHILD_DB"), f->database.file());
        env.insert(QStringLiteral("SHIP_CHILD_GATEWAY"), f->gateway.url());
        child.setProcessEnvironment(env);
        // The child's output goes to this test's console.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // Waits up to 20 s for the fake to hold the child's shipment; the child's journal row is
        // then visible here through the shared file.
        QTRY_COMPARE_WITH_TIMEOUT(f->sends(), 1, 20000);
        QVERIFY(f->recorder.pendingConfirmation(QStringLiteral("T1")).has_value());
        child.kill();
        QVERIFY(child.waitForFinished());
        // A killed process ends as a crash exit; a normal return from the child would fail this
        // check.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // After the restart the confirm finds the order shipped and records the child's number,
        // sending nothing more.
        const ShipResult r =
            f->confirm(QStringLiteral("YT2"));
        QCOMPARE(r.outcome, ShipOutcome::Shipped);
        QCOMPARE(r.outSid, QStringLiteral("CHILD1"));
        QCOMPARE(f->sends(), 1);
        QVERIFY(f->recordedShipped(QStringLiteral("T1"), QStringLiteral("CHILD1")));
    }

    // Data folders seeded before the journal existed get it, with the seed's columns.
    void journalAddedToOlderDatabase()
    {
        auto columns = [] {
            QStringList out;
            QSqlQuery q(QStringLiteral("pragma table_info(sendjournal)"));
            while (q.next())
                out << QStringList{q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                                   q.value(4).toString(), q.value(5).toString()}
                           .join(QLatin1Char(' '));
            return out;
        };
        const QStringList seeded = columns();
        QCOMPARE(seeded.size(), 5);
        QVERIFY(f->database.exec(QStringLiteral("drop table sendjournal")));
        // Closing and reopening lets Database::open add the missing table, which must match the
        // seeded one column for column.
        Database::close();
        QVERIFY(Database::open());
        QCOMPARE(columns(), seeded);
    }
};

// The child of killedDuringSendSettlesAfterRestart: confirms T1 on the shared database and
// waits for a reply that does not come until it is killed.
static int runChild()
{
    QString error;
    // Opens the default connection on the parent's database file; without it the child has nowhere
    // to record, so it stops at once.
    if (!Database::openConnection(QString::fromLatin1(QSqlDatabase::defaultConnection),
                                  qEnvironmentVariable("SHIP_CHILD_DB"), &error))
        qFatal("child: %s", qPrintable(error));
    // Same gateway, credentials and settings as the parent's fixture.
    Endpoints::set(Endpoints::TopGateway, qEnvironmentVariable("SHIP_CHILD_GATEWAY"));
    uweb::topappkey = QStringLiteral("12345678");
    uweb::topsecret = QStringLiteral("secret");
    uweb::topsession = QStringLiteral("61000000000ab");
    QString appkey, secret, session;
    Settings settings(GatewayState{appkey, secret, session});
    // A client time-out far longer than the fixture's keeps the child waiting on the lost reply
    // until the parent kills it.
    HttpClient http(120000);
    ShipmentRecorder recorder(settings, http, nullptr);
    recorder.confirm(QStringLiteral("T1"), QStringLiteral("CHILD1"), QStringLiteral("YTO"), true, false);
    return 3; // the reply came after all: the parent's test fails on the exit status
}

// A main of its own instead of QTEST_MAIN, so the same binary can run as the child;
// QTEST_SET_MAIN_SOURCE_PATH lets QFINDTESTDATA look beside this source.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("SHIP_CHILD_DB"))
        return runChild();
    TestShipment test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shipment.moc"
