/*
 * Tests the SQLite store through Database, TestDatabase and the sqlRun/sqlTransaction helpers.
 * They cover the seed schema and its area tables, the column defaults that short inserts depend
 * on, and the datediff and len SQL functions on every connection. They also cover first-start
 * copying of the seed, secure_delete, the messages for a missing, foreign, closed or read-only
 * file, and nested transactions that become savepoints. Every slot builds its own TestDatabase or
 * TempDataDir, so no slot sees rows another slot wrote. Most checks go through the default
 * connection that these objects leave open.
 */
#include "core/data/Database.h"
#include "core/Paths.h"
#include "core/data/SqlRun.h"
#include "support/TempDataDir.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QtTest>

namespace {
QStringList columnsOf(const QString &table)
{
    QStringList out;
    QSqlQuery q;
    // The name is formatted into the statement, not bound, so callers pass only fixed table names.
    q.exec(QStringLiteral("pragma table_info(%1)").arg(table));
    while (q.next())
        out << q.value(1).toString();
    return out;
}

} // namespace

class TestDatabaseFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A table counts as present when its column list is not empty; the table name is the failure
    // message.
    void seedHasEveryTable()
    {
        TestDatabase db;
        QVERIFY2(db.isOpen(), qPrintable(db.error()));
        const QStringList tables = {
            QStringLiteral("trades"),  QStringLiteral("tradelist"), QStringLiteral("tradeslog"),
            QStringLiteral("refuse"),  QStringLiteral("orders"),    QStringLiteral("lz"),
            QStringLiteral("smslog"),  QStringLiteral("sms"),       QStringLiteral("sellerini"),
            QStringLiteral("config"),  QStringLiteral("pagesize"),  QStringLiteral("prmoudle"),
            QStringLiteral("mplist"),  QStringLiteral("sysmoudle"), QStringLiteral("kdarea"),
            QStringLiteral("area"),    QStringLiteral("areacn"),    QStringLiteral("state")};
        for (const QString &t : tables)
            QVERIFY2(!columnsOf(t).isEmpty(), qPrintable(t));
        // trades is expected to have exactly 44 columns, so a column added to or dropped from the
        // seed shows up here.
        QCOMPARE(columnsOf(QStringLiteral("trades")).size(), 44);
        // Same names in the same order: `insert into tradeslog select * from trades` copies by
        // position, which defaultsServeTheQueries relies on.
        QCOMPARE(columnsOf(QStringLiteral("tradeslog")), columnsOf(QStringLiteral("trades")));
        // The seed carries one config row with id 1 and one pagesize row whose px1 and py1 offsets
        // are zero; the waybill offset test starts its first print from that zero row.
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from config where id=1")).toInt(), 1);
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from pagesize where px1=0 and py1=0")).toInt(), 1);
    }

    void areaTables()
    {
        TestDatabase db;
        // state and the six-character type '2' rows of area are both expected to count 31. The
        // len() used in the area query is the function checked in functions().
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from state")).toInt(), 31);
        QCOMPARE(
            TestDatabase::value(QStringLiteral("select count(*) from area where type='2' and len(area_id)=6")).toInt(),
            31);
        // Only a lower bound is checked, so adding rows to the seed areacn table does not break
        // the test.
        QVERIFY(TestDatabase::value(QStringLiteral("select count(*) from areacn where parent_name<>'' and state<>''"))
                    .toInt() > 2800);
        // Every areacn id must be six characters long and must also exist as a type '4' row of
        // area; the query counts the rows that break either rule and expects none.
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from areacn where length(area_id)<>6 or "
                                                    "area_id not in (select area_id from area where type='4')"))
                     .toInt(),
                 0);
        // Each type '3' area must name, as its parent, a state that exists in the state table.
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from area where type='3' and parent_name not in "
                                                    "(select area_name from state)"))
                     .toInt(),
                 0);
    }

    // The address lookup of the order download: district and city names to an area id.
    void areaLookup_data()
    {
        // Each row gives district and city names as the order download receives them, plus the
        // state and six-digit area id the lookup must return.
        QTest::addColumn<QString>("district");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("areaId");
        QTest::newRow("municipality") << "东城区" << "北京市" << "北京" << "110101";
        QTest::newRow("municipality county") << "城口县" << "重庆市" << "重庆" << "500229";
        QTest::newRow("province") << "西湖区" << "杭州市" << "浙江省" << "330106";
        QTest::newRow("autonomous region") << "青秀区" << "南宁市" << "广西壮族自治区" << "450103";
        // For a city without districts, a town under it and the city's own name both resolve to
        // the city's id.
        QTest::newRow("city without districts, town") << "长安镇" << "东莞市" << "广东省" << "441900";
        QTest::newRow("city without districts, itself") << "中山市" << "中山市" << "广东省" << "442000";
        QTest::newRow("county-level city under province") << "仙桃市" << "仙桃市" << "湖北省" << "429004";
    }
    void areaLookup()
    {
        QFETCH(QString, district);
        QFETCH(QString, city);
        QFETCH(QString, state);
        QFETCH(QString, areaId);
        TestDatabase db;
        QSqlQuery q;
        // The names are bound as LIKE patterns but contain no wildcards, so they match exactly;
        // only the first row returned is checked.
        q.prepare(QStringLiteral("select area_id, state from areacn where area_name like ? and parent_name like ?"));
        q.addBindValue(district);
        q.addBindValue(city);
        // exec succeeding is not enough: next() must also produce a row, or the name pair is
        // missing from areacn.
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toString(), areaId);
        QCOMPARE(q.value(1).toString(), state);
    }

    // Inserts that name only a few columns rely on the column defaults.
    void defaultsServeTheQueries()
    {
        TestDatabase db;
        // Only tid, status and seller_nick are given; every other column takes its default.
        QVERIFY(db.exec(QStringLiteral(
            "insert into trades (tid, status, seller_nick) values ('T1', '买家已付款', 'shop')")));
        // The row is found only if alprintstatus defaults to false, mgcell to '0' and faq to 0.
        // With NULL defaults the equality tests would fail and the count would be 0.
        QCOMPARE(TestDatabase::value(
                     QStringLiteral("select count(*) from trades where alprintstatus=false and status='买家已付款'  "
                                    "and mgcell='0' and faq=0   "))
                     .toInt(),
                 1);
        // printmoudle must default to an empty string, not NULL. The row stored as 'T1' is matched
        // by 'T1' written in lower case, so the tid comparison here does not depend on case.
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from trades where printmoudle='' and tid='t1'"))
                     .toInt(),
                 1);

        // num is not given, so it takes its default.
        QVERIFY(db.exec(QStringLiteral("insert into kdarea (area_id, code) values ('110101', 'SF')")));
        // num+1 only gives 1 when num defaults to 0; with a NULL default the sum would stay NULL.
        QVERIFY(db.exec(QStringLiteral("update kdarea set num=num+1 where area_id='110101' and code='SF'")));
        QCOMPARE(TestDatabase::value(QStringLiteral("select num from kdarea where area_id='110101'")).toInt(), 1);

        // The print log takes a copy of an order twice: its id is no key.
        for (int i = 0; i < 2; ++i)
            QVERIFY(db.exec(QStringLiteral("insert into tradeslog select * from trades where tid='T1'")));
        // Both copies are counted, and each kept mgcell='0' from the trades row.
        QCOMPARE(
            TestDatabase::value(QStringLiteral("select count(*) from tradeslog where tid='T1' and mgcell='0'")).toInt(),
            2);
    }

    void functions_data()
    {
        // expr is placed after `select`; expected is compared as an integer, and a null QVariant
        // means SQL NULL.
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QVariant>("expected");
        // A default-constructed QVariant is null; rows ending with it expect SQL NULL.
        const QVariant null;
        // 2024 is a leap year, so 02-27 to 03-01 steps through 28 and 29 and gives 3.
        QTest::newRow("d dates") << "datediff('d','2024-02-27','2024-03-01')" << QVariant(3);
        // Only calendar days count: two seconds apart across midnight gives 1.
        QTest::newRow("d ignores time") << "datediff('d','2024-03-01 23:59:59','2024-03-02 00:00:01')" << QVariant(1);
        // A time on the first date does not matter when both dates fall on the same day.
        QTest::newRow("d same day") << "datediff('d','2024-03-01 08:00:00','2024-03-01')" << QVariant(0);
        // The result is negative when the first date is later: 03-16 back to 03-01 is -15.
        QTest::newRow("d backwards") << "datediff('d','2024-03-16','2024-03-01')" << QVariant(-15);
        // The unit letter is accepted in upper case, and a slash date with a one-digit month still
        // parses.
        QTest::newRow("d slashes") << "datediff('D','2024/3/1','2024-03-17 10:00:00')" << QVariant(16);
        QTest::newRow("d null first") << "datediff('d',NULL,'2024-03-01')" << null;
        QTest::newRow("d null second") << "datediff('d','2024-03-01',NULL)" << null;
        // An empty string is not a date, so the result is NULL, the same as for a NULL argument.
        QTest::newRow("d not a date") << "datediff('d','','2024-03-01')" << null;
        // 30 February does not exist, so the result is NULL, not a day count taken from a
        // rolled-over date.
        QTest::newRow("d bad day") << "datediff('d','2024-02-30','2024-03-01')" << null;
        // Months and years count the boundaries crossed, not elapsed time: 12-31 to 01-01 gives 1
        // for both.
        QTest::newRow("m") << "datediff('m','2023-12-31','2024-01-01')" << QVariant(1);
        QTest::newRow("yyyy") << "datediff('yyyy','2023-12-31','2024-01-01')" << QVariant(1);
        // One second across the full hour counts as one hour.
        QTest::newRow("h") << "datediff('h','2024-03-01 10:59:59','2024-03-01 11:00:00')" << QVariant(1);
        // 2024-03-02 is a Saturday and 03-03 a Sunday, so 'ww' counting 1 shows that weeks start
        // on Sunday.
        QTest::newRow("ww") << "datediff('ww','2024-03-02','2024-03-03')" << QVariant(1);
        QTest::newRow("len ascii") << "len('abc')" << QVariant(3);
        // len counts characters, not bytes: these five characters take fifteen bytes in UTF-8.
        QTest::newRow("len chinese") << "len('买家已付款')" << QVariant(5);
        QTest::newRow("len empty") << "len('')" << QVariant(0);
        QTest::newRow("len null") << "len(NULL)" << null;
        // A number is measured by its text form, so 12345 has length 5.
        QTest::newRow("len number") << "len(12345)" << QVariant(5);
    }
    void functions()
    {
        QFETCH(QString, expr);
        QFETCH(QVariant, expected);
        TestDatabase db;
        // Results go through toLongLong, so an integer and a numeric string both compare equal to
        // the expected count.
        const QVariant got = TestDatabase::value(QStringLiteral("select ") + expr);
        if (expected.isNull())
            QVERIFY2(got.isNull(), qPrintable(got.toString()));
        else
            QCOMPARE(got.toLongLong(), expected.toLongLong());
    }

    // The functions live on every connection opened through Database, and the print-log
    // purge works with them on rows of both date forms.
    void functionsInPurge()
    {
        TestDatabase db;
        // Three log rows: one 16 days before 2024-03-17, one 15 days before, and one with no
        // intime.
        QVERIFY(db.exec(QStringLiteral(
            "insert into tradeslog (id, tid, intime) values (1, 'old', '2024-03-01 09:00:00'), "
            "(2, 'edge', '2024-03-02 23:00:00'), (3, 'none', NULL)")));
        QString error;
        // A second, named connection to the same file checks that the functions exist on
        // connections opened by openConnection as well, not only on the test's own.
        QVERIFY2(Database::openConnection(QStringLiteral("second"), db.file(), &error), qPrintable(error));
        {
            // The query lives in its own block so it is gone before the named connection is
            // closed.
            QSqlQuery q(QSqlDatabase::database(QStringLiteral("second")));
            // datediff gives 16 for 'old', which is deleted; 15 for 'edge', which is kept; and
            // NULL for 'none', which is also kept because NULL>15 is not true.
            QVERIFY2(q.exec(QStringLiteral("delete from tradeslog where  datediff('d',intime,'2024-03-17')>15 ")),
                     qPrintable(q.lastError().text()));
            QCOMPARE(q.numRowsAffected(), 1);
        }
        Database::closeConnection(QStringLiteral("second"));
        // The remaining rows are read back through the default connection, which sees the delete
        // made on the second one.
        QCOMPARE(TestDatabase::value(QStringLiteral("select group_concat(tid) from tradeslog order by id")).toString(),
                 QStringLiteral("edge,none"));
    }

    void firstStartCopiesSeed()
    {
        TempDataDir dir;
        // The data folder is a nested path that does not exist yet; isNewDataDir reports it as
        // new.
        Paths::setDataDir(dir.file(QStringLiteral("new/home")));
        QVERIFY(Database::isNewDataDir());
        // Files other parts of the program write early do not make the folder a used one.
        QVERIFY(QDir().mkpath(Paths::configDir()));
        QVERIFY(Database::isNewDataDir());
        QString error;
        // Opening a new folder copies the seed database in; the single config row proves that the
        // seed, not an empty file, was copied.
        QVERIFY2(Database::open(&error), qPrintable(error));
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from config")).toInt(), 1);
        // The copied file must be writable, so a seed that comes from a read-only place does not
        // stay read-only.
        QVERIFY(QFileInfo(Paths::dbFile()).isWritable());
        Database::close();
    }

    // Removed values (old clear secrets) must not stay in free pages, also on the
    // connection that the maintenance command opens again.
    void everyOpeningDeletesSecurely()
    {
        TestDatabase db;
        // secure_delete is a setting of the connection, not of the file, so it is checked on the
        // test's connection and then again after a fresh Database::open.
        QCOMPARE(TestDatabase::value(QStringLiteral("pragma secure_delete")).toInt(), 1);
        Database::close();
        QVERIFY(Database::open());
        QCOMPARE(TestDatabase::value(QStringLiteral("pragma secure_delete")).toInt(), 1);
    }

    // A data folder whose database went missing is an error, and neither the seed nor an
    // empty file appears in its place.
    void missingDatabaseIsReported()
    {
        TempDataDir dir;
        QString error;
        // A first open in the empty temporary folder creates the database there.
        QVERIFY2(Database::open(&error), qPrintable(error));
        Database::close();
        QVERIFY(QFile::remove(Paths::dbFile()));
        // With the database file gone, the folder still counts as used, so open must not copy the
        // seed again.
        QVERIFY(!Database::isNewDataDir());
        QVERIFY(!Database::open(&error));
        // The message names the database file vrq.db, so the user knows which file is missing.
        QVERIFY2(error.contains(QStringLiteral("vrq.db")), qPrintable(error));
        QVERIFY(!Database::isOpen());
        QVERIFY(!QFile::exists(Paths::dbFile()));
        // openConnection must not create a file that is not there either, even though SQLite would
        // create one by default.
        QVERIFY(!Database::openConnection(QStringLiteral("x"), dir.file(QStringLiteral("none.db")), &error));
        QVERIFY(!QFile::exists(dir.file(QStringLiteral("none.db"))));
    }

    void foreignFileIsReported()
    {
        TempDataDir dir;
        QFile f(Paths::dbFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' have no SQLite header, so the file is not a database.
        f.write(QByteArray(4096, 'x'));
        f.close();
        QString error;
        // open must fail with a non-empty message and leave no open database behind.
        QVERIFY(!Database::open(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!Database::isOpen());
    }

    // Statements on a database that is closed, did not open or is read-only say so in words,
    // not with the driver's text.
    void transactionsNestAsSavepoints()
    {
        TestDatabase db;
        // scratch is created fresh for this test; values() reads its rows back in rowid order as a
        // comma-joined string.
        sqlRun(QStringLiteral("create table scratch (v integer)"));
        const auto add = [](int v) { sqlRun(QStringLiteral("insert into scratch values (?)"), {v}); };
        const auto values = [] {
            QStringList out;
            QSqlQuery q = sqlRun(QStringLiteral("select v from scratch order by rowid"));
            while (q.next())
                out << q.value(0).toString();
            return out.join(QLatin1Char(','));
        };
        // fail stands in for any failing statement by throwing the SqlError that the transaction
        // helpers react to.
        const auto fail = [] { throw SqlError("refused"); };

        // A failed inner part is taken back alone; the outer work goes on and commits.
        sqlTransaction([&] {
            add(1);
            try {
                // The nested sqlTransaction becomes a savepoint: 2 is rolled back, and because the
                // exception is caught, the outer work keeps going.
                sqlTransaction([&] { add(2); fail(); });
            } catch (const SqlError &) {
            }
            // A keeping transaction that does not fail leaves its row like any nested work, so 3
            // is committed with the outer transaction.
            sqlKeepingTransaction([&] { add(3); }); // kept inside as well
            add(4);
        });
        QCOMPARE(values(), QStringLiteral("1,3,4"));

        // A keeping transaction keeps what ran before the failure, also as a savepoint.
        QVERIFY_THROWS_EXCEPTION(SqlError, sqlKeepingTransaction([&] { add(5); fail(); }));
        // 7 is kept at its savepoint, but the outer sqlTransaction then fails and rolls back both
        // 6 and 7.
        QVERIFY_THROWS_EXCEPTION(SqlError, sqlTransaction([&] {
            add(6);
            try {
                sqlKeepingTransaction([&] { add(7); fail(); });
            } catch (const SqlError &) {
            }
            fail();
        }));
        // 5 stays because a keeping transaction at the top level keeps what ran before its
        // failure; 6 and 7 are gone.
        QCOMPARE(values(), QStringLiteral("1,3,4,5"));

        // Ended without commit, all of it goes; one that must be outermost refuses to nest.
        {
            // No transaction is open yet, so this one is a real transaction and not a savepoint.
            SqlTransaction outer;
            QVERIFY(!outer.isSavepoint());
            add(8);
            // OutermostOnly throws when a transaction is already open, instead of becoming a
            // savepoint.
            QVERIFY_THROWS_EXCEPTION(SqlError, SqlTransaction(QSqlDatabase::database(), SqlTransaction::OutermostOnly));
            SqlTransaction inner;
            QVERIFY(inner.isSavepoint());
            add(9);
            // Committing the inner savepoint does not save 9 by itself. outer goes out of scope
            // without commit, and 8 and 9 are rolled back together.
            inner.commit();
        }
        QCOMPARE(values(), QStringLiteral("1,3,4,5"));
        {
            // With nothing open, OutermostOnly starts a normal transaction.
            SqlTransaction outer(QSqlDatabase::database(), SqlTransaction::OutermostOnly);
            add(10);
            outer.commit();
        }
        QCOMPARE(values(), QStringLiteral("1,3,4,5,10"));
    }

    void failuresSayWhatIsWrong()
    {
        TestDatabase db;
        // The path is read while the database is still open, before the connections are closed
        // below.
        const QString file = Paths::dbFile();
        // Runs a write and returns the SqlError text; it returns an empty string if the write
        // succeeds.
        auto failure = [] {
            try {
                sqlRun(QStringLiteral("update config set ao=1 where id=1"));
            } catch (const SqlError &e) {
                return QString::fromStdString(e.what());
            }
            return QString();
        };
        Database::close();
        {
            QSqlDatabase ro = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
            // The URI form with mode=ro opens the same file read-only on the default connection.
            // The handle's scope ends, but the connection stays registered and open.
            ro.setDatabaseName(QUrl::fromLocalFile(file).toString() + QStringLiteral("?mode=ro"));
            ro.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
            QVERIFY(ro.open());
        }
        QString text = failure();
        // A write to the read-only file gives this message in the user's language. It must not
        // carry SQLite's own "readonly" wording.
        QVERIFY2(text.startsWith(QStringLiteral("数据库是只读的，无法保存：")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("readonly")), qPrintable(text));

        Database::close();
        // After close, the exact wording for a database that is not open is expected.
        QCOMPARE(failure(), QStringLiteral("数据库没有打开：数据库已关闭"));

        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Overwriting the file with 4096 bytes of 'x' turns it into a damaged database for the
        // next open.
        damaged.write(QByteArray(4096, 'x'));
        damaged.close();
        QString error;
        QVERIFY(!Database::open(&error));
        text = failure();
        // After a failed open, a statement reports "not open" followed by the open error. That
        // error says the file is damaged and does not show Qt's "Driver not loaded".
        QVERIFY2(text.startsWith(QStringLiteral("数据库没有打开：无法打开数据库文件：")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("已损坏")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Driver not loaded")), qPrintable(text));
        // The open error is the statement message with its fixed prefix removed, so both places
        // give the same explanation.
        QCOMPARE(error, text.mid(QStringLiteral("数据库没有打开：").size()));
    }
};

QTEST_MAIN(TestDatabaseFile)
#include "tst_database.moc"
