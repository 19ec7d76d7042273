// The log file as the program writes it, after calls that carry the shop's keys went wrong on the
// way to the marketplace and the SMS gateway: it names the calls and the addresses, never a key,
// secret, session key, SMS password or signature.
#include "core/LogFile.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/settings/Settings.h"
#include "core/settings/SmsAccount.h"
#include "core/ship/ShipmentRecorder.h"
#include "core/uweb/Top.h"
#include "support/FakeSmsGateway.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualStepTimer.h"
#include "support/ScriptedPrompts.h"
#include "support/ShipmentFixture.h"
#include "support/TempSecretStore.h"
#include "support/TestDatabase.h"
#include "sync/MemoSync.h"
#include "sync/SmsSender.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QFile>
#include <QStringEncoder>
#include <QtTest>

using Wire = LoopbackReply::Fault;

namespace {
// Each key, secret and password below is given to the fake gateways and the program, so any of
// them found later in the log file came through the program's own logging.
const QString appKey = QStringLiteral("27182818");
const QString appSecret = QStringLiteral("secret-of-the-shop-31415");
// A 16-character prefix followed by 40 's' characters gives a long session string that cannot turn
// up in the log by chance.
const QString session = QStringLiteral("6100a0b0c0d0e0f0") + QString(40, QLatin1Char('s'));
const QString smsUser = QStringLiteral("shop01");
// The password holds characters outside ASCII, so its GBK bytes, and the MD5 digest built from
// them at the end of the test, differ from its UTF-8 form.
const QString smsPassword = QStringLiteral("pass密码9265");
const QString phone = QStringLiteral("13800138000");

// Adds one smslog row for the shop, with the given text to the fixed phone number; two calls give
// the sender two jobs to work through.
void addSmsJob(const QString &text)
{
    // The text and the phone are bound as values; every other column is fixed.
    TestDatabase::run(QStringLiteral("insert into smslog (sel, seller_nick, intime, msgalert, sendmobil, num, smstype)"
                                     " values (1, '店铺A', '2024-05-06 07:00:00', ?, ?, 1, 1)"),
                      {text, phone});
}
} // namespace

class TestLogSecrets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs failing shipment, memo and SMS calls with the real keys in place, then reads the log
    // file. Each expected failure line and both gateway addresses must be in it. No key, secret,
    // session, SMS password, MD5 digest of that password, received signature, "sign=" or
    // "session=" may be in it, ignoring case.
    void noSecretReachesTheLogFile()
    {
        TestDatabase database;
        TempSecretStore keys;
        ScriptedPrompts prompts;
        LoopbackHttpServer server;
        FakeTopGateway gateway{server, appKey, appSecret};
        FakeSmsGateway sms{server};
        HttpClient http{300};
        QString key, secret, shopSession; // the settings' gateway state, apart from the signer's
        // The settings are built over the three empty strings just declared.
        Settings settings{GatewayState{key, secret, shopSession}};

        addWaybillTemplate(QStringLiteral("圆通"), QStringLiteral("圆通速递"), QStringLiteral("YTO"));
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel) values ('店铺A', 1)"));
        SmsAccount::store(QStringLiteral("店铺A"), smsUser, smsPassword);
        for (const char *tid : {"T1", "T2", "T3"})
            addShipOrder({QString::fromLatin1(tid)});
        settings.setInstalledPrinters({});
        settings.load();
        // These are the same key, secret and session that the fake gateway was given, so the calls
        // are signed and accepted and actually carry the values the log must not show.
        uweb::topappkey = appKey;
        uweb::topsecret = appSecret;
        uweb::topsession = session;
        gateway.setSession(session);
        sms.addAccount(smsUser, smsPassword);
        // The marketplace calls go to the loopback fake; the guard removes the override when the
        // test returns, including an early return from a failed QVERIFY.
        Endpoints::set(Endpoints::TopGateway, gateway.url());
        const auto endpoints = qScopeGuard([] { Endpoints::clearOverrides(); });

        {
            // The block ends before the file is read, so this LogFile object is gone by the time
            // its default path is opened.
            const LogFile log;
            // Shipments: a refused call, and one whose reply never came.
            ShipmentRecorder recorder{settings, http, nullptr};
            const QString send = QStringLiteral("taobao.logistics.online.send");
            // A 500 on the send call must surface as a ShipmentError for T1 and leave an "order
            // T1: " line.
            gateway.injectFault(send, CallFault(Wire::Status500));
            QVERIFY_THROWS_EXCEPTION(ShipmentError,
                                     recorder.confirm(QStringLiteral("T1"), QStringLiteral("YT1"), QStringLiteral("YTO"),
                                                      true, false));
            // The second confirm meets a lost reply instead of a refusal, and must also throw and
            // log under T2.
            gateway.injectFault(send, CallFault(Wire::ReplyLost, 2000));
            QVERIFY_THROWS_EXCEPTION(ShipmentError,
                                     recorder.confirm(QStringLiteral("T2"), QStringLiteral("YT2"), QStringLiteral("YTO"),
                                                      true, false));
            // A memo sync that finds no way through.
            MemoSync memos{http, prompts, nullptr};
            // With -1 the drop hits every trade.get call, so a resent read fails too and the memo
            // sync for T3 ends with a logged failure.
            gateway.injectFault(QStringLiteral("taobao.trade.get"), CallFault(Wire::DropBefore), -1);
            memos.setMemo({QStringLiteral("T3")});
            memos.topatsExecute();

            // SMS: the gateway out of reach, then a send whose reply is lost, then one accepted.
            ManualStepTimer timer;
            SmsSender sender{settings, nullptr, &timer};
            addSmsJob(QStringLiteral("第一条"));
            addSmsJob(QStringLiteral("第二条"));
            // Nothing answers on port 1 of the loopback address, so both sends must come back as
            // Retry and the log must say the gateway cannot be reached.
            Endpoints::set(Endpoints::SmsGateway, QStringLiteral("http://127.0.0.1:1"));
            sender.sms1Click();
            QCOMPARE(sender.mysend(), SmsStep::Retry);
            QCOMPARE(sender.mysend(), SmsStep::Retry);
            Endpoints::set(Endpoints::SmsGateway, sms.url());
            // DropAfter lets the request reach the gateway before dropping the reply, so the
            // sender cannot know the outcome and must report InDoubt ("may have been sent").
            sms.injectFault(FakeSmsGateway::sendPath, CallFault(Wire::DropAfter));
            QCOMPARE(sender.mysend(), SmsStep::InDoubt);
            // The next send is accepted, which must produce the "reached again" line.
            QCOMPARE(sender.mysend(), SmsStep::Accepted);
        }

        QFile file(LogFile::defaultPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(file.readAll());
        for (const QString &line :
             {QStringLiteral("order T1: "), QStringLiteral("order T2: "), QStringLiteral("order T3: memo sync:"),
              QStringLiteral("SMS gateway cannot be reached"), QStringLiteral("may have been sent"),
              QStringLiteral("SMS gateway reached again"), gateway.url(), sms.url()})
            QVERIFY2(log.contains(line), qPrintable(line + QStringLiteral(" is not in the log:\n") + log));

        // The list also catches a signature or session that was written as a query parameter,
        // whatever its value.
        QStringList secrets{appKey, appSecret, session, smsPassword, QStringLiteral("sign="), QStringLiteral("session=")};
        QStringEncoder gbk("GBK");
        // The MD5 is taken over the GBK bytes of the password and added in both lower and upper
        // hex.
        const QByteArray digest = QCryptographicHash::hash(QByteArray(gbk.encode(smsPassword)), QCryptographicHash::Md5).toHex();
        secrets << QString::fromLatin1(digest) << QString::fromLatin1(digest.toUpper());
        int signatures = 0;
        // Each signature the loopback server actually received is added to the forbidden list.
        for (const LoopbackRequest &r : server.requests()) {
            const QString sign = r.params().value(QStringLiteral("sign"));
            if (!sign.isEmpty()) {
                secrets << sign;
                ++signatures;
            }
        }
        // Requiring at least three signed requests keeps the check from passing when no signed
        // call was made.
        QVERIFY(signatures >= 3); // the calls above carried their signatures
        for (const QString &secret : std::as_const(secrets))
            QVERIFY2(!log.contains(secret, Qt::CaseInsensitive), qPrintable(secret + QStringLiteral(" is in the log:\n") + log));
    }
};

QTEST_MAIN(TestLogSecrets)
#include "tst_logsecrets.moc"
