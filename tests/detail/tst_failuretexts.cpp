// A call to the marketplace that finds no way through, from the order detail's memo write-back
// or the settings window's shop authorisation, is told to the seller in Chinese: no address, no
// words of the HTTP client. Those go to the program's log, with the address but without the
// session key or the authorisation code.
#include "core/Prompts.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/settings/SecretStore.h"
#include "core/settings/Settings.h"
#include "core/uweb/Top.h"
#include "detail/MemoWriteBack.h"
#include "detail/ShopAuthorisation.h"
#include "support/FakeTopContainer.h"
#include "support/FakeTopGateway.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

using Wire = LoopbackReply::Fault;

const QString nick = QStringLiteral("小店");
const QString appKey = QStringLiteral("21000077");
const QString appSecret = QStringLiteral("secret-of-the-shop");
// The session is long and distinctive so that the log check would find any copy of it.
const QString session = QStringLiteral("6100a0b0c0d0e0f0") + QString(50, QLatin1Char('s'));
const QString authcode = QStringLiteral("code4711");

// Four roads to a marketplace call, each tried against five kinds of failure.
enum class Road { MemoAdd, MemoUpdate, ApiTest, CodeExchange };
enum class Fault { Status500, TimeOut, Dropped, Cut, NoServer };

// One shop with key, sealed secret and sealed session; an order with a memo and one without
// either memo or flag; the gateway and the authorisation container on loopback.
struct Fixture
{
    TempSecretStore keys;
    TestHub t;
    LoopbackHttpServer server;
    FakeTopGateway gateway{server, appKey, appSecret};
    FakeTopContainer container{server, appKey};
    // One client serves every road, including the authorisation.
    HttpClient http{700};
    std::unique_ptr<Settings> settings;

    Fixture()
    {
        // The app secret and the session are stored sealed, so their plain values appear only in
        // memory; the log check confirms they are never written out.
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel, app_key, app_sercet, sys_ini)"
                                         " values (?, 1, ?, ?, ?)"),
                          {nick, appKey, secrets().seal(appSecret), QStringLiteral("top_session=") + secrets().seal(session)});
        TestDatabase::run(QStringLiteral("insert into trades (tid, seller_flag, seller_memo) values"
                                         " ('3001', '1', '旧备注'), ('3002', '0', '')"));
        settings = std::make_unique<Settings>();
        settings->setInstalledPrinters({});
        settings->load();
        gateway.addShop(nick, session);
        gateway.serveMemos();
        container.grant(authcode, session);
        Endpoints::set(Endpoints::TopGateway, gateway.url());
        Endpoints::set(Endpoints::TopContainer, container.host());
        // The API test road uses this session; the code exchange road clears it. The destructor
        // clears these globals so every data row starts alike.
        uweb::topsession = session;
    }
    ~Fixture()
    {
        settings.reset();
        Endpoints::clearOverrides();
        uweb::topappkey.clear();
        uweb::topsecret.clear();
        uweb::topsession.clear();
    }

    qint64 rowOf(const QString &tid) const
    {
        return TestDatabase::value(QStringLiteral("select id from trades where tid=?"), {tid}).toLongLong();
    }
    void run(Road road)
    {
        ShopAuthorisation shop(*settings, http);
        switch (road) {
        // The memo add goes to order 3002, which has neither memo nor flag, with only a flag; the
        // memo update goes to 3001, which has both.
        case Road::MemoAdd: // only a flag on an order without one: the memo add goes first
            MemoWriteBack(settings.get(), http, t.scripted).write(rowOf(QStringLiteral("3002")), QStringLiteral("3002"),
                                                                  QString(), QStringLiteral("3"));
            break;
        case Road::MemoUpdate:
            MemoWriteBack(settings.get(), http, t.scripted).write(rowOf(QStringLiteral("3001")), QStringLiteral("3001"),
                                                                  QStringLiteral("新备注"), QStringLiteral("2"));
            break;
        case Road::ApiTest: shop.apply_api(); break;
        case Road::CodeExchange:
            uweb::topsession.clear(); // a first key: no API test follows the exchange
            shop.act(authcode, true);
            break;
        }
    }
};

} // namespace

Q_DECLARE_METATYPE(Road)
Q_DECLARE_METATYPE(Fault)

class TestFailureTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toldInChinese_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("reason"); // the reason by kind, where the box names one
        // The flag says whether the box names a reason by kind. Roads with fixed text get an empty
        // reason, and the containment check is skipped for them.
        const QList<std::tuple<Road, const char *, bool>> roads{
            {Road::MemoAdd, "memo add", true},
            {Road::MemoUpdate, "memo update", false}, // its fixed text says it all
            {Road::ApiTest, "API test", true},
            {Road::CodeExchange, "code exchange", false},
        };
        const QList<std::tuple<Fault, const char *, const char *>> faults{
            {Fault::Status500, "500", "服务器错误"},   {Fault::TimeOut, "time-out", "连接超时"},
            {Fault::Dropped, "dropped", "连接被断开"}, {Fault::Cut, "cut body", "连接被断开"},
            {Fault::NoServer, "no server", "无法连接服务器"},
        };
        // Four roads times five faults gives 20 rows, named like "memo add, time-out".
        for (const auto &[road, roadName, named] : roads)
            for (const auto &[fault, faultName, reason] : faults)
                QTest::addRow("%s, %s", roadName, faultName)
                    << road << fault << (named ? QString::fromUtf8(reason) : QString());
    }
    void toldInChinese()
    {
        QFETCH(Road, road);
        QFETCH(Fault, fault);
        QFETCH(QString, reason);
        Fixture f;
        const bool container = road == Road::CodeExchange;
        // Each gateway road is spoiled only on its own method: the API test is carried by the
        // address search call.
        const QString method = road == Road::MemoAdd      ? QStringLiteral("taobao.trade.memo.add")
                               : road == Road::MemoUpdate ? QStringLiteral("taobao.trade.memo.update")
                                                          : QStringLiteral("taobao.logistics.address.search");
        const auto spoil = [&](Wire wire) {
            if (container)
                f.server.injectFault(QStringLiteral("/container"), wire, -1);
            else
                f.gateway.injectFault(method, wire, -1);
        };
        switch (fault) {
        case Fault::Status500: spoil(Wire::Status500); break;
        // The server stalls before answering, so the client's time-out ends the call.
        case Fault::TimeOut: spoil(Wire::StallBefore); break;
        case Fault::Dropped: spoil(Wire::DropBefore); break;
        case Fault::Cut: spoil(Wire::CutBody); break;
        case Fault::NoServer:
            if (container)
                Endpoints::set(Endpoints::TopContainer, QStringLiteral("http://127.0.0.1:1"));
            else
                Endpoints::set(Endpoints::TopGateway, QStringLiteral("http://127.0.0.1:1/router/rest"));
            break;
        }

        QString log;
        {
            // The capture is scoped to the run alone, so the checks below read a finished log.
            const LogCapture capture;
            f.run(road);
            log = capture.text();
        }

        // Exactly one box is shown, whatever the road and fault.
        QCOMPARE(f.t.scripted.shown.size(), 1);
        const QString shown = f.t.scripted.shown.first().text;
        if (!reason.isEmpty())
            QVERIFY2(shown.contains(QStringLiteral("（") + reason + QStringLiteral("）")), qPrintable(shown));
        // Chinese only, but for the key's own name in the authorisation's fixed text.
        QString latin = shown;
        latin.remove(QStringLiteral("SessionKey"));
        // Any run of two Latin letters, "127.0", a colon followed by digits, or a slash fails the
        // check; for example "HTTP" or ":1/router". SessionKey is removed first because the
        // authorisation text names it.
        QVERIFY2(!latin.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}|127\\.0|:\\d+|/"))), qPrintable(shown));

        const QString path = container ? QStringLiteral("/container") : QStringLiteral("/router/rest");
        // The log must carry the loopback host and the path that was called.
        QVERIFY2(log.contains(QStringLiteral("127.0.0.1")) && log.contains(path), qPrintable(log));
        // Neither the secrets nor any request signature may reach the log.
        for (const QString &secret : {session, authcode, appSecret, QStringLiteral("sign=")})
            QVERIFY2(!log.contains(secret), qPrintable(log));
    }
};

QTEST_MAIN(TestFailureTexts)
#include "tst_failuretexts.moc"
