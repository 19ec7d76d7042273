// The program killed outright in the middle of its work: an order download killed at the
// points its progress names, the shipping queue killed inside a merged group's shipment (also
// while the gateway is still applying a send), and the SMS loop killed while a text's reply is
// still out. The
// test runs the fakes; a child (this program started again in child mode) does the work on
// its own copy of the data folder and is killed with SIGKILL. Afterwards the database is
// sound and holds no half order, and running the work again ends as if nothing had happened.
#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/data/Database.h"
#include "core/net/HttpClient.h"
#include "core/net/Endpoints.h"
#include "core/settings/SecretStore.h"
#include "core/settings/Settings.h"
#include "core/settings/SmsAccount.h"
#include "core/ship/ShipmentRecorder.h"
#include "core/uweb/Sms.h"
#include "core/uweb/Top.h"
#include "desk/ShippingQueue.h"
#include "sync/OrderDownload.h"
#include "sync/SmsSender.h"
#include "support/FakeSmsGateway.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualStepTimer.h"
#include "support/SampleOrders.h"
#include "support/ScriptedPrompts.h"
#include "support/ShipmentFixture.h"
#include "support/SteppedClock.h"
#include "support/TempSecretStore.h"
#include "support/TestDatabase.h"
#include "support/TradeFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/types.h>

using Wire = LoopbackReply::Fault;

namespace {

const QString shop = QStringLiteral("示例小店");
const QString smsAccountName = QStringLiteral("shop01");
const QString smsPassword = QStringLiteral("sms密码");
constexpr int orderCount = 2000;
constexpr int pageCount = orderCount / OrderDownload::pageSize;

// What the child is told, through its environment.
namespace env {
const char *const mode = "VANTOREL_CRASH_CHILD"; // "download", "ship" or "sms"
const char *const db = "VANTOREL_CRASH_DB";
const char *const gateway = "VANTOREL_CRASH_GATEWAY";
const char *const session = "VANTOREL_CRASH_SESSION";
const char *const answer = "VANTOREL_CRASH_ANSWER"; // "yes": clear the stored orders first
const char *const hold = "VANTOREL_CRASH_HOLD";     // where to stop and wait for the kill
const char *const key = "VANTOREL_CRASH_KEY";
} // namespace env

QStringList column(const QString &sql)
{
    QSqlQuery q(sql);
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}
int count(const QString &sql) { return TestDatabase::value(sql).toInt(); }
QSet<QString> asSet(const QStringList &list) { return QSet<QString>(list.cbegin(), list.cend()); }

// The child started in a mode with extra environment; its stdout is read line by line.
class Child
{
public:
    Child(const QString &mode, const QMap<QString, QString> &values)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QString::fromLatin1(env::mode), mode);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            e.insert(it.key(), it.value());
        m_process.setProcessEnvironment(e);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setReadChannel(QProcess::StandardOutput);
        m_process.start(QCoreApplication::applicationFilePath(), {});
    }
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Reads until a line equal to `line` came (true) or the child ended or went quiet.
    bool waitFor(const QString &line, int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            while (m_process.canReadLine()) {
                const QString got = QString::fromUtf8(m_process.readLine()).trimmed();
                m_lines << got;
                if (got == line)
                    return true;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(200);
        }
        return false;
    }
    void killHard()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
    }
    bool finishedCleanly(int ms = 120000)
    {
        m_process.waitForFinished(ms);
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    bool killed() const { return m_process.exitStatus() == QProcess::CrashExit; }
    QString output()
    {
        return m_lines.join(QLatin1Char('\n')) + QString::fromUtf8(m_process.readAll())
               + QString::fromUtf8(m_process.readAllStandardError());
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

// The gateway over orders as a seller finds them after a busy week: every order paid, inside
// the download window's default days, with a receiver, so that the default filters return
// them all.
struct Gateway
{
    std::unique_ptr<LoopbackHttpServer> server = std::make_unique<LoopbackHttpServer>();
    FakeTopGateway gateway{*server};
    SampleOrders sample;

    explicit Gateway(const QSqlDatabase &areas)
        : sample({.seed = 2000,
                  .orders = orderCount,
                  .spanDays = 6,
                  .paidPercent = 100,
                  .withoutReceiverName = false,
                  .areas = areas})
    {
        gateway.serveOrders(sample);
    }
    QMap<QString, QString> childEnv(const TestDatabase &db) const
    {
        return {{QString::fromLatin1(env::db), db.file()},
                {QString::fromLatin1(env::gateway), gateway.url()},
                {QString::fromLatin1(env::session), sample.sessionOf(shop)}};
    }
    QSet<QString> tids() const
    {
        QSet<QString> out;
        for (const SampleTrade &t : sample.trades())
            out << t.tid;
        return out;
    }
    QSet<QString> oids() const
    {
        QSet<QString> out;
        for (const SampleTrade &t : sample.trades())
            for (const SampleLine &l : t.lines)
                if (l.title.size() > 2) // shorter titles are only counted in the order's num
                    out << l.oid;
        return out;
    }
};

// The SMS loop of the program with the current shop's account, ticked by hand.
struct SmsLoop
{
    QString appkey, secret, session;
    Settings settings{GatewayState{appkey, secret, session}};
    ManualStepTimer timer;
    SmsSender sender{settings, nullptr, &timer};

    SmsLoop()
    {
        settings.setInstalledPrinters({});
        settings.load();
    }
};

// The shipping queue of the program, ticked by hand, over the gateway client's credentials.
struct ShipRun
{
    QString appkey, secret, session;
    Settings settings{GatewayState{appkey, secret, session}};
    HttpClient http;
    ShipmentRecorder recorder{settings, http, nullptr};
    ManualStepTimer timer;
    ShippingQueue queue;

    ShipRun(int readTimeoutMs, Prompts &ui)
        : http(readTimeoutMs), queue(recorder, settings, ui, nullptr, &timer)
    {
        settings.setInstalledPrinters({});
        settings.load();
    }
};

// What must hold after any kill.
QString soundAfterKill()
{
    if (TestDatabase::value(QStringLiteral("pragma integrity_check")).toString() != QLatin1String("ok"))
        return QStringLiteral("integrity check failed");
    if (count(QStringLiteral("select count(*) from tradelist where tid not in (select tid from trades)")) != 0)
        return QStringLiteral("order lines without their order");
    if (!column(QStringLiteral("select tid from trades group by tid having count(*) > 1")).isEmpty())
        return QStringLiteral("an order stored twice");
    if (!column(QStringLiteral("select oid from tradelist group by oid having count(*) > 1")).isEmpty())
        return QStringLiteral("an order line stored twice");
    return {};
}

} // namespace

class TestCrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void downloadKilled_data();
    void downloadKilled();
    void groupShipmentKilled_data();
    void groupShipmentKilled();
    void smsLoopKilledWithTheReplyOut();
};

void TestCrash::downloadKilled_data()
{
    QTest::addColumn<QString>("hold");
    QTest::addColumn<bool>("yes");      // the killed run answers Yes to clearing the stored orders
    QTest::addColumn<bool>("storedBefore"); // a whole download ran before the killed one
    QTest::newRow("after page 1") << "stored 1" << false << false;
    QTest::newRow("around the clearing") << "cleared" << true << true;
    QTest::newRow("while storing page 5") << "storing 5" << false << false;
    QTest::newRow("while storing page 20") << "storing 20" << false << false;
    QTest::newRow("while storing page 39") << "storing 39" << false << false;
    QTest::newRow("after the last page") << "stored 40" << false << false;
}

void TestCrash::downloadKilled()
{
    QFETCH(QString, hold);
    QFETCH(bool, yes);
    QFETCH(bool, storedBefore);
    TestDatabase db;
    Gateway fake(db.db());
    QMap<QString, QString> values = fake.childEnv(db);

    if (storedBefore) {
        Child whole(QStringLiteral("download"), values);
        QVERIFY2(whole.finishedCleanly(), qPrintable(whole.output()));
        QCOMPARE(count(QStringLiteral("select count(*) from trades")), orderCount);
    }

    values.insert(QString::fromLatin1(env::hold), hold);
    values.insert(QString::fromLatin1(env::answer), yes ? QStringLiteral("yes") : QStringLiteral("no"));
    {
        Child child(QStringLiteral("download"), values);
        QVERIFY2(child.waitFor(QStringLiteral("holding")), qPrintable(child.output()));
        child.killHard();
        QVERIFY(child.killed());
    }
    QCOMPARE(soundAfterKill(), QString());
    // Whole pages only: the batch being stored when the kill came is not there at all, and a
    // clearing cut short cleared nothing.
    const int afterKill = count(QStringLiteral("select count(*) from trades"));
    const int page = hold.section(QLatin1Char(' '), 1).toInt();
    QCOMPARE(afterKill % OrderDownload::pageSize, 0);
    if (hold.startsWith(QLatin1String("stored ")))
        QVERIFY(afterKill >= page * OrderDownload::pageSize);
    else if (hold.startsWith(QLatin1String("storing ")))
        QVERIFY(afterKill <= (page - 1) * OrderDownload::pageSize);
    else
        QCOMPARE(afterKill, orderCount);

    // A page the killed run fetched ahead may be left in the folder, and the gateway's data may
    // have moved on since: such a file is never stored.
    const QString stale = QStringLiteral("3100000000000099");
    QFile leftover(db.dataDir().file(QStringLiteral("tmp7.xml")));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.write(FakeTopGateway::tradesSoldReply({fixtureTrade(stale, fake.sample.now())}, 1, downloadFieldList()));
    leftover.close();

    Child again(QStringLiteral("download"), fake.childEnv(db));
    QVERIFY2(again.finishedCleanly(), qPrintable(again.output()));
    QCOMPARE(soundAfterKill(), QString());
    QCOMPARE(asSet(column(QStringLiteral("select tid from trades"))), fake.tids());
    QCOMPARE(count(QStringLiteral("select count(*) from trades")), orderCount);
    QCOMPARE(asSet(column(QStringLiteral("select oid from tradelist"))), fake.oids());
    QCOMPARE(count(QStringLiteral("select count(*) from tradelist")), int(fake.oids().size()));
    QVERIFY(QDir(db.dataDir().path()).entryList({QStringLiteral("tmp*.xml")}, QDir::Files).isEmpty());
}

void TestCrash::groupShipmentKilled_data()
{
    QTest::addColumn<QString>("hold");
    QTest::addColumn<QString>("lost"); // the order whose send is out when the kill comes
    QTest::addColumn<bool>("late");    // the gateway took that send and applies it 30 s later
    QTest::newRow("with the master's send out") << "" << "M1" << false;
    QTest::newRow("after the master is recorded") << "master" << "" << false;
    QTest::newRow("with a member's send out") << "" << "M2" << false;
    QTest::newRow("with the master's send applied late") << "" << "M1" << true;
    QTest::newRow("with a member's send applied late") << "" << "M2" << true;
}

// A merged group of three queued by 批量发货 and killed inside its shipment: after the restart
// 批量发货 again ships each order of the group exactly once, all with the master's number; a
// send the gateway is still applying is waited for, not made again.
void TestCrash::groupShipmentKilled()
{
    QFETCH(QString, hold);
    QFETCH(QString, lost);
    QFETCH(bool, late);
    TestDatabase db;
    LoopbackHttpServer server;
    FakeTopGateway gateway(server);
    const QString session = QStringLiteral("61000000000ab");
    gateway.setSession(session);
    addWaybillTemplate(QStringLiteral("圆通"), QStringLiteral("圆通速递"), QStringLiteral("YTO"));
    addShipOrder({QStringLiteral("M1"), QStringLiteral("圆通"), QStringLiteral("YT00001")});
    TestDatabase::run(QStringLiteral("update trades set sends=1 where tid='M1'"));
    for (const QString &member : {QStringLiteral("M2"), QStringLiteral("M3")}) {
        addShipOrder({member, QStringLiteral("圆通"), QString()});
        TestDatabase::run(QStringLiteral("update trades set mgcell='M1', alprintstatus=0 where tid=?"), {member});
    }
    const QString send = QStringLiteral("taobao.logistics.offline.send");
    if (!lost.isEmpty())
        gateway.injectFault(send, late ? CallFault::appliesLate(30, 60000) : CallFault(Wire::ReplyLost, 60000), 1,
                            {{QStringLiteral("tid"), lost}});
    {
        Child child(QStringLiteral("ship"), {{QString::fromLatin1(env::db), db.file()},
                                              {QString::fromLatin1(env::gateway), gateway.url()},
                                              {QString::fromLatin1(env::session), session},
                                              {QString::fromLatin1(env::hold), hold}});
        if (lost.isEmpty()) {
            QVERIFY2(child.waitFor(QStringLiteral("holding")), qPrintable(child.output()));
        } else {
            // The gateway has done the send and holds its reply back.
            const int arrival = lost == QLatin1String("M1") ? 1 : 2;
            QTRY_COMPARE_WITH_TIMEOUT(gateway.attempts(send), arrival, 30000);
        }
        child.killHard();
        QVERIFY(child.killed());
    }
    QCOMPARE(TestDatabase::value(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));

    Endpoints::set(Endpoints::TopGateway, gateway.url());
    uweb::topappkey = QStringLiteral("12345678");
    uweb::topsecret = QStringLiteral("secret");
    uweb::topsession = session;
    // From here the program and the gateway keep one clock, 2 s a tick, as the queue's timer.
    SteppedClock clock;
    ScriptedPrompts ui;
    ShipRun next(2000, ui);
    next.queue.queue();
    int ticks = 0;
    for (; ticks < 500 && next.timer.fire(); ++ticks)
        clock.advance(2);
    QVERIFY(ticks > 0 && ticks < 500);
    if (late)
        QVERIFY(ticks > 10); // it waited for the send to land
    Endpoints::clearOverrides();

    QStringList sent;
    for (const FakeTopGateway::Shipment &s : gateway.shipments())
        sent << s.tid + QLatin1Char(' ') + s.outSid;
    sent.sort();
    QCOMPARE(sent, (QStringList{"M1 YT00001", "M2 YT00001", "M3 YT00001"}));
    QCOMPARE(count(QStringLiteral("select count(*) from trades where sendstaus=1 and status='已发货'")), 3);
    QCOMPARE(count(QStringLiteral("select count(*) from sendjournal")), 0);
    QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.texts().join(QLatin1Char('\n'))));
}

// Killed after the job was marked as handed over and the gateway took the text, before its
// reply came back: after the restart "执行任务" sends the other job and never this one again.
void TestCrash::smsLoopKilledWithTheReplyOut()
{
    TestDatabase db;
    TempSecretStore keys;
    LoopbackHttpServer server;
    FakeSmsGateway sms(server);
    sms.addAccount(smsAccountName, smsPassword);
    TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel) values (?, 1)"), {shop});
    SmsAccount::store(shop, smsAccountName, smsPassword);
    const QStringList phones{QStringLiteral("13900000001"), QStringLiteral("13900000002")};
    for (const QString &phone : phones)
        TestDatabase::run(QStringLiteral("insert into smslog (sel, seller_nick, intime, msgalert, sendmobil, num,"
                                         " smstype) values (1, ?, '2024-05-20 11:00:00', '包裹已发出', ?, 1, 1)"),
                          {shop, phone});
    sms.injectFault(FakeSmsGateway::sendPath, CallFault(Wire::ReplyLost, 60000));

    {
        Child child(QStringLiteral("sms"), {{QString::fromLatin1(env::db), db.file()},
                                            {QString::fromLatin1(env::gateway), sms.url()},
                                            {QString::fromLatin1(env::key), keys.keyFile()}});
        QVERIFY2(child.waitFor(QStringLiteral("sending")), qPrintable(child.output()));
        QTRY_COMPARE_WITH_TIMEOUT(sms.messages().size(), 1, 20000);
        child.killHard();
        QVERIFY(child.killed());
    }
    QCOMPARE(TestDatabase::value(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));

    Endpoints::set(Endpoints::SmsGateway, sms.url());
    SmsLoop restarted;
    restarted.sender.sms1Click();
    QVERIFY(restarted.timer.runOut() >= 0);
    Endpoints::clearOverrides();

    QCOMPARE(sms.count(phones.first(), QStringLiteral("包裹已发出")), 1);
    QCOMPARE(sms.count(phones.last(), QStringLiteral("包裹已发出")), 1);
    QCOMPARE(sms.attempts(FakeSmsGateway::sendPath), 2);
    QCOMPARE(count(QStringLiteral("select count(*) from smslog where send=0")), 0);
    QCOMPARE(TestDatabase::value(QStringLiteral("select ctfaq from smslog where sendmobil=?"), {phones.first()})
                 .toString(),
             SmsSender::inDoubtText());
}

// ---- the child ----

namespace {

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
[[noreturn]] void holdForTheKill()
{
    say("holding");
    QThread::sleep(120);
    std::_Exit(4); // never killed: the parent's test fails
}

// Prompts that answer the clearing question as told and print what they show.
class ChildPrompts final : public Prompts
{
public:
    explicit ChildPrompts(bool yes, bool holdAfterAnswer) : m_yes(yes), m_hold(holdAfterAnswer) {}
    void notice(const QString &text, const QString &) override { say(qPrintable(QStringLiteral("shown ") + text)); }
    bool yesNo(const QString &, const QString &) override
    {
        // Stopped in the clearing itself: its commit holds the child.
        s_holdOnCommit = m_yes && m_hold;
        return m_yes;
    }
    static inline bool s_holdOnCommit = false;

private:
    bool m_yes;
    bool m_hold;
};

// Pages are committed in batches; the orders inserted so far say which page is being stored.
int tradeInserts = 0;
int holdAtInsert = 0; // hold at this insert into trades: inside the page's uncommitted batch

void onRowChange(void *, int op, const char *, const char *table, sqlite3_int64)
{
    if (op == SQLITE_INSERT && qstrcmp(table, "trades") == 0 && ++tradeInserts == holdAtInsert)
        holdForTheKill();
}

int onCommit(void *)
{
    if (ChildPrompts::s_holdOnCommit)
        holdForTheKill();
    return 0;
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        qFatal("child: no SQLite handle");
    return *static_cast<sqlite3 *const *>(v.constData());
}

void openChildDatabase()
{
    QString error;
    const QString file = qEnvironmentVariable(env::db);
    if (!Database::openConnection(QString::fromLatin1(QSqlDatabase::defaultConnection), file, &error))
        qFatal("child: %s", qPrintable(error));
    Paths::setDataDir(QFileInfo(file).absolutePath());
}

// An order download as the window starts it with its default filters.
int runDownloadChild()
{
    openChildDatabase();
    Endpoints::set(Endpoints::TopGateway, qEnvironmentVariable(env::gateway));
    uweb::topappkey = QStringLiteral("12345678");
    uweb::topsecret = QStringLiteral("secret");
    uweb::topsession = qEnvironmentVariable(env::session);

    const QString hold = qEnvironmentVariable(env::hold);
    const bool yes = qEnvironmentVariable(env::answer) == QLatin1String("yes");
    int holdAfterStoring = 0;
    if (hold.startsWith(QLatin1String("storing ")))
        holdAtInsert = (hold.mid(8).toInt() - 1) * OrderDownload::pageSize + 10;
    else if (hold.startsWith(QLatin1String("stored ")))
        holdAfterStoring = hold.mid(7).toInt();
    ChildPrompts ui(yes, hold == QLatin1String("cleared"));
    sqlite3 *handle = handleOf(QSqlDatabase::database());
    sqlite3_update_hook(handle, onRowChange, nullptr);
    sqlite3_commit_hook(handle, onCommit, nullptr);

    OrderDownload download(ui, nullptr);
    // Called once a batch of pages is committed.
    download.hooks.repaint = [&] {
        say(qPrintable(QStringLiteral("committed %1").arg(tradeInserts)));
        if (holdAfterStoring > 0 && tradeInserts >= holdAfterStoring * OrderDownload::pageSize)
            holdForTheKill();
    };
    const QDate today = QDate::currentDate();
    DownloadFilter filter;
    filter.start = QDateTime(today.addDays(-7), QTime(0, 0, 1));
    filter.end = QDateTime(today, QTime(23, 59, 59));
    const OrderDownload::Result r = download.run(filter);
    say(qPrintable(QStringLiteral("pages %1, incomplete %2").arg(r.pages).arg(r.incomplete.size())));
    return r.ran && r.incomplete.isEmpty() && r.pages == pageCount ? 0 : 2;
}

// 批量发货 over the group as the page starts it, then its ticks: held after the first (the
// master's), or run until the kill comes inside a send whose reply the gateway holds back.
int runShipChild()
{
    openChildDatabase();
    Endpoints::set(Endpoints::TopGateway, qEnvironmentVariable(env::gateway));
    uweb::topappkey = QStringLiteral("12345678");
    uweb::topsecret = QStringLiteral("secret");
    uweb::topsession = qEnvironmentVariable(env::session);
    ChildPrompts ui(false, false);
    ShipRun run(120000, ui);
    run.queue.queue();
    if (qEnvironmentVariable(env::hold) == QLatin1String("master")) {
        run.timer.fire();
        holdForTheKill();
    }
    run.timer.runOut();
    return 6; // never killed: the parent's test fails
}

// One step of the SMS loop, waiting for the reply as long as it takes.
int runSmsChild()
{
    openChildDatabase();
    SecretStore keys(qEnvironmentVariable(env::key));
    SecretStore::install(&keys);
    Endpoints::set(Endpoints::SmsGateway, qEnvironmentVariable(env::gateway));
    uweb::smsHttp().setReadTimeout(120000);
    SmsLoop loop;
    loop.sender.setGateway([](const QString &a, const QString &p, const QString &phone, const QString &content,
                         const QString &sendTime) {
        say("sending");
        return uweb::smssendResult(a, p, phone, content, sendTime);
    });
    loop.sender.sms1Click();
    loop.sender.mysend();
    return 5; // the reply came: the parent's test fails
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = qEnvironmentVariable(env::mode);
    if (mode == QLatin1String("download"))
        return runDownloadChild();
    if (mode == QLatin1String("sms"))
        return runSmsChild();
    if (mode == QLatin1String("ship"))
        return runShipChild();
    TestCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash.moc"
