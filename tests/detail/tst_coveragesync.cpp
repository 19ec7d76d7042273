// The delivery coverage sync against the loopback maker's server: the probe, downloads in queue
// order with a late file, storing and updating lines as they are, lines and companies that are
// given up and reported, download faults, and the page's controls driven by the window's timers.
#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "desk/PictureProgressBar.h"
#include "desk/StatusPicture.h"
#include "detail/CoverageSync.h"
#include "detail/CoverageSyncPage.h"
#include "support/CallFaults.h"
#include "support/FakeMakerServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualStepTimer.h"
#include "support/SettingsWindowFixture.h"
#include "support/TestHub.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The twelve ideographic spaces (U+3000) belong to the expected text, so the comparison fails if
// the success box stops padding its message the same way.
const QString Synced = Prompts::msgokText(QStringLiteral("快递全国范围派送网点已经同步更新") + QString(12, QChar(0x3000)));
// Expected when the probe gets no usable answer at all: the probe page is missing, or no server
// listens at the maker address.
const QString Busy = Prompts::msgokText(QStringLiteral("服务器繁忙，稍后再试！"));
// The advert text depends on the entry point. The all-companies button expects AdvertButton and
// the single-company popup expects AdvertPopup, as the probe data rows pair them.
const QString AdvertButton = Prompts::msgokText(QStringLiteral("ISP强行植入广告，浏览器访问正常后再试！"));
const QString AdvertPopup = Prompts::msgokText(QStringLiteral("ISP强行植入广告，浏览器访问无广告插入后再试！"));
// The report of what was given up. The test passes company codes, counts such as "2 行派送范围", or
// both joined by a full-width semicolon, and this appends them after the fixed prefix.
QString notSynced(const QString &what) { return Prompts::msgokText(QStringLiteral("以下数据未能同步：") + what); }

// Builds one coverage line of four quoted, comma-separated fields: area id, company code, covered
// text and uncovered text. For example, line("110101","YTO","a","") gives "110101","YTO","a","".
QString line(const QString &area, const QString &code, const QString &cover, const QString &uncover)
{
    return QStringLiteral("\"%1\",\"%2\",\"%3\",\"%4\"").arg(area, code, cover, uncover);
}

// Construction follows declaration order, so files and http exist before maker, which serves from
// files.path() through http, and the timers and clients exist before sync is built from them.
struct Fixture
{
    // Gives the database, the scripted prompts (base.scripted) and the data hub that the sync is
    // handed.
    TestHub base;
    QTemporaryDir files;
    LoopbackHttpServer http;
    FakeMakerServer maker{http, files.path()};
    // The probe and the downloads use separate clients with the same 2000 setting.
    HttpClient probeClient{2000};
    HttpClient downloadClient{2000};
    // timer1 drives the download ticks and timer2 the store ticks. Both are ManualStepTimer, so
    // nothing runs until a test fires them.
    ManualStepTimer timer1;
    ManualStepTimer timer2;
    // Held by pointer so the destructor can destroy it before the endpoint overrides are cleared.
    std::unique_ptr<CoverageSync> sync;

    Fixture()
    {
        // The maker endpoint points at the loopback server before the sync exists. A probe page is
        // published so that the probe passes by default; the probe tests remove or replace it.
        Endpoints::set(Endpoints::MakerServer, maker.host());
        maker.publish(QStringLiteral("api/time.php"), "2026-12-14 14:38:38");
        // Must run before the sync is built, because the sync takes base.scripted and
        // base.hub.get().
        base.start();
        sync = std::make_unique<CoverageSync>(probeClient, downloadClient, base.scripted, timer1, timer2,
                                              base.hub.get());
    }
    ~Fixture()
    {
        // Destroys the sync while the endpoint overrides still point at the loopback server.
        sync.reset();
        Endpoints::clearOverrides();
    }
    // Serves one company's file as GBK with CRLF after every line, the last one included. It is
    // published under the request path carrying code=<code>, which is what coverageRequests
    // counts.
    void publish(const QString &code, const QStringList &lines) const
    {
        maker.publish(QStringLiteral("api/getcode.php@code=") + code,
                      QStringEncoder("GBK").encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    // Both timers as the window runs them, until both are off; the download ticks counted.
    int runAll()
    {
        // Each round fires one download tick, then store ticks until timer2 stops. It returns the
        // number of rounds once both timers are off, or -1 after 50 rounds. Example: one company
        // that downloads on the first tick returns 1, because round 0 fires and round 1 finds both
        // timers off.
        for (int downloads = 0; downloads < 50; ++downloads) {
            if (!timer1.isActive() && !timer2.isActive())
                return downloads;
            timer1.fire();
            // The 200 cap keeps a store timer that never stops from hanging the test.
            for (int n = 0; n < 200 && timer2.isActive(); ++n)
                timer2.fire();
        }
        return -1;
    }
    // Counts coverage downloads. An empty code counts every company; otherwise only requests whose
    // code parameter matches are counted.
    int coverageRequests(const QString &code = QString()) const
    {
        int n = 0;
        for (const LoopbackRequest &r : http.requests())
            if (r.decodedPath() == QLatin1String("/api/getcode.php")
                && (code.isEmpty() || r.params().value(QStringLiteral("code")) == code))
                ++n;
        return n;
    }
    // Reads one company's stored lines as "area|cover|uncover|num", ordered by area_id and then
    // id, so a duplicate district would show up as a second row.
    static QStringList rows(const QString &code)
    {
        QStringList out;
        QSqlQuery q;
        q.prepare(QStringLiteral("select area_id, cover, uncover, num from kdarea where code=? order by area_id, id"));
        q.addBindValue(code);
        q.exec();
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString()}
                       .join(QLatin1Char('|'));
        return out;
    }
    // Adds a print template carrying a company code; the all-companies entry takes its companies
    // from these. An empty code stands for a template that has no company.
    static void waybill(const QString &name, const QString &code)
    {
        TestDatabase::run(QStringLiteral("insert into prmoudle(printmoudle,pname2,company_code,path,prnum,sel)"
                                         " values(?,?,?,'yto',0,0)"),
                          {name, name, code});
    }
    // Files the sync left in the data folder (coverage files and download side files).
    static QStringList leftovers()
    {
        // The "*.txt*" pattern catches finished coverage files as well as side files whose names
        // extend past .txt.
        return QDir(Paths::dataDir()).entryList({QStringLiteral("*.txt*")}, QDir::Files);
    }
};
} // namespace

class TestCoverageSync : public QObject
{
    Q_OBJECT

private slots:
    // The "<br>" in the first cover arrives as CRLF in the stored row. The quote, brackets and
    // full-width parentheses of the second line are stored unchanged.
    void storesNewLinesThenUpdatesThem()
    {
        Fixture f;
        f.publish(QStringLiteral("YTO"), {line(QStringLiteral("110101"), QStringLiteral("YTO"), QStringLiteral("甲<br>乙"),
                                               QStringLiteral("丙")),
                                          line(QStringLiteral("110102"), QStringLiteral("YTO"),
                                               QStringLiteral("张'三(东)路"), QStringLiteral("（全）'"))});
        // The order detail dialog's view of one district's coverage shows what arrives.
        HubDataset *area = f.base.hub->area;
        // The filter is set before the sync runs, so the later rowCount of 1 shows that the
        // dataset picks up the new row without being filtered again.
        QVERIFY(area->setFilter(QStringLiteral("area_id='110102'")));
        QCOMPARE(area->rowCount(), 0);
        f.sync->N9Click(QStringLiteral("YTO"));
        QVERIFY(f.runAll() >= 1);
        QCOMPARE(Fixture::rows(QStringLiteral("YTO")),
                 QStringList({QStringLiteral("110101|甲\r\n乙|丙|0"), QStringLiteral("110102|张'三(东)路|（全）'|0")}));
        QCOMPARE(f.base.scripted.texts(), QStringList{Synced});
        QCOMPARE(f.base.scripted.shown.at(0).caption, QStringLiteral("快递派送网点同步"));
        QVERIFY(Fixture::leftovers().isEmpty());
        QCOMPARE(area->rowCount(), 1);
        QCOMPARE(area->value(0, QStringLiteral("cover")).toString(), QStringLiteral("张'三(东)路"));

        // The same district again: its row is updated, no second row appears.
        TestDatabase::run(QStringLiteral("update kdarea set num=7 where area_id='110101'"));
        // num was set to 7 first, so the 7 in the result proves the row was updated in place and
        // not replaced. The new file lacks 110102, yet that row stays, so lines absent from a file
        // are not deleted.
        f.publish(QStringLiteral("YTO"), {line(QStringLiteral("110101"), QStringLiteral("YTO"), QStringLiteral("全境"),
                                               QString())});
        f.sync->N9Click(QStringLiteral("YTO"));
        QVERIFY(f.runAll() >= 1);
        QCOMPARE(Fixture::rows(QStringLiteral("YTO")),
                 QStringList({QStringLiteral("110101|全境||7"), QStringLiteral("110102|张'三(东)路|（全）'|0")}));
        // After a finished run the progress is back to zero and no picture is shown.
        QCOMPARE(f.sync->fill(), 0);
        QCOMPARE(f.sync->picture(), CoverageSync::NoPicture);
    }

    // The rows bracket the accepted probe reply: 6 and 24 characters start the download, while 5,
    // 25 and an HTML page are taken for an injected advert.
    void probeDecidesWhetherToStart_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QByteArray>("reply"); // empty: no probe page; "down": no server
        QTest::addColumn<QString>("message");  // empty: the download timer starts
        const int all = CoverageSync::AllCompanies;
        const int one = CoverageSync::OneCompany;
        QTest::newRow("5 characters, button") << all << QByteArray("12:00") << AdvertButton;
        QTest::newRow("5 characters, popup") << one << QByteArray("12:00") << AdvertPopup;
        QTest::newRow("6 characters") << one << QByteArray("120000") << QString();
        QTest::newRow("24 characters") << all << QByteArray(24, '1') << QString();
        QTest::newRow("25 characters, popup") << one << QByteArray(25, '1') << AdvertPopup;
        QTest::newRow("advert page") << all << QByteArray("<html>" + QByteArray(400, 'a') + "</html>") << AdvertButton;
        QTest::newRow("no probe page") << one << QByteArray() << Busy;
        QTest::newRow("server down") << all << QByteArray("down") << Busy;
    }
    void probeDecidesWhetherToStart()
    {
        QFETCH(int, entry);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        Fixture f;
        Fixture::waybill(QStringLiteral("圆通"), QStringLiteral("YTO"));
        f.publish(QStringLiteral("YTO"), {line(QStringLiteral("110101"), QStringLiteral("YTO"), QStringLiteral("a"),
                                               QStringLiteral("b"))});
        // Removes the default probe page so each row controls the reply; the "no probe page" row
        // leaves it missing.
        QFile::remove(f.files.filePath(QStringLiteral("api/time.php")));
        if (reply == "down") {
            // The server lives only for this block, so its base URL points at a port nothing
            // serves once the block ends.
            LoopbackHttpServer gone;
            Endpoints::set(Endpoints::MakerServer, gone.baseUrl());
        } else if (!reply.isEmpty()) {
            f.maker.publish(QStringLiteral("api/time.php"), reply);
        }
        if (entry == CoverageSync::AllCompanies)
            f.sync->SpeedButton5Click();
        else
            f.sync->N9Click(QStringLiteral("YTO"));

        // Only a passing probe starts the download timer. Either way the Loading picture is left
        // showing.
        QCOMPARE(f.timer1.isActive(), message.isEmpty());
        QCOMPARE(f.sync->picture(), CoverageSync::Loading);
        if (message.isEmpty()) {
            QVERIFY(f.base.scripted.shown.isEmpty());
            QCOMPARE(f.sync->message(), QStringLiteral("初始化更新环境"));
        } else {
            QCOMPARE(f.base.scripted.texts(), QStringList{message});
            QCOMPARE(f.base.scripted.shown.at(0).caption, QStringLiteral("网络测试"));
            // fire() returns false on an inactive timer; no download is ever asked.
            QVERIFY(!f.timer1.fire());
            QCOMPARE(f.coverageRequests(), 0);
        }
    }

    void emptyCompanyDoesNothing()
    {
        Fixture f;
        // An empty company returns at once: no picture, no request.
        f.sync->N9Click(QString());
        QCOMPARE(f.sync->picture(), CoverageSync::NoPicture);
        QVERIFY(f.http.requests().isEmpty());
        // No template has a company: the loading picture stays, nothing is asked.
        Fixture::waybill(QStringLiteral("手写"), QString());
        f.sync->SpeedButton5Click();
        QCOMPARE(f.sync->picture(), CoverageSync::Loading);
        QVERIFY(f.http.requests().isEmpty());
        QVERIFY(!f.timer1.isActive());
    }

    void filesAreStoredInQueueOrderWaitingForALateOne()
    {
        Fixture f;
        Fixture::waybill(QStringLiteral("圆通快递"), QStringLiteral("YTO"));
        Fixture::waybill(QStringLiteral("申通快递"), QStringLiteral("STO"));
        Fixture::waybill(QStringLiteral("中通快递"), QStringLiteral("ZTO"));
        for (const QString &code : {QStringLiteral("YTO"), QStringLiteral("ZTO")})
            f.publish(code, {line(QStringLiteral("110101"), code, code, QString())});
        QSignalSpy messages(f.sync.get(), &CoverageSync::messageChanged);
        // Calling start directly skips the probe, so the first timer1 tick downloads YTO straight
        // away.
        f.sync->start({QStringLiteral("YTO"), QStringLiteral("STO"), QStringLiteral("ZTO")}, CoverageSync::AllCompanies);

        QVERIFY(f.timer1.fire()); // YTO
        QVERIFY(f.timer2.isActive());
        for (int n = 0; n < 20; ++n)
            f.timer2.fire();
        QCOMPARE(Fixture::rows(QStringLiteral("YTO")).size(), 1);
        // STO has not arrived: the store tick waits for it instead of passing it over.
        QVERIFY(f.timer1.fire()); // STO: not there yet
        for (int n = 0; n < 20; ++n)
            f.timer2.fire();
        // STO stays at the head and ZTO is never requested: a missing file holds the queue instead
        // of being passed over.
        QCOMPARE(f.sync->queue(), QStringList({QStringLiteral("STO"), QStringLiteral("ZTO")}));
        QCOMPARE(f.coverageRequests(QStringLiteral("ZTO")), 0);
        // STO has failed one download tick so far. Publishing it now, before a third failure,
        // keeps it from being dropped as the fault test shows.
        f.publish(QStringLiteral("STO"), {line(QStringLiteral("110101"), QStringLiteral("STO"), QStringLiteral("STO"),
                                               QString())});
        QVERIFY(f.runAll() >= 2);

        QStringList shown;
        for (const QList<QVariant> &args : messages)
            shown << args.at(0).toString();
        // The messages run from the initial one, to one per company using its template name, to an
        // empty string that clears the label at the end.
        QCOMPARE(shown, QStringList({QStringLiteral("初始化更新环境"), QStringLiteral("正在更新：圆通快递"),
                                     QStringLiteral("正在更新：申通快递"), QStringLiteral("正在更新：中通快递"),
                                     QString()}));
        QCOMPARE(Fixture::rows(QStringLiteral("STO")).size(), 1);
        QCOMPARE(Fixture::rows(QStringLiteral("ZTO")).size(), 1);
        QCOMPARE(f.base.scripted.texts(), QStringList{Synced});
        QVERIFY(!f.timer1.isActive());
        QVERIFY(!f.timer2.isActive());
    }

    void downloadFaultsDropTheCompanyAfterThreeTicks_data()
    {
        QTest::addColumn<int>("fault"); // LoopbackReply::Fault; None: the file is missing (404)
        QTest::newRow("not found") << int(LoopbackReply::Fault::None);
        QTest::newRow("500") << int(LoopbackReply::Fault::Status500);
        QTest::newRow("cut reply") << int(LoopbackReply::Fault::CutBody);
        QTest::newRow("dropped") << int(LoopbackReply::Fault::DropBefore);
    }
    void downloadFaultsDropTheCompanyAfterThreeTicks()
    {
        QFETCH(int, fault);
        Fixture f;
        // The fault is injected only for requests with code=YTO, so ZTO is served normally on the
        // same path.
        const auto kind = LoopbackReply::Fault(fault);
        // For None, YTO is never published, so each of its requests is answered 404.
        if (kind != LoopbackReply::Fault::None) {
            f.publish(QStringLiteral("YTO"), {line(QStringLiteral("110101"), QStringLiteral("YTO"), QStringLiteral("a"),
                                                   QString())});
            f.http.injectFault(QStringLiteral("/api/getcode.php"), CallFault(kind), -1,
                               {{QStringLiteral("code"), QStringLiteral("YTO")}});
        }
        f.publish(QStringLiteral("ZTO"), {line(QStringLiteral("110101"), QStringLiteral("ZTO"), QStringLiteral("z"),
                                               QString())});
        f.sync->start({QStringLiteral("YTO"), QStringLiteral("ZTO")}, CoverageSync::AllCompanies);

        // Each of the three ticks sends one failing YTO request and never touches ZTO. After the
        // third, YTO is dropped and only ZTO remains queued.
        for (int tick = 1; tick <= 3; ++tick) {
            QVERIFY(f.timer1.fire());
            f.timer2.fire();
            QCOMPARE(f.coverageRequests(QStringLiteral("ZTO")), 0); // one request per tick
        }
        QCOMPARE(f.sync->queue(), QStringList{QStringLiteral("ZTO")});
        QVERIFY(f.runAll() >= 1);
        QVERIFY(!f.timer1.isActive());
        QCOMPARE(Fixture::rows(QStringLiteral("YTO")), QStringList());
        QCOMPARE(Fixture::rows(QStringLiteral("ZTO")).size(), 1);
        // A partial run shows two boxes in this order: the success box for ZTO, then the report
        // naming YTO.
        QCOMPARE(f.base.scripted.texts(), QStringList({Synced, notSynced(QStringLiteral("YTO"))}));
        QVERIFY(Fixture::leftovers().isEmpty());
    }

    void everyCompanyFailingIsNoSuccess()
    {
        Fixture f;
        // Nothing is published, so YTO fails three ticks in a row. Only the report appears, with
        // no success box, and the picture is cleared.
        f.sync->N9Click(QStringLiteral("YTO"));
        QVERIFY(f.runAll() >= 3);
        QCOMPARE(f.base.scripted.texts(), QStringList{notSynced(QStringLiteral("YTO"))});
        QCOMPARE(f.sync->picture(), CoverageSync::NoPicture);
    }

    void unusableLinesAndCodesAreReported()
    {
        Fixture f;
        // A district the database refuses: the line fails on every try.
        TestDatabase::run(QStringLiteral("create trigger refuse before insert on kdarea when new.area_id='999999'"
                                         " begin select raise(abort, 'refused'); end"));
        // The "../x" template yields a code the sync rejects without asking the server; it is
        // named in the report and no file escapes the data folder.
        Fixture::waybill(QStringLiteral("圆通"), QStringLiteral("YTO"));
        Fixture::waybill(QStringLiteral("坏的"), QStringLiteral("../x"));
        // The three-field line and the trigger-refused line are both given up, which gives the "2
        // 行派送范围" count in the report. Only 110102 is stored.
        f.publish(QStringLiteral("YTO"), {QStringLiteral("\"110101\",\"YTO\",\"三个字段\""),
                                          line(QStringLiteral("999999"), QStringLiteral("YTO"), QStringLiteral("a"), QString()),
                                          line(QStringLiteral("110102"), QStringLiteral("YTO"), QStringLiteral("好"), QString())});
        f.sync->SpeedButton5Click();
        QVERIFY(f.runAll() >= 1);

        QCOMPARE(Fixture::rows(QStringLiteral("YTO")), QStringList{QStringLiteral("110102|好||0")});
        QCOMPARE(f.coverageRequests(), 1);
        QCOMPARE(f.coverageRequests(QStringLiteral("YTO")), 1);
        QVERIFY(!QFile::exists(QDir(Paths::dataDir()).filePath(QStringLiteral("../x.txt"))));
        QCOMPARE(f.base.scripted.texts(), QStringList({Synced, notSynced(QStringLiteral("../x；2 行派送范围"))}));

        // Only an unusable code: nothing is asked at all, only the report.
        f.base.scripted.shown.clear();
        // Clears the recorded requests so the next check sees only the "a/b" run.
        f.http.clearRequests();
        f.sync->N9Click(QStringLiteral("a/b"));
        QVERIFY(f.http.requests().isEmpty());
        QCOMPARE(f.base.scripted.texts(), QStringList{notSynced(QStringLiteral("a/b"))});
        QVERIFY(!f.timer1.isActive());
    }

    void filesAndLinesFromOutsideAreReadStrictly_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("texts");
        const QStringList lines = {line(QStringLiteral("110101"), QStringLiteral("YTO"), QStringLiteral("全境派送"), QString()),
                                   line(QStringLiteral("110102"), QStringLiteral("YTO"), QStringLiteral("张三路"), QString())};
        // The lines are encoded without a trailing CRLF; the rows that append more bytes start
        // their additions with one.
        const QByteArray gbk = QStringEncoder("GBK").encode(lines.join(QStringLiteral("\r\n")));
        const QString notGbk = Prompts::msgokText(QStringLiteral("以下派送范围文件不是GBK编码的文本，没有导入：YTO.txt"));
        QTest::newRow("UTF-8 where GBK is due") << lines.join(QStringLiteral("\r\n")).toUtf8() << QStringList() << QStringList{notGbk};
        // One line with bytes GBK leaves undefined refuses the whole file: not even the valid
        // lines are stored, and the success box is not shown.
        QTest::newRow("bytes GBK does not define") << gbk + "\r\n\"110103\",\"YTO\",\"\x81\x30\",\"\"" << QStringList()
                                                   << QStringList{notGbk};
        // Trailing bytes outside GBK also refuse the whole file.
        QTest::newRow("stray bytes") << gbk + "\xFF\xFF" << QStringList() << QStringList{notGbk};
        // Four bad ids: Chinese text, markup, float notation and seven digits. The two valid lines
        // are stored, and the report counts the four skipped lines after the success box.
        QTest::newRow("area ids that are no district")
            << gbk + QStringEncoder("GBK").encode(QStringLiteral("\r\n")
                                                  + QStringList{line(QStringLiteral("张三"), QStringLiteral("YTO"), QStringLiteral("a"), QString()),
                                                                line(QStringLiteral("]]>"), QStringLiteral("YTO"), QStringLiteral("b"), QString()),
                                                                line(QStringLiteral("1e-400"), QStringLiteral("YTO"), QStringLiteral("c"), QString()),
                                                                line(QStringLiteral("1101011"), QStringLiteral("YTO"), QStringLiteral("d"), QString())}
                                                        .join(QStringLiteral("\r\n")))
            << QStringList{QStringLiteral("110101|全境派送||0"), QStringLiteral("110102|张三路||0")}
            << QStringList{Synced, notSynced(QStringLiteral("4 行派送范围"))};
    }
    // A file in another encoding is refused and named, never stored as mojibake nor reported as
    // synced; a line whose district is not six digits is skipped and counted.
    void filesAndLinesFromOutsideAreReadStrictly()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, texts);
        Fixture f;
        // Publishes the row's bytes as they stand, bypassing Fixture::publish and its GBK
        // encoding.
        f.maker.publish(QStringLiteral("api/getcode.php@code=YTO"), file);
        f.sync->N9Click(QStringLiteral("YTO"));
        QVERIFY(f.runAll() >= 1);
        QCOMPARE(Fixture::rows(QStringLiteral("YTO")), stored);
        QCOMPARE(f.base.scripted.texts(), texts);
        QVERIFY(Fixture::leftovers().isEmpty());
        QCOMPARE(f.sync->picture(), CoverageSync::NoPicture);
    }

    void pageShowsTheRunAndKeepsTheWindowWorking()
    {
        // Runs the real settings window with its own timers on the event loop, instead of the
        // manual timers of Fixture.
        SettingsWindowFixture w;
        QTemporaryDir files;
        LoopbackHttpServer http;
        FakeMakerServer maker{http, files.path()};
        Endpoints::set(Endpoints::MakerServer, maker.host());
        maker.publish(QStringLiteral("api/time.php"), "2026-12-14 14:38:38");
        QStringList lines;
        // 300 lines with area ids 110000 to 110299, so 110007, the district filtered below, is
        // among them.
        for (int n = 0; n < 300; ++n)
            lines << line(QString::number(110000 + n), QStringLiteral("YTO"), QStringLiteral("全境"), QString());
        maker.publish(QStringLiteral("api/getcode.php@code=YTO"),
                      QStringEncoder("GBK").encode(lines.join(QStringLiteral("\r\n"))));
        Fixture::waybill(QStringLiteral("圆通"), QStringLiteral("YTO"));
        // A hub apart from the window's; its filtered view is checked after the run.
        auto hub = std::make_unique<DataHub>();
        w.start();
        QVERIFY(hub->area->setFilter(QStringLiteral("area_id='110007'")));
        w.window->open(6);
        auto *page = w.window->findChild<CoverageSyncPage *>();
        QVERIFY(page);
        auto *image = w.child<StatusPicture>(QStringLiteral("Image4"));
        auto *kdmsg = w.child<QLabel>(QStringLiteral("kdmsg"));
        // Before the run, the status picture is 32 by 32 and the bar0 track has its full width.
        QCOMPARE(image->size(), QSize(32, 32));
        QCOMPARE(w.child<QWidget>(QStringLiteral("bar0"))->width(), PictureProgressBar::trackWidth);

        w.child<QPushButton>(QStringLiteral("SpeedButton5"))->click();
        QCOMPARE(image->kind(), StatusPicture::Loading);
        QCOMPARE(kdmsg->text(), QStringLiteral("初始化更新环境"));
        // The first download tick is called directly; the store ticks then follow on the window's
        // own timer.
        page->sync()->Timer1Timer(); // the first download without waiting the 10 s
        // The store timer runs on the event loop: the window keeps answering meanwhile.
        QTRY_VERIFY(!w.scripted.shown.isEmpty());
        QCOMPARE(w.scripted.texts(), QStringList{Synced});
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from kdarea where code='YTO'")).toInt(), 300);
        QCOMPARE(hub->area->rowCount(), 1);
        QCOMPARE(kdmsg->text(), QString());
        QCOMPARE(image->kind(), StatusPicture::None);
        // The progress bar is emptied once the run is over.
        QCOMPARE(w.child<QWidget>(QStringLiteral("bar"))->width(), 0);
        // The window goes before the hub and before the endpoint overrides are cleared.
        w.window.reset();
        hub.reset();
        Endpoints::clearOverrides();
    }
};

QTEST_MAIN(TestCoverageSync)
#include "tst_coveragesync.moc"
