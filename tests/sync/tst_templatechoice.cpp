/*
 * Tests TemplateChoice::setprmoudle, which picks a print template for each open order in trades
 * and writes the template's full name into printmoudle. It also tests AfterDownloadSteps, which
 * runs that choice among the other after-download steps. storeFixture fills prmoudle, areacn and
 * kdarea and empties trades, so it must run before store adds orders; moudleOf reads back what was
 * written. rules sends one order per data row through the sources the rows rank: memo, then buyer
 * message, then the area's assignment, then coverage, then the default template. The other tests
 * cover which orders are served, rows sharing a tid, a write failing midway and the order of the
 * after-download steps.
 */
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/settings/Settings.h"
#include "sync/AfterDownloadSteps.h"
#include "sync/TemplateChoice.h"
#include "support/TestHub.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// Orders need this status to be served; servesOnlyOpenOrders expects orders with other statuses to
// stay without a template.
const QString Paid = QStringLiteral("买家已付款");

// Full template names, the values that end up in printmoudle; memos and messages are matched
// against the short names in pname1 that storeFixture stores beside them.
const QString Yto = QStringLiteral("圆通快递");
const QString Zto = QStringLiteral("中通快递");
const QString Sto = QStringLiteral("申通快递");
const QString Sf = QStringLiteral("顺丰速运");

// Areas of the fixture: assigned two names; assigned none, whole-area cover on the top company;
// top company's cover partial, a later one whole, equal counts; nothing at all.
const QString Assigned = QStringLiteral("900001");
// Covered's areacn row has an empty express, so coverage decides. SF ranks above STO in template
// order and its cover is whole, so rules expects Sf even though STO carries the larger count of 9.
const QString Covered = QStringLiteral("900002");
// Counted has no areacn row and its top company, YTO, covers only part of it. The choice then
// falls to the largest num, where STO and ZTO tie at 5, and STO, the earlier row, wins.
const QString Counted = QStringLiteral("900003");
const QString Bare = QStringLiteral("900004");

// Five templates in template order 圆通 (30), 中通 (20, the default), 顺丰 (20, stored later),
// 申通 (10), and one without a short name; coverage and counts for the areas above.
void storeFixture()
{
    // Clearing the three tables first makes template order, coverage and the served orders depend
    // only on the rows inserted here, whatever the seed database holds.
    TestDatabase::run(QStringLiteral("delete from prmoudle"));
    TestDatabase::run(QStringLiteral("delete from kdarea"));
    TestDatabase::run(QStringLiteral("delete from trades"));
    // prnum orders the templates, higher first, and sel marks the default. The rules rows expect
    // the later of several matches in this order to win, and on equal prnum the later stored row
    // (Sf after Zto).
    const struct
    {
        QString name, shortName, code;
        int prnum;
        bool sel;
    } templates[] = {{Yto, "圆通", "YTO", 30, false},
                     {Zto, "中通", "ZTO", 20, true},
                     {Sto, "申通", "STO", 10, false},
                     {Sf, "顺丰", "SF", 20, false},
                     {"邮政小包", "", "POST", 0, false}};
    for (const auto &t : templates)
        TestDatabase::run(QStringLiteral("insert into prmoudle (printmoudle, pname1, company_code, prnum, sel)"
                                         " values (?, ?, ?, ?, ?)"),
                          {t.name, t.shortName, t.code, t.prnum, t.sel});
    // Removing any areacn rows with the fixture's ids first leaves these areas holding only the
    // rows inserted below.
    TestDatabase::run(QStringLiteral("delete from areacn where area_id like '9000%'"));
    // Assigned gets a comma-separated express list whose first entry is Yto, and Covered gets an
    // empty one; Counted and Bare get no areacn row at all.
    TestDatabase::run(QStringLiteral("insert into areacn (area_id, area_name, express) values (?, 'a', ?), (?, 'b', '')"),
                      {Assigned, Yto + QStringLiteral(",") + Zto, Covered});
    // The Assigned row, with whole cover and a count of 50, would point to SF, yet rules still
    // expects Yto for Assigned: an area assignment outranks coverage.
    const struct
    {
        QString area, code, cover;
        int num;
    } coverage[] = {{Covered, "STO", "部分区域", 9},
                    {Covered, "SF", "全境派送", 0},
                    {Counted, "YTO", "部分区域", 2},
                    {Counted, "STO", "", 5},
                    {Counted, "ZTO", "全境派送", 5},
                    {Counted, "SF", "全区", 0},
                    {Assigned, "SF", "全境", 50}};
    for (const auto &c : coverage)
        TestDatabase::run(QStringLiteral("insert into kdarea (area_id, code, cover, num) values (?, ?, ?, ?)"),
                          {c.area, c.code, c.cover, c.num});
}

// One trades row as store inserts it; the defaults make an order open: paid status, not printed,
// no template yet.
struct Order
{
    QString tid;
    QString area;
    QString memo;
    QString message;
    QString status = Paid;
    bool printed = false;
    QString moudle = QStringLiteral(""); // not NULL: a stored order has ''
};

void store(const QList<Order> &orders)
{
    for (const Order &o : orders)
        TestDatabase::run(QStringLiteral("insert into trades (tid, area_id, seller_memo, buyer_message, status,"
                                         " alprintstatus, printmoudle) values (?, ?, ?, ?, ?, ?, ?)"),
                          {o.tid, o.area, o.memo, o.message, o.status, o.printed, o.moudle});
}

// A printmoudle of '' or NULL reads as an empty string, which QCOMPARE treats as equal to
// QString().
QString moudleOf(const QString &tid)
{
    return TestDatabase::value(QStringLiteral("select printmoudle from trades where tid=?"), {tid}).toString();
}

} // namespace

class TestTemplateChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // noDefault clears sel on every template before the order is stored; expected is the
    // printmoudle the order must end with, or '' when nothing applies.
    void rules_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("noDefault");
        QTest::addColumn<QString>("expected");

        QTest::newRow("memo names two: the later in template order") << Bare << "发申通，别的也行：圆通" << "" << false << Sto;
        QTest::newRow("equal priority: the one stored later") << Bare << "中通顺丰都可以" << "" << false << Sf;
        QTest::newRow("memo before message") << Bare << "走中通" << "要顺丰" << false << Zto;
        // The memo names 圆通 only to refuse it, so it gives no choice and the message's 申通 decides.
        QTest::newRow("memo refuses: the message decides") << Assigned << "不要圆通" << "请发申通" << false << Sto;
        // Both texts only refuse, so the Assigned area's list decides and its first entry wins.
        QTest::newRow("message refuses too: the area decides") << Assigned << "勿发申通" << "顺丰别发" << false << Yto;
        // The fifth template has an empty short name, which every text contains; it must be
        // skipped, which leaves the default.
        QTest::newRow("empty short name never matches") << Bare << "随便" << "" << false << Zto;
        QTest::newRow("area assignment: up to the first comma") << Assigned << "" << "" << false << Yto;
        QTest::newRow("empty assignment: whole-area cover") << Covered << "" << "" << false << Sf;
        QTest::newRow("top cover partial: the most used, equal counts by row") << Counted << "" << "" << false << Sto;
        QTest::newRow("nothing: the default") << Bare << "" << "" << false << Zto;
        QTest::newRow("nothing and no default: written empty") << Bare << "" << "" << true << "";
    }

    void rules()
    {
        QFETCH(QString, area);
        QFETCH(QString, memo);
        QFETCH(QString, message);
        QFETCH(bool, noDefault);
        QFETCH(QString, expected);
        // Each data row gets a fresh database, so the sel change made by the last row cannot leak
        // into the others.
        TestDatabase database;
        storeFixture();
        if (noDefault)
            TestDatabase::run(QStringLiteral("update prmoudle set sel=0"));
        store({{"T1", area, memo, message}});
        // setprmoudle returns the number of orders it served; here that is the one open order.
        QCOMPARE(TemplateChoice().setprmoudle(), 1);
        QCOMPARE(moudleOf("T1"), expected);
    }

    // Only paid, unprinted orders without a template are served; orders of one area share the
    // answer; the hub's grids show the result.
    void servesOnlyOpenOrders()
    {
        TestHub fixture;
        storeFixture();
        store({{"T1", Counted, "", ""},
               {"T2", Counted, "", ""},
               {"printed", Bare, "", "", Paid, true},
               {"has one", Bare, "", "", Paid, false, Sto},
               {"shipped", Bare, "", "", QStringLiteral("卖家已发货")},
               {"unpaid", Bare, "", "", QStringLiteral("等待买家付款")}});
        // With a hub given, the written templates must also show in hub.trades, which the test
        // checks at the end.
        DataHub &hub = fixture.start();
        // Two orders are served: only T1 and T2 are paid, unprinted and without a template.
        QCOMPARE(TemplateChoice(&hub).setprmoudle(), 2);
        QCOMPARE(moudleOf("T1"), Sto);
        QCOMPARE(moudleOf("T2"), Sto);
        QCOMPARE(moudleOf("printed"), QString());
        // An order that already has a template keeps it.
        QCOMPARE(moudleOf("has one"), Sto);
        QCOMPARE(moudleOf("shipped"), QString());
        QCOMPARE(moudleOf("unpaid"), QString());
        QVERIFY(hub.trades->locate(QStringLiteral("tid"), QStringLiteral("T2")));
        QCOMPARE(hub.trades->currentValue(QStringLiteral("printmoudle")).toString(), Sto);
    }

    // Orders imported under one order number, or none, are still orders of their own: each gets
    // the template its own memo asks for.
    void sharedOrderNumbers_data() { TestDatabase::sharedOrderNumbers(); }
    void sharedOrderNumbers()
    {
        QFETCH(QString, tid);
        TestDatabase database;
        storeFixture();
        // All four rows share the tid from the data row; each has its own memo or message.
        store({{tid, Bare, "走圆通", ""}, {tid, Bare, "走申通", ""}, {tid, Bare, "", "要顺丰"}, {tid, Bare, "发中通", ""}});
        QCOMPARE(TemplateChoice().setprmoudle(), 4);
        QStringList chosen;
        // Reading by id gives the rows in insertion order. Had the choice been written by tid, all
        // four rows would show one template.
        QSqlQuery q = sqlRun(QStringLiteral("select printmoudle from trades order by id"));
        while (q.next())
            chosen << q.value(0).toString();
        QCOMPARE(chosen, (QStringList{Yto, Sto, Sf, Zto}));
    }

    // A write that fails keeps the orders done before it and ends the run with the error.
    void failureKeepsDoneOrders()
    {
        TestDatabase database;
        storeFixture();
        store({{"T1", Bare, "", ""}, {"T2", Bare, "", ""}, {"T3", Bare, "", ""}});
        // The trigger aborts any update of T2's printmoudle, so the run fails on the second order.
        TestDatabase::run(QStringLiteral("create trigger boom before update of printmoudle on trades when new.tid='T2'"
                                         " begin select raise(abort, '写入被拒绝'); end"));
        try {
            TemplateChoice().setprmoudle();
            QFAIL("no error");
        } catch (const SqlError &e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("写入被拒绝")));
        }
        // T1, written before the failure, keeps the default; T3 is never reached.
        QCOMPARE(moudleOf("T1"), Zto);
        QCOMPARE(moudleOf("T2"), QString());
        QCOMPARE(moudleOf("T3"), QString());
        // transaction() fails while another transaction is open, so success here is the proof; the
        // rollback ends this probe.
        QVERIFY(QSqlDatabase::database().transaction()); // none was left open
        QSqlDatabase::database().rollback();
    }

    void afterDownload_data()
    {
        // tj picks which health-check setting is switched on and answer is the scripted reply to
        // the yes/no question; asked and checked say what must happen.
        QTest::addColumn<Settings::Flag>("tj");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("checked");
        QTest::newRow("check when needed") << Settings::Tj3 << true << false << false;
        QTest::newRow("ask, No") << Settings::Tj2 << false << true << false;
        QTest::newRow("ask, Yes") << Settings::Tj2 << true << true << true;
        QTest::newRow("check at once") << Settings::Tj1 << false << false << true;
    }

    // The steps in order: the unpaid orders first (they may bring paid ones), the template
    // choice before the filter lists, and the health check as the setting says.
    void afterDownload()
    {
        QFETCH(Settings::Flag, tj);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, checked);
        TestHub fixture;
        storeFixture();
        DataHub &hub = fixture.start();
        Settings settings;
        settings.load();
        settings.setFlag(tj, true);
        fixture.scripted.answers << answer;

        QStringList steps;
        AfterDownloadSteps after(&hub, &settings, fixture.scripted);
        after.hooks.getnopay = [&] {
            steps << QStringLiteral("getnopay");
            // The getnopay hook stores T1 only now. The filter hook can therefore see a template
            // on T1 only if the choice ran after getnopay and before filterExecute.
            store({{"T1", Assigned, "", ""}});
        };
        after.hooks.filterExecute = [&] { steps << QStringLiteral("filter ") + moudleOf("T1"); };
        after.hooks.healthCheck = [&] { steps << QStringLiteral("check"); };
        after.mychkExecute();

        QStringList expected{QStringLiteral("getnopay"), QStringLiteral("filter ") + Yto};
        if (checked)
            expected << QStringLiteral("check");
        QCOMPARE(steps, expected);
        QCOMPARE(fixture.scripted.shown.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(fixture.scripted.shown.first().kind, QStringLiteral("yesno"));
            // The question text is padded with 16 ideographic spaces (U+3000).
            QCOMPARE(fixture.scripted.shown.first().text,
                     QStringLiteral("订单更新完成，马上进行订单体检？") + QString(16, QChar(0x3000)));
            QCOMPARE(fixture.scripted.shown.first().caption, QStringLiteral("订单体检提示"));
        }
        QVERIFY(hub.tradelist->isOpen());
        QVERIFY(hub.MemTableEh1->isOpen());
        QVERIFY(hub.trades->locate(QStringLiteral("tid"), QStringLiteral("T1")));
        QCOMPARE(hub.trades->currentValue(QStringLiteral("printmoudle")).toString(), Yto);
    }

    // A template choice that fails ends the steps: no filter lists, no health check.
    void failedChoiceEndsTheSteps()
    {
        TestHub fixture;
        storeFixture();
        store({{"T1", Bare, "", ""}});
        // This trigger rejects every template write, so the choice throws on the first order.
        TestDatabase::run(QStringLiteral("create trigger boom before update of printmoudle on trades"
                                         " begin select raise(abort, '写入被拒绝'); end"));
        DataHub &hub = fixture.start();
        Settings settings;
        settings.load();
        settings.setFlag(Settings::Tj1, true);
        QStringList steps;
        AfterDownloadSteps after(&hub, &settings, fixture.scripted);
        after.hooks.getnopay = [&] { steps << QStringLiteral("getnopay"); };
        after.hooks.filterExecute = [&] { steps << QStringLiteral("filter"); };
        after.hooks.healthCheck = [&] { steps << QStringLiteral("check"); };
        // The SqlError leaves mychkExecute, and steps shows that neither the filter nor the health
        // check ran after it.
        QVERIFY_THROWS_EXCEPTION(SqlError, after.mychkExecute());
        QCOMPARE(steps, QStringList{QStringLiteral("getnopay")});
    }
};

QTEST_MAIN(TestTemplateChoice)
#include "tst_templatechoice.moc"
