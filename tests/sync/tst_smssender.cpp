// The SMS send loop against the loopback SMS gateway: what each job becomes, that no fault
// and no crash texts a buyer twice, and the job list's filters.
#include "core/Clock.h"
#include "core/data/Database.h"
#include "core/data/SqlRun.h"
#include "core/net/Endpoints.h"
#include "core/settings/SecretStore.h"
#include "core/settings/Settings.h"
#include "core/settings/SmsAccount.h"
#include "core/uweb/Sms.h"
#include "core/text/Text.h"
#include "sync/SmsJobFilters.h"
#include "sync/SmsSender.h"
#include "support/FakeSmsGateway.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualStepTimer.h"
#include "support/ScriptedPrompts.h"
#include "support/TempSecretStore.h"
#include "support/TestDatabase.h"

#include <QHash>
#include <QProcess>
#include <QSet>
#include <QtTest>

#include <csignal>
#include <memory>

using Wire = LoopbackReply::Fault;
// Registers CallFault with Qt's meta-type system, which the data-driven fault tests need so that
// QTest::addColumn<CallFault> and QFETCH can carry it.
Q_DECLARE_METATYPE(CallFault)

namespace {
// The account the fake gateway accepts. Fixture stores it for 店铺A with spaces around it, and
// sms1Click still reports "shop01", so the stored name is trimmed before use.
const QString account = QStringLiteral("shop01");
// Registered both in the secret store and on the fake gateway, so the two must match for any send
// to be taken. It mixes ASCII and Chinese characters.
const QString password = QStringLiteral("pass密码");
const QString phone = QStringLiteral("13800138000");
// What a job whose send may have reached the phone shows in the failed view.
const QString inDoubt = SmsSender::inDoubtText();
// Every stamp the loop writes comes from FixedClock, so dotime can be compared with this exact
// text.
const QString fixedNow = QStringLiteral("2024-05-06 07:08:09");

// Installed through Clock::install in Fixture's constructor and removed in its destructor, so the
// time only holds while a Fixture lives.
class FixedClock : public Clock
{
public:
    QDateTime now() const override { return uweb::parseDateTimeText(fixedNow); }
};

// A job's row as the loop leaves it.
struct Row
{
    bool send = false;
    bool faq = false;
    QVariant ctfaq;
    QVariant dotime;
    QVariant smsid;
};
// Reads one smslog row into a Row. qFatal ends the whole test process when the id is missing,
// rather than failing a single check.
Row row(qint64 id)
{
    QSqlQuery q = sqlRun(QStringLiteral("select send, faq, ctfaq, dotime, smsid from smslog where id=?"), {id});
    // An id that is not in the table yields no row here.
    if (!q.next())
        qFatal("no job %lld", id);
    return {q.value(0).toBool(), q.value(1).toBool(), q.value(2), q.value(3), q.value(4)};
}

// Inserts a job for shop 店铺A with a fixed intime and num 1, and returns the new row id from
// lastInsertId. A null sendTime leaves the send time empty, and such a job goes out with an empty
// time.
qint64 addJob(const QString &number, const QString &text, bool selected = true, const QVariant &sendTime = {},
              int type = 1)
{
    // The columns the loop later sets (send, faq, ctfaq, dotime, smsid) are not written here, so a
    // new job starts in the state waiting() checks for.
    return sqlRun(QStringLiteral("insert into smslog (sel, seller_nick, intime, msgalert, sendmobil, num, smstype,"
                                 " sendtime) values (?, '店铺A', '2024-05-06 07:00:00', ?, ?, 1, ?, ?)"),
                  {selected, text, number, type, sendTime})
        .lastInsertId()
        .toLongLong();
}

// Counts jobs matching a raw WHERE fragment, so view filters can be measured as the database reads
// them. An empty fragment would leave "where " dangling, which is why callers pass "1=1" for every
// row.
int count(const QString &where)
{
    return TestDatabase::value(QStringLiteral("select count(*) from smslog where ") + where).toInt();
}

// Shop 店铺A current with its SMS account on the fake gateway; 店铺B current has none.
struct Fixture
{
    TestDatabase database;
    TempSecretStore keys;
    ScriptedPrompts prompts;
    FixedClock clock;
    // Held by unique_ptr so restartGateway can replace it. It is declared before sms, which takes
    // a reference to it, so members are destroyed sms first and server second.
    std::unique_ptr<LoopbackHttpServer> server = std::make_unique<LoopbackHttpServer>();
    std::unique_ptr<FakeSmsGateway> sms = std::make_unique<FakeSmsGateway>(*server);
    QString appkey, secret, session;
    Settings settings{GatewayState{appkey, secret, session}};
    ManualStepTimer timer;
    // Built after settings and timer, which it is given. Steps only run when a test drives the
    // ManualStepTimer or calls mysend, so each test chooses exactly how many steps happen.
    SmsSender sender{settings, nullptr, &timer};

    // Shop 店铺A is stored with sel=1 and 店铺B with sel=0. settings.load() comes after the account is
    // stored, so the loaded settings see it. The gateway endpoint is pointed at the fake before
    // any send.
    Fixture()
    {
        Clock::install(&clock);
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel) values ('店铺A', 1)"));
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel) values ('店铺B', 0)"));
        SmsAccount::store(QStringLiteral("店铺A"), QStringLiteral(" shop01 "), password);
        settings.setInstalledPrinters({});
        settings.load();
        sms->addAccount(account, password);
        Endpoints::set(Endpoints::SmsGateway, sms->url());
    }
    // Undoes the process-wide endpoint override and clock, so the next test, which builds its own
    // Fixture, starts clean.
    ~Fixture()
    {
        Endpoints::clearOverrides();
        Clock::install(nullptr);
    }

    // "执行任务" and every tick until the loop stops; false when it does not stop.
    bool run()
    {
        sender.sms1Click();
        return timer.runOut() >= 0;
    }
    // Counts every request that reached the fake's send path, whether it was taken, refused or hit
    // an injected fault.
    int arrived() const { return sms->attempts(FakeSmsGateway::sendPath); }
    // A fresh gateway (the same account) on a new port: the old one stopped, the new one started.
    void restartGateway()
    {
        // The gateway is destroyed before its server, because it refers to the server. The
        // endpoint is set again because the new server listens on a different URL.
        sms.reset();
        server = std::make_unique<LoopbackHttpServer>();
        sms = std::make_unique<FakeSmsGateway>(*server);
        sms->addAccount(account, password);
        Endpoints::set(Endpoints::SmsGateway, sms->url());
    }
};

// Taken by the gateway: sent and acknowledged, with no error text.
bool accepted(const Row &r) { return r.send && r.faq && r.ctfaq.toString().isEmpty(); }
// Sent but unacknowledged, with the in-doubt text as its error. Such a job is never sent again.
bool setAside(const Row &r) { return r.send && !r.faq && r.ctfaq.toString() == inDoubt; }
// Untouched by the loop. ctfaq and dotime must still be null, not merely empty, which is why Row
// keeps them as QVariant.
bool waiting(const Row &r) { return !r.send && !r.faq && r.ctfaq.isNull() && r.dotime.isNull(); }
} // namespace

class TestSmsSender : public QObject
{
    Q_OBJECT

private slots:
    // A job that is not selected and a job already accepted are both ignored. The first step finds
    // nothing to send and stops without a request or a prompt.
    void nothingToSendStopsAtTheFirstStep()
    {
        Fixture f;
        addJob(phone, QStringLiteral("未选中"), false);
        const qint64 sent = addJob(phone, QStringLiteral("已发送"));
        TestDatabase::run(QStringLiteral("update smslog set send=1, faq=1, ctfaq='' where id=?"), {sent});
        f.sender.sms1Click();
        // sms1Click only starts the timer. The step that looks for work runs when mysend is
        // called.
        QVERIFY(f.timer.isActive());
        QCOMPARE(f.sender.smsaccount(), account);
        // A single step returns Idle and stops the timer when there is no job.
        QCOMPARE(f.sender.mysend(), SmsStep::Idle);
        QVERIFY(!f.timer.isActive());
        QCOMPARE(f.arrived(), 0);
        QVERIFY(f.prompts.shown.isEmpty());
    }

    // Number, text and time are trimmed; a send time goes out in 14 digits, none as empty.
    void jobsGoOutOnceAndAreRecorded()
    {
        // Two jobs: one with padded number, text and time, one with no time. They arrive in insert
        // order, which is what the got.at(0)/at(1) checks rely on.
        Fixture f;
        const qint64 later = addJob(QStringLiteral(" 13800138000 "), QStringLiteral(" 明天到货\r\n"), true,
                                    QStringLiteral(" 2024-01-02 03:04:05 "));
        const qint64 now = addJob(QStringLiteral("13900139000"), QStringLiteral("已发货"));
        QVERIFY(f.run());
        const QList<FakeSmsGateway::Message> got = f.sms->messages();
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0).phones, QStringList{phone});
        QCOMPARE(got.at(0).content, QStringLiteral("明天到货"));
        // " 2024-01-02 03:04:05 " is trimmed and reduced to its digits, giving 20240102030405.
        QCOMPARE(got.at(0).sendTime, QStringLiteral("20240102030405"));
        QCOMPARE(got.at(1).sendTime, QString());
        for (int i = 0; i < 2; ++i) {
            const Row r = row(i == 0 ? later : now);
            QVERIFY(accepted(r));
            QCOMPARE(r.dotime.toString(), fixedNow);
            // Each row keeps the id the gateway returned for its own message, matched by arrival
            // order.
            QCOMPARE(r.smsid.toString(), got.at(i).smsID);
        }
        // The accepted rows now have send set, so the loop skips them. arrived stays at 2.
        QVERIFY(f.run()); // a second run finds nothing to send
        QCOMPARE(f.arrived(), 2);
    }

    // A refusal from the gateway is stored on the job and does not stop the loop.
    void gatewayRefusalIsStoredAndTheLoopGoesOn()
    {
        Fixture f;
        // Registering the account again with 1 lets the fake take the first text and refuse the
        // second with the text checked below.
        f.sms->addAccount(account, password, 1);
        const qint64 first = addJob(phone, QStringLiteral("第一条"));
        const qint64 second = addJob(phone, QStringLiteral("第二条"));
        QVERIFY(f.run());
        QVERIFY(accepted(row(first)));
        const Row r = row(second);
        QVERIFY(r.send && !r.faq);
        QCOMPARE(r.ctfaq.toString(), QStringLiteral("账户余额不足"));
        QCOMPARE(r.smsid.toString(), QString()); // the refusal carries no id
        // Both jobs reached the gateway. The refused one counts as an arrival even though the
        // gateway kept nothing.
        QCOMPARE(f.arrived(), 2);
        QVERIFY(f.prompts.shown.isEmpty());
    }

    // A send whose fate the client cannot know is set aside, never sent again, and the
    // next job goes on.
    void faultsSetTheJobAside_data()
    {
        QTest::addColumn<CallFault>("fault");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<int>("held"); // times the fake holds the text
        // The held column is what the fake reports for the failing text. It is 1 where the fault
        // struck after the gateway took the text and 0 where it struck before, yet the job is set
        // aside in both cases.
        QTest::newRow("reply lost") << CallFault(Wire::ReplyLost, 3000) << false << 1;
        QTest::newRow("dropped after") << CallFault(Wire::DropAfter) << false << 1;
        QTest::newRow("500") << CallFault(Wire::Status500) << false << 0;
        QTest::newRow("malformed") << CallFault(Wire::Malformed) << false << 1;
        QTest::newRow("cut body") << CallFault(Wire::CutBody) << false << 1;
        QTest::newRow("response abc") << CallFault() << true << 1;
        QTest::newRow("dropped before") << CallFault(Wire::DropBefore) << false << 0;
        QTest::newRow("stalled") << CallFault(Wire::StallBefore) << false << 0;
    }
    // Runs each fault row against the first of two jobs. The second job must still be accepted, so
    // one in-doubt send never blocks the queue.
    void faultsSetTheJobAside()
    {
        QFETCH(CallFault, fault);
        QFETCH(bool, unreadable);
        QFETCH(int, held);
        Fixture f;
        const qint64 hit = addJob(phone, QStringLiteral("出错的那条"));
        const qint64 next = addJob(phone, QStringLiteral("下一条"));
        f.sms->injectFault(FakeSmsGateway::sendPath, fault);
        if (unreadable)
            f.sms->answerUnreadable();
        QVERIFY(f.run());
        const Row r = row(hit);
        QVERIFY(setAside(r));
        QCOMPARE(r.dotime.toString(), fixedNow);
        QVERIFY(accepted(row(next)));
        // Whatever the fault, the buyer's number holds the failing text at most as many times as
        // the held column says.
        QCOMPARE(f.sms->count(phone, QStringLiteral("出错的那条")), held);
        QCOMPARE(f.arrived(), 2);
        QVERIFY(f.prompts.shown.isEmpty());

        // Selected again and run again: a job set aside stays aside.
        smsSelectAll(true, QString());
        QVERIFY(f.run());
        QCOMPARE(f.arrived(), 2);
        // The set-aside job stays in the refused view, because faq is false and ctfaq is not null.
        QCOMPARE(count(smsViewFilter(3)), 1);
    }

    // The loop keeps trying; the log says so once when the outage begins and once when it ends.
    void unreachableGatewayKeepsTheJobWaiting()
    {
        // With the server gone, every step retries and the job stays waiting. The log reports the
        // outage once, on the first failure, and once again when it ends.
        Fixture f;
        const qint64 id = addJob(phone, QStringLiteral("稍后再发"));
        const QString gateway = f.sms->url();
        f.server.reset(); // nothing listens any more
        const LogCapture log;
        f.sender.sms1Click();
        // Each mysend call is one failed attempt. Together with the one after the restart of the
        // loop, this makes four attempts, the number the recovery line reports.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.sender.mysend(), SmsStep::Retry);
        QVERIFY(f.timer.isActive());
        QVERIFY(waiting(row(id)));
        f.sender.SpeedButton2Click(); // "中止任务"
        QVERIFY(!f.timer.isActive());
        // Stopping and starting again does not open a new outage in the log.
        f.sender.sms1Click(); // started again while the gateway is still down: the same outage
        QCOMPARE(f.sender.mysend(), SmsStep::Retry);
        f.sender.SpeedButton2Click();
        const QStringList down = log.text().split(QLatin1Char('\n'));
        // Exactly one log line for the whole outage, even across the stop and the new start.
        QCOMPARE(down.size(), 1);
        QVERIFY2(down.first().startsWith(QStringLiteral("SMS gateway cannot be reached")), qPrintable(down.first()));
        QVERIFY2(down.first().contains(gateway), qPrintable(down.first()));

        f.restartGateway();
        QVERIFY(f.run());
        QVERIFY(accepted(row(id)));
        QCOMPARE(f.sms->count(phone, QStringLiteral("稍后再发")), 1);
        // The first line is the outage notice. The only other line is the recovery, counting 3 + 1
        // = 4 failed attempts.
        QCOMPARE(log.text().split(QLatin1Char('\n')).mid(1),
                 QStringList{QStringLiteral("SMS gateway reached again after 4 failed attempts")});
    }

    // Jobs rejected before any request. Each row gives a bad number, text or time, and the job
    // gets the text uweb::smserr gives for "-8".
    void jobsTheGatewayCannotTakeAreRefused_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("sendTime");
        QTest::newRow("ten digits") << QStringLiteral("1380013800") << QStringLiteral("您好") << QVariant();
        QTest::newRow("empty text") << phone << QStringLiteral(" \r\n") << QVariant();
        QTest::newRow("unreadable send time") << phone << QStringLiteral("您好") << QVariant(QStringLiteral("下周"));
    }
    // The bad job is marked sent with that error while the good one goes out. arrived being 1
    // shows the bad job never reached the gateway.
    void jobsTheGatewayCannotTakeAreRefused()
    {
        QFETCH(QString, number);
        QFETCH(QString, text);
        QFETCH(QVariant, sendTime);
        Fixture f;
        const qint64 bad = addJob(number, text, true, sendTime);
        const qint64 good = addJob(phone, QStringLiteral("正常的"));
        QVERIFY(f.run());
        const Row r = row(bad);
        QVERIFY(r.send && !r.faq);
        QCOMPARE(r.ctfaq.toString(), uweb::smserr(QStringLiteral("-8")));
        QVERIFY(accepted(row(good)));
        QCOMPARE(f.arrived(), 1);
    }

    void shopWithoutAccountLeavesEveryJobWaiting()
    {
        Fixture f;
        const qint64 a = addJob(phone, QStringLiteral("一"));
        const qint64 b = addJob(phone, QStringLiteral("二"));
        // 店铺B has no stored SMS account, so the first step stops with NoAccount, leaves every job
        // untouched and shows one prompt.
        QVERIFY(f.settings.switchShopByNick(QStringLiteral("店铺B")));
        f.sender.sms1Click();
        // The timer is stopped as well, so a started loop never keeps ticking without an account.
        QCOMPARE(f.sender.mysend(), SmsStep::NoAccount);
        QVERIFY(!f.timer.isActive());
        QVERIFY(waiting(row(a)) && waiting(row(b)));
        QCOMPARE(f.arrived(), 0);
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.prompts.shown.at(0).text, Prompts::msgokText(SmsSender::noAccountText()));
        QCOMPARE(f.prompts.shown.at(0).caption, QStringLiteral("短信任务管理"));

        // Each "执行任务" reads the account of the shop current then.
        QVERIFY(f.settings.switchShopByNick(QStringLiteral("店铺A")));
        QVERIFY(f.run());
        QVERIFY(accepted(row(a)) && accepted(row(b)));
    }

    // The hand-over mark must be on disk before the request leaves, so a step refuses to run
    // inside someone else's open transaction.
    void handOverNeedsACommitOfItsOwn()
    {
        // A step is run while the test holds an open transaction on the same connection. The step
        // returns Failed, shows one prompt, sends nothing and leaves the job waiting after the
        // rollback.
        Fixture f;
        const qint64 id = addJob(phone, QStringLiteral("事务中"));
        f.sender.sms1Click();
        // Opened after sms1Click and before the step, so only the send step runs inside the
        // transaction.
        QVERIFY(f.database.db().transaction());
        QCOMPARE(f.sender.mysend(), SmsStep::Failed);
        QVERIFY(f.database.db().rollback());
        QVERIFY(!f.timer.isActive());
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.arrived(), 0);
        QVERIFY(waiting(row(id)));
    }

    // The program killed after the gateway took the text and before the reply was recorded:
    // after the restart the job is set aside and the buyer is not texted again.
    void killedMidSendTextsOnce()
    {
        // Runs this same test binary as a child process. The environment variables below make main
        // take the runChild path against this fixture's database file, key file and gateway.
        Fixture f;
        const qint64 id = addJob(phone, QStringLiteral("只发一次"));
        const qint64 next = addJob(phone, QStringLiteral("重启后发"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SMS_CHILD_DB"), f.database.file());
        env.insert(QStringLiteral("SMS_CHILD_KEY"), f.keys.keyFile());
        env.insert(QStringLiteral("SMS_CHILD_GATEWAY"), f.sms->url());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The child is started with no arguments. The environment alone tells it to be the child.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        // A crash exit shows SIGKILL struck. Exit code 3 from runChild would be a normal exit and
        // fail this check.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(f.sms->count(phone, QStringLiteral("只发一次")), 1);

        // The job the child left with its hand-over mark and no recorded reply is set aside. Only
        // the next job reaches the gateway, so arrived is 2: one from the child and one from this
        // run.
        QVERIFY(f.run());
        QVERIFY(setAside(row(id)));
        QVERIFY(accepted(row(next)));
        QCOMPARE(f.sms->count(phone, QStringLiteral("只发一次")), 1);
        QCOMPARE(f.arrived(), 2);
    }

    // 100 jobs, one send in three meeting a fault: each job reaches the fake at most once and
    // ends accepted, refused with the gateway's text or set aside.
    void faultySoakTextsNobodyTwice()
    {
        // The faults are cycled over every third arrival, the last of them being a gateway reply
        // with code -9. This checks that across mixed faults no number gets its text twice.
        Fixture f;
        const QList<CallFault> kinds{Wire::DropAfter,  Wire::Status500,   Wire::Malformed,
                                     Wire::CutBody,    Wire::DropBefore,  CallFault(Wire::ReplyLost, 1500),
                                     Wire::StallBefore, FakeSmsGateway::codeReply(-9)};
        // Arrivals 3, 6, …, 99 give 33 faults, with k running from 0 to 32. kinds has 8 entries,
        // so k % 8 == 7 picks the -9 reply at k = 7, 15, 23 and 31.
        for (int arrival = 3, k = 0; arrival <= 100; arrival += 3, ++k)
            f.sms->injectFaultAt(FakeSmsGateway::sendPath, arrival, kinds.at(k % kinds.size()));
        QHash<qint64, QString> numbers;
        for (int i = 0; i < 100; ++i) {
            // Numbers run from 13900000000 to 13900000099, each unique, so the per-number count
            // isolates one job.
            const QString number = QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
            numbers.insert(addJob(number, QStringLiteral("第%1号通知").arg(i)), number);
        }
        QVERIFY(f.run());
        QVERIFY(f.run()); // a second run sends nothing more
        // Each job reaches the fake exactly once in total. The second run adds no request.
        QCOMPARE(f.arrived(), 100);
        int ok = 0, refused = 0, aside = 0;
        for (auto it = numbers.cbegin(); it != numbers.cend(); ++it) {
            const Row r = row(it.key());
            const int held = f.sms->count(it.value(), TestDatabase::value(QStringLiteral("select msgalert from smslog"
                                                                                       " where id=?"),
                                                                          {it.key()})
                                                          .toString());
            QVERIFY2(held <= 1, qPrintable(it.value()));
            if (accepted(r)) {
                QCOMPARE(held, 1);
                ++ok;
            } else if (setAside(r)) {
                ++aside;
            } else {
                QVERIFY2(r.send && !r.faq && !r.ctfaq.toString().isEmpty(), qPrintable(it.value()));
                QCOMPARE(held, 0);
                ++refused;
            }
        }
        // 100 arrivals minus 33 faulted leaves 67 accepted. Of the 33 faults, the 4 -9 replies are
        // refusals and the other 29 are set aside.
        QCOMPARE(ok, 67);
        QCOMPARE(refused, 4);  // the -9 replies
        QCOMPARE(aside, 29);
    }

    // Checks the exact SQL text each filter builder returns. The view numbers map as 1 waiting, 2
    // sent, 3 refused and 4 all, with all giving an empty filter.
    void viewAndBoxFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("waiting") << smsViewFilter(1) << "send=false";
        QTest::newRow("sent") << smsViewFilter(2) << "send=True";
        QTest::newRow("refused") << smsViewFilter(3) << "faq=false and ctfaq is not null ";
        QTest::newRow("all") << smsViewFilter(4) << "";
        // A type index n becomes smstype=n+1; here 1 gives 2. On the refused view the "ctfaq is
        // not null" part is dropped and only the faq test is kept.
        QTest::newRow("type on refused keeps faq only") << smsTypeFilter(smsViewFilter(3), 1)
                                                        << "faq=false  and smstype=2";
        // An empty filter is turned into "1=1" so that an "and" can follow.
        QTest::newRow("type on all") << smsTypeFilter(QString(), 4) << "1=1 and smstype=5";
        QTest::newRow("typed type text") << smsTypeFilter(smsViewFilter(1), -1) << "send=false and smstype=0";
        // A second type filter replaces the first instead of adding to it: 0 then 3 gives only
        // smstype=4.
        QTest::newRow("type replaces type") << smsTypeFilter(smsTypeFilter(smsViewFilter(2), 0), 3)
                                            << "send=True  and smstype=4";
        QTest::newRow("error text") << smsErrorFilter(smsViewFilter(3), QStringLiteral("账户余额不足"))
                                    << "faq=false  and ctfaq='账户余额不足'";
        // A single quote in the error text is doubled in the SQL literal.
        QTest::newRow("error text with a quote") << smsErrorFilter(QString(), QStringLiteral("it's"))
                                                 << "1=1 and ctfaq='it''s'";
        // An empty error text leaves the refused view's faq test and adds nothing.
        QTest::newRow("no error node") << smsErrorFilter(smsViewFilter(3), QString()) << "faq=false ";
        QTest::newRow("select all, waiting") << smsSelectAllSql(true, smsViewFilter(1))
                                             << "update smslog set sel=True  where send=false";
        QTest::newRow("unselect all") << smsSelectAllSql(false, QString()) << "update smslog set sel=false ";
        QTest::newRow("delete selected")
            << smsDeleteSelectedSql(smsViewFilter(2)) << "delete from smslog where sel=true and send=True";
        QTest::newRow("delete selected, all") << smsDeleteSelectedSql(QString()) << "delete from smslog where sel=true";
    }
    void viewAndBoxFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QCOMPARE(filter, expected);
    }

    // "nav" followed by a digit gives that view. Names outside this pattern or range, such as
    // "Sms1" and "nav9", fall back to view 1.
    void viewLabels()
    {
        QCOMPARE(smsViewOf(QStringLiteral("nav3")), 3);
        QCOMPARE(smsViewOf(QStringLiteral("Sms1")), 1);
        QCOMPARE(smsViewOf(QStringLiteral("nav9")), 1);
    }

    // The filters as the database reads them, on jobs in every state.
    void filtersOnStoredJobs()
    {
        // Runs the filters against real rows: one job accepted, one refused for lack of credit,
        // one refused for a banned word, one never selected, plus a hand-inserted refused row
        // whose error text contains a quote.
        Fixture f;
        // With 1 the first job takes the only text the fake allows, so "余额不够" gets the same
        // refusal text the earlier refusal test expects.
        f.sms->addAccount(account, password, 1);
        f.sms->banWord(QStringLiteral("发票"));
        const qint64 ok = addJob(phone, QStringLiteral("发货了"), true, {}, 1);
        const qint64 poor = addJob(phone, QStringLiteral("余额不够"), true, {}, 2);
        // The fake's banned word makes this job come back with the text uweb::smserr gives for
        // "-9".
        const qint64 banned = addJob(phone, QStringLiteral("发票"), true, {}, 2);
        const qint64 idle = addJob(phone, QStringLiteral("未选中"), false, {}, 4);
        QVERIFY(f.run());
        // Inserted after the run, so the loop never sees it. It exists to test quoting in the
        // error filter and error list.
        TestDatabase::run(QStringLiteral("insert into smslog (send, faq, ctfaq, smstype) values (1, 0, 'it''s', 1)"));
        QCOMPARE(count(smsViewFilter(1)), 1);
        // The sent view counts ok, poor, banned and the inserted row, which gives 4. The idle job
        // is the single waiting one.
        QCOMPARE(count(smsViewFilter(2)), 4);
        // The refused view counts poor, banned and the inserted row. The idle job has a null ctfaq
        // and stays out.
        QCOMPARE(count(smsViewFilter(3)), 3);
        QCOMPARE(count(smsTypeFilter(smsViewFilter(3), 1)), 2);
        // The refused view with a type drops "ctfaq is not null": a waiting job shows.
        QCOMPARE(count(smsTypeFilter(smsViewFilter(3), 3)), 1);
        // Type -1 becomes smstype=0, and no job has that type.
        QCOMPARE(count(smsTypeFilter(smsViewFilter(3), -1)), 0);
        QCOMPARE(count(smsErrorFilter(smsViewFilter(3), QStringLiteral("it's"))), 1);
        QCOMPARE(count(smsErrorFilter(smsViewFilter(3), QStringLiteral("账户余额不足"))), 1);
        // The distinct error texts across jobs. The loop's own refusals and the hand-inserted one
        // all appear.
        const QStringList texts = smsErrorTexts();
        QCOMPARE(QSet<QString>(texts.cbegin(), texts.cend()),
                 (QSet<QString>{QStringLiteral("it's"), QStringLiteral("账户余额不足"),
                                uweb::smserr(QStringLiteral("-9"))}));
        // prepend reverses the rows of smsErrorListSql, so the comparison below shows
        // smsErrorTexts returns them in the reverse of the SQL order.
        QStringList read;
        for (QSqlQuery q = sqlRun(smsErrorListSql()); q.next();)
            read.prepend(q.value(0).toString());
        QCOMPARE(texts, read);

        // "全选" on the waiting view touches waiting jobs only; on all views every job, and
        // the sent ones are not sent again.
        smsSelectAll(false, QString());
        // Unselects everything first, so the count below reflects only the waiting view's
        // selection, which is the idle job alone.
        smsSelectAll(true, smsViewFilter(1));
        QCOMPARE(count(QStringLiteral("sel=1")), 1);
        QCOMPARE(TestDatabase::value(QStringLiteral("select sel from smslog where id=?"), {idle}).toInt(), 1);
        smsSelectAll(true, smsViewFilter(4));
        QCOMPARE(count(QStringLiteral("sel=1")), 5);
        // Registering the account again with 10 leaves room for the idle job. The already sent
        // rows are selected too, but the loop skips them because send is set.
        f.sms->addAccount(account, password, 10);
        QVERIFY(f.run());
        // Three requests came from the first run and the idle job adds the fourth.
        QCOMPARE(f.arrived(), 4); // three in the first run, the idle one now
        QVERIFY(accepted(row(ok)));
        QCOMPARE(row(poor).ctfaq.toString(), QStringLiteral("账户余额不足"));
        QCOMPARE(row(banned).ctfaq.toString(), uweb::smserr(QStringLiteral("-9")));

        // Deleting the selected jobs of the refused view leaves the others.
        QCOMPARE(smsDeleteSelected(smsViewFilter(3)), 3);
        // Removing ok leaves only the idle job, which was outside the refused view and so survived
        // the delete of selected jobs.
        smsDeleteJob(ok);
        QCOMPARE(count(QStringLiteral("1=1")), 1);
        QCOMPARE(count(QStringLiteral("id=") + QString::number(idle)), 1);
    }
};

// The child of killedMidSendTextsOnce: runs one step on the shared database and is killed as
// soon as the gateway has taken the text, before the reply is recorded.
static int runChild()
{
    // Opens the parent's database file under the default connection, which the sender's queries
    // use.
    QString error;
    if (!Database::openConnection(QString::fromLatin1(QSqlDatabase::defaultConnection),
                                  qEnvironmentVariable("SMS_CHILD_DB"), &error))
        qFatal("child: %s", qPrintable(error));
    // Installs the parent's key file, so the stored SMS password can be read in this process.
    SecretStore keys(qEnvironmentVariable("SMS_CHILD_KEY"));
    SecretStore::install(&keys);
    Endpoints::set(Endpoints::SmsGateway, qEnvironmentVariable("SMS_CHILD_GATEWAY"));
    QString appkey, secret, session;
    // Settings are loaded from the shared database, so the child picks up 店铺A and its account just
    // as the parent does.
    Settings settings(GatewayState{appkey, secret, session});
    settings.setInstalledPrinters({});
    settings.load();
    ManualStepTimer timer;
    SmsSender sender(settings, nullptr, &timer);
    // Wraps the real send call. The request completes and the gateway's reply is in hand, then the
    // process kills itself before the sender can record that reply.
    sender.setGateway([](const QString &a, const QString &p, const QString &phone, const QString &content,
                         const QString &sendTime) {
        const uweb::SmsSendResult r = uweb::smssendResult(a, p, phone, content, sendTime);
        // SIGKILL cannot be caught, so no cleanup runs. What the database holds is whatever was
        // committed before the request.
        std::raise(SIGKILL);
        return r;
    });
    sender.sms1Click();
    // One step is enough: it picks the first job, marks it and calls the wrapped gateway.
    sender.mysend();
    return 3; // not killed: the parent's test fails on the exit status
}

// The same binary serves as both the test runner and the child for killedMidSendTextsOnce. The
// presence of SMS_CHILD_DB decides which role it takes.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The QCoreApplication is created first so the child has an application object for its Qt and
    // network calls.
    if (qEnvironmentVariableIsSet("SMS_CHILD_DB"))
        return runChild();
    TestSmsSender test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_smssender.moc"
