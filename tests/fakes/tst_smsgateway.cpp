// The loopback SMS gateway's own checks, on bodies the program's client would never send.
#include "core/net/HttpClient.h"
#include "support/FakeSmsGateway.h"
#include "support/LoopbackHttpServer.h"

#include <QtTest>

namespace {
const QByteArray digest = "cfa06f0afc0f929666435ef3dd16993c"; // MD5 of the GBK bytes of "pass密码"
// The fields come in the order the gateway requires: Account, Password, Phone, SendTime, Content.
// SendTime is empty, and in Content "+" stands for a space and %2B for a literal plus, which is
// why the accepted row's content reads "你好 a+b".
const QByteArray good = "Account=shop01&Password=" + digest + "&Phone=13800138000,13900139000&SendTime="
                        "&Content=%E4%BD%A0%E5%A5%BD+a%2Bb";

// Builds n distinct 11-digit numbers joined by commas. With n = 2 that is
// "13910000000,13910000001"; the caller uses 101.
QByteArray numbers(int n)
{
    QByteArrayList out;
    for (int i = 0; i < n; ++i)
        out.append("139" + QByteArray::number(10000000 + i));
    return out.join(',');
}
} // namespace

class TestSmsGateway : public QObject
{
    Q_OBJECT

private slots:
    void sendBodies_data()
    {
        // Each row pairs a request body with the gateway's exact reply bytes. Every shape error
        // gives code -8, and a bad digest or an unknown account gives -1.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("accepted") << good << FakeSmsGateway::sendReply(QStringLiteral("SMS000001"));
        QTest::newRow("fields out of order")
            << QByteArray("Password=" + digest + "&Account=shop01&Phone=13800138000&SendTime=&Content=ab")
            << FakeSmsGateway::codeReplyBody(-8);
        QTest::newRow("content missing") << QByteArray("Account=shop01&Password=" + digest
                                                       + "&Phone=13800138000&SendTime=")
                                         << FakeSmsGateway::codeReplyBody(-8);
        QTest::newRow("an added field") << QByteArray(good + "&x=1") << FakeSmsGateway::codeReplyBody(-8);
        // Two numbers in the accepted body go through, but 101 are refused with a shape error.
        QTest::newRow("101 numbers") << QByteArray("Account=shop01&Password=" + digest + "&Phone=" + numbers(101)
                                                   + "&SendTime=&Content=ab")
                                     << FakeSmsGateway::codeReplyBody(-8);
        // The digest is compared case-sensitively: the same hash in upper case is a bad password.
        QTest::newRow("digest in upper case")
            << QByteArray(good).replace(digest, digest.toUpper()) << FakeSmsGateway::codeReplyBody(-1);
        QTest::newRow("unknown account") << QByteArray(good).replace("shop01", "shop02")
                                         << FakeSmsGateway::codeReplyBody(-1);
    }
    void sendBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, reply);
        // A new server and gateway for each row, so the message list and the balance start empty
        // and full.
        LoopbackHttpServer server;
        FakeSmsGateway sms(server);
        sms.addAccount(QStringLiteral("shop01"), QStringLiteral("pass密码"));
        HttpClient http;
        const HttpResponse r = http.post(sms.url() + FakeSmsGateway::sendPath, body);
        QCOMPARE(r.body, reply);
        // An accepted send is the only reply that carries an smsID, so that is what decides
        // whether one message must be recorded.
        const bool accepted = reply.contains("<smsID>");
        QCOMPARE(sms.messages().size(), accepted ? 1 : 0);
        if (accepted) {
            const FakeSmsGateway::Message m = sms.messages().first();
            // One accepted post with two numbers is stored as a single message with both phones,
            // and counting by either number finds it.
            QCOMPARE(m.phones, QStringList({QStringLiteral("13800138000"), QStringLiteral("13900139000")}));
            QCOMPARE(m.content, QStringLiteral("你好 a+b"));
            QCOMPARE(sms.count(QStringLiteral("13900139000"), QStringLiteral("你好 a+b")), 1);
            // The balance starts at 120, as the balance query in onlyFormPostsAreServed shows, and
            // each number costs one: 120 - 2 = 118.
            QCOMPARE(sms.balance(QStringLiteral("shop01")), 118);
        }
    }

    void onlyFormPostsAreServed()
    {
        LoopbackHttpServer server;
        FakeSmsGateway sms(server);
        sms.addAccount(QStringLiteral("shop01"), QStringLiteral("pass密码"));
        HttpClient http;
        // The same fields sent as a GET query string find no route: 404.
        QCOMPARE(http.get(sms.url() + FakeSmsGateway::sendPath + QStringLiteral("?") + QString::fromLatin1(good)).status,
                 404);
        // A correct body sent as text/plain is refused as a shape error, so only form posts are
        // read.
        QCOMPARE(http.post(sms.url() + FakeSmsGateway::sendPath, good, "text/plain").body,
                 FakeSmsGateway::codeReplyBody(-8));
        // The balance query keeps field order too: Account then Password answers 120, and the
        // reverse order gives -8.
        QCOMPARE(http.post(sms.url() + FakeSmsGateway::balancePath, "Account=shop01&Password=" + digest).body,
                 FakeSmsGateway::balanceReply(120));
        QCOMPARE(http.post(sms.url() + FakeSmsGateway::balancePath, "Password=" + digest + "&Account=shop01").body,
                 FakeSmsGateway::codeReplyBody(-8));
        // Neither refused posts nor balance queries record a message.
        QVERIFY(sms.messages().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSmsGateway)
#include "tst_smsgateway.moc"
