/*
 * Checks how the top* helpers sign requests, build URLs, percent-encode and hash text, and how
 * sendgoods reports its result, against fixed expected queries and a fake gateway served over
 * loopback HTTP. A fixed clock is installed for the whole run, so the timestamp parameter and
 * every signature built from it stay reproducible. init resets the app key, secret, session and
 * endpoint overrides before every run, so no row inherits another row's settings. Signing tests
 * compare topsign output directly, while network tests point the gateway endpoint at a
 * FakeTopGateway and inspect both the reply and what the fake recorded.
 */
#include "core/Clock.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/uweb/Top.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"

#include <QtTest>

using namespace uweb;

namespace {
class FixedClock : public Clock
{
public:
    // Always returns the same local date-time, so every signed query carries the same timestamp.
    QDateTime now() const override { return QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)); }
};

// Takes everything after the last "sign=", which relies on sign being the final parameter of the
// query.
QString signOf(const QString &query) { return query.mid(query.lastIndexOf(QLatin1String("sign=")) + 5); }

// The value of one parameter of a query exactly as sent (still encoded).
QString rawValue(const QString &query, const QString &name)
{
    // Compares the still-encoded pairs with case-sensitive matching, and the first pair that
    // matches wins.
    for (const QString &pair : query.split(QLatin1Char('&')))
        if (pair.startsWith(name + QLatin1Char('=')))
            return pair.mid(name.size() + 1);
    // The marker tells an absent parameter apart from one sent with an empty value.
    return QStringLiteral("<absent>");
}
} // namespace

class TestTop : public QObject
{
    Q_OBJECT
    FixedClock clock;

private Q_SLOTS:
    // The global clock points at this object's member, and cleanupTestCase clears it so that no
    // pointer outlives the test object.
    void initTestCase() { Clock::install(&clock); }
    void cleanupTestCase() { Clock::install(nullptr); }
    void init()
    {
        // These globals feed topsign; init runs before each test function and before each data
        // row.
        topappkey = QStringLiteral("12345678");
        topsecret = QStringLiteral("secret");
        topsession.clear();
        Endpoints::clearOverrides();
    }

    void goldenVectors_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("query");
        // The expected query holds the system parameters and the given ones sorted by name, with
        // commas and colons percent-encoded, a blank written as '+', and sign appended last.
        QTest::newRow("trade.get with session")
            << "61000000000ab"
            << R"("method=taobao.trade.get","fields=buyer_message,seller_memo,status","tid=123")"
            << "646DB1AC867210E2FE93885DAB73B17D"
            << "app_key=12345678&fields=buyer_message%2Cseller_memo%2Cstatus&format=xml&method=taobao.trade.get"
               "&session=61000000000ab&sign_method=md5&tid=123&timestamp=2024-01-02+03%3A04%3A05&v=2.0"
               "&sign=646DB1AC867210E2FE93885DAB73B17D";
        // With an empty session no session parameter is sent, and the Chinese memo goes out as
        // UTF-8 percent bytes.
        QTest::newRow("memo.add in Chinese, no session")
            << "" << R"("method=taobao.trade.memo.add","memo=测试","tid=1")"
            << "B90C2F51AF1FC5248EC860B3229788C4"
            << "app_key=12345678&format=xml&memo=%E6%B5%8B%E8%AF%95&method=taobao.trade.memo.add"
               "&sign_method=md5&tid=1&timestamp=2024-01-02+03%3A04%3A05&v=2.0"
               "&sign=B90C2F51AF1FC5248EC860B3229788C4";
    }
    void goldenVectors()
    {
        QFETCH(QString, session);
        QFETCH(QString, params);
        QFETCH(QString, sign);
        QFETCH(QString, query);
        topsession = session;
        const QString signedQuery = topsign(params);
        QCOMPARE(signOf(signedQuery), sign);
        QCOMPARE(signedQuery, query);
        Endpoints::set(Endpoints::TopGateway, QStringLiteral("https://gw.example/router/rest"));
        // topurl puts the overridden gateway address and '?' in front of the same signed query.
        QCOMPARE(topurl(params), QStringLiteral("https://gw.example/router/rest?") + signedQuery);
    }

    void sessionSentOnlyWhenLongerThanTen_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<bool>("sent");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("10 characters") << "6100000000" << false;
        // The session is sent only when it is longer than ten characters, so exactly ten is
        // dropped.
        QTest::newRow("11 characters") << "61000000001" << true;
    }
    void sessionSentOnlyWhenLongerThanTen()
    {
        QFETCH(QString, session);
        QFETCH(bool, sent);
        topsession = session;
        const QString q = topsign(TopParams{{QStringLiteral("method"), QStringLiteral("taobao.shop.get")}});
        QCOMPARE(rawValue(q, QStringLiteral("session")), sent ? session : QStringLiteral("<absent>"));
    }

    void emptyValueSentButNotSigned()
    {
        const TopParams withEmpty{{QStringLiteral("method"), QStringLiteral("taobao.trade.memo.add")},
                                  {QStringLiteral("memo"), QString()},
                                  {QStringLiteral("tid"), QStringLiteral("1")}};
        const TopParams without{{QStringLiteral("method"), QStringLiteral("taobao.trade.memo.add")},
                                {QStringLiteral("tid"), QStringLiteral("1")}};
        const QString q = topsign(withEmpty);
        // An empty value is still sent as "memo=" but left out of the signed text, so the
        // signature equals the one built without memo.
        QVERIFY2(q.contains(QLatin1String("&memo=&method=")), qPrintable(q));
        QCOMPARE(signOf(q), signOf(topsign(without)));
    }

    void valueBytesByParameterName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sent");
        // The same two characters are encoded two ways. Only the listed names get UTF-8 bytes,
        // while other names, and the same names in another letter case, get the bytes held in gbk.
        const QString utf8 = QStringLiteral("%E4%B8%AD%E6%96%87");
        const QString gbk = QStringLiteral("%D6%D0%CE%C4");
        QTest::newRow("nick") << "nick" << utf8;
        QTest::newRow("nicks") << "nicks" << utf8;
        QTest::newRow("buyer_nick") << "buyer_nick" << utf8;
        QTest::newRow("title") << "title" << utf8;
        QTest::newRow("memo") << "memo" << utf8;
        QTest::newRow("receiver_name") << "receiver_name" << utf8;
        QTest::newRow("piece of the list") << "name" << utf8;
        QTest::newRow("fields") << "fields" << gbk;
        QTest::newRow("tid") << "tid" << gbk;
        QTest::newRow("case matters") << "Nick" << gbk;
    }
    void valueBytesByParameterName()
    {
        QFETCH(QString, name);
        QFETCH(QString, sent);
        const QString value = QStringLiteral("中文");
        const QString q = topsign(TopParams{{QStringLiteral("method"), QStringLiteral("m")}, {name, value}});
        QCOMPARE(rawValue(q, name), sent);
        // The signature covers the same bytes that travel.
        const QByteArray bytes = QByteArray::fromPercentEncoding(sent.toLatin1());
        // Rebuilds the expected signature: the secret, then each name and value joined with no
        // separators in order of lower-cased name, then the secret again, hashed with MD5 as
        // upper-case hex. The timestamp is signed unencoded, with its blank.
        QList<QPair<QByteArray, QByteArray>> all{{"app_key", "12345678"}, {"format", "xml"}, {"method", "m"},
                                                 {"sign_method", "md5"}, {"timestamp", "2024-01-02 03:04:05"},
                                                 {"v", "2.0"}, {name.toLatin1(), bytes}};
        std::sort(all.begin(), all.end(),
                  [](const auto &a, const auto &b) { return a.first.toLower() < b.first.toLower(); });
        QByteArray text = "secret";
        for (const auto &p : all)
            text += p.first + p.second;
        text += "secret";
        QCOMPARE(signOf(q), QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper()));
    }

    void urlencodeBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<QString>("expected");
        // With plus set a blank becomes '+', otherwise %20; tilde is always encoded, and only
        // letters, digits, '-', '.' and '_' pass through unchanged.
        QTest::newRow("blank and tilde, plus") << "a b~" << true << "a+b%7E";
        QTest::newRow("blank and tilde, no plus") << "a b~" << false << "a%20b%7E";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("kept as they are") << "AZaz09-._" << true << "AZaz09-._";
        QTest::newRow("separators") << "a&b=c+d/e?f%" << true << "a%26b%3Dc%2Bd%2Fe%3Ff%25";
        // A QString is encoded through its GBK bytes, while a QByteArray, as in the check below,
        // is encoded exactly as given.
        QTest::newRow("GBK bytes of a text") << "中" << true << "%D6%D0";
    }
    void urlencodeBytes()
    {
        QFETCH(QString, text);
        QFETCH(bool, plus);
        QFETCH(QString, expected);
        QCOMPARE(urlencode(text, plus), expected);
        QCOMPARE(urlencode(QStringLiteral("中").toUtf8(), true), QStringLiteral("%E4%B8%AD"));
    }

    void md5Digest()
    {
        // md5string returns lower-case hex, unlike the upper-case signature, and a QString is
        // hashed as the same bytes that urlencode produces for it.
        QCOMPARE(md5string(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        QCOMPARE(md5string(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
        QCOMPARE(md5string(QStringLiteral("中")), md5string(QByteArray("\xD6\xD0")));
    }

    void commaTextCannotAddParameters()
    {
        // A memo that tries to close its item and smuggle in another tid.
        const QString hostile = QStringLiteral("x\",\"tid=999\",\"a b");
        const TopParams params{{QStringLiteral("method"), QStringLiteral("taobao.trade.memo.add")},
                               {QStringLiteral("memo"), hostile},
                               {QStringLiteral("tid"), QStringLiteral("1")}};
        // The value is quoted inside the comma text, so it stays one memo item. Parsing gives back
        // the same params, signing the text or the params gives the same query, and tid stays 1.
        const QString text = topparamText(params);
        QCOMPARE(topparams(text), params);
        QCOMPARE(topsign(text), topsign(params));
        QCOMPARE(rawValue(topsign(text), QStringLiteral("tid")), QStringLiteral("1"));
    }

    void gatewayAcceptsSignatures_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("code"); // empty: accepted
        // Each rejected row expects the error code the fake returns for that case, including a
        // session other than the one set on the gateway.
        QTest::newRow("good") << "secret" << "61000000000ab" << "";
        QTest::newRow("wrong secret") << "other" << "61000000000ab" << "25";
        QTest::newRow("no session") << "secret" << "" << "26";
        QTest::newRow("other shop's session") << "secret" << "62000000000cd" << "27";
    }
    void gatewayAcceptsSignatures()
    {
        QFETCH(QString, secret);
        QFETCH(QString, session);
        QFETCH(QString, code);
        LoopbackHttpServer server;
        FakeTopGateway gateway(server);
        gateway.setSession(QStringLiteral("61000000000ab"));
        // The handler answers a memo.add call by echoing its tid inside the method's response
        // element.
        gateway.handle(QStringLiteral("taobao.trade.memo.add"), [](const FakeTopGateway::Call &c) {
            return FakeTopGateway::response(c.method, FakeTopGateway::element(QStringLiteral("tid"), c.value(QStringLiteral("tid"))));
        });
        Endpoints::set(Endpoints::TopGateway, gateway.url());
        topsecret = secret;
        topsession = session;
        // The memo mixes Chinese, quotes, '&' and markup to show that it reaches the gateway
        // decoded and whole, and the empty flag shows that unsigned empty values still pass the
        // gateway's signature check.
        const TopParams params{{QStringLiteral("method"), QStringLiteral("taobao.trade.memo.add")},
                               {QStringLiteral("memo"), QStringLiteral("测试 \"备注\" & <b>")},
                               {QStringLiteral("flag"), QString()},
                               {QStringLiteral("tid"), QStringLiteral("1")}};
        HttpClient client;
        const QString reply = QString::fromUtf8(client.fetch(topurl(params)));
        // The reply must be XML on a single line, whether the call was accepted or rejected.
        QVERIFY(reply.startsWith(QLatin1String("<?xml")));
        QVERIFY(!reply.contains(QLatin1Char('\n')));
        if (code.isEmpty()) {
            // An accepted call is recorded exactly once, with the memo intact; a rejected one
            // records no call and carries the expected error code.
            QCOMPARE(gateway.calls().size(), 1);
            QCOMPARE(gateway.calls().first().value(QStringLiteral("memo")), QStringLiteral("测试 \"备注\" & <b>"));
            QVERIFY(reply.contains(QLatin1String("<trade_memo_add_response><tid>1</tid>")));
        } else {
            QVERIFY(gateway.calls().isEmpty());
            QVERIFY2(reply.contains(QStringLiteral("<error_response><code>%1</code><msg>").arg(code)), qPrintable(reply));
        }
    }

    void sendgoodsResult_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("isSuccess");  // empty: scripted error reply
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("expected");
        const QString ok = QStringLiteral("订单:T1--- 发货成功");
        // A failure message ends in two blanks, and any msg from the gateway is appended after
        // them.
        const QString failed = QStringLiteral("订单:T1--- 发货失败  ");
        QTest::newRow("online success") << true << "true" << "secret" << ok;
        QTest::newRow("offline success") << false << "true" << "secret" << ok;
        // isSuccess is compared case-sensitively, so "True" counts as a failure.
        QTest::newRow("True is not true") << true << "True" << "secret" << failed;
        QTest::newRow("false without msg") << true << "false" << "secret" << failed;
        QTest::newRow("error reply with msg") << false << "" << "secret" << failed + QStringLiteral("物流订单不存在");
        // With the wrong secret the gateway rejects the call, so the recorded shipment is checked
        // only when the secret matches.
        QTest::newRow("bad signature") << true << "true" << "wrong" << failed + QStringLiteral("Invalid Signature");
    }
    void sendgoodsResult()
    {
        QFETCH(bool, online);
        QFETCH(QString, isSuccess);
        QFETCH(QString, secret);
        QFETCH(QString, expected);
        LoopbackHttpServer server;
        FakeTopGateway gateway(server);
        // An empty isSuccess column scripts an error reply for T1 instead of a success flag.
        if (isSuccess.isEmpty())
            gateway.setShipReply(QStringLiteral("T1"),
                                 FakeTopGateway::errorResponse(15, QStringLiteral("物流订单不存在"),
                                                               QStringLiteral("isv.logistics-offline-service-error:B04")));
        else
            gateway.setShipSuccess(QStringLiteral("T1"), isSuccess);
        Endpoints::set(Endpoints::TopGateway, gateway.url());
        topsecret = secret;
        topsession = QStringLiteral("61000000000ab");

        // Gateway-level failures come back as a message, not as an exception, and the online flag
        // is passed through to the shipment the fake records.
        QCOMPARE(sendgoods(QStringLiteral("T1"), QStringLiteral("YT123 456"), QStringLiteral("YTO"), online), expected);
        if (secret == QLatin1String("secret")) {
            QCOMPARE(gateway.shipments().size(), 1);
            const FakeTopGateway::Shipment s = gateway.shipments().first();
            QCOMPARE(s.tid, QStringLiteral("T1"));
            QCOMPARE(s.outSid, QStringLiteral("YT123 456"));
            QCOMPARE(s.companyCode, QStringLiteral("YTO"));
            QCOMPARE(s.online, online);
        }
    }

    void sendgoodsTransportErrorsRaise_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("kind");
        QTest::newRow("stalled") << int(LoopbackHttpServer::Fault::Stall) << int(HttpError::Timeout);
        QTest::newRow("dropped") << int(LoopbackHttpServer::Fault::Drop) << int(HttpError::Transfer);
        QTest::newRow("status 500") << int(LoopbackHttpServer::Fault::Status500) << int(HttpError::Status);
    }
    void sendgoodsTransportErrorsRaise()
    {
        QFETCH(int, fault);
        QFETCH(int, kind);
        LoopbackHttpServer server;
        FakeTopGateway gateway(server);
        Endpoints::set(Endpoints::TopGateway, gateway.url());
        topsession = QStringLiteral("61000000000ab");
        server.setFault(LoopbackHttpServer::Fault(fault), 1);
        // The timeout given here lets the stalled row end as HttpError::Timeout.
        HttpClient client(300);
        try {
            // Unlike gateway replies, transport faults must raise HttpError of the expected kind,
            // and the message must not reveal the session.
            sendgoods(client, QStringLiteral("T1"), QStringLiteral("S1"), QStringLiteral("YTO"), true);
            QFAIL("no exception");
        } catch (const HttpError &e) {
            QCOMPARE(int(e.kind()), kind);
            QVERIFY(!e.message().contains(topsession));
        }
        // A failed transport leaves no shipment recorded at the gateway.
        QVERIFY(gateway.shipments().isEmpty());
    }
};

QTEST_MAIN(TestTop)
#include "tst_top.moc"
