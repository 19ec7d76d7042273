/*
 * Tests the database maintenance command and the compaction it relies on, each test on its own
 * temporary database. dbMaintenance takes a callback that runs while the database is still open.
 * It then deletes the working order tables, compacts the file through a side file ending in
 * .compact, and runs the registered connection steps. Its result tells which stage stopped it, and
 * ScriptedPrompts captures the prompts instead of showing them. The global connectionSteps
 * registry is cleared after every test, so steps added by one test cannot run in the next.
 */
#include "core/data/Database.h"
#include "core/data/DatabaseMaintenance.h"
#include "core/Paths.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataDir.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
// Returns -1 when the query fails, which tells a dropped or missing table apart from an empty one
// (0).
int count(const QString &table)
{
    QSqlQuery q;
    if (!q.exec(QStringLiteral("select count(*) from ") + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// A database with working orders and a print log, as maintenance finds it.
void fillOrders(TestDatabase &db)
{
    // Only A2 is copied into tradeslog. A tradeslog count of 1 after maintenance therefore shows
    // the log was left alone while trades was emptied.
    db.exec(QStringLiteral(
        "insert into trades (tid, status) values ('A1', '买家已付款'), ('A2', '已发货');"
        "insert into tradelist (tid, title) values ('A1', 'x'), ('A2', 'y');"
        "insert into refuse (tid, oid) values ('A1', 'O1');"
        "insert into lz (tid, msg) values ('A2', 'trace');"
        "insert into orders (tid, out_sid) values ('A2', 'SF1');"
        "insert into tradeslog select * from trades where tid='A2';"
        "insert into smslog (msgalert) values ('hello');"));
}

QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestMaintenance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { connectionSteps().clear(); }

    void maintenanceEmptiesWorkingTables()
    {
        ScriptedPrompts prompts;
        TestDatabase db;
        fillOrders(db);
        QStringList ran;
        bool openWhenClosingViews = false;
        // The dataset step records the trades count it sees. The expected "trades:0" shows that
        // the steps run only after the deletes.
        connectionSteps().addDataset(QStringLiteral("trades"), [&](QString *) {
            ran << QStringLiteral("trades:") + QString::number(count(QStringLiteral("trades")));
            return true;
        });
        // A guarded step that throws must not stop the steps after it: page still runs, and the
        // result is still Done.
        connectionSteps().addGuarded(QStringLiteral("lists"), [&] {
            ran << QStringLiteral("lists");
            throw std::runtime_error("no lists");
        });
        connectionSteps().addGuarded(QStringLiteral("page"), [&] { ran << QStringLiteral("page"); });

        const auto result = dbMaintenance([&] { openWhenClosingViews = Database::isOpen(); });

        QCOMPARE(int(result), int(MaintenanceResult::Done));
        QVERIFY(openWhenClosingViews);
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("数据库维护操作成功！")});
        QCOMPARE(ran, (QStringList{QStringLiteral("trades:0"), QStringLiteral("lists"), QStringLiteral("page")}));
        QVERIFY(Database::isOpen());
        // All five working tables are emptied, while tradeslog, smslog, config and areacn keep
        // their rows.
        for (const char *t : {"trades", "tradelist", "refuse", "lz", "orders"})
            QCOMPARE(count(QString::fromLatin1(t)), 0);
        QCOMPARE(count(QStringLiteral("tradeslog")), 1);
        QCOMPARE(count(QStringLiteral("smslog")), 1);
        QCOMPARE(count(QStringLiteral("config")), 1);
        QVERIFY(count(QStringLiteral("areacn")) > 2800);
        // A successful compaction leaves no side file behind.
        QVERIFY(!QFile::exists(db.file() + QStringLiteral(".compact")));
    }

    // A failing delete stops the command there: earlier deletes stay done, nothing is
    // closed or compacted.
    void failingDeleteStops()
    {
        ScriptedPrompts prompts;
        TestDatabase db;
        fillOrders(db);
        // Dropping lz makes its delete fail. Refuse is already empty and orders still has its row,
        // so the deletes run in the order refuse, lz, orders and stop at the first failure.
        db.exec(QStringLiteral("drop table lz"));
        bool closed = false;
        const auto result = dbMaintenance([&] { closed = true; });
        QCOMPARE(int(result), int(MaintenanceResult::DeleteFailed));
        QVERIFY(!closed);
        QVERIFY(Database::isOpen());
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY(prompts.shown.first().text.contains(QStringLiteral("lz")));
        QCOMPARE(count(QStringLiteral("refuse")), 0);
        QCOMPARE(count(QStringLiteral("orders")), 1);
    }

    // The whole file is checked first: a damaged one is named with what to do, and nothing is
    // deleted, compacted or otherwise written.
    void damagedFileIsLeftAsItIs()
    {
        ScriptedPrompts prompts;
        TestDatabase db;
        fillOrders(db);
        // The damage is put in areacn, a table this command does not empty. So the whole-file
        // check, not a delete, is what must find it.
        QVERIFY(TestDatabase::damageLeafPage(db.file(), QStringLiteral("areacn")));
        const QByteArray before = readAll(db.file());
        bool closed = false;
        const auto result = dbMaintenance([&] { closed = true; });
        QCOMPARE(int(result), int(MaintenanceResult::Damaged));
        QVERIFY(!closed);
        QCOMPARE(prompts.shown.size(), 1);
        const QString told = prompts.shown.first().text;
        QVERIFY2(told.contains(QStringLiteral("文件已损坏")) && told.contains(QStringLiteral("用备份的副本替换这个文件")),
                 qPrintable(told));
        QCOMPARE(count(QStringLiteral("trades")), 2);
        QSqlQuery write;
        // Once the damage is found, the connection refuses writes. The error text, passed through
        // Database::errorText, carries the program's notice about it.
        QVERIFY(!write.exec(QStringLiteral("delete from trades")));
        QVERIFY(Database::errorText(write.lastError()).contains(QStringLiteral("程序不再写入它")));
        // The byte-for-byte comparison shows nothing at all was written to the file.
        QVERIFY(readAll(db.file()) == before);
    }

    // The side file cannot be written (a directory stands in its way, which root cannot
    // write over either): the database stays as it was and closed.
    void compactionThatCannotWrite()
    {
        ScriptedPrompts prompts;
        TestDatabase db;
        fillOrders(db);
        const QString side = db.file() + QStringLiteral(".compact");
        // A directory at the side file's path makes compaction fail. The test then expects the
        // directory to stay in place and the database to be left closed.
        QVERIFY(QDir().mkpath(side));
        const auto result = dbMaintenance();
        QCOMPARE(int(result), int(MaintenanceResult::CompactFailed));
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("数据库维护操作异常")});
        QVERIFY(!Database::isOpen());
        QVERIFY(QFileInfo(side).isDir());

        QString error;
        // Reopening shows the deletes were committed before compaction failed: trades is empty and
        // tradeslog keeps its row.
        QVERIFY2(Database::open(&error), qPrintable(error));
        QCOMPARE(count(QStringLiteral("trades")), 0);
        QCOMPARE(count(QStringLiteral("tradeslog")), 1);
    }

    void compactdbKeepsDataAndShrinks()
    {
        TestDatabase db;
        // Makes 2000 rows with 400 hex characters each, then deletes all but 10. The free pages
        // this leaves are what compaction must reclaim, so the file has to shrink.
        db.exec(QStringLiteral(
            "with recursive n(i) as (select 1 union all select i+1 from n where i<2000) "
            "insert into trades (tid, seller_memo) select 'T'||i, hex(randomblob(200)) from n;"
            "delete from trades where id>10;"));
        // compactdb refuses a file with an open connection, as compactdbRefuses checks, so the
        // connection is closed first.
        Database::close();
        // The buyers' addresses stay the user's own: the compacted file keeps the mode.
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QVERIFY(QFile::setPermissions(Paths::dbFile(), ownerOnly));
        const qint64 before = QFileInfo(Paths::dbFile()).size();
        QVERIFY(compactdb(Paths::dbFile()));
        QVERIFY(QFileInfo(Paths::dbFile()).size() < before);
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                            | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(Paths::dbFile()) & (ownerOnly | others), ownerOnly);
        QVERIFY(!QFile::exists(Paths::dbFile() + QStringLiteral(".compact")));
        QVERIFY(Database::open());
        QCOMPARE(count(QStringLiteral("trades")), 10);
        QSqlQuery q;
        // T7 is two characters long, so this shows a kept row's text reads back intact after
        // compaction.
        QVERIFY(q.exec(QStringLiteral("select len(tid) from trades where tid='T7'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    void compactdbRefuses_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("open connection") << "open";
        QTest::newRow("not a database") << "foreign";
    }
    void compactdbRefuses()
    {
        QFETCH(QString, fault);
        TestDatabase db;
        // Only the open-connection case keeps its connection. The other two close it, so that
        // their own fault is the only reason for refusal.
        if (fault != QLatin1String("open"))
            Database::close();
        if (fault == QLatin1String("missing"))
            QVERIFY(QFile::remove(db.file()));
        if (fault == QLatin1String("foreign")) {
            QFile f(db.file());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // 8192 bytes of 'z' carry no SQLite header, so the file exists and has a size but is
            // not a database.
            f.write(QByteArray(8192, 'z'));
        }
        // For the missing file, before is empty and must stay empty. The comparison therefore also
        // shows that compactdb did not create the file.
        const QByteArray before = readAll(db.file());
        QVERIFY(!compactdb(db.file()));
        QCOMPARE(readAll(db.file()), before);
        QVERIFY(!QFile::exists(db.file() + QStringLiteral(".compact")));
    }

    // A missing database is an error for the operator and no dataset or list is opened.
    void openingStopsAtFirstFailure_data()
    {
        QTest::addColumn<bool>("missingFile");
        QTest::newRow("dataset fails") << false;
        QTest::newRow("database missing") << true;
    }
    void openingStopsAtFirstFailure()
    {
        QFETCH(bool, missingFile);
        TempDataDir dir;
        QVERIFY(Database::installSeed(Paths::dbFile()));
        if (missingFile)
            QVERIFY(QFile::remove(Paths::dbFile()));
        QStringList ran;
        ConnectionSteps steps;
        steps.addDataset(QStringLiteral("trades"), [&](QString *) { ran << QStringLiteral("trades"); return true; });
        steps.addDataset(QStringLiteral("tradelist"), [&](QString *e) {
            ran << QStringLiteral("tradelist");
            *e = QStringLiteral("tradelist broken");
            return false;
        });
        steps.addDataset(QStringLiteral("kdarea"), [&](QString *) { ran << QStringLiteral("kdarea"); return true; });
        steps.addGuarded(QStringLiteral("lists"), [&] { ran << QStringLiteral("lists"); });
        QString error;
        // run stops at the first failing step and hands back that step's error text. kdarea and
        // lists, added after the failing tradelist, never run.
        QVERIFY(!steps.run(&error));
        // With the database file gone, no step runs at all, the error names the database file, and
        // opening does not create a new file in its place.
        if (missingFile) {
            QVERIFY(ran.isEmpty());
            QVERIFY2(error.contains(QStringLiteral("vrq.db")), qPrintable(error));
            QVERIFY(!QFile::exists(Paths::dbFile()));
        } else {
            QCOMPARE(ran, (QStringList{QStringLiteral("trades"), QStringLiteral("tradelist")}));
            QCOMPARE(error, QStringLiteral("tradelist broken"));
        }
        // Closed before dir goes out of scope, so no connection stays open on its file.
        Database::close();
    }
};

QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
