/*
 * Runs UpdateCheck against two loopback HTTP servers that stand in for the primary and fallback
 * update servers, using small programs signed with a test key. init gives each test a fresh data
 * directory, program folder, staging folder and pair of servers, points Endpoints at the servers
 * and the key, and resets the remembered server; cleanup undoes this. A test publishes a version
 * line and optionally signed files, scripts the answers to prompts, runs a check, then asserts the
 * prompts shown, the exact requests each server received, what was started and what remains in the
 * folder. One test launches the real built updater to finish the swap.
 */
#include "core/Clock.h"
#include "BuildPaths.h"
#include "core/net/Endpoints.h"
#include "core/update/FileVersion.h"
#include "core/update/UpdateCheck.h"
#include "core/update/UpdateFiles.h"
#include "support/FakeMakerServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScriptedPrompts.h"
#include "support/SignedPrograms.h"
#include "support/TempDataDir.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString upToDate = QStringLiteral("已经是最新版，无需升级！");
const QString offered = QStringLiteral("检查到有新版本，是否更新？");
const QString unsuitable = QStringLiteral("新版本不适用当前系统升级，如升级后无法正常使用请联系我们");
const QString downloaded = QStringLiteral("程序下载完成！");
// Only offered is shown as it stands; the other texts reach the prompt through Prompts::msgokText,
// so tests compare them via padded.
const QString failed = QStringLiteral("升级异常，请稍后再试？") + QChar(0x3000);

QString padded(const QString &t) { return Prompts::msgokText(t); }

// A missing or unreadable file reads as an empty array rather than failing the test.
QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A maker's update server publishing from a folder of files.
struct MakerServer
{
    QTemporaryDir files;
    LoopbackHttpServer http;
    FakeMakerServer maker{http, files.path()};

    // mid(1) drops the leading slash before the path reaches the fake server; a failed publish
    // records a test failure through QVERIFY.
    void put(const QString &path, const QByteArray &data) { QVERIFY(maker.publish(path.mid(1), data)); }
    // The file and its ".sig" from a folder.
    void publish(const QString &path, const QString &file)
    {
        put(path, readAll(file));
        // An unsigned file is published without a .sig, so a request for the signature finds
        // nothing.
        if (QFile::exists(file + QStringLiteral(".sig")))
            put(path + QStringLiteral(".sig"), readAll(file + QStringLiteral(".sig")));
    }
    QStringList paths() const
    {
        QStringList out;
        // Requests in arrival order, each as method and decoded path; tests match the exact path,
        // including the doubled leading slash on some requests.
        for (const LoopbackRequest &r : http.requests())
            out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.decodedPath();
        return out;
    }
};
} // namespace

// The update check against loopback update servers, with small signed programs.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

    QScopedPointer<TempDataDir> home;
    // Scoped pointers let init build a fresh set for each test and let cleanup destroy them in a
    // chosen order.
    QScopedPointer<QTemporaryDir> folder;
    QScopedPointer<QTemporaryDir> staging;
    QScopedPointer<MakerServer> primary;
    QScopedPointer<MakerServer> fallback;
    SignedPrograms keys;
    QStringList started;
    // Set by the quitApplication hook.
    bool quit = false;

    QString inFolder(const QString &name) const { return QDir(folder->path()).filePath(name); }
    // Named from today's real date, as these tests install no fixed clock.
    QString installed() const { return inFolder(UpdateFiles::yearlyProgramName(QDate::currentDate())); }

    // Publishes a new main program of `version` on `server`, signed by `signer` (or unsigned).
    void publishProgram(MakerServer &server, const QString &version, bool sign = true)
    {
        // One staging file per version, so tests can keep several apart and reread the exact
        // signed bytes.
        const QString file = QDir(staging->path()).filePath(QStringLiteral("vantorel-%1.exe").arg(version));
        SignedPrograms::writeProgram(file, version);
        if (sign)
            keys.sign(file);
        server.publish(QStringLiteral("/update/vantorel.exe"), file);
        // The version line ends in CRLF here, which the check has to tolerate; comparesVersions
        // publishes it without.
        server.put(QStringLiteral("/update/index.php"), version.toLatin1() + "\r\n");
    }

    UpdateCheck makeCheck()
    {
        UpdateCheck check(folder->path());
        // Starts are recorded, not performed, and quitting only sets the flag; installsEndToEnd
        // builds its own check to launch the real updater.
        check.startProgram = [this](const QString &program, const QString &dir) {
            started << program + QStringLiteral(" in ") + dir;
            return true;
        };
        check.quitApplication = [this] { quit = true; };
        return check;
    }

private Q_SLOTS:
    void init()
    {
        home.reset(new TempDataDir);
        folder.reset(new QTemporaryDir);
        staging.reset(new QTemporaryDir);
        primary.reset(new MakerServer);
        fallback.reset(new MakerServer);
        Endpoints::set(Endpoints::MakerPrimaryRoot, primary->maker.root());
        Endpoints::set(Endpoints::MakerFallbackRoot, fallback->maker.root());
        Endpoints::set(Endpoints::UpdatePublicKey, keys.publicKeyText());
        // resetServerurl forgets the server chosen by an earlier test, so each test starts with
        // the primary.
        uweb::resetServerurl();
        started.clear();
        quit = false;
    }
    void cleanup()
    {
        // Overrides and the chosen server are cleared before the servers and folders they refer to
        // are destroyed.
        Endpoints::clearOverrides();
        uweb::resetServerurl();
        primary.reset();
        fallback.reset();
        folder.reset();
        staging.reset();
        home.reset();
    }

    void comparesVersions_data()
    {
        QTest::addColumn<QString>("local"); // "" for no installed program
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("shown");
        QTest::newRow("same version") << "1.9.2.0" << "1.9.2.0" << upToDate;
        QTest::newRow("installed is newer, by number") << "1.9.10.0" << "1.9.9.0" << upToDate;
        QTest::newRow("published is newer, by number") << "1.9.9.0" << "1.9.10.0" << offered;
        QTest::newRow("nothing published") << "1.9.2.0" << "" << upToDate;
        QTest::newRow("no installed program") << "" << "1.0.0.0" << offered;
        // A reply that is no version text ends in the failure prompt, not in an offer.
        QTest::newRow("error page instead of a version") << "1.9.2.0" << "<html>busy</html>" << failed;
    }
    void comparesVersions()
    {
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QFETCH(QString, shown);
        if (!local.isEmpty())
            SignedPrograms::writeProgram(installed(), local);
        // Only has to exist: the HEAD request on this path is the probe that keeps the run on the
        // primary, so its body does not matter.
        primary->put(QStringLiteral("/update/vantorel.exe"), "x");
        primary->put(QStringLiteral("/update/index.php"), remote.toUtf8());

        ScriptedPrompts prompts; // answers No
        // run returns false when nothing is installed.
        QVERIFY(!makeCheck().run());
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].caption, QStringLiteral("检查程序更新"));
        QCOMPARE(prompts.shown[0].text, shown == offered ? offered : padded(shown));
        // Declining, or finding nothing to do, costs only the probe and the version fetch; no
        // program is downloaded.
        QCOMPARE(primary->paths(), (QStringList{QStringLiteral("HEAD /update/vantorel.exe"),
                                                QStringLiteral("GET //update/index.php")}));
        QVERIFY(started.isEmpty());
    }

    // An old installation offered a version past 1.9.9.9 is warned first; No downloads nothing.
    void warnsOldInstallations_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("warned");
        QTest::newRow("old, past 1.9.9.9") << "1.7.5.0" << "2.0.0.0" << true;
        QTest::newRow("old, 1.9.10.0 is past 1.9.9.9") << "1.7.5.0" << "1.9.10.0" << true;
        QTest::newRow("old, up to 1.9.9.9") << "1.7.5.0" << "1.9.9.9" << false;
        QTest::newRow("1.8.0.0 and later") << "1.8.0.0" << "2.0.0.0" << false;
        QTest::newRow("1.10.0.0 is after 1.8.0.0") << "1.10.0.0" << "2.0.0.0" << false;
    }
    void warnsOldInstallations()
    {
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QFETCH(bool, warned);
        SignedPrograms::writeProgram(installed(), local);
        publishProgram(*primary, remote);
        // A complete, validly signed tmp.exe from an earlier attempt must not be started.
        SignedPrograms::writeProgram(inFolder(QStringLiteral("tmp.exe")), QStringLiteral("1.9.9.9"));
        keys.sign(inFolder(QStringLiteral("tmp.exe")));

        ScriptedPrompts prompts;
        // Yes to the offer, then No to the warning if one comes.
        prompts.answers = {true, false};
        makeCheck().run();
        QCOMPARE(prompts.texts().contains(unsuitable), warned);
        if (warned) {
            QCOMPARE(prompts.texts(), (QStringList{offered, unsuitable}));
            QVERIFY(started.isEmpty());
            // Refusing the warning stops before the program download and starts neither the stale
            // tmp.exe nor anything else.
            QVERIFY(!primary->paths().contains(QStringLiteral("GET /update/vantorel.exe")));
        } else {
            QVERIFY(primary->paths().contains(QStringLiteral("GET /update/vantorel.exe")));
        }
    }

    // Newer version offered, downloaded, checked, and swapped in by the real updater, which
    // starts the new program.
    void installsEndToEnd()
    {
        SignedPrograms::writeProgram(installed(), QStringLiteral("1.9.2.0"));
        publishProgram(*primary, QStringLiteral("1.9.3.0"));
        // The real built updater is copied, signed with the test key and published, so the swap
        // runs in a separate process.
        const QString updater = QDir(staging->path()).filePath(QStringLiteral("update.exe"));
        QVERIFY(QFile::copy(QStringLiteral(VANTOREL_BINARY_DIR "/update"), updater));
        keys.sign(updater);
        primary->publish(QStringLiteral("/update/update.exe"), updater);
        // The updater is its own process: it reads the key from the settings file.
        QSettings ini(Endpoints::iniFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("endpoints/update_public_key"), keys.publicKeyText());
        ini.sync();
        // VANTOREL_HOME points the updater at the test settings, and VANTOREL_UPDATE_REPORT names
        // the file that later holds the caption and text of its prompt.
        qputenv("VANTOREL_HOME", home->path().toLocal8Bit());
        const QString report = QDir(staging->path()).filePath(QStringLiteral("report.txt"));
        qputenv("VANTOREL_UPDATE_REPORT", report.toLocal8Bit());

        ScriptedPrompts prompts;
        prompts.answers = {true};
        // No startProgram override here, so run launches the downloaded updater for real.
        UpdateCheck check(folder->path());
        check.quitApplication = [this] { quit = true; };
        QVERIFY(check.run());
        QVERIFY(quit);
        QCOMPARE(prompts.texts(), (QStringList{offered, padded(downloaded)}));
        // Probe, version, program and its signature, then the updater and its signature, in that
        // order.
        QCOMPARE(primary->paths(), (QStringList{QStringLiteral("HEAD /update/vantorel.exe"),
                                                QStringLiteral("GET //update/index.php"),
                                                QStringLiteral("GET /update/vantorel.exe"),
                                                QStringLiteral("GET /update/vantorel.exe.sig"),
                                                QStringLiteral("GET //update/update.exe"),
                                                QStringLiteral("GET //update/update.exe.sig")}));

        // The updater runs on its own, so poll up to 30 seconds for a start in the folder, then
        // require it to be the new version.
        QTRY_VERIFY_WITH_TIMEOUT(!SignedPrograms::lastStarted(folder->path()).isEmpty(), 30000);
        QCOMPARE(SignedPrograms::lastStarted(folder->path()), QStringLiteral("1.9.3.0"));
        qunsetenv("VANTOREL_UPDATE_REPORT");
        // Cleared only after the updater has started the new program, so later tests do not
        // inherit them.
        qunsetenv("VANTOREL_HOME");
        QCOMPARE(fileversion(installed()), QStringLiteral("1.9.3.0"));
        QCOMPARE(fileversion(installed() + QStringLiteral(".bak")), QStringLiteral("1.9.2.0"));
        // update.exe in the folder is the downloaded build, carrying the project version.
        QCOMPARE(fileversion(inFolder(QStringLiteral("update.exe"))), QStringLiteral(VANTOREL_VERSION));
        QVERIFY(!QFile::exists(inFolder(QStringLiteral("tmp.exe"))));
        QCOMPARE(QString::fromUtf8(readAll(report)),
                 QStringLiteral("程序升级提示\n程序升级成功！系统将从新启动") + QString(9, QChar(0x3000))
                     + QLatin1Char('\n'));
    }

    // A silent primary server sends this and every later request of the run to the fallback.
    void fallsBackForTheRun()
    {
        SignedPrograms::writeProgram(installed(), QStringLiteral("1.9.2.0"));
        // Every primary request now gets status 500, including the probe.
        primary->http.setFault(LoopbackHttpServer::Fault::Status500);
        publishProgram(*fallback, QStringLiteral("1.9.3.0"));
        // An updater already in the folder means none is downloaded, as the fallback's request
        // list shows.
        SignedPrograms::writeProgram(inFolder(QStringLiteral("update.exe")), QStringLiteral("1.0.0.0"));

        ScriptedPrompts prompts;
        prompts.answers = {true};
        QVERIFY(makeCheck().run());
        QCOMPARE(uweb::serverurl(), fallback->maker.root());
        // The primary sees only the failed probe; all later requests go to the fallback.
        QCOMPARE(primary->paths(), QStringList{QStringLiteral("HEAD /update/vantorel.exe")});
        QCOMPARE(fallback->paths(), (QStringList{QStringLiteral("GET //update/index.php"),
                                                 QStringLiteral("GET /update/vantorel.exe"),
                                                 QStringLiteral("GET /update/vantorel.exe.sig")}));
        // The downloaded program waits as tmp.exe, and the local updater is started to swap it in.
        QCOMPARE(fileversion(inFolder(QStringLiteral("tmp.exe"))), QStringLiteral("1.9.3.0"));
        QCOMPARE(started, QStringList{inFolder(QStringLiteral("update.exe")) + QStringLiteral(" in ") + folder->path()});

        // The primary answers again, yet this run stays with the fallback.
        primary->http.clearFault();
        primary->put(QStringLiteral("/update/vantorel.exe"), "x");
        // Clearing both request logs isolates the second run.
        primary->http.clearRequests();
        fallback->http.clearRequests();
        SignedPrograms::writeProgram(installed(), QStringLiteral("1.9.3.0"));
        QVERIFY(!makeCheck().run());
        // No new probe is sent, so the fallback picked earlier is kept until resetServerurl.
        QCOMPARE(fallback->paths(), QStringList{QStringLiteral("GET //update/index.php")});
        QCOMPARE(prompts.texts().last(), padded(upToDate));
    }

    // A program file that is not signed by the key in the settings is never started.
    void refusesUnsignedFiles_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("program signature missing") << "nosig";
        QTest::newRow("program signed by another key") << "otherkey";
        QTest::newRow("program changed after signing") << "changed";
        QTest::newRow("updater signed by another key") << "updater";
        QTest::newRow("no key in the settings") << "nokey";
        QTest::newRow("program download fails") << "download fails";
    }
    void refusesUnsignedFiles()
    {
        QFETCH(QString, fault);
        SignedPrograms::writeProgram(installed(), QStringLiteral("1.9.2.0"));
        // Signed for every fault except "nosig".
        publishProgram(*primary, QStringLiteral("1.9.3.0"), fault != QLatin1String("nosig"));
        const QString program = QDir(staging->path()).filePath(QStringLiteral("vantorel-1.9.3.0.exe"));
        if (fault == QLatin1String("otherkey")) {
            // Re-signing with a foreign key and publishing again replaces the server's .sig.
            SignedPrograms::signWithOtherKey(program);
            primary->publish(QStringLiteral("/update/vantorel.exe"), program);
        }
        // The server's program gains extra bytes while its .sig still fits the original.
        if (fault == QLatin1String("changed"))
            primary->put(QStringLiteral("/update/vantorel.exe"), readAll(program) + "echo more\n");
        // Only GET is routed to the 503, so the HEAD probe still succeeds and the failure hits the
        // download.
        if (fault == QLatin1String("download fails"))
            primary->http.route(QStringLiteral("/update/vantorel.exe"),
                                [](const LoopbackRequest &) { return LoopbackReply::text("busy", 503); },
                                "GET");
        if (fault == QLatin1String("nokey"))
            Endpoints::set(Endpoints::UpdatePublicKey, QString());
        // Here the updater is downloaded with a foreign signature; in every other row a local
        // update.exe exists, so no updater is fetched.
        if (fault == QLatin1String("updater")) {
            const QString updater = QDir(staging->path()).filePath(QStringLiteral("update.exe"));
            SignedPrograms::writeProgram(updater, QStringLiteral("1.0.0.0"));
            SignedPrograms::signWithOtherKey(updater);
            primary->publish(QStringLiteral("/update/update.exe"), updater);
        } else {
            SignedPrograms::writeProgram(inFolder(QStringLiteral("update.exe")), QStringLiteral("1.0.0.0"));
        }
        // A stale tmp.exe is removed before the download, whatever becomes of it.
        SignedPrograms::writeProgram(inFolder(QStringLiteral("tmp.exe")), QStringLiteral("1.9.9.9"));
        keys.sign(inFolder(QStringLiteral("tmp.exe")));

        ScriptedPrompts prompts;
        prompts.answers = {true};
        QVERIFY(!makeCheck().run());
        // Each fault ends the same way: the offer, then the failure prompt, with nothing started
        // and no quit.
        QCOMPARE(prompts.texts(), (QStringList{offered, padded(failed)}));
        QVERIFY(started.isEmpty());
        QVERIFY(!quit);
        QCOMPARE(fileversion(installed()), QStringLiteral("1.9.2.0"));
        QVERIFY(!QFile::exists(inFolder(QStringLiteral("tmp.exe"))));
        QVERIFY(!QFile::exists(inFolder(QStringLiteral("tmp.exe.sig"))));
        // A rejected updater is not left in the folder.
        if (fault == QLatin1String("updater"))
            QVERIFY(!QFile::exists(inFolder(QStringLiteral("update.exe"))));
    }

    void serverDown()
    {
        SignedPrograms::writeProgram(installed(), QStringLiteral("1.9.2.0"));
        // Both servers drop connections, so there is no offer, only the failure prompt.
        primary->http.setFault(LoopbackHttpServer::Fault::Drop);
        fallback->http.setFault(LoopbackHttpServer::Fault::Drop);
        ScriptedPrompts prompts;
        QVERIFY(!makeCheck().run());
        QCOMPARE(prompts.texts(), QStringList{padded(failed)});
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
