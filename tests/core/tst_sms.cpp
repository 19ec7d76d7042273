// The SMS gateway client against the loopback SMS gateway: what goes out byte for byte, what
// is refused before anything goes out, and that no fault leaves a text sent twice or taken
// for sent.
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/text/Reply.h"
#include "core/uweb/Sms.h"
#include "support/ChildRun.h"
#include "support/DeclaredEntities.h"
#include "support/FakeSmsGateway.h"
#include "support/LoopbackHttpServer.h"

#include <QtTest>

#include <functional>
#include <memory>

using namespace uweb;
using Wire = LoopbackReply::Fault;
using Field = SmsSendResult::Field;

using Setup = std::function<void(FakeSmsGateway &)>;
Q_DECLARE_METATYPE(SmsSendResult::Field)
Q_DECLARE_METATYPE(CallFault)
Q_DECLARE_METATYPE(Setup)

namespace {
// The account, password and phone that every test shares. Each Gateway registers exactly this
// pair, and bodiesGoOutByteForByte expects a fixed hex value in the Password field instead of this
// text.
const QString account = QStringLiteral("shop01");
const QString password = QStringLiteral("pass密码");
const QString phone = QStringLiteral("13800138000");

// Each test builds its own Gateway, which points the SMS endpoint at a fresh loopback server. The
// destructor clears the override so that no later test reaches a closed port.
struct Gateway
{
    // The server is held by unique_ptr so that noConnectionWhenTheGatewayIsDown can destroy it
    // while the fake and the endpoint override stay in place. It is declared before sms because
    // members are built in declaration order, and sms is built on *server.
    std::unique_ptr<LoopbackHttpServer> server = std::make_unique<LoopbackHttpServer>();
    FakeSmsGateway sms{*server};

    Gateway()
    {
        sms.addAccount(account, password);
        Endpoints::set(Endpoints::SmsGateway, sms.url());
    }
    ~Gateway() { Endpoints::clearOverrides(); }

    // Counts the calls that reached the fake's send path. Tests use it to prove that a refused
    // input made no call, or that a fault brought no second attempt.
    int sendsArrived() const { return sms.attempts(FakeSmsGateway::sendPath); }
};

// The phone defaults to the shared number, and an empty sendTime is passed through as given.
SmsSendResult send(const QString &content, const QString &to = phone, const QString &sendTime = {})
{
    return smssendResult(account, password, to, content, sendTime);
}

// Builds n distinct 11-digit numbers, each 139 followed by the index zero-padded to eight digits.
// For example, i=5 gives 13900000005, so only the count varies between list tests.
QStringList numbers(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')));
    return out;
}
} // namespace

class TestSms : public QObject
{
    Q_OBJECT

private slots:
    void bodiesGoOutByteForByte()
    {
        Gateway g;
        // The leading blank and the trailing \r\n go out as typed here, yet the count check below
        // finds the text stored without them.
        const SmsSendResult r = smssendResult(account, password, phone, QStringLiteral(" 您的订单已发货，顺丰 SF1234567890\r\n"),
                                              QStringLiteral("20240102030405"));
        QCOMPARE(r.outcome, SmsSendResult::Replied);
        const LoopbackRequest sent = g.server->lastRequest();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, QByteArray("/http/SendSms"));
        // The fields go out in a fixed order: Account, Password, Phone, SendTime, Content. Content
        // is percent-encoded as UTF-8 with a blank written as '+'.
        QCOMPARE(sent.body, QByteArray("Account=shop01&Password=cf01bc7eeceb20caaca1e90309e2a6a9&Phone=13800138000"
                                       "&SendTime=20240102030405&Content=%E6%82%A8%E7%9A%84%E8%AE%A2%E5%8D%95%E5%B7"
                                       "%B2%E5%8F%91%E8%B4%A7%EF%BC%8C%E9%A1%BA%E4%B8%B0+SF1234567890"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(sent.header("Accept"), QByteArray("text/html, */*"));
        QCOMPARE(sent.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
        QCOMPARE(r.response, QStringLiteral("1"));
        // The smsID in the result must equal the id the fake stored for its first message, and the
        // raw reply must be exactly what the fake sent.
        QCOMPARE(r.smsID, g.sms.messages().value(0).smsID);
        QVERIFY(r.accepted());
        QCOMPARE(r.reply, QString::fromUtf8(FakeSmsGateway::sendReply(r.smsID)));
        QCOMPARE(g.sms.count(phone, QStringLiteral("您的订单已发货，顺丰 SF1234567890")), 1);
        QCOMPARE(g.sms.messages().value(0).sendTime, QStringLiteral("20240102030405"));

        // smsbalance returns the reply text as it came; getxml takes the value of its sms element.
        const QString balance = smsbalance(account, password);
        QCOMPARE(g.server->lastRequest().path, QByteArray("/http/GetBalance"));
        QCOMPARE(g.server->lastRequest().body, QByteArray("Account=shop01&Password=cf01bc7eeceb20caaca1e90309e2a6a9"));
        QCOMPARE(getxml(QStringLiteral("sms"), balance), QStringLiteral("119"));
    }

    // A lone letter and a blank-only text are refused while a single Chinese character goes out,
    // so the rule is not a plain count of characters in the trimmed text.
    void contentIsTrimmedAndEncoded_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QByteArray>("field"); // the body's Content field
        QTest::addColumn<QString>("received");
        QTest::newRow("one letter") << QStringLiteral("a") << false << QByteArray() << QString();
        QTest::newRow("blanks only") << QStringLiteral(" \t\r\n") << false << QByteArray() << QString();
        QTest::newRow("one Chinese character")
            << QStringLiteral("中") << true << QByteArray("%E4%B8%AD") << QStringLiteral("中");
        QTest::newRow("blank and plus")
            << QStringLiteral("a b+c") << true << QByteArray("a+b%2Bc") << QStringLiteral("a b+c");
        // The ASCII blanks around the text are dropped while U+3000 stays, so the trimming does
        // not treat the ideographic space as a blank.
        QTest::newRow("ideographic space kept")
            << QStringLiteral(" \u3000好 ") << true << QByteArray("%E3%80%80%E5%A5%BD") << QStringLiteral("\u3000好");
        // The field separators & and = and the escape sign % all go out escaped, so content cannot
        // add a Phone field to the body.
        QTest::newRow("field separators") << QStringLiteral("x&Phone=1=2%") << true
                                          << QByteArray("x%26Phone%3D1%3D2%25") << QStringLiteral("x&Phone=1=2%");
    }
    void contentIsTrimmedAndEncoded()
    {
        QFETCH(QString, content);
        QFETCH(bool, sent);
        QFETCH(QByteArray, field);
        QFETCH(QString, received);
        Gateway g;
        const SmsSendResult r = send(content);
        if (!sent) {
            QCOMPARE(r.outcome, SmsSendResult::NotSent);
            QCOMPARE(r.refused, SmsSendResult::Content);
            QCOMPARE(g.sendsArrived(), 0);
            // smssend, the string-returning form, gives an empty string for the same refused
            // content.
            QCOMPARE(smssend(account, password, phone, content, {}), QString());
            return;
        }
        QCOMPARE(r.outcome, SmsSendResult::Replied);
        QVERIFY(g.server->lastRequest().body.endsWith("&Content=" + field));
        QCOMPARE(g.sms.count(phone, received), 1);
    }

    // Inputs that must not reach the gateway: too short, or able to add a field to the body.
    void refusedInputsSendNothing_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("sendTime");
        QTest::addColumn<SmsSendResult::Field>("refused");
        // 101 numbers, one past the 100 that numberListsAndTheAccountStayInTheirFields shows being
        // accepted.
        const QString hundredOne = numbers(101).join(QLatin1Char(','));
        QTest::newRow("account of 2") << QStringLiteral("ab") << password << phone << QString() << Field::Account;
        QTest::newRow("password of 2") << account << QStringLiteral("pw") << phone << QString() << Field::Password;
        // Each phone row breaks the number differently: a twelfth digit, an appended field, a
        // first digit other than 1, an empty entry after a trailing comma, or too many numbers.
        QTest::newRow("12 digits") << account << password << QStringLiteral("138001380001") << QString()
                                   << Field::Phone;
        QTest::newRow("a field appended") << account << password << QStringLiteral("13800138000&x=1") << QString()
                                          << Field::Phone;
        QTest::newRow("not a mobile") << account << password << QStringLiteral("23800138000") << QString()
                                      << Field::Phone;
        QTest::newRow("trailing comma") << account << password << phone + QLatin1Char(',') << QString()
                                        << Field::Phone;
        QTest::newRow("101 numbers") << account << password << hundredOne << QString() << Field::Phone;
        // The accepted form, used in bodiesGoOutByteForByte, is fourteen digits; dashes, a blank
        // and colons are refused.
        QTest::newRow("time with blanks") << account << password << phone << QStringLiteral("2024-01-02 03:04:05")
                                          << Field::SendTime;
    }
    void refusedInputsSendNothing()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, phone);
        QFETCH(QString, sendTime);
        QFETCH(SmsSendResult::Field, refused);
        Gateway g;
        // The content is fixed and valid, so only the row's field can cause the refusal.
        const SmsSendResult r = smssendResult(account, password, phone, QStringLiteral("您好"), sendTime);
        QCOMPARE(r.outcome, SmsSendResult::NotSent);
        QCOMPARE(r.refused, refused);
        QVERIFY(!r.accepted());
        // requests() covers every path the server saw, so zero means no call of any kind was made.
        QCOMPARE(g.server->requests().size(), 0);
    }

    void numberListsAndTheAccountStayInTheirFields()
    {
        Gateway g;
        const QStringList hundred = numbers(100);
        // All 100 numbers arrive as one message carrying the list in order.
        QCOMPARE(send(QStringLiteral("群发"), hundred.join(QLatin1Char(','))).outcome, SmsSendResult::Replied);
        QCOMPARE(g.sms.messages().value(0).phones, hundred);
        QCOMPARE(g.sms.balance(account), 20);

        // An account with a field in it goes as one encoded field: the gateway finds all five
        // fields in order and simply does not know the account.
        const SmsSendResult r = smssendResult(QStringLiteral("shop01&Phone=13900000000"), password, phone,
                                              QStringLiteral("您好"), {});
        // The gateway got a well-formed body and answered -1, as for any unknown account.
        QCOMPARE(r.outcome, SmsSendResult::Replied);
        QCOMPARE(r.response, QStringLiteral("-1"));
        QVERIFY(g.server->lastRequest().body.startsWith("Account=shop01%26Phone%3D13900000000&Password="));
        // Still one stored message, the group send above; the send under the odd account was not
        // stored.
        QCOMPARE(g.sms.messages().size(), 1);
    }

    void gatewayCodesAreReplies_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("code");
        // The password differs from the registered one only by its dropped last character.
        QTest::newRow("wrong password") << Setup([](FakeSmsGateway &) {}) << QStringLiteral("pass密") << "-1";
        // Registers the shared account again with 0 as the third argument, which the fake answers
        // with -2.
        QTest::newRow("balance too low")
            << Setup([](FakeSmsGateway &f) { f.addAccount(account, password, 0); }) << password << "-2";
        QTest::newRow("disabled") << Setup([](FakeSmsGateway &f) { f.setDisabled(account, true); }) << password
                                  << "-3";
        // The fake's own rules cannot produce -4 here, so the code is injected as a canned reply
        // on the send path.
        QTest::newRow("ip check") << Setup([](FakeSmsGateway &f) {
            f.injectFault(FakeSmsGateway::sendPath, FakeSmsGateway::codeReply(-4));
        }) << password << "-4";
        QTest::newRow("banned word") << Setup([](FakeSmsGateway &f) { f.banWord(QStringLiteral("发票")); })
                                     << password << "-9";
        QTest::newRow("daily limit") << Setup([](FakeSmsGateway &f) { f.setDailyLimit(account, 1); }) << password
                                     << "-10";
    }
    void gatewayCodesAreReplies()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, pass);
        QFETCH(QString, code);
        Gateway g;
        // With a daily limit of 1, one send must be accepted before the setup runs so that the
        // send under test is the second of the day.
        if (code == QLatin1String("-10"))
            QVERIFY(send(QStringLiteral("第一条")).accepted());
        setup(g.sms);
        // Every row sends the text holding the banned word, so only the setup decides which code
        // comes back.
        const SmsSendResult r = smssendResult(account, pass, phone, QStringLiteral("代开发票"), {});
        QCOMPARE(r.outcome, SmsSendResult::Replied);
        QCOMPARE(r.response, code);
        QVERIFY(!r.accepted());
        // smserr gives this text for any code it does not know; each gateway code must map to its
        // own text instead.
        QVERIFY(smserr(r.response) != QStringLiteral("网络连接超时"));
        QCOMPARE(g.sms.count(phone, QStringLiteral("代开发票")), 0);
    }

    // Every fault ends without a reply taken for a result and without the text going out
    // twice. A send before the fault leaves a connection that a client reusing connections
    // would send the failed request on again.
    void faultsNeverTextTwice_data()
    {
        QTest::addColumn<CallFault>("fault");
        QTest::addColumn<bool>("unreadable");
        // Faults that strike before the fake takes the text (500, stall, dropped before) leave it
        // stored zero times; the rest leave it stored once.
        QTest::addColumn<int>("held"); // times the fake holds the text
        QTest::newRow("500") << CallFault(Wire::Status500) << false << 0;
        QTest::newRow("stall") << CallFault(Wire::StallBefore) << false << 0;
        QTest::newRow("reply lost past the time-out") << CallFault(Wire::ReplyLost, 5000) << false << 1;
        QTest::newRow("dropped before") << CallFault(Wire::DropBefore) << false << 0;
        QTest::newRow("dropped after") << CallFault(Wire::DropAfter) << false << 1;
        QTest::newRow("cut body") << CallFault(Wire::CutBody) << false << 1;
        QTest::newRow("malformed") << CallFault(Wire::Malformed) << false << 1;
        QTest::newRow("response not a number") << CallFault() << true << 1;
    }
    void faultsNeverTextTwice()
    {
        QFETCH(CallFault, fault);
        QFETCH(bool, unreadable);
        QFETCH(int, held);
        Gateway g;
        // The first send counts as one arrival, so a total of 2 arrivals means the faulted send
        // was made once and never retried.
        QVERIFY(send(QStringLiteral("先发一条")).accepted());
        g.sms.injectFault(FakeSmsGateway::sendPath, fault);
        if (unreadable)
            g.sms.answerUnreadable();

        const SmsSendResult r = send(QStringLiteral("您的订单已发货"));
        // Every fault gives Unknown, never NotSent or Replied, because the text may or may not
        // have gone out.
        QCOMPARE(r.outcome, SmsSendResult::Unknown);
        QVERIFY(!r.accepted());
        QVERIFY(!r.error.isEmpty());
        // The error text must not carry the start of the Password value that the request body
        // holds.
        QVERIFY(!r.error.contains(QStringLiteral("cfa06f0a")));
        QCOMPARE(g.sendsArrived(), 2);
        QCOMPARE(g.sms.count(phone, QStringLiteral("您的订单已发货")), held);
    }

    // A reply that declares entities is refused before anything is expanded (a reply of 1 MB
    // would build gigabytes in the send step); the text may have gone out, so it stays in doubt.
    void replyDeclaringEntitiesIsRefused()
    {
        Gateway g;
        const QByteArray reply = declaredEntities("<response>", "<a/>", 1000, 345000, "</response>");
        // The reply is over 1,000,000 bytes yet under the client's smsReply body limit, so the
        // refusal must come from the declaration check and not from the size cap.
        QVERIFY(reply.size() > 1000000 && reply.size() < HttpLimits::smsReply.maxBodyBytes);
        g.sms.injectFault(FakeSmsGateway::sendPath, CallFault::answering(reply));
        // Runs the send in a child process with a 60000 time-out, so that a runaway expansion or
        // crash shows up as unfinished or crashed instead of taking down the test run.
        const ChildRun run = runInChild(
            [&] {
                const SmsSendResult r = send(QStringLiteral("您的订单已发货"));
                // The child prints the outcome number, a space and the error text; the parent
                // compares this against Unknown with the expected message.
                return QByteArray::number(r.outcome) + ' ' + r.error.toUtf8();
            },
            60000);
        QVERIFY(run.finished);
        QVERIFY(!run.crashed);
        QCOMPARE(QString::fromUtf8(run.output),
                 QStringLiteral("%1 返回数据异常：不接受文档类型声明（DTD）").arg(int(SmsSendResult::Unknown)));
        // Memory is checked only where ChildRun can measure it; the limit is 100 << 20 bytes, that
        // is 100 MiB.
        if (ChildRun::measuresMemory)
            QVERIFY2(run.peakGrowthBytes < 100LL << 20, qPrintable(QString::number(run.peakGrowthBytes >> 20)));
        // One arrival: the text stays in doubt but is not sent again.
        QCOMPARE(g.sendsArrived(), 1);
    }

    void proxyOfTheEnvironmentIsNotUsed()
    {
        Gateway g;
        // The old value is restored before any QCOMPARE, because a failing compare returns early
        // and would otherwise leave the dead proxy set for later tests.
        const QByteArray before = qgetenv("http_proxy");
        qputenv("http_proxy", "http://127.0.0.1:1"); // nothing listens there
        const SmsSendResult r = send(QStringLiteral("您好"));
        const QString balance = smsbalance(account, password);
        if (before.isEmpty())
            qunsetenv("http_proxy");
        else
            qputenv("http_proxy", before);
        QCOMPARE(r.outcome, SmsSendResult::Replied);
        QVERIFY(!balance.isEmpty());
    }

    void noConnectionWhenTheGatewayIsDown()
    {
        Gateway g;
        // Destroys the server while the endpoint still names its port, so the connection itself
        // fails.
        g.server.reset(); // nothing listens on the port any more
        const SmsSendResult r = send(QStringLiteral("您好"));
        QCOMPARE(r.outcome, SmsSendResult::NoConnection);
        QVERIFY(!r.error.isEmpty());
        // Both string-returning forms give an empty string when no connection can be made.
        QCOMPARE(smssend(account, password, phone, QStringLiteral("您好"), {}), QString());
        QCOMPARE(smsbalance(account, password), QString());
    }

    void balanceAskedFromTwoCharacters()
    {
        Gateway g;
        // Two-character credentials are enough to ask the balance but not to send, so the send and
        // balance checks hold different minimum lengths.
        g.sms.addAccount(QStringLiteral("ab"), QStringLiteral("pw"), 7);
        QCOMPARE(getxml(QStringLiteral("sms"), smsbalance(QStringLiteral("ab"), QStringLiteral("pw"))),
                 QStringLiteral("7"));
        QCOMPARE(smssendResult(QStringLiteral("ab"), QStringLiteral("pw"), phone, QStringLiteral("您好"), {}).refused,
                 SmsSendResult::Account);

        // A wrong password brings a reply with no sms element; its response element holds -1,
        // which smserr maps to the unknown-account text.
        const QString refused = smsbalance(account, QStringLiteral("wrong"));
        QCOMPARE(getxml(QStringLiteral("sms"), refused), QString());
        QCOMPARE(smserr(getxml(QStringLiteral("response"), refused)), QStringLiteral("帐号不存在，请检查用户名或者密码是否正确"));

        g.server->clearRequests();
        // One-character credentials are refused before any request, as the zero request count
        // after clearRequests shows.
        QCOMPARE(smsbalance(QStringLiteral("a"), password), QString());
        QCOMPARE(smsbalance(account, QStringLiteral("p")), QString());
        QCOMPARE(g.server->requests().size(), 0);

        // A 500 on the balance path also gives an empty string.
        g.sms.injectFault(FakeSmsGateway::balancePath, Wire::Status500);
        QCOMPARE(smsbalance(account, password), QString());
    }

    void smserrTable_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("-1") << "-1" << QStringLiteral("帐号不存在，请检查用户名或者密码是否正确");
        QTest::newRow("-2") << "-2" << QStringLiteral("账户余额不足");
        QTest::newRow("-3") << "-3" << QStringLiteral("此帐号被禁用");
        QTest::newRow("-4") << "-4" << QStringLiteral("ip鉴权失败（需要ip校验的场合）");
        QTest::newRow("-8") << "-8"
                            << QStringLiteral("缺少请求参数或参数不正确（请检查用户名，密码，下发号码，下发内容是否为空，"
                                              "或者下发号码数量是否大于100个）");
        QTest::newRow("-9") << "-9" << QStringLiteral("内容不合法（含有非法内容，请检查下发内容）");
        QTest::newRow("-10") << "-10"
                             << QStringLiteral("账户当日发送短信量已经超过允许的每日最大发送量（账户被限制每日发送短信数量的"
                                               "情况有用）");
        // Near misses each fall to the fallback text: a leading blank, a leading zero, an empty
        // string, a positive code, an unlisted negative code and a non-number. So smserr matches
        // codes only as exact strings.
        for (const char *other : {" -1", "-01", "", "1", "-5", "abc"})
            QTest::newRow(qPrintable(QStringLiteral("'%1'").arg(QLatin1String(other))))
                << QString::fromLatin1(other) << QStringLiteral("网络连接超时");
    }
    void smserrTable()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QCOMPARE(smserr(code), text);
    }
};

QTEST_GUILESS_MAIN(TestSms)
#include "tst_sms.moc"
