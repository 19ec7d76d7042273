// The fake gateway's logistics methods over the sample's shipped orders: the filters and
// paging of the logistics-order list, and the trace search bound to the session's shop.
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/uweb/Top.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/SampleOrders.h"
#include "sync/ReplyPage.h"

#include <QtTest>

using namespace uweb;

namespace {
// A fixed clock, passed to the sample as its now, so that the generated orders, their created
// stamps and the date filters built from them are the same on every run.
const QDateTime fixedNow(QDate(2024, 5, 20), QTime(12, 0, 0));
const QString listMethod = QStringLiteral("taobao.logistics.orders.detail.get");
const QString fields =
    QStringLiteral("tid,buyer_nick,seller_nick,item_title,receiver_name,receiver_mobile,"
                   "receiver_phone,receiver_location,company_name,created,order_code,out_sid,status");
// Formats a time the way the fake writes a shipping's created field, so stamps can be compared as
// text and sent back as start_created and end_created.
QString stamp(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
} // namespace

class TestTopLogistics : public QObject
{
    Q_OBJECT
    LoopbackHttpServer server;
    // The gateway takes the server by reference; members are built in declaration order, so server
    // must stay declared above gateway.
    FakeTopGateway gateway{server};
    // The fixed seed makes the order set the same on every run, so the shipped counts the checks
    // rely on (more than 12 for 店A) and the sample's trace contents hold each time.
    const SampleOrders sample{{.seed = 3, .orders = 120, .shops = {QStringLiteral("店A"), QStringLiteral("店B")},
                               .now = fixedNow, .paidPercent = 0}};
    HttpClient http;

    // Sets the global topsession to the shop's session before the URL is built, so the gateway
    // answers as that shop. Only the list method gets the fields parameter. The caller's extra
    // parameters come after it. The reply is parsed as shippings for the list method and as a
    // trace for anything else.
    ReplyPage::ParsedPage call(const QString &method, const TopParams &extra,
                               const QString &shop = QStringLiteral("店A"))
    {
        topsession = sample.sessionOf(shop);
        TopParams params{{QStringLiteral("method"), method}};
        if (method == listMethod)
            params.append({QStringLiteral("fields"), fields});
        params += extra;
        const auto kind = method == listMethod ? ReplyPage::Kind::Shippings : ReplyPage::Kind::Trace;
        return ReplyPage::read(kind, http.fetch(topurl(params)));
    }
    // The shop's trades that have a shipment, in the sample's order; this is the expected content
    // of the shop's logistics list.
    QList<SampleTrade> shippedOf(const QString &shop) const
    {
        QList<SampleTrade> out;
        for (const SampleTrade &t : sample.tradesOf(shop))
            if (t.shipment.isSet())
                out.append(t);
        return out;
    }

private Q_SLOTS:
    // Runs once before the slots. It loads the sample into the fake, sets the global app key and
    // secret, and points the gateway endpoint at the fake; cleanupTestCase removes that override
    // again.
    void initTestCase()
    {
        gateway.serveOrders(sample);
        topappkey = QStringLiteral("12345678");
        topsecret = QStringLiteral("secret");
        Endpoints::set(Endpoints::TopGateway, gateway.url());
    }
    void cleanupTestCase() { Endpoints::clearOverrides(); }

    void listFiltersAndPages()
    {
        const QList<SampleTrade> mine = shippedOf(QStringLiteral("店A"));
        // Index 10 must exist for the paging check and index 3 for the filters, so more than 12
        // shipped orders are required.
        QVERIFY(mine.size() > 12);
        const ReplyPage::ParsedPage all = call(listMethod, {{QStringLiteral("page_size"), QStringLiteral("100")}});
        QVERIFY(all.ok());
        QCOMPARE(all.total, mine.size());
        QCOMPARE(all.shippings.size(), mine.size()); // the other shop's orders are not listed
        QSet<QString> codes;
        for (const ReplyPage::Shipping &s : all.shippings) {
            const SampleTrade *t = sample.trade(s.value(u"tid"));
            QVERIFY(t && t->sellerNick == QStringLiteral("店A"));
            QCOMPARE(s.value(u"receiver_name"), t->receiverName); // absent when the buyer gave none
            QCOMPARE(ReplyPage::value(s.location, u"district"), t->receiverDistrict);
            QCOMPARE(s.value(u"created"), stamp(t->shipment.created));
            codes.insert(t->shipment.status);
        }
        QVERIFY(codes.contains(QStringLiteral("SIGNED")));

        // Page 3 at size 5 starts at offset (3 - 1) * 5 = 10. Its first tid must therefore match
        // entry 10 of the full list, which holds only if both calls list the orders in the same
        // order.
        const ReplyPage::ParsedPage last = call(listMethod, {{QStringLiteral("page_size"), QStringLiteral("5")},
                                                             {QStringLiteral("page_no"), QStringLiteral("3")}});
        QCOMPARE(last.total, mine.size());
        QCOMPARE(last.shippings.first().value(u"tid"), all.shippings.at(10).value(u"tid"));
        // Page 99 at the default size lies past the end. It must still succeed with a numeric
        // total and simply return no rows.
        const ReplyPage::ParsedPage past = call(listMethod, {{QStringLiteral("page_no"), QStringLiteral("99")}});
        QVERIFY(past.ok() && past.totalIsNumber && past.shippings.isEmpty());

        const SampleTrade &one = mine.at(3);
        // Pairs each filter with an expectation. -1 means the order must be among the results and
        // the total must be smaller than the whole list; 0 means nothing may match.
        const QList<QPair<TopParams, int>> filters{
            {{{QStringLiteral("receiver_name"), one.receiverName}}, -1},
            {{{QStringLiteral("receiver_name"), one.receiverName.left(1)}}, 0}, // exact, not a prefix
            {{{QStringLiteral("buyer_nick"), one.buyerNick}}, -1},
            {{{QStringLiteral("start_created"), stamp(one.shipment.created)},
              {QStringLiteral("end_created"), stamp(one.shipment.created)}},
             -1},
        };
        for (const auto &[filter, expected] : filters) {
            const ReplyPage::ParsedPage page = call(listMethod, filter);
            QVERIFY(page.ok());
            if (expected == 0) {
                QCOMPARE(page.total, 0);
                continue;
            }
            QVERIFY(std::any_of(page.shippings.cbegin(), page.shippings.cend(),
                                [&](const ReplyPage::Shipping &s) { return s.value(u"tid") == one.tid; }));
            QVERIFY(page.total < mine.size());
        }
        // A start date that cannot be parsed is refused with code 41, not ignored.
        QCOMPARE(call(listMethod, {{QStringLiteral("start_created"), QStringLiteral("gestern")}}).code,
                 QStringLiteral("41"));
    }

    void traceSearch()
    {
        const QString trace = QStringLiteral("taobao.logistics.trace.search");
        const QList<SampleTrade> mine = shippedOf(QStringLiteral("店A"));
        // Both kinds of shipped order must exist: one with trace steps for the success case and
        // one without for the refusal.
        const auto withSteps = std::find_if(mine.cbegin(), mine.cend(),
                                            [](const SampleTrade &t) { return !t.shipment.trace.isEmpty(); });
        const auto without = std::find_if(mine.cbegin(), mine.cend(),
                                          [](const SampleTrade &t) { return t.shipment.trace.isEmpty(); });
        QVERIFY(withSteps != mine.cend() && without != mine.cend());

        const ReplyPage::ParsedPage page = call(trace, {{QStringLiteral("tid"), withSteps->tid},
                                                        {QStringLiteral("seller_nick"), QStringLiteral("店A")}});
        QVERIFY(page.ok() && page.hasTrace);
        const QList<ReplyPage::TraceStep> steps = ReplyPage::traceSteps(page.traceMarkup);
        QCOMPARE(steps.size(), withSteps->shipment.trace.size());
        QCOMPARE(steps.last().statusDesc, withSteps->shipment.trace.last().desc);
        // The markup contains 签收 exactly when the sample says the parcel was signed for.
        QCOMPARE(page.traceMarkup.contains(QStringLiteral("签收")), withSteps->shipment.signedFor());

        // The refusal codes: 15 for an order with no trace, 41 for another shop's nick under 店A's
        // session, and 40 when seller_nick is missing.
        const QList<QPair<TopParams, QString>> refused{
            {{{QStringLiteral("tid"), without->tid}, {QStringLiteral("seller_nick"), QStringLiteral("店A")}},
             QStringLiteral("15")},
            {{{QStringLiteral("tid"), withSteps->tid}, {QStringLiteral("seller_nick"), QStringLiteral("店B")}},
             QStringLiteral("41")},
            {{{QStringLiteral("tid"), withSteps->tid}}, QStringLiteral("40")},
        };
        for (const auto &[params, code] : refused)
            QCOMPARE(call(trace, params).code, code);
        // the other shop's session does not see this shop's order
        const TopParams asShopB{{QStringLiteral("tid"), withSteps->tid},
                                {QStringLiteral("seller_nick"), QStringLiteral("店B")}};
        // Here the session and nick both belong to 店B, yet 店A's order is still answered with 15,
        // not 41.
        QCOMPARE(call(trace, asShopB, QStringLiteral("店B")).code, QStringLiteral("15"));
    }
};

QTEST_GUILESS_MAIN(TestTopLogistics)
#include "tst_toplogistics.moc"
