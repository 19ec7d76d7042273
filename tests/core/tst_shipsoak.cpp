#include "core/net/Endpoints.h"
#include "core/settings/Settings.h"
#include "core/ship/ShipmentRecorder.h"
#include "core/uweb/Top.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/ShipmentFixture.h"
#include "support/SteppedClock.h"
#include "support/TempSecretStore.h"
#include "support/TestDatabase.h"

#include <QtTest>

// 200 orders confirmed while a third of the gateway calls fail in every way a single call
// can fail, each retried until settled, rounds half a minute apart: every order must be
// shipped exactly once and recorded with the number the gateway got.
class TestShipSoak : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyOrderShippedOnce()
    {
        SteppedClock clock;
        TestDatabase database;
        TempSecretStore keys;
        LoopbackHttpServer server;
        FakeTopGateway gateway(server);
        Endpoints::set(Endpoints::TopGateway, gateway.url());
        uweb::topappkey = QStringLiteral("12345678");
        uweb::topsecret = QStringLiteral("secret");
        uweb::topsession = QStringLiteral("61000000000ab");
        HttpClient http(150);
        QString appkey, secret, session;
        Settings settings(GatewayState{appkey, secret, session});
        ShipmentRecorder recorder(settings, http, nullptr);
        ShipmentSoak soak(gateway, 20240102, 1500);
        QStringList pending = soak.seedOrders(200);
        const QStringList all = pending;

        QRandomGenerator rng(7);
        QHash<QString, int> attempts;
        int rounds = 0;
        while (!pending.isEmpty() && ++rounds <= 30) {
            // Round by round like the shipping queue: an order in doubt waits for the next round.
            for (const QString &tid : QStringList(pending)) {
                const int n = ++attempts[tid];
                try {
                    // Each retry may carry another number, as a retyped one would: the record must
                    // keep the one that really went out.
                    const ShipResult r = recorder.confirm(tid, tid + QStringLiteral("-%1").arg(n), QStringLiteral("YTO"),
                                                          rng.bounded(2) == 1, rng.bounded(4) == 0);
                    QVERIFY2(r.outcome != ShipOutcome::NotWaiting && r.outcome != ShipOutcome::Busy,
                             qPrintable(r.message));
                    // Refused here is the gateway's error reply (call limit): the operator tries again.
                    if (r.outcome == ShipOutcome::Shipped)
                        pending.removeOne(tid);
                } catch (const ShipmentError &) {
                    // No way through: the next round tries again.
                }
            }
            clock.advance(30); // a send in doubt may go again once the settle time has passed
        }
        QVERIFY2(pending.isEmpty(), qPrintable(pending.join(QLatin1Char(' '))));
        const QString wrong = soak.verify(all);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        qInfo("%d gateway calls, %d met a fault, %d rounds", soak.calls(), soak.faultsMet(), rounds);
        QVERIFY(soak.faultsMet() * 4 > soak.calls()); // a third of the calls, give or take
        Endpoints::clearOverrides();
    }
};

QTEST_GUILESS_MAIN(TestShipSoak)
#include "tst_shipsoak.moc"
