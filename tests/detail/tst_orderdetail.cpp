/*
 * Tests the order detail logic and its dialog against a seeded database. The areas covered are
 * number suggestions drawn from the print log and trades, group notes and totals, tracking number
 * checks against a template pattern, the address cascade, the closing reminder, print data and the
 * dialog's opening state. Each test body builds its own Fixture, so every test starts from the
 * same orders, lines and templates. Settings flags are set on the fixture's settings before an
 * order is opened or a template chosen, since opening and choosing are where suggestions happen.
 * Results are read back from trades with Fixture::field rather than trusted from the objects.
 */
#include "core/data/DataHub.h"
#include "core/settings/Settings.h"
#include "desk/BatchEdit.h"
#include "desk/OrderGrid.h"
#include "detail/OrderDetail.h"
#include "detail/OrderDetailDialog.h"
#include "support/ShipmentFixture.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Status given to every order the fixture inserts and to paid lines; lines with any other status
// fall out of the refund-filtered totals.
const QString Paid = QStringLiteral("买家已付款");
// Expected prompt body when a number fails the template pattern; it is compared after passing
// through Prompts::msgokText.
const QString WrongNumber = QStringLiteral("快递单号填错了！不符合运单规则？　　　　　　　　");

// Order A1 (paid, 圆通, 杭州市 西湖区) with A2 merged into it; B1 a paid order of its own.
// Each has lines; A1 has a refunded line and a closed line besides its paid one.
struct Fixture : TestHub
{
    TempSecretStore keys;
    // Loaded before start() and handed by pointer to each OrderDetail or dialog, so tests can
    // switch flags on it before opening an order.
    Settings settings;

    Fixture()
    {
        // Two templates: only the first gets a number pattern (set on the next statement), and
        // trackingNumberCheck relies on the second having none.
        addWaybillTemplate(QStringLiteral("圆通"), QStringLiteral("圆通速递"), QStringLiteral("YTO"));
        addWaybillTemplate(QStringLiteral("顺丰"), QStringLiteral("顺丰速运"), QStringLiteral("SF"));
        // Pattern of one capital letter followed by nine digits; checkTrackingNumber matches typed
        // text against it.
        TestDatabase::run(QStringLiteral("update prmoudle set reg=? where printmoudle='圆通'"),
                          {QStringLiteral("[A-Z]\\d{9}")});
        // mgcell "0" marks an order heading its own group. A2 names A1 and so joins A1's group,
        // which is why opening A1 shows two tids and a post fee of 10 + 5 = 15.
        order(QStringLiteral("A1"), QStringLiteral("0"), QStringLiteral("留言一"), QStringLiteral("备注一"), 10);
        order(QStringLiteral("A2"), QStringLiteral("A1"), QString(), QStringLiteral("只有备注"), 5);
        order(QStringLiteral("B1"), QStringLiteral("0"), QString(), QString(), 0);
        // The refuse argument 1 marks the 29.9 line as refunded. With Settings::Refuse on, it and
        // the closed 7 line drop out, leaving 19.9 + 9.9 = 29.8.
        line(QStringLiteral("A1"), 19.9, Paid, 0);
        line(QStringLiteral("A1"), 29.9, Paid, 1);
        line(QStringLiteral("A1"), 7, QStringLiteral("交易关闭"), 0);
        line(QStringLiteral("A2"), 9.9, Paid, 0);
        line(QStringLiteral("B1"), 5, Paid, 0);
        settings.load();
        start();
    }

    // Every order gets the same status, nicks, template and address, so orders differ only in tid,
    // group parent, notes and post fee; area_id matches the seeded district.
    static void order(const QString &tid, const QString &mgcell, const QString &message, const QString &memo,
                      double postFee)
    {
        TestDatabase::run(QStringLiteral("insert into trades (tid, mgcell, status, buyer_nick, seller_nick, buyer_message,"
                                         " seller_memo, post_fee, printmoudle, receiver_state, receiver_city,"
                                         " receiver_district, area_id) values (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                          {tid, mgcell, Paid, QStringLiteral("买家 一"), QStringLiteral("小店"), message, memo, postFee,
                           QStringLiteral("圆通"), QStringLiteral("浙江省"), QStringLiteral("杭州市"),
                           QStringLiteral("西湖区"), QStringLiteral("330106")});
    }
    // Each line has the same title; only payment, status and refuse decide whether it counts
    // toward a total.
    static void line(const QString &tid, double payment, const QString &status, int refuse)
    {
        TestDatabase::run(QStringLiteral("insert into tradelist (tid, title, payment, status, refuse) values (?,?,?,?,?)"),
                          {tid, QStringLiteral("商品"), payment, status, refuse});
    }
    // Each call inserts a print log row with id 1 and a tid built as "L" plus the number, so no
    // log row shares a tid with a seeded order.
    static void logged(const QString &printmoudle, const QString &prnum, const QString &printtime)
    {
        TestDatabase::run(QStringLiteral("insert into tradeslog (id, tid, printmoudle, prnum, printtime) values (1,?,?,?,?)"),
                          {QStringLiteral("L") + prnum, printmoudle, prnum, printtime});
    }
    // The column name is spliced into the SQL as is, so callers pass only literal names; the tid
    // is bound, and the result is read with toString().
    static QString field(const QString &tid, const char *name)
    {
        return TestDatabase::value(QStringLiteral("select ") + QLatin1String(name) + QStringLiteral(" from trades where tid=?"),
                                   {tid})
            .toString();
    }
    // Builds "tid/payment" for each dataset row, e.g. "A1/19.9", so tests can compare which lines
    // a grid or print set holds and in what order.
    QStringList shownLineTids(const HubDataset *d) const
    {
        QStringList out;
        for (int r = 0; r < d->rowCount(); ++r)
            out << d->value(r, QStringLiteral("tid")).toString() + QLatin1Char('/')
                       + d->value(r, QStringLiteral("payment")).toString();
        return out;
    }
};

} // namespace

class TestOrderDetail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows trace how the chosen template's last logged number becomes the order's next one. For
    // "SF12345-A", the digit run 12345 plus one gives 12346 and the text after it is dropped,
    // giving "SF12346". "YT0001234" keeps its leading zeros as "YT0001235".
    void suggestion_data()
    {
        QTest::addColumn<QString>("last");   // empty: no print log row for the template
        QTest::addColumn<QString>("stored"); // the order's prnum afterwards
        QTest::addColumn<QString>("kept"); // the order's printmoudle afterwards
        QTest::newRow("two letters, ten digits") << "SF1234567890" << "SF1234567891" << "顺丰";
        QTest::newRow("zeros kept") << "YT0001234" << "YT0001235" << "顺丰";
        QTest::newRow("tail dropped") << "SF12345-A" << "SF12346" << "顺丰";
        // Five characters or fewer count nothing up, and the order that has it keeps it alone.
        QTest::newRow("short number: none") << "  AB12 " << "" << "顺丰";
        QTest::newRow("no number") << "" << "" << "顺丰";
        QTest::newRow("twelve digits") << "SF123456789012" << "SF123456789013" << "顺丰";
        // Twenty digits give no suggestion, and the choice itself is not written, so the order
        // keeps its own template. In the short-number row, by contrast, the chosen template is
        // stored without a number.
        QTest::newRow("past 18 digits: unchanged") << "SF11234567890123456789" << "" << "圆通";
    }
    void suggestion()
    {
        QFETCH(QString, last);
        QFETCH(QString, stored);
        QFETCH(QString, kept);
        Fixture f;
        // Set before open() and mkdClick, because the suggestion depends on this flag, as
        // suggestionNeedsAutoAndAChoice shows.
        f.settings.setFlag(Settings::Ao, true);
        // An empty row value means no log rows at all, so the "no number" case exercises an empty
        // log.
        if (!last.isEmpty()) {
            f.logged(QStringLiteral("顺丰"), last, QStringLiteral("2026-12-10 10:00:00"));
            // Older, another template, or too short: never the last number.
            f.logged(QStringLiteral("顺丰"), QStringLiteral("SF999"), QStringLiteral("2026-12-01 10:00:00"));
            // This row is later than the one under test but belongs to the other template, so it
            // must not be picked.
            f.logged(QStringLiteral("圆通"), QStringLiteral("YT555555"), QStringLiteral("2026-12-11 10:00:00"));
            f.logged(QStringLiteral("顺丰"), QStringLiteral("S1"), QStringLiteral("2026-12-12 10:00:00"));
        }
        OrderDetail d(*f.hub, &f.settings);
        QVERIFY(d.open(TestDatabase::orderRow(QStringLiteral("A1"))));
        // mkdClick returns the suggested number or nothing; the stored prnum and this optional
        // must agree.
        const std::optional<QString> made = d.mkdClick(QStringLiteral("顺丰"));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "prnum"), stored);
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "printmoudle"), kept);
        QCOMPARE(made.has_value(), !stored.isEmpty());
    }

    // Batch numbering gives printed orders their numbers in trades; the print log learns each at
    // shipment. The suggestion follows them all and passes a number another template's order holds.
    void suggestionAfterBatchNumbering()
    {
        Fixture f;
        f.settings.setFlag(Settings::Ao, true);
        for (int i = 1; i <= 6; ++i) {
            const QString tid = QStringLiteral("P%1").arg(i);
            // P1 to P6 get numbers ending 1 to 6 in trades, plus copies in the print log. Only P1
            // to P3 keep the number in the copy, so the log alone would lead to 4, while trades
            // reach 6.
            Fixture::order(tid, QStringLiteral("0"), QString(), QString(), 0);
            TestDatabase::run(QStringLiteral("update trades set prnum=?, printtime=?, alprintstatus=1 where tid=?"),
                              {QStringLiteral("YT100000000000%1").arg(i), QStringLiteral("2026-12-10 10:00:00"), tid});
            TestDatabase::run(QStringLiteral("insert into tradeslog select * from trades where tid=?"), {tid});
            if (i > 3) // not shipped yet: its copy has no number
                TestDatabase::run(QStringLiteral("update tradeslog set prnum='' where tid=?"), {tid});
        }
        // The number ending 7 is held by an order under another template; B1's suggestion must
        // pass over it and land on 8.
        TestDatabase::run(QStringLiteral("update trades set printmoudle='顺丰', prnum='YT1000000000007' where tid='A2'"));

        OrderDetailDialog dialog(*f.hub, &f.settings);
        // showOrder suggests at opening because B1 has no number yet.
        QVERIFY(dialog.showOrder(TestDatabase::orderRow(QStringLiteral("B1"))));
        QCOMPARE(Fixture::field(QStringLiteral("B1"), "prnum"), QStringLiteral("YT1000000000008"));
        // Chosen again, the order's own number is no other order's: it stays.
        dialog.mkdClick();
        QCOMPARE(Fixture::field(QStringLiteral("B1"), "prnum"), QStringLiteral("YT1000000000008"));
        // With B1 now holding 8, a batch run for the same template starts at 9.
        QCOMPARE(BatchEdit::suggestStart(QStringLiteral("圆通")), QStringLiteral("YT1000000000009"));
    }

    void suggestionNeedsAutoAndAChoice()
    {
        Fixture f;
        f.logged(QStringLiteral("顺丰"), QStringLiteral("SF1234567890"), QStringLiteral("2026-12-10 10:00:00"));
        // With the flag off, choosing a template neither writes the template nor fills a number.
        f.settings.setFlag(Settings::Ao, false);
        OrderDetail d(*f.hub, &f.settings);
        QVERIFY(d.open(TestDatabase::orderRow(QStringLiteral("A1"))));
        QVERIFY(!d.mkdClick(QStringLiteral("顺丰")));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "printmoudle"), QStringLiteral("圆通"));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "prnum"), QString());

        // A wildcard in the chosen name matches only itself: no last number, no suggestion.
        f.settings.setFlag(Settings::Ao, true);
        // In a SQL LIKE an underscore would match any one character. Here it is compared
        // literally, so no number is found, yet the choice itself is written.
        QVERIFY(!d.mkdClick(QStringLiteral("顺_")));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "printmoudle"), QStringLiteral("顺_"));
        // An empty choice writes nothing and leaves the stored name as it was, but it clears the
        // detail's current template.
        QVERIFY(!d.mkdClick(QString()));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "printmoudle"), QStringLiteral("顺_"));
        QCOMPARE(d.templateName(), QString());
    }

    // Opening shows the order's own template; its suggestion fills an empty number only. The
    // operator's choice of a template replaces the number, but never with an empty suggestion.
    void suggestionOnOpeningKeepsTheNumber_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("last"); // the print log's last number of 圆通; empty: none
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("chosen"); // after the operator chose 圆通 again
        // Tracing "number, log": opening keeps YT123456789 because the field is not empty.
        // Choosing the template again replaces it with 100 plus one, YT000000101.
        QTest::newRow("number, empty log") << "YT123456789" << "" << "YT123456789" << "YT123456789";
        QTest::newRow("number, log") << "YT123456789" << "YT000000100" << "YT123456789" << "YT000000101";
        QTest::newRow("no number, log") << "" << "YT000000100" << "YT000000101" << "YT000000101";
        // With neither a number nor a log, both stages leave the number empty.
        QTest::newRow("no number, empty log") << "" << "" << "" << "";
    }
    void suggestionOnOpeningKeepsTheNumber()
    {
        QFETCH(QString, stored);
        QFETCH(QString, last);
        QFETCH(QString, opened);
        QFETCH(QString, chosen);
        Fixture f;
        f.settings.setFlag(Settings::Ao, true);
        TestDatabase::run(QStringLiteral("update trades set prnum=? where tid='A1'"), {stored});
        if (!last.isEmpty())
            f.logged(QStringLiteral("圆通"), last, QStringLiteral("2026-12-10 10:00:00"));
        OrderDetailDialog dialog(*f.hub, &f.settings);
        // DBEdit9 is the number field; it is fetched before showOrder so the same widget is
        // checked after opening and after the choice.
        auto *number = dialog.findChild<QLineEdit *>(QStringLiteral("DBEdit9"));

        QVERIFY(dialog.showOrder(TestDatabase::orderRow(QStringLiteral("A1"))));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "prnum"), opened);
        QCOMPARE(number->text(), opened);

        // Called without a name; the order's template afterwards is still its own.
        dialog.mkdClick();
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "prnum"), chosen);
        QCOMPARE(number->text(), chosen);
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "printmoudle"), QStringLiteral("圆通"));
    }

    // Rows that share an order number are separate orders: the dialog opens the row clicked,
    // shows and writes it alone, and its group holds no other row with that number.
    void openedOnTheClickedRow_data()
    {
        // Supplies the tid column; each row gives a tid that three orders below will share.
        TestDatabase::sharedOrderNumbers();
    }
    void openedOnTheClickedRow()
    {
        QFETCH(QString, tid);
        Fixture f;
        QList<qint64> rows;
        for (int i = 0; i < 3; ++i) {
            // Post fees 1, 2 and 3 tell the three rows apart in the note header, and ids are read
            // back because the tid cannot distinguish them.
            Fixture::order(tid, QStringLiteral("0"), QString(), QString(), 1 + i);
            rows << TestDatabase::value(QStringLiteral("select max(id) from trades")).toLongLong();
            TestDatabase::run(QStringLiteral("update trades set receiver_name=? where id=?"),
                              {QStringLiteral("收件人%1").arg(i), rows.last()});
        }
        const auto nameOf = [](qint64 id) {
            return TestDatabase::value(QStringLiteral("select receiver_name from trades where id=?"), {id}).toString();
        };
        OrderDetailDialog dialog(*f.hub, &f.settings);
        // Opens row rows[1], whose post fee of 2 and lack of lines give a note header with an
        // empty total.
        QVERIFY(dialog.showOrder(rows[1]));
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("DBEdit4"));
        QCOMPARE(name->text(), QStringLiteral("收件人1"));
        // The group holds only the clicked row, although all three share the tid and have mgcell
        // "0".
        QCOMPARE(dialog.detail().groupIds(), QList<qint64>{rows[1]});
        QVERIFY(dialog.detail().noteText().startsWith(QStringLiteral("总金额： 含运费：2\r\n")));
        QVERIFY(dialog.detail().prdata(false));
        // prdata(false) fills addr with the group's rows, here just the clicked one.
        QCOMPARE(f.hub->addr->rowCount(), 1);
        QCOMPARE(f.hub->addr->value(0, QStringLiteral("id")).toLongLong(), rows[1]);

        // Typing makes a pending edit; post() must write it by id, leaving the siblings with the
        // same tid untouched.
        QTest::keyClicks(name, QStringLiteral("X"));
        QVERIFY(dialog.detail().post());
        QCOMPARE(nameOf(rows[0]), QStringLiteral("收件人0"));
        QCOMPARE(nameOf(rows[1]), QStringLiteral("收件人1X"));
        QCOMPARE(nameOf(rows[2]), QStringLiteral("收件人2"));
    }

    void groupNotesAndTotals()
    {
        Fixture f;
        // With Refuse off every line counts: 19.9 + 29.9 + 7 + 9.9 = 66.7, and post fees 10 + 5 =
        // 15.
        f.settings.setFlag(Settings::Refuse, false);
        OrderDetail d(*f.hub, &f.settings);
        QVERIFY(d.open(TestDatabase::orderRow(QStringLiteral("A1"))));
        QCOMPARE(d.groupTids(), (QStringList{QStringLiteral("A1"), QStringLiteral("A2")}));
        // A note line appears only for an order with a message or memo, each part only when
        // non-empty: A1 has both and A2 has a memo only.
        QCOMPARE(d.noteText(), QStringLiteral("总金额：66.7 含运费：15\r\n"
                                              "交易 A1:买家留言：留言一\r\n卖家备注：备注一\r\n"
                                              "交易 A2:卖家备注：只有备注\r\n"));
        QCOMPARE(d.listCaption(), QStringLiteral(" 买家 一 的交易清单 "));
        // Four lines: three from A1 and one from A2; B1's line is outside the group.
        QCOMPARE(f.shownLineTids(f.hub->tradelist).size(), 4);
        // One addr row per order in the group, and one product row per shown line.
        QCOMPARE(f.hub->addr->rowCount(), 2);
        QCOMPARE(f.hub->product->rowCount(), 4);

        // Only paid lines without a refund: missing from the grid, the total and the print lines.
        f.settings.setFlag(Settings::Refuse, true);
        // Opening again rereads the group under the new flag; the same detail object is reused.
        QVERIFY(d.open(TestDatabase::orderRow(QStringLiteral("A1"))));
        QVERIFY(d.noteText().startsWith(QStringLiteral("总金额：29.8 含运费：15\r\n")));
        const QStringList kept{QStringLiteral("A1/19.9"), QStringLiteral("A2/9.9")};
        QCOMPARE(f.shownLineTids(f.hub->tradelist), kept);
        QCOMPARE(f.shownLineTids(f.hub->product), kept);

        // A group of its own, with no notes at all; a quote in a tid stays a value.
        QVERIFY(d.open(TestDatabase::orderRow(QStringLiteral("B1"))));
        QCOMPARE(d.noteText(), QStringLiteral("总金额：5 含运费：0\r\n"));
        // The quote is bound as a value, so no row matches; the failed open leaves the previous
        // order, B1, current.
        QVERIFY(!d.open(TestDatabase::orderRow(QStringLiteral("B1' or '1'='1"))));
        QCOMPARE(d.tid(), QStringLiteral("B1"));
    }

    void trackingNumberCheck()
    {
        Fixture f;
        ScriptedPrompts &prompts = f.scripted;
        OrderDetail d(*f.hub, &f.settings);
        QVERIFY(d.open(TestDatabase::orderRow(QStringLiteral("A1"))));
        // Chooses the patterned template so the checks below run against its pattern.
        d.mkdClick(QStringLiteral("圆通"));

        // Five digits fail the one-letter-nine-digit pattern: a prompt is shown and nothing is
        // stored.
        QVERIFY(!d.checkTrackingNumber(QStringLiteral("12345")));
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, Prompts::msgokText(WrongNumber));
        QCOMPARE(prompts.shown[0].caption, QStringLiteral("快递单号错误"));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "prnum"), QString());

        // Both tokens match the pattern; the later one, B987654321, is returned and stored, and
        // the surrounding text is ignored.
        QCOMPARE(d.checkTrackingNumber(QStringLiteral(" x A123456789 B987654321 ")), QStringLiteral("B987654321"));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "prnum"), QStringLiteral("B987654321"));

        // No pattern (顺丰 has none, or no template chosen): the trimmed text, not an empty one.
        for (const QString &name : {QStringLiteral("顺丰"), QString()}) {
            d.mkdClick(name);
            QCOMPARE(d.checkTrackingNumber(QStringLiteral(" 12345 ")), QStringLiteral("12345"));
            QCOMPARE(Fixture::field(QStringLiteral("A1"), "prnum"), QStringLiteral("12345"));
            // Whitespace alone yields nothing, even without a pattern.
            QVERIFY(!d.checkTrackingNumber(QStringLiteral("  ")));
        }
        // The three prompts are the first pattern failure plus one for each blank entry in the two
        // loop passes.
        QCOMPARE(prompts.shown.size(), 3);
    }

    void addressCascade()
    {
        Fixture f;
        OrderDetailDialog dialog(*f.hub, &f.settings);
        QVERIFY(dialog.showOrder(TestDatabase::orderRow(QStringLiteral("A1"))));
        auto *state = dialog.findChild<QComboBox *>(QStringLiteral("state"));
        auto *city = dialog.findChild<QComboBox *>(QStringLiteral("city"));
        auto *district = dialog.findChild<QComboBox *>(QStringLiteral("district"));

        // A pending edit goes with the cascade's write.
        dialog.detail().edit(QStringLiteral("receiver_name"), QStringLiteral("新人"));
        // Fills the province list, with the selection following the order's stored province.
        dialog.stateDropDown();
        QVERIFY(state->count() > 30);
        QCOMPARE(state->currentText(), QStringLiteral("浙江省"));
        state->setCurrentIndex(state->findText(QStringLiteral("北京")));
        // Choosing a province resets city and district to their first entries and writes all three
        // plus the area code.
        dialog.stateChosen();
        QCOMPARE(city->currentText(), QStringLiteral("北京市"));
        QCOMPARE(district->currentText(), QStringLiteral("东城区"));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "area_id"), QStringLiteral("110101"));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "receiver_state"), QStringLiteral("北京"));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "receiver_city"), QStringLiteral("北京市"));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "receiver_district"), QStringLiteral("东城区"));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "receiver_name"), QStringLiteral("新人"));

        // Same district again: nothing to recompute.
        QVERIFY(!dialog.detail().chooseAddress(QStringLiteral("北京"), QStringLiteral("北京市"), QStringLiteral("东城区")));
        // A district the table lacks yields 888888, the same code every unmatched lookup below
        // returns.
        QCOMPARE(dialog.detail().chooseAddress(QStringLiteral("北京"), QStringLiteral("北京市"), QStringLiteral("无此区")),
                 QStringLiteral("888888"));
        // A district of the same name in another city is not that city's.
        QCOMPARE(OrderDetail::areaCode(QStringLiteral("西湖区"), QStringLiteral("杭州市")), QStringLiteral("330106"));
        QCOMPARE(OrderDetail::areaCode(QStringLiteral("西湖区"), QStringLiteral("北京市")), QStringLiteral("888888"));
        // Without the area table the choice still completes: 888888 is returned and stored.
        TestDatabase::run(QStringLiteral("drop table areacn"));
        QCOMPARE(dialog.detail().chooseAddress(QStringLiteral("浙江省"), QStringLiteral("杭州市"), QStringLiteral("西湖区")),
                 QStringLiteral("888888"));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "area_id"), QStringLiteral("888888"));
    }

    void closingReminder()
    {
        Fixture f;
        OrderDetailDialog dialog(*f.hub, &f.settings);
        // The queue table is opened first so the reminder's refresh has a row to update.
        QVERIFY(f.hub->MemTableEh1->open());
        QVERIFY(dialog.showOrder(TestDatabase::orderRow(QStringLiteral("A1"))));
        dialog.show();
        dialog.findChild<QLineEdit *>(QStringLiteral("DBEdit6"))->setText(QString());
        QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("DBEdit6")), QStringLiteral("13800000000"));
        // Marks A1 printed in the database after it was opened; the reminder below appears even
        // though the order was loaded earlier.
        TestDatabase::run(QStringLiteral("update trades set alprintstatus=1 where tid='A1'"));

        // Answering yes keeps the dialog open, while the typed mobile number is already written.
        f.scripted.answers = {true};
        dialog.reject();
        QVERIFY(dialog.isVisible());
        QCOMPARE(f.scripted.shown.last().text, QStringLiteral("订单已打印尚未做发货，是否返回做发货处理？"));
        QCOMPARE(f.scripted.shown.last().caption, QStringLiteral("发货提醒"));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "receiver_mobile"), QStringLiteral("13800000000"));

        // No: closes, and the queue reads the printed state again.
        f.scripted.answers = {false};
        // Answering no closes the dialog, and the queue row found by the detail's row id then
        // shows the printed flag of 1.
        dialog.reject();
        QVERIFY(!dialog.isVisible());
        const int row = f.hub->MemTableEh1->rowOfId(dialog.detail().rowId());
        QCOMPARE(f.hub->MemTableEh1->value(row, QStringLiteral("alprintstatus")).toInt(), 1);

        // Shipped meanwhile: no question.
        TestDatabase::run(QStringLiteral("update trades set status='卖家已发货' where tid='A1'"));
        const int asked = f.scripted.shown.size();
        QVERIFY(dialog.detail().closeCheck());
        QCOMPARE(f.scripted.shown.size(), asked);
    }

    void printData()
    {
        Fixture f;
        OrderDetail d(*f.hub, &f.settings);
        QVERIFY(d.open(TestDatabase::orderRow(QStringLiteral("A1"))));
        d.edit(QStringLiteral("receiver_name"), QStringLiteral("改过"));
        // tid is not editable, so this edit is ignored and A1's tid stays as it was.
        d.edit(QStringLiteral("tid"), QStringLiteral("X")); // not an editable column
        // prdata(true) fills addr with the current order only, carrying the pending name;
        // prdata(false) below fills both orders of the group.
        QVERIFY(d.prdata(true));
        QCOMPARE(f.hub->addr->rowCount(), 1);
        QCOMPARE(f.hub->addr->value(0, QStringLiteral("receiver_name")).toString(), QStringLiteral("改过"));
        QVERIFY(d.prdata(false));
        QCOMPARE(f.hub->addr->rowCount(), 2);
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "tid"), QStringLiteral("A1"));

        // A refused write is told and kept for the next one.
        TestDatabase::run(QStringLiteral("create trigger refuse_writes before update on trades "
                                         "begin select raise(abort, 'disk full'); end"));
        d.edit(QStringLiteral("receiver_name"), QStringLiteral("再改"));
        // The refused write returns false, shows a prompt carrying the database's message and
        // keeps the edit pending.
        QVERIFY(!d.prdata(true));
        QVERIFY(f.scripted.texts().last().contains(QStringLiteral("disk full")));
        QCOMPARE(d.pendingEdits().value(QStringLiteral("receiver_name")).toString(), QStringLiteral("再改"));
        TestDatabase::run(QStringLiteral("drop trigger refuse_writes"));
        // Once the trigger is gone, the same call writes the kept edit.
        QVERIFY(d.prdata(true));
        QCOMPARE(Fixture::field(QStringLiteral("A1"), "receiver_name"), QStringLiteral("再改"));
    }

    void dialogOpening()
    {
        Fixture f;
        f.settings.setFlag(Settings::Ao, true);
        // A log number for the order's own template, so opening A1, which has no stored number,
        // suggests A100000010.
        f.logged(QStringLiteral("圆通"), QStringLiteral("A100000009"), QStringLiteral("2026-12-10 10:00:00"));
        OrderDetailDialog dialog(*f.hub, &f.settings);
        QCOMPARE(dialog.objectName(), QStringLiteral("TForm7"));
        for (const char *name : {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4", "memoup"})
            QVERIFY2(dialog.findChild<QToolButton *>(QLatin1String(name)), name);
        for (const char *name : {"Panel7", "Panel8", "Label5", "Label9", "DBText1", "DBText2", "DBMemo1", "DBMemo2",
                                 "DBMemo3", "DBMemo4", "pseller", "plist", "GroupBox2"})
            QVERIFY2(dialog.findChild<QWidget *>(QLatin1String(name)), name);
        auto *mkd = dialog.findChild<QComboBox *>(QStringLiteral("mkd"));
        QVERIFY(mkd->findText(QStringLiteral("顺丰")) >= 0);

        // Nothing there: nothing filled, nothing written.
        QVERIFY(!dialog.showOrder(TestDatabase::orderRow(QStringLiteral("none"))));
        QVERIFY(!dialog.detail().isOpen());
        QVERIFY(dialog.detail().closeCheck());
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from trades where prnum<>''")).toInt(), 0);

        QVERIFY(dialog.showOrder(TestDatabase::orderRow(QStringLiteral("A1"))));
        QCOMPARE(mkd->currentText(), QStringLiteral("圆通"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("DBEdit9"))->text(), QStringLiteral("A100000010"));
        QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("pseller"))->currentIndex(), -1);
        // The item page is shown first, and the note text doubles as the tooltip of both the web
        // view and the lines grid.
        QCOMPARE(dialog.pages()->currentWidget(), dialog.itemPage());
        QCOMPARE(dialog.web()->toolTip(), dialog.detail().noteText());
        QCOMPARE(dialog.findChild<QGroupBox *>(QStringLiteral("GroupBox2"))->title(), QStringLiteral(" 买家 一 的交易清单 "));
        QCOMPARE(dialog.findChild<OrderGrid *>(QStringLiteral("tradlist"))->toolTip(), dialog.detail().noteText());
        // 退款 is a yes/no column: a check box, as in the queue grids.
        const OrderGrid *lines = dialog.findChild<OrderGrid *>(QStringLiteral("tradlist"));
        QCOMPARE(lines->columns().at(lines->columnOf(QStringLiteral("refuse"))).kind, GridColumn::Check);

        // A template the list lacks: none chosen, no suggestion.
        TestDatabase::run(QStringLiteral("update trades set printmoudle='旧模版' where tid='B1'"));
        QVERIFY(dialog.showOrder(TestDatabase::orderRow(QStringLiteral("B1"))));
        QCOMPARE(mkd->currentIndex(), -1);
        QCOMPARE(Fixture::field(QStringLiteral("B1"), "prnum"), QString());

        int ran = 0;
        // Both hooks are replaced; counting by 1 and by 10 shows each handler called its own hook
        // once: 1 + 10 = 11.
        dialog.deliveryAreas = [&] { ++ran; };
        dialog.copyReceiver = [&] { ran += 10; };
        dialog.Label5DblClick();
        dialog.Label9Click();
        QCOMPARE(ran, 11);
    }
};

// QTEST_MAIN creates the application and runs every private slot as a test; the moc include
// supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(TestOrderDetail)
#include "tst_orderdetail.moc"
