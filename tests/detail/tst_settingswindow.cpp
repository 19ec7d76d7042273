/*
 * Tests the settings window against a seeded database: its frame and page navigation, and option
 * boxes that store to config and mirror main-window menu actions. It also covers print offsets
 * (key filtering, arrow steps, saving and their effect on a printed waybill) and printer choice.
 * Every test body except keyFilter builds a Fixture, which resets config, adds one current shop
 * and starts the program with a given printer list. Calling start() again rebuilds the program
 * over the same database, which is how restart behaviour is checked. Offsets live in the pagesize
 * table and are loaded into the edits when page 3 is shown, so tests open page 3 before typing.
 */
#include "detail/SettingsWindow.h"

#include "BuildPaths.h"
#include "core/data/DataHub.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsBinding.h"
#include "core/shell/MainWindow.h"
#include "detail/PrintOffsets.h"
#include "detail/PrinterOffsetGroup.h"
#include "support/SettingsWindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The seed database with neutral settings and one current shop, and a program start over it.
struct Fixture : SettingsWindowFixture
{
    // Clears stored printer names, patterns, filters and option flags so each test starts neutral.
    // configSet, if given, is raw SQL appended after "update config set", and printers is the
    // installed list start() reports.
    explicit Fixture(const QString &configSet = QString(), const QStringList &printers = {"P1", "P2"})
    {
        TestDatabase::run(QStringLiteral("update config set lpt1='', lpt2='', reg='', filter='', tj='', grid1=0,"
                                         " grid2=0, allone=0, ao=0, prview=0, dialog=0"));
        if (!configSet.isEmpty())
            TestDatabase::run(QStringLiteral("update config set ") + configSet);
        // One shop with sel=1 as the current shop; per-shop options such as sku apply to it.
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel) values ('shop', 1)"));
        start(printers);
    }
    // Names of the sm0 to sm9 side panels that are not hidden, sorted and space-joined, e.g. "sm6
    // sm7 sm8 sm9" for the print group.
    QString panels() const
    {
        QStringList shown;
        for (QLabel *p : window->findChildren<QLabel *>(QRegularExpression(QStringLiteral("^sm\\d$"))))
            if (!p->isHidden())
                shown << p->objectName();
        shown.sort();
        return shown.join(QLatin1Char(' '));
    }
    static QVariant config(const char *column)
    {
        // Reads one column of config row 1; the name is spliced into the SQL, so only literals are
        // passed.
        return TestDatabase::value(QStringLiteral("select %1 from config where id=1").arg(QLatin1String(column)));
    }
    static QString offsets()
    {
        // All four stored offsets as one string in px1 py1 px2 py2 order, e.g. "3 -2 0 0".
        return TestDatabase::value(QStringLiteral("select px1 || ' ' || py1 || ' ' || px2 || ' ' || py2 from pagesize"))
            .toString();
    }
    // Offset edits are found by the object name PrintOffsets gives each field.
    QLineEdit *offsetEdit(PrintOffsets::Field f) const { return child<QLineEdit>(PrintOffsets::fieldName(f)); }
};

} // namespace

class TestSettingsWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void frame()
    {
        Fixture f;
        SettingsWindow &w = *f.window;
        QCOMPARE(w.objectName(), QStringLiteral("TForm6"));
        QCOMPARE(w.windowTitle(), QStringLiteral("用户设置"));
        QCOMPARE(w.size(), QSize(798, 530));
        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!w.isModal());

        QStringList buttons;
        // Buttons are listed in findChildren order, which the expected list fixes as control1,
        // control6, control0, control4.
        for (QToolButton *b : w.findChildren<QToolButton *>(QRegularExpression(QStringLiteral("^control\\d$"))))
            buttons << b->objectName() + QLatin1Char('=') + b->text();
        QCOMPARE(buttons, (QStringList{"control1=系统设置", "control6=订单打印", "control0=订单体检", "control4=短信设置"}));
        QCOMPARE(f.child<QLabel>(QStringLiteral("sm9"))->text(), QStringLiteral("指定快递派送"));
        QCOMPARE(f.child<QLabel>(QStringLiteral("sm0"))->text(), QStringLiteral("订单体检选项"));
        // Twelve pages, one per index 0 to 11, each of which must have a layout.
        QCOMPARE(f.child<QStackedWidget>(QStringLiteral("con1"))->count(), 12);
        for (int n = 0; n < 12; ++n)
            QVERIFY(w.page(n) && w.page(n)->layout());

        // Closing shows the main window, wherever it was.
        w.open(1);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(f.main->isHidden());
        w.close();
        QVERIFY(!w.isVisible());
        QVERIFY(f.main->isVisible());
    }

    // Steps: "openN" (a settings menu entry), "controlN" (a page button), "smN" (a side panel).
    void pageChoice_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("panels");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("syncItem");
        QTest::addColumn<QString>("lastGroup");
        // Entry 2 shows the first group's panels and page 2, while the group button reported is
        // control1.
        QTest::newRow("shop authorisation entry") << "open2" << "sm1 sm2 sm3" << 2 << false << "control1";
        QTest::newRow("then its button") << "open2 control1" << "sm1 sm2 sm3" << 1 << false << "control1";
        QTest::newRow("print settings entry") << "open6" << "sm6 sm7 sm8 sm9" << 6 << true << "control6";
        // A second entry switches groups, and panels and page follow the last one.
        QTest::newRow("order filter entry") << "open6 open0" << "sm0" << 0 << false << "control0";
        QTest::newRow("SMS entry") << "open4" << "sm4 sm5" << 4 << false << "control4";
        QTest::newRow("panel of the group") << "open6 sm8" << "sm6 sm7 sm8 sm9" << 8 << false << "control6";
        // Among these rows, syncItem is enabled only on pages 3, 6 and 9.
        QTest::newRow("options page keeps the sync item") << "open6 open3" << "sm1 sm2 sm3" << 3 << true << "control1";
        QTest::newRow("coverage page keeps it too") << "control6 sm9" << "sm6 sm7 sm8 sm9" << 9 << true << "control6";
        QTest::newRow("order check button") << "control0" << "sm0" << 0 << false << "control0";
    }
    void pageChoice()
    {
        QFETCH(QString, steps);
        QFETCH(QString, panels);
        QFETCH(int, page);
        QFETCH(bool, syncItem);
        QFETCH(QString, lastGroup);
        Fixture f;
        SettingsWindow &w = *f.window;
        QStringList groups;
        connect(&w, &SettingsWindow::groupOpened, this,
                [&groups](QAbstractButton *b) { groups << b->objectName(); });
        // Each step is parsed in turn; "openN" takes only the last character as the page, so steps
        // name single-digit pages.
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            if (step.startsWith(QLatin1String("open")))
                w.open(step.right(1).toInt());
            else if (step.startsWith(QLatin1String("control")))
                f.child<QToolButton>(step)->click();
            else
                QTest::mouseClick(f.child<QLabel>(step), Qt::LeftButton);
        }
        QCOMPARE(f.panels(), panels);
        QCOMPARE(w.page(), page);
        QCOMPARE(f.child<QStackedWidget>(QStringLiteral("con1"))->currentIndex(), page);
        QCOMPARE(w.syncItem()->isEnabled(), syncItem);
        QCOMPARE(groups.last(), lastGroup);

        // The chosen panel takes the window colour and no raised panel frame; every other panel is
        // light blue and raised.
        const QColor windowColour = w.palette().color(QPalette::Window);
        for (QLabel *p : w.findChildren<QLabel *>(QRegularExpression(QStringLiteral("^sm\\d$")))) {
            const bool chosen = p->objectName() == QStringLiteral("sm%1").arg(page);
            QCOMPARE(p->palette().color(QPalette::Window), chosen ? windowColour : QColor(0xE6, 0xF2, 0xFF));
            QCOMPARE(p->frameShadow() == QFrame::Raised && p->frameShape() == QFrame::Panel, !chosen);
        }
    }

    void optionBoxesOnTheirPages()
    {
        Fixture f;
        // Each listed box must sit on its page and map to a Settings flag through its object name.
        const QList<std::pair<int, QStringList>> pages = {
            {0, {"ord1", "ord2", "ord3", "ord4", "ord5", "ord6", "tj1", "tj2", "tj3"}},
            {3, {"allone", "prview", "dialog", "ao", "grid1", "grid2"}},
            {6, {"reg1", "reg2", "reg3", "reg4", "reg5"}},
            {8, {"kdlist", "title", "sku", "outiid", "outerid", "price", "num", "refuse"}},
        };
        for (const auto &[page, names] : pages)
            for (const QString &name : names) {
                QAbstractButton *box = f.window->page(page)->findChild<QAbstractButton *>(name);
                QVERIFY2(box, qPrintable(name));
                QVERIFY2(Settings::flagByName(name) >= 0, qPrintable(name));
            }
        // The after-download choice, in the order operators know.
        QStringList tj;
        // Radio buttons come back in creation order, tj2, tj1, tj3, which differs from the order
        // of their names.
        for (QRadioButton *r : f.window->page(0)->findChildren<QRadioButton *>())
            tj << r->objectName();
        QCOMPARE(tj, (QStringList{"tj2", "tj1", "tj3"}));
        // refuse sits beside the item-list group, not in it.
        QCOMPARE(f.child<QCheckBox>(QStringLiteral("refuse"))->parent(),
                 f.child<QCheckBox>(QStringLiteral("kdlist"))->parent());
        QVERIFY(qobject_cast<QGroupBox *>(f.child<QCheckBox>(QStringLiteral("title"))->parentWidget()));
    }

    void optionBoxesStoreAndMirror()
    {
        // Starts with prview on and the first of reg's five parts set.
        Fixture f(QStringLiteral("prview=1, reg='1|0|0|0|0'"));
        QCheckBox *prview = f.child<QCheckBox>(QStringLiteral("prview"));
        QVERIFY(prview->isChecked());
        QVERIFY(f.main->action(QStringLiteral("Prview"))->isChecked());
        // refuse is checked at start even though no config column holds it.
        QVERIFY(f.child<QCheckBox>(QStringLiteral("refuse"))->isChecked()); // stored nowhere, on at start

        prview->click();
        QCOMPARE(Fixture::config("prview").toInt(), 0);
        QVERIFY(!f.main->action(QStringLiteral("Prview"))->isChecked());
        // Unchecking prview stores 0, unchecks the menu action and turns off preview in the print
        // options.
        QVERIFY(!Settings::printOptions().preview); // the next print goes straight to the printer

        // Triggering the menu action checks the box and stores 1: the reverse direction.
        f.main->action(QStringLiteral("grid1"))->trigger(); // the other way: menu to box
        QVERIFY(f.child<QCheckBox>(QStringLiteral("grid1"))->isChecked());
        QCOMPARE(Fixture::config("grid1").toInt(), 1);

        f.child<QCheckBox>(QStringLiteral("reg2"))->click();
        // reg2 sets the second of the five pipe-separated parts, so "1|0|0|0|0" becomes
        // "1|1|0|0|0".
        QCOMPARE(Fixture::config("reg").toString(), QStringLiteral("1|1|0|0|0"));
        f.child<QRadioButton>(QStringLiteral("tj2"))->click();
        // tj is stored as three words in name order tj1|tj2|tj3, so choosing tj2 gives
        // "False|True|False" even though tj2 is shown first.
        QCOMPARE(Fixture::config("tj").toString(), QStringLiteral("False|True|False"));

        // sku is a per-shop option and is mirrored by the psku action.
        f.child<QCheckBox>(QStringLiteral("sku"))->click(); // a per-shop option
        QVERIFY(f.main->action(QStringLiteral("psku"))->isChecked());

        // Survives a restart, and the window shows it.
        f.start();
        QVERIFY(!f.child<QCheckBox>(QStringLiteral("prview"))->isChecked());
        QVERIFY(f.child<QCheckBox>(QStringLiteral("grid1"))->isChecked());
        QVERIFY(f.child<QCheckBox>(QStringLiteral("reg2"))->isChecked());
        QVERIFY(f.child<QRadioButton>(QStringLiteral("tj2"))->isChecked());
        QVERIFY(f.child<QCheckBox>(QStringLiteral("sku"))->isChecked());
        QVERIFY(f.main->action(QStringLiteral("psku"))->isChecked());
    }

    void keyFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        // A lone minus is dropped, while "-5" and "-12" survive whole; "123" keeps only "3", and
        // "4-5" keeps "-5".
        QTest::newRow("minus alone") << "-" << "";
        QTest::newRow("minus and digit") << "-5" << "-5";
        QTest::newRow("third digit") << "123" << "3";
        QTest::newRow("letter") << "x" << "";
        QTest::newRow("blanks") << " 7 " << "7";
        QTest::newRow("two digits after minus") << "-12" << "-12";
        QTest::newRow("minus inside") << "4-5" << "-5";
    }
    void keyFilter()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QCOMPARE(PrintOffsets::keyFilter(text), kept);
    }

    void typedOffsetsAreFiltered()
    {
        Fixture f;
        f.window->open(3);
        // Keystrokes pass through the filter, so typing "123" ends as "3" and a lone "-" leaves
        // the edit empty.
        f.type(QStringLiteral("px1"), QStringLiteral("123"));
        QCOMPARE(f.offsetEdit(PrintOffsets::Px1)->text(), QStringLiteral("3"));
        f.type(QStringLiteral("py1"), QStringLiteral("-"));
        QCOMPARE(f.offsetEdit(PrintOffsets::Py1)->text(), QString());
        f.type(QStringLiteral("py1"), QStringLiteral("7"));
        // A minus typed in front of an existing digit is kept, so "7" becomes "-7".
        QTest::keyClick(f.offsetEdit(PrintOffsets::Py1), Qt::Key_Home);
        QTest::keyClicks(f.offsetEdit(PrintOffsets::Py1), QStringLiteral("-"));
        QCOMPARE(f.offsetEdit(PrintOffsets::Py1)->text(), QStringLiteral("-7"));
        // Enter in an edit saves nothing.
        QTest::keyClick(f.offsetEdit(PrintOffsets::Py1), Qt::Key_Return);
        QCOMPARE(Fixture::offsets(), QStringLiteral("0 0 0 0"));
    }

    void arrowsMoveTheChosenPair()
    {
        Fixture f;
        TestDatabase::run(QStringLiteral("update pagesize set px1=1, py1=2, px2=3, py2=4"));
        f.window->open(6);
        // Page 3 loads the table into the edits; the second pair's edits start hidden.
        f.window->open(3); // page 3 reads the table
        QCOMPARE(f.offsetEdit(PrintOffsets::Px1)->text(), QStringLiteral("1"));
        QVERIFY(f.offsetEdit(PrintOffsets::Px2)->isHidden());

        // With no printer radio chosen, the arrows move the first pair: ptx2 raises x from 1 to 2,
        // and pty1 lowers y from 2 to 1.
        f.child<QToolButton>(QStringLiteral("ptx2"))->click(); // no printer chosen: the waybill pair
        f.child<QToolButton>(QStringLiteral("pty1"))->click();
        QCOMPARE(f.offsetEdit(PrintOffsets::Px1)->text() + ' ' + f.offsetEdit(PrintOffsets::Py1)->text(),
                 QStringLiteral("2 1"));

        // tz2 switches the arrows to the second pair: two ptx2 clicks take x from 3 to 5, one pty2
        // click takes y from 4 to 5, and the first pair keeps its 2.
        f.child<QRadioButton>(QStringLiteral("tz2"))->click();
        f.child<QToolButton>(QStringLiteral("ptx2"))->click();
        f.child<QToolButton>(QStringLiteral("ptx2"))->click();
        f.child<QToolButton>(QStringLiteral("pty2"))->click();
        QCOMPARE(f.offsetEdit(PrintOffsets::Px2)->text(), QStringLiteral("5"));
        QCOMPARE(f.offsetEdit(PrintOffsets::Py2)->text(), QStringLiteral("5"));
        QCOMPARE(f.offsetEdit(PrintOffsets::Px1)->text(), QStringLiteral("2"));
        QCOMPARE(Fixture::offsets(), QStringLiteral("1 2 3 4")); // nothing stored yet

        // Showing the page again drops what was not saved.
        f.child<QToolButton>(QStringLiteral("control1"))->click();
        QTest::mouseClick(f.child<QLabel>(QStringLiteral("sm3")), Qt::LeftButton);
        QCOMPARE(f.offsetEdit(PrintOffsets::Px2)->text(), QStringLiteral("3"));
        QCOMPARE(f.offsetEdit(PrintOffsets::Px1)->text(), QStringLiteral("1"));
    }

    void savedOffsetsMoveTheNextWaybill()
    {
        Fixture f;
        TestDatabase::run(QStringLiteral("update pagesize set px1=5, py1=5, px2=5, py2=5"));
        f.window->open(3);
        // dot sets every offset to zero, and saving stores "0 0 0 0" without any message.
        f.child<QToolButton>(QStringLiteral("dot"))->click();
        f.child<QPushButton>(QStringLiteral("saveoft"))->click();
        QCOMPARE(Fixture::offsets(), QStringLiteral("0 0 0 0"));
        QVERIFY(f.scripted.shown.isEmpty()); // saved without a message

        // An order row for the sample waybill to print from.
        TestDatabase::run(QStringLiteral("insert into trades (tid, buyer_nick, receiver_name, receiver_address,"
                                         " status, mgcell, printstatus, seller_nick) values"
                                         " ('T1', 'b', '张三丰', '文三路100号', '买家已付款', '0', 1, 'shop')"));
        DataHub hub;
        QList<PreparedReport> printed;
        // Captures each prepared report and reports success without printing, so the pages can be
        // compared afterwards.
        hub.printOutput = [&printed](const PreparedReport &r, const ReportPrintRequest &) {
            printed.append(r);
            ReportPrintResult done;
            done.printed = true;
            return done;
        };
        hub.addr->setSql(QStringLiteral("select * from trades where tid=?"), {QStringLiteral("T1")});
        QVERIFY(hub.addr->open());
        PrintJob waybill{DataHub::waybillKind()};
        const QString sample = QStringLiteral(VANTOREL_SOURCE_DIR "/data/templates/waybill_sample.fr3");
        // The first print, with zero offsets, is the baseline.
        QVERIFY(hub.mypr(sample, QString(), waybill));

        f.type(QStringLiteral("px1"), QStringLiteral("3"));
        f.type(QStringLiteral("py1"), QStringLiteral("2")); // a minus goes in front of a digit
        QTest::keyClick(f.offsetEdit(PrintOffsets::Py1), Qt::Key_Home);
        QTest::keyClicks(f.offsetEdit(PrintOffsets::Py1), QStringLiteral("-"));
        f.child<QPushButton>(QStringLiteral("saveoft"))->click();
        // 3 and -2 are stored for the first pair, and the next print must use them.
        QCOMPARE(Fixture::offsets(), QStringLiteral("3 -2 0 0"));
        QVERIFY(hub.mypr(sample, QString(), waybill));

        QCOMPARE(printed.size(), 2);
        const QList<PlacedItem> before = printed.at(0).pages.first().items;
        const QList<PlacedItem> after = printed.at(1).pages.first().items;
        QCOMPARE(after.size(), before.size());
        int moved = 0;
        // Every text item must move by (12, -7) in report coordinates for offsets 3 and -2; other
        // item kinds are not compared, and more than ten texts must move.
        for (int i = 0; i < before.size(); ++i)
            if (before[i].kind == ReportElementKind::Text) {
                QCOMPARE(after[i].rect.topLeft() - before[i].rect.topLeft(), QPointF(12, -7));
                ++moved;
            }
        QVERIFY(moved > 10);
    }

    void notANumberStopsTheStep_data()
    {
        QTest::addColumn<QString>("button");
        // Both saving and an arrow step must refuse a non-number.
        QTest::newRow("save") << "saveoft";
        QTest::newRow("arrow") << "pty2";
    }
    void notANumberStopsTheStep()
    {
        QFETCH(QString, button);
        Fixture f;
        TestDatabase::run(QStringLiteral("update pagesize set px1=1, py1=2, px2=3, py2=4"));
        f.window->open(3);
        f.type(QStringLiteral("px1"), QStringLiteral("9"));
        // With the first pair's Y left empty, a single message names the Y field, nothing is
        // stored and both edits keep what was typed.
        f.type(QStringLiteral("py1"), QString());
        f.child<QAbstractButton>(button)->click();
        QCOMPARE(f.scripted.shown.size(), 1);
        QVERIFY2(f.scripted.shown.first().text.contains(QStringLiteral("纵向偏移(Y)")),
                 qPrintable(f.scripted.shown.first().text));
        QCOMPARE(Fixture::offsets(), QStringLiteral("1 2 3 4"));
        QCOMPARE(f.offsetEdit(PrintOffsets::Px1)->text(), QStringLiteral("9"));
        QCOMPARE(f.offsetEdit(PrintOffsets::Py1)->text(), QString());
    }

    void lostOffsetRowIsWrittenAgain()
    {
        Fixture f;
        // With no pagesize row, saving inserts one.
        TestDatabase::run(QStringLiteral("delete from pagesize"));
        f.window->open(3);
        f.type(QStringLiteral("px1"), QStringLiteral("4"));
        f.child<QPushButton>(QStringLiteral("saveoft"))->click();
        QCOMPARE(Fixture::offsets(), QStringLiteral("4 0 0 0"));
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from pagesize")).toInt(), 1);
    }

    void printers()
    {
        // lpt2 names a printer that is not installed, so both combos show the placeholder.
        Fixture f(QStringLiteral("lpt2='Gone'"));
        auto *lpt1 = f.child<QComboBox>(QStringLiteral("lpt1"));
        auto *lpt2 = f.child<QComboBox>(QStringLiteral("lpt2"));
        QCOMPARE(lpt1->count(), 2);
        QCOMPARE(lpt1->currentText(), Settings::printerPlaceholder());
        QCOMPARE(lpt2->currentText(), Settings::printerPlaceholder()); // no longer installed

        // Chosen from the list: used and stored.
        lpt1->setCurrentIndex(1);
        Q_EMIT lpt1->activated(1);
        QCOMPARE(Fixture::config("lpt1").toString(), QStringLiteral("P2"));
        QCOMPARE(f.settings->printerName(Settings::WaybillPrinter), QStringLiteral("P2"));

        // Erased: the default printer again, the stored name kept.
        lpt1->lineEdit()->selectAll();
        QTest::keyClick(lpt1->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(lpt1->currentText(), Settings::printerPlaceholder());
        QCOMPARE(lpt1->currentIndex(), -1);
        QCOMPARE(f.settings->printerName(Settings::WaybillPrinter), QString());
        QCOMPARE(Fixture::config("lpt1").toString(), QStringLiteral("P2"));

        // Typed: used by this run, not stored, not added to the list.
        lpt1->lineEdit()->selectAll();
        QTest::keyClicks(lpt1->lineEdit(), QStringLiteral("Office"));
        QCOMPARE(f.settings->printerName(Settings::WaybillPrinter), QStringLiteral("Office"));
        QTest::keyClick(lpt1->lineEdit(), Qt::Key_Return);
        QCOMPARE(lpt1->count(), 2);
        QCOMPARE(Fixture::config("lpt1").toString(), QStringLiteral("P2"));
        QCOMPARE(Fixture::config("lpt2").toString(), QStringLiteral("Gone"));

        // The next start shows the stored one; with no printer installed, only the default.
        f.start();
        QCOMPARE(f.child<QComboBox>(QStringLiteral("lpt1"))->currentText(), QStringLiteral("P2"));
        f.start({});
        QCOMPARE(f.child<QComboBox>(QStringLiteral("lpt1"))->count(), 0);
        QCOMPARE(f.child<QComboBox>(QStringLiteral("lpt1"))->currentText(), Settings::printerPlaceholder());
        QCOMPARE(f.settings->printerName(Settings::WaybillPrinter), QString());
    }
};

// QTEST_MAIN creates the application and runs every private slot as a test; the moc include
// supplies the Q_OBJECT code for this .cpp-defined class.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
