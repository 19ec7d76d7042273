// Logistics tracking: downloading the shipped orders into `orders`, the trace poll that
// fills `lz` and marks signed-for orders, and the trace lines the window shows; against the
// fake gateway's sample logistics data and its faults on single calls.
#include "core/Clock.h"
#include "core/data/DataHub.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/settings/Settings.h"
#include "core/uweb/Top.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/SampleOrders.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"
#include "sync/TracePoll.h"
#include "sync/TrackingDownload.h"

#include <QDir>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <functional>
#include <memory>

using Wire = LoopbackReply::Fault;

namespace {
// The instant FixedClock reports; stored intime values and the default filter's range both come
// from it.
const QDateTime fixedNow(QDate(2024, 5, 20), QTime(12, 0, 0));
const QString shop = QStringLiteral("示例小店");
const QString detailMethod = QStringLiteral("taobao.logistics.orders.detail.get");
const QString traceMethod = QStringLiteral("taobao.logistics.trace.search");
const QString signedText = QStringLiteral("已签收");
const QString failedCaption = QStringLiteral("更新数据失败");
const QString downloadCaption = QStringLiteral("下载提示");
// Prompt texts padded with U+3000 ideographic spaces: 16 for the clear question, 10 for each of
// the two trace questions.
const QString clearQuestion = QStringLiteral("下载订单前是否清除已有订单？") + QString(16, QChar(0x3000));
const QString doneQuestion = QStringLiteral("订单已经成功下载，是否同步物流流转信息？") + QString(10, QChar(0x3000));
const QString plainQuestion = QStringLiteral("是否同步物流流转信息？") + QString(10, QChar(0x3000));

// Installed in initTestCase, so every stored time in the run sees one fixed now.
class FixedClock : public Clock
{
public:
    QDateTime now() const override { return fixedNow; }
};

// What the orders table should hold for a logistics code.
QString statusText(const QString &code)
{
    // The expected orders.status text for each logistics code; value() returns the code itself
    // when it has no entry, as SIGNED shows.
    static const QHash<QString, QString> texts{
        {QStringLiteral("CREATED"), QStringLiteral("买家已付款")},
        {QStringLiteral("RECREATED"), QStringLiteral("订单重新创建")},
        {QStringLiteral("CANCELLED"), QStringLiteral("订单已取消")},
        {QStringLiteral("CLOSED"), QStringLiteral("订单关闭")},
        {QStringLiteral("SENDING"), QStringLiteral("等候发送给物流公司")},
        {QStringLiteral("ACCEPTING"), QStringLiteral("已发送给物流公司,等待接单")},
        {QStringLiteral("ACCEPTED_BY_RECEIVER"), QStringLiteral("卖家已发货")},
        {QStringLiteral("ACCEPTED"), QStringLiteral("物流公司已接单")},
        {QStringLiteral("REJECTED_BY_RECEIVER"), QStringLiteral("对方拒签")},
        {QStringLiteral("REJECTED"), QStringLiteral("物流公司不接单")},
        {QStringLiteral("PICK_UP_FAILED"), QStringLiteral("物流公司揽收失败")},
        {QStringLiteral("PICK_UP"), QStringLiteral("物流公司揽收成功")},
        {QStringLiteral("LOST"), QStringLiteral("物流公司丢单")},
    };
    return texts.value(code, code);
}

// Both helpers return the first column of the query's first row, one as an int and one as a
// string.
int count(const QString &sql, const QVariantList &binds = {}) { return TestDatabase::value(sql, binds).toInt(); }
QString text(const QString &sql, const QVariantList &binds = {}) { return TestDatabase::value(sql, binds).toString(); }

QStringList workingFiles(const QString &folder)
{
    // The pattern matches order.xml, order3.xml and order_x.xml but not orders.xls; downloadCases
    // relies on that split.
    return QDir(folder).entryList({QStringLiteral("order*.xml")}, QDir::Files);
}

// A seed database with the sample's shop current, the fake gateway serving the sample, a
// client with a short read time-out, the data hub, the download and the poll.
struct Fixture
{
    // base is declared first, so the database and hub exist before sample reads its areas and the
    // constructor starts the hub.
    TestHub base;
    TempSecretStore keys;
    std::unique_ptr<LoopbackHttpServer> server = std::make_unique<LoopbackHttpServer>();
    FakeTopGateway gateway{*server};
    SampleOrders sample;
    // The short read time-out lets stalled and lost replies fail quickly.
    HttpClient http{300};
    QString appkey, secret, session;
    // settings is built from appkey, secret and session, which are declared above it and are
    // therefore constructed first; declared below it, they would not yet be constructed when it
    // uses them.
    Settings settings{GatewayState{appkey, secret, session}};
    std::unique_ptr<TrackingDownload> download;
    std::unique_ptr<TracePoll> poll;

    // orders: 64 gives one page of shipped orders (24), 160 two (60).
    explicit Fixture(int orders = 64)
        : sample({.seed = 7, .orders = orders, .now = fixedNow, .paidPercent = 0, .areas = base.database.db()})
    {
        gateway.serveOrders(sample);
        // Marking the shop with sel=1 makes it the current shop, whose nick every trace request
        // must send as seller_nick.
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel) values (?, 1)"), {shop});
        // The hub is started before download and poll are built, because both take it.
        base.start();
        settings.setInstalledPrinters({});
        settings.load();
        uweb::topappkey = QStringLiteral("12345678");
        uweb::topsecret = QStringLiteral("secret");
        uweb::topsession = sample.sessionOf(shop);
        // Routes gateway calls to the fake; the destructor removes the override again.
        Endpoints::set(Endpoints::TopGateway, gateway.url());
        download = std::make_unique<TrackingDownload>(http, base.scripted, base.hub.get(), folder());
        poll = std::make_unique<TracePoll>(settings, http, base.scripted, base.hub.get());
    }
    ~Fixture() { Endpoints::clearOverrides(); }

    QString folder() const { return base.database.dataDir().path(); }
    ScriptedPrompts &prompts() { return base.scripted; }

    static TrackingFilter filter()
    {
        TrackingFilter f;
        f.start = fixedNow.addDays(-30);
        f.end = fixedNow;
        return f;
    }
    // answers feeds the yes/no questions in order: first whether to clear the stored orders, then
    // whether to trace.
    TrackingDownload::Result run(QList<bool> answers, const TrackingFilter &f = filter())
    {
        prompts().answers = answers;
        return download->run(f);
    }

    // The sample's shipped orders in the order the fake lists them, and those a download stores.
    QList<SampleTrade> shipped() const
    {
        // Shipped trades are sorted newest shipment first. stable_sort keeps the sample's order
        // among equal times, so the first 50 match the fake's page 1 as pageTwoFaults counts it.
        QList<SampleTrade> out;
        for (const SampleTrade &t : sample.trades())
            if (t.shipment.isSet())
                out.append(t);
        std::stable_sort(out.begin(), out.end(), [](const SampleTrade &a, const SampleTrade &b) {
            return a.shipment.created > b.shipment.created;
        });
        return out;
    }
    QList<SampleTrade> storable() const
    {
        QList<SampleTrade> out;
        // A download does not store records without a receiver name, so tests that count stored
        // rows use this list.
        for (const SampleTrade &t : shipped())
            if (!t.receiverName.isEmpty())
                out.append(t);
        return out;
    }
    QList<SampleTrade> withTrace(int n) const
    {
        QList<SampleTrade> out;
        // The first n storable trades that have a trace; pollStopsOnFaults and pollErrorReply take
        // three.
        for (const SampleTrade &t : storable())
            if (!t.shipment.trace.isEmpty() && out.size() < n)
                out.append(t);
        return out;
    }

    // Rows of an earlier download, untraced.
    static void addOrder(const QString &tid, const QString &seller = shop)
    {
        // Company 圆通速递 and waybill YT100 set here form the head line that traceLinesOfStoredTraces
        // expects.
        TestDatabase::run(QStringLiteral("insert into orders (tid, seller_nick, receiver_name, company_name, out_sid,"
                                         " status) values (?, ?, '张三', '圆通速递', 'YT100', '卖家已发货')"),
                          {tid, seller});
    }

    // Ticks until the poll is off; the number of ticks, or -1 when it never stopped.
    int runPoll(int limit = 200)
    {
        // The count includes the tick that ends the poll: three untraced orders finish on tick 4,
        // and a fault on the second order stops the poll on tick 2.
        for (int i = 1; i <= limit; ++i) {
            poll->Timer1Timer();
            if (!poll->isActive())
                return i;
        }
        return -1;
    }

    QList<ScriptedPrompts::Shown> shown(const QString &kind) const
    {
        QList<ScriptedPrompts::Shown> out;
        for (const auto &s : base.scripted.shown)
            if (s.kind == kind)
                out.append(s);
        return out;
    }
};

// Every wire fault a single call can meet, and the gateway's own error reply.
void addFaultRows()
{
    // Only transport faults; pageTwoFaults adds the error reply itself, since pollStopsOnFaults
    // expects a different outcome for it.
    QTest::addColumn<CallFault>("fault");
    QTest::newRow("500") << CallFault(Wire::Status500);
    QTest::newRow("stall") << CallFault(Wire::StallBefore);
    QTest::newRow("reply lost") << CallFault(Wire::ReplyLost, 3000);
    QTest::newRow("dropped before") << CallFault(Wire::DropBefore);
    QTest::newRow("dropped after") << CallFault(Wire::DropAfter);
    QTest::newRow("cut body") << CallFault(Wire::CutBody);
    QTest::newRow("malformed") << CallFault(Wire::Malformed);
}
} // namespace

// Registers CallFault with the meta-type system so QTest columns can hold it and QFETCH can read
// it.
Q_DECLARE_METATYPE(CallFault)

class TestTracking : public QObject
{
    Q_OBJECT
    FixedClock clock;

private Q_SLOTS:
    // The clock is installed for the whole test case and removed at its end, so nothing later sees
    // a clock that no longer exists.
    void initTestCase() { Clock::install(&clock); }
    void cleanupTestCase() { Clock::install(nullptr); }

    // --- the request

    void params_data()
    {
        QTest::addColumn<QString>("buyer");
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("filters"); // the parameters after `fields`
        // The times are sent to the second, as start_created and end_created, after any name
        // filters.
        const QStringList times{QStringLiteral("start_created=2024-05-10 00:00:01"),
                                QStringLiteral("end_created=2024-05-20 23:59:59")};
        QTest::newRow("empty edits") << QString() << QString() << 1 << times;
        // After trimming, " a " and "b" are one byte each and are left out, as the one-byte row of
        // downloadCases also expects.
        QTest::newRow("one ASCII character is not sent") << QStringLiteral(" a ") << QStringLiteral("b") << 1 << times;
        // A single Chinese character is sent; the blank and the tab around 李 are trimmed.
        QTest::newRow("one Chinese character is") << QStringLiteral("张") << QStringLiteral(" 李\t") << 1
                                                  << QStringList{QStringLiteral("buyer_nick=张"),
                                                                 QStringLiteral("receiver_name=李")} + times;
        // The trailing U+3000 survives, so the trimming does not treat it as a blank.
        QTest::newRow("U+3000 is kept") << QStringLiteral("ab\u3000") << QString() << 1
                                        << QStringList{QStringLiteral("buyer_nick=ab\u3000")} + times;
        // page_no comes after the times, and only from page 2 on.
        QTest::newRow("page_no from page 2 on") << QString() << QString() << 3
                                                << times + QStringList{QStringLiteral("page_no=3")};
    }
    void params()
    {
        QFETCH(QString, buyer);
        QFETCH(QString, receiver);
        QFETCH(int, page);
        QFETCH(QStringList, filters);
        // The fields in order: buyer nick, receiver name, start, end.
        TrackingFilter f{buyer, receiver, QDateTime(QDate(2024, 5, 10), QTime(0, 0, 1)),
                         QDateTime(QDate(2024, 5, 20), QTime(23, 59, 59))};
        const uweb::TopParams p = TrackingDownload::params(f, page);
        QStringList got;
        for (const auto &[name, value] : p)
            got << name + QLatin1Char('=') + value;
        // The first three parameters never change: the method, a page size of 50 and the fixed
        // field list.
        QCOMPARE(
            got.mid(0, 3),
            (QStringList{QStringLiteral("method=taobao.logistics.orders.detail.get"), QStringLiteral("page_size=50"),
                         QStringLiteral("fields=tid,buyer_nick,seller_nick,item_title,receiver_name,"
                                        "receiver_mobile,receiver_phone,receiver_location,company_name,created,"
                                        "order_code,out_sid,status")}));
        QCOMPARE(got.mid(3), filters);
    }

    // --- the road as the seller walks it

    // Download the sample, Yes twice, poll to the end: every order with its status text, the
    // signed-for ones "已签收", each traced order with one trace row.
    void downloadAndTraceSample()
    {
        Fixture f;
        const QList<SampleTrade> storable = f.storable();
        QVERIFY(storable.size() < f.shipped().size()); // the sample holds records without a receiver
        // Yes to clearing, Yes to tracing.
        const TrackingDownload::Result r = f.run({true, true});
        QVERIFY(r.fetched);
        QVERIFY(r.trace);
        QVERIFY(r.missingPages.isEmpty());
        QCOMPARE(r.stored, storable.size());
        QCOMPARE(f.shown(QStringLiteral("notice")).size(), 0);
        const auto questions = f.shown(QStringLiteral("yesno"));
        QCOMPARE(questions.size(), 2);
        QCOMPARE(questions.at(0).text, clearQuestion);
        QCOMPARE(questions.at(0).caption, QStringLiteral("交易查询提醒"));
        QCOMPARE(questions.at(1).text, doneQuestion);
        QCOMPARE(questions.at(1).caption, downloadCaption);
        // A finished download removes its page files.
        QVERIFY(workingFiles(f.folder()).isEmpty());

        QCOMPARE(count(QStringLiteral("select count(*) from orders")), storable.size());
        QCOMPARE(f.base.hub->orders->rowCount(), storable.size());
        // Every row gets the same intime, the fixed clock's reading formatted to the second.
        QCOMPARE(count(QStringLiteral("select count(distinct intime) from orders")), 1);
        QCOMPARE(text(QStringLiteral("select intime from orders")), QStringLiteral("2024-05-20 12:00:00"));
        QSet<QString> codes;
        for (const SampleTrade &t : storable) {
            codes.insert(t.shipment.status);
            QSqlQuery q;
            q.prepare(QStringLiteral("select status, receiver_name, company_name, out_sid, state, city, district,"
                                     " zip, address, country, lz, sel from orders where tid=?"));
            q.addBindValue(t.tid);
            QVERIFY2(q.exec() && q.next(), qPrintable(t.tid));
            QCOMPARE(q.value(0).toString(), statusText(t.shipment.status));
            const QStringList expected{t.receiverName, t.shipment.companyName, t.shipment.outSid, t.receiverState,
                                       t.receiverCity, t.receiverDistrict, t.receiverZip, t.receiverAddress,
                                       QStringLiteral("中国")};
            for (int i = 0; i < expected.size(); ++i)
                QCOMPARE(q.value(i + 1).toString(), expected.at(i));
            // A fresh row is neither traced (lz) nor selected (sel).
            QCOMPARE(q.value(10).toInt(), 0);
            QCOMPARE(q.value(11).toInt(), 0);
        }
        QVERIFY(codes.contains(QStringLiteral("SIGNED"))); // a code without a text stays as sent
        // At least twelve distinct codes, so most entries of statusText are exercised.
        QVERIFY(codes.size() >= 12);

        QSignalSpy finished(f.poll.get(), &TracePoll::finished);
        QVERIFY(f.poll->isActive() == false);
        f.poll->start();
        // Every stored order starts at lz 0, so all of them are polled.
        QCOMPARE(f.runPoll(), storable.size() + 1); // one order a tick, then the end
        QCOMPARE(finished.size(), 1);
        int untraced = 0;
        for (const SampleTrade &t : storable) {
            const QString status = text(QStringLiteral("select status from orders where tid=?"), {t.tid});
            QCOMPARE(count(QStringLiteral("select lz from orders where tid=?"), {t.tid}), 1);
            // Where the sample has no trace, the fake answers with error 15, as the notice below
            // quotes. lz is set, no lz row is stored and the status is kept.
            if (t.shipment.trace.isEmpty()) {
                ++untraced;
                QCOMPARE(count(QStringLiteral("select count(*) from lz where tid=?"), {t.tid}), 0);
                QCOMPARE(status, statusText(t.shipment.status));
                continue;
            }
            QCOMPARE(count(QStringLiteral("select count(*) from lz where tid=?"), {t.tid}), 1);
            // signed follows whether the sample shipment counts as signed for, and such orders get
            // the signed status text.
            QCOMPARE(count(QStringLiteral("select signed from lz where tid=?"), {t.tid}), int(t.shipment.signedFor()));
            QCOMPARE(status, t.shipment.signedFor() ? signedText : statusText(t.shipment.status));
            const QStringList lines = traceLines(t.tid);
            // traceLines gives a head line and a rule, then a time, a description and a rule for
            // each step, so the first step's description sits at index 3.
            QCOMPARE(lines.size(), 2 + 3 * t.shipment.trace.size());
            QCOMPARE(lines.first(), t.shipment.companyName + QStringLiteral(" 运单号：") + t.shipment.outSid);
            QCOMPARE(lines.at(3), t.shipment.trace.first().desc);
        }
        QVERIFY(untraced > 0);
        const auto notices = f.shown(QStringLiteral("notice"));
        QCOMPARE(notices.size(), 1);
        // The single closing notice counts the orders that got an error reply.
        QCOMPARE(notices.first().text, QStringLiteral("物流流转信息更新完成，") + QString::number(untraced)
                                           + QStringLiteral(" 个订单未能查询：错误：15Remote service error"));
        QCOMPARE(notices.first().caption, QStringLiteral("物流流转信息"));
        const QStringList statuses = trackingStatuses();
        QVERIFY(statuses.contains(signedText));
        // trackingStatuses lists each status once, and the signed text is among them.
        QCOMPARE(QSet<QString>(statuses.cbegin(), statuses.cend()).size(), statuses.size());
        // Every trace request carried the current shop's nick.
        for (const auto &call : f.gateway.calls())
            if (call.method == traceMethod)
                QCOMPARE(call.value(QStringLiteral("seller_nick")), shop);
    }

    // --- the download's cases

    void downloadCases_data()
    {
        QTest::addColumn<std::function<void(Fixture &)>>("check");
        QTest::newRow("no results: nothing stored, order.xml stays, both questions; Yes still empties")
            << std::function<void(Fixture &)>([](Fixture &f) {
                   // An order from an earlier download, with a trace row. The Yes answer removes
                   // both, even though the download finds nothing.
                   Fixture::addOrder(QStringLiteral("900"));
                   TestDatabase::run(QStringLiteral("insert into lz (tid, msg) values ('900', 'x')"));
                   TrackingFilter none = Fixture::filter();
                   none.buyerNick = QStringLiteral("无此买家");
                   const TrackingDownload::Result r = f.run({true, false}, none);
                   QVERIFY(r.fetched);
                   // Nothing was stored, so trace stays false; the done question was still asked
                   // and answered No.
                   QVERIFY(!r.trace);
                   QCOMPARE(r.stored, 0);
                   QCOMPARE(f.shown(QStringLiteral("yesno")).size(), 2);
                   QCOMPARE(f.shown(QStringLiteral("yesno")).last().text, doneQuestion);
                   QCOMPARE(count(QStringLiteral("select count(*) from orders")), 0);
                   QCOMPARE(count(QStringLiteral("select count(*) from lz")), 0);
                   // The empty result page stays on disk as order.xml.
                   QCOMPARE(workingFiles(f.folder()), QStringList{QStringLiteral("order.xml")});
               });
        QTest::newRow("pages left by an earlier run go before page 1, other files stay")
            << std::function<void(Fixture &)>([](Fixture &f) {
                   // order.xml and order3.xml match the page-file pattern, while orders.xls and
                   // order_x.xml are left alone, going by the outcome.
                   for (const char *name : {"order.xml", "order3.xml", "orders.xls", "order_x.xml"}) {
                       QFile file(QDir(f.folder()).filePath(QLatin1String(name)));
                       QVERIFY(file.open(QIODevice::WriteOnly));
                       file.write("<old_response><total_results>1</total_results></old_response>");
                   }
                   const TrackingDownload::Result r = f.run({true, false});
                   QVERIFY(r.missingPages.isEmpty());
                   // The stale pages add nothing to the stored count.
                   QCOMPARE(r.stored, f.storable().size());
                   QCOMPARE(workingFiles(f.folder()), QStringList{QStringLiteral("order_x.xml")});
                   QVERIFY(QFile::exists(QDir(f.folder()).filePath(QStringLiteral("orders.xls"))));
               });
        QTest::newRow("a one-byte buyer filter is not sent, a receiver name is, matched exactly")
            << std::function<void(Fixture &)>([](Fixture &f) {
                   TrackingFilter one = Fixture::filter();
                   // "t" is one byte and is therefore not sent; the receiver name is the first
                   // storable one.
                   one.buyerNick = QStringLiteral("t");
                   one.receiverName = f.storable().first().receiverName;
                   f.run({false, false}, one);
                   const FakeTopGateway::Call call = f.gateway.calls().last();
                   QVERIFY(!call.params.contains(QStringLiteral("buyer_nick")));
                   QCOMPARE(call.value(QStringLiteral("receiver_name")), one.receiverName);
                   QVERIFY(count(QStringLiteral("select count(*) from orders")) > 0);
                   // Every stored row has exactly that receiver name.
                   QCOMPARE(count(QStringLiteral("select count(*) from orders where receiver_name<>?"),
                                  {one.receiverName}),
                            0);
               });
        QTest::newRow("No keeps the stored orders and skips their tids")
            << std::function<void(Fixture &)>([](Fixture &f) {
                   // A tid that a download would store, already present from an earlier run.
                   const QString kept = f.storable().at(2).tid;
                   Fixture::addOrder(kept);
                   // No keeps the stored orders, so only that tid is skipped.
                   const TrackingDownload::Result r = f.run({false, false});
                   QCOMPARE(r.stored, f.storable().size() - 1);
                   QCOMPARE(count(QStringLiteral("select count(*) from orders where tid=?"), {kept}), 1);
                   // The existing row keeps its own waybill, YT100, not the sample's.
                   QCOMPARE(text(QStringLiteral("select out_sid from orders where tid=?"), {kept}),
                            QStringLiteral("YT100"));
                   // and a second download with No stores nothing twice
                   f.run({false, false});
                   QCOMPARE(count(QStringLiteral("select count(*) from orders")), f.storable().size());
               });
        QTest::newRow("Yes stores duplicates within one download")
            << std::function<void(Fixture &)>([](Fixture &f) {
                   const SampleTrade t = f.storable().first();
                   // The field list comes from params, so the injected reply carries the fields
                   // the download asks for; the reply lists t twice with a total of 2.
                   const QStringList fields = TrackingDownload::params(Fixture::filter()).at(2).second.split(',');
                   f.gateway.injectFault(detailMethod,
                                         CallFault::answering(FakeTopGateway::shippingsReply({t, t}, 2, fields)));
                   QCOMPARE(f.run({true, false}).stored, 2);
                   QCOMPARE(count(QStringLiteral("select count(*) from orders where tid=?"), {t.tid}), 2);
               });
        QTest::newRow("a failing insert keeps the rows before it, drops the page's rest, says so")
            << std::function<void(Fixture &)>([](Fixture &f) {
                   // The trigger lets two inserts through and aborts every later one.
                   TestDatabase::run(QStringLiteral("create trigger orders_full before insert on orders"
                                                    " when (select count(*) from orders) >= 2"
                                                    " begin select raise(abort, 'disk is full'); end"));
                   const TrackingDownload::Result r = f.run({true, true});
                   QCOMPARE(r.stored, 2);
                   // Page 1 counts as missing because part of it failed to save.
                   QCOMPARE(r.missingPages, QList<int>{1});
                   QCOMPARE(count(QStringLiteral("select count(*) from orders")), 2);
                   const auto notices = f.shown(QStringLiteral("notice"));
                   // One notice reports the write error with the database's message; the other
                   // names the missing page.
                   QCOMPARE(notices.size(), 2);
                   QVERIFY(notices.at(0).text.startsWith(QStringLiteral("写入错误！\n")));
                   QVERIFY(notices.at(0).text.contains(QStringLiteral("disk is full")));
                   QCOMPARE(notices.at(1).text,
                            Prompts::msgokText(QStringLiteral("物流订单下载未完成：第 1 页未能下载或保存，请重新下载！")));
                   // The trace question then drops the success wording.
                   QCOMPARE(f.shown(QStringLiteral("yesno")).last().text, plainQuestion);
               });
        QTest::newRow("a rewrite pattern that does not compile is named, the rest stored")
            << std::function<void(Fixture &)>([](Fixture &f) {
                   // pagesize.sessionkey holds rewrite rules as quoted pattern|replacement pairs;
                   // the first pattern, "(", does not compile.
                   TestDatabase::run(QStringLiteral("update pagesize set sessionkey=?"),
                                     {QStringLiteral("\"(|x\",\"圆通速递|圆通\"")});
                   const TrackingDownload::Result r = f.run({true, false});
                   QCOMPARE(r.stored, f.storable().size());
                   // No company is left as 圆通速递, so the second, valid rule was still applied.
                   QCOMPARE(count(QStringLiteral("select count(*) from orders where company_name='圆通速递'")), 0);
                   const auto notices = f.shown(QStringLiteral("notice"));
                   QCOMPARE(notices.size(), 1);
                   // The notice names the pattern that failed.
                   QVERIFY(notices.first().text.startsWith(QStringLiteral("替换规则未能全部使用，相关内容按原样保存：(:")));
               });
    }
    void downloadCases()
    {
        QFETCH(std::function<void(Fixture &)>, check);
        Fixture f;
        // Each row builds its own Fixture, so files, faults and triggers do not carry over.
        check(f);
    }

    // Page 1 meets a fault: a clear message, nothing stored, no question, no file left.
    void pageOneFaults_data()
    {
        QTest::addColumn<CallFault>("fault");
        QTest::addColumn<QString>("message");
        // On page 1, the transport faults share the first message; a malformed body and a reply
        // that is not a page share the second.
        const QString lost = QStringLiteral("授权过期无效，从新获取授权再试！");
        const QString incomplete = QStringLiteral("返回数据不完整，请稍后再试！");
        QTest::newRow("500") << CallFault(Wire::Status500) << lost;
        QTest::newRow("stall") << CallFault(Wire::StallBefore) << lost;
        QTest::newRow("reply lost") << CallFault(Wire::ReplyLost, 3000) << lost;
        QTest::newRow("dropped before") << CallFault(Wire::DropBefore) << lost;
        QTest::newRow("dropped after") << CallFault(Wire::DropAfter) << lost;
        QTest::newRow("cut body") << CallFault(Wire::CutBody) << lost;
        QTest::newRow("malformed") << CallFault(Wire::Malformed) << incomplete;
        // A well-formed response whose body is an empty shippings element rather than a page.
        const QByteArray notPage = FakeTopGateway::response(detailMethod, QStringLiteral("<shippings/>"));
        QTest::newRow("not a page") << CallFault::answering(notPage) << incomplete;
        // The gateway's error reply is reported with its code, 7, in the message.
        QTest::newRow("error reply") << FakeTopGateway::errorReply(7, QStringLiteral("App Call Limited"))
                                     << QStringLiteral("错误：7数据未能提取成功，请检查淘宝接口设置！");
    }
    void pageOneFaults()
    {
        QFETCH(CallFault, fault);
        QFETCH(QString, message);
        Fixture f;
        // An order from an earlier run, which must survive because the clear question is never
        // asked when page 1 fails.
        Fixture::addOrder(QStringLiteral("900"));
        f.gateway.injectFault(detailMethod, fault, -1);
        const TrackingDownload::Result r = f.run({true, true});
        QVERIFY(!r.fetched);
        QVERIFY(!r.trace);
        // The failure notice is the only prompt; neither question is asked.
        QCOMPARE(f.prompts().texts(), QStringList{Prompts::msgokText(message)});
        QCOMPARE(f.prompts().shown.first().caption, failedCaption);
        QCOMPARE(count(QStringLiteral("select count(*) from orders")), 1);
        // No page file is left after the failure.
        QVERIFY(workingFiles(f.folder()).isEmpty());
    }

    // Page 2 meets a fault: page 1 is stored, the operator is told which page is missing, and
    // the last question claims no success.
    void pageTwoFaults_data()
    {
        addFaultRows();
        QTest::newRow("error reply") << FakeTopGateway::errorReply(7, QStringLiteral("App Call Limited"));
    }
    void pageTwoFaults()
    {
        QFETCH(CallFault, fault);
        // 160 sample orders give more than 50 storable ones, so there is a page 2.
        Fixture f(160);
        QVERIFY(f.storable().size() > 50);
        // The fault applies only to calls whose page_no is 2.
        f.gateway.injectFault(detailMethod, fault, -1, {{QStringLiteral("page_no"), QStringLiteral("2")}});
        const TrackingDownload::Result r = f.run({true, true});
        QVERIFY(r.fetched);
        QVERIFY(r.trace);
        QCOMPARE(r.missingPages, QList<int>{2});
        // Page 1 is the first 50 shipped records in the fake's order, and only those with a
        // receiver are stored.
        int pageOne = 0;
        for (const SampleTrade &t : f.shipped().mid(0, 50))
            pageOne += t.receiverName.isEmpty() ? 0 : 1;
        QCOMPARE(count(QStringLiteral("select count(*) from orders")), pageOne);
        const auto notices = f.shown(QStringLiteral("notice"));
        QCOMPARE(notices.last().text, Prompts::msgokText(QStringLiteral("物流订单下载未完成：第 2 页未能下载或保存，请重新下载！")));
        QCOMPARE(notices.last().caption, downloadCaption);
        // A non-empty answer marks the error-reply row, which also shows its own notice before the
        // missing-page one.
        if (!fault.answer.isEmpty()) {
            QCOMPARE(notices.size(), 2);
            QCOMPARE(notices.first().text, Prompts::msgokText(QStringLiteral("错误：7数据未能提取成功，请稍后从新获取授权！")));
            QCOMPARE(notices.first().caption, QStringLiteral("无效数据"));
        } else {
            QCOMPARE(notices.size(), 1);
        }
        const auto questions = f.shown(QStringLiteral("yesno"));
        QCOMPARE(questions.size(), 2);
        QCOMPARE(questions.last().text, plainQuestion);
        QVERIFY(!questions.last().text.contains(QStringLiteral("成功")));
        QVERIFY(workingFiles(f.folder()).isEmpty());
    }

    // --- the trace poll

    // A request without a whole reply: the order stays untraced, the poll stops with one
    // message, and the next start traces it.
    void pollStopsOnFaults_data() { addFaultRows(); }
    void pollStopsOnFaults()
    {
        QFETCH(CallFault, fault);
        Fixture f;
        // Three orders with traces, stored as if downloaded earlier.
        const QList<SampleTrade> three = f.withTrace(3);
        for (const SampleTrade &t : three)
            Fixture::addOrder(t.tid);
        // The fault hits only the trace request for the second order.
        f.gateway.injectFault(traceMethod, fault, 2, {{QStringLiteral("tid"), three.at(1).tid}});
        f.poll->start();
        // The first tick traces the first order; the second tick meets the fault and stops the
        // poll.
        QCOMPARE(f.runPoll(), 2);
        const QList<int> lz{count(QStringLiteral("select lz from orders where tid=?"), {three.at(0).tid}),
                            count(QStringLiteral("select lz from orders where tid=?"), {three.at(1).tid}),
                            count(QStringLiteral("select lz from orders where tid=?"), {three.at(2).tid})};
        // The second order stays untraced and the third is never asked for.
        QCOMPARE(lz, (QList<int>{1, 0, 0}));
        QCOMPARE(count(QStringLiteral("select count(*) from lz")), 1);
        QCOMPARE(f.prompts().texts(), QStringList{Prompts::msgokText(TracePoll::interruptedText())});
        QCOMPARE(f.prompts().shown.first().caption, TracePoll::caption());
        const int attempts = f.gateway.attempts(traceMethod);
        f.poll->Timer1Timer(); // off: no request, no second message
        QCOMPARE(f.gateway.attempts(traceMethod), attempts);
        QCOMPARE(f.prompts().shown.size(), 1);

        f.gateway.clearFaults();
        f.poll->start();
        // A fresh start goes only over the two orders still at lz 0, plus the ending tick, and
        // shows no further message.
        QCOMPARE(f.runPoll(), 3);
        QCOMPARE(count(QStringLiteral("select count(*) from orders where lz=0")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from lz")), 3);
        QCOMPARE(f.prompts().shown.size(), 1);
    }

    // An error reply is the platform's answer: that order is traced without a trace, the
    // others go on, and the end says how many could not be asked.
    void pollErrorReply()
    {
        Fixture f;
        const QList<SampleTrade> three = f.withTrace(3);
        for (const SampleTrade &t : three)
            Fixture::addOrder(t.tid);
        // Error 15 for the second order's request.
        f.gateway.injectFault(traceMethod, FakeTopGateway::errorReply(15, QStringLiteral("Remote service error")), 1,
                              {{QStringLiteral("tid"), three.at(1).tid}});
        QSignalSpy finished(f.poll.get(), &TracePoll::finished);
        f.poll->start();
        // Three orders and the ending tick: the error reply does not stop the poll.
        QCOMPARE(f.runPoll(), 4);
        QCOMPARE(finished.size(), 1);
        // All three orders count as traced, even the one that got the error.
        QCOMPARE(count(QStringLiteral("select count(*) from orders where lz=0")), 0);
        for (int i : {0, 2})
            QCOMPARE(count(QStringLiteral("select count(*) from lz where tid=?"), {three.at(i).tid}), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from lz where tid=?"), {three.at(1).tid}), 0);
        QCOMPARE(f.prompts().texts(),
                 QStringList{QStringLiteral("物流流转信息更新完成，1 个订单未能查询：错误：15Remote service error")});
    }

    // One trace row per tid however often it is traced (a short tid too); the latest trace
    // wins; "签收" anywhere in it marks the order; orders of an earlier download are asked
    // for with the current shop; an empty trace stores no row.
    void traceRowsPerTid()
    {
        Fixture f;
        const QString tid = QStringLiteral("12345678");
        // An order of another shop; the trace request must still send the current shop.
        Fixture::addOrder(tid, QStringLiteral("旧店铺"));
        QList<SampleTraceStep> steps{{QStringLiteral("2024-05-18 09:00:00"), QStringLiteral("[杭州市] 已揽收")},
                                     {QStringLiteral("2024-05-18 19:00:00"), QStringLiteral("快件已到达 [转运中心]")}};
        // The handler reads steps by reference, so the edits below change what later requests
        // return.
        f.gateway.handle(traceMethod, [&steps](const FakeTopGateway::Call &call) {
            SampleTrade t;
            t.tid = call.value(QStringLiteral("tid"));
            t.shipment.companyName = QStringLiteral("圆通速递");
            t.shipment.outSid = QStringLiteral("YT100");
            t.shipment.trace = steps;
            return FakeTopGateway::traceSearchReply(t);
        });

        f.poll->start();
        // One untraced order plus the ending tick.
        QCOMPARE(f.runPoll(), 2);
        QCOMPARE(count(QStringLiteral("select count(*) from lz where tid=?"), {tid}), 1);
        // Neither step mentions 签收, so the order is not marked and keeps its status.
        QCOMPARE(count(QStringLiteral("select signed from lz")), 0);
        QCOMPARE(text(QStringLiteral("select status from orders")), QStringLiteral("卖家已发货"));
        QCOMPARE(f.gateway.calls().last().value(QStringLiteral("seller_nick")), shop);

        // A middle step that contains 签收 inside 代签收.
        steps.insert(1, {QStringLiteral("2024-05-19 10:00:00"), QStringLiteral("代签收：门卫")});
        // N6Click traces the already traced order again, as the two ticks show.
        f.poll->N6Click();
        QCOMPARE(f.runPoll(), 2);
        // The second trace replaced the first: still one row, now marked signed.
        QCOMPARE(count(QStringLiteral("select count(*) from lz")), 1);
        QCOMPARE(count(QStringLiteral("select signed from lz")), 1);
        QVERIFY(text(QStringLiteral("select msg from lz")).contains(QStringLiteral("代签收：门卫")));
        QCOMPARE(text(QStringLiteral("select status from orders")), signedText);
        // Three steps give 2 + 3 × 3 = 11 lines.
        QCOMPARE(traceLines(tid).size(), 2 + 3 * 3);

        // From here on the fake answers with no steps.
        steps.clear();
        Fixture::addOrder(QStringLiteral("87654321"));
        f.poll->start();
        // Only the new order is untraced; it gets lz 1 but no trace row, and nothing is shown.
        QCOMPARE(f.runPoll(), 2);
        QCOMPARE(count(QStringLiteral("select lz from orders where tid='87654321'")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from lz")), 1);
        QVERIFY(f.prompts().shown.isEmpty());
    }

    void traceLinesOfStoredTraces_data()
    {
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QStringList>("lines");
        // The separator line: 32 hyphens.
        const QString rule(32, QLatin1Char('-'));
        const QString head = QStringLiteral("圆通速递 运单号：YT100");
        // The description keeps & and <b> as plain text, so msg is not parsed as XML.
        QTest::newRow("two steps") << QStringLiteral("<transit_step_info><status_time>t1</status_time><status_desc>a & "
                                                     "<b></status_desc></transit_step_info><transit_step_info>"
                                                     "<status_time>t2</status_time><status_desc>签收</status_desc>"
                                                     "</transit_step_info>")
                                   << QStringList{head, rule, QStringLiteral("t1"), QStringLiteral("a & <b>"), rule,
                                                  QStringLiteral("t2"), QStringLiteral("签收"), rule};
        // The opening tag alone is 19 bytes, not more than 20, so no step is shown.
        QTest::newRow("20 bytes or fewer shows no step") << QStringLiteral("<transit_step_info>")
                                                         << QStringList{head, rule};
        // Without an lz row, the lines are only the head, built from the order's company and
        // waybill, and the rule.
        QTest::newRow("no trace row") << QString() << QStringList{head, rule};
    }
    void traceLinesOfStoredTraces()
    {
        QFETCH(QString, msg);
        QFETCH(QStringList, lines);
        // Only a database is opened; traceLines needs no hub here.
        TestDatabase database;
        Fixture::addOrder(QStringLiteral("T1"));
        if (!msg.isEmpty())
            TestDatabase::run(QStringLiteral("insert into lz (tid, msg) values ('T1', ?)"), {msg});
        QCOMPARE(traceLines(QStringLiteral("T1")), lines);
    }
};

QTEST_MAIN(TestTracking)
#include "tst_tracking.moc"
