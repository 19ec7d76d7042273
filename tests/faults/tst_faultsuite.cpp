// Every gateway road of the program against every fault a single call can meet: the road runs
// with the fault, then again without it as the seller would, and afterwards nothing stored
// before is lost, nothing is stored, shipped or texted twice, the first run told the seller
// what went wrong without claiming success, and the database is sound.
#include "core/Clock.h"
#include "core/data/DataHub.h"
#include "core/data/SqlFilter.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/settings/Settings.h"
#include "core/settings/SmsAccount.h"
#include "core/ship/ShipmentRecorder.h"
#include "core/uweb/Top.h"
#include "desk/BatchPrinter.h"
#include "desk/ShippingQueue.h"
#include "detail/SinglePrintShip.h"
#include "support/FakeSmsGateway.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualStepTimer.h"
#include "support/SampleOrders.h"
#include "support/ShipmentFixture.h"
#include "support/SteppedClock.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"
#include "sync/DeliveryAreaLookup.h"
#include "sync/MemoSync.h"
#include "sync/OrderDownload.h"
#include "sync/RefundsAndUnpaid.h"
#include "sync/SmsSender.h"
#include "sync/TracePoll.h"
#include "sync/TrackingDownload.h"

#include <QDir>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <functional>
#include <memory>
#include <tuple>

using Wire = LoopbackReply::Fault;
using Gw = FakeTopGateway;

namespace {

const QDateTime fixedNow(QDate(2024, 5, 20), QTime(12, 0, 0));
const QString shop = QStringLiteral("示例小店");
const QString smsAccount = QStringLiteral("shop01");
const QString smsPassword = QStringLiteral("sms密码");
const QChar ideo(0x3000);
// Client time-outs are short here, and a lost reply is held back longer than any of them.
constexpr int clientTimeoutMs = 700;
constexpr int lostMs = 2500;

const QString soldMethod = QStringLiteral("taobao.trades.sold.get");
const QString refundMethod = QStringLiteral("taobao.refunds.receive.get");
const QString detailMethod = QStringLiteral("taobao.logistics.orders.detail.get");
const QString traceMethod = QStringLiteral("taobao.logistics.trace.search");
const QString partnerMethod = QStringLiteral("taobao.logistics.partners.get");
const QString onlineSend = QStringLiteral("taobao.logistics.online.send");
const QString tradeGet = QStringLiteral("taobao.trade.get");
const QString submitMethod = QStringLiteral("taobao.topats.trades.fullinfo.get");
const QString resultMethod = QStringLiteral("taobao.topats.result.get");

// The texts that claim success; none may follow a fault on what it hit.
const QStringList successTexts{
    Prompts::msgokText(QStringLiteral("订单已经成功下载") + QString(21, ideo)),
    Prompts::msgokText(QStringLiteral("订单数据已完成同步更新！")),
    QStringLiteral("订单已经成功下载，是否同步物流流转信息？") + QString(10, ideo),
};

enum class Road {
    DownloadFirstPage,
    DownloadLaterPage,
    Refunds,
    Unpaid,
    MemoPerOrder,
    MemoSubmission,
    MemoPoll,
    TrackingPage,
    TracePoll,
    Partners,
    SmsStep,
    BatchTick,
    Scan,
    SingleOnline,
    SingleOffline,
};

struct Fault
{
    QString name;
    CallFault gateway; // on a gateway method
    CallFault sms;     // on the SMS gateway's send
    bool workDone = false;
};

QList<Fault> faults()
{
    return {
        {QStringLiteral("500"), Wire::Status500, Wire::Status500, false},
        {QStringLiteral("time-out"), Wire::StallBefore, Wire::StallBefore, false},
        {QStringLiteral("reply lost"), CallFault(Wire::ReplyLost, lostMs), CallFault(Wire::ReplyLost, lostMs), true},
        {QStringLiteral("dropped before"), Wire::DropBefore, Wire::DropBefore, false},
        {QStringLiteral("dropped after"), Wire::DropAfter, Wire::DropAfter, true},
        {QStringLiteral("cut body"), Wire::CutBody, Wire::CutBody, true},
        {QStringLiteral("malformed"), Wire::Malformed, Wire::Malformed, true},
        {QStringLiteral("error reply"), Gw::errorReply(27, QStringLiteral("Invalid Session")),
         FakeSmsGateway::codeReply(-4), false},
        // A shipment confirmation taken and applied 5 s later, its reply after the client gave up.
        {QStringLiteral("applies late"), CallFault::appliesLate(5, lostMs), {}, true},
    };
}

int count(const QString &sql, const QVariantList &binds = {}) { return TestDatabase::value(sql, binds).toInt(); }

QStringList column(const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q;
    q.prepare(sql);
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec())
        qFatal("%s", qPrintable(sql));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}
QSet<QString> columnSet(const QString &sql, const QVariantList &binds = {})
{
    const QStringList values = column(sql, binds);
    return QSet<QString>(values.cbegin(), values.cend());
}

// Every row of a table as text, keyed by the row's key column; the rows a road must keep.
QHash<QString, QString> snapshot(const QString &table, const QString &key)
{
    QHash<QString, QString> rows;
    QSqlQuery q(QStringLiteral("select * from ") + table);
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i).toString();
        rows.insert(q.value(key).toString() + QLatin1Char('#') + values.join(QLatin1Char('|')), values.join(QLatin1Char('|')));
    }
    return rows;
}
// Rows of `before` that are gone or changed now.
QStringList lostRows(const QString &table, const QString &key, const QHash<QString, QString> &before)
{
    const QHash<QString, QString> now = snapshot(table, key);
    QStringList lost;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!now.contains(it.key()))
            lost << table + QStringLiteral(": ") + it.key().section(QLatin1Char('#'), 0, 0);
    return lost;
}

// Keys stored more than once.
QStringList twice()
{
    QStringList out;
    out += column(QStringLiteral("select tid from trades group by tid having count(*) > 1"));
    out += column(QStringLiteral("select oid from tradelist where oid<>'' group by oid having count(*) > 1"));
    out += column(QStringLiteral("select tid from orders group by tid having count(*) > 1"));
    out += column(QStringLiteral("select tid from lz group by tid having count(*) > 1"));
    return out;
}

QString integrity() { return TestDatabase::value(QStringLiteral("pragma integrity_check")).toString(); }

// The database, the prompts, a clock, the gateway over a sample of paid, unpaid and shipped
// orders of one shop, the SMS gateway with the shop's account and the data hub.
struct World
{
    SteppedClock clock{fixedNow};
    TestHub base;
    TempSecretStore keys;
    std::unique_ptr<LoopbackHttpServer> topServer = std::make_unique<LoopbackHttpServer>();
    std::unique_ptr<LoopbackHttpServer> smsServer = std::make_unique<LoopbackHttpServer>();
    FakeTopGateway gateway{*topServer};
    FakeSmsGateway sms{*smsServer};
    SampleOrders sample;
    HttpClient http{clientTimeoutMs};
    QString appkey, secret, session;
    Settings settings{GatewayState{appkey, secret, session}};

    World()
    {
        sample = SampleOrders({.seed = 48,
                               .orders = 150,
                               .now = fixedNow,
                               .paidPercent = 30,
                               .withoutReceiverName = false,
                               .areas = base.database.db()});
        gateway.serveOrders(sample);
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel, area_id) values (?, 1, '330106')"),
                          {shop});
        SmsAccount::store(shop, smsAccount, smsPassword);
        sms.addAccount(smsAccount, smsPassword, 1000);
        base.start();
        settings.setInstalledPrinters({});
        settings.load();
        uweb::topappkey = QStringLiteral("12345678");
        uweb::topsecret = QStringLiteral("secret");
        uweb::topsession = sample.sessionOf(shop);
        Endpoints::set(Endpoints::TopGateway, gateway.url());
        Endpoints::set(Endpoints::SmsGateway, sms.url());
    }
    ~World()
    {
        Endpoints::clearOverrides();
    }

    ScriptedPrompts &prompts() { return base.scripted; }
    QString folder() const { return base.database.dataDir().path(); }

    // The order download with every status and no time window.
    OrderDownload::Result download()
    {
        OrderDownload d(prompts(), base.hub.get());
        d.setReadTimeout(clientTimeoutMs);
        DownloadFilter all;
        all.status = 5;
        return d.run(all);
    }
    TrackingDownload::Result track()
    {
        prompts().answers = {false, false};
        TrackingDownload d(http, prompts(), base.hub.get(), folder());
        TrackingFilter f;
        f.start = fixedNow.addDays(-30);
        f.end = fixedNow;
        return d.run(f);
    }

    QSet<QString> tids(const std::function<bool(const SampleTrade &)> &pick) const
    {
        QSet<QString> out;
        for (const SampleTrade &t : sample.trades())
            if (pick(t))
                out << t.tid;
        return out;
    }
    // The lines stored of these orders: those with a title of more than two characters (the
    // others are only counted, or kept blank for unpaid orders).
    QSet<QString> oids(const QSet<QString> &tids) const
    {
        QSet<QString> out;
        for (const SampleTrade &t : sample.trades())
            if (tids.contains(t.tid))
                for (const SampleLine &l : t.lines)
                    if (l.title.size() > 2)
                        out << l.oid;
        return out;
    }
    QSet<QString> openRefunds() const
    {
        QSet<QString> out;
        for (const SampleRefund &r : sample.openRefunds())
            out << r.tid + QLatin1Char('/') + r.oid;
        return out;
    }
    // The sample's shipped orders that the tracking download stores.
    QSet<QString> shipped() const
    {
        return tids([](const SampleTrade &t) { return t.shipment.isSet() && !t.receiverName.isEmpty(); });
    }

    // Whether what the seller was shown names a failure and claims no success.
    QString shownFailure() const
    {
        const QStringList texts = base.scripted.texts();
        for (const QString &s : successTexts)
            if (texts.contains(s))
                return QStringLiteral("success shown: ") + s;
        if (texts.isEmpty())
            return QStringLiteral("nothing shown");
        return {};
    }
};

// Removes stored orders (every second one, by tid) so that a download has something to add.
void dropEveryOther()
{
    const QStringList stored = column(QStringLiteral("select tid from trades order by tid"));
    for (int i = 0; i < stored.size(); i += 2) {
        TestDatabase::run(QStringLiteral("delete from tradelist where tid=?"), {stored.at(i)});
        TestDatabase::run(QStringLiteral("delete from trades where tid=?"), {stored.at(i)});
    }
}

} // namespace

Q_DECLARE_METATYPE(Road)

class TestFaultSuite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roads_data();
    void roads();

private:
    void downloadRoad(World &w, const Fault &fault, bool firstPage);
    void refundsRoad(World &w, const Fault &fault);
    void unpaidRoad(World &w, const Fault &fault);
    void memoPerOrderRoad(World &w, const Fault &fault);
    void memoTaskRoad(World &w, const Fault &fault, bool poll);
    void trackingRoad(World &w, const Fault &fault);
    void traceRoad(World &w, const Fault &fault);
    void partnersRoad(World &w, const Fault &fault);
    void smsRoad(World &w, const Fault &fault);
    void shippingRoad(World &w, const Fault &fault, bool scan);
    void singleShipmentRoad(World &w, const Fault &fault, bool online);
};

void TestFaultSuite::roads_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<int>("fault");
    const QList<QPair<Road, const char *>> roads{
        {Road::DownloadFirstPage, "download page 1"},
        {Road::DownloadLaterPage, "download later page"},
        {Road::Refunds, "refunds"},
        {Road::Unpaid, "unpaid orders"},
        {Road::MemoPerOrder, "memo sync per order"},
        {Road::MemoSubmission, "memo sync submission"},
        {Road::MemoPoll, "memo sync poll"},
        {Road::TrackingPage, "tracking page"},
        {Road::TracePoll, "trace poll"},
        {Road::Partners, "delivery partners"},
        {Road::SmsStep, "SMS send step"},
        {Road::BatchTick, "batch shipping tick"},
        {Road::Scan, "scan shipping"},
        {Road::SingleOnline, "single shipment online"},
        {Road::SingleOffline, "single shipment offline"},
    };
    const QList<Fault> all = faults();
    const QList<Road> shipping{Road::BatchTick, Road::Scan, Road::SingleOnline, Road::SingleOffline};
    for (const auto &[road, name] : roads)
        for (int i = 0; i < all.size(); ++i)
            if (!all.at(i).gateway.isLate() || shipping.contains(road)) // only a shipment is applied late
                QTest::addRow("%s, %s", name, qPrintable(all.at(i).name)) << road << i;
}

void TestFaultSuite::roads()
{
    QFETCH(Road, road);
    QFETCH(int, fault);
    const Fault f = faults().at(fault);
    World w;
    switch (road) {
    case Road::DownloadFirstPage: downloadRoad(w, f, true); break;
    case Road::DownloadLaterPage: downloadRoad(w, f, false); break;
    case Road::Refunds: refundsRoad(w, f); break;
    case Road::Unpaid: unpaidRoad(w, f); break;
    case Road::MemoPerOrder: memoPerOrderRoad(w, f); break;
    case Road::MemoSubmission: memoTaskRoad(w, f, false); break;
    case Road::MemoPoll: memoTaskRoad(w, f, true); break;
    case Road::TrackingPage: trackingRoad(w, f); break;
    case Road::TracePoll: traceRoad(w, f); break;
    case Road::Partners: partnersRoad(w, f); break;
    case Road::SmsStep: smsRoad(w, f); break;
    case Road::BatchTick: shippingRoad(w, f, false); break;
    case Road::Scan: shippingRoad(w, f, true); break;
    case Road::SingleOnline: singleShipmentRoad(w, f, true); break;
    case Road::SingleOffline: singleShipmentRoad(w, f, false); break;
    }
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(twice(), QStringList());
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

// An earlier download stored half the orders; the faulted one keeps them and adds nothing
// twice; the next download leaves exactly the gateway's orders and lines.
void TestFaultSuite::downloadRoad(World &w, const Fault &fault, bool firstPage)
{
    QVERIFY(w.download().incomplete.isEmpty());
    dropEveryOther();
    const auto trades = snapshot(QStringLiteral("trades"), QStringLiteral("tid"));
    const auto lines = snapshot(QStringLiteral("tradelist"), QStringLiteral("oid"));
    w.prompts().shown.clear();

    w.gateway.injectFault(soldMethod, fault.gateway, -1,
                          {{QStringLiteral("page_no"), firstPage ? QString() : QStringLiteral("2")}});
    const OrderDownload::Result r = w.download();
    QCOMPARE(w.shownFailure(), QString());
    if (firstPage)
        QVERIFY(!r.ran);
    else
        QCOMPARE(r.incomplete, QList<int>{2});
    QCOMPARE(lostRows(QStringLiteral("trades"), QStringLiteral("tid"), trades), QStringList());
    QCOMPARE(lostRows(QStringLiteral("tradelist"), QStringLiteral("oid"), lines), QStringList());
    QCOMPARE(twice(), QStringList());

    w.gateway.clearFaults();
    w.prompts().shown.clear();
    QVERIFY(w.download().incomplete.isEmpty());
    const QSet<QString> all = w.tids([](const SampleTrade &) { return true; });
    QCOMPARE(columnSet(QStringLiteral("select tid from trades")), all);
    QCOMPARE(columnSet(QStringLiteral("select oid from tradelist")), w.oids(all));
}

// A refund refresh that fails keeps the table of the last good one, and the orders stored
// meanwhile are marked by it; the next download's refresh brings the gateway's requests.
void TestFaultSuite::refundsRoad(World &w, const Fault &fault)
{
    QVERIFY(w.download().incomplete.isEmpty());
    // The last good refresh did not know one request yet: its order is stored afresh now.
    const QString late = column(QStringLiteral("select tid from refuse order by tid")).value(0);
    QVERIFY(!late.isEmpty());
    TestDatabase::run(QStringLiteral("delete from refuse where tid=?"), {late});
    TestDatabase::run(QStringLiteral("delete from tradelist where tid=?"), {late});
    TestDatabase::run(QStringLiteral("delete from trades where tid=?"), {late});
    const auto refuse = snapshot(QStringLiteral("refuse"), QStringLiteral("oid"));
    const int refuseRows = count(QStringLiteral("select count(*) from refuse"));
    w.prompts().shown.clear();

    w.gateway.injectFault(refundMethod, fault.gateway, -1);
    QVERIFY(w.download().incomplete.isEmpty());
    const QStringList texts = w.prompts().texts();
    const QString told = fault.gateway.answer.isEmpty()
                             ? Prompts::msgokText(QStringLiteral("退款申请下载失败，退款标记未更新！"))
                             : Prompts::msgokText(replyErrorText(QStringLiteral("27")));
    QVERIFY2(texts.contains(told), qPrintable(texts.join(QLatin1Char('\n'))));
    QCOMPARE(lostRows(QStringLiteral("refuse"), QStringLiteral("oid"), refuse), QStringList());
    QCOMPARE(count(QStringLiteral("select count(*) from refuse")), refuseRows);
    QCOMPARE(count(QStringLiteral("select refuse from trades where tid=?"), {late}), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from trades t where (t.refuse<>0)"
                                  " <> exists(select 1 from refuse r where r.tid=t.tid)")),
             0);

    w.gateway.clearFaults();
    w.prompts().shown.clear();
    QVERIFY(w.download().incomplete.isEmpty());
    QCOMPARE(columnSet(QStringLiteral("select tid || '/' || oid from refuse")), w.openRefunds());
    QCOMPARE(count(QStringLiteral("select count(*) from refuse")), w.openRefunds().size());
}

// The unpaid orders: the pages before a failure stay stored, the next run adds the rest.
void TestFaultSuite::unpaidRoad(World &w, const Fault &fault)
{
    HttpClient http(clientTimeoutMs);
    QVERIFY(getnopay(QStringLiteral("nopay"), http, w.prompts()));
    const QSet<QString> unpaid = w.tids([](const SampleTrade &t) { return t.status == QLatin1String("WAIT_BUYER_PAY"); });
    QVERIFY(unpaid.size() > 5);
    QCOMPARE(columnSet(QStringLiteral("select tid from trades")), unpaid);
    dropEveryOther();
    const auto trades = snapshot(QStringLiteral("trades"), QStringLiteral("tid"));
    const auto lines = snapshot(QStringLiteral("tradelist"), QStringLiteral("oid"));
    w.prompts().shown.clear();

    w.gateway.injectFault(soldMethod, fault.gateway, -1);
    QVERIFY(!getnopay(QStringLiteral("nopay"), http, w.prompts()));
    QCOMPARE(w.shownFailure(), QString());
    QCOMPARE(lostRows(QStringLiteral("trades"), QStringLiteral("tid"), trades), QStringList());
    QCOMPARE(lostRows(QStringLiteral("tradelist"), QStringLiteral("oid"), lines), QStringList());

    w.gateway.clearFaults();
    QVERIFY(getnopay(QStringLiteral("nopay"), http, w.prompts()));
    QCOMPARE(columnSet(QStringLiteral("select tid from trades")), unpaid);
    QCOMPARE(columnSet(QStringLiteral("select oid from tradelist where oid<>''")), w.oids(unpaid));
    QVERIFY(QDir(w.folder()).entryList({QStringLiteral("nopay*.xml")}).isEmpty());
}

// The memos of these stored orders become an earlier sync's, so that what a sync did not
// write stays visible.
void storeOldMemos(const QStringList &tids)
{
    for (const QString &tid : tids)
        TestDatabase::run(QStringLiteral("update trades set buyer_message='上次的留言', seller_memo='上次的备注' where tid=?"),
                          {tid});
}

// Stored orders whose memos differ from the gateway's; an order with neither a message nor a
// memo there counts only when `blankWritten` (a task result leaves such orders alone).
QStringList unsynced(const World &w, const QStringList &tids, bool blankWritten)
{
    QStringList out;
    for (const QString &tid : tids) {
        const SampleTrade *t = w.sample.trade(tid);
        if (!t || (!blankWritten && t->buyerMessage.isEmpty() && t->sellerMemo.isEmpty()))
            continue;
        QSqlQuery q;
        q.prepare(QStringLiteral("select buyer_message, seller_memo from trades where tid=?"));
        q.addBindValue(tid);
        if (!q.exec() || !q.next() || q.value(0).toString() != t->buyerMessage || q.value(1).toString() != t->sellerMemo)
            out << tid;
    }
    return out;
}

// "刷新订单" for one buyer: the order the fault hit keeps its status and memos and the box
// says how many were not synced; the next refresh brings every memo of that buyer.
void TestFaultSuite::memoPerOrderRoad(World &w, const Fault &fault)
{
    QVERIFY(w.download().incomplete.isEmpty());
    // A buyer with two to five stored orders, one of them with a memo at the gateway.
    QHash<QString, QStringList> byBuyer;
    for (const QString &tid : column(QStringLiteral("select tid from trades order by tid")))
        byBuyer[w.sample.trade(tid)->buyerNick] << tid;
    QString buyer;
    for (auto it = byBuyer.cbegin(); it != byBuyer.cend() && buyer.isEmpty(); ++it)
        if (it.value().size() >= 2 && it.value().size() <= 5 && !unsynced(w, it.value(), false).isEmpty())
            buyer = it.key();
    QVERIFY(!buyer.isEmpty());
    const QStringList theirs = byBuyer.value(buyer);
    storeOldMemos(theirs);
    QString hit;
    for (const QString &tid : theirs)
        if (hit.isEmpty() && !unsynced(w, {tid}, false).isEmpty())
            hit = tid;
    const auto trades = snapshot(QStringLiteral("trades"), QStringLiteral("tid"));
    w.prompts().shown.clear();
    MemoSync sync(w.http, w.prompts(), w.base.hub.get());
    int steps = 0;
    sync.mychkExecute = [&] { ++steps; };

    // Every call for that order: a read may be resent by the client on its own.
    w.gateway.injectFault(tradeGet, fault.gateway, -1, {{QStringLiteral("tid"), hit}});
    sync.getmemo(buyer);
    QCOMPARE(w.shownFailure(), QString());
    QCOMPARE(w.prompts().texts(), QStringList{Prompts::msgokText(MemoSync::incompleteText(1))});
    QStringList changed;
    for (const QString &tid : theirs)
        if (tid != hit)
            changed << QStringLiteral("trades: ") + tid;
    QStringList lost = lostRows(QStringLiteral("trades"), QStringLiteral("tid"), trades);
    lost.removeIf([&](const QString &row) { return changed.contains(row); });
    QCOMPARE(lost, QStringList());
    QCOMPARE(unsynced(w, {hit}, false), QStringList{hit});

    w.gateway.clearFaults();
    w.prompts().shown.clear();
    sync.getmemo(buyer);
    QCOMPARE(w.prompts().texts(), QStringList{Prompts::msgokText(MemoSync::syncedText())});
    QCOMPARE(unsynced(w, theirs, true), QStringList());
    QCOMPARE(steps, 0);
}

// The memo tasks after a download. Submission: a batch without a task is told and recorded
// nowhere; the next download's sync asks again and gets the one task back (code 700 when the
// lost request had made it). Poll: a task whose result cannot be read stays pending, silently,
// tick after tick, until it is given up and told; the next download's sync fetches it again.
// In both the after-download steps run once per sync and nothing is written from a bad reply.
void TestFaultSuite::memoTaskRoad(World &w, const Fault &fault, bool poll)
{
    const QStringList memo = w.download().memo;
    QVERIFY(memo.size() > 5);
    storeOldMemos(memo);
    const auto trades = snapshot(QStringLiteral("trades"), QStringLiteral("tid"));
    const int batches = int(MemoSync::batches(memo).size());
    w.prompts().shown.clear();
    MemoSync sync(w.http, w.prompts(), w.base.hub.get());
    sync.setPollLimit(3);
    int steps = 0;
    sync.mychkExecute = [&] { ++steps; };
    const auto ticks = [&] {
        for (int i = 0; i < 50 && sync.isPolling(); ++i)
            sync.Timer1Timer();
        return !sync.isPolling();
    };
    w.gateway.setTaskPolls(0);

    sync.setMemo(memo);
    if (poll) {
        w.gateway.injectFault(resultMethod, fault.gateway, -1);
        sync.topatsExecute();
        QVERIFY(w.prompts().shown.isEmpty());
        sync.Timer1Timer();
        QVERIFY(sync.isPolling()); // the next tick asks again
        QVERIFY(w.prompts().shown.isEmpty());
        QCOMPARE(lostRows(QStringLiteral("trades"), QStringLiteral("tid"), trades), QStringList());
        QVERIFY(ticks());
        QCOMPARE(w.prompts().texts(), QStringList{Prompts::msgokText(MemoSync::timedOutText())});
    } else {
        w.gateway.injectFault(submitMethod, fault.gateway, 1);
        sync.topatsExecute();
        QVERIFY(ticks());
        QCOMPARE(w.prompts().texts(), QStringList{Prompts::msgokText(MemoSync::submitFailedText())});
        QCOMPARE(w.gateway.attempts(submitMethod), batches); // never sent twice behind the seller's back
    }
    QCOMPARE(w.shownFailure(), QString());
    QCOMPARE(lostRows(QStringLiteral("trades"), QStringLiteral("tid"), trades), QStringList());
    QCOMPARE(steps, 1);

    w.gateway.clearFaults();
    w.prompts().shown.clear();
    sync.topatsExecute();
    QVERIFY(ticks());
    QVERIFY2(w.prompts().shown.isEmpty(), qPrintable(w.prompts().texts().join(QLatin1Char('\n'))));
    QCOMPARE(steps, 2);
    QCOMPARE(int(w.gateway.tasks().size()), batches);
    QCOMPARE(unsynced(w, memo, false), QStringList());
    QVERIFY(QDir(w.folder()).entryList({QStringLiteral("*.xml")}).isEmpty());
}

// The logistics orders: a failed page keeps what was stored and claims no success.
void TestFaultSuite::trackingRoad(World &w, const Fault &fault)
{
    QVERIFY(w.track().missingPages.isEmpty());
    const QStringList stored = column(QStringLiteral("select tid from orders order by tid"));
    for (int i = 0; i < stored.size(); i += 2)
        TestDatabase::run(QStringLiteral("delete from orders where tid=?"), {stored.at(i)});
    const auto orders = snapshot(QStringLiteral("orders"), QStringLiteral("tid"));
    w.prompts().shown.clear();

    w.gateway.injectFault(detailMethod, fault.gateway, -1);
    const TrackingDownload::Result r = w.track();
    QVERIFY(!r.trace);
    QCOMPARE(w.shownFailure(), QString());
    QVERIFY(!r.fetched || !r.missingPages.isEmpty());
    QCOMPARE(lostRows(QStringLiteral("orders"), QStringLiteral("tid"), orders), QStringList());

    w.gateway.clearFaults();
    w.prompts().shown.clear();
    const TrackingDownload::Result again = w.track();
    QVERIFY(again.missingPages.isEmpty());
    QCOMPARE(columnSet(QStringLiteral("select tid from orders")), w.shipped());
    QVERIFY(QDir(w.folder()).entryList({QStringLiteral("order*.xml")}).isEmpty());
}

// The trace poll: stopped (or the order counted as refused) and said once; "物流流转信息更新"
// then traces every order, each trace stored once.
void TestFaultSuite::traceRoad(World &w, const Fault &fault)
{
    QVERIFY(w.track().missingPages.isEmpty());
    TracePoll poll(w.settings, w.http, w.prompts(), w.base.hub.get());
    const auto runPoll = [&] {
        for (int i = 0; i < 1000 && poll.isActive(); ++i)
            poll.Timer1Timer();
        return !poll.isActive();
    };
    // An earlier poll traced the first orders.
    poll.start();
    for (int i = 0; i < 5; ++i)
        poll.Timer1Timer();
    poll.N6Click(); // what the window's button does, here only to mark every order untraced again
    QVERIFY(count(QStringLiteral("select count(*) from lz")) > 0);
    const auto traces = snapshot(QStringLiteral("lz"), QStringLiteral("tid"));
    w.prompts().shown.clear();
    w.gateway.clearFaults();

    w.gateway.injectFault(traceMethod, fault.gateway, -1);
    QVERIFY(runPoll());
    QCOMPARE(w.shownFailure(), QString());
    QCOMPARE(lostRows(QStringLiteral("lz"), QStringLiteral("tid"), traces), QStringList());

    w.gateway.clearFaults();
    poll.N6Click();
    QVERIFY(runPoll());
    QSet<QString> traced;
    for (const QString &tid : w.shipped())
        if (!w.sample.trade(tid)->shipment.trace.isEmpty())
            traced << tid;
    QCOMPARE(columnSet(QStringLiteral("select tid from lz")), traced);
    QCOMPARE(count(QStringLiteral("select count(*) from orders where lz=0")), 0);
}

// The partner refresh stores nothing unless the whole reply was read.
void TestFaultSuite::partnersRoad(World &w, const Fault &fault)
{
    const QString area = QStringLiteral("110105");
    TestDatabase::run(QStringLiteral("insert into prmoudle (printmoudle, company_code, prnum) values"
                                     " ('圆通快递单', 'YTO', 1), ('中通快递单', 'ZTO', 2)"));
    TestDatabase::run(QStringLiteral("insert into trades (tid, area_id, receiver_state, receiver_city, receiver_district,"
                                     " receiver_address) values ('9001', ?, '北京', '北京市', '朝阳区', '建国路 8 号')"),
                      {area});
    TestDatabase::run(QStringLiteral("insert into kdarea (area_id, code, cover, uncover, num) values"
                                     " (?, 'YTO', '上次的派送范围', '上次的不送范围', 3)"),
                      {area});
    w.base.hub->trades->refresh();
    QVERIFY(w.base.hub->trades->locate(QStringLiteral("tid"), QStringLiteral("9001")));
    QVERIFY(w.base.hub->area->setFilter(sqlFilter(QStringLiteral("area_id=?"), {area})));
    DeliveryAreaLookup lookup(w.settings, *w.base.hub, w.http, w.prompts(), w.folder());
    const auto stored = snapshot(QStringLiteral("kdarea"), QStringLiteral("code"));

    w.gateway.injectFault(partnerMethod, fault.gateway, -1);
    lookup.refresh();
    QCOMPARE(w.shownFailure(), QString());
    QCOMPARE(snapshot(QStringLiteral("kdarea"), QStringLiteral("code")), stored);

    w.gateway.clearFaults();
    w.prompts().shown.clear();
    const DeliveryAreaLookup::View v = lookup.refresh();
    QVERIFY(v.filled);
    QVERIFY(w.prompts().shown.isEmpty());
    QStringList expected;
    for (const Gw::Partner &p : Gw::defaultPartners(area))
        if (p.code == QLatin1String("YTO") || p.code == QLatin1String("ZTO"))
            expected << p.code + QLatin1Char('=') + p.cover;
    QCOMPARE(column(QStringLiteral("select code || '=' || cover from kdarea where area_id=? order by code"), {area}),
             expected);
    QVERIFY(QDir(w.folder()).entryList({QStringLiteral("*.xml")}).isEmpty());
}

// The SMS loop: a job whose send may have reached the phone is set aside and never sent
// again; one the gateway refused says so; the next "执行任务" texts nobody twice.
void TestFaultSuite::smsRoad(World &w, const Fault &fault)
{
    const QStringList phones{QStringLiteral("13800000001"), QStringLiteral("13800000002")};
    for (const QString &phone : phones)
        TestDatabase::run(QStringLiteral("insert into smslog (sel, seller_nick, intime, msgalert, sendmobil, num, smstype)"
                                         " values (1, ?, '2024-05-20 11:00:00', ?, ?, 1, 1)"),
                          {shop, QStringLiteral("您的包裹已发出") + phone.right(1), phone});
    ManualStepTimer timer;
    SmsSender sender(w.settings, nullptr, &timer);

    w.sms.injectFault(FakeSmsGateway::sendPath, fault.sms, 1);
    sender.sms1Click();
    QVERIFY(timer.runOut() >= 0);
    // The job the fault hit is accepted only when a later try got through; otherwise its row
    // names why it was not.
    const auto jobOf = [](const QString &phone) {
        QSqlQuery q;
        q.prepare(QStringLiteral("select send, faq, ctfaq from smslog where sendmobil=?"));
        q.addBindValue(phone);
        if (!q.exec() || !q.next())
            qFatal("no job for %s", qPrintable(phone));
        return std::make_tuple(q.value(0).toBool(), q.value(1).toBool(), q.value(2).toString());
    };
    const auto [sent, accepted, why] = jobOf(phones.first());
    QVERIFY2(accepted != !why.isEmpty(), qPrintable(why));
    QVERIFY(sent);
    if (fault.workDone)
        QVERIFY(!accepted);

    sender.sms1Click(); // "执行任务" again
    QVERIFY(timer.runOut() >= 0);
    QCOMPARE(count(QStringLiteral("select count(*) from smslog where send=0")), 0);
    for (const QString &phone : phones) {
        const QString text = QStringLiteral("您的包裹已发出") + phone.right(1);
        const bool ok = std::get<1>(jobOf(phone));
        QVERIFY2(w.sms.count(phone, text) <= 1, qPrintable(phone));
        if (ok)
            QCOMPARE(w.sms.count(phone, text), 1);
    }
    QVERIFY(std::get<1>(jobOf(phones.last())));
}

// Batch shipping and scan shipping: the order the fault hit is told and never reported
// shipped; the next tick, "批量发货" or scan settles it with at most one accepted send.
void TestFaultSuite::shippingRoad(World &w, const Fault &fault, bool scan)
{
    addWaybillTemplate(QStringLiteral("圆通"), QStringLiteral("圆通速递"), QStringLiteral("YTO"));
    TestDatabase::run(QStringLiteral("insert into kdarea (area_id, code, cover) values ('990101', 'YTO', '全境派送到门')"));
    for (const QString &tid : {QStringLiteral("T1"), QStringLiteral("T2")}) {
        addShipOrder(ShipOrder{tid, QStringLiteral("圆通"), QStringLiteral("YT0000") + tid.right(1)});
        TestDatabase::run(QStringLiteral("update trades set sends=1, area_id='990101' where tid=?"), {tid});
    }
    ShipmentRecorder recorder(w.settings, w.http, nullptr);
    ManualStepTimer timer;
    ShippingQueue queue(recorder, w.settings, w.prompts(), nullptr, &timer);
    QStringList failures;
    connect(&recorder, &ShipmentRecorder::failureRecorded, this, [&](const QString &line) { failures << line; });
    const auto sendlog = [](const QString &tid) {
        return TestDatabase::value(QStringLiteral("select sendlog from trades where tid=?"), {tid}).toString();
    };
    const auto shipped = [](const QString &tid) {
        return TestDatabase::value(QStringLiteral("select sendstaus from trades where tid=?"), {tid}).toInt() == 1;
    };

    w.gateway.injectFault(onlineSend, fault.gateway, 1, {{QStringLiteral("tid"), QStringLiteral("T1")}});
    if (scan) {
        queue.scan(TestDatabase::orderRow(QStringLiteral("T1")));
    } else {
        queue.queue();
        QVERIFY(timer.fire());
    }
    QVERIFY2(!w.prompts().shown.isEmpty() || !failures.isEmpty(), "the fault was not told");
    QVERIFY(!sendlog(QStringLiteral("T1")).contains(QStringLiteral("--- 发货成功")));
    QVERIFY(!shipped(QStringLiteral("T1")));

    w.gateway.clearFaults();
    const auto sendsOf = [&](const QString &tid) {
        int sends = 0;
        for (const Gw::Shipment &s : w.gateway.shipments())
            sends += s.tid == tid;
        return sends;
    };
    // The queue's ticks, 2 s apart on the program's clock, until it ends.
    const auto runQueue = [&] {
        for (int n = 0; n < 500; ++n) {
            if (!timer.fire())
                return true;
            w.clock.advance(2);
        }
        return false;
    };
    if (scan) {
        // At once, as a seller scanning again would: a send that may still land is not made again.
        queue.scan(TestDatabase::orderRow(QStringLiteral("T1")));
        if (fault.gateway.isLate()) {
            QVERIFY(!shipped(QStringLiteral("T1")));
            QCOMPARE(sendsOf(QStringLiteral("T1")), 1);
        }
        w.clock.advance(recorder.settleSeconds());
        if (!shipped(QStringLiteral("T1")))
            queue.scan(TestDatabase::orderRow(QStringLiteral("T1")));
        queue.scan(TestDatabase::orderRow(QStringLiteral("T2")));
    } else {
        QVERIFY(runQueue());   // the next ticks
        queue.queue();         // "批量发货" again for what was refused
        QVERIFY(runQueue());
    }
    for (const QString &tid : {QStringLiteral("T1"), QStringLiteral("T2")}) {
        QVERIFY2(shipped(tid), qPrintable(tid + QLatin1Char(' ') + sendlog(tid)));
        QCOMPARE(sendsOf(tid), 1);
        QCOMPARE(w.gateway.tradeStatus(tid), QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"));
    }
    QVERIFY(!recorder.pendingConfirmation(QStringLiteral("T1")).has_value());
}

// The order detail dialog as its shipment buttons see it: the opened order T1, printed, with
// T2 merged into it, template 圆通 and a tracking number typed.
struct OpenedOrder : SinglePrintShip::DetailHost
{
    int closes = 0;
    qint64 rowId() const override { return TestDatabase::orderRow(QStringLiteral("T1")); }
    QString tid() const override { return QStringLiteral("T1"); }
    QStringList groupTids() const override
    {
        return column(QStringLiteral("select tid from trades where tid='T1' or mgcell='T1' order by id"));
    }
    bool templateChosen() const override { return true; }
    QString templateText() const override { return QStringLiteral("圆通"); }
    void selectTemplateText() override {}
    QString trackingText() const override { return QStringLiteral("YT7654321"); }
    QString noteText() const override { return {}; }
    bool prdata(bool) override { return true; }
    bool postEdits() override { return true; }
    void closeDialog() override { ++closes; }
    void setBusy(bool) override {}
};

// The order detail dialog's shipment: the send the fault hit ends the run with the in-doubt
// box or another failure text, never a shipped line for that order; pressing the button again ships the group with one accepted send per order.
void TestFaultSuite::singleShipmentRoad(World &w, const Fault &fault, bool online)
{
    addWaybillTemplate(QStringLiteral("圆通"), QStringLiteral("圆通速递"), QStringLiteral("YTO"));
    for (const QString &tid : {QStringLiteral("T1"), QStringLiteral("T2")})
        addShipOrder(ShipOrder{tid, QStringLiteral("圆通"), QStringLiteral("YT0000") + tid.right(1)});
    TestDatabase::run(QStringLiteral("update trades set mgcell='T1' where tid='T2'"));
    ShipmentRecorder recorder(w.settings, w.http, nullptr);
    recorder.setSmsSender([] {});
    BatchPrinter printer(*w.base.hub, &w.settings);
    OpenedOrder dialog;
    SinglePrintShip commands(*w.base.hub, printer, recorder, w.settings, dialog);
    const auto press = [&] { online ? commands.ToolButton2Click() : commands.N2Click(); };
    const auto sendlog = [](const QString &tid) {
        return TestDatabase::value(QStringLiteral("select sendlog from trades where tid=?"), {tid}).toString();
    };
    const auto shipped = [](const QString &tid) {
        return TestDatabase::value(QStringLiteral("select sendstaus from trades where tid=?"), {tid}).toInt() == 1;
    };
    const QString method = online ? onlineSend : QStringLiteral("taobao.logistics.offline.send");

    w.gateway.injectFault(method, fault.gateway, 1, {{QStringLiteral("tid"), QStringLiteral("T1")}});
    press();
    const QStringList texts = w.prompts().texts();
    QVERIFY2(!texts.isEmpty(), "the fault was not told");
    for (const QString &text : texts)
        QVERIFY2(!text.contains(QStringLiteral("T1--- 发货成功")), qPrintable(text));
    QVERIFY(!sendlog(QStringLiteral("T1")).contains(QStringLiteral("--- 发货成功")));
    QVERIFY(!shipped(QStringLiteral("T1")));
    // A refusal lets the rest of the group ship and the dialog close; the seller opens it again.
    const int closes = dialog.closes;

    w.gateway.clearFaults();
    w.prompts().shown.clear();
    // At once, then again after the settle time: a send that may still land is not made twice.
    press();
    if (fault.gateway.isLate()) {
        QVERIFY(!shipped(QStringLiteral("T1")));
        QCOMPARE(w.gateway.attempts(method), 1);
    }
    w.clock.advance(recorder.settleSeconds());
    press();
    for (const QString &tid : {QStringLiteral("T1"), QStringLiteral("T2")}) {
        QVERIFY2(shipped(tid), qPrintable(tid + QLatin1Char(' ') + sendlog(tid)));
        int sends = 0;
        for (const Gw::Shipment &s : w.gateway.shipments())
            sends += s.tid == tid;
        QCOMPARE(sends, 1);
        QCOMPARE(w.gateway.tradeStatus(tid), QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"));
        QVERIFY(!recorder.pendingConfirmation(tid).has_value());
    }
    QCOMPARE(dialog.closes, closes + 1);
    QVERIFY(count(QStringLiteral("select count(*) from smslog")) <= 1);
}

QTEST_MAIN(TestFaultSuite)
#include "tst_faultsuite.moc"
