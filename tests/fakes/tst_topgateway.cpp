// The fake gateway's order methods, its sample data and its faults on single calls, as
// the download, refund, memo and later roads will meet them.
#include "core/Clock.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/uweb/Top.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/SampleOrders.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <QXmlStreamReader>
#include <QtTest>

using namespace uweb;
using Fault = LoopbackReply::Fault;

namespace {
const QString soldGet = QStringLiteral("taobao.trades.sold.get");
// The fixed moment that the sample takes as "now" and that SetClock starts from, so created times
// and windows are repeatable.
const QDateTime fixedNow(QDate(2024, 5, 20), QTime(12, 0, 0));

// A clock the test sets.
class SetClock final : public Clock
{
public:
    // The test moves this value; now() returns it unchanged.
    QDateTime at = fixedNow;
    QDateTime now() const override { return at; }
};

// A record of a reply: its direct child elements in order (name, text), and its lines.
struct Record
{
    // Direct children of a record element, in the order the reply gives them. Elements inside an
    // order go to lines instead.
    QList<QPair<QString, QString>> fields;
    QList<QList<QPair<QString, QString>>> lines;
    // Returns the first field with that name, or an empty string when the reply lacks it.
    QString value(const QString &name) const
    {
        for (const auto &f : fields)
            if (f.first == name)
                return f.second;
        return {};
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto &f : fields)
            out.append(f.first);
        return out;
    }
};

struct Page
{
    // Set only after the whole body has been read without an XML error.
    bool wellFormed = false;
    QString totalResults;
    // Only the list named after the record plus "s" counts, such as "trades" for "trade"; a nested
    // "orders" list does not.
    bool hasList = false; // the records' list element is there
    QString code;         // of an error reply
    QList<Record> records;
};

// Reads a reply with records named `record` (lines named "order").
Page readPage(const QByteArray &body, const QString &record = QStringLiteral("trade"))
{
    // Walks the body once. current and line point at the last record and the last line; each is
    // taken only right after its append and cleared again at the matching end element.
    Page page;
    QXmlStreamReader xml(body);
    Record *current = nullptr;
    QList<QPair<QString, QString>> *line = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            // A record element opens a new Record, whatever its depth in the reply.
            if (name == record) {
                page.records.append(Record());
                current = &page.records.last();
            } else if (name == QLatin1String("order") && current) {
                current->lines.append(QList<QPair<QString, QString>>());
                line = &current->lines.last();
            } else if (name.endsWith(QLatin1Char('s'))
                       && xml.attributes().value(QLatin1String("list")) == QLatin1String("true")) {
                // A list element sets hasList but never clears it, so one matching list anywhere
                // is enough.
                page.hasList = page.hasList || name == record + QLatin1Char('s');
            } else if (name == QLatin1String("total_results") || name == QLatin1String("code")) {
                (name == QLatin1String("code") ? page.code : page.totalResults) = xml.readElementText();
                continue;
            } else if (line) {
                // Inside an order, every element becomes a line field; outside one, it becomes a
                // record field, and elements outside any record are skipped.
                line->append({name, xml.readElementText()});
                continue;
            } else if (current) {
                current->fields.append({name, xml.readElementText()});
                continue;
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("order"))
                line = nullptr;
            else if (xml.name() == record)
                current = nullptr;
        }
    }
    page.wellFormed = !xml.hasError();
    return page;
}

// The sample for these tests: seed 7 by default, created relative to fixedNow, with areas looked
// up in the default database connection that initTestCase opens.
SampleOrders::Options sampleOptions(int orders, quint64 seed = 7)
{
    SampleOrders::Options o;
    o.seed = seed;
    o.orders = orders;
    o.now = fixedNow;
    o.areas = QSqlDatabase::database();
    return o;
}

// Method, page size (50 unless given) and fields come first, then any extra parameters in the
// order they were given.
TopParams soldParams(const QString &fields, const TopParams &more = {}, int pageSize = 50)
{
    TopParams p{{QStringLiteral("method"), soldGet},
                {QStringLiteral("page_size"), QString::number(pageSize)},
                {QStringLiteral("fields"), fields}};
    return p + more;
}

// Every trade field, then every line field with "orders." in front, as a download asks for a
// trade's lines.
QString allTradeFields()
{
    QStringList fields = SampleOrders::tradeFields();
    for (const QString &f : SampleOrders::lineFields())
        fields.append(QStringLiteral("orders.") + f);
    return fields.join(QLatin1Char(','));
}
} // namespace

// The database opens once for the whole class. The server and gateway are rebuilt for each test,
// and sample holds the orders the gateway is serving.
class TestTopGateway : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<FakeTopGateway> gateway;
    SampleOrders sample;
    // The client most calls share; fault tests build a fresh one for each request.
    HttpClient client{400};

    // Only the body; status and transport errors are left to tests that use the client directly.
    QByteArray get(const TopParams &params) { return client.get(topurl(params)).body; }

    // The orders are copied into the member first, and the gateway is given that member. The first
    // shop's session becomes the signing session, so downloads return that shop's orders.
    void serve(const SampleOrders &orders)
    {
        sample = orders;
        gateway->serveOrders(sample);
        topsession = sample.shops().first().session;
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        QVERIFY(db->isOpen());
    }
    void cleanupTestCase() { db.reset(); }
    void init()
    {
        server = std::make_unique<LoopbackHttpServer>();
        gateway = std::make_unique<FakeTopGateway>(*server);
        Endpoints::set(Endpoints::TopGateway, gateway->url());
        // App key and secret are fixed here; the session comes from serve().
        topappkey = QStringLiteral("12345678");
        topsecret = QStringLiteral("secret");
    }
    void cleanup()
    {
        // The gateway goes first because it was built on the server.
        gateway.reset();
        server.reset();
        Endpoints::clearOverrides();
    }

    void sampleIsDeterministicAndResolvesAreas()
    {
        // Two samples from the same seed and count must give byte-equal download and refund
        // replies and the same session. A different seed must give a different first tid.
        const SampleOrders a(sampleOptions(200));
        const SampleOrders b(sampleOptions(200));
        const QStringList fields = allTradeFields().split(QLatin1Char(','));
        QCOMPARE(FakeTopGateway::tradesSoldReply(a.trades(), 200, fields),
                 FakeTopGateway::tradesSoldReply(b.trades(), 200, fields));
        QCOMPARE(FakeTopGateway::refundsReply(a.refunds(), 0, SampleOrders::refundFields()),
                 FakeTopGateway::refundsReply(b.refunds(), 0, SampleOrders::refundFields()));
        QCOMPARE(a.shops().first().session, b.shops().first().session);
        QVERIFY(a.shops().first().session.size() > 10);
        const SampleOrders other(sampleOptions(200, 8));
        QVERIFY(other.trades().first().tid != a.trades().first().tid);

        QSet<QString> tids, oids;
        int unknown = 0;
        QSqlQuery lookup;
        QVERIFY(lookup.prepare(QStringLiteral("SELECT area_id FROM areacn WHERE area_name = ? AND parent_name = ?")));
        // Each tid and oid is 16 characters and appears only once, every trade has 1 to 3 lines,
        // and creation falls within 14 days before fixedNow. A pay time is either missing or lies
        // between creation and fixedNow.
        for (const SampleTrade &t : a.trades()) {
            QVERIFY2(t.tid.size() == 16 && !tids.contains(t.tid), qPrintable(t.tid));
            tids.insert(t.tid);
            for (const SampleLine &l : t.lines) {
                QVERIFY2(l.oid.size() == 16 && !oids.contains(l.oid), qPrintable(l.oid));
                oids.insert(l.oid);
            }
            QVERIFY(t.lines.size() >= 1 && t.lines.size() <= 3);
            QVERIFY(t.created <= fixedNow && t.created > fixedNow.addDays(-14));
            QVERIFY(!t.payTime.isValid() || (t.payTime >= t.created && t.payTime <= fixedNow));
            // The trade's area id must be what the areacn table gives for its district under its
            // city, or 888888 when the table has no such row.
            lookup.addBindValue(t.receiverDistrict);
            lookup.addBindValue(t.receiverCity);
            QVERIFY(lookup.exec());
            const QString found = lookup.next() ? lookup.value(0).toString() : QStringLiteral("888888");
            QCOMPARE(found, t.areaId);
            unknown += t.areaId == QLatin1String("888888");
        }
        // Of 200 orders, some but fewer than 30 must fall back to 888888.
        QVERIFY(unknown > 0 && unknown < 30);
    }

    // Every kind that later tests look for is there once 40 orders are made.
    void sampleHoldsTheCasesTestsNeed_data()
    {
        QTest::addColumn<quint64>("seed");
        for (quint64 seed = 0; seed < 20; ++seed) // every turn of the case cycle
            QTest::addRow("seed %llu", seed) << seed;
    }
    void sampleHoldsTheCasesTestsNeed()
    {
        QFETCH(quint64, seed);
        const SampleOrders s(sampleOptions(40, seed));
        // Each helper is true if any trade, or any line of any trade, meets the predicate.
        auto any = [&](auto pred) { return std::any_of(s.trades().cbegin(), s.trades().cend(), pred); };
        auto anyLine = [&](auto pred) {
            return any([&](const SampleTrade &t) { return std::any_of(t.lines.cbegin(), t.lines.cend(), pred); });
        };
        // A quote, percent, underscore and space each mean something in SQL literals or LIKE
        // patterns, and each must turn up in some buyer nick.
        for (const QString &c : {QStringLiteral("'"), QStringLiteral("%"), QStringLiteral("_"), QStringLiteral(" ")})
            QVERIFY2(any([&](const SampleTrade &t) { return t.buyerNick.contains(c); }), qPrintable(c));
        // Titles must include the XML-special "<" and "&" as well as a space.
        for (const QString &c : {QStringLiteral("<"), QStringLiteral("&"), QStringLiteral(" ")})
            QVERIFY2(anyLine([&](const SampleLine &l) { return l.title.contains(c); }), qPrintable(c));
        QVERIFY(anyLine([](const SampleLine &l) { return l.title.size() == 2; }));
        QVERIFY(anyLine([](const SampleLine &l) { return l.skuPropertiesName.contains(QStringLiteral(";尺码:")); }));
        QVERIFY(anyLine([](const SampleLine &l) { return l.status == QLatin1String("TRADE_CLOSED_BY_TAOBAO"); }));
        for (const QString &code : SampleOrders::otherStatuses())
            QVERIFY2(any([&](const SampleTrade &t) { return t.status == code; }), qPrintable(code));
        for (const char *type : {"express", "post", "free", "virtual", "ems"})
            QVERIFY2(any([&](const SampleTrade &t) { return t.shippingType == QLatin1String(type); }), type);
        QVERIFY(any([](const SampleTrade &t) { return t.receiverName.isEmpty(); }));
        // The sample's own count of orders without a receiver name must agree with the
        // trade-by-trade check above it.
        QCOMPARE(s.withoutReceiverNameCount() > 0, true);
        QVERIFY(any([](const SampleTrade &t) { return t.receiverMobile.startsWith(QLatin1String("+86")); }));
        QVERIFY(any([](const SampleTrade &t) { return t.receiverMobile.endsWith(QStringLiteral("转1")); }));
        QVERIFY(any([](const SampleTrade &t) { return t.receiverMobile.isEmpty(); }));
        QVERIFY(any([](const SampleTrade &t) { return t.sellerMemo.contains(QStringLiteral("不要")); }));
        // Some order carries a seller flag other than "0" but has no buyer message.
        QVERIFY(any([](const SampleTrade &t) { return t.sellerFlag != QLatin1String("0") && !t.hasBuyerMessage(); }));
        // At least one open refund is for goods the buyer did not receive, and at least one refund
        // is no longer open.
        const QList<SampleRefund> open = s.openRefunds();
        QVERIFY(std::any_of(open.cbegin(), open.cend(),
                            [](const SampleRefund &r) { return r.goodStatus == QLatin1String("BUYER_NOT_RECEIVED"); }));
        QVERIFY(open.size() < s.refunds().size());
        QVERIFY(any([](const SampleTrade &t) { return t.shipment.isSet() && t.shipment.signedFor(); }));
    }

    // Each way a parcel can end besides 签收 has a trace of its own, so that each rule of the
    // tracking window can be tried: none of them counts as signed for.
    void tracesEndTheirOwnWay()
    {
        // With 400 orders, each of the three endings appears with a trace. Only shipments that
        // have a trace are checked.
        const SampleOrders s(sampleOptions(400));
        for (const auto &[code, word] : {std::pair{"REJECTED_BY_RECEIVER", "拒签"}, std::pair{"PICK_UP_FAILED", "揽收失败"},
                                         std::pair{"CANCELLED", "取消"}}) {
            int found = 0;
            for (const SampleTrade &t : s.trades())
                if (t.shipment.status == QLatin1String(code) && !t.shipment.trace.isEmpty()) {
                    ++found;
                    QVERIFY2(t.shipment.trace.last().desc.contains(QString::fromUtf8(word)), code);
                    QVERIFY2(!t.shipment.signedFor(), code);
                }
            QVERIFY2(found > 0, code);
        }
    }

    // The benchmark's shape: all paid, all stored, all inside the download's default week.
    void sampleForTheBenchmark()
    {
        // All paid, no orders without a receiver name, and created within 6 days, so every order
        // passes a default one-week download.
        SampleOrders::Options o = sampleOptions(300);
        o.paidPercent = 100;
        o.spanDays = 6;
        o.withoutReceiverName = false;
        const SampleOrders bench(o);
        QCOMPARE(bench.withoutReceiverNameCount(), 0);
        for (const SampleTrade &t : bench.trades()) {
            QCOMPARE(t.status, QStringLiteral("WAIT_SELLER_SEND_GOODS"));
            QVERIFY(t.created > fixedNow.addDays(-6));
        }
    }

    void pagesOf101Orders()
    {
        // 101 orders at 50 a page: page 1 holds 50, page 2 holds 50, page 3 holds 1 and page 4
        // holds 0. Every page still reports 101, and the empty page has no list element.
        serve(SampleOrders(sampleOptions(101)));
        QStringList tids;
        for (int page = 1; page <= 4; ++page) {
            TopParams more;
            if (page > 1)
                more.append({QStringLiteral("page_no"), QString::number(page)});
            const QByteArray body = get(soldParams(QStringLiteral("tid,orders.title"), more));
            // Each reply is one line that starts with the XML declaration.
            QVERIFY2(!body.contains('\n') && body.startsWith("<?xml"), body.constData());
            QVERIFY(body.contains("<trades_sold_get_response><total_results>101</total_results>"));
            const Page p = readPage(body);
            QVERIFY(p.wellFormed);
            QCOMPARE(p.totalResults, QStringLiteral("101"));
            QCOMPARE(p.records.size(), page == 4 ? 0 : page == 3 ? 1 : 50);
            QCOMPARE(p.hasList, page != 4);
            for (const Record &r : p.records)
                tids.append(r.value(QStringLiteral("tid")));
        }
        QStringList expected;
        for (const SampleTrade &t : sample.trades())
            expected.append(t.tid);
        QCOMPARE(tids, expected); // newest first, each once
        // A page size of 101 is refused with error code 41.
        QVERIFY(get(soldParams(QStringLiteral("tid"), {}, 101)).contains("<code>41</code>"));
    }

    void filtersAndFields_data()
    {
        // The test turns each row's filter into one or more request parameters and a predicate
        // that picks the orders expected back.
        QTest::addColumn<QString>("filter"); // "name=value" or empty
        QTest::newRow("no filter") << "";
        QTest::newRow("status") << "status=WAIT_BUYER_PAY";
        // Filters on the nick that contains a quote, which the sample is shown above to include.
        QTest::newRow("buyer with a quote") << "buyer_nick=";
        QTest::newRow("created window") << "created";
    }
    void filtersAndFields()
    {
        QFETCH(QString, filter);
        serve(SampleOrders(sampleOptions(80)));
        const SampleTrade &quoted = *std::find_if(sample.trades().cbegin(), sample.trades().cend(),
                                                  [](const SampleTrade &t) { return t.buyerNick.contains('\''); });
        const QDateTime from = fixedNow.addDays(-5), to = fixedNow.addDays(-2);
        // Sent in every row but left out of the predicate, so the expected list holds every order
        // it would cover.
        TopParams more{{QStringLiteral("rate_status"), QStringLiteral("RATE_UNSELLER")}};
        std::function<bool(const SampleTrade &)> wanted = [](const SampleTrade &) { return true; };
        if (filter.startsWith(QLatin1String("status="))) {
            more.append({QStringLiteral("status"), filter.mid(7)});
            // The lambdas capture by reference; filter, quoted, from and to all outlive every call
            // to wanted.
            wanted = [&](const SampleTrade &t) { return t.status == filter.mid(7); };
        } else if (filter == QLatin1String("buyer_nick=")) {
            more.append({QStringLiteral("buyer_nick"), quoted.buyerNick});
            wanted = [&](const SampleTrade &t) { return t.buyerNick == quoted.buyerNick; };
        } else if (filter == QLatin1String("created")) {
            // Both ends are inclusive, as the predicate shows, and the times go out as "yyyy-MM-dd
            // HH:mm:ss".
            more.append({QStringLiteral("start_created"), from.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
            more.append({QStringLiteral("end_created"), to.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
            wanted = [&](const SampleTrade &t) { return t.created >= from && t.created <= to; };
        }
        // Asked in another order than the fake's own, with a field the fake does not know.
        const QByteArray body = get(soldParams(
            QStringLiteral("buyer_nick,orders.title,tid,no_such_field,orders.sku_properties_name,receiver_address"),
            more, 100));
        const Page p = readPage(body);
        QVERIFY(p.wellFormed);
        QList<const SampleTrade *> expected;
        for (const SampleTrade &t : sample.trades())
            if (wanted(t))
                expected.append(&t);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(p.totalResults, QString::number(expected.size()));
        QCOMPARE(p.records.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const SampleTrade &t = *expected.at(i);
            const Record &r = p.records.at(i);
            // Trade fields come back in the fake's own order, tid, buyer_nick, receiver_address,
            // not in the order asked. The unknown field is dropped, and the orders.* fields show
            // up only in lines.
            QCOMPARE(r.names(), (QStringList{QStringLiteral("tid"), QStringLiteral("buyer_nick"),
                                             QStringLiteral("receiver_address")}));
            QCOMPARE(r.value(QStringLiteral("buyer_nick")), t.buyerNick);
            QCOMPARE(r.value(QStringLiteral("receiver_address")), t.receiverAddress);
            QCOMPARE(r.lines.size(), t.lines.size());
            for (qsizetype k = 0; k < t.lines.size(); ++k) {
                QCOMPARE(r.lines.at(k).value(0).first, QStringLiteral("title"));
                QCOMPARE(r.lines.at(k).value(0).second, t.lines.at(k).title); // "&", "<" and Chinese intact
                // A line carries title alone, or title plus sku_properties_name when the sample's
                // sku text is not empty.
                QCOMPARE(r.lines.at(k).size(), t.lines.at(k).skuPropertiesName.isEmpty() ? 1 : 2);
            }
        }
        // Buyer nicks are sent as CDATA, while the tid is plain element text.
        QVERIFY(body.contains("<buyer_nick><![CDATA["));
        QVERIFY(body.contains("<tid>" + expected.first()->tid.toUtf8() + "</tid>"));
    }

    void refundsAndSingleTrades()
    {
        serve(SampleOrders(sampleOptions(120)));
        // Open refunds asked with fields in one order; they come back as tid, oid, order_status,
        // good_status, in the same order as openRefunds().
        const QByteArray body = get({{QStringLiteral("method"), QStringLiteral("taobao.refunds.receive.get")},
                                     {QStringLiteral("page_size"), QStringLiteral("50")},
                                     {QStringLiteral("status"), QStringLiteral("wait_seller_agree")},
                                     {QStringLiteral("fields"), QStringLiteral("tid,oid,good_status,order_status")}});
        const Page p = readPage(body, QStringLiteral("refund"));
        const QList<SampleRefund> open = sample.openRefunds();
        QCOMPARE(p.totalResults, QString::number(open.size()));
        QCOMPARE(p.records.size(), open.size());
        for (qsizetype i = 0; i < open.size(); ++i) {
            QCOMPARE(p.records.at(i).names(),
                     (QStringList{QStringLiteral("tid"), QStringLiteral("oid"), QStringLiteral("order_status"),
                                  QStringLiteral("good_status")}));
            QCOMPARE(p.records.at(i).value(QStringLiteral("oid")), open.at(i).oid);
            QCOMPARE(p.records.at(i).value(QStringLiteral("good_status")), open.at(i).goodStatus);
        }

        // A single-trade read of an order whose buyer message holds "&" returns the message and
        // the status unchanged.
        const SampleTrade &t = *std::find_if(sample.trades().cbegin(), sample.trades().cend(),
                                             [](const SampleTrade &x) { return x.buyerMessage.contains('&'); });
        const Page one = readPage(get({{QStringLiteral("method"), QStringLiteral("taobao.trade.get")},
                                       {QStringLiteral("fields"), QStringLiteral("buyer_message,seller_memo,status")},
                                       {QStringLiteral("tid"), t.tid}}));
        QCOMPARE(one.records.size(), 1);
        QCOMPARE(one.records.first().value(QStringLiteral("buyer_message")), t.buyerMessage);
        QCOMPARE(one.records.first().value(QStringLiteral("status")), t.status);
        // A tid that is not in the sample gives error code 15.
        const Page unknown = readPage(get({{QStringLiteral("method"), QStringLiteral("taobao.trade.get")},
                                           {QStringLiteral("fields"), QStringLiteral("status")},
                                           {QStringLiteral("tid"), QStringLiteral("1234567890123456")}}));
        QCOMPARE(unknown.code, QStringLiteral("15"));
    }

    void memoTasks()
    {
        serve(SampleOrders(sampleOptions(30)));
        QStringList tids;
        for (const SampleTrade &t : sample.trades())
            tids.append(t.tid);
        // Asks for the fullinfo of all 30 trades as one task, with the tids joined by semicolons.
        const TopParams submit{{QStringLiteral("method"), QStringLiteral("taobao.topats.trades.fullinfo.get")},
                               {QStringLiteral("fields"), QStringLiteral("tid,buyer_message,seller_memo,status")},
                               {QStringLiteral("tids"), tids.join(QLatin1Char(';'))}};
        const QByteArray created = get(submit);
        QVERIFY2(created.contains("<topats_trades_fullinfo_get_response><task><task_id>"), created.constData());
        // Pulls the task id from the text between "<task_id>" and the next "<".
        const QString id =
            QString::fromUtf8(created).section(QStringLiteral("<task_id>"), 1).section(QLatin1Char('<'), 0, 0);
        QVERIFY(!id.isEmpty());

        // Submitting the same batch while its task is open gives code 700, and the sub_msg names
        // the open task's id.
        const Page again = readPage(get(submit));
        QCOMPARE(again.code, QStringLiteral("700"));
        QVERIFY(get(submit).contains("TaskId=" + id.toUtf8() + "</sub_msg>"));

        const TopParams poll{{QStringLiteral("method"), QStringLiteral("taobao.topats.result.get")},
                             {QStringLiteral("task_id"), id}};
        // By default the first poll says doing and the second returns the finished task on one
        // line, with every result escaped inside sub_task_result.
        QCOMPARE(get(poll), FakeTopGateway::taskDoingReply());
        const QByteArray done = get(poll);
        QVERIFY(!done.contains('\n'));
        QVERIFY(done.contains(
            "<task><status>done</status><subtasks list=\"true\"><subtask><sub_task_result>&lt;trade&gt;"));
        // Each result is a trade's XML as escaped text: read it once, then once more.
        QXmlStreamReader outer(done);
        int results = 0;
        while (!outer.atEnd()) {
            outer.readNext();
            if (!outer.isStartElement() || outer.name() != QLatin1String("sub_task_result"))
                continue;
            const Page inner = readPage(outer.readElementText().toUtf8());
            QVERIFY(inner.wellFormed);
            const SampleTrade *t = sample.trade(inner.records.value(0).value(QStringLiteral("tid")));
            QVERIFY(t);
            QCOMPARE(inner.records.first().value(QStringLiteral("buyer_message")), t->buyerMessage);
            QCOMPARE(inner.records.first().value(QStringLiteral("seller_memo")), t->sellerMemo);
            ++results;
        }
        QCOMPARE(results, tids.size());
        // A batch whose task has finished can be submitted again and starts a second task.
        QVERIFY(get(submit).contains("<task_id>")); // done: the same batch makes a new task
        QCOMPARE(gateway->tasks().size(), 2);

        // With -1 polls, the newest task answers "doing" every time; three polls check this.
        gateway->setTaskPolls(-1);
        const QString neverDone = gateway->tasks().last().id;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(get({{QStringLiteral("method"), QStringLiteral("taobao.topats.result.get")},
                          {QStringLiteral("task_id"), neverDone}}),
                     FakeTopGateway::taskDoingReply());

        // 101 tids in one batch are refused with code 40.
        QStringList tooMany;
        for (int i = 0; i < 101; ++i)
            tooMany.append(QString::number(1000000000000000LL + i));
        QCOMPARE(
            readPage(get({submit.at(0), submit.at(1), {QStringLiteral("tids"), tooMany.join(QLatin1Char(';'))}})).code,
            QStringLiteral("40"));
    }

    void shopsAnswerTheirOwnOrders()
    {
        // Two named shops; each one's session must list all of its own orders and no one else's.
        SampleOrders::Options o = sampleOptions(60);
        o.shops = QStringList{QStringLiteral("东店"), QStringLiteral("西店")};
        serve(SampleOrders(o));
        for (const SampleShop &shop : sample.shops()) {
            topsession = shop.session;
            const Page p = readPage(get(soldParams(QStringLiteral("tid,seller_nick"), {}, 100)));
            QCOMPARE(p.records.size(), sample.tradesOf(shop.nick).size());
            for (const Record &r : p.records)
                QCOMPARE(r.value(QStringLiteral("seller_nick")), shop.nick);
        }
        // An unknown session is answered with code 27. calls() counts only the two downloads that
        // were handled, while attempts counts all three that arrived.
        topsession = QStringLiteral("61020000000000000000unknown");
        QCOMPARE(readPage(get(soldParams(QStringLiteral("tid")))).code, QStringLiteral("27"));
        QCOMPARE(gateway->calls().size(), 2);
        QCOMPARE(gateway->attempts(soldGet), 3);
    }

    // A request signed at one moment and arriving later than the window is refused, as the
    // marketplace refuses it; without a window any age goes.
    void lateTimestampsRefused()
    {
        serve(SampleOrders(sampleOptions(10)));
        SetClock clock;
        // Requests are signed by this clock; the guard puts the normal clock back even when a
        // check fails early.
        Clock::install(&clock);
        const auto restore = qScopeGuard([] { Clock::install(nullptr); });
        // The URL is signed once, while the clock still reads fixedNow; each later call only moves
        // what the gateway sees as the arrival time.
        const QString url = topurl(soldParams(QStringLiteral("tid")));
        const auto codeAfter = [&](int seconds) {
            clock.at = fixedNow.addSecs(seconds);
            return readPage(client.get(url).body).code;
        };
        // One second inside the default window passes and one second past it gets 31. A 2-second
        // window refuses a 3-second age, and a window of 0 accepts a whole day, so exactly two
        // requests are rejected.
        QCOMPARE(codeAfter(FakeTopGateway::defaultTimestampWindow - 1), QString());
        QCOMPARE(codeAfter(FakeTopGateway::defaultTimestampWindow + 1), QStringLiteral("31"));
        gateway->setTimestampWindow(2);
        QCOMPARE(codeAfter(3), QStringLiteral("31"));
        gateway->setTimestampWindow(0);
        QCOMPARE(codeAfter(24 * 3600), QString());
        QCOMPARE(gateway->rejectedCount(), 2);
    }

    // A fault on page 3 of four, by its parameters: only that call meets it.
    void faultHitsOnlyTheMatchingCall_data()
    {
        // handled records whether the gateway's handler ran for the faulted call; that decides how
        // many calls() it records.
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("handled"); // the handler ran for page 3
        QTest::addColumn<QString>("outcome");
        QTest::newRow("500") << int(Fault::Status500) << false << "status 500";
        QTest::newRow("stall before") << int(Fault::StallBefore) << false << "time-out";
        QTest::newRow("reply lost") << int(Fault::ReplyLost) << true << "time-out";
        QTest::newRow("drop before") << int(Fault::DropBefore) << false << "transfer";
        QTest::newRow("drop after") << int(Fault::DropAfter) << true << "transfer";
        QTest::newRow("cut body") << int(Fault::CutBody) << true << "transfer";
        QTest::newRow("malformed") << int(Fault::Malformed) << true << "malformed";
        // -1 stands for an error reply with code 7 rather than a wire fault.
        QTest::newRow("error reply") << -1 << false << "code 7";
    }
    void faultHitsOnlyTheMatchingCall()
    {
        QFETCH(int, fault);
        QFETCH(bool, handled);
        QFETCH(QString, outcome);
        serve(SampleOrders(sampleOptions(160)));
        // One fault, used once, only on the call whose page_no is 3; pages 1, 2 and 4 must come
        // back whole.
        gateway->injectFault(soldGet,
                             fault < 0 ? FakeTopGateway::errorReply(7, QStringLiteral("App Call Limited"))
                                       : CallFault(Fault(fault)),
                             1, {{QStringLiteral("page_no"), QStringLiteral("3")}});
        for (int page = 1; page <= 4; ++page) {
            TopParams more;
            if (page > 1)
                more.append({QStringLiteral("page_no"), QString::number(page)});
            QString got;
            try {
                // A fresh connection each: on a reused one libcurl re-sends a request whose
                // connection closed without a reply, and the resend would meet no fault.
                HttpClient fresh(400);
                const HttpResponse r = fresh.get(topurl(soldParams(QStringLiteral("tid"), more)));
                const Page p = readPage(r.body);
                // A non-200 status is classed first, then unreadable XML, then an error code;
                // otherwise the record count. A thrown HttpError counts as a time-out or a
                // transfer failure.
                got = r.status != 200     ? QStringLiteral("status %1").arg(r.status)
                      : !p.wellFormed     ? QStringLiteral("malformed")
                      : !p.code.isEmpty() ? QStringLiteral("code ") + p.code
                                          : QStringLiteral("%1 records").arg(p.records.size());
            } catch (const HttpError &e) {
                got = e.kind() == HttpError::Timeout ? QStringLiteral("time-out") : QStringLiteral("transfer");
            }
            // 160 orders at 50 a page: pages 1 and 2 hold 50, and page 4 holds 160 - 150 = 10.
            QCOMPARE(got, page == 3   ? outcome
                          : page == 4 ? QStringLiteral("10 records")
                                      : QStringLiteral("50 records"));
        }
        // All four requests count as attempts. The third handled call is page 3 only if the
        // handler ran for it; otherwise it is page 4.
        QCOMPARE(gateway->attempts(soldGet), 4);
        QCOMPARE(gateway->calls().size(), handled ? 4 : 3);
        QCOMPARE(gateway->calls().at(2).value(QStringLiteral("page_no")),
                 handled ? QStringLiteral("3") : QStringLiteral("4"));
    }

    void faultPlansByCountMatchAndArrival()
    {
        CallFaults faults;
        // page1 has no page_no at all. The first rule matches an empty page_no, so it hits the
        // page1 arrivals up to twice; injectAt hits the fourth arrival of "m" whatever its
        // parameters.
        const CallFaults::Params page1, page2{{QStringLiteral("page_no"), QStringLiteral("2")}};
        faults.inject(QStringLiteral("m"), Fault::DropBefore, 2, {{QStringLiteral("page_no"), QString()}});
        faults.injectAt(QStringLiteral("m"), 4, Fault::Malformed);
        faults.inject(QStringLiteral("other"), Fault::Status500, -1);
        QList<Fault> got;
        // Trace: page2 none; page1 DropBefore (1 of 2); page2 none; page2 arrival 4 Malformed;
        // page1 DropBefore (2 of 2); page1 none, both drops used up.
        for (const auto &params : {page2, page1, page2, page2, page1, page1})
            got.append(faults.arrive(QStringLiteral("m"), params).wire);
        QCOMPARE(got, (QList<Fault>{Fault::None, Fault::DropBefore, Fault::None, Fault::Malformed, Fault::DropBefore,
                                    Fault::None}));
        QCOMPARE(faults.attempts(QStringLiteral("m")), 6);
        // A count of -1 never runs out: three arrivals all get 500. clear() drops the plan but not
        // the attempt count, which becomes 4.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(faults.arrive(QStringLiteral("other"), {}).wire, Fault::Status500);
        faults.clear();
        QVERIFY(faults.arrive(QStringLiteral("other"), {}).isNone());
        QCOMPARE(faults.attempts(QStringLiteral("other")), 4);
    }

    // The same machinery on any route of the plain server, by path and request number.
    void pathFaultsOnThePlainServer()
    {
        int runs = 0;
        server->route(QStringLiteral("/sms"), [&runs](const LoopbackRequest &) {
            ++runs;
            return LoopbackReply::xml("<result><response>1</response><smsID>42</smsID></result>");
        });
        // Request 2 is dropped before the handler runs, and request 3 runs the handler but the
        // reply is cut short. Four posts therefore give three handler runs and four attempts.
        server->injectFaultAt(QStringLiteral("/sms"), 2, Fault::DropBefore);
        server->injectFaultAt(QStringLiteral("/sms"), 3, Fault::Malformed);
        QStringList outcomes;
        for (int i = 0; i < 4; ++i) {
            try {
                // A fresh client for each post, so no failed request is sent again over a reused
                // connection.
                HttpClient fresh(400);
                outcomes.append(QString::fromUtf8(fresh.post(server->url(QStringLiteral("/sms")), "a=1").body));
            } catch (const HttpError &) {
                outcomes.append(QStringLiteral("failed"));
            }
        }
        const QString whole = QStringLiteral("<result><response>1</response><smsID>42</smsID></result>");
        QCOMPARE(outcomes, (QStringList{whole, QStringLiteral("failed"),
                                        QStringLiteral("<result><response>1</response><smsID>"), whole}));
        QCOMPARE(runs, 3);
        QCOMPARE(server->attempts(QStringLiteral("/sms")), 4);
    }
};

QTEST_MAIN(TestTopGateway)
#include "tst_topgateway.moc"
