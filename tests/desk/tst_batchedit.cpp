/*
 * Qt Test cases for batch editing of orders. The data-driven cases call TrackingNumber's functions
 * directly: the next free waybill number, the next free number in a series, and a numbered run.
 * The dialog cases build a Fixture, which seeds a test database, then creates the main window,
 * order desk, filter columns and BatchEditDialog in that order and destroys them in reverse. Each
 * dialog case switches the desk page, drives the dialog's widgets by object name, and checks
 * database fields and the messages captured in `scripted`.
 */
#include "core/settings/Settings.h"
#include "core/shell/MainWindow.h"
#include "desk/BatchEdit.h"
#include "desk/BatchEditDialog.h"
#include "desk/OrderDesk.h"
#include "desk/OrderGrid.h"
#include "desk/QueueFilter.h"
#include "desk/QueueFilterColumns.h"
#include "desk/RadioGroup.h"
#include "desk/TrackingNumber.h"
#include "support/ShipmentFixture.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Status of every fixture order except C1; the setTemplate case also expects it inside the trades
// filter it reads back.
const QString Paid = QStringLiteral("买家已付款");
// Message texts are compared after Prompts::msgokText wraps them, so the leading and trailing
// spaces must match exactly.
const QString NoneMarked = QStringLiteral("        请选择订单进行操作！   ");
const QString NoStart = QStringLiteral("        请填写起始快递运单号码！   ");

// Orders of three queues, each with one order line:
//   T1, T2      paid, not printed (page 0), no template
//   S1..S4      printed, not shipped (page 3) on 圆通, printed one hour apart, S4 newest
//   C1          closed (page 4 only), marked for shipping
// Templates 圆通, 中通 and the two-character 顺丰.
struct Fixture : TestHub
{
    TempSecretStore keys;
    Settings settings;
    // The desk, filters and dialog hold references to main and hub, so they are built after both
    // and reset before main.
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<OrderDesk> desk;
    std::unique_ptr<QueueFilterColumns> filters;
    std::unique_ptr<BatchEditDialog> dialog;

    // Templates and orders are inserted before settings.load() and start(), so the loaded settings
    // and the opened datasets already see them.
    Fixture()
    {
        addWaybillTemplate(QStringLiteral("圆通"), QStringLiteral("圆通速递"), QStringLiteral("YTO"));
        addWaybillTemplate(QStringLiteral("中通"), QStringLiteral("中通快递"), QStringLiteral("ZTO"));
        addWaybillTemplate(QStringLiteral("顺丰"), QStringLiteral("顺丰速运"), QStringLiteral("SF"));
        order(QStringLiteral("T1"), Paid, 0, {}, QString());
        order(QStringLiteral("T2"), Paid, 0, {}, QString());
        for (int i = 1; i <= 4; ++i)
            order(QStringLiteral("S%1").arg(i), Paid, 1, QStringLiteral("2024-05-02 0%1:00:00").arg(i),
                  QStringLiteral("圆通"));
        order(QStringLiteral("C1"), QStringLiteral("交易关闭"), 1, QStringLiteral("2024-05-02 09:00:00"),
              QStringLiteral("圆通"));
        // C1 is marked for shipping but appears only on page 4, so numberMarked can check that a
        // marked order outside the view gets no number.
        TestDatabase::run(QStringLiteral("update trades set sends=1 where tid='C1'"));
        settings.load();
        start();
        main = std::make_unique<MainWindow>();
        desk = std::make_unique<OrderDesk>(*main, *hub, nullptr);
        filters = std::make_unique<QueueFilterColumns>(*desk, *hub);
        desk->start();
        dialog = std::make_unique<BatchEditDialog>(*desk, *hub, &settings, main.get());
        // The dialog reports the template names through this callback; QueueFilterColumns refills
        // the RadioGroups prname, prname1 and tq2 from them, which setTemplate reads.
        dialog->refillExpressTypes = [this](const QStringList &names) { filters->setExpressTypes(names); };
        main->show();
        // The button-height check in openers depends on real geometry, which exists only once the
        // window is exposed.
        if (!QTest::qWaitForWindowExposed(main.get()))
            qFatal("main window not shown");
    }
    ~Fixture()
    {
        // The dialog was created with main as its Qt parent, so it is deleted first; otherwise
        // deleting main would delete it as a child, and the unique_ptr would then delete it again.
        dialog.reset();
        filters.reset();
        desk.reset();
        main.reset();
    }

    // Adds one trades row and one tradelist line with the same status. An empty QVariant printtime
    // stores NULL, as for T1 and T2.
    static void order(const QString &tid, const QString &status, int printed, const QVariant &printtime,
                      const QString &printmoudle)
    {
        TestDatabase::run(QStringLiteral("insert into trades (tid, status, alprintstatus, printtime, printmoudle,"
                                         " receiver_name) values (?,?,?,?,?,?)"),
                          {tid, status, printed, printtime, printmoudle, QStringLiteral("收件人") + tid});
        TestDatabase::run(QStringLiteral("insert into tradelist (tid, title, status) values (?, '商品', ?)"),
                          {tid, status});
    }
    // The column name is pasted into the SQL, so only literal names from the tests belong here. A
    // NULL field comes back as an empty QString.
    static QString field(const QString &tid, const char *name)
    {
        return TestDatabase::value(QStringLiteral("select ") + QLatin1String(name)
                                       + QStringLiteral(" from trades where tid=?"),
                                   {tid})
            .toString();
    }
    // The trades rows as the shown page's grid lists them.
    QStringList shownTids() const
    {
        // Row order follows hub->trades' current sort and filter; the tests treat this as the view
        // order.
        QStringList out;
        for (int r = 0; r < hub->trades->rowCount(); ++r)
            out << hub->trades->value(r, QStringLiteral("tid")).toString();
        return out;
    }
    void select(const char *gridName, const QStringList &tids) const
    {
        OrderGrid *g = desk->grid(QString::fromLatin1(gridName));
        // The toptrades grid shows the memory copy MemTableEh1, and every other grid shows
        // hub->trades. Dataset row r is selected as model row r.
        const HubDataset *d = gridName == QByteArray("toptrades") ? hub->MemTableEh1 : hub->trades;
        // Clears any earlier selection so that only the given tids end up selected.
        g->clearSelection();
        for (int r = 0; r < d->rowCount(); ++r)
            if (tids.contains(d->value(r, QStringLiteral("tid")).toString()))
                g->selectionModel()->select(g->model()->index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    template <typename T>
    T *find(const char *name) const
    {
        // Searches every descendant of the dialog by object name. The result is null when no
        // widget matches, and callers dereference it unchecked.
        return dialog->findChild<T *>(QString::fromLatin1(name));
    }
    void press(const char *button) const { find<QToolButton>(button)->click(); }
    void choose(const char *box, const QString &text) const
    {
        auto *combo = find<QComboBox>(box);
        // findText returns -1 for a missing text, which leaves the box with no current item.
        combo->setCurrentIndex(combo->findText(text));
    }
};

} // namespace

class TestBatchEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- the next tracking number

    void nextNumber_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("next"); // "-": no number can be made
        QTest::newRow("two letters, ten digits") << "AB0012345678" << "AB0012345679";
        // The counted digits carry into a longer number instead of wrapping, so 1239999999 becomes
        // 12310000000, which is one digit wider.
        QTest::newRow("ten digits, seven nines") << "1239999999" << "12310000000";
        QTest::newRow("lower-case prefix") << "yt0012345678" << "yt0012345679";
        QTest::newRow("text after the digits dropped") << "YT1234567-AB" << "YT1234568";
        QTest::newRow("past 32 bits") << "AB02147483647" << "AB02147483648";
        // A too-short input yields an empty string, not "no value"; the data tells the two apart
        // with "" and "-".
        QTest::newRow("five characters: nothing to count") << "AB12" << "";
        QTest::newRow("19 digits") << "ABC1234567890123456789" << "-";
        QTest::newRow("18 nines would need 19") << "ABC999999999999999999" << "-";
        QTest::newRow("no digits after the prefix") << "-12345678" << "-";
        QTest::newRow("empty") << "" << "";
    }
    void nextNumber()
    {
        QFETCH(QString, last);
        QFETCH(QString, next);
        // value_or("-") maps std::nullopt to "-", so an empty expected string means a real empty
        // result.
        QCOMPARE(TrackingNumber::nextFree(last).value_or(QStringLiteral("-")), next);
    }

    // The last number names the series; the next one follows the highest of the template's own
    // numbers in it and passes every number of it that another order holds.
    void nextFreeInSeries_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QStringList>("ours");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QString>("next"); // "-": none
        QTest::newRow("a batch numbered past the last shipped")
            << "YT1000000000047" << QStringList{"YT1000000000001", "YT1000000000184", "YT1000000000048"}
            << QStringList{} << "YT1000000000185";
        QTest::newRow("numbers other orders hold are passed")
            << "YT0001" << QStringList{"YT0002"} << QStringList{"YT0003", "yt0004", "YT0006"} << "YT0005";
        QTest::newRow("another series is not ours")
            << "YT1000" << QStringList{"YT2999", "ZT1999", "YT1A999"} << QStringList{} << "YT1001";
        QTest::newRow("a tail or another padding is the same number")
            << "YT1000" << QStringList{} << QStringList{"YT1001-A", "YT10002"} << "YT1003";
        QTest::newRow("the highest keeps its width")
            << "YT1000" << QStringList{"YT100005"} << QStringList{} << "YT100006";
        QTest::newRow("every number up to 18 digits held")
            << "AB9999999999999999997" << QStringList{}
            << QStringList{"AB9999999999999999998", "AB9999999999999999999"} << "-";
    }
    void nextFreeInSeries()
    {
        QFETCH(QString, last);
        QFETCH(QStringList, ours);
        QFETCH(QStringList, held);
        QFETCH(QString, next);
        QCOMPARE(TrackingNumber::nextFree(last, ours, held).value_or(QStringLiteral("-")), next);
    }

    void sequence_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("numbers"); // empty: no number
        // Leading zeros are kept while counting: 98, 99, 100 all stay ten characters wide.
        QTest::newRow("four-zero prefix") << "0000000098" << 3
                                          << QStringList{"0000000098", "0000000099", "0000000100"};
        QTest::newRow("up to 18 digits") << "AB12999999999999999998" << 2
                                         << QStringList{"AB12999999999999999998", "AB12999999999999999999"};
        // A run whose third number would exceed 18 digits gives no list at all, not the first two
        // numbers.
        QTest::newRow("past 18 digits") << "AB12999999999999999998" << 3 << QStringList{};
        QTest::newRow("no match") << "#1234567" << 1 << QStringList{};
    }
    void sequence()
    {
        QFETCH(QString, start);
        QFETCH(int, count);
        QFETCH(QStringList, numbers);
        // value_or(QStringList{}) lets an empty expected list stand for "no sequence".
        QCOMPARE(TrackingNumber::sequence(start, count).value_or(QStringList{}), numbers);
    }

    // --- the dialog

    void openers()
    {
        Fixture f;
        struct Case
        {
            void (OrderDesk::*show)();
            const char *item;
            const char *caption;
            const char *page;
        };
        // Per case: the desk page switcher, the action's object name, the expected window title,
        // and the object name of the page the dialog must show.
        const Case cases[] = {{&OrderDesk::Label6Click, "N3", "批量生成快递单号", "t2"},
                              {&OrderDesk::Label7Click, "N9", "修改交易状态", "t3"},
                              {&OrderDesk::Label2Click, "N40", "修改快递类型", "t1"}};
        for (const Case &c : cases) {
            (f.desk.get()->*c.show)();
            QString caption, page;
            bool modal = false;
            QStringList tallButtons;
            // The timer is queued before trigger(). It can only fire while the dialog's own event
            // loop runs inside trigger(), so it reads the open dialog and rejects it to let
            // trigger() return.
            QTimer::singleShot(0, f.dialog.get(), [&] {
                caption = f.dialog->windowTitle();
                QWidget *shown = f.dialog->pages()->currentWidget();
                page = shown->objectName();
                modal = f.dialog->isModal();
                // The buttons keep their own height, whatever room the page has.
                for (const QToolButton *b : shown->findChildren<QToolButton *>())
                    if (b->parentWidget()->height() > b->sizeHint().height() + 8)
                        tallButtons << b->objectName();
                f.dialog->reject();
            });
            f.desk->action(QString::fromLatin1(c.item))->trigger();
            QCOMPARE(caption, QString::fromUtf8(c.caption));
            QCOMPARE(page, QString::fromLatin1(c.page));
            QVERIFY(modal);
            QVERIFY2(tallButtons.isEmpty(), qPrintable(tallButtons.join(u' ')));
        }
        // Opened with no template chosen, each box names what to choose.
        for (const char *box : {"mykd", "mpr"}) {
            // With no template chosen, the index is -1 and the placeholder text is what the box
            // shows.
            QCOMPARE(f.find<QComboBox>(box)->currentIndex(), -1);
            QCOMPARE(f.find<QComboBox>(box)->placeholderText(), QStringLiteral("快递类型"));
        }
        // Filled at the first opening and kept: a template added later is not offered.
        const QStringList names{QStringLiteral("圆通"), QStringLiteral("中通"), QStringLiteral("顺丰")};
        // The fourth template is added and reloaded into settings, yet the boxes must still hold
        // only the original three. Both lists are sorted because item order is not asserted.
        addWaybillTemplate(QStringLiteral("韵达"), QStringLiteral("韵达快递"), QStringLiteral("YUNDA"));
        f.settings.reloadTemplates();
        f.dialog->prepare(BatchEditDialog::TemplatePage);
        for (const char *box : {"mykd", "mpr"}) {
            QStringList items;
            for (int i = 0; i < f.find<QComboBox>(box)->count(); ++i)
                items << f.find<QComboBox>(box)->itemText(i);
            std::sort(items.begin(), items.end());
            QStringList expected = names;
            std::sort(expected.begin(), expected.end());
            QCOMPARE(items, expected);
        }
    }

    void suggestStart()
    {
        Fixture f;
        f.dialog->prepare(BatchEditDialog::NumberPage);
        auto *mpr = f.find<QComboBox>("mpr");
        auto *prnum = f.find<QLineEdit>("prnum");
        // setCurrentIndex does not emit activated, which Qt emits only for user interaction, so
        // pick emits it to make the dialog fill prnum.
        const auto pick = [&](const QString &name) {
            f.choose("mpr", name);
            emit mpr->activated(mpr->currentIndex());
            return prnum->text();
        };
        TestDatabase::run(QStringLiteral("update trades set prnum='YT1000000007' where tid='S2'"));
        TestDatabase::run(QStringLiteral("update trades set prnum=' YT1000000009 ' where tid='S3'"));
        TestDatabase::run(QStringLiteral("update trades set prnum='YT' where tid='S4'")); // newest, too short
        // The spaces around S3's number are ignored, and S4's newer but too-short "YT" does not
        // stop the suggestion, so 9 plus one gives YT1000000010.
        QCOMPARE(pick(QStringLiteral("圆通")), QStringLiteral("YT1000000010"));
        // Nothing in trades: the print log; a short last number counts nothing up, and is no
        // start for another order.
        TestDatabase::run(QStringLiteral("insert into tradeslog (tid, printmoudle, prnum, printtime) values"
                                         " ('L1', '中通快递', 'ZT9', '2024-01-01 00:00:00'),"
                                         " ('L2', '中通快递', 'ZT70000009', '2023-01-01 00:00:00')"));
        QCOMPARE(pick(QStringLiteral("中通")), QString());
        // Once L2 is the newest log row, its ZT70000009 leads to ZT70000010.
        TestDatabase::run(QStringLiteral("update tradeslog set printtime='2025-01-01 00:00:00' where tid='L2'"));
        QCOMPARE(pick(QStringLiteral("中通")), QStringLiteral("ZT70000010"));
        QCOMPARE(pick(QStringLiteral("顺丰")), QString());
        // None of the picks showed a message box, including the ones that found nothing.
        QVERIFY(f.scripted.shown.isEmpty());
    }

    // A batch prints its orders at one time and numbers them in view order, so rows of one
    // print time hold their numbers in any row order; an older print's higher number is past.
    void suggestAfterOneBatch_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("numbers"); // in row order, one print time
        QTest::addColumn<QString>("next");
        for (const char *table : {"trades", "tradeslog"}) {
            QTest::addRow("%s: in row order", table)
                << table << QStringList{"YT0001", "YT0002", "YT0003"} << "YT0004";
            QTest::addRow("%s: out of row order", table)
                << table << QStringList{"YT0002", "YT0003", "YT0001"} << "YT0004";
            QTest::addRow("%s: padded lower number", table)
                << table << QStringList{" YT0001 ", "YT0003", "YT0002"} << "YT0004";
            // The highest number is taken by value, not by text: YT10000000 beats YT9999999, so
            // the result is YT10000001.
            QTest::addRow("%s: run past a power of ten", table)
                << table << QStringList{"YT9999998", "YT10000000", "YT9999999"} << "YT10000001";
        }
    }
    void suggestAfterOneBatch()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, numbers);
        QFETCH(QString, next);
        // A bare database without the Fixture's widgets, since only BatchEdit::suggestStart is
        // called.
        TestDatabase database;
        const QString insert = QStringLiteral("insert into ") + table
                               + QStringLiteral(" (tid, printmoudle, prnum, printtime) values (?, '圆通', ?, ?)");
        // An older print with a higher number; it must be ignored because only the newest print
        // time decides.
        TestDatabase::run(insert, {QStringLiteral("OLD"), QStringLiteral("YT99999999"),
                                   QStringLiteral("2024-05-01 08:00:00")});
        for (int i = 0; i < numbers.size(); ++i)
            TestDatabase::run(insert, {QStringLiteral("B%1").arg(i), numbers.at(i),
                                       QStringLiteral("2024-05-02 08:00:00")});
        QCOMPARE(BatchEdit::suggestStart(QStringLiteral("圆通")), next);
    }

    void numberMarked_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("marked");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::newRow("three in view order") << "0000000098" << QStringList{"S1", "S3", "S4"} << "";
        QTest::newRow("none marked") << "0000000098" << QStringList{} << NoneMarked;
        QTest::newRow("start of five characters") << " 12345 " << QStringList{"S1"} << NoStart;
        QTest::newRow("run past 18 digits") << "AB12999999999999999998" << QStringList{"S1", "S2", "S3"}
                                            << NoStart;
    }
    void numberMarked()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, marked);
        QFETCH(QString, message);
        Fixture f;
        f.desk->Label6Click();
        // Sorting by printtime DESC puts the rows in the order S4, S3, S2, S1. With S1, S3 and S4
        // marked, S4 gets ...098, S3 ...099 and S1 ...100.
        f.hub->trades->setSort(QStringLiteral("printtime DESC"));
        for (const QString &tid : marked)
            TestDatabase::run(QStringLiteral("update trades set sends=1 where tid=?"), {tid});
        f.dialog->prepare(BatchEditDialog::NumberPage);
        f.find<QLineEdit>("prnum")->setText(start);
        // SpeedButton3 numbers the marked orders of the shown view from the start in prnum.
        f.press("SpeedButton3");

        QCOMPARE(f.scripted.texts(), message.isEmpty() ? QStringList{} : QStringList{Prompts::msgokText(message)});
        QStringList expected{"0000000098", "0000000099", "0000000100"};
        for (const QString &tid : f.shownTids()) {
            // Each marked row in view order takes the next expected number. Unmarked rows, and
            // every row in a failing case, must stay empty.
            const QString want = message.isEmpty() && marked.contains(tid) ? expected.takeFirst() : QString();
            QCOMPARE(Fixture::field(tid, "prnum"), want);
        }
        QCOMPARE(Fixture::field(QStringLiteral("C1"), "prnum"), QString()); // marked, not in the view
        // The dialog closes after the button whether the numbering succeeded or failed.
        QVERIFY(f.dialog->isHidden());
    }

    void setTemplate()
    {
        Fixture f;
        // Gives a closed order a template of its own, so 顺丰 must appear in the refilled lists even
        // though no open order uses it.
        TestDatabase::run(QStringLiteral("update trades set printmoudle='顺丰' where tid='C1'"));
        // The manual waybill page: no order changes, the lists are refilled all the same.
        f.desk->Label9Click();
        f.dialog->prepare(BatchEditDialog::TemplatePage);
        f.choose("mykd", QStringLiteral("中通"));
        f.press("SpeedButton1");
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from trades where printmoudle='中通'")).toInt(), 0);
        // NoTemplate comes first, then the templates in use: 圆通 from S1..S4 and 顺丰 from C1. 中通 is
        // absent because the manual page changed no order.
        const QStringList lists{QueueFilter::NoTemplate, QStringLiteral("圆通"), QStringLiteral("顺丰")};
        for (const char *name : {"prname", "prname1", "tq2"})
            QCOMPARE(f.main->findChild<RadioGroup *>(QString::fromLatin1(name))->items(), lists);
        QCOMPARE(f.scripted.texts(), QStringList{Prompts::msgokText(QStringLiteral("订单快递类型修改完成！"))});

        // The shipping page: the selected orders.
        f.desk->Label6Click();
        f.select("mysend", {QStringLiteral("S1"), QStringLiteral("S3")});
        f.press("SpeedButton1");
        QCOMPARE(Fixture::field(QStringLiteral("S1"), "printmoudle"), QStringLiteral("中通"));
        QCOMPARE(Fixture::field(QStringLiteral("S2"), "printmoudle"), QStringLiteral("圆通"));
        QCOMPARE(Fixture::field(QStringLiteral("S3"), "printmoudle"), QStringLiteral("中通"));
        // After S1 and S3 move to 中通, tq2 grows to NoTemplate plus three templates.
        QCOMPARE(f.main->findChild<RadioGroup *>(QStringLiteral("tq2"))->items().size(), 4);

        // The paid page: the memory copy's selection.
        f.desk->Label2Click();
        f.select("toptrades", {QStringLiteral("T2")});
        f.press("SpeedButton1");
        QCOMPARE(Fixture::field(QStringLiteral("T2"), "printmoudle"), QStringLiteral("中通"));
        QCOMPARE(Fixture::field(QStringLiteral("T1"), "printmoudle"), QString());
        // After the change, the trades dataset carries the paid, unprinted page's filter again.
        QCOMPARE(f.hub->trades->filter().trimmed(), QStringLiteral("alprintstatus=false and status='买家已付款'"));
    }

    void setStatus()
    {
        Fixture f;
        f.desk->Label7Click();
        f.dialog->prepare(BatchEditDialog::StatusPage);
        // On the status page the tall grid lists both open and closed orders; S1 and C1 are
        // selected.
        f.select("tall", {QStringLiteral("S1"), QStringLiteral("C1")});
        // No state chosen: the message, nothing changed.
        f.press("SpeedButton4");
        QCOMPARE(f.scripted.shown.size(), 1);
        QCOMPARE(f.scripted.shown.first().text, Prompts::msgokText(QStringLiteral(" 请选择订单交易状态进行操作！   ")));
        QCOMPARE(f.scripted.shown.first().caption, QStringLiteral("修改订单交易状态"));

        f.choose("sts", QStringLiteral("交易成功"));
        f.press("SpeedButton4");
        // Still one message: a successful change adds no second box.
        QCOMPARE(f.scripted.shown.size(), 1);
        // group_concat over all tradelist lines shows that only the selected orders' lines
        // changed, including the closed C1.
        const QString lines = QStringLiteral("select group_concat(tid || ':' || status, ',') from"
                                             " (select tid, status from tradelist order by tid)");
        QCOMPARE(TestDatabase::value(lines).toString(),
                 QStringLiteral("C1:交易成功,S1:交易成功,S2:买家已付款,S3:买家已付款,S4:买家已付款,T1:买家已付款,"
                                "T2:买家已付款"));
        QCOMPARE(Fixture::field(QStringLiteral("S1"), "status"), QStringLiteral("交易成功"));
        QCOMPARE(Fixture::field(QStringLiteral("C1"), "status"), QStringLiteral("交易成功"));
    }
};

// Runs every private slot of TestBatchEdit as a test function in its own application instance.
QTEST_MAIN(TestBatchEdit)
#include "tst_batchedit.moc"
