// The memo sync after a download: order by order for short memo lists, as polled tasks for
// longer ones, and what each gateway fault leaves stored and tells the seller.
#include "core/Prompts.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/uweb/Top.h"
#include "support/FakeTopGateway.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/SampleOrders.h"
#include "support/ScriptedPrompts.h"
#include "support/TestDatabase.h"
#include "sync/MemoSync.h"
#include "sync/OrderDownload.h"
#include "sync/OrderDownloadWindow.h"

#include <QAction>
#include <QDir>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <memory>

using Gw = FakeTopGateway;
using Wire = LoopbackReply::Fault;

// Registers CallFault as a metatype so that it can be a QTest data column.
Q_DECLARE_METATYPE(CallFault)

namespace {

const QString tradeGet = QStringLiteral("taobao.trade.get");
const QString submitMethod = QStringLiteral("taobao.topats.trades.fullinfo.get");
const QString resultMethod = QStringLiteral("taobao.topats.result.get");

// Returns the text as the scripted prompts record it for an OK box, so it can be compared with
// prompts.texts().
QString shown(const QString &text)
{
    return Prompts::msgokText(text);
}

// The three stored columns that the sync may change; the defaulted == lets QCOMPARE compare whole
// rows.
struct Stored
{
    QString status, message, memo;
    bool operator==(const Stored &) const = default;
};

Stored stored(const QString &tid)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("select status, buyer_message, seller_memo from trades where tid=?"));
    q.addBindValue(tid);
    if (!q.exec() || !q.next())
        return {QStringLiteral("<none>"), {}, {}};
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
}

// A test database, scripted prompts and the fake gateway over a sample; orders are stored
// with a status and old memos, so what was not written stays visible.
struct Fixture
{
    TestDatabase database;
    ScriptedPrompts prompts;
    // The server is declared before the gateway, which holds a reference to it, so it is built
    // first and destroyed last.
    std::unique_ptr<LoopbackHttpServer> server = std::make_unique<LoopbackHttpServer>();
    FakeTopGateway gateway{*server};
    SampleOrders sample;
    HttpClient http{700};
    MemoSync sync{http, prompts, nullptr};
    // steps counts the runs of the after-download hook; shownBeforeSteps records how many prompts
    // had been shown at the latest run, so tests can check that the message came before the steps.
    int steps = 0;
    int shownBeforeSteps = -1;

    // Builds the fixture on a sample of 40 orders by default, all paid. The gateway serves that
    // sample, and the TOP globals and endpoint are pointed at it.
    explicit Fixture(int orders = 40)
    {
        sample = SampleOrders({.seed = 5, .orders = orders, .paidPercent = 100, .withoutReceiverName = false,
                               .areas = database.db()});
        gateway.serveOrders(sample);
        uweb::topappkey = QStringLiteral("12345678");
        uweb::topsecret = QStringLiteral("secret");
        uweb::topsession = sample.shops().first().session;
        Endpoints::set(Endpoints::TopGateway, gateway.url());
        // A limit of five polls keeps the give-up case short; tests read it back through
        // pollLimit().
        sync.setPollLimit(5);
        sync.mychkExecute = [this] {
            ++steps;
            shownBeforeSteps = int(prompts.shown.size());
        };
    }
    ~Fixture() { Endpoints::clearOverrides(); }

    // Inserts each tid as paid, with "old message" and "old memo", so that a value the sync did
    // not write stays recognisable. A tid not in the sample gets an empty buyer nick.
    void store(const QStringList &tids)
    {
        for (const QString &tid : tids)
            TestDatabase::run(QStringLiteral("insert into trades (tid, buyer_nick, status, buyer_message, seller_memo)"
                                             " values (?, ?, '买家已付款', 'old message', 'old memo')"),
                              {tid, sample.trade(tid) ? sample.trade(tid)->buyerNick : QString()});
    }
    // Stored orders with a message or a memo at the gateway, `n` of them.
    QStringList withMemos(int n) const
    {
        QStringList out;
        // Takes orders in sample order, so the result can be shorter than n when the sample has
        // fewer orders with a memo.
        for (const SampleTrade &t : sample.trades())
            if (out.size() < n && (!t.buyerMessage.isEmpty() || !t.sellerMemo.isEmpty()))
                out << t.tid;
        return out;
    }
    // True only when the tid is in the sample and both the stored message and the stored memo
    // equal the sample's values.
    bool synced(const QString &tid) const
    {
        const SampleTrade *t = sample.trade(tid);
        const Stored s = stored(tid);
        return t && s.message == t->buyerMessage && s.memo == t->sellerMemo;
    }
    // Ticks until the polling ends (at most `ticks`).
    int poll(int ticks = 50)
    {
        int n = 0;
        while (sync.isPolling() && n < ticks) {
            sync.Timer1Timer();
            ++n;
        }
        return n;
    }
    // Counts the gateway calls recorded for one method name.
    int calls(const QString &method) const
    {
        int n = 0;
        for (const Gw::Call &c : gateway.calls())
            n += c.method == method;
        return n;
    }
};

} // namespace

class TestMemoSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void batches_data();
    void batches();
    void modeChoice_data();
    void modeChoice();
    void perOrderWritesMemosAndStatus();
    void perOrderFaultsKeepTheOrder_data();
    void perOrderFaultsKeepTheOrder();
    void buyerRefreshAndEmptyList();
    void refreshStoresAnOrderPaidSince_data();
    void refreshStoresAnOrderPaidSince();
    void tasksWriteResultsAndAreFetchedAgain();
    void submissionLostThenResentGetsTheTask();
    void unusableTaskIdsRecordNothing_data();
    void unusableTaskIdsRecordNothing();
    void taskNeverDoneIsGivenUp();
    void refusedWritesAreLogged_data();
    void refusedWritesAreLogged();
    void lostPollReplyStaysPending();
    void downloadThenSyncEndToEnd();
    void pollsWaitForAnOpenQuestion();
    void windowActionsAndTimer();
};

// Each row gives the count of usable seven-digit tids, how many padded short lines are mixed in,
// and the expected batch sizes. For example, 250 tids split into 100, 100 and 50.
void TestMemoSync::batches_data()
{
    QTest::addColumn<int>("usable");
    QTest::addColumn<int>("shortLines");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("250") << 250 << 0 << QList<int>{100, 100, 50};
    QTest::newRow("200") << 200 << 0 << QList<int>{100, 100};
    QTest::newRow("6") << 6 << 0 << QList<int>{6};
    QTest::newRow("short lines left out") << 101 << 3 << QList<int>{100, 1};
}

void TestMemoSync::batches()
{
    QFETCH(int, usable);
    QFETCH(int, shortLines);
    QFETCH(QList<int>, sizes);
    // Every tid is 1000000 + i, which always has seven digits; the padded " 12345 " line has to be
    // dropped by batches.
    QStringList memo;
    for (int i = 0; i < usable; ++i) {
        memo << QString::number(1000000 + i);
        if (i < shortLines)
            memo << QStringLiteral(" 12345 ");
    }
    const QStringList batches = MemoSync::batches(memo);
    QList<int> got;
    QStringList joined;
    for (const QString &b : batches) {
        // A batch joins its tids with ';', so the part count is the batch size.
        got << int(b.split(QLatin1Char(';')).size());
        joined << b;
    }
    QCOMPARE(got, sizes);
    QCOMPARE(joined.join(QLatin1Char(';')).split(QLatin1Char(';')).size(), usable); // each one exactly once
    // No short line may end up in any batch.
    QVERIFY(!joined.join(QLatin1Char(';')).contains(QStringLiteral("12345")));
}

// The mode is decided by the number of memo lines: five lines go order by order and six go as one
// task.
void TestMemoSync::modeChoice_data()
{
    QTest::addColumn<int>("orders");
    QTest::addColumn<int>("shortLines");
    QTest::addColumn<int>("perOrderCalls");
    QTest::addColumn<int>("submissions");
    QTest::newRow("5 lines: order by order") << 5 << 0 << 5 << 0;
    QTest::newRow("6 lines: one task") << 6 << 0 << 0 << 1;
    // A short line still counts toward the mode, so five orders plus one short line make six lines
    // and a task, while the task's tids hold only the five orders.
    QTest::newRow("5 orders and a short line: one task") << 5 << 1 << 0 << 1;
}

void TestMemoSync::modeChoice()
{
    QFETCH(int, orders);
    QFETCH(int, shortLines);
    QFETCH(int, perOrderCalls);
    QFETCH(int, submissions);
    Fixture f;
    const QStringList tids = f.withMemos(orders);
    f.store(tids);
    QStringList memo = tids;
    for (int i = 0; i < shortLines; ++i)
        memo << QStringLiteral("123");
    f.sync.setMemo(memo);
    f.sync.topatsExecute();
    // For the per-order rows nothing is polling, so poll returns at once.
    f.poll();
    QCOMPARE(f.calls(tradeGet), perOrderCalls);
    QCOMPARE(f.calls(submitMethod), submissions);
    if (submissions)
        QCOMPARE(f.gateway.tasks().first().tids, tids.join(QLatin1Char(';')));
    for (const QString &tid : tids)
        QVERIFY2(f.synced(tid), qPrintable(tid));
    // The after-download steps run once, whichever mode was chosen.
    QCOMPARE(f.steps, 1);
    QVERIFY(!f.sync.isPolling());
}

void TestMemoSync::perOrderWritesMemosAndStatus()
{
    Fixture f;
    const QStringList tids = f.withMemos(4);
    f.store(tids);
    // The gateway tells each order's state; one is a code the program has no text for.
    const QStringList codes{QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"), QStringLiteral("TRADE_CLOSED_BY_TAOBAO"),
                            QStringLiteral("TRADE_BUYER_SIGNED"), QStringLiteral("PAID_FORBID_CONSIGN")};
    // The stored status texts for the codes in the same order; the last code has no text and is
    // expected to be stored as it came.
    const QStringList texts{QStringLiteral("已发货"), QStringLiteral("交易关闭"), QStringLiteral("交易成功"),
                            QStringLiteral("PAID_FORBID_CONSIGN")};
    const SampleOrders &sample = f.sample;
    // Each trade.get reply is built from the sample, with the status swapped for the code at that
    // tid's position, and holds only the fields the call asked for.
    f.gateway.handle(tradeGet, [&](const Gw::Call &call) {
        SampleTrade t = *sample.trade(call.value(QStringLiteral("tid")));
        t.status = codes.at(tids.indexOf(t.tid));
        return Gw::tradeGetReply(t, call.value(QStringLiteral("fields")).split(QLatin1Char(',')));
    });
    f.sync.setMemo(tids);
    f.sync.topatsExecute();

    for (int i = 0; i < tids.size(); ++i) {
        QVERIFY(f.synced(tids.at(i)));
        QCOMPARE(stored(tids.at(i)).status, texts.at(i));
    }
    const Gw::Call first = f.gateway.calls().first();
    // The per-order read asks the gateway for exactly these three fields.
    QCOMPARE(first.value(QStringLiteral("fields")), QStringLiteral("buyer_message,seller_memo,status"));
    QCOMPARE(f.prompts.texts(), QStringList{shown(MemoSync::syncedText())});
    QCOMPARE(f.prompts.shown.first().caption, MemoSync::caption());
    QCOMPARE(f.steps, 1);
}

void TestMemoSync::perOrderFaultsKeepTheOrder_data()
{
    // The faults cover a platform error, a 500, a dropped request, an unreadable body, and a reply
    // with no trade in it.
    QTest::addColumn<CallFault>("fault");
    QTest::newRow("error 27") << Gw::errorReply(27, QStringLiteral("Invalid Session"));
    QTest::newRow("500") << CallFault(Wire::Status500);
    QTest::newRow("dropped") << CallFault(Wire::DropBefore);
    QTest::newRow("malformed") << CallFault(Wire::Malformed);
    QTest::newRow("no trade") << CallFault::answering(Gw::response(tradeGet, QString()));
}

void TestMemoSync::perOrderFaultsKeepTheOrder()
{
    QFETCH(CallFault, fault);
    Fixture f;
    const QStringList tids = f.withMemos(3);
    f.store(tids);
    // Every call for that order: a read may be resent by the client on its own.
    f.gateway.injectFault(tradeGet, fault, -1, {{QStringLiteral("tid"), tids.at(1)}});
    f.sync.setMemo(tids);
    f.sync.topatsExecute();

    QVERIFY(f.synced(tids.at(0)));
    QVERIFY(f.synced(tids.at(2)));
    // The failed order keeps its status and both old values.
    QCOMPARE(stored(tids.at(1)), (Stored{QStringLiteral("买家已付款"), QStringLiteral("old message"),
                                         QStringLiteral("old memo")}));
    // The single message counts one order that was not synced.
    QCOMPARE(f.prompts.texts(), QStringList{shown(MemoSync::incompleteText(1))});
    QCOMPARE(f.steps, 1);
}

void TestMemoSync::buyerRefreshAndEmptyList()
{
    Fixture f;
    // A buyer whose nick holds a quote: the nick is a value, never part of the statement.
    const SampleTrade *buyer = nullptr;
    // Picks the first sample buyer whose nick contains a single quote.
    for (const SampleTrade &t : f.sample.trades())
        if (!buyer && t.buyerNick.contains(QLatin1Char('\'')))
            buyer = &t;
    QVERIFY(buyer);
    QStringList theirs, others;
    for (const SampleTrade &t : f.sample.trades())
        (t.buyerNick == buyer->buyerNick ? theirs : others) << t.tid;
    f.store(theirs);
    // Three other stored orders check that the refresh leaves other buyers alone.
    f.store(others.mid(0, 3));
    QSignalSpy memoShown(&f.sync, &MemoSync::memoChanged);

    // The nick is padded with spaces, and the expected result shows that it still matches the
    // stored buyer exactly.
    f.sync.getmemo(QStringLiteral("  ") + buyer->buyerNick + QStringLiteral(" "));
    QCOMPARE(f.sync.memo(), theirs);
    QCOMPARE(memoShown.size(), 1);
    QCOMPARE(f.calls(tradeGet), int(theirs.size()));
    for (const QString &tid : theirs)
        QVERIFY(f.synced(tid));
    // An order of another buyer keeps its old message.
    QCOMPARE(stored(others.first()).message, QStringLiteral("old message"));
    QCOMPARE(f.prompts.texts(), QStringList{shown(MemoSync::syncedText())});
    QCOMPARE(f.steps, 0); // a refresh is not a download

    // No orders: nothing asked, nothing shown; after a download the steps still run.
    f.prompts.shown.clear();
    // An unknown nick makes no gateway call and shows no message; the empty memo list that follows
    // still runs the steps once.
    f.sync.getmemo(QStringLiteral("nobody here"));
    f.sync.setMemo({});
    f.sync.topatsExecute();
    QCOMPARE(f.calls(tradeGet), int(theirs.size()));
    QVERIFY(f.prompts.shown.isEmpty());
    QCOMPARE(f.steps, 1);
}

void TestMemoSync::refreshStoresAnOrderPaidSince_data()
{
    QTest::addColumn<bool>("fetchFails");
    QTest::newRow("fetched whole") << false;
    QTest::newRow("whole order not fetched") << true;
}

// A buyer's order stored while unpaid and paid since: the refresh fetches it whole and stores it
// anew before its memos, then the after-download steps run for it. When that fetch fails the
// order keeps its unpaid status and old lines, and the refresh says it is not done.
void TestMemoSync::refreshStoresAnOrderPaidSince()
{
    QFETCH(bool, fetchFails);
    Fixture f;
    const SampleTrade &t = f.sample.trades().first();
    // The order is stored unpaid, with a payment of 1 and a faq of 4, so the values written by the
    // fresh whole-order fetch can be told apart.
    TestDatabase::run(QStringLiteral("insert into trades (tid, buyer_nick, status, payment, faq)"
                                     " values (?, ?, '等待买家付款', 1, 4)"),
                      {t.tid, t.buyerNick});
    TestDatabase::run(QStringLiteral("insert into tradelist (tid, oid, title, status) values (?, 'old', '旧的商品', ?)"),
                      {t.tid, QStringLiteral("等待买家付款")});
    // The fault hits only calls asking for the download's full field list, so the memo read still
    // succeeds; the message is stored in both rows.
    if (fetchFails)
        f.gateway.injectFault(tradeGet, CallFault(Wire::Status500), -1,
                              {{QStringLiteral("fields"), OrderDownload::fields()}});

    f.sync.getmemo(t.buyerNick);

    QCOMPARE(stored(t.tid).message, t.buyerMessage);
    // Collects the stored line oids in order, to compare with the expected ones.
    QSqlQuery lines(QStringLiteral("select oid from tradelist where tid='") + t.tid + "' order by oid");
    QStringList oids;
    while (lines.next())
        oids << lines.value(0).toString();
    if (fetchFails) {
        QCOMPARE(stored(t.tid).status, QStringLiteral("等待买家付款"));
        QCOMPARE(oids, QStringList{QStringLiteral("old")});
        QCOMPARE(f.prompts.texts(), QStringList{shown(MemoSync::incompleteText(1))});
        QCOMPARE(f.steps, 0);
        return;
    }
    QStringList paidOids;
    // Only the sample lines whose title is longer than two characters are expected, sorted like
    // the query's order by oid.
    for (const SampleLine &l : t.lines)
        if (l.title.size() > 2)
            paidOids << l.oid;
    paidOids.sort();
    QCOMPARE(oids, paidOids);
    QCOMPARE(stored(t.tid).status, QStringLiteral("买家已付款"));
    QCOMPARE(TestDatabase::value(QStringLiteral("select payment from trades where tid=?"), {t.tid}).toDouble(),
             t.payment.toDouble());
    // The whole-order store sets faq to 0.
    QCOMPARE(TestDatabase::value(QStringLiteral("select faq from trades where tid=?"), {t.tid}).toInt(), 0);
    QCOMPARE(f.prompts.texts(), QStringList{shown(MemoSync::syncedText())});
    QCOMPARE(f.steps, 1);
    // The synced message was shown before the steps ran.
    QCOMPARE(f.shownBeforeSteps, 1);
}

// 250 orders give three task batches of 100, 100 and 50. Each batch is held as "tid<i>=" plus its
// joined tids, and each task as "tid<i>=" plus the task id from the gateway.
void TestMemoSync::tasksWriteResultsAndAreFetchedAgain()
{
    Fixture f(250);
    QStringList tids;
    for (const SampleTrade &t : f.sample.trades())
        tids << t.tid;
    f.store(tids);
    f.sync.setMemo(tids);
    f.sync.topatsExecute();
    QVERIFY(f.sync.isPolling());
    QCOMPARE(f.sync.atsbatches().size(), 3);
    QCOMPARE(f.sync.atsbatches().at(2), QStringLiteral("tid2=") + tids.mid(200).join(QLatin1Char(';')));
    const QList<Gw::Task> tasks = f.gateway.tasks();
    QCOMPARE(f.sync.atstasks(), (QStringList{QStringLiteral("tid0=") + tasks.at(0).id,
                                              QStringLiteral("tid1=") + tasks.at(1).id,
                                              QStringLiteral("tid2=") + tasks.at(2).id}));
    // A task asks for the tid along with the memo fields and the status.
    QCOMPARE(tasks.at(0).fields, QStringLiteral("tid,buyer_message,seller_memo,status"));

    f.poll();
    QVERIFY(!f.sync.isPolling());
    // Every task entry ends with "|ok" once polling is over.
    for (const QString &t : f.sync.atstasks())
        QVERIFY(t.endsWith(QStringLiteral("|ok")));
    int written = 0, kept = 0;
    for (const SampleTrade &t : f.sample.trades()) {
        if (t.buyerMessage.isEmpty() && t.sellerMemo.isEmpty()) {
            QCOMPARE(stored(t.tid).message, QStringLiteral("old message")); // nothing to write
            ++kept;
        } else {
            QVERIFY(f.synced(t.tid));
            QCOMPARE(stored(t.tid).status, QStringLiteral("买家已付款")); // tasks leave the status
            ++written;
        }
    }
    QVERIFY(written > 0 && kept > 0);
    // A task run that writes everything shows no message.
    QVERIFY(f.prompts.shown.isEmpty());
    QCOMPARE(f.steps, 1);

    // The same memo list again: nothing submitted, every stored result fetched again.
    TestDatabase::run(QStringLiteral("update trades set buyer_message='old message'"));
    f.sync.topatsExecute();
    // The submit count is still three, so the second run reuses the stored task ids and only
    // fetches the results again.
    QCOMPARE(f.calls(submitMethod), 3);
    QCOMPARE(f.sync.atstasks().first(), QStringLiteral("tid0=") + tasks.at(0).id);
    f.poll();
    QVERIFY(f.synced(f.withMemos(1).first()));
    QCOMPARE(f.steps, 2);
    // No XML file is left in the data directory afterwards.
    QVERIFY(QDir(f.database.dataDir().path()).entryList({QStringLiteral("*.xml")}).isEmpty());
}

void TestMemoSync::submissionLostThenResentGetsTheTask()
{
    Fixture f;
    const QStringList tids = f.withMemos(8);
    f.store(tids);
    // DropAfter delivers the submission and loses the reply, so the gateway holds a task whose id
    // the sync never saw.
    f.gateway.injectFault(submitMethod, CallFault(Wire::DropAfter));
    f.sync.setMemo(tids);
    f.sync.topatsExecute();
    QCOMPARE(f.gateway.attempts(submitMethod), 1); // never sent twice behind the seller's back
    QVERIFY(f.sync.atsbatches().isEmpty());
    QVERIFY(!f.sync.isPolling());
    QCOMPARE(f.prompts.texts(), QStringList{shown(MemoSync::submitFailedText())});
    QCOMPARE(f.steps, 1);
    QCOMPARE(f.shownBeforeSteps, 1);

    // The next download asks again; the platform still holds the task and answers 700.
    f.sync.topatsExecute();
    // Asking again creates no second task, and the entry takes the id of the task the gateway
    // already held.
    QCOMPARE(f.gateway.tasks().size(), 1);
    QCOMPARE(f.sync.atstasks(), QStringList{QStringLiteral("tid0=") + f.gateway.tasks().first().id});
    f.poll();
    for (const QString &tid : tids)
        QVERIFY(f.synced(tid));
    QCOMPARE(f.steps, 2);
    // The second run shows no new message.
    QCOMPARE(f.prompts.shown.size(), 1);
}

void TestMemoSync::unusableTaskIdsRecordNothing_data()
{
    QTest::addColumn<CallFault>("fault");
    // Builds a submit reply that carries the given task id, escaped for XML.
    const auto withId = [](const QString &id) {
        return CallFault::answering(Gw::response(submitMethod, QStringLiteral("<task><task_id>") + Gw::escape(id)
                                                                   + QStringLiteral("</task_id></task>")));
    };
    // The rows are a task id with a letter, a path-like id, a duplicate error naming a path-like
    // id, a reply with no id, a session error, a 500, and a cut body.
    QTest::newRow("12a") << withId(QStringLiteral("12a"));
    QTest::newRow("../x") << withId(QStringLiteral("../x"));
    QTest::newRow("700 with ../x")
        << Gw::errorReply(700, QStringLiteral("Remote service error"), QStringLiteral("isv.task-duplicate:TaskId=../x"));
    QTest::newRow("no id") << CallFault::answering(Gw::response(submitMethod, QStringLiteral("<task></task>")));
    QTest::newRow("error 27") << Gw::errorReply(27, QStringLiteral("Invalid Session"));
    QTest::newRow("500") << CallFault(Wire::Status500);
    QTest::newRow("cut") << CallFault(Wire::CutBody);
}

void TestMemoSync::unusableTaskIdsRecordNothing()
{
    QFETCH(CallFault, fault);
    Fixture f(250);
    QStringList tids;
    for (const SampleTrade &t : f.sample.trades())
        tids << t.tid;
    f.store(tids);
    // The second submission is the batch that starts at tids.at(100), so that tid must be in
    // neither of the two recorded batches.
    f.gateway.injectFaultAt(submitMethod, 2, fault); // the second of three batches
    f.sync.setMemo(tids);
    f.sync.topatsExecute();
    QCOMPARE(f.sync.atsbatches().size(), 2);
    QVERIFY(!f.sync.atsbatches().join(QString()).contains(tids.at(100)));
    QCOMPARE(f.prompts.texts(), QStringList{shown(MemoSync::submitFailedText())});
    QVERIFY(f.sync.isPolling()); // the message came first, with the timer off
    // The two batches that were accepted are still polled to the end, and their orders are synced.
    f.poll();
    QCOMPARE(f.steps, 1);
    QVERIFY(f.synced(f.withMemos(1).first()));
    QCOMPARE(f.prompts.shown.size(), 1);
    // No file named after the path-like id is created in the data directory.
    QVERIFY(!QFile::exists(f.database.dataDir().file(QStringLiteral("x.xml"))));
}

void TestMemoSync::taskNeverDoneIsGivenUp()
{
    Fixture f;
    const QStringList tids = f.withMemos(7);
    f.store(tids);
    // With -1 the gateway never reports the task as done.
    f.gateway.setTaskPolls(-1);
    f.sync.setMemo(tids);
    f.sync.topatsExecute();
    QCOMPARE(f.poll(), f.sync.pollLimit() + 1); // the last tick finds nothing pending
    // The results are asked for exactly pollLimit times before the sync gives up.
    QCOMPARE(f.gateway.attempts(resultMethod), f.sync.pollLimit());
    QVERIFY(f.sync.atstasks().first().endsWith(QStringLiteral("|ok")));
    // Nothing was written for an order whose task never finished.
    QCOMPARE(stored(tids.first()).message, QStringLiteral("old message"));
    QCOMPARE(f.prompts.texts(), QStringList{shown(MemoSync::timedOutText())});
    QCOMPARE(f.steps, 1);
    QCOMPARE(f.shownBeforeSteps, 1);

    // A later download with the same batch asks for the task once more.
    f.gateway.setTaskPolls(0);
    f.sync.topatsExecute();
    f.poll();
    QVERIFY(f.synced(tids.first()));
    QCOMPARE(f.steps, 2);
}

void TestMemoSync::refusedWritesAreLogged_data()
{
    QTest::addColumn<int>("orders");
    QTest::newRow("order by order") << 3;
    QTest::newRow("as a task") << 7;
}

// The database refuses the memos: the seller is told as for any failure, and the log keeps the
// database's own words for each refused write.
void TestMemoSync::refusedWritesAreLogged()
{
    QFETCH(int, orders);
    Fixture f;
    const QStringList tids = f.withMemos(orders);
    f.store(tids);
    // The trigger aborts every update of trades with "disk is full", so no memo write can succeed.
    TestDatabase::run(QStringLiteral("create trigger trades_full before update on trades"
                                     " begin select raise(abort, 'disk is full'); end"));
    f.gateway.setTaskPolls(0);
    const LogCapture log;
    f.sync.setMemo(tids);
    f.sync.topatsExecute();
    f.poll();

    QCOMPARE(stored(tids.first()).message, QStringLiteral("old message"));
    const QStringList lines = log.text().split(QLatin1Char('\n'));
    // With orders at most five the sync goes order by order, with one log line per order. A task
    // instead logs a refused result on every poll: for example, 7 orders and a limit of 5 give 5
    // lines and the timed-out message.
    const bool perOrder = orders <= 5;
    QCOMPARE(f.prompts.texts(),
             QStringList{shown(perOrder ? MemoSync::incompleteText(orders) : MemoSync::timedOutText())});
    QCOMPARE(lines.size(), perOrder ? orders : f.sync.pollLimit());
    for (int i = 0; i < lines.size(); ++i) {
        const QString start = perOrder ? QStringLiteral("order %1 memo sync: not stored:").arg(tids.at(i))
                                       : QStringLiteral("memo task %1 result not stored:").arg(f.gateway.tasks().first().id);
        QVERIFY2(lines.at(i).startsWith(start) && lines.at(i).contains(QStringLiteral("disk is full")),
                 qPrintable(lines.at(i)));
    }
}

void TestMemoSync::lostPollReplyStaysPending()
{
    Fixture f;
    const QStringList tids = f.withMemos(6);
    f.store(tids);
    f.gateway.setTaskPolls(0);
    // Only the first result poll loses its reply.
    f.gateway.injectFault(resultMethod, CallFault(Wire::ReplyLost, 3000));
    f.sync.setMemo(tids);
    f.sync.topatsExecute();
    // After the lost reply the task id is still held and polling goes on, with nothing written
    // yet.
    f.sync.Timer1Timer();
    QVERIFY(f.sync.isPolling());
    QCOMPARE(f.sync.atstasks().first(), QStringLiteral("tid0=") + f.gateway.tasks().first().id);
    QCOMPARE(stored(tids.first()).message, QStringLiteral("old message"));
    f.poll();
    for (const QString &tid : tids)
        QVERIFY(f.synced(tid));
    // A lost poll reply that recovers shows no message.
    QVERIFY(f.prompts.shown.isEmpty());
    QCOMPARE(f.steps, 1);
}

void TestMemoSync::downloadThenSyncEndToEnd()
{
    // 4 orders go order by order and 101 go as tasks. The download hook passes its memo list to
    // the sync, and one test runs the whole chain for each count.
    for (const int orders : {4, 101}) {
        Fixture f(orders);
        OrderDownload download(f.prompts);
        download.setReadTimeout(1500);
        download.hooks.afterDownload = [&](const QStringList &memo) {
            f.sync.setMemo(memo);
            f.sync.topatsExecute();
        };
        DownloadFilter filter;
        filter.status = 5;
        filter.start = QDateTime::currentDateTime().addDays(-30);
        filter.end = QDateTime::currentDateTime().addDays(1);
        download.run(filter);
        f.poll();
        QCOMPARE(f.steps, 1);
        int checked = 0;
        // Each downloaded order that has a buyer message or a seller flag must be synced.
        QSqlQuery q(QStringLiteral("select tid from trades where has_buyer_message=1 or seller_flag<>'0'"));
        while (q.next()) {
            QVERIFY2(f.synced(q.value(0).toString()), qPrintable(q.value(0).toString()));
            ++checked;
        }
        QVERIFY(checked > 0);
        // The tasks are used only when there are more than five orders.
        QCOMPARE(f.calls(submitMethod) > 0, orders > 5);
    }
}

void TestMemoSync::pollsWaitForAnOpenQuestion()
{
    Fixture f;
    const QStringList tids = f.withMemos(8);
    f.store(tids);
    f.sync.setMemo(tids);
    // Eight memo lines start tasks, which are still polling when the next download begins.
    f.sync.topatsExecute(); // the last download's tasks are still polled
    QVERIFY(f.sync.isPolling());

    // A new download's "clear stored orders?" stays open over several ticks of the timer.
    int pollsWhileOpen = -1, stepsWhileOpen = -1;
    // While a yes/no box is open, five timer ticks are run and then the poll calls and steps they
    // caused are recorded.
    f.prompts.whileOpen = [&](const ScriptedPrompts::Shown &box) {
        if (box.kind != QLatin1String("yesno"))
            return;
        const int before = f.gateway.attempts(resultMethod);
        for (int tick = 0; tick < 5; ++tick)
            f.sync.Timer1Timer();
        pollsWhileOpen = f.gateway.attempts(resultMethod) - before;
        stepsWhileOpen = f.steps;
    };
    OrderDownload download(f.prompts);
    download.setReadTimeout(1500);
    DownloadFilter filter;
    filter.status = 5;
    filter.start = QDateTime::currentDateTime().addDays(-30);
    filter.end = QDateTime::currentDateTime().addDays(1);
    QVERIFY(download.run(filter).ran);
    // The open question held the polls back: no result call and no steps while it was shown.
    QCOMPARE(pollsWhileOpen, 0);
    QCOMPARE(stepsWhileOpen, 0);
    QVERIFY(f.sync.isPolling());

    // Once it is answered the ticks poll again and the steps run, once.
    f.prompts.whileOpen = nullptr;
    // Once the box is answered, polling resumes and the steps run once.
    QVERIFY(f.poll() > 0);
    QCOMPARE(f.steps, 1);
    for (const QString &tid : tids)
        QVERIFY2(f.synced(tid), qPrintable(tid));
}

void TestMemoSync::windowActionsAndTimer()
{
    TestDatabase database;
    ScriptedPrompts prompts;
    OrderDownloadWindow window;
    auto *timer = window.findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer);
    // The window's Timer1 ticks once a second and is not running at start.
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(!timer->isActive());
    // Each of the three actions must exist under its object name.
    for (const char *name : {"topats", "toprs", "mychk"})
        QVERIFY2(window.findChild<QAction *>(QLatin1String(name)), name);
    int steps = 0;
    window.afterDownloadSteps = [&] { ++steps; };
    // An empty memo list: nothing to fetch, the after-download steps run through mychk.
    window.findChild<QAction *>(QStringLiteral("topats"))->trigger();
    QCOMPARE(steps, 1);
    // An empty memo list starts no polling, so the timer stays off.
    QVERIFY(!timer->isActive());
}

QTEST_MAIN(TestMemoSync)
#include "tst_memosync.moc"
