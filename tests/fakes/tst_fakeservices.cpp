// The fake-services set that vantorel-fakes serves: the program's own clients reach each
// fake with the printed credentials, and faults given as text hit the calls they name.
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/uweb/Sms.h"
#include "core/uweb/Top.h"
#include "support/FakeServices.h"

#include <QStringDecoder>
#include <QtTest>

using namespace uweb;

namespace {
FakeServices::Options loopbackOptions()
{
    return {.gatewayPort = 0, .smsPort = 0, .makerPort = 0, .orders = 40, .shops = 2};
}

TopParams soldGet()
{
    return {{QStringLiteral("method"), QStringLiteral("taobao.trades.sold.get")},
            {QStringLiteral("fields"), QStringLiteral("tid,seller_nick")},
            {QStringLiteral("page_size"), QStringLiteral("100")}};
}
} // namespace

class TestFakeServices : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeServices> fakes;
    HttpClient client{2000};

    // Signs in as a shop of the sample with the printed credentials, as a seller would.
    void useShop(int index)
    {
        topappkey = fakes->appKey();
        topsecret = fakes->appSecret();
        topsession = fakes->shops().at(index).session;
    }

private Q_SLOTS:
    void init()
    {
        fakes = std::make_unique<FakeServices>(loopbackOptions());
        QString error;
        QVERIFY2(fakes->start(&error), qPrintable(error));
        Endpoints::set(Endpoints::TopGateway, fakes->gatewayUrl());
        Endpoints::set(Endpoints::SmsGateway, fakes->smsUrl());
    }
    void cleanup()
    {
        fakes.reset();
        Endpoints::clearOverrides();
        topappkey.clear();
        topsecret.clear();
        topsession.clear();
    }

    void gatewaySmsAndMakerAnswerThePrintedCredentials()
    {
        QCOMPARE(fakes->shops().size(), 2);
        useShop(1);
        const FakeServices::Shop shop = fakes->shops().at(1);
        const QByteArray reply = client.get(topurl(soldGet())).body;
        const int own = int(fakes->orders().tradesOf(shop.nick).size());
        QVERIFY(own > 0 && own < 40);
        QVERIFY2(reply.contains("<total_results>" + QByteArray::number(own) + "</total_results>"), reply.left(300));
        QVERIFY(!reply.contains("error_response"));

        const SmsSendResult sent =
            smssendResult(shop.smsAccount, shop.smsPassword, QStringLiteral("13800138000"), QStringLiteral("您的包裹已发出"), {});
        QVERIFY2(sent.accepted(), qPrintable(sent.reply));
        QCOMPARE(fakes->sms().count(QStringLiteral("13800138000"), QStringLiteral("您的包裹已发出")), 1);

        // The maker's folder: no update offered, catalogues with their key words, coverage in GBK.
        const QString host = fakes->makerHost();
        QCOMPARE(client.get(host + QStringLiteral("/update/index.php")).body, QByteArray(VANTOREL_VERSION));
        QVERIFY(QString::fromUtf8(client.get(host + QStringLiteral("/myapi/getmb.php?prmoudle=down")).body)
                    .contains(QStringLiteral("快递")));
        QVERIFY(QString::fromUtf8(client.get(host + QStringLiteral("/myapi/getmb.php?prmoudle=mymplist")).body)
                    .contains(QStringLiteral("发货")));
        QCOMPARE(client.get(host + QStringLiteral("/api/kd/mb/sample_yto.fr3")).status, 200);
        QCOMPARE(client.get(host + QStringLiteral("/api/kd/mb2/pos58.fr3")).status, 200);
        const qsizetype probe = client.get(host + QStringLiteral("/api/time.php")).body.size();
        QVERIFY(probe >= 6 && probe <= 24);
        QStringDecoder gbk("GBK");
        const QString coverage = gbk.decode(client.get(host + QStringLiteral("/api/getcode.php?code=YTO")).body);
        QVERIFY(!gbk.hasError());
        QVERIFY2(coverage.contains(QStringLiteral("\",\"YTO\",\"")) && coverage.contains(QStringLiteral("全境派送")),
                 qPrintable(coverage.left(200)));

        const QStringList summary = fakes->summary();
        QVERIFY(summary.contains(QStringLiteral("taobao.trades.sold.get: 1 call(s), 1 handled")));
        QVERIFY(summary.contains(QStringLiteral("Texts accepted: 1")));
        QVERIFY(fakes->banner().contains(QStringLiteral("top_gateway=") + fakes->gatewayUrl()));
    }

    void faultsGivenAsText()
    {
        QString error;
        for (const char *bad : {"taobao.trades.sold.get", "taobao.trades.sold.get:Sometimes",
                                "taobao.unknown.get:500", "taobao.trades.sold.get:500:0",
                                "/api/time.php:ErrorReply27", ":500"}) {
            QVERIFY2(!fakes->addFault(QLatin1String(bad), &error), bad);
            QVERIFY(!error.isEmpty());
        }

        useShop(0);
        QVERIFY2(fakes->addFault(QStringLiteral("taobao.trades.sold.get:errorreply27:2"), &error), qPrintable(error));
        QVERIFY(fakes->addFault(QStringLiteral("/http/SendSms:ErrorReply-4"), &error));
        QVERIFY(fakes->addFault(QStringLiteral("/api/time.php:500:all"), &error));
        for (int i = 0; i < 2; ++i)
            QVERIFY(client.get(topurl(soldGet())).body.contains("<code>27</code>"));
        QVERIFY(client.get(topurl(soldGet())).body.contains("<total_results>"));

        const FakeServices::Shop shop = fakes->shops().first();
        const SmsSendResult refused =
            smssendResult(shop.smsAccount, shop.smsPassword, QStringLiteral("13800138000"), QStringLiteral("测试"), {});
        QCOMPARE(refused.response, QStringLiteral("-4"));
        QVERIFY(fakes->sms().messages().isEmpty());
        for (int i = 0; i < 2; ++i)
            QCOMPARE(client.get(fakes->makerHost() + QStringLiteral("/api/time.php")).status, 500);
    }

    void takenPortIsReported()
    {
        FakeServices::Options options = loopbackOptions();
        options.smsPort = quint16(QUrl(fakes->smsUrl()).port());
        FakeServices second(options);
        QString error;
        QVERIFY(!second.start(&error));
        QVERIFY2(error.contains(QString::number(options.smsPort)), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestFakeServices)
#include "tst_fakeservices.moc"
