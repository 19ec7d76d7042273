// The order download: its parameters, page 1 checks, the pages fetched ahead of storing and
// every fault the fake gateway can put on a page, and the download window's filters.
#include "core/Clock.h"
#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/net/Endpoints.h"
#include "core/text/Reply.h"
#include "core/net/HttpClient.h"
#include "core/text/Text.h"
#include "core/uweb/Top.h"
#include "desk/BaseFilters.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/SampleOrders.h"
#include "support/ScriptedPrompts.h"
#include "support/TestDatabase.h"
#include "support/TradeFixture.h"
#include "sync/OrderDownload.h"
#include "sync/OrderDownloadWindow.h"
#include "sync/RefundsAndUnpaid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>
#include <memory>

using Gw = FakeTopGateway;
using Wire = LoopbackReply::Fault;

Q_DECLARE_METATYPE(CallFault)
Q_DECLARE_METATYPE(DownloadFilter)

namespace {

// The moment FixedClock reports; sample orders are created relative to it, and params_data's
// "start not before now" row passes it as the start of the window.
const QDateTime fixedNow(QDate(2024, 5, 20), QTime(12, 0, 0));
// U+3000, the ideographic space; expected texts are padded with runs of it, and stored dates put
// it where a plain space stands, as the pay_time check replaces ' ' with it.
const QChar ideo(0x3000);
// The order-list call; pageNumbers, the fault injections and the call filters below match on this
// name.
const QString method = QStringLiteral("taobao.trades.sold.get");
// The message a complete download ends with, wrapped by Prompts::msgokText; its presence or
// absence tells a complete run from an incomplete one.
const QString doneText = Prompts::msgokText(QStringLiteral("订单已经成功下载") + QString(21, ideo));

// Installed through Clock::install, so code that asks Clock for the time gets fixedNow, and the
// window's dates and stored times can be predicted.
class FixedClock : public Clock
{
public:
    QDateTime now() const override { return fixedNow; }
};

// Runs a scalar query with positional binds and reads its value as an int; a failed or empty query
// reads as 0.
int count(const QString &sql, const QVariantList &binds = {})
{
    return TestDatabase::value(sql, binds).toInt();
}
int orders()
{
    return count(QStringLiteral("select count(*) from trades"));
}
// Orders or lines stored more than once.
int twice()
{
    // Counts tids seen more than once in trades plus oids seen more than once in tradelist, so 0
    // means no order and no line was stored twice.
    return count(QStringLiteral("select count(*) from (select tid from trades group by tid having count(*) > 1)"))
           + count(QStringLiteral("select count(*) from (select oid from tradelist group by oid having count(*) > 1)"));
}
// The *.xml files left in the data directory; runs are expected to leave none, so the download
// removes its page files whether or not they were stored.
QStringList workingFiles()
{
    return QDir(Paths::dataDir()).entryList({QStringLiteral("*.xml")}, QDir::Files);
}
QString value(const uweb::TopParams &params, const QString &name)
{
    for (const auto &p : params)
        if (p.first == name)
            return p.second;
    return QStringLiteral("<none>");
}

// A test database, scripted prompts, a fixed clock and the fake gateway over a sample.
struct Fixture
{
    TestDatabase database;
    ScriptedPrompts prompts;
    FixedClock clock;
    // The gateway holds a reference to the server, so the server must be declared first: members
    // are built in declaration order.
    std::unique_ptr<LoopbackHttpServer> server = std::make_unique<LoopbackHttpServer>();
    FakeTopGateway gateway{*server};
    SampleOrders sample;

    // The sample's areas come from the test database, and the gateway is pointed at the sample
    // before the credentials and endpoint are set, so every call of a run reaches this fake and
    // signs with the first shop's session.
    explicit Fixture(SampleOrders::Options options)
    {
        Clock::install(&clock);
        options.now = fixedNow;
        options.areas = database.db();
        sample = SampleOrders(options);
        gateway.serveOrders(sample);
        uweb::topappkey = QStringLiteral("12345678");
        uweb::topsecret = QStringLiteral("secret");
        uweb::topsession = sample.shops().first().session;
        Endpoints::set(Endpoints::TopGateway, gateway.url());
    }
    // Undoes the endpoint override and removes the fixed clock, since both are global and would
    // leak into the next test function.
    ~Fixture()
    {
        Endpoints::clearOverrides();
        Clock::install(nullptr);
    }

    // A download with the logs kept; every order of every status unless told otherwise.
    OrderDownload::Result run(DownloadFilter filter = everything(), int readTimeoutMs = 1500)
    {
        OrderDownload download(prompts);
        download.setReadTimeout(readTimeoutMs);
        download.hooks.log = [this](const QString &line) { log << line; };
        download.hooks.clearLog = [this] { log.clear(); };
        download.hooks.afterDownload = [this](const QStringList &memo) { handedOver << memo; };
        return download.run(filter);
    }
    // Status 5 makes params send no status at all (the "全部" row of params_data), so every order
    // the sample holds is answered.
    static DownloadFilter everything()
    {
        DownloadFilter f;
        f.status = 5;
        return f;
    }
    // The page_no of each order-list call, in the order the calls reached the gateway; page 1 is
    // sent without page_no and shows as an empty string.
    QStringList pageNumbers() const
    {
        QStringList out;
        for (const Gw::Call &c : gateway.calls())
            if (c.method == method)
                out << c.value(QStringLiteral("page_no"));
        return out;
    }

    QStringList log;
    QList<QStringList> handedOver;
};

// 101 orders at 50 a page make three pages, the last holding one order; with withoutReceiverName
// false every order can be stored, so 101 are expected.
SampleOrders::Options orders101()
{
    return {.seed = 11, .orders = 101, .withoutReceiverName = false};
}

} // namespace

class TestOrderDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void params_data();
    void params();
    void pagesFetchedAheadAndStoredOnce();
    void pagesHeldBackWhileAsked();
    void emptyReplyAndClearing();
    void laterPageFaults_data();
    void laterPageFaults();
    void refusedOrderCostsOnlyItself();
    void slowPagesSignedWhenTheyLeave();
    void firstPageFailures_data();
    void firstPageFailures();
    void staleWorkingFilesNeverStored();
    void unpaidOrderStoredAnewOncePaid();
    void windowFiltersAndProvinceList();
};

void TestOrderDownload::params_data()
{
    // Registered with Q_DECLARE_METATYPE above, so a whole DownloadFilter can be a data column.
    QTest::addColumn<DownloadFilter>("filter");
    QTest::addColumn<QStringList>("expected"); // buyer_nick, status, rate_status, start_created, end_created
    // The window from one second past midnight six days before fixedNow to the end of its day; the
    // rows below expect exactly these texts.
    const QDateTime start(QDate(2024, 5, 13), QTime(0, 0, 1));
    const QDateTime end(QDate(2024, 5, 20), QTime(23, 59, 59));
    const QString none = QStringLiteral("<none>");
    auto f = [&](int status, int rating, const QString &nick, const QDateTime &s, const QDateTime &e) {
        DownloadFilter d;
        d.status = status;
        d.rating = rating;
        d.buyerNick = nick;
        d.start = s;
        d.end = e;
        return d;
    };
    // Status 1 is sent as WAIT_SELLER_SEND_GOODS; rating -1 and an empty nick send no rate_status
    // and no buyer_nick.
    QTest::newRow("window defaults") << f(1, -1, {}, start, end)
                                     << QStringList{none, "WAIT_SELLER_SEND_GOODS", none, "2024-05-13 00:00:01",
                                                    "2024-05-20 23:59:59"};
    // The nick trims to one character and is then not sent at all; status 5 sends no status, and
    // rating 2 becomes RATE_BUYER_UNSELLER.
    QTest::newRow("one character after trimming, 全部, rating 2")
        << f(5, 2, QStringLiteral("  a \t"), start, end)
        << QStringList{none, none, "RATE_BUYER_UNSELLER", "2024-05-13 00:00:01", "2024-05-20 23:59:59"};
    // A two-character nick is trimmed and sent; status 4 becomes TRADE_CLOSED and rating 4
    // RATE_BUYER_SELLER.
    QTest::newRow("Chinese nick of two, closed, both rated")
        << f(4, 4, QStringLiteral(" 小明 "), start, end)
        << QStringList{"小明", "TRADE_CLOSED", "RATE_BUYER_SELLER", "2024-05-13 00:00:01", "2024-05-20 23:59:59"};
    // A start equal to now drops both dates while the other parameters stay: status 0 becomes
    // WAIT_BUYER_PAY and rating 0 RATE_UNSELLER.
    QTest::newRow("start not before now") << f(0, 0, {}, fixedNow, end)
                                          << QStringList{none, "WAIT_BUYER_PAY", "RATE_UNSELLER", none, none};
    // An end equal to the start also drops both dates; status 3 is TRADE_FINISHED and rating 1
    // RATE_UNBUYER.
    QTest::newRow("end not after start") << f(3, 1, {}, start, start)
                                         << QStringList{none, "TRADE_FINISHED", "RATE_UNBUYER", none, none};
}

void TestOrderDownload::params()
{
    QFETCH(DownloadFilter, filter);
    QFETCH(QStringList, expected);
    // Only the first three parameters sit at fixed positions; the others are looked up by name, so
    // their order is free.
    const uweb::TopParams p = OrderDownload::params(filter, fixedNow);
    QCOMPARE(p.at(0), qMakePair(QStringLiteral("method"), method));
    QCOMPARE(p.at(1), qMakePair(QStringLiteral("page_size"), QStringLiteral("50")));
    QCOMPARE(p.at(2).second, downloadFieldList().join(QLatin1Char(',')));
    const QStringList names{"buyer_nick", "status", "rate_status", "start_created", "end_created"};
    QStringList got;
    for (const QString &n : names)
        got << value(p, n);
    QCOMPARE(got, expected);
    // The base parameters never carry page_no: page 1 is asked without it and later pages add
    // their own.
    QCOMPARE(value(p, QStringLiteral("page_no")), QStringLiteral("<none>"));
}

void TestOrderDownload::pagesFetchedAheadAndStoredOnce()
{
    Fixture f(orders101());
    const OrderDownload::Result r = f.run();
    QVERIFY(r.ran);
    // 101 orders give 50, 50 and 1, so three pages.
    QCOMPARE(r.pages, 3);
    // Page 1 first; the later pages each once, two in flight at a time.
    QStringList asked = f.pageNumbers();
    QCOMPARE(asked.value(0), QString());
    // Pages 2 and 3 may reach the gateway in either order, so only the calls after the first are
    // sorted.
    std::sort(asked.begin() + 1, asked.end());
    QCOMPARE(asked, (QStringList{QString(), "2", "3"}));
    QCOMPARE(orders(), 101);
    QCOMPARE(twice(), 0);
    // One progress line for each of the 101 stored orders.
    QCOMPARE(f.log.size(), 101);
    // A progress line starts with its number padded with dashes to six characters, so 9 gets five
    // dashes and 10 four.
    QVERIFY(f.log.at(8).startsWith(QStringLiteral("9-----")));
    QVERIFY(f.log.at(9).startsWith(QStringLiteral("10----")));
    QVERIFY(workingFiles().isEmpty());

    // Asked first, told last; the refunds were refreshed between.
    QCOMPARE(f.prompts.shown.size(), 2);
    QCOMPARE(f.prompts.shown.first().kind, QStringLiteral("yesno"));
    QCOMPARE(f.prompts.shown.first().text, QStringLiteral("下载订单前是否清除已有订单？") + QString(16, ideo));
    QCOMPARE(f.prompts.shown.first().caption, QStringLiteral("交易查询提醒"));
    QCOMPARE(f.prompts.shown.last().text, doneText);
    QCOMPARE(f.prompts.shown.last().caption, QStringLiteral("下载提示"));
    QVERIFY(count("select count(*) from refuse") > 0);
    // Each stored order marked as refunded matches one distinct tid of the refreshed refuse table.
    QCOMPARE(count("select count(*) from trades where refuse<>0"), count("select count(distinct tid) from refuse"));
    // The afterDownload hook is called once, with the same memo list the result carries.
    QCOMPARE(f.handedOver, QList<QStringList>{r.memo});
    QVERIFY(!r.memo.isEmpty());

    // The buyer filter reaches the gateway as UTF-8.
    DownloadFilter nick = Fixture::everything();
    nick.buyerNick = QStringLiteral("小明");
    f.run(nick);
    QList<Gw::Call> calls = f.gateway.calls();
    // The fake gateway records every call, the refund calls too, so only the order-list calls are
    // kept before the last one is read.
    calls.removeIf([](const Gw::Call &c) { return c.method != method; });
    QCOMPARE(calls.last().value(QStringLiteral("buyer_nick")), QStringLiteral("小明"));
}

// While the seller answers the question, the later pages are fetched only a few ahead of the
// storing, not all into memory; after the answer every page comes, once.
void TestOrderDownload::pagesHeldBackWhileAsked()
{
    // Six pages more than may be fetched ahead, so a fetcher not held back would be seen taking
    // more while the question is open.
    const int pages = OrderDownload::pagesAhead + 6;
    // The order count fills exactly that many pages of pageSize.
    Fixture f({.seed = 5, .orders = OrderDownload::pageSize * pages, .withoutReceiverName = false});
    int askedWhileOpen = -1;
    // Runs while each box is open; only the yes/no question is of interest here.
    f.prompts.whileOpen = [&](const ScriptedPrompts::Shown &box) {
        if (box.kind != QLatin1String("yesno"))
            return;
        // Waits until page 1 and pagesAhead later pages have been asked for, failing if that never
        // happens.
        QTRY_COMPARE(f.pageNumbers().size(), 1 + OrderDownload::pagesAhead);
        QTest::qWait(300); // time enough for the fetchers to take more, were they let
        // The count after the wait shows whether any fetcher went past the limit.
        askedWhileOpen = int(f.pageNumbers().size());
    };
    const OrderDownload::Result r = f.run();
    QCOMPARE(askedWhileOpen, 1 + OrderDownload::pagesAhead);
    QCOMPARE(r.pages, pages);
    QVERIFY(r.incomplete.isEmpty());
    // After the answer every page is asked for, each exactly once.
    QCOMPARE(f.pageNumbers().size(), pages);
    QCOMPARE(orders(), OrderDownload::pageSize * pages);
    QCOMPARE(twice(), 0);
}

void TestOrderDownload::emptyReplyAndClearing()
{
    Fixture f(orders101());
    // An earlier order with a line and a print-log row, to see what a run with and without
    // clearing leaves.
    TestDatabase::run("insert into trades (tid, status) values ('7777', '买家已付款')");
    TestDatabase::run("insert into tradelist (tid, oid, title) values ('7777', '77771', '旧的商品')");
    TestDatabase::run("insert into tradeslog (tid, status) values ('7777', '买家已付款')");

    DownloadFilter nobody = Fixture::everything();
    // A buyer no sample order has, so the gateway answers no orders.
    nobody.buyerNick = QStringLiteral("没有这个买家");
    const OrderDownload::Result r = f.run(nobody);
    QCOMPARE(r.pages, 0);
    // Even with nothing to store, the question is asked and the end message shown.
    QCOMPARE(f.prompts.texts(), (QStringList{QStringLiteral("下载订单前是否清除已有订单？") + QString(16, ideo), doneText}));
    // Without a Yes answer the earlier order stays.
    QCOMPARE(orders(), 1);
    QVERIFY(r.memo.isEmpty());
    // The memo hook is still called once, with an empty list.
    QCOMPARE(f.handedOver, QList<QStringList>{QStringList()});

    // Yes empties orders and lines before storing; the print log stays.
    f.prompts.answers = {true};
    f.run();
    QCOMPARE(count("select count(*) from trades where tid='7777'"), 0);
    QCOMPARE(count("select count(*) from tradelist where tid='7777'"), 0);
    // The tradeslog row survives the clearing.
    QCOMPARE(count("select count(*) from tradeslog"), 1);
    QCOMPARE(orders(), 101);
}

void TestOrderDownload::laterPageFaults_data()
{
    QTest::addColumn<CallFault>("fault");
    // Transport faults add no box of their own; a malformed page and an error reply show their own
    // message before the end message.
    QTest::addColumn<QString>("pageMessage"); // the page's own message before the end message
    const QString unreadable = Prompts::msgokText(QStringLiteral("返回数据不完整，请稍后再试！"));
    QTest::newRow("dropped") << CallFault(Wire::DropBefore) << QString();
    QTest::newRow("500") << CallFault(Wire::Status500) << QString();
    QTest::newRow("time-out") << CallFault(Wire::StallBefore) << QString();
    QTest::newRow("cut") << CallFault(Wire::CutBody) << QString();
    QTest::newRow("reply lost after the work") << CallFault(Wire::DropAfter) << QString();
    QTest::newRow("malformed") << CallFault(Wire::Malformed) << unreadable;
    // The error reply's code 7 is shown through uweb::topcheckText.
    QTest::newRow("error reply") << Gw::errorReply(7, QStringLiteral("App Call Limited"))
                                 << Prompts::msgokText(uweb::topcheckText(QStringLiteral("7")));
}

void TestOrderDownload::laterPageFaults()
{
    QFETCH(CallFault, fault);
    QFETCH(QString, pageMessage);
    Fixture f(orders101());
    // The fault is put on the calls whose page_no is 3, and it stays until clearFaults below.
    f.gateway.injectFault(method, fault, -1, {{QStringLiteral("page_no"), QStringLiteral("3")}});

    const OrderDownload::Result r = f.run();
    // Only page 3 is reported; pages 1 and 2 were stored.
    QCOMPARE(r.incomplete, QList<int>{3});
    const QString end = Prompts::msgokText(QStringLiteral("订单下载未完成：第 3 页未能下载或保存，请重新下载！"));
    QCOMPARE(f.prompts.shown.last().text, end);
    QCOMPARE(f.prompts.shown.last().caption, QStringLiteral("下载提示"));
    QVERIFY(!f.prompts.texts().contains(doneText));
    if (!pageMessage.isEmpty())
        QCOMPARE(f.prompts.shown.at(f.prompts.shown.size() - 2).text, pageMessage);
    else
        QCOMPARE(f.prompts.shown.size(), 2);
    // Pages 1 and 2 hold 50 orders each; page 3's one order is missing.
    QCOMPARE(orders(), 100);
    QCOMPARE(f.handedOver.size(), 1); // the memo sync follows an incomplete download too
    QVERIFY(workingFiles().isEmpty());

    // The next download stores what is missing, and nothing twice.
    f.gateway.clearFaults();
    f.prompts.shown.clear();
    const OrderDownload::Result again = f.run();
    // With the fault cleared, the same download completes.
    QVERIFY(again.incomplete.isEmpty());
    QCOMPARE(f.prompts.shown.last().text, doneText);
    QCOMPARE(orders(), 101);
    // Orders already stored get no progress line, so only page 3's single order is logged.
    QCOMPARE(f.log.size(), 1);
    QCOMPARE(twice(), 0);
}

void TestOrderDownload::refusedOrderCostsOnlyItself()
{
    Fixture f(orders101());
    // One order of a later page that the database refuses on every download.
    const QString bad = f.sample.trades().at(60).tid;
    // A temporary trigger makes every insert of that tid into trades fail with "order refused".
    QVERIFY(f.database.exec(QStringLiteral("create temp trigger refuse_one before insert on trades when new.tid='%1'"
                                           " begin select raise(abort, 'order refused'); end")
                                .arg(bad)));
    const OrderDownload::Result r = f.run();
    // The page holding it still counts as stored; the refused order is named in leftOut instead.
    QVERIFY(r.incomplete.isEmpty());
    QCOMPARE(r.leftOut, QStringList{bad});
    QCOMPARE(orders(), 100);
    QCOMPARE(count("select count(*) from trades where tid=?", {bad}), 0);
    const QString end = QStringLiteral("订单下载未完成：订单 ") + bad + QStringLiteral(" 未能保存（原因见下载记录），请重新下载！");
    // incompleteText with no pages and one order builds the end message shown below, which is
    // wrapped by msgokText.
    QCOMPARE(OrderDownload::incompleteText({}, {bad}), end);
    QCOMPARE(f.prompts.shown.last().text, Prompts::msgokText(end));
    QCOMPARE(f.prompts.shown.size(), 2); // the question and the end message: no box per order
    // The SQLite error text reaches the log, on the same line as the refused tid.
    QVERIFY(std::any_of(f.log.cbegin(), f.log.cend(), [&](const QString &line) {
        return line.contains(bad) && line.contains(QStringLiteral("order refused"));
    }));
    QCOMPARE(f.handedOver.size(), 1);

    f.prompts.shown.clear();
    QVERIFY(f.database.exec(QStringLiteral("drop trigger refuse_one")));
    const OrderDownload::Result again = f.run();
    // With the trigger dropped, the next run stores the missing order and names nothing.
    QVERIFY(again.leftOut.isEmpty());
    QCOMPARE(f.prompts.shown.last().text, doneText);
    QCOMPARE(orders(), 101);
    QCOMPARE(twice(), 0);

    // Many orders are counted past the first ten named.
    QStringList many;
    // Twelve tids, 100 to 111.
    for (int i = 0; i < 12; ++i)
        many << QString::number(100 + i);
    const QString text = OrderDownload::incompleteText({3}, many);
    // The pages part comes first and is separated from the orders part by '；'.
    QVERIFY(text.startsWith(QStringLiteral("订单下载未完成：第 3 页未能下载或保存；订单 100、")));
    // The first ten tids (100 to 109) are named and the rest are only counted, so 110 does not
    // appear.
    QVERIFY(text.contains(QStringLiteral("109 等 12 个订单")) && !text.contains(QStringLiteral("110")));
}

void TestOrderDownload::slowPagesSignedWhenTheyLeave()
{
    // 201 orders at 50 a page make five pages, the last holding one order.
    Fixture f({.seed = 11, .orders = 201, .withoutReceiverName = false}); // five pages
    // The gateway judges a request's age by the clock it is signed with: a running one here.
    Clock::install(nullptr);
    // Requests older than this window are rejected by the fake gateway.
    f.gateway.setTimestampWindow(2);
    // Each later page takes longer than the window: pages 4 and 5 leave only when 2 and 3 are
    // answered, later than the window after the download began.
    for (const char *page : {"2", "3", "4", "5"})
        f.gateway.injectFault(method, CallFault(Wire::ReplyLost, 2500), 1, {{QStringLiteral("page_no"), QLatin1String(page)}});
    // The read timeout is raised to 10000 so the delayed replies are not cut off as time-outs.
    const OrderDownload::Result r = f.run(Fixture::everything(), 10000);
    // On failure the boxes shown are printed to explain it.
    QVERIFY2(r.incomplete.isEmpty(), qPrintable(f.prompts.texts().join(QLatin1Char('\n'))));
    // No request was rejected as stale, so each page is signed with the time it is sent and not
    // with the time the download began.
    QCOMPARE(f.gateway.rejectedCount(), 0);
    QCOMPARE(orders(), 201);
    QCOMPARE(f.prompts.shown.last().text, doneText);
}

void TestOrderDownload::firstPageFailures_data()
{
    QTest::addColumn<CallFault>("fault");
    QTest::addColumn<QString>("text");
    // On page 1 every transport fault gives the expired-authorization text, padded with twelve
    // ideographic spaces.
    const QString expired = QStringLiteral("授权过期无效，从新获取授权再试！") + QString(12, ideo);
    const QString unreadable = QStringLiteral("返回数据不完整，请稍后再试！");
    QTest::newRow("dropped") << CallFault(Wire::DropBefore) << expired;
    QTest::newRow("500") << CallFault(Wire::Status500) << expired;
    QTest::newRow("cut") << CallFault(Wire::CutBody) << expired;
    // An error reply with code 27 shows replyErrorText for that code.
    QTest::newRow("error reply") << Gw::errorReply(27, QStringLiteral("Invalid Session"))
                                 << replyErrorText(QStringLiteral("27"));
    QTest::newRow("malformed") << CallFault(Wire::Malformed) << unreadable;
    // A reply that parses but whose total_results is not a number counts as unreadable, like a
    // malformed one.
    QTest::newRow("total not a number")
        << CallFault::answering(Gw::response(method, QStringLiteral("<total_results>abc</total_results>")))
        << unreadable;
}

void TestOrderDownload::firstPageFailures()
{
    QFETCH(CallFault, fault);
    QFETCH(QString, text);
    Fixture f(orders101());
    // An empty page_no matches page 1, which is sent without one.
    f.gateway.injectFault(method, fault, -1, {{QStringLiteral("page_no"), QString()}});

    const OrderDownload::Result r = f.run();
    // ran is false when page 1 fails.
    QVERIFY(!r.ran);
    // Only the failure is shown, so the clearing question is asked only after page 1 has been
    // read.
    QCOMPARE(f.prompts.shown.size(), 1);
    QCOMPARE(f.prompts.shown.first().text, Prompts::msgokText(text));
    QCOMPARE(f.prompts.shown.first().caption, QStringLiteral("更新数据失败"));
    QCOMPARE(orders(), 0);
    // The refund refresh is never tried when page 1 fails.
    QCOMPARE(f.gateway.attempts(QStringLiteral("taobao.refunds.receive.get")), 0);
    QVERIFY(f.handedOver.isEmpty());
    QVERIFY(workingFiles().isEmpty());
}

void TestOrderDownload::staleWorkingFilesNeverStored()
{
    Fixture f({.seed = 3, .orders = 30, .withoutReceiverName = false});
    // A tid outside the sample of 30, so it could only come from the files written below.
    const QString stale = QStringLiteral("3100000000000099");
    // A well-formed one-order page, in the form of a real order-list reply.
    const QByteArray page
        = Gw::tradesSoldReply({fixtureTrade(stale, fixedNow)}, 1, downloadFieldList());
    // Written under tmp.xml and tmp2.xml, the names the store reads for pages 1 and 2 under the
    // stem tmp.
    for (const QString &name : {QStringLiteral("tmp2.xml"), QStringLiteral("tmp.xml")}) {
        QFile file(Paths::file(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(page);
    }
    f.run();
    // The run replaces or removes these files rather than storing them: the stale order is absent
    // and no file remains.
    QCOMPARE(count("select count(*) from trades where tid=?", {stale}), 0);
    QCOMPARE(orders(), 30);
    QVERIFY(workingFiles().isEmpty());
}

// An order the unpaid-order fetch stored comes paid in a later download: it is stored anew with
// its paid values and lines, back in the paid queue and the memo list, keeping its template and
// memos. Orders stored in another state, or still unpaid, stay as they were.
void TestOrderDownload::unpaidOrderStoredAnewOncePaid()
{
    Fixture f({.seed = 3, .orders = 1});
    const QString paidLater = QStringLiteral("3100000000000001");
    const QString stillUnpaid = QStringLiteral("3100000000000002");
    const QString closed = QStringLiteral("3100000000000003");
    // Turns a fixture order into its unpaid form: unpaid status on the order and each line, no pay
    // time, 10.00 fees, another address and a buyer message.
    const auto unpaid = [](SampleTrade t) {
        t.status = QStringLiteral("WAIT_BUYER_PAY");
        t.payTime = QDateTime();
        t.totalFee = t.payment = QStringLiteral("10.00");
        t.receiverAddress = QStringLiteral("旧地址 1号");
        t.buyerMessage = QStringLiteral("请尽快发货");
        for (SampleLine &l : t.lines)
            l.status = t.status;
        return t;
    };
    // The handler captures this list by reference, so reassigning it below changes what the
    // gateway answers next.
    QList<SampleTrade> serving{unpaid(fixtureTrade(paidLater, fixedNow)), unpaid(fixtureTrade(stillUnpaid, fixedNow))};
    f.gateway.handle(method, [&serving](const Gw::Call &call) {
        // The reply carries exactly the fields the call asked for, so the unpaid fetch and the
        // download each get their own field list.
        return Gw::tradesSoldReply(serving, int(serving.size()), call.value(QStringLiteral("fields")).split(','));
    });
    HttpClient http(1500);
    // The unpaid-order fetch stores both unpaid orders.
    QVERIFY(getnopay(QStringLiteral("nopay"), http, f.prompts));
    // An order stored closed, with payment 1, which the download must leave alone.
    TestDatabase::run("insert into trades (tid, status, payment) values (?, '交易关闭', 1)", {closed});
    // The check set the unpaid order aside; the seller chose its template meanwhile.
    TestDatabase::run("update trades set faq=4, prlog='同买家旺旺有未付款订单', printmoudle='圆通' where tid=?",
                      {paidLater});
    // The unpaid fetch stored all three lines, the short-titled one too.
    QCOMPARE(count("select count(*) from tradelist where tid=?", {paidLater}), 3);

    // Now the first order is paid, the second still unpaid, and the closed one is answered as
    // paid.
    serving = {fixtureTrade(paidLater, fixedNow), unpaid(fixtureTrade(stillUnpaid, fixedNow)),
               fixtureTrade(closed, fixedNow)};
    const OrderDownload::Result r = f.run();
    QVERIFY(r.ran);
    QCOMPARE(twice(), 0);
    QCOMPARE(orders(), 3);
    QSqlQuery q(QStringLiteral("select status, pay_time, payment, receiver_address, faq, prlog, printmoudle,"
                               " buyer_message, num from trades where tid='") + paidLater + "'");
    QVERIFY(q.next());
    // Status, pay time, payment and address come from the paid reply; faq is reset to 0 and prlog
    // cleared.
    QCOMPARE(q.value(0).toString(), QStringLiteral("买家已付款"));
    QCOMPARE(q.value(1).toString(), uweb::dateTimeText(fixedNow.addSecs(-3000)).replace(' ', ideo));
    QCOMPARE(q.value(2).toDouble(), 59.7);
    QCOMPARE(q.value(3).toString(), QStringLiteral("文三路") + ideo + QStringLiteral("100号"));
    QCOMPARE(q.value(4).toInt(), 0);
    QCOMPARE(q.value(5).toString(), QString());
    // The template chosen meanwhile is kept.
    QCOMPARE(q.value(6).toString(), QStringLiteral("圆通"));
    // The buyer message kept is the one the unpaid order was stored with.
    QCOMPARE(q.value(7).toString(), QStringLiteral("请尽快发货"));
    // num counts the three entries, the short-titled one included.
    QCOMPARE(q.value(8).toInt(), 3);
    // The paid lines only: the two-character title is counted, not stored.
    QSqlQuery lines(QStringLiteral("select status from tradelist where tid='") + paidLater + "' order by oid");
    QStringList statuses;
    while (lines.next())
        statuses << lines.value(0).toString();
    // The unpaid lines are replaced by the two paid lines; the short-titled line is left out.
    QCOMPARE(statuses, (QStringList{QStringLiteral("买家已付款"), QStringLiteral("买家已付款")}));
    // Exactly one order matches BaseFilters::ts1.
    QCOMPARE(count(QStringLiteral("select count(*) from trades where ") + BaseFilters::ts1), 1);
    // Only the re-stored order is in the memo list, and only it gets a progress line.
    QCOMPARE(r.memo, QStringList{paidLater});
    QCOMPARE(f.log.size(), 1);
    QVERIFY(f.log.first().contains(paidLater));

    // The order still unpaid keeps its stored status.
    QCOMPARE(TestDatabase::value("select status from trades where tid=?", {stillUnpaid}).toString(),
             QStringLiteral("等待买家付款"));
    // The closed order keeps its payment and status, and gets no lines.
    QCOMPARE(TestDatabase::value("select payment from trades where tid=?", {closed}).toDouble(), 1.0);
    QCOMPARE(TestDatabase::value("select status from trades where tid=?", {closed}).toString(),
             QStringLiteral("交易关闭"));
    QCOMPARE(count("select count(*) from tradelist where tid=?", {closed}), 0);
}

void TestOrderDownload::windowFiltersAndProvinceList()
{
    Fixture f({.seed = 21, .orders = 1000});
    auto window = std::make_unique<OrderDownloadWindow>();
    // The province list is built from the state table, one row per state.
    auto *sf26 = window->findChild<QListWidget *>(QStringLiteral("sf26"));
    QVERIFY(sf26 && sf26->count() == count("select count(*) from state"));
    // The window opens on 买家已付款 with no rating chosen.
    QCOMPARE(window->findChild<QComboBox *>(QStringLiteral("status"))->currentText(), QStringLiteral("买家已付款"));
    QCOMPARE(window->findChild<QComboBox *>(QStringLiteral("rate_status"))->currentIndex(), -1);

    // Two provinces of paid orders of the last days with the grey flag, and that flag (C1).
    QStringList chosen;
    // Picks the first two distinct provinces among recent paid orders with flag 0, a receiver name
    // and a state.
    for (const SampleTrade &t : f.sample.trades())
        if (t.sellerFlag == QLatin1String("0") && t.status == QLatin1String("WAIT_SELLER_SEND_GOODS")
            && t.created > fixedNow.addDays(-6) && !t.receiverName.isEmpty() && !t.receiverState.isEmpty()
            && !chosen.contains(t.receiverState) && chosen.size() < 2)
            chosen << t.receiverState;
    QCOMPARE(chosen.size(), 2);
    const auto row = [&](const QString &name) { return sf26->row(sf26->findItems(name, Qt::MatchExactly).first()); };
    // Sorted by row in the list, since config.area stores the checked names in list order.
    std::sort(chosen.begin(), chosen.end(), [&](const QString &a, const QString &b) { return row(a) < row(b); });
    for (const QString &name : chosen)
        sf26->findItems(name, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    window->findChild<QCheckBox *>(QStringLiteral("C1"))->setChecked(true);
    const QString stored = TestDatabase::value(QStringLiteral("select area from config where id=1")).toString();
    // Checking items writes config.area at once: the names joined with '-', with a trailing '-'.
    QCOMPARE(stored, chosen.join(QLatin1Char('-')) + QLatin1Char('-'));

    // Label4Click switches to notebook page 1; SpeedButton1Click runs the download and switches
    // back to page 0.
    window->Label4Click();
    QCOMPARE(window->notebookPage(), 1);
    window->SpeedButton1Click();
    QCOMPARE(window->notebookPage(), 0);
    QVERIFY(orders() > 0);
    // Nothing stored carries another flag or lies outside the two chosen provinces.
    QCOMPARE(count("select count(*) from trades where seller_flag<>'0' or receiver_state not in (?, ?)",
                   {chosen.value(0), chosen.value(1)}),
             0);
    const auto *memo1 = window->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    // Memo1 holds one line per stored order.
    QCOMPARE(memo1->toPlainText().split(QLatin1Char('\n')).size(), orders());

    // Recreated, the window checks what config.area holds.
    window = std::make_unique<OrderDownloadWindow>();
    sf26 = window->findChild<QListWidget *>(QStringLiteral("sf26"));
    QStringList checked;
    for (int i = 0; i < sf26->count(); ++i)
        if (sf26->item(i)->checkState() == Qt::Checked)
            checked << sf26->item(i)->text();
    QCOMPARE(checked, chosen);

    // With the window's defaults (7 days, 买家已付款) and Yes, every order the gateway answers
    // for them that has a receiver is stored once.
    for (const QString &name : chosen)
        sf26->findItems(name, Qt::MatchExactly).first()->setCheckState(Qt::Unchecked);
    // Yes clears the orders of the first run, so the stored set can be compared exactly.
    f.prompts.answers = {true};
    window->SpeedButton1Click();
    // The window's filter after the run gives the date range its defaults produced.
    const DownloadFilter d = window->filter();
    QSet<QString> expected;
    for (const SampleTrade &t : f.sample.trades())
        if (t.status == QLatin1String("WAIT_SELLER_SEND_GOODS") && t.created >= d.start && t.created <= d.end
            && !t.receiverName.isEmpty())
            expected << t.tid;
    QSet<QString> got;
    QSqlQuery q(QStringLiteral("select tid from trades"));
    while (q.next())
        got << q.value(0).toString();
    QCOMPARE(got, expected);
    QCOMPARE(twice(), 0);
    QCOMPARE(f.prompts.shown.last().text, doneText);
    const auto *memo2 = window->findChild<QPlainTextEdit *>(QStringLiteral("Memo2"));
    // Memo2 is filled even though it stays hidden.
    QVERIFY(memo2->isHidden());
    QVERIFY(!memo2->toPlainText().isEmpty());
}

QTEST_MAIN(TestOrderDownload)
#include "tst_orderdownload.moc"
