// The fake-services set that vantorel-fakes serves: the program's own clients reach each
// fake with the printed credentials, and faults given as text hit the calls they name.
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/uweb/Sms.h"
#include "core/uweb/Top.h"
#include "support/FakeServices.h"
#include "support/TempDataDir.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>
#include <QStringDecoder>
#include <QtTest>

using namespace uweb;

namespace {
// Zero for all three ports; no test assumes a port number, and takenPortIsReported reads the SMS
// port back from smsUrl(). Forty orders over two shops is what the first test counts on: exactly
// two shops, each owning some but not all of the 40 orders.
FakeServices::Options loopbackOptions()
{
    return {.gatewayPort = 0, .smsPort = 0, .makerPort = 0, .orders = 40, .shops = 2};
}

// A first-page download of sold orders asking only tid and seller_nick. A page size of 100 holds
// every order a shop can have among the 40 made, so total_results and the listed tids come from
// one reply.
TopParams soldGet()
{
    return {{QStringLiteral("method"), QStringLiteral("taobao.trades.sold.get")},
            {QStringLiteral("fields"), QStringLiteral("tid,seller_nick")},
            {QStringLiteral("page_size"), QStringLiteral("100")}};
}
} // namespace

// Each test function gets a freshly started FakeServices from init, and cleanup drops it together
// with the endpoint overrides and the global credentials. No fake state, port or session is
// carried from one test to the next.
class TestFakeServices : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeServices> fakes;
    // Shared by every call a test makes, both to the gateway and to the maker and container hosts.
    HttpClient client{2000};

    // Signs in as a shop of the sample with the printed credentials, as a seller would.
    void useShop(int index)
    {
        // Writes the global credentials that topurl's requests are built from; cleanup clears all
        // three again.
        topappkey = fakes->appKey();
        topsecret = fakes->appSecret();
        // The session picks the shop: the gateway answers with that shop's orders only, as the
        // total_results check in the first test shows.
        topsession = fakes->shops().at(index).session;
    }

private Q_SLOTS:
    void init()
    {
        // Started before the endpoints are set, because the URLs only exist once the fakes are
        // listening.
        fakes = std::make_unique<FakeServices>(loopbackOptions());
        QString error;
        // A failed start, for example on a taken port, stops the test with the fakes' own message.
        QVERIFY2(fakes->start(&error), qPrintable(error));
        // Points the program's TOP and SMS clients at the fakes; the maker and container hosts are
        // reached by full URLs built from makerHost() and containerHost() instead.
        Endpoints::set(Endpoints::TopGateway, fakes->gatewayUrl());
        Endpoints::set(Endpoints::SmsGateway, fakes->smsUrl());
    }
    void cleanup()
    {
        // Stops the fakes before the overrides are cleared, so nothing is left pointing at a
        // server that is still running.
        fakes.reset();
        Endpoints::clearOverrides();
        topappkey.clear();
        topsecret.clear();
        topsession.clear();
    }

    // One pass through all three services with nothing but the printed credentials, in the same
    // way a seller's copy of the program would reach them.
    void gatewaySmsAndMakerAnswerThePrintedCredentials()
    {
        QCOMPARE(fakes->shops().size(), 2);
        useShop(1);
        const FakeServices::Shop shop = fakes->shops().at(1);
        const QByteArray reply = client.get(topurl(soldGet())).body;
        // The shop's own share of the sample: above 0 and below 40 only if both shops own orders.
        const int own = int(fakes->orders().tradesOf(shop.nick).size());
        QVERIFY(own > 0 && own < 40);
        // The reply's total_results must equal the shop's own count and not 40, so the gateway
        // filters by the signing session.
        QVERIFY2(reply.contains("<total_results>" + QByteArray::number(own) + "</total_results>"), reply.left(300));
        QVERIFY(!reply.contains("error_response"));
        const QString tid = fakes->orders().tradesOf(shop.nick).first().tid;
        // A memo update on one of the shop's orders; the reply has to echo that order's tid.
        const QByteArray memo = client.get(topurl({{QStringLiteral("method"), QStringLiteral("taobao.trade.memo.update")},
                                                   {QStringLiteral("tid"), tid},
                                                   {QStringLiteral("memo"), QStringLiteral("发中通")}}))
                                    .body;
        QVERIFY2(memo.contains("<tid>" + tid.toUtf8() + "</tid>"), memo.left(300));

        // Sent with the shop's SMS account and password, both taken from the shops() list and not
        // from the gateway credentials.
        const SmsSendResult sent =
            smssendResult(shop.smsAccount, shop.smsPassword, QStringLiteral("13800138000"), QStringLiteral("您的包裹已发出"), {});
        QVERIFY2(sent.accepted(), qPrintable(sent.reply));
        // The fake records the text it accepted, and it can be counted by number and content.
        QCOMPARE(fakes->sms().count(QStringLiteral("13800138000"), QStringLiteral("您的包裹已发出")), 1);

        // The maker's folder: no update offered, catalogues and coverage in GBK.
        const QString host = fakes->makerHost();
        // The update check answers with the program's own version, so the client sees nothing
        // newer on offer.
        QCOMPARE(client.get(host + QStringLiteral("/update/index.php")).body, QByteArray(VANTOREL_VERSION));
        // One decoder serves every decode below, and hasError() is read right after each one.
        QStringDecoder gbk("GBK");
        // Both folder queries must come back as GBK: the word decodes from GBK, no decode error
        // occurs, and the same bytes read as UTF-8 do not contain the word.
        for (const auto &[query, word] : {std::pair{"down", "快递"}, std::pair{"mymplist", "发货"}}) {
            const QByteArray body =
                client.get(host + QStringLiteral("/myapi/getmb.php?prmoudle=") + QLatin1String(query)).body;
            QVERIFY2(QString(gbk.decode(body)).contains(QString::fromUtf8(word)), query);
            QVERIFY(!gbk.hasError());
            QVERIFY2(!QString::fromUtf8(body).contains(QString::fromUtf8(word)), "not UTF-8");
        }
        // Templates are served from two folders, mb and mb2.
        QCOMPARE(client.get(host + QStringLiteral("/api/kd/mb/sample_yto.fr3")).status, 200);
        QCOMPARE(client.get(host + QStringLiteral("/api/kd/mb2/pos58.fr3")).status, 200);
        // Only the length of the time probe's body is checked: between 6 and 24 bytes.
        const qsizetype probe = client.get(host + QStringLiteral("/api/time.php")).body.size();
        QVERIFY(probe >= 6 && probe <= 24);
        // The coverage list for YTO is also GBK; it must hold a quoted YTO field and the
        // whole-area wording.
        const QString coverage = gbk.decode(client.get(host + QStringLiteral("/api/getcode.php?code=YTO")).body);
        QVERIFY(!gbk.hasError());
        QVERIFY2(coverage.contains(QStringLiteral("\",\"YTO\",\"")) && coverage.contains(QStringLiteral("全境派送")),
                 qPrintable(coverage.left(200)));

        // Exactly one sold-orders call was made in this test, so the summary reads "1 call(s), 1
        // handled"; one accepted text gives "Texts accepted: 1".
        const QStringList summary = fakes->summary();
        QVERIFY(summary.contains(QStringLiteral("taobao.trades.sold.get: 1 call(s), 1 handled")));
        QVERIFY(summary.contains(QStringLiteral("Texts accepted: 1")));
        QVERIFY(fakes->banner().contains(QStringLiteral("top_gateway=") + fakes->gatewayUrl()));
    }

    // An order paid between two downloads: unpaid until a reply has listed it so, paid (and
    // shippable) from the next download on.
    void anOrderPaidBetweenTwoDownloads()
    {
        // The fakes from init are replaced because paysLater is fixed when FakeServices is built.
        fakes.reset();
        FakeServices::Options options = loopbackOptions();
        options.paysLater = 1;
        fakes = std::make_unique<FakeServices>(options);
        QString error;
        // The new fakes listen on new ports, so the gateway override is set again below.
        QVERIFY2(fakes->start(&error), qPrintable(error));
        Endpoints::set(Endpoints::TopGateway, fakes->gatewayUrl());
        // With paysLater at 1, each shop has at most one such order, so the list holds one or two
        // tids.
        QVERIFY(!fakes->paidLater().isEmpty() && fakes->paidLater().size() <= 2); // at most one a shop
        const QString tid = fakes->paidLater().first();
        // Signs in as whichever shop owns the chosen order, because a download only lists the
        // signing shop's orders.
        useShop(fakes->orders().trade(tid)->sellerNick == fakes->shops().at(0).nick ? 0 : 1);
        QVERIFY(fakes->banner().join(QLatin1Char('\n')).contains(QStringLiteral("Paid later: order ") + tid));

        // Each call is one status-filtered download, and it reports whether the chosen order is
        // listed; the order of the calls below drives the order's state.
        const auto listed = [&](const QString &status) {
            TopParams params = soldGet();
            params.append({QStringLiteral("status"), status});
            return client.get(topurl(params)).body.contains("<tid>" + tid.toUtf8() + "</tid>");
        };
        const QString paid = QStringLiteral("WAIT_SELLER_SEND_GOODS"), unpaid = QStringLiteral("WAIT_BUYER_PAY");
        // Trace: paid list, no; status still unpaid; unpaid list, yes, and that reply is what
        // makes it paid; paid list, yes; unpaid list, no. Running the unpaid download first would
        // change every answer after it.
        QVERIFY(!listed(paid)); // the first download's paid orders
        QCOMPARE(fakes->gateway().tradeStatus(tid), unpaid);
        QVERIFY(listed(unpaid)); // its unpaid ones: now the buyer pays
        QVERIFY(listed(paid));   // the next download
        QVERIFY(!listed(unpaid));
        QCOMPARE(fakes->gateway().tradeStatus(tid), paid);
        const QByteArray one = client.get(topurl({{QStringLiteral("method"), QStringLiteral("taobao.trade.get")},
                                                  {QStringLiteral("fields"), QStringLiteral("tid,status,pay_time")},
                                                  {QStringLiteral("tid"), tid}}))
                                   .body;
        // A single-trade read agrees with the downloads: paid status, then a pay_time element
        // right after it.
        QVERIFY2(one.contains("<status>WAIT_SELLER_SEND_GOODS</status><pay_time>"), one.left(300));
    }

    // What shipped in one run is taken up by the next, so an order is not shipped twice.
    void shippedOrdersOutliveARestart()
    {
        // Looks for shop 0's first order that is waiting to ship; the isEmpty test keeps the first
        // match and skips the later ones.
        useShop(0);
        SampleTrade first;
        for (const SampleTrade &t : fakes->orders().tradesOf(fakes->shops().at(0).nick))
            if (first.tid.isEmpty() && t.status == QLatin1String("WAIT_SELLER_SEND_GOODS"))
                first = t;
        QVERIFY(!first.tid.isEmpty());
        // Ships with a fixed tracking number and YTO; the same request is sent again after the
        // restart.
        const auto ship = [&] {
            return client.get(topurl({{QStringLiteral("method"), QStringLiteral("taobao.logistics.offline.send")},
                                      {QStringLiteral("tid"), first.tid},
                                      {QStringLiteral("out_sid"), QStringLiteral("YT1234567890123")},
                                      {QStringLiteral("company_code"), QStringLiteral("YTO")}}))
                .body;
        };
        QVERIFY(ship().contains("<is_success>true</is_success>"));
        // shippedOrders() gives one "tid STATUS" line per shipped order, and shipping moves the
        // order to WAIT_BUYER_CONFIRM_GOODS.
        const QStringList kept = fakes->shippedOrders();
        QVERIFY(kept.contains(first.tid + QStringLiteral(" WAIT_BUYER_CONFIRM_GOODS")));

        fakes.reset();
        // Fresh fakes built from the same options, started on new ports, before anything is
        // restored.
        fakes = std::make_unique<FakeServices>(loopbackOptions());
        QString error;
        QVERIFY2(fakes->start(&error), qPrintable(error));
        Endpoints::set(Endpoints::TopGateway, fakes->gatewayUrl());
        // restoreShipped returns how many lines it took up. Neither "garbage" nor "1 WAIT" is
        // taken, so the count equals kept.size().
        QCOMPARE(fakes->restoreShipped(kept + QStringList{QStringLiteral("garbage"), QStringLiteral("1 WAIT")}),
                 int(kept.size()));
        QCOMPARE(fakes->shippedOrders(), kept);
        // The restored state is live: shipping the same order again gets an error reply.
        QVERIFY2(ship().contains("error_response"), "shipped a second time");
    }

    void faultsGivenAsText()
    {
        QString error;
        // Every one of these specs is refused and leaves a message behind. The accepted specs
        // below show the shape that works: a method or path, a fault kind, then an optional count
        // or "all".
        for (const char *bad : {"taobao.trades.sold.get", "taobao.trades.sold.get:Sometimes",
                                "taobao.unknown.get:500", "taobao.trades.sold.get:500:0",
                                "/api/time.php:ErrorReply27", ":500", "taobao.trades.sold.get:Trickle0"}) {
            QVERIFY2(!fakes->addFault(QLatin1String(bad), &error), bad);
            QVERIFY(!error.isEmpty());
        }

        useShop(0);
        // Fault kinds match regardless of case. The count of 2 means the first two sold-orders
        // calls get error 27 and the third gets a normal page.
        QVERIFY2(fakes->addFault(QStringLiteral("taobao.trades.sold.get:errorreply27:2"), &error), qPrintable(error));
        // A fault on the SMS send path makes the next text get -4 back.
        QVERIFY(fakes->addFault(QStringLiteral("/http/SendSms:ErrorReply-4"), &error));
        // With "all", every time-probe call answers 500; the two probes at the end both check
        // this.
        QVERIFY(fakes->addFault(QStringLiteral("/api/time.php:500:all"), &error));
        for (int i = 0; i < 2; ++i)
            QVERIFY(client.get(topurl(soldGet())).body.contains("<code>27</code>"));
        QVERIFY(client.get(topurl(soldGet())).body.contains("<total_results>"));
        // A trickle fault slows delivery down, but the reply still arrives whole, down to its
        // closing element.
        QVERIFY(fakes->addFault(QStringLiteral("taobao.trades.sold.get:Trickle1"), &error));
        QVERIFY(client.get(topurl(soldGet())).body.contains("</trades_sold_get_response>")); // slow, but whole

        const FakeServices::Shop shop = fakes->shops().first();
        const SmsSendResult refused =
            smssendResult(shop.smsAccount, shop.smsPassword, QStringLiteral("13800138000"), QStringLiteral("测试"), {});
        // The -4 from the fault comes back to the program's SMS client as its response, and the
        // refused text is not recorded.
        QCOMPARE(refused.response, QStringLiteral("-4"));
        QVERIFY(fakes->sms().messages().isEmpty());
        for (int i = 0; i < 2; ++i)
            QCOMPARE(client.get(fakes->makerHost() + QStringLiteral("/api/time.php")).status, 500);
    }

    // What a seller copies from the fakes has the marketplace's lengths: the authorisation page
    // stores only session keys longer than 50 characters.
    void credentialsAndAuthorisationPages()
    {
        // The app key must be eight digits and the secret 32 lower-case hex characters.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{8}$")).match(fakes->appKey()).hasMatch(), qPrintable(fakes->appKey()));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(fakes->appSecret()).hasMatch());
        for (const FakeServices::Shop &shop : fakes->shops())
            QVERIFY2(shop.session.size() > 50, qPrintable(shop.session));
        FakeServices again(loopbackOptions());
        // This second FakeServices, built from the same options and never started, has the same
        // app key.
        QCOMPARE(again.appKey(), fakes->appKey()); // a data folder keeps working with the next start

        // The container page lists every shop's nick and session for the right app key. A wrong
        // app key, "1", must not show the first shop's session.
        const QString host = fakes->containerHost();
        const QString page = QString::fromUtf8(
            client.get(host + QStringLiteral("/container?appkey=") + fakes->appKey()).body);
        for (const FakeServices::Shop &shop : fakes->shops())
            QVERIFY2(page.contains(shop.nick) && page.contains(shop.session), qPrintable(page));
        QVERIFY(!QString::fromUtf8(client.get(host + QStringLiteral("/container?appkey=1")).body)
                     .contains(fakes->shops().first().session));

        // The back office's page hands out one code per shop, good for one exchange.
        const QString codes = QString::fromUtf8(
            client.get(host + QStringLiteral("/auth/authorize.htm?appkey=") + fakes->appKey()).body);
        // Each row holds a shop nick and a code of digits and lower-case letters; the first row
        // belongs to the first shop.
        const QRegularExpression row(QStringLiteral("<td>([^<]+)</td><td><code>([0-9a-z]+)</code>"));
        auto it = row.globalMatch(codes);
        QVERIFY(it.hasNext());
        const QRegularExpressionMatch first = it.next();
        const QString exchange = host + QStringLiteral("/container?authcode=") + first.captured(2);
        const QString session = fakes->shops().first().session;
        QCOMPARE(first.captured(1), fakes->shops().first().nick);
        // Exchanging the code gives a page carrying top_session with that shop's session.
        QVERIFY(QString::fromUtf8(client.get(exchange).body).contains(QStringLiteral("top_session=") + session));
        // Using the same code a second time still returns an HTML page with a title; this check
        // looks only for the title.
        QVERIFY(QString::fromUtf8(client.get(exchange).body).contains(QStringLiteral("<title>")));
    }

    // The option that points a data folder at the fakes keeps what else the file holds.
    void endpointsWrittenIntoTheDataFolder()
    {
        TempDataDir data;
        QVERIFY(QDir().mkpath(data.file(QStringLiteral("config"))));
        {
            // Seeds the file with an old gateway, one non-endpoint key inside the endpoints group
            // and one key in another group. The settings object goes out of scope inside this
            // block, so the file is written before writeEndpoints reads it.
            QSettings ini(data.file(QStringLiteral("config/vantorel.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("endpoints/top_gateway"), QStringLiteral("https://old.example/router/rest"));
            ini.setValue(QStringLiteral("endpoints/update_public_key"), QStringLiteral("a2V5"));
            ini.setValue(QStringLiteral("print/copies"), 2);
        }
        QString error;
        QVERIFY2(fakes->writeEndpoints(data.path(), &error), qPrintable(error));
        // With the overrides cleared, every value below has to come from the file written into the
        // data folder, not from what init set.
        Endpoints::clearOverrides();
        QCOMPARE(Endpoints::topGateway(), fakes->gatewayUrl());
        QCOMPARE(Endpoints::smsGateway(), fakes->smsUrl());
        QCOMPARE(Endpoints::makerServer(), fakes->makerHost());
        // Both maker roots are the maker host with a trailing slash added; the item host is the
        // maker host.
        QCOMPARE(Endpoints::makerPrimaryRoot(), fakes->makerHost() + QLatin1Char('/'));
        QCOMPARE(Endpoints::makerFallbackRoot(), fakes->makerHost() + QLatin1Char('/'));
        QCOMPARE(Endpoints::topContainer(), fakes->containerHost());
        QCOMPARE(Endpoints::topAuthorize(), fakes->containerHost());
        QCOMPARE(Endpoints::itemHost(), fakes->makerHost());
        // writeEndpoints replaces only the endpoint addresses: the public key in the same group
        // and print/copies both survive.
        QCOMPARE(Endpoints::updatePublicKey(), QStringLiteral("a2V5"));
        QSettings ini(data.file(QStringLiteral("config/vantorel.ini")), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("print/copies")).toInt(), 2);

        // A data folder that does not exist yet is made.
        QTemporaryDir parent;
        // Two levels that do not exist yet; writeEndpoints has to create them along with
        // config/vantorel.ini.
        const QString fresh = parent.filePath(QStringLiteral("new/data"));
        QVERIFY2(fakes->writeEndpoints(fresh, &error), qPrintable(error));
        QVERIFY(QFileInfo(fresh + QStringLiteral("/config/vantorel.ini")).isFile());
    }

    // One line per call, saying what it was about and how it ended.
    void everyCallIsLogged()
    {
        // The callback appends under this mutex, and the checks at the end read the lines under
        // the same mutex.
        QMutex mutex;
        QStringList lines;
        fakes->logCalls([&](const QString &line) {
            QMutexLocker lock(&mutex);
            lines << line;
        });
        useShop(0);
        QString error;
        // The fault has no count, and the expected lines show it hits only the first fullinfo
        // call: the second call returns the real status.
        QVERIFY(fakes->addFault(QStringLiteral("taobao.trade.fullinfo.get:ErrorReply27"), &error));
        QString tid;
        for (const SampleTrade &t : fakes->orders().tradesOf(fakes->shops().first().nick))
            if (tid.isEmpty() && t.status == QLatin1String("WAIT_SELLER_SEND_GOODS"))
                tid = t.tid;
        const TopParams state = {{QStringLiteral("method"), QStringLiteral("taobao.trade.fullinfo.get")},
                                 {QStringLiteral("fields"), QStringLiteral("status")},
                                 {QStringLiteral("tid"), tid}};
        // Five calls in all, two fullinfo, one download and two maker requests, so five lines are
        // expected.
        client.get(topurl(state));
        client.get(topurl(state));
        client.get(topurl(soldGet()));
        client.get(fakes->makerHost() + QStringLiteral("/api/getcode.php?code=YTO"));
        client.get(fakes->makerHost() + QStringLiteral("/api/kd/mb/missing.fr3"));
        // Logging is switched off before the lines are read, so no later call can add to them.
        fakes->logCalls({});
        QMutexLocker lock(&mutex);
        QCOMPARE(lines.size(), 5);
        const QStringList expected = {
            QStringLiteral("gateway taobao.trade.fullinfo.get order %1: error 27 Invalid Session").arg(tid),
            QStringLiteral("gateway taobao.trade.fullinfo.get order %1: ok, status WAIT_SELLER_SEND_GOODS").arg(tid),
            QStringLiteral("gateway taobao.trades.sold.get page 1: ok, total_results"),
            QStringLiteral("maker GET /api/getcode.php?code=YTO: ok, "),
            QStringLiteral("maker GET /api/kd/mb/missing.fr3: HTTP 404"),
        };
        // The check skips the first nine characters of each line and compares the start of the
        // rest; lines that end in totals or bodies are matched only up to "ok, ".
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(lines.at(i).mid(9).startsWith(expected.at(i)), qPrintable(lines.at(i)));
    }

    void takenPortIsReported()
    {
        FakeServices::Options options = loopbackOptions();
        // Reuses the port the running fakes' SMS gateway already holds.
        options.smsPort = quint16(QUrl(fakes->smsUrl()).port());
        FakeServices second(options);
        QString error;
        QVERIFY(!second.start(&error));
        // The error names the port that could not be used.
        QVERIFY2(error.contains(QString::number(options.smsPort)), qPrintable(error));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestFakeServices)
#include "tst_fakeservices.moc"
