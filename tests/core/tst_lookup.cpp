/*
 * Checks the lookup helpers getvalue and getfield against an in-memory SQLite table on the default
 * connection. Each data row runs one statement both ways: getvalue gets the whole select, while
 * getfield gets the field part and, separately, the part after from. On failure getvalue gives "0"
 * and getfield an empty string; no row or a null gives empty from both.
 */
#include "core/data/Lookup.h"

#include <QSqlQuery>
#include <QtTest>

using namespace uweb;

class TestLookup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The default connection, as the program uses it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("create table t (id integer primary key, name text, price real, memo text)"));
        QVERIFY(q.prepare("insert into t (id, name, price, memo) values (?, ?, ?, ?)"));
        q.addBindValue(1);
        q.addBindValue(QStringLiteral("甲"));
        // These three doubles do not add up to exactly 59.7 in binary, so the price row checks
        // that the stored sum comes back as the text "59.7" without rounding noise.
        q.addBindValue(19.9 + 29.9 + 9.9);
        q.addBindValue(QVariant());
        QVERIFY(q.exec());
        q.addBindValue(2);
        q.addBindValue(QStringLiteral("it's"));
        q.addBindValue(3.0);
        q.addBindValue(QStringLiteral("m"));
        QVERIFY(q.exec());
    }

    void values_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("binds");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field"); // getfield of the same statement
        QTest::newRow("row") << "name from t where id=?" << QVariantList{1} << "甲" << "甲";
        QTest::newRow("no row") << "name from t where id=?" << QVariantList{99} << "" << "";
        QTest::newRow("bound quote") << "id from t where name=?" << QVariantList{"it's"} << "2" << "2";
        QTest::newRow("bound text stays a value")
            << "id from t where name=?" << QVariantList{"x' or '1'='1"} << "" << "";
        QTest::newRow("price") << "price from t where id=?" << QVariantList{1} << "59.7" << "59.7";
        QTest::newRow("whole price") << "price from t where id=?" << QVariantList{2} << "3" << "3";
        QTest::newRow("count") << "count(*) from t" << QVariantList{} << "2" << "2";
        QTest::newRow("null") << "memo from t where id=?" << QVariantList{1} << "" << "";
        // A statement that fails gives "0" from getvalue but an empty string from getfield. The
        // missing bind row below shows the same for a placeholder left without a value.
        QTest::newRow("bad sql") << "nosuch from t" << QVariantList{} << "0" << "";
        QTest::newRow("missing table") << "x from nosuch" << QVariantList{} << "0" << "";
        // Passes only if the bound date-time reaches SQLite as text of the form year-month-day
        // hours:minutes:seconds. The where clause is then true for both rows, and the count is 2.
        QTest::newRow("date-time bound as stored text")
            << "count(*) from t where ? = '2024-01-02 03:04:05'"
            << QVariantList{QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))} << "2" << "2";
        QTest::newRow("missing bind") << "name from t where id=?" << QVariantList{} << "0" << "";
    }
    void values()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, binds);
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(getvalue(QStringLiteral("select ") + sql, binds), value);
        // Splits at the first " from ", which is six characters long: "name from t where id=?"
        // gives the field "name" and the rest "t where id=?".
        const qsizetype from = sql.indexOf(QStringLiteral(" from "));
        QCOMPARE(getfield(sql.left(from), sql.mid(from + 6), binds), field);
    }

    // A lookup must not disturb a query the caller has open on the same connection. After one
    // working lookup and one failing lookup, q still steps on from id 1 to id 2.
    void callerQueryUntouched()
    {
        QSqlQuery q;
        QVERIFY(q.exec("select id from t order by id"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(getvalue("select name from t where id=?", {2}), QStringLiteral("it's"));
        QCOMPARE(getvalue("select nosuch"), QStringLiteral("0"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    // On a connection that was added but never opened, both helpers report failure. Once it is
    // opened, the same select gives "1".
    void closedDatabase()
    {
        const QString name = QStringLiteral("lookup-closed");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            QCOMPARE(getvalue("select 1", {}, db), QStringLiteral("0"));
            QCOMPARE(getfield("1", "t", {}, db), QString());
            QVERIFY(db.open());
            QCOMPARE(getvalue("select 1", {}, db), QStringLiteral("1"));
        }
        // The handle above goes out of scope first, so no QSqlDatabase copy is still alive when
        // the connection is removed.
        QSqlDatabase::removeDatabase(name);
    }
};

QTEST_MAIN(TestLookup)
#include "tst_lookup.moc"
