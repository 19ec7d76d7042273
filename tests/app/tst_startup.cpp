/*
 * Tests how the program starts, runs and ends, mostly through AppWindows in a temporary data
 * folder, with ScriptedPrompts recording every message instead of showing it. The cases cover the
 * window objects and their names, menu routing, windows built after the first frame, menu checks
 * stored in settings, and databases that are damaged or missing. Further cases cover a full check
 * after an unclean end, key files in doubt, the purge on closing, and exceptions from event
 * handlers. The last ones start the real binary as a child process, once without a display and
 * several times for the single-instance hand-over. The test's main runs under the program's own
 * Application, so its exception handling and translations are part of what is tested.
 */
#include "app/AppWindows.h"
#include "BuildPaths.h"
#include "core/shell/AboutBox.h"
#include "core/shell/Application.h"
#include "core/shell/DisplayGuard.h"
#include "core/Clock.h"
#include "core/LogFile.h"
#include "core/data/DataHub.h"
#include "core/data/Database.h"
#include "core/data/DatabaseCheck.h"
#include "core/shell/MainWindow.h"
#include "core/settings/Settings.h"
#include "core/shell/SingleInstance.h"
#include "core/ship/ShipmentRecorder.h"
#include "desk/BatchEditDialog.h"
#include "desk/ExcelImportWindow.h"
#include "detail/OrderDetailDialog.h"
#include "detail/SettingsWindow.h"
#include "sync/DeliveryAreaReport.h"
#include "sync/OrderDownloadWindow.h"
#include "sync/SmsComposeDialog.h"
#include "sync/SmsJobManager.h"
#include "sync/TrackingWindow.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataDir.h"
#include "support/TempSecretStore.h"
#include "support/TestDatabase.h"
#include "core/settings/SecretStore.h"
#include "core/settings/SmsAccount.h"
#include "core/text/CommaText.h"
#include "core/uweb/Top.h"

#include <QLabel>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <stdexcept>

namespace {
// Pins the time the program reads, so the purge on closing cuts at the same point every run; the
// two log rows in closingPurgesThePrintLogAndEnds sit on either side of that cut.
class FixedClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 5, 20), QTime(18, 0)); }
};

// Throws from inside event dispatch; the Application in main is expected to catch it and show the
// exception's text in a message box.
class Thrower final : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("打印机没有响应");
        return QObject::event(e);
    }
};

// Answers the next modal window with a close, noting which window it was.
void closeNextModal(QString *seen)
{
    // The zero-time timer fires only once an event loop runs, which is the modal window's own
    // exec, so this must be called before the action that opens the window; if no modal window is
    // up by then, seen keeps its old value.
    QTimer::singleShot(0, qApp, [seen] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            *seen = w->objectName();
            w->close();
        }
    });
}

// True only when a program started with this home is serving its single-instance socket; a stale
// socket file with no server fails the 200 ms connect.
bool listening(const QString &home)
{
    QLocalSocket probe;
    probe.connectToServer(SingleInstance::serverName(SingleInstance::keyFor(home)));
    return probe.waitForConnected(200);
}

// The child gets its own home and the offscreen platform, so it needs no display; its stderr goes
// to the test's stderr, and the parent deletes the process object with the test.
QProcess *startProgram(const QString &home, QObject *parent)
{
    auto *p = new QProcess(parent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTOREL_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(VANTOREL_BINARY_DIR "/vantorel"), {});
    return p;
}

// Asks the program to end and kills it if it has not finished within 10 seconds.
void stop(QProcess *p)
{
    p->terminate();
    if (!p->waitForFinished(10000)) {
        p->kill();
        p->waitForFinished();
    }
}

// A display that no X server holds on this machine: no socket for it, on disk or abstract (as
// /proc/net/unix lists them), and no lock file. Empty when every number is taken.
QString absentDisplay()
{
    QByteArray sockets;
    QFile list(QStringLiteral("/proc/net/unix"));
    if (list.open(QIODevice::ReadOnly))
        sockets = list.readAll();
    // Numbers 90 to 999 are tried in order; the first free one, e.g. ":90", is returned.
    for (int n = 90; n < 1000; ++n) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        // A line in /proc/net/unix ends with the socket path, and an abstract socket shows with a
        // leading '@', so matching "/tmp/.X11-unix/X90\n" finds either form; if that file cannot
        // be read, only the checks on disk apply.
        if (!QFileInfo::exists(socket) && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
            && !sockets.contains((socket + QLatin1Char('\n')).toLatin1()))
            return QStringLiteral(":%1").arg(n);
    }
    return {};
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each window object carries its expected objectName, and each menu action opens its window on
    // the expected page or view.
    void buildsTheWindowsAndRoutesTheMenus()
    {
        TempDataDir data;
        ScriptedPrompts scripted;
        AppWindows w;
        const QList<std::pair<QObject *, const char *>> named = {
            {w.mainWindow.get(), "TForm1"},
            {w.dataHub.get(), "Tdbs"},
            {w.smsCompose.get(), "TForm11"},
            {w.smsJobs.get(), "TForm13"},
            {w.deliveryAreas.get(), "TForm16"},
            {w.orderDownload.get(), "Tmyorder"},
            {w.batchEdit.get(), "TForm4"},
            {w.settings.get(), "TForm6"},
            {w.orderDetail.get(), "TForm7"},
            {w.about.get(), "TForm9"},
            {w.excelImport.get(), "Taddcs"},
            {w.tracking.get(), "Tlz"},
        };
        for (const auto &[object, name] : named)
            QCOMPARE(object->objectName(), QString::fromLatin1(name));

        MainWindow *main = w.mainWindow.get();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));

        QString modal;
        // Query1 is expected to return the download window to page 0 before showing it.
        w.orderDownload->setNotebookPage(1);
        // The modal closer is armed before trigger(), because trigger() does not return until the
        // modal window closes.
        closeNextModal(&modal);
        main->action(QStringLiteral("Query1"))->trigger();
        QCOMPARE(modal, QStringLiteral("Tmyorder"));
        QCOMPARE(w.orderDownload->notebookPage(), 0);

        closeNextModal(&modal);
        main->action(QStringLiteral("csv"))->trigger();
        QCOMPARE(modal, QStringLiteral("Taddcs"));

        main->action(QStringLiteral("xt6"))->trigger();
        QVERIFY(w.settings->isVisible());
        QCOMPARE(w.settings->page(), 6);
        main->action(QStringLiteral("Nxt4"))->trigger();
        QCOMPARE(w.settings->page(), 4);

        main->action(QStringLiteral("X2"))->trigger();
        QVERIFY(w.smsJobs->isVisible());
        QCOMPARE(w.smsJobs->view(), 1);
        // Shipments start SMS sending through the job manager.
        QVERIFY(!w.smsJobs->sender().isRunning());
        // The shipment recorder starts the job manager's sender, and SpeedButton2Click stops it
        // again.
        w.shipments->startSmsSender();
        QVERIFY(w.smsJobs->sender().isRunning());
        w.smsJobs->SpeedButton2Click();
        QVERIFY(!w.smsJobs->sender().isRunning());
        main->action(QStringLiteral("mylz"))->trigger();
        QVERIFY(w.tracking->isVisible());
        main->action(QStringLiteral("Min1"))->trigger();
        // No order chosen yet: the report says so and its window stays closed.
        QVERIFY(!w.deliveryAreas->isVisible());
        // The message is expected in the form msgokText gives it, and it must be the only message;
        // the list is then cleared for the next steps.
        QCOMPARE(scripted.texts(), QStringList{Prompts::msgokText(QStringLiteral("请点击需要查询的订单后再试！"))});
        scripted.shown.clear();
        main->action(QStringLiteral("A1"))->trigger();
        QVERIFY(w.about->isVisible());
        QCOMPARE(w.about->windowTitle(), QStringLiteral("关于 vantorel"));
        // It names the log for a seller asking for help.
        QCOMPARE(w.about->findChild<QLabel *>(QStringLiteral("logFile"))->text(), LogFile::defaultPath());
        w.about->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        QVERIFY(!w.about->isVisible());
        QVERIFY(scripted.shown.isEmpty());

        // The maintenance command reports success in one message and leaves the database open.
        main->action(QStringLiteral("Fix1"))->trigger();
        QCOMPARE(scripted.texts().size(), 1);
        QVERIFY(scripted.texts().first().startsWith(QStringLiteral("数据库维护操作成功！")));
        QVERIFY(w.dataHub->isOpen());
    }

    // As the program starts: the main window with its queues first, the other windows right
    // after its first frame, or at once when a command reaches for one before that.
    void theOtherWindowsFollowTheFirstFrame()
    {
        TempDataDir data;
        ScriptedPrompts scripted;
        {
            // MainWindowFirst builds the data hub and the main window's queues up front and leaves
            // the other windows null until later.
            AppWindows w(AppWindows::Build::MainWindowFirst);
            QVERIFY(w.dataHub->isOpen() && w.orderDesk && w.shippingPage && w.manualWaybill);
            QVERIFY(!w.smsCompose && !w.settings && !w.tracking);
            w.mainWindow->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.mainWindow.get()));
            // QTRY_VERIFY keeps the event loop running until the deferred build has made the
            // tracking window.
            QTRY_VERIFY(w.tracking);
            QCOMPARE(w.smsCompose->objectName(), QStringLiteral("TForm11"));
            QCOMPARE(w.orderDetail->objectName(), QStringLiteral("TForm7"));
            QCOMPARE(w.tracking->objectName(), QStringLiteral("Tlz"));
        }
        {
            // A second build in its own scope: the action needs the settings window before any
            // frame is drawn, so it is built at once, and tracking with it.
            AppWindows w(AppWindows::Build::MainWindowFirst);
            QVERIFY(!w.settings);
            w.mainWindow->action(QStringLiteral("xt6"))->trigger();
            QVERIFY(w.settings && w.settings->isVisible());
            QCOMPARE(w.settings->page(), 6);
            QVERIFY(w.tracking);
        }
        QVERIFY(scripted.shown.isEmpty());
    }

    void menuChecksFollowTheStoredSettings()
    {
        TempDataDir data;
        ScriptedPrompts scripted;
        {
            // The first AppWindows is destroyed at the end of its scope, so the second one reads
            // only what the first stored in the same data folder.
            AppWindows w;
            MainWindow *main = w.mainWindow.get();
            // The shipped settings: tracking-number suggestion and grey rows on.
            QVERIFY(main->action(QStringLiteral("ao"))->isChecked());
            QVERIFY(main->action(QStringLiteral("grid2"))->isChecked());
            QVERIFY(!main->action(QStringLiteral("Prview"))->isChecked());
            main->action(QStringLiteral("Prview"))->trigger();
            QVERIFY(w.liveSettings->flag(Settings::Prview));
        }
        AppWindows again;
        QVERIFY(again.mainWindow->action(QStringLiteral("Prview"))->isChecked());
        QVERIFY(scripted.shown.isEmpty());
    }

    void aDatabaseThatDidNotOpenIsExplainedOncePerCommand_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        // Each row names a way to damage vrq.db and the text the one startup message must contain;
        // SQL rows are run on a seeded copy.
        QTest::newRow("missing") << "missing" << QStringLiteral("数据库文件不存在");
        QTest::newRow("not a database") << "garbage" << QStringLiteral("已损坏");
        QTest::newRow("empty file") << "empty" << QStringLiteral("其中没有本程序的任何数据表");
        QTest::newRow("a table dropped") << "drop table sellerini" << QStringLiteral("缺少：表 sellerini");
        QTest::newRow("a column missing") << "alter table trades drop column prnum" << QStringLiteral("缺少：trades.prnum");
        QTest::newRow("a page damaged") << "page" << QStringLiteral("文件已损坏");
        QTest::newRow("cut short") << "cut" << QStringLiteral("已损坏");
        QTest::newRow("a large file cut short") << "large cut" << QStringLiteral("已损坏");
    }
    // Whatever is wrong with the file: one message naming it and what to do, a program that starts
    // with its database closed, and not one byte written into the file.
    void aDatabaseThatDidNotOpenIsExplainedOncePerCommand()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        TempDataDir data;
        // The folder had a database once, so a missing one is reported, not replaced.
        QFile marker(data.file(QStringLiteral(".vrq-installed")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        const QString file = data.file(QStringLiteral("vrq.db"));
        if (damage == QLatin1String("garbage") || damage == QLatin1String("empty")) {
            QFile db(file);
            QVERIFY(db.open(QIODevice::WriteOnly));
            // "garbage" is 4096 bytes of 'x', and "empty" is a file of zero bytes.
            db.write(damage == QLatin1String("garbage") ? QByteArray(4096, 'x') : QByteArray());
        } else if (damage == QLatin1String("cut")) { // a copy that stopped half way
            QVERIFY(Database::installSeed(file));
            QVERIFY(QFile::resize(file, QFileInfo(file).size() / 2));
        } else if (damage == QLatin1String("large cut")) { // too large for the quick check at every start
            QVERIFY(TestDatabase::makeLargeFile(file));
            // Cuts a large file to 90 percent, e.g. 10 MB down to 9 MB, a size the quick check at
            // every start does not cover.
            QVERIFY(QFile::resize(file, QFileInfo(file).size() * 9 / 10));
        } else if (damage != QLatin1String("missing")) {
            QVERIFY(Database::installSeed(file));
            // The damage is done through its own named connection, so the program's default
            // connection is never touched.
            QVERIFY(Database::openConnection(QStringLiteral("damage"), file));
            qint64 offset = 0;
            {
                QSqlQuery q(QSqlDatabase::database(QStringLiteral("damage")));
                if (damage == QLatin1String("page")) {
                    QVERIFY(q.exec(QStringLiteral("select rootpage from sqlite_master where name='tradelist'")) && q.next());
                    const qint64 root = q.value(0).toLongLong();
                    QVERIFY(q.exec(QStringLiteral("pragma page_size")) && q.next());
                    // SQLite numbers pages from 1, so root page 3 with 4096-byte pages starts at
                    // byte 8192.
                    offset = (root - 1) * q.value(0).toLongLong();
                } else {
                    QVERIFY2(q.exec(damage), qPrintable(q.lastError().text()));
                }
            }
            // The connection is closed before the raw write, so SQLite holds no lock and cannot
            // write over the changed byte.
            Database::closeConnection(QStringLiteral("damage"));
            if (offset > 0) { // a page type no b-tree page has
                QFile db(file);
                QVERIFY(db.open(QIODevice::ReadWrite));
                QVERIFY(db.seek(offset));
                // The first byte of a b-tree page holds its page type, so one byte makes the
                // table's root page invalid.
                db.write("\x11", 1);
            }
        }
        // The bytes from before the start, compared at the end; a missing file gives an empty
        // array.
        const QByteArray before = [&] {
            QFile db(file);
            return db.open(QIODevice::ReadOnly) ? db.readAll() : QByteArray();
        }();
        ScriptedPrompts scripted;
        AppWindows w;
        QVERIFY(!w.dataHub->isOpen());
        // The program opens with its database closed and exactly one message at start.
        QCOMPARE(scripted.shown.size(), 1);
        const QString told = scripted.shown.first().text;
        QVERIFY2(told.contains(reason), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("vrq.db")), qPrintable(told));
        // A missing file gets no advice to restore a backup copy; every other damage does.
        if (damage != QLatin1String("missing"))
            QVERIFY2(told.contains(QStringLiteral("用备份的副本替换这个文件")), qPrintable(told));

        // Commands that need the database: a menu option and the maintenance command, each
        // run from the event loop as a click would.
        for (const char *name : {"Prview", "Fix1"})
            QMetaObject::invokeMethod(w.mainWindow->action(QString::fromLatin1(name)), "trigger", Qt::QueuedConnection);
        // A queued call runs only from the event loop, and one processEvents pass runs both
        // commands, which add one message each: three in all.
        QCoreApplication::processEvents();
        QCOMPARE(scripted.shown.size(), 3);
        for (int i = 1; i < 3; ++i) {
            const QString text = scripted.shown.at(i).text;
            QVERIFY2(text.startsWith(QStringLiteral("数据库没有打开：")) && text.contains(reason), qPrintable(text));
            // Neither message may carry raw driver error text containing the word Driver.
            QVERIFY2(!text.contains(QStringLiteral("Driver")), qPrintable(text));
        }
        // The option stays unchecked, because it could not be stored.
        QVERIFY(!w.mainWindow->action(QStringLiteral("Prview"))->isChecked());
        // None of these boxes has a caption of its own: each carries the program's title.
        for (const ScriptedPrompts::Shown &box : std::as_const(scripted.shown))
            QCOMPARE(box.caption, QStringLiteral("Kestrune软件"));

        w.mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.mainWindow.get()));
        // Closing would purge the print log on an open database; on a closed one it must add no
        // message.
        w.mainWindow->close(); // nothing to purge on a closed database
        QCOMPARE(scripted.shown.size(), 3);
        // Nothing on disk changed.
        QFile db(file);
        QCOMPARE(db.exists(), damage != QLatin1String("missing"));
        if (db.exists()) {
            QVERIFY(db.open(QIODevice::ReadOnly));
            QVERIFY(db.readAll() == before);
        }
        // No journal or WAL file is left beside the database, so no write transaction was opened
        // on it.
        QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
        QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
    }

    void theWholeFileIsCheckedAfterAnUncleanEnd_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("sound") << false;
        QTest::newRow("a page damaged") << true;
    }
    // A file too large for the quick check at every start is checked whole, off the way to the
    // window, when the program did not end cleanly. A damage found then is named once, and from
    // then on nothing is written into the file; a sound file is not checked again.
    void theWholeFileIsCheckedAfterAnUncleanEnd()
    {
        QFETCH(bool, damaged);
        TempDataDir data;
        const QString file = data.file(QStringLiteral("vrq.db"));
        QVERIFY(TestDatabase::makeLargeFile(file));
        // Damages a leaf page of tradeslog, which a check of the whole file finds.
        if (damaged)
            QVERIFY(TestDatabase::damageLeafPage(file, QStringLiteral("tradeslog")));
        // A marker left behind means the program did not end cleanly, which makes the full check
        // due at this start.
        QFile marker(Database::openMarker()); // as a crash leaves it
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        const auto contents = [&] {
            QFile db(file);
            return db.open(QIODevice::ReadOnly) ? db.readAll() : QByteArray();
        };
        const QByteArray before = contents();

        ScriptedPrompts scripted;
        {
            AppWindows w;
            QVERIFY(w.dataHub->isOpen());
            QVERIFY(scripted.shown.isEmpty()); // the window comes first
            // Waits up to 60 seconds, with the event loop running, for either the damage message
            // or the full check to be cleared as no longer due.
            QTRY_VERIFY_WITH_TIMEOUT(damaged ? !scripted.shown.isEmpty() : !Database::fullCheckDue(), 60000);
            QVERIFY(!DatabaseCheck::isRunning());
            if (!damaged) {
                QVERIFY(scripted.shown.isEmpty());
                w.mainWindow->action(QStringLiteral("Prview"))->trigger();
                QVERIFY(w.liveSettings->flag(Settings::Prview));
                w.mainWindow->close();
                QVERIFY(scripted.shown.isEmpty());
            } else {
                QCOMPARE(scripted.shown.size(), 1);
                const QString told = scripted.shown.first().text;
                QVERIFY2(told.contains(QStringLiteral("vrq.db")) && told.contains(QStringLiteral("文件已损坏"))
                             && told.contains(QStringLiteral("用备份的副本替换这个文件")),
                         qPrintable(told));
                // A command that writes says why it cannot, and the file stays as it was.
                QMetaObject::invokeMethod(w.mainWindow->action(QStringLiteral("Prview")), "trigger", Qt::QueuedConnection);
                QCoreApplication::processEvents();
                QCOMPARE(scripted.shown.size(), 2);
                // After the damage is found, writes are refused with a message, and the file is
                // not touched.
                QVERIFY2(scripted.shown.last().text.contains(QStringLiteral("程序不再写入它")),
                         qPrintable(scripted.shown.last().text));
                w.mainWindow->close();
            }
        }
        // The marker stays only for a damaged file, so the next start checks that file again;
        // after a sound check it is removed.
        QCOMPARE(marker.exists(), damaged); // a damaged file is checked again at the next start
        if (damaged) {
            QVERIFY(contents() == before);
            QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
        }
    }

    void aKeyFileInDoubtIsShownAndNothingIsResealed_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("missing") << "missing";
        QTest::newRow("short") << "short";
        QTest::newRow("other key") << "other";
        QTest::newRow("symbolic link") << "symlink";
    }
    void aKeyFileInDoubtIsShownAndNothingIsResealed()
    {
        QFETCH(QString, damage);
        TempDataDir data;
        TempSecretStore keys;
        const QString keyFile = keys.keyFile();
        // Reads the sealed values from the default connection, with shops ordered by id: each shop
        // adds its app_sercet and sys_ini, then each SMS password follows, so with two shops the
        // sys_ini values sit at positions 1 and 3.
        auto stored = [] {
            QStringList out;
            QSqlQuery q(QStringLiteral("select app_sercet, sys_ini from sellerini order by id"));
            while (q.next())
                out << q.value(0).toString() << q.value(1).toString();
            q.exec(QStringLiteral("select msgpwd from sms"));
            while (q.next())
                out << q.value(0).toString();
            return out;
        };
        QStringList before;
        {
            AppWindows w;
            QSqlQuery q;
            // A current shop with sealed secrets, and one whose session key an older version
            // stored in clear.
            QVERIFY(q.exec(QStringLiteral("insert into sellerini (seller_nick, sel, sys_ini) values "
                                          "('店铺甲', 1, ''), ('店铺乙', 0, 'top_session=6100clear0000')")));
            QVERIFY(q.exec(QStringLiteral("select id from sellerini where seller_nick='店铺甲'")) && q.next());
            const int id = q.value(0).toInt();
            w.liveSettings->reloadShops();
            QVERIFY(w.liveSettings->switchShop(id));
            w.liveSettings->storeAppCredentials(id, QStringLiteral("12345678"), QStringLiteral("app-secret"));
            w.liveSettings->storeSessionKey(QString(60, QLatin1Char('6')));
            SmsAccount::store(QStringLiteral("店铺甲"), QStringLiteral("user"), QStringLiteral("sms-password"));
            before = stored();
        }
        // A sealed secret carries the enc1: prefix, which shows the key was used before the key
        // file is damaged.
        QVERIFY(before.at(0).startsWith(QStringLiteral("enc1:")));

        QByteArray keyBytes;
        if (damage == QLatin1String("missing")) {
            QVERIFY(QFile::remove(keyFile));
        } else if (damage == QLatin1String("short")) {
            QFile f(keyFile);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("short");
        } else if (damage == QLatin1String("other")) {
            QFile f(keyFile);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Bytes that are not the key that sealed the stored values.
            f.write(QByteArray(32, 'k'));
        } else {
            // Even a link to the right key is not followed.
            QVERIFY(QFile::rename(keyFile, keyFile + QStringLiteral(".real")));
            QVERIFY(QFile::link(keyFile + QStringLiteral(".real"), keyFile));
        }
        // Keeps the key file's bytes for the final comparison; a missing key leaves this empty, so
        // that comparison is skipped.
        if (QFileInfo::exists(keyFile)) {
            QFile f(keyFile);
            QVERIFY(f.open(QIODevice::ReadOnly));
            keyBytes = f.readAll();
        }

        // The next start, with a store that has not read the key yet.
        SecretStore again(keyFile);
        SecretStore::install(&again);
        ScriptedPrompts scripted;
        {
            AppWindows w;
            // One message only, with its own caption and naming the key file's path, while no
            // secret is unsealed.
            QCOMPARE(scripted.shown.size(), 1);
            QCOMPARE(scripted.shown.first().caption, QStringLiteral("密钥文件"));
            QVERIFY(scripted.shown.first().text.contains(keyFile));
            QCOMPARE(uweb::topsecret, QString());
            QCOMPARE(uweb::topsession, QString());
            QCOMPARE(SmsAccount::read(QStringLiteral("店铺甲")).password, QString());
            // Shop options are written with the sealed session key as it was; the other shop's
            // clear key is not sealed under a doubtful key.
            w.mainWindow->action(QStringLiteral("kdlist"))->trigger();
            QVERIFY(w.liveSettings->switchShopByNick(QStringLiteral("店铺乙")));
            w.mainWindow->action(QStringLiteral("kdlist"))->trigger();
            const QStringList after = stored();
            QCOMPARE(after.size(), before.size());
            // Even positions (app_sercet) and the last position (SMS password) must be unchanged;
            // the sys_ini positions are compared only by their top_session, since shop options may
            // be rewritten around it.
            for (int i = 0; i < before.size(); ++i)
                if (i % 2 == 0 || i == before.size() - 1) // secrets and SMS password
                    QCOMPARE(after.at(i), before.at(i));
            const QString sealedSession = uweb::commaValue(uweb::commaSplit(before.at(1)), QStringLiteral("top_session"));
            QCOMPARE(uweb::commaValue(uweb::commaSplit(after.at(1)), QStringLiteral("top_session")), sealedSession);
            QCOMPARE(uweb::commaValue(uweb::commaSplit(after.at(3)), QStringLiteral("top_session")),
                     QStringLiteral("6100clear0000"));
        }
        SecretStore::install(&keys.store);
        // The key file is as it was: none created, none replaced.
        QCOMPARE(QFileInfo::exists(keyFile) || QFileInfo(keyFile).isSymLink(), damage != QLatin1String("missing"));
        if (!keyBytes.isEmpty()) {
            QFile f(keyFile);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), keyBytes);
        }
    }

    void closingPurgesThePrintLogAndEnds()
    {
        TempDataDir data;
        FixedClock clock;
        // Installed before AppWindows is built, so the purge on closing reads this time; it is
        // uninstalled after AppWindows is gone.
        Clock::install(&clock);
        {
            AppWindows w;
            QVERIFY(w.dataHub->isOpen()); // a new data folder starts from the shipped database
            QSqlQuery q(QSqlDatabase::database());
            QVERIFY(q.exec(QStringLiteral("insert into tradeslog(id, intime) values"
                                          "(901, '2024-05-05 09:00:00'), (902, '2024-05-04 23:59:59')")));
            QSignalSpy closed(w.mainWindow.get(), &MainWindow::closed);
            QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
            w.mainWindow->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.mainWindow.get()));
            // Exit1 works with the window hidden, as when the program is closed from the tray
            // menu.
            w.mainWindow->hide(); // closing from the tray menu while hidden
            w.mainWindow->action(QStringLiteral("Exit1"))->trigger();
            QCOMPARE(closed.size(), 1);
            QVERIFY(!w.mainWindow->trayIcon()->isVisible());
            // Only row 901 is left after the purge: 902 is older than the cut.
            QVERIFY(q.exec(QStringLiteral("select id from tradeslog where id > 900")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 901);
            QVERIFY(!q.next());
        }
        Clock::install(nullptr);
        // Passing false asks for the default connection without opening it, so this checks that
        // the program closed it on its way out.
        QVERIFY(!QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
    }

    void exceptionsReachAMessageBox()
    {
        ScriptedPrompts scripted;
        Thrower t;
        // posting plus processEvents delivers the event through the application's dispatch, where
        // the exception must be caught.
        QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        QCOMPARE(scripted.texts(), QStringList{QStringLiteral("打印机没有响应")});
        QCOMPARE(scripted.shown.first().caption, QStringLiteral("Kestrune软件"));
        // The message box caption comes from the application display name the program sets.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Kestrune软件"));
    }

    void standardButtonsSpeakChinese()
    {
        // The program's Application is expected to load Qt's own translations, so standard buttons
        // read in Chinese.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    }

    void withoutADisplayItSaysSoInOneLine_data()
    {
        QTest::addColumn<QString>("display"); // empty: no display at all
        QTest::newRow("no display") << QString();
        // The second row is added only when a free display number exists on this machine.
        const QString absent = absentDisplay();
        if (!absent.isEmpty())
            QTest::newRow("display that does not answer") << absent;
    }
    void withoutADisplayItSaysSoInOneLine()
    {
        QFETCH(QString, display);
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With every display variable removed, the child cannot reach a display by any means but
        // the DISPLAY set below.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("VANTOREL_HOME"), home.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VANTOREL_BINARY_DIR "/vantorel"), {});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // The program exits with code 1 and prints exactly DisplayGuard's message and a newline on
        // stderr.
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(err, QString::fromUtf8(DisplayGuard::message()) + QLatin1Char('\n'));
        // The home folder stays empty: the program ended before writing any data, lock or log.
        QVERIFY(QDir(home.path()).isEmpty()); // nothing was started or written
    }

    void aSecondStartHandsOverAndEnds()
    {
        QTemporaryDir home;
        QProcess *first = startProgram(home.path(), this);
        QVERIFY(first->waitForStarted());
        // The first program counts as up once its single-instance server accepts a connection.
        QTRY_VERIFY_WITH_TIMEOUT(listening(home.path()), 30000);

        QProcess *second = startProgram(home.path(), this);
        QVERIFY(second->waitForFinished(30000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // The second start hands over to the first and exits with 0, and the first keeps running.
        QCOMPARE(first->state(), QProcess::Running);

        // A program that died leaves its lock and socket behind; the next start runs anyway.
        first->kill();
        QVERIFY(first->waitForFinished());
        // The killed program's socket file may remain, but nothing serves it, so the probe fails.
        QVERIFY(!listening(home.path()));
        QProcess *third = startProgram(home.path(), this);
        QTRY_VERIFY_WITH_TIMEOUT(listening(home.path()), 30000);
        QCOMPARE(third->state(), QProcess::Running);
        // The third program took over the stale lock and socket; stop() ends it, and the QProcess
        // objects are deleted with the test.
        stop(third);
    }
};

int main(int argc, char **argv)
{
    // The program's own application object: its exception edge and translations are under test.
    Application app(argc, argv);
    // The test object is run by hand under this Application, since QTEST_MAIN would create Qt's
    // plain application object instead.
    TestStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
