/*
 * Tests prselect, which writes a field or a status to the stored rows behind a list of selected
 * row ids, and delrec, which deletes those rows. Each test builds a fresh Fixture, passes one of
 * the hub's datasets and ids gathered by Fixture::ids, then checks both the stored tables, through
 * SQL counts, and the hub's datasets. The cases are an empty selection, marking and unmarking, a
 * status carried to the order lines, a column the table lacks, a trigger aborting part way with
 * nothing kept, and how order lines follow deletions when rows share an order number.
 */
#include "core/data/DataHub.h"
#include "desk/SelectedRows.h"
#include "support/TestHub.h"

#include <QtTest>

namespace {

// Status given to every fixture order and line; the status test counts the lines that still hold
// it.
const QString Paid = QStringLiteral("买家已付款");

// Five paid orders T1 to T5 with two lines each, and a logistics order for T1.
struct Fixture : TestHub
{
    Fixture()
    {
        // Each of T1 to T5 gets two lines, so the tables start with 5 trades and 10 tradelist
        // rows, the counts the tests compare against.
        for (int i = 1; i <= 5; ++i) {
            const QString tid = QStringLiteral("T%1").arg(i);
            TestDatabase::run(QStringLiteral("insert into trades (tid, status) values (?, ?)"), {tid, Paid});
            for (int l = 0; l < 2; ++l)
                TestDatabase::run(QStringLiteral("insert into tradelist (tid, title, status) values (?, ?, ?)"),
                                  {tid, QStringLiteral("商品%1").arg(l), Paid});
        }
        // Only T1 has a logistics row, so the orders dataset starts with one row.
        TestDatabase::run(QStringLiteral("insert into orders (tid, out_sid) values ('T1', 'YT100')"));
        // Rows are inserted before start(), and the tests read the datasets without refreshing
        // them first.
        start();
    }

    // Row ids of the orders, by tid.
    static QList<qint64> ids(const HubDataset &d, const QStringList &tids)
    {
        // Ids come in dataset row order, not in the order of tids; a tid with no row adds nothing,
        // and a tid on two rows adds both ids.
        QList<qint64> out;
        for (int r = 0; r < d.rowCount(); ++r)
            if (tids.contains(d.value(r, QStringLiteral("tid")).toString()))
                out << d.rowId(r);
        return out;
    }
    static QStringList marked(const QString &field)
    {
        QStringList out;
        // Reads the stored table rather than a dataset, so it shows what was written; field goes
        // straight into the SQL and must name a column of trades.
        QSqlQuery q(QStringLiteral("select tid from trades where ") + field + QStringLiteral("=1 order by tid"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    static int count(const QString &sql, const QVariantList &binds = {})
    {
        return TestDatabase::value(sql, binds).toInt();
    }
};

} // namespace

class TestSelectedRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingSelectedChangesNothing()
    {
        Fixture f;
        // An empty id list must leave both the marks and the row counts as they were.
        prselect(*f.hub, *f.hub->MemTableEh1, {}, true, QString(), QStringLiteral("printstatus"));
        delrec(*f.hub, *f.hub->MemTableEh1, {});
        QVERIFY(Fixture::marked(QStringLiteral("printstatus")).isEmpty());
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from trades")), 5);
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from tradelist")), 10);
    }

    void marksExactlyTheSelectedRows()
    {
        Fixture f;
        HubDataset &memory = *f.hub->MemTableEh1;
        // The check below expects rows 0, 2 and 4 to be T1, T3 and T5, so the datasets must list
        // the orders in tid order.
        prselect(*f.hub, memory, Fixture::ids(memory, {QStringLiteral("T1"), QStringLiteral("T3"), QStringLiteral("T5")}),
                 true, QString(), QStringLiteral("printstatus"));
        QCOMPARE(Fixture::marked(QStringLiteral("printstatus")),
                 (QStringList{QStringLiteral("T1"), QStringLiteral("T3"), QStringLiteral("T5")}));
        // Both views of the orders show the marks at once.
        for (HubDataset *d : {f.hub->MemTableEh1, f.hub->trades})
            for (int r = 0; r < d->rowCount(); ++r)
                QCOMPARE(d->value(r, QStringLiteral("printstatus")).toBool(), r % 2 == 0);

        // Passing false clears the field on T3 alone; T1 and T5 keep their marks.
        prselect(*f.hub, memory, Fixture::ids(memory, {QStringLiteral("T3")}), false, QString(),
                 QStringLiteral("printstatus"));
        QCOMPARE(Fixture::marked(QStringLiteral("printstatus")), (QStringList{QStringLiteral("T1"), QStringLiteral("T5")}));
    }

    void statusReachesTheOrderLines()
    {
        Fixture f;
        // An empty filter lets the line dataset hold all the lines, so the tally below can see
        // T2's two.
        QVERIFY(f.hub->tradelist->setFilter(QString()));
        prselect(*f.hub, *f.hub->trades, Fixture::ids(*f.hub->trades, {QStringLiteral("T2")}), false,
                 QStringLiteral("已发货"), QStringLiteral("status"));
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from trades where status='已发货'")), 1);
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from tradelist where status='已发货' and tid='T2'")), 2);
        // Ten lines minus T2's two leaves eight with the old status.
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from tradelist where status=?"), {Paid}), 8);
        // The line grid's dataset was reopened and shows the new state.
        int shipped = 0;
        for (int r = 0; r < f.hub->tradelist->rowCount(); ++r)
            shipped += f.hub->tradelist->value(r, QStringLiteral("status")).toString() == QStringLiteral("已发货");
        QCOMPARE(shipped, 2);

        // Another table's status leaves the order lines alone.
        prselect(*f.hub, *f.hub->orders, Fixture::ids(*f.hub->orders, {QStringLiteral("T1")}), false,
                 QStringLiteral("已签收"), QStringLiteral("status"));
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from orders where status='已签收'")), 1);
        // T1's two lines keep their status because the change was made through orders.
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from tradelist where tid='T1' and status=?"), {Paid}), 2);
    }

    void refusesAColumnTheTableLacks()
    {
        Fixture f;
        const QList<qint64> all = Fixture::ids(*f.hub->trades, {QStringLiteral("T1")});
        // A field text that carries a second assignment must throw SqlError instead of also
        // setting sends.
        QVERIFY_THROWS_EXCEPTION(SqlError, prselect(*f.hub, *f.hub->trades, all, true, QString(),
                                                    QStringLiteral("printstatus=1, sends")));
        QVERIFY_THROWS_EXCEPTION(SqlError, prselect(*f.hub, *f.hub->MemTableEh1, all, true, QString(),
                                                    QStringLiteral("expost")));
        QVERIFY(Fixture::marked(QStringLiteral("printstatus")).isEmpty());
        QVERIFY(Fixture::marked(QStringLiteral("sends")).isEmpty());
    }

    void aFailureHalfWayChangesNothing()
    {
        Fixture f;
        // The trigger aborts only T3's update, so a mark left on T1 would mean part of the batch
        // was kept.
        TestDatabase::run(QStringLiteral("create trigger refuse_t3 before update on trades when new.tid='T3'"
                                         " begin select raise(abort, 'T3 is locked'); end"));
        HubDataset &memory = *f.hub->MemTableEh1;
        const QList<qint64> ids = Fixture::ids(memory, {QStringLiteral("T1"), QStringLiteral("T3")});
        QVERIFY_THROWS_EXCEPTION(SqlError, prselect(*f.hub, memory, ids, true, QString(), QStringLiteral("printstatus")));
        QVERIFY(Fixture::marked(QStringLiteral("printstatus")).isEmpty());
        QVERIFY(!memory.value(0, QStringLiteral("printstatus")).toBool()); // the view shows what is stored

        TestDatabase::run(QStringLiteral("create trigger keep_t3 before delete on trades when old.tid='T3'"
                                         " begin select raise(abort, 'T3 is locked'); end"));
        // delrec must undo everything in the same way: no trade, no line and no dataset row may be
        // gone.
        QVERIFY_THROWS_EXCEPTION(SqlError, delrec(*f.hub, memory, ids));
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from trades")), 5);
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from tradelist")), 10);
        QCOMPARE(memory.rowCount(), 5);
    }

    void deletingOrdersTakesTheirLines()
    {
        Fixture f;
        delrec(*f.hub, *f.hub->MemTableEh1,
               Fixture::ids(*f.hub->MemTableEh1, {QStringLiteral("T2"), QStringLiteral("T4")}));
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from trades")), 3);
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from tradelist where tid in ('T2','T4')")), 0);
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from tradelist")), 6);
        QCOMPARE(f.hub->MemTableEh1->rowCount(), 3);
        QCOMPARE(f.hub->trades->rowCount(), 3);
        // Row 1 is T3 once T2 is removed, so the dataset dropped the deleted rows and kept the
        // rest in order.
        QCOMPARE(f.hub->trades->value(1, QStringLiteral("tid")).toString(), QStringLiteral("T3"));
    }

    // Order lines belong to an order number: deleting one of two rows that share it keeps them
    // for the other; deleting the last row that holds the number takes them.
    void sharedOrderNumberKeepsItsLines_data()
    {
        TestDatabase::sharedOrderNumbers(QStringLiteral("T2"));
    }
    void sharedOrderNumberKeepsItsLines()
    {
        QFETCH(QString, tid);
        Fixture f;
        // T2 and T3 now share tid, but only T2's two lines move to it; T3's lines keep the tid T3.
        TestDatabase::run(QStringLiteral("update trades set tid=? where tid in ('T2', 'T3')"), {tid});
        TestDatabase::run(QStringLiteral("update tradelist set tid=? where tid='T2'"), {tid});
        HubDataset &memory = *f.hub->MemTableEh1;
        // The updates bypassed the hub, so the dataset is refreshed before its ids are read.
        QVERIFY(memory.refresh());
        const QList<qint64> shared = Fixture::ids(memory, {tid});
        QCOMPARE(shared.size(), 2);
        const auto lines = [&tid] { return Fixture::count(QStringLiteral("select count(*) from tradelist where tid=?"), {tid}); };

        // Deleting one of the two holders of the number leaves the lines for the other row.
        delrec(*f.hub, memory, {shared[1]});
        QCOMPARE(lines(), 2);
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from trades where tid=?"), {tid}), 1);
        // Deleting the last holder takes the two lines with it.
        delrec(*f.hub, memory, {shared[0]});
        QCOMPARE(lines(), 0);

        // Both rows in one selection: the lines go with the second.
        TestDatabase::run(QStringLiteral("update trades set tid=? where tid='T4'"), {QStringLiteral("T5")});
        // Two rows now hold T5, while T4's lines stay under T4 and are counted below.
        QVERIFY(memory.refresh());
        delrec(*f.hub, memory, Fixture::ids(memory, {QStringLiteral("T5")}));
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from tradelist where tid='T5'")), 0);
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from tradelist")), 6); // T1's, T3's and T4's
    }

    void deletingALogisticsOrderKeepsTheOrderLines()
    {
        Fixture f;
        // Deleting from orders removes the logistics row only; the trade and its two lines remain.
        delrec(*f.hub, *f.hub->orders, Fixture::ids(*f.hub->orders, {QStringLiteral("T1")}));
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from orders")), 0);
        QCOMPARE(f.hub->orders->rowCount(), 0);
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from tradelist where tid='T1'")), 2);
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from trades where tid='T1'")), 1);
    }
};

QTEST_MAIN(TestSelectedRows)
#include "tst_selectedrows.moc"
