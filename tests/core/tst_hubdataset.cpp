#include "core/data/DataHub.h"
#include "core/data/SqlFilter.h"
#include "core/text/Text.h"
#include "support/TestHub.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// 2,000 orders: more than the window keeps cached, so reads cross blocks and drop old ones.
constexpr int Orders = 2000;

QString tidOf(int i) { return QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0')); }

struct Fixture : TestHub
{
    Fixture()
    {
        QSqlDatabase::database().transaction();
        for (int i = 0; i < Orders; ++i)
            TestDatabase::run(QStringLiteral("insert into trades (tid, buyer_nick, num, payment, printmoudle, status)"
                                             " values (?, ?, ?, ?, ?, '买家已付款')"),
                              {tidOf(i), i == 1234 ? QStringLiteral("O'Brien") : QStringLiteral("买家%1").arg(i % 7),
                               1 + i % 3, 19.9 + i % 10, i % 2 ? QStringLiteral("yto") : QString()});
        TestDatabase::run(QStringLiteral("insert into prmoudle (printmoudle, company_code, prnum, path)"
                                         " values ('YTO', 'YTO', 1, 'yto')"));
        QSqlDatabase::database().commit();
        start();
    }
};

} // namespace

class TestHubDataset : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowedDatasetReadsWhatTheTableHolds()
    {
        Fixture f;
        HubDataset &d = *f.hub->MemTableEh1;
        QVERIFY(d.isWindowed() && f.hub->trades->isWindowed() && f.hub->tradelist->isWindowed());
        QVERIFY(!f.hub->area->isWindowed());
        QCOMPARE(d.rowCount(), Orders);
        QCOMPARE(d.currentRow(), 0);

        // Every row from the far end back to the start: each cell is its own row's.
        for (int r = Orders - 1; r >= 0; r -= 37)
            QCOMPARE(d.value(r, QStringLiteral("tid")).toString(), tidOf(r));
        QCOMPARE(d.value(Orders - 1, QStringLiteral("tid")).toString(), tidOf(Orders - 1));
        QCOMPARE(d.rowValues(Orders - 1).value(QStringLiteral("num")).toInt(), 1 + (Orders - 1) % 3);
        QCOMPARE(d.rowOfId(d.rowId(1500)), 1500);
        QVERIFY(!d.value(Orders, QStringLiteral("tid")).isValid());

        // The looked-up template, matched as the table compares names.
        QCOMPARE(d.value(1, QStringLiteral("expost")).toString(), QStringLiteral("YTO"));
        QCOMPARE(d.value(2, QStringLiteral("expost")).toString(), QString());
        TestDatabase::run(QStringLiteral("update prmoudle set printmoudle='圆通'"));
        QVERIFY(f.hub->prmoudle->refresh());
        QCOMPARE(d.value(1, QStringLiteral("expost")).toString(), QString());

        // Sums over the filter, to the cent.
        const QList<double> sums = d.sums({QStringLiteral("num"), QStringLiteral("payment")});
        QCOMPARE(sums.size(), 2);
        QCOMPARE(sums.at(0), 3999.0);
        QCOMPARE(uweb::floatText(sums.at(1)), QStringLiteral("48800"));
        QVERIFY(d.sums({QStringLiteral("expost")}).isEmpty());
    }

    void locateFindsTheFirstMatchInViewOrder()
    {
        Fixture f;
        HubDataset &d = *f.hub->MemTableEh1;
        QVERIFY(d.locate(QStringLiteral("tid"), tidOf(1750)));
        QCOMPARE(d.currentRow(), 1750);
        // Texts compare exactly, also in a column that ignores case for filters.
        QVERIFY(!d.locate(QStringLiteral("tid"), QStringLiteral("t0750")));
        QVERIFY(!d.locate(QStringLiteral("tid"), QStringLiteral("nowhere")));
        QCOMPARE(d.currentRow(), 1750);
        // The first of many, within the filter and the sort.
        QVERIFY(d.setFilter(QStringLiteral("num=2")));
        QVERIFY(d.setSort(QStringLiteral("tid DESC")));
        QVERIFY(d.locate(QStringLiteral("buyer_nick"), QStringLiteral("买家3")));
        QCOMPARE(d.currentValue(QStringLiteral("tid")).toString(), tidOf(1984));
        // A computed column is searched too.
        QVERIFY(d.locate(QStringLiteral("expost"), QStringLiteral("YTO")));
        QCOMPARE(d.currentValue(QStringLiteral("tid")).toString(), tidOf(1999));
    }

    void writeThenRefreshKeepsTheCurrentRow()
    {
        Fixture f;
        HubDataset &d = *f.hub->MemTableEh1;
        QVERIFY(d.setSort(QStringLiteral("tid DESC")));
        QCOMPARE(d.value(0, QStringLiteral("tid")).toString(), tidOf(Orders - 1));
        QCOMPARE(d.value(Orders - 1, QStringLiteral("tid")).toString(), tidOf(0));

        d.setCurrentRow(500);
        const QString tid = d.currentValue(QStringLiteral("tid")).toString();
        QSignalSpy changed(&d, &QAbstractItemModel::dataChanged);
        QVERIFY(d.setValue(500, QStringLiteral("prnum"), QStringLiteral("YT1")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(d.value(500, QStringLiteral("prnum")).toString(), QStringLiteral("YT1"));
        QCOMPARE(TestDatabase::value(QStringLiteral("select prnum from trades where tid=?"), {tid}).toString(),
                 QStringLiteral("YT1"));

        // A new order sorts in before it: the refresh finds the current order one row further.
        TestDatabase::run(QStringLiteral("insert into trades (tid) values ('T9999')"));
        QVERIFY(d.refresh());
        QCOMPARE(d.rowCount(), Orders + 1);
        QCOMPARE(d.currentRow(), 501);
        QCOMPARE(d.currentValue(QStringLiteral("tid")).toString(), tid);
        QCOMPARE(d.currentValue(QStringLiteral("prnum")).toString(), QStringLiteral("YT1"));

        // A write that went around the dataset shows after reread, rows and current row kept.
        TestDatabase::run(QStringLiteral("update trades set prnum='ZT2' where tid=?"), {tid});
        d.reread();
        QCOMPARE(d.currentRow(), 501);
        QCOMPARE(d.currentValue(QStringLiteral("prnum")).toString(), QStringLiteral("ZT2"));
        // A row deleted behind the dataset's back reads empty instead of another row's values.
        TestDatabase::run(QStringLiteral("delete from trades where tid=?"), {tid});
        d.reread();
        QCOMPARE(d.rowCount(), Orders + 1);
        QVERIFY(d.currentValue(QStringLiteral("tid")).isNull());
    }

    void filterValuesAreData()
    {
        Fixture f;
        HubDataset &d = *f.hub->MemTableEh1;
        QVERIFY(d.setFilter(sqlFilter(QStringLiteral("buyer_nick=?"), {QStringLiteral("O'Brien")})));
        QCOMPARE(d.rowCount(), 1);
        QCOMPARE(d.value(0, QStringLiteral("tid")).toString(), tidOf(1234));
        QCOMPARE(d.sums({QStringLiteral("num")}).value(0), double(1 + 1234 % 3));
        QVERIFY(d.setFilter(sqlFilter(QStringLiteral("buyer_nick=?"), {QStringLiteral("x' or '1'='1")})));
        QCOMPARE(d.rowCount(), 0);
        QCOMPARE(d.currentRow(), -1);
        QCOMPARE(d.sums({QStringLiteral("num")}).value(0), 0.0);

        // A filter the engine refuses leaves the dataset closed with the reason.
        QString error;
        QVERIFY(!d.setFilter(QStringLiteral("nosuchcolumn=1"), &error));
        QVERIFY(error.contains(QStringLiteral("nosuchcolumn")));
        QVERIFY(!d.isOpen());
        QCOMPARE(d.rowCount(), 0);
        // Also when the engine gives up after the first rows: the first order matches without
        // the pattern, the next ones need it and it is too long for the engine (the leading "%"
        // keeps the buyer index from answering the LIKE without running it).
        const QString tooLong = sqlFilter(QStringLiteral("tid=? or buyer_nick like ?"),
                                          {tidOf(0), QLatin1Char('%') + QString(60000, QLatin1Char('x'))});
        QVERIFY(d.setFilter(tooLong)); // closed: taken for the next opening
        QVERIFY(!d.open(&error));
        QVERIFY(error.contains(QStringLiteral("LIKE"), Qt::CaseInsensitive));
        QCOMPARE(d.rowCount(), 0);
    }

    void aFilterForLaterWaitsUntilTheRowsAreNeeded()
    {
        Fixture f;
        HubDataset &d = *f.hub->trades;
        QVERIFY(d.setFilter(QStringLiteral("num=1")));
        const int ones = d.rowCount();
        QSignalSpy opened(&d, &HubDataset::opened);
        d.setFilterLater(QString());
        QVERIFY(d.isBehind());
        QCOMPARE(d.filter(), QString());
        QCOMPARE(d.rowCount(), ones);
        QCOMPARE(opened.size(), 0);
        // A search reads the rows of the new filter first.
        QVERIFY(d.locate(QStringLiteral("tid"), tidOf(1)));
        QVERIFY(!d.isBehind());
        QCOMPARE(d.rowCount(), Orders);
        QCOMPARE(d.currentRow(), 1);
        // A closed dataset just takes the filter.
        d.close();
        d.setFilterLater(QStringLiteral("num=2"));
        QVERIFY(!d.isBehind());
        QVERIFY(d.catchUp());
        QVERIFY(!d.isOpen());
    }
};

QTEST_MAIN(TestHubDataset)
#include "tst_hubdataset.moc"
