// Storing downloaded orders, refund requests and unpaid orders: pages built by the fake
// gateway's reply builders and fetched from the fake, stored into a test database.
#include "core/Clock.h"
#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/data/Database.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/uweb/Download.h"
#include "core/text/Reply.h"
#include "core/uweb/Top.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/SampleOrders.h"
#include "support/ScriptedPrompts.h"
#include "support/TestDatabase.h"
#include "support/TradeFixture.h"
#include "sync/OrderStore.h"
#include "sync/RefundsAndUnpaid.h"
#include "sync/ReplyPage.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

#include <sqlite3.h>

using Gw = FakeTopGateway;
using Result = OrderStore::PageResult;
using Wire = LoopbackReply::Fault;

// Registers CallFault with QMetaType so it can be a QTest data column.
Q_DECLARE_METATYPE(CallFault)

namespace {

const QDateTime fixedNow(QDate(2024, 5, 20), QTime(12, 0, 0));
// fixedNow in the text form the store writes to intime and the refuse table's intime.
const QString fixedText = QStringLiteral("2024-05-20 12:00:00");
const QChar ideo(0x3000);

class FixedClock : public Clock
{
public:
    QDateTime now() const override { return fixedNow; }
};

// Computed once; the same list builds the replies and the fields fetchPages asks for.
const QStringList downloadFields = downloadFieldList();

// A paid order to 西湖区, 杭州市 with three lines, one of them with a two-character title; the
// third line is closed by the marketplace.
SampleTrade trade(const QString &tid, const QString &flag = QStringLiteral("0"))
{
    // fixtureTrade gives three lines, one with a two-character title; the nick ends in the tid's
    // last two digits, so tidOf(10) buys as 买家10.
    SampleTrade t = fixtureTrade(tid, fixedNow);
    t.buyerNick = QStringLiteral("买家") + tid.right(2);
    t.sellerFlag = flag;
    t.lines[2].status = QStringLiteral("TRADE_CLOSED_BY_TAOBAO");
    return t;
}

QString tidOf(int i)
{
    // Pads to two digits: tidOf(1) is 3100000000000001 and tidOf(11) is 3100000000000011.
    return QStringLiteral("31000000000000%1").arg(i, 2, 10, QLatin1Char('0'));
}

ReplyPage::ParsedPage page(const QList<SampleTrade> &trades, const RewriteList &rewrite = RewriteList())
{
    // Builds the reply with the fake gateway's builder, totalling the list size, then parses it as
    // a download page, with the rewrite list applied while reading.
    return ReplyPage::read(ReplyPage::Kind::Trades, Gw::tradesSoldReply(trades, int(trades.size()), downloadFields),
                           rewrite);
}

QVariant cell(const QString &table, const QString &column, const QString &tid)
{
    // The column goes into the SQL as text, so expressions such as typeof(total_fee) work; with
    // several rows, the value is read from the first by id.
    return TestDatabase::value(QStringLiteral("select %1 from %2 where tid=? order by id").arg(column, table), {tid});
}
int count(const QString &sql, const QVariantList &binds = {})
{
    return TestDatabase::value(sql, binds).toInt();
}
int orders()
{
    return count(QStringLiteral("select count(*) from trades"));
}
int lines()
{
    return count(QStringLiteral("select count(*) from tradelist"));
}

QStringList storedTids()
{
    QStringList out;
    QSqlQuery q(QStringLiteral("select tid from trades order by tid"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QString areaOf(const QString &district, const QString &city)
{
    // Looks up the code areacn holds for a district under its city; the tests compare stored
    // area_id with it.
    return TestDatabase::value(QStringLiteral("select area_id from areacn where area_name=? and parent_name=?"),
                               {district, city})
        .toString();
}

QString programCaption()
{
    // The caption expected on write and storage failures.
    return QGuiApplication::applicationDisplayName();
}

// No gateway here: the tests build pages themselves and hand them to the store.
struct Fixture
{
    TestDatabase database;
    ScriptedPrompts prompts;
    FixedClock clock;
    Fixture() { Clock::install(&clock); }
    ~Fixture() { Clock::install(nullptr); }
};

// The fake gateway over a sample, with a client that gives up quickly.
struct GatewayFixture
{
    std::unique_ptr<LoopbackHttpServer> server = std::make_unique<LoopbackHttpServer>();
    FakeTopGateway gateway{*server};
    // A short timeout keeps faulted fetches from holding a test long.
    HttpClient http{2000};

    explicit GatewayFixture(const SampleOrders &sample)
    {
        gateway.serveOrders(sample);
        uweb::topappkey = QStringLiteral("12345678");
        uweb::topsecret = QStringLiteral("secret");
        uweb::topsession = sample.shops().first().session;
        Endpoints::set(Endpoints::TopGateway, gateway.url());
    }
    ~GatewayFixture() { Endpoints::clearOverrides(); }

    // Fetches the download's pages (50 a page, every status) into stem.xml, stem2.xml, ...
    int fetchPages(const QString &stem, int total)
    {
        // Rounds up, so 1000 orders give 20 pages and 400 give 8.
        const int pages = (total + 49) / 50;
        for (int p = 1; p <= pages; ++p) {
            uweb::TopParams params{{QStringLiteral("method"), QStringLiteral("taobao.trades.sold.get")},
                                   {QStringLiteral("page_size"), QStringLiteral("50")},
                                   {QStringLiteral("fields"), downloadFields.join(QLatin1Char(','))}};
            // Page 1 goes without page_no, as the download sends it.
            if (p > 1)
                params.append({QStringLiteral("page_no"), QString::number(p)});
            // Page 1 is saved as stem.xml and page p as stem plus p, for example tmp7.xml, the
            // names saveorder reads.
            const QString file = Paths::file(stem + (p > 1 ? QString::number(p) : QString()) + QStringLiteral(".xml"));
            // qFatal ends the whole test run, since later checks would mean nothing without the
            // page.
            if (!uweb::download(http, uweb::topurl(params), file))
                qFatal("page %d not fetched", p);
        }
        return pages;
    }
};

QStringList workingFiles()
{
    return QDir(Paths::dataDir()).entryList({QStringLiteral("*.xml")}, QDir::Files);
}

} // namespace

class TestOrderStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storesOrdersAndLinesAsReceived();
    void filtersByFlagAndProvince_data();
    void filtersByFlagAndProvince();
    void storedOrdersAndProgressLines();
    void orderWithoutReceiverIsNotStored();
    void quotesAndWildcardsAreJustText();
    void refundMarksFromTheRefundTable();
    void rewriteListAndItsProblemsToldOnce();
    void failingOrderIsLeftOutAlone();
    void batchStoredWholeAndToldAtItsCommit();
    void unusableValueLeavesOnlyThatOrderOut();
    void errorAndUnreadablePages_data();
    void errorAndUnreadablePages();
    void thousandSampleOrdersStoredOnce();
    void refundsEveryPageReplacedWhole();
    void refundsKeptWhenRefreshFails_data();
    void refundsKeptWhenRefreshFails();
    void unpaidOrders();
    void unpaidOrderWithUnusableValueIsNamed();
    void unpaidFailures_data();
    void unpaidFailures();
};

void TestOrderStore::storesOrdersAndLinesAsReceived()
{
    Fixture f;
    const SampleTrade known = trade(tidOf(1)); // no message and flag 0: not in the memo list
    // Flag 2 and a buyer message put this order in the memo list.
    SampleTrade unknown = trade(tidOf(2), QStringLiteral("2"));
    // A district absent from areacn.
    unknown.receiverDistrict = QStringLiteral("不存在区");
    unknown.buyerMessage = QStringLiteral("请尽快发货");

    OrderStore store;
    const Result r = store.storePage(page({known, unknown}));
    QCOMPARE(r.status, Result::Stored);
    QVERIFY(r.complete());
    QCOMPARE(r.stored, 2);
    // intime is the fixed clock's time, in text.
    QCOMPARE(store.intime(), fixedText);

    const QString t = tidOf(1);
    // The gateway's status code is stored as its Chinese text.
    QCOMPARE(cell("trades", "status", t).toString(), QStringLiteral("买家已付款"));
    QCOMPARE(cell("trades", "shipping_type", t).toString(), QStringLiteral("快递"));
    QCOMPARE(cell("trades", "receiver_address", t).toString(),
             QStringLiteral("文三路") + ideo + QStringLiteral("100号"));
    QCOMPARE(cell("trades", "num", t).toInt(), 3); // entries, not items
    QCOMPARE(cell("trades", "total_fee", t).toDouble(), 59.7);
    // The stored SQLite types show money as real and counts as integer, not text.
    QCOMPARE(cell("trades", "typeof(total_fee)", t).toString(), QStringLiteral("real"));
    QCOMPARE(cell("trades", "typeof(num)", t).toString(), QStringLiteral("integer"));
    QCOMPARE(cell("trades", "has_buyer_message", t).toInt(), 0);
    // The code is looked up by district and city in areacn.
    QCOMPARE(cell("trades", "area_id", t).toString(), areaOf(QStringLiteral("西湖区"), QStringLiteral("杭州市")));
    QVERIFY(cell("trades", "area_id", t).toString().size() >= 4);
    // Empty template and print number, builder admin, and no refund mark.
    QCOMPARE(cell("trades", "printmoudle || '|' || prnum || '|' || builder || '|' || refuse", t).toString(),
             QStringLiteral("||admin|0"));
    QCOMPARE(cell("trades", "intime", t).toString(), fixedText);
    // The unknown district gets 888888 rather than an empty code.
    QCOMPARE(cell("trades", "area_id", tidOf(2)).toString(), QStringLiteral("888888"));
    // has_buyer_message is 1 only for the order with a message.
    QCOMPARE(cell("trades", "has_buyer_message", tidOf(2)).toInt(), 1);

    // The two-character title is not stored; the closed line keeps its text.
    QCOMPARE(count("select count(*) from tradelist where tid=?", {t}), 2);
    QCOMPARE(count("select count(*) from tradelist where title='短袖'"), 0);
    QSqlQuery l(QStringLiteral("select title, status, builder, seller_nick, buyer_nick, pay_time, refuse, rstatus,"
                               " price, typeof(price), num from tradelist where tid='%1' order by id")
                    .arg(t));
    QVERIFY(l.next());
    // '<' and '&' pass through the XML reply as plain characters, and the spaces between words
    // come back as U+3000.
    QCOMPARE(l.value(0).toString(), QStringLiteral("A<B") + ideo + QLatin1Char('&') + ideo + QLatin1Char('C'));
    QCOMPARE(l.value(1).toString(), QStringLiteral("买家已付款"));
    QCOMPARE(l.value(2).toString(), QStringLiteral("admin"));
    QCOMPARE(l.value(3).toString(), QStringLiteral("示例小店"));
    QCOMPARE(l.value(4).toString(), QStringLiteral("买家01"));
    // The pay time's date and time are joined by an ideographic space.
    QCOMPARE(l.value(5).toString(), fixedNow.addSecs(-3000).toString(QStringLiteral("yyyy-MM-dd")) + ideo
                                        + fixedNow.addSecs(-3000).toString(QStringLiteral("HH:mm:ss")));
    // No refund row exists for this tid, so refuse is 0 and rstatus empty.
    QCOMPARE(l.value(6).toInt(), 0);
    QCOMPARE(l.value(7).toString(), QString());
    QCOMPARE(l.value(8).toDouble(), 19.9);
    QCOMPARE(l.value(9).toString(), QStringLiteral("real"));
    QCOMPARE(l.value(10).toInt(), 1);
    QVERIFY(l.next());
    // The line closed by the marketplace keeps the text 交易关闭.
    QCOMPARE(l.value(1).toString(), QStringLiteral("交易关闭"));

    // Only the flagged order with a message is handed over for memo sync.
    QCOMPARE(store.memoList(), QStringList{tidOf(2)});
    QCOMPARE(r.memo, QStringList{tidOf(2)});
}

void TestOrderStore::filtersByFlagAndProvince_data()
{
    // Both filters are '-'-terminated lists; an empty string applies no filter.
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("provinces");
    QTest::addColumn<QStringList>("stored");
    // 01: flag 0, 浙江省; 02: flag 2, 上海; 03: flag 0, no state; 04: flag 5, 浙江省; 05: no flag.
    const QStringList all{tidOf(1), tidOf(2), tidOf(3), tidOf(4), tidOf(5)};
    QTest::newRow("no filter") << QString() << QString() << all;
    // Flag 0 keeps 01 and 03; 05, which has no flag, is not matched by it.
    QTest::newRow("flag 0") << QStringLiteral("0-") << QString() << QStringList{tidOf(1), tidOf(3)};
    QTest::newRow("flags 0 and 2") << QStringLiteral("0-2-") << QString() << QStringList{tidOf(1), tidOf(2), tidOf(3)};
    // The province filter drops 03, whose state is empty.
    QTest::newRow("province") << QString() << QStringLiteral("浙江省-上海-")
                              << QStringList{tidOf(1), tidOf(2), tidOf(4), tidOf(5)};
    // Both filters must match: 03 has flag 0 but no state, 02 has flag 2.
    QTest::newRow("both") << QStringLiteral("0-5-") << QStringLiteral("浙江省-") << QStringList{tidOf(1), tidOf(4)};
}

void TestOrderStore::filtersByFlagAndProvince()
{
    QFETCH(QString, flags);
    QFETCH(QString, provinces);
    QFETCH(QStringList, stored);
    Fixture f;
    QList<SampleTrade> trades{trade(tidOf(1)), trade(tidOf(2), QStringLiteral("2")), trade(tidOf(3)),
                              trade(tidOf(4), QStringLiteral("5")), trade(tidOf(5), QString())};
    trades[1].receiverState = QStringLiteral("上海");
    trades[2].receiverState.clear();
    OrderStore store;
    // storePage takes the provinces before the flags.
    QCOMPARE(store.storePage(page(trades), provinces, flags).stored, int(stored.size()));
    QCOMPARE(storedTids(), stored);
    // Each stored order has two lines, since its short-titled third is not stored.
    QCOMPARE(lines(), 2 * int(stored.size()));
}

void TestOrderStore::storedOrdersAndProgressLines()
{
    Fixture f;
    // This tid is stored already, with a later status.
    TestDatabase::run("insert into trades (tid, status, buyer_nick) values (?, '已发货', '旧买家')", {tidOf(3)});
    QList<SampleTrade> trades;
    for (int i = 1; i <= 11; ++i)
        trades << trade(tidOf(i));

    OrderStore store;
    QStringList sunk;
    store.setLogSink([&](const QString &line) { sunk << line; });
    // Six orders and then five, over two pages of one store.
    const Result first = store.storePage(page(trades.mid(0, 6)));
    const Result second = store.storePage(page(trades.mid(6)));
    // Ten of eleven, since the order already stored is skipped.
    QCOMPARE(first.stored + second.stored, 10);
    QCOMPARE(store.counter(), 10);

    // The order stored before (shipped meanwhile) is left as it was, without a progress line.
    QCOMPARE(count("select count(*) from trades where tid=?", {tidOf(3)}), 1);
    QCOMPARE(cell("trades", "status", tidOf(3)).toString(), QStringLiteral("已发货"));
    QCOMPARE(count("select count(*) from tradelist where tid=?", {tidOf(3)}), 0);
    const QStringList log = store.progressLog();
    QCOMPARE(log.size(), 10);
    QCOMPARE(sunk, log);
    // The progress numbers run on across pages and skip the order not stored, so the ninth line
    // belongs to tidOf(10).
    QCOMPARE(log.at(8), QStringLiteral("9-----") + tidOf(10) + QStringLiteral("----买家10----下载成功"));
    QCOMPARE(log.at(9), QStringLiteral("10----") + tidOf(11) + QStringLiteral("----买家11----下载成功"));

    // The same page again, and the page's orders twice in one page, add nothing.
    const int ordersBefore = orders(), linesBefore = lines();
    // The whole list twice in one page; every order is stored already.
    const Result again = store.storePage(page(trades + trades));
    QCOMPARE(again.status, Result::Stored);
    QCOMPARE(again.stored, 0);
    // Orders already stored add no progress line.
    QVERIFY(again.progress.isEmpty());
    QCOMPARE(orders(), ordersBefore);
    QCOMPARE(lines(), linesBefore);
    QCOMPARE(store.progressLog().size(), 10);

    // Within one page a repeated order is stored once.
    TestDatabase::run("delete from trades");
    TestDatabase::run("delete from tradelist");
    // A fresh store and empty tables: a tid repeated within one page is stored once, with its two
    // lines.
    QCOMPARE(OrderStore().storePage(page({trades[0], trades[0]})).stored, 1);
    QCOMPARE(lines(), 2);
}

void TestOrderStore::orderWithoutReceiverIsNotStored()
{
    Fixture f;
    SampleTrade nameless = trade(tidOf(1), QStringLiteral("2"));
    // Flag 2 would put this order in the memo list, if it were stored.
    nameless.receiverName.clear();
    OrderStore store;
    const Result r = store.storePage(page({nameless, trade(tidOf(2))}));
    // A skipped order does not make the page incomplete.
    QVERIFY(r.complete());
    QCOMPARE(storedTids(), QStringList{tidOf(2)});
    QCOMPARE(count("select count(*) from tradelist where tid=?", {tidOf(1)}), 0);
    QVERIFY(store.memoList().isEmpty());
    QCOMPARE(store.progressLog().size(), 1);
    // The numbering starts at 1 with the next order stored.
    QVERIFY(store.progressLog().first().startsWith(QStringLiteral("1-----") + tidOf(2)));
}

void TestOrderStore::quotesAndWildcardsAreJustText()
{
    Fixture f;
    SampleTrade t = trade(tidOf(1));
    t.buyerNick = QStringLiteral("O'Brien");
    // A district pattern like _区 would match one of these if it were taken as a LIKE wildcard.
    t.receiverCity = QStringLiteral("阳泉市"); // holds 城区, 矿区 and 郊区
    t.receiverDistrict = QStringLiteral("_区");
    t.lines.first().title = QStringLiteral("it's \"best\"");
    OrderStore store;
    QVERIFY(store.storePage(page({t})).complete());
    QCOMPARE(cell("trades", "buyer_nick", tidOf(1)).toString(), QStringLiteral("O'Brien"));
    // The '_' is matched as a character, finds no district, and gives 888888.
    QCOMPARE(cell("trades", "area_id", tidOf(1)).toString(), QStringLiteral("888888"));
    QCOMPARE(cell("tradelist", "buyer_nick", tidOf(1)).toString(), QStringLiteral("O'Brien"));
    // Quotes stay as they are; the inner space becomes U+3000.
    QCOMPARE(cell("tradelist", "title", tidOf(1)).toString(),
             QStringLiteral("it's") + ideo + QStringLiteral("\"best\""));
    // areaCode can be called directly; 城区 under 阳泉市 gives the code areacn holds.
    QCOMPARE(store.areaCode(QStringLiteral("城区"), QStringLiteral("阳泉市")), QStringLiteral("140302"));
}

void TestOrderStore::refundMarksFromTheRefundTable()
{
    Fixture f;
    // Two rows for tid 1, only one of them with a good status, and one row with an empty good
    // status for tid 2.
    TestDatabase::run("insert into refuse (tid, oid, good_status, order_status) values (?, '1', '', '买家已付款')",
                      {tidOf(1)});
    TestDatabase::run(
        "insert into refuse (tid, oid, good_status, order_status) values (?, '2', '买家未收到货', '买家已付款')",
        {tidOf(1)});
    TestDatabase::run("insert into refuse (tid, oid, good_status, order_status) values (?, '3', '', '买家已付款')",
                      {tidOf(2)});
    OrderStore store;
    // The rows are gone before storing, yet the marks below appear.
    TestDatabase::run("delete from refuse"); // read once, when the run begins
    QVERIFY(store.storePage(page({trade(tidOf(1)), trade(tidOf(2))})).complete());
    QCOMPARE(cell("trades", "refuse", tidOf(1)).toInt(), 1);
    // Both stored lines of tid 1 take the mark and the good status 买家未收到货, though the refuse rows
    // name oids 1 and 2.
    QCOMPARE(count("select count(*) from tradelist where tid=? and refuse=1 and rstatus='买家未收到货'", {tidOf(1)}),
             2);
    // A refuse row with an empty good status marks nothing.
    QCOMPARE(cell("trades", "refuse", tidOf(2)).toInt(), 0);
    QCOMPARE(count("select count(*) from tradelist where tid=? and refuse=0 and rstatus=''", {tidOf(2)}), 2);
}

void TestOrderStore::rewriteListAndItsProblemsToldOnce()
{
    Fixture f;
    // Two rules in the column: one replacing 张三 with 李四, and one that cannot be used.
    TestDatabase::run("update pagesize set sessionkey=?", {QStringLiteral("\"张三|李四\",\"([|x\"")});
    OrderStore store;
    // rewrite() is read for each page, yet the problem is told only once.
    QVERIFY(store.storePage(page({trade(tidOf(1))}, store.rewrite())).complete());
    QVERIFY(store.storePage(page({trade(tidOf(2))}, store.rewrite())).complete());
    // The usable rule is applied on both pages.
    QCOMPARE(cell("trades", "receiver_name", tidOf(1)).toString(), QStringLiteral("李四"));
    QCOMPARE(cell("trades", "receiver_name", tidOf(2)).toString(), QStringLiteral("李四"));
    QCOMPARE(f.prompts.shown.size(), 1);
    QVERIFY(f.prompts.shown.first().text.contains(QStringLiteral("替换规则未能全部使用")));
    // The message quotes the unusable rule.
    QVERIFY(f.prompts.shown.first().text.contains(QStringLiteral("([")));
}

void TestOrderStore::failingOrderIsLeftOutAlone()
{
    Fixture f;
    const QList<SampleTrade> trades{trade(tidOf(1)), trade(tidOf(2), QStringLiteral("3")), trade(tidOf(3))};
    // The second order's first line is refused every time, after its order row was written.
    QVERIFY(f.database.exec(QStringLiteral("create temp trigger fail_line before insert on tradelist when new.tid='%1'"
                                           " begin select raise(abort, 'line refused'); end")
                                .arg(tidOf(2))));
    OrderStore store;
    // An earlier page stores tidOf(9) as number 1, so the numbering below continues from it.
    store.storePage(page({trade(tidOf(9))}));
    f.prompts.shown.clear();

    const Result r = store.storePage(page(trades));
    QCOMPARE(r.status, Result::Stored);
    QVERIFY(!r.complete());
    QCOMPARE(r.leftOut, QStringList{tidOf(2)});
    QCOMPARE(r.stored, 2);
    QCOMPARE(storedTids(), (QStringList{tidOf(1), tidOf(3), tidOf(9)}));
    // Three orders of two lines: tidOf(1), tidOf(3) and tidOf(9).
    QCOMPARE(lines(), 6); // the refused order's row and lines are all taken back
    QVERIFY(f.prompts.shown.isEmpty()); // the caller names it at the end
    QCOMPARE(store.counter(), 3);
    QVERIFY(store.memoList().isEmpty());
    QCOMPARE(r.progress.size(), 2);
    // tidOf(1) is 2 and tidOf(3) is 3: the refused order takes no number.
    QVERIFY(r.progress.last().startsWith(QStringLiteral("3-----") + tidOf(3))); // no gap in the count
    // The rejection line names the tid and the SQLite error, and is kept in the progress log.
    QCOMPARE(r.rejected.size(), 1);
    QVERIFY(r.rejected.first().contains(tidOf(2)) && r.rejected.first().contains(QStringLiteral("line refused")));
    QVERIFY(store.progressLog().contains(r.rejected.first()));

    // Inside a batch the refused order costs the batch nothing either: the batch's earlier pages
    // are stored again with it, logged and counted once.
    QVERIFY(store.beginBatch());
    // Flag 1 puts tidOf(4) in the memo list once the batch commits.
    QVERIFY(store.storePage(page({trade(tidOf(4), QStringLiteral("1"))})).complete());
    const Result inBatch = store.storePage(page({trade(tidOf(2), QStringLiteral("3")), trade(tidOf(5))}));
    QCOMPARE(inBatch.leftOut, QStringList{tidOf(2)});
    QVERIFY(!inBatch.batchLost);
    QCOMPARE(inBatch.progress.size(), 1);
    // tidOf(4) was 4, so tidOf(5) is 5.
    QVERIFY(inBatch.progress.first().startsWith(QStringLiteral("5-----") + tidOf(5)));
    QVERIFY(store.storePage(page({trade(tidOf(8))})).complete());
    QVERIFY(store.commitBatch());
    QCOMPARE(orders(), 6);
    QCOMPARE(storedTids(), (QStringList{tidOf(1), tidOf(3), tidOf(4), tidOf(5), tidOf(8), tidOf(9)}));
    QCOMPARE(store.counter(), 6);
    QCOMPARE(store.memoList(), QStringList{tidOf(4)});
    // tidOf(4)'s page was stored again with the refused order's page, yet it is logged once.
    QCOMPARE(store.progressLog().filter(tidOf(4)).size(), 1);

    // Once the database takes it, the next try stores that order alone, once.
    QVERIFY(f.database.exec(QStringLiteral("drop trigger fail_line")));
    // tidOf(1) and tidOf(3) are there already; only tidOf(2) is new.
    const Result retry = store.storePage(page(trades));
    QVERIFY(retry.complete());
    QCOMPARE(retry.stored, 1);
    QCOMPARE(orders(), 7);
    // Seven orders of two lines each.
    QCOMPARE(lines(), 14);
    QCOMPARE(store.memoList(), (QStringList{tidOf(4), tidOf(2)}));

    // A failure that ends the transaction itself loses the page, and says so at once.
    QVERIFY(f.database.exec(QStringLiteral("create temp trigger fail_all before insert on tradelist when new.tid='%1'"
                                           " begin select raise(rollback, 'disk is full'); end")
                                .arg(tidOf(7))));
    const Result lost = store.storePage(page({trade(tidOf(6)), trade(tidOf(7))}));
    QCOMPARE(lost.status, Result::WriteFailed);
    QVERIFY(lost.error.contains(QStringLiteral("disk is full")));
    // tidOf(6) on the same page is lost too, so the count stays 7.
    QCOMPARE(orders(), 7);
    QCOMPARE(f.prompts.shown.size(), 1);
    // The write error is shown at once, with the program caption.
    QCOMPARE(f.prompts.shown.first().text, QStringLiteral("写入错误！\n") + lost.error);
    QCOMPARE(f.prompts.shown.first().caption, programCaption());
}

// Records whether a transaction was open when each message was shown.
class TransactionWatch final : public Prompts
{
public:
    void notice(const QString &text, const QString &) override
    {
        shown << text;
        openAtMessage << (sqlite3_get_autocommit(Database::handle(QSqlDatabase::database())) == 0);
    }
    bool yesNo(const QString &text, const QString &caption) override
    {
        notice(text, caption);
        // Answers every question with No.
        return false;
    }
    QStringList shown;
    QList<bool> openAtMessage;
};

void TestOrderStore::batchStoredWholeAndToldAtItsCommit()
{
    Fixture f;
    TransactionWatch watch;
    // The store reports through this watcher instead of the fixture's prompts.
    OrderStore store(OrderStore::Mode::Paid, watch);

    QVERIFY(store.beginBatch());
    QVERIFY(store.storePage(page({trade(tidOf(1)), trade(tidOf(2), QStringLiteral("3"))})).complete());
    QVERIFY(store.progressLog().isEmpty()); // told once the batch is on disk
    QVERIFY(store.memoList().isEmpty());
    QVERIFY(store.commitBatch());
    QCOMPARE(store.counter(), 2);
    QCOMPARE(store.progressLog().size(), 2);
    QCOMPARE(store.memoList(), QStringList{tidOf(2)});

    // A message commits the open batch before it is shown.
    QVERIFY(store.beginBatch());
    QVERIFY(store.storePage(page({trade(tidOf(3))})).complete());
    // An error reply arriving while a batch is open.
    const Result error = store.storePage(
        ReplyPage::read(ReplyPage::Kind::Trades, Gw::errorResponse(27, QStringLiteral("Invalid Session"))));
    QCOMPARE(error.status, Result::ErrorReply);
    // The error does not lose the batch: it is committed, closed, and only then told.
    QVERIFY(!error.batchLost);
    QVERIFY(!store.inBatch());
    QCOMPARE(watch.openAtMessage, QList<bool>{false});
    QCOMPARE(orders(), 3);
    QCOMPARE(store.counter(), 3);

    // A failure that ends the transaction rolls back every page of the batch, and only then
    // is it told.
    QVERIFY(f.database.exec(QStringLiteral("create temp trigger fail_line before insert on tradelist when new.tid='%1'"
                                           " begin select raise(rollback, 'disk is full'); end")
                                .arg(tidOf(5))));
    QVERIFY(store.beginBatch());
    QVERIFY(store.storePage(page({trade(tidOf(4))})).complete());
    const Result failed = store.storePage(page({trade(tidOf(5))}));
    QCOMPARE(failed.status, Result::WriteFailed);
    // tidOf(4), stored earlier in this batch, is rolled back with it, and the message comes after
    // the rollback.
    QVERIFY(failed.batchLost);
    QVERIFY(!store.inBatch());
    QCOMPARE(watch.openAtMessage, (QList<bool>{false, false}));
    QCOMPARE(storedTids(), (QStringList{tidOf(1), tidOf(2), tidOf(3)}));
    QCOMPARE(store.counter(), 3);
    // tidOf(4) was never logged, since its batch never reached disk.
    QCOMPARE(store.progressLog().size(), 4); // three orders and the failure
    QVERIFY(store.progressLog().last().contains(QStringLiteral("disk is full")));

    // A store dropped with its batch open leaves nothing of it.
    {
        // Destroyed at the end of this block without commitBatch.
        OrderStore dropped(OrderStore::Mode::Paid, watch);
        QVERIFY(dropped.beginBatch());
        QVERIFY(dropped.storePage(page({trade(tidOf(6))})).complete());
    }
    QCOMPARE(orders(), 3);
}

void TestOrderStore::unusableValueLeavesOnlyThatOrderOut()
{
    Fixture f;
    SampleTrade bad = trade(tidOf(2));
    // A comma decimal is not taken as a number.
    bad.totalFee = QStringLiteral("12,50");
    SampleTrade badLine = trade(tidOf(3));
    badLine.lines.first().price = QStringLiteral("abc");
    OrderStore store;
    // The good orders on both sides of the bad ones are stored.
    const Result r = store.storePage(page({trade(tidOf(1)), bad, badLine, trade(tidOf(4))}));
    QCOMPARE(r.status, Result::Stored);
    QVERIFY(!r.complete());
    QCOMPARE(storedTids(), (QStringList{tidOf(1), tidOf(4)}));
    QCOMPARE(lines(), 4);
    QCOMPARE(r.rejected.size(), 2);
    // The rejection names the tid and the unusable value, or for a line the field.
    QVERIFY(r.rejected.at(0).contains(tidOf(2)) && r.rejected.at(0).contains(QStringLiteral("12,50")));
    QVERIFY(r.rejected.at(1).contains(tidOf(3)) && r.rejected.at(1).contains(QStringLiteral("price")));
    QVERIFY(store.progressLog().contains(r.rejected.at(0)));
}

void TestOrderStore::errorAndUnreadablePages_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    const QByteArray good = Gw::tradesSoldReply({trade(tidOf(1))}, 1, downloadFields);
    // An error reply shows the topcheckText of its code.
    QTest::newRow("error reply") << Gw::errorResponse(27, QStringLiteral("Invalid Session")) << int(Result::ErrorReply)
                                 << uweb::topcheckText(QStringLiteral("27"));
    // The last 40 bytes cut off leave unfinished XML.
    QTest::newRow("cut") << good.left(good.size() - 40) << int(Result::Unreadable)
                         << QStringLiteral("返回数据不完整，请稍后再试！");
    QTest::newRow("empty") << QByteArray() << int(Result::Unreadable) << QStringLiteral("返回数据不完整，请稍后再试！");
    // A well-formed reply without total_results is also unreadable.
    QTest::newRow("no total") << QByteArray("<trades_sold_get_response/>") << int(Result::Unreadable)
                              << QStringLiteral("返回数据不完整，请稍后再试！");
}

void TestOrderStore::errorAndUnreadablePages()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QString, text);
    Fixture f;
    OrderStore store;
    const Result r = store.storePage(ReplyPage::read(ReplyPage::Kind::Trades, reply));
    QCOMPARE(int(r.status), status);
    QCOMPARE(orders(), 0);
    QCOMPARE(f.prompts.shown.size(), 1);
    QCOMPARE(f.prompts.shown.first().text, Prompts::msgokText(text));
    // Each case shows one box captioned 无效数据, and stores nothing.
    QCOMPARE(f.prompts.shown.first().caption, QStringLiteral("无效数据"));
}

void TestOrderStore::thousandSampleOrdersStoredOnce()
{
    Fixture base;
    const SampleOrders sample({.seed = 38, .orders = 1000, .now = fixedNow, .areas = base.database.db()});
    GatewayFixture f(sample);
    // The refund table is filled first, so the orders get their refund marks.
    QVERIFY(getrefuse(QStringLiteral("ref"), f.http));

    for (int run = 0; run < 2; ++run) {
        const int pages = f.fetchPages(QStringLiteral("tmp"), 1000);
        QCOMPARE(pages, 20);
        OrderStore store;
        if (run == 0)
            QFile::remove(Paths::file(QStringLiteral("tmp7.xml"))); // a page that did not arrive
        // saveorder reads tmp.xml, tmp2.xml and on, and returns the pages it could not store.
        const QList<int> incomplete = store.saveorder(QStringLiteral("tmp"), pages, QString(), QString());
        QCOMPARE(incomplete, run == 0 ? QList<int>{7} : QList<int>());
        QVERIFY(workingFiles().isEmpty());
        if (run == 1) { // only page 7 was missing
            // Page 7 holds sample orders 300 to 349.
            const QList<SampleTrade> seventh = sample.trades().mid(300, 50);
            // On the second run every other order is already stored, so the counter counts only
            // page 7's orders with a receiver name.
            QCOMPARE(store.counter(), int(std::count_if(seventh.cbegin(), seventh.cend(), [](const SampleTrade &t) {
                         return !t.receiverName.isEmpty();
                     })));
        }
    }
    // Neither run showed a box, the missing page included.
    QVERIFY(base.prompts.shown.isEmpty());

    QHash<QString, QString> marks; // tid -> good status of its open refund
    // Maps each open refund's tid to the good status the store writes: BUYER_NOT_RECEIVED becomes
    // 买家未收到货, others stay as sent.
    for (const SampleRefund &r : sample.openRefunds())
        marks.insert(r.tid, r.goodStatus == QLatin1String("BUYER_NOT_RECEIVED") ? QStringLiteral("买家未收到货")
                                                                                : r.goodStatus);
    int expectedOrders = 0, expectedLines = 0;
    for (const SampleTrade &t : sample.trades()) {
        if (t.receiverName.isEmpty()) {
            QCOMPARE(count("select count(*) from trades where tid=?", {t.tid}), 0);
            continue;
        }
        ++expectedOrders;
        QCOMPARE(count("select count(*) from trades where tid=?", {t.tid}), 1);
        int stored = 0;
        // Only lines with titles longer than two characters are stored.
        for (const SampleLine &l : t.lines)
            stored += l.title.size() > 2;
        expectedLines += stored;
        QCOMPARE(count("select count(*) from tradelist where tid=?", {t.tid}), stored);
        // num counts every line, the short-titled ones too.
        QCOMPARE(cell("trades", "num", t.tid).toInt(), int(t.lines.size()));
        QCOMPARE(cell("trades", "area_id", t.tid).toString(), t.areaId);
        QCOMPARE(cell("trades", "refuse", t.tid).toBool(), marks.contains(t.tid));
        if (stored)
            QCOMPARE(cell("tradelist", "rstatus", t.tid).toString(), marks.value(t.tid));
    }
    QCOMPARE(orders(), expectedOrders);
    QCOMPARE(lines(), expectedLines);
    QCOMPARE(count("select count(*) from (select oid from tradelist group by oid having count(*) > 1)"), 0);
}

void TestOrderStore::refundsEveryPageReplacedWhole()
{
    Fixture base;
    const SampleOrders sample({.seed = 5, .orders = 400, .now = fixedNow, .areas = base.database.db()});
    const QList<SampleRefund> open = sample.openRefunds();
    // More than 50 open requests, so the refunds take a second page.
    QVERIFY(open.size() > 50);
    GatewayFixture f(sample);
    // A row the refresh must remove.
    TestDatabase::run("insert into refuse (tid, good_status) values ('old', 'x')");

    QVERIFY(getrefuse(QStringLiteral("ref"), f.http));
    QVERIFY(base.prompts.shown.isEmpty());
    QCOMPARE(count("select count(*) from refuse"), int(open.size()));
    QCOMPARE(count("select count(*) from refuse where tid='old'"), 0);
    // Every new row carries the fixed time.
    QCOMPARE(count("select count(*) from refuse where intime=?", {fixedText}), int(open.size()));
    const QList<Gw::Call> calls = f.gateway.calls();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0).value("page_no"), QString());
    QCOMPARE(calls.at(1).value("page_no"), QStringLiteral("2"));
    // The fetch asks only for requests waiting for the seller, with four fields.
    QCOMPARE(calls.at(0).value("status"), QStringLiteral("wait_seller_agree"));
    QCOMPARE(calls.at(0).value("fields"), QStringLiteral("tid,oid,good_status,order_status"));
    for (const SampleRefund &r : open) {
        QSqlQuery q;
        q.prepare("select good_status, order_status from refuse where tid=? and oid=?");
        q.addBindValue(r.tid);
        q.addBindValue(r.oid);
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toString(),
                 r.goodStatus == QLatin1String("BUYER_NOT_RECEIVED") ? QStringLiteral("买家未收到货") : r.goodStatus);
        // WAIT_SELLER_SEND_GOODS is stored as 买家已付款; other statuses are stored as sent.
        QCOMPARE(q.value(1).toString(), r.orderStatus == QLatin1String("WAIT_SELLER_SEND_GOODS")
                                            ? QStringLiteral("买家已付款")
                                            : r.orderStatus);
    }
    QVERIFY(workingFiles().isEmpty());

    // A shop without open requests: the table ends empty.
    f.gateway.handle(QStringLiteral("taobao.refunds.receive.get"),
                     [](const Gw::Call &c) { return Gw::refundsReply({}, 0, c.value("fields").split(',')); });
    QVERIFY(getrefuse(QStringLiteral("ref"), f.http));
    QCOMPARE(count("select count(*) from refuse"), 0);
}

void TestOrderStore::refundsKeptWhenRefreshFails_data()
{
    QTest::addColumn<QString>("pageNo");
    QTest::addColumn<CallFault>("fault");
    QTest::addColumn<QString>("text");
    const QString failed = QStringLiteral("退款申请下载失败，退款标记未更新！");
    // An error reply shows replyErrorText for its code; the other faults show the generic refund
    // failure text.
    QTest::newRow("error reply") << QString() << Gw::errorReply(27, QStringLiteral("Invalid Session"))
                                 << replyErrorText(QStringLiteral("27"));
    QTest::newRow("500 on page 2") << QStringLiteral("2") << CallFault(Wire::Status500) << failed;
    QTest::newRow("cut page 2") << QStringLiteral("2") << CallFault(Wire::CutBody) << failed;
    QTest::newRow("malformed") << QString() << CallFault(Wire::Malformed) << failed;
    QTest::newRow("time-out") << QString() << CallFault(Wire::StallBefore) << failed;
}

void TestOrderStore::refundsKeptWhenRefreshFails()
{
    QFETCH(QString, pageNo);
    QFETCH(CallFault, fault);
    QFETCH(QString, text);
    Fixture base;
    const SampleOrders sample({.seed = 5, .orders = 400, .now = fixedNow, .areas = base.database.db()});
    GatewayFixture f(sample);
    QVERIFY(getrefuse(QStringLiteral("ref"), f.http));
    const int before = count("select count(*) from refuse");
    // A row added after the refresh, to show the table is left as it was.
    TestDatabase::run("insert into refuse (tid, good_status) values (?, '买家未收到货')", {tidOf(1)});

    // Shortened so the stalled reply times out quickly.
    f.http.setReadTimeout(300);
    // The fault hits once, on page 1 (an empty page_no) or on page 2.
    f.gateway.injectFault(QStringLiteral("taobao.refunds.receive.get"), fault, 1,
                          {{QStringLiteral("page_no"), pageNo}});
    QVERIFY(!getrefuse(QStringLiteral("ref"), f.http));
    QCOMPARE(base.prompts.shown.size(), 1);
    QCOMPARE(base.prompts.shown.first().text, Prompts::msgokText(text));
    QCOMPARE(base.prompts.shown.first().caption, QStringLiteral("更新数据失败"));
    // The old rows and the added one are all kept: the table is replaced only when every page
    // arrives.
    QCOMPARE(count("select count(*) from refuse"), before + 1);
    QVERIFY(workingFiles().isEmpty());

    // Orders stored meanwhile take their marks from the rows kept.
    OrderStore store;
    // This order takes its mark from the kept row.
    store.storePage(page({trade(tidOf(1))}));
    QCOMPARE(cell("trades", "refuse", tidOf(1)).toInt(), 1);
}

void TestOrderStore::unpaidOrders()
{
    Fixture base;
    // paidPercent 0 makes unpaid orders plentiful.
    const SampleOrders sample(
        {.seed = 9, .orders = 720, .now = fixedNow, .paidPercent = 0, .areas = base.database.db()});
    QList<SampleTrade> unpaid;
    for (const SampleTrade &t : sample.trades())
        if (t.status == QLatin1String("WAIT_BUYER_PAY"))
            unpaid << t;
    // More than 80 unpaid orders, so the unpaid fetch takes a second page of 80.
    QVERIFY(unpaid.size() > 80);
    GatewayFixture f(sample);
    // One of them is stored already (with a line of its own); the others are new.
    const SampleTrade &known = unpaid.first();
    // Stored as paid with one line of its own, so the unpaid fetch must leave it alone.
    TestDatabase::run("insert into trades (tid, status) values (?, '买家已付款')", {known.tid});
    TestDatabase::run("insert into tradelist (tid, title) values (?, '旧的')", {known.tid});

    QVERIFY(getnopay(QStringLiteral("nopay"), f.http));
    QVERIFY(base.prompts.shown.isEmpty());
    QVERIFY(workingFiles().isEmpty());
    const QList<Gw::Call> calls = f.gateway.calls();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0).value("page_size"), QStringLiteral("80"));
    QCOMPARE(calls.at(0).value("status"), QStringLiteral("WAIT_BUYER_PAY"));
    // The unpaid fetch asks for buyer_message and seller_memo where the download's fifth field
    // stands.
    const QStringList unpaidFields
        = downloadFields.mid(0, 4) + QStringList{"buyer_message", "seller_memo"} + downloadFields.mid(5);
    QCOMPARE(calls.at(0).value("fields").split(','), unpaidFields);
    QCOMPARE(calls.at(1).value("page_no"), QStringLiteral("2"));

    // The known order keeps its status and single line.
    QCOMPARE(cell("trades", "status", known.tid).toString(), QStringLiteral("买家已付款"));
    QCOMPARE(count("select count(*) from tradelist where tid=?", {known.tid}), 1);
    int withName = 0;
    bool sawShortTitle = false, sawUnknownArea = false, sawExpress = false;
    for (const SampleTrade &t : unpaid.mid(1)) {
        if (t.receiverName.isEmpty()) {
            QCOMPARE(count("select count(*) from trades where tid=?", {t.tid}), 0);
            QCOMPARE(count("select count(*) from tradelist where tid=?", {t.tid}), 0);
            continue;
        }
        ++withName;
        QCOMPARE(cell("trades", "status", t.tid).toString(), QStringLiteral("等待买家付款"));
        QCOMPARE(cell("trades", "shipping_type", t.tid).toString(), t.shippingType);       // codes stay codes
        QCOMPARE(cell("trades", "receiver_address", t.tid).toString(), t.receiverAddress); // blanks stay blanks
        QCOMPARE(cell("trades", "num", t.tid).toInt(), t.num());                           // the platform's count
        QCOMPARE(cell("trades", "area_id", t.tid).toString(), t.areaId);
        QCOMPARE(cell("trades", "seller_memo", t.tid).toString(), t.sellerMemo);
        QCOMPARE(cell("trades", "buyer_message", t.tid).toString(), t.buyerMessage);
        // The unpaid fetch stores every line, the short-titled ones too.
        QCOMPARE(count("select count(*) from tradelist where tid=?", {t.tid}), int(t.lines.size()));
        sawUnknownArea |= t.areaId == QLatin1String("888888");
        sawExpress |= t.shippingType == QLatin1String("express");
        for (const SampleLine &l : t.lines) {
            if (l.title.size() > 2)
                continue;
            sawShortTitle = true;
            QSqlQuery q;
            // A short-titled line is stored with empty oid, title and num_iid, a null price, and
            // the order's builder and nicks.
            q.prepare("select builder, seller_nick, buyer_nick, title, num_iid, price from tradelist where oid is ''"
                      " and tid=?");
            q.addBindValue(t.tid);
            QVERIFY(q.exec() && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("admin"));
            QCOMPARE(q.value(1).toString(), t.sellerNick);
            QCOMPARE(q.value(2).toString(), t.buyerNick);
            QCOMPARE(q.value(3).toString(), QString());
            QCOMPARE(q.value(4).toString(), QString());
            QVERIFY(q.value(5).isNull());
        }
    }
    QVERIFY(sawShortTitle && sawUnknownArea && sawExpress);
    // The orders with a receiver name, plus the one stored before.
    QCOMPARE(orders(), withName + 1);

    // A second fetch stores nothing new.
    const int linesBefore = lines();
    // A second fetch stores nothing new.
    QVERIFY(getnopay(QStringLiteral("nopay"), f.http));
    QCOMPARE(orders(), withName + 1);
    QCOMPARE(lines(), linesBefore);
}

void TestOrderStore::unpaidOrderWithUnusableValueIsNamed()
{
    Fixture base;
    GatewayFixture f(SampleOrders({.orders = 20, .now = fixedNow, .areas = base.database.db()}));
    SampleTrade bad = trade(tidOf(1)), good = trade(tidOf(2));
    bad.status = good.status = QStringLiteral("WAIT_BUYER_PAY");
    // A payment that is not a number.
    bad.payment = QStringLiteral("n/a");
    f.gateway.handle(QStringLiteral("taobao.trades.sold.get"),
                     [&](const Gw::Call &c) { return Gw::tradesSoldReply({bad, good}, 2, c.value("fields").split(',')); });
    // The fetch reports failure but still stores the good order.
    QVERIFY(!getnopay(QStringLiteral("nopay"), f.http));
    QCOMPARE(storedTids(), QStringList{tidOf(2)});
    QCOMPARE(base.prompts.shown.size(), 1);
    QCOMPARE(base.prompts.shown.first().caption, programCaption());
    // The message names the tid and the unusable value.
    QVERIFY(base.prompts.shown.first().text.startsWith(QStringLiteral("数据存储异常！\n")));
    QVERIFY(base.prompts.shown.first().text.contains(tidOf(1)));
    QVERIFY(base.prompts.shown.first().text.contains(QStringLiteral("n/a")));
}

void TestOrderStore::unpaidFailures_data()
{
    QTest::addColumn<QString>("pageNo");
    QTest::addColumn<CallFault>("fault");
    QTest::addColumn<QString>("text");
    // plain says whether the text is shown as is with the program caption, or through msgokText
    // captioned 更新数据失败.
    QTest::addColumn<bool>("plain");
    // How many pages of 80 stay stored.
    QTest::addColumn<int>("firstPageStored");
    const QString failed = QStringLiteral("未付款订单下载失败，请稍后再试！");
    QTest::newRow("error reply") << QString() << Gw::errorReply(7, QStringLiteral("App Call Limited"))
                                 << replyErrorText(QStringLiteral("7")) << false << 0;
    QTest::newRow("dropped page 1") << QString() << CallFault(Wire::DropBefore) << failed << false << 0;
    // A cut page 2 keeps page 1's 80 orders.
    QTest::newRow("cut page 2") << QStringLiteral("2") << CallFault(Wire::CutBody) << failed << false << 1;
    // No fault here: the case is set up by a trigger instead.
    QTest::newRow("storage") << QString() << CallFault() << QStringLiteral("数据存储异常！") << true << 0;
}

void TestOrderStore::unpaidFailures()
{
    QFETCH(QString, pageNo);
    QFETCH(CallFault, fault);
    QFETCH(QString, text);
    QFETCH(bool, plain);
    QFETCH(int, firstPageStored);
    Fixture base;
    // With withoutReceiverName false, every order on a page can be stored, so a kept page means
    // exactly 80 orders.
    const SampleOrders sample({.seed = 9,
                               .orders = 720,
                               .now = fixedNow,
                               .paidPercent = 0,
                               .withoutReceiverName = false,
                               .areas = base.database.db()});
    GatewayFixture f(sample);
    if (fault.isNone()) // a failure that ends the transaction, as a full disk can
        QVERIFY(base.database.exec("create temp trigger full before insert on tradelist"
                                   " begin select raise(rollback, 'disk is full'); end"));
    else
        f.gateway.injectFault(QStringLiteral("taobao.trades.sold.get"), fault, 1,
                              {{QStringLiteral("page_no"), pageNo}});

    QVERIFY(!getnopay(QStringLiteral("nopay"), f.http));
    QCOMPARE(base.prompts.shown.size(), 1);
    QCOMPARE(base.prompts.shown.first().text, plain ? text : Prompts::msgokText(text));
    QCOMPARE(base.prompts.shown.first().caption, plain ? programCaption() : QStringLiteral("更新数据失败"));
    // 0 or 80 orders, by the case.
    QCOMPARE(orders(), firstPageStored * 80);
    // No order remains without lines: a rolled-back line insert takes its order with it.
    QCOMPARE(count("select count(*) from trades t where not exists (select 1 from tradelist l where l.tid=t.tid)"), 0);
    QVERIFY(workingFiles().isEmpty());
}

QTEST_MAIN(TestOrderStore)
#include "tst_orderstore.moc"
