/*
 * Checks the Excel order import at three levels: OrderImport::run and report against a fresh test
 * database, the number reader and progress bar on their own, and the ExcelImportWindow driven
 * through its named child widgets. Data-driven cases give a sheet as columns, rows and a header
 * row, with "source>column" rules. They compare the stored trades rows and the boxes shown, both
 * reduced to plain strings. Window cases use the Window struct: a database with one current shop,
 * a FixedClock and a file chooser that hands out the path open() set. They then open fixture
 * workbooks, build rules by selecting list items and click labels and buttons.
 */
#include "BuildPaths.h"
#include "core/Clock.h"
#include "core/settings/Settings.h"
#include "desk/BaseFilters.h"
#include "desk/ExcelImportWindow.h"
#include "desk/OrderImport.h"
#include "desk/PictureProgressBar.h"
#include "desk/QueueGrids.h"
#include "desk/workbook/Workbook.h"
#include "support/LogCapture.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <utility>

namespace {

// The one instant every import here stamps; kNowText is the same instant as the intime column
// holds it, so queries can compare text to text.
const QDateTime kNow(QDate(2024, 5, 6), QTime(7, 8, 9));
const QString kNowText = QStringLiteral("2024-05-06 07:08:09");

// Installs itself as the clock on construction and clears the install on destruction, so code that
// reads Clock while the object lives gets kNow.
class FixedClock : public Clock
{
public:
    FixedClock() { Clock::install(this); }
    ~FixedClock() override { Clock::install(nullptr); }
    QDateTime now() const override { return kNow; }
};

QString fixture(const char *name)
{
    // VANTOREL_SOURCE_DIR is a string literal joined to the path at compile time, so fixtures are
    // read from the source tree, not the build tree.
    return QStringLiteral(VANTOREL_SOURCE_DIR "/tests/desk/data/") + QString::fromUtf8(name);
}

// Stored orders as "tid|status|seller_nick|printmoudle|receiver_name|num|payment", in order.
QStringList stored()
{
    QStringList out;
    // Ordered by id so rows compare in insert order; a NULL column reads as an empty string, which
    // gives the runs of "|" in the expected lists.
    QSqlQuery q(QStringLiteral("select tid, status, seller_nick, printmoudle, receiver_name, num, payment"
                               " from trades order by id"));
    while (q.next()) {
        QStringList fields;
        // Seven must match the number of selected columns.
        for (int i = 0; i < 7; ++i)
            fields << q.value(i).toString();
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}

// The default condition counts every row; the text is pasted into the SQL as is, so callers pass
// fixed conditions only.
int count(const QString &where = QStringLiteral("1=1"))
{
    return TestDatabase::value(QStringLiteral("select count(*) from trades where ") + where).toInt();
}

// "caption: text" of each box, the texts as msgok shows them.
QStringList boxes(const ScriptedPrompts &prompts)
{
    QStringList out;
    for (const ScriptedPrompts::Shown &s : prompts.shown)
        out << s.caption + QStringLiteral(": ") + s.text;
    return out;
}

QStringList msgoks(const QStringList &captionAndText)
{
    QStringList out;
    for (const QString &box : captionAndText) {
        // Splits at the first ": " and runs only the text through Prompts::msgokText, so expected
        // boxes get the same change as shown ones. For "Excel数据导入: 请添加相应导入规则", split is 9 and
        // left(11) keeps the caption with its ": ".
        const qsizetype split = box.indexOf(QStringLiteral(": "));
        out << box.left(split + 2) + Prompts::msgokText(box.mid(split + 2));
    }
    return out;
}

// "source>column" pairs.
QList<OrderImport::Rule> rules(const QStringList &pairs)
{
    QList<OrderImport::Rule> out;
    for (const QString &p : pairs)
        out.append({p.section(QLatin1Char('>'), 0, 0), p.section(QLatin1Char('>'), 1)});
    return out;
}

// The import window over a fresh database with one current shop "店铺A".
struct Window : TestHub
{
    // appkey, secret and session stay empty and only feed GatewayState; keys is declared first, so
    // it is destroyed after every other member.
    TempSecretStore keys;
    QString appkey, secret, session;
    FixedClock clock;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ExcelImportWindow> window;
    QString nextFile;

    // The shop row goes in before Settings::load and start(), so both see "店铺A" as current.
    // toptrades, when given, decides the order of the target list.
    explicit Window(const OrderGrid *toptrades = nullptr)
    {
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel) values ('店铺A', 1)"));
        settings = std::make_unique<Settings>(GatewayState{appkey, secret, session});
        settings->load();
        start();
        window = std::make_unique<ExcelImportWindow>(nullptr, toptrades);
        // std::exchange returns the path and empties nextFile, so each open() serves one click; a
        // later click without open() gets an empty path.
        window->chooseFile = [this] { return std::exchange(nextFile, QString()); };
        window->show();
        // qFatal ends the whole run, since a constructor cannot return a test failure.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("import window not shown");
    }
    // The window goes before the settings it may use. After this body the clock uninstalls and the
    // rest is destroyed in reverse declaration order.
    ~Window()
    {
        window.reset();
        settings.reset();
    }

    // Finds by objectName and aborts when absent, so callers dereference the result without a
    // check.
    template <typename T> T *child(const char *name) const
    {
        T *w = window->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no %s", name);
        return w;
    }
    void open(const QString &path)
    {
        nextFile = path;
        window->getfsClick();
    }
    static QStringList items(const QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Selects a source and a target by text and clicks 添加对应项.
    void addRule(const QString &source, const QString &target)
    {
        // A text with no exact match leaves that list with no current item, e.g. addRule("订单号",
        // QString()) clicks with no target chosen.
        for (auto [list, text] : {std::pair{child<QListWidget>("ListBox1"), source},
                                  std::pair{child<QListWidget>("ListBox2"), target}}) {
            const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
            list->setCurrentItem(found.isEmpty() ? nullptr : found.first());
        }
        // Label3 acts as the add button; a mouse click on the label triggers it.
        QTest::mouseClick(child<QLabel>("Label3"), Qt::LeftButton);
    }
    QStringList ruleTexts() const { return items(child<QListWidget>("ListBox3")); }
};

} // namespace

class TestOrderImport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Columns: the header names, the data rows, the sheet row of the header, the rules, the stored
    // rows as stored() writes them, and each expected box as "caption: text" before the msgok
    // change.
    void import_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<int>("headerRow");
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<QStringList>("expected"); // stored(): tid|status|seller|printmoudle|name|num|payment
        QTest::addColumn<QStringList>("messages");

        // %1 is the number of imported orders.
        const QString done = QStringLiteral("Excel数据导入: Excel导入数据操作完成！\n已导入 %1 条订单");
        const QString failed = QStringLiteral("Excel数据导入异常: 数据导入失败！");
        // Neither status nor shop is mapped, so each row gets the paid status and the current
        // shop; a 16-digit order number keeps every digit.
        QTest::newRow("three rows by order number: paid orders of the current shop")
            << QStringList{"单号"} << QList<QStringList>{{"T1"}, {"T2"}, {"3100000000000000"}} << 1
            << QStringList{"单号>tid"}
            << QStringList{"T1|买家已付款|店铺A||||", "T2|买家已付款|店铺A||||", "3100000000000000|买家已付款|店铺A||||"}
            << QStringList{done.arg(3)};
        // A mapped status is stored as read, an empty cell as empty.
        QTest::newRow("status from the sheet, no default added")
            << QStringList{"单号", "状态"} << QList<QStringList>{{"T1", "交易成功"}, {"T2", ""}} << 1
            << QStringList{"单号>tid", "状态>status"}
            << QStringList{"T1|交易成功|店铺A||||", "T2||店铺A||||"} << QStringList{done.arg(2)};
        QTest::newRow("express type fills the template, seller from the sheet")
            << QStringList{"单号", "快递", "店"} << QList<QStringList>{{"T1", "圆通速递", "店铺B"}} << 1
            << QStringList{"单号>tid", "快递>printmoudle", "店>seller_nick"}
            << QStringList{"T1|买家已付款|店铺B|圆通速递|||"} << QStringList{done.arg(1)};
        QTest::newRow("quotes and SQL in cells are stored as they are")
            << QStringList{"单号", "收件人"}
            << QList<QStringList>{{"T1", "O'Brien"}, {"T2", "x'); delete from trades; --"}} << 1
            << QStringList{"单号>tid", "收件人>receiver_name"}
            << QStringList{"T1|买家已付款|店铺A||O'Brien||", "T2|买家已付款|店铺A||x'); delete from trades; --||"}
            << QStringList{done.arg(2)};
        // " 2 " is trimmed to 2 and "19.90" stored as 19.9. T2's empty count refuses the whole
        // row; with the header on row 1, T2 is sheet row 3.
        QTest::newRow("numbers with blanks around; an empty numeric cell refuses its row")
            << QStringList{"单号", "数量", "实付"}
            << QList<QStringList>{{"T1", " 2 ", "19.90"}, {"T2", "", "5"}, {"T3", "1", "-0.25"}} << 1
            << QStringList{"单号>tid", "数量>num", "实付>payment"}
            << QStringList{"T1|买家已付款|店铺A|||2|19.9", "T3|买家已付款|店铺A|||1|-0.25"}
            << QStringList{failed + "1 行的数值项目（笔数、实付、应付、运费）不是数字，未导入：第 3 行", done.arg(2)};
        // Every row has "12元" as freight, so all twelve are refused.
        QList<QStringList> twelve;
        for (int i = 0; i < 12; ++i)
            twelve.append({QStringLiteral("T%1").arg(i), QStringLiteral("12元")});
        // The header on sheet row 3 puts the data on rows 4 to 15; the message lists only 4 to 13
        // and ends in "等", and the done box still follows with 0.
        QTest::newRow("refused rows named by sheet row, the first ten")
            << QStringList{"单号", "运费"} << twelve << 3 << QStringList{"单号>tid", "运费>post_fee"} << QStringList{}
            << QStringList{failed + "12 行的数值项目（笔数、实付、应付、运费）不是数字，未导入：第 4、5、6、7、8、9、10、11、12、13 行等",
                           done.arg(0)};
        // Both "" and " " rows count as blank; the two are reported after the count, not refused.
        QTest::newRow("blank rows are passed over")
            << QStringList{"单号", "实付"} << QList<QStringList>{{"T1", "1"}, {"", ""}, {" ", ""}, {"T2", "2"}} << 1
            << QStringList{"单号>tid", "实付>payment"}
            << QStringList{"T1|买家已付款|店铺A||||1", "T2|买家已付款|店铺A||||2"}
            << QStringList{done.arg(2) + "，跳过空行 2 行"};
        QTest::newRow("no rule") << QStringList{"单号"} << QList<QStringList>{{"T1"}} << 1 << QStringList{}
                                 << QStringList{} << QStringList{"Excel数据导入: 请添加相应导入规则"};
        // The missing source column is found before any row is written, so the import ends with
        // this box alone.
        QTest::newRow("a rule's column missing: nothing written")
            << QStringList{"单号"} << QList<QStringList>{{"T1"}} << 1 << QStringList{"单号>tid", "姓名>receiver_name"}
            << QStringList{} << QStringList{"Excel数据导入: 数据源项目不存在：姓名"};
    }
    void import()
    {
        QFETCH(QStringList, columns);
        QFETCH(QList<QStringList>, rows);
        QFETCH(int, headerRow);
        QFETCH(QStringList, pairs);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, messages);
        // Each data row gets its own fresh database.
        TestDatabase database;
        ScriptedPrompts prompts;

        const OrderImport::Result result =
            OrderImport::run({columns, rows, headerRow}, rules(pairs), kNow, QStringLiteral("店铺A"));
        OrderImport::report(result, prompts);

        QCOMPARE(stored(), expected);
        QCOMPARE(boxes(prompts), msgoks(messages));
        // Imported orders wait in the paid queue, not printed, with the import as download time.
        QCOMPARE(count(BaseFilters::ts1 + QStringLiteral(" and intime='") + kNowText + QLatin1Char('\'')),
                 count(QStringLiteral("status='买家已付款'")));
        QCOMPARE(count(QStringLiteral("intime<>'") + kNowText + QLatin1Char('\'')), 0);
        // The import writes orders only, never their item lines.
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from tradelist")).toInt(), 0);
    }

    // A database that fails half-way keeps none of the import and says so, never "完成".
    void databaseFailureKeepsNothing()
    {
        TestDatabase database;
        ScriptedPrompts prompts;
        // The trigger aborts the insert of the second row only, after T1 is already written.
        TestDatabase::run(QStringLiteral("create trigger refuse_boom before insert on trades when new.tid='boom'"
                                         " begin select raise(abort, 'disk went away'); end"));
        QList<qint64> steps;
        const OrderImport::Result result = OrderImport::run(
            {{QStringLiteral("单号")}, {{QStringLiteral("T1")}, {QStringLiteral("boom")}, {QStringLiteral("T3")}}, 1},
            rules({QStringLiteral("单号>tid")}), kNow, QString(), [&steps](qint64 done, qint64) { steps << done; });
        OrderImport::report(result, prompts);

        QCOMPARE(result.outcome, OrderImport::Result::Failed);
        // No rows at all, so T1's insert did not outlast the failure.
        QCOMPARE(count(), 0);
        // Progress reached only the first row before the abort.
        QCOMPARE(steps, (QList<qint64>{1}));
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown.first().caption, QStringLiteral("Excel数据导入异常"));
        QVERIFY(prompts.shown.first().text.startsWith(QStringLiteral("数据导入失败！没有导入任何订单。")));
        QVERIFY(prompts.shown.first().text.contains(QStringLiteral("disk went away")));
    }

    // Surrounding spaces and tabs are trimmed. Empty cells, group separators, units, the
    // ideographic space, infinity and out-of-range exponents are refused.
    void readNumber_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << "3" << true << 3.0;
        QTest::newRow("blanks around") << " \t19.90 " << true << 19.9;
        QTest::newRow("negative") << "-0.25" << true << -0.25;
        QTest::newRow("exponent") << "1e3" << true << 1000.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blank") << "  " << false << 0.0;
        QTest::newRow("group separator") << "1,000" << false << 0.0;
        QTest::newRow("unit") << "12元" << false << 0.0;
        QTest::newRow("ideographic space is not a blank") << "\u30005" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("overflow") << "1e999" << false << 0.0;
    }
    void readNumber()
    {
        QFETCH(QString, cell);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // Starts at 0, so a refusing row checks that the output holds 0 afterwards.
        double read = 0;
        QCOMPARE(OrderImport::readNumber(cell, &read), ok);
        QCOMPARE(read, value);
    }

    void progressBar()
    {
        PictureProgressBar bar;
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // The fill widget "bar" lives inside "Image3", which is 400 wide, and starts empty.
        auto *fill = bar.findChild<QWidget *>(QStringLiteral("bar"));
        QVERIFY(fill);
        QCOMPARE(fill->parentWidget(), bar.findChild<QWidget *>(QStringLiteral("Image3")));
        QCOMPARE(bar.findChild<QWidget *>(QStringLiteral("Image3"))->width(), 400);
        QCOMPARE(fill->width(), 0);

        // 400 × 1 / 3 is 133.3 and comes out 134; 400 × 2 / 3 is 266.7 and comes out 267; a total
        // of 0 gives 0 instead of dividing by zero.
        QCOMPARE(PictureProgressBar::progressWidth(1, 3), 134);
        QCOMPARE(PictureProgressBar::progressWidth(2, 3), 267);
        QCOMPARE(PictureProgressBar::progressWidth(0, 0), 0);
        // About every 1 %: small steps wait until they add up to 4 pixels; the end always shows.
        const QList<std::pair<qint64, int>> steps{{1, 0}, {3, 0}, {4, 4}, {7, 4}, {8, 8}, {399, 399}, {400, 400}};
        for (const auto &[done, width] : steps) {
            bar.setProgress(done, 400);
            QCOMPARE(fill->width(), width);
        }
        bar.setFillWidth(0);
        QCOMPARE(bar.fillWidth(), 0);
    }

    // The order fields follow the paid-queue grid's column order when the window is made.
    void targetsFollowTheGrid()
    {
        std::unique_ptr<OrderGrid> grid(QueueGrids::create(QStringLiteral("toptrades"), nullptr));
        // The column moved last ends at position 0, so expost comes first and tid second.
        grid->moveToPosition(grid->columnOf(QStringLiteral("tid")), 0);
        grid->moveToPosition(grid->columnOf(QStringLiteral("expost")), 0);
        QStringList titles;
        {
            // The window is destroyed at the end of this block, before the grid it was given.
            Window w(grid.get());
            titles = Window::items(w.child<QListWidget>("ListBox2"));
        }
        QCOMPARE(titles.size(), 20);
        QCOMPARE(titles.mid(0, 3), (QStringList{"快递类型", "订单号", "付款时间"}));
        QCOMPARE(titles.last(), QStringLiteral("卖家旺旺"));

        // Without a grid, the targets keep their designed order.
        Window designed;
        QCOMPARE(Window::items(designed.child<QListWidget>("ListBox2")).mid(0, 3),
                 (QStringList{"付款时间", "买家旺旺", "笔数"}));
    }

    void opensWorkbookAndSheets()
    {
        Window w;
        w.open(fixture("orders.xlsx"));
        // An empty list of boxes means the workbook opened without complaint; the message puts any
        // shown texts in the failure.
        QVERIFY2(w.scripted.shown.isEmpty(), qPrintable(w.scripted.texts().join('\n')));
        auto *grids = w.child<QComboBox>("grids");
        QCOMPARE(grids->count(), 3);
        QCOMPARE(grids->currentText(), QStringLiteral("订单"));
        QCOMPARE(w.child<QLineEdit>("fs")->text(), fixture("orders.xlsx"));
        Workbook book;
        QVERIFY(book.open(fixture("orders.xlsx")));
        // The source list must equal the header names Workbook reads from the same sheet.
        QCOMPARE(Window::items(w.child<QListWidget>("ListBox1")), book.columns(QStringLiteral("订单")));
        auto *mydata = w.child<QTableView>("mydata");
        QCOMPARE(mydata->model()->rowCount(), 4);
        // The tooltip carries the long order number with every digit.
        QCOMPARE(mydata->model()->index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("3100000000000000"));

        // Choosing another sheet reloads both the source list and the preview rows.
        grids->setCurrentIndex(grids->findText(QStringLiteral("Zulu")));
        QCOMPARE(Window::items(w.child<QListWidget>("ListBox1")), QStringList{"名称"});
        QCOMPARE(mydata->model()->rowCount(), 1);
    }

    void ruleButtons()
    {
        Window w;
        w.open(fixture("orders.xlsx"));
        const QString hint = QStringLiteral("导入数据提示");
        // Label4 removes; with no rules yet it shows the first hint, and the add with no target
        // shows the second.
        QTest::mouseClick(w.child<QLabel>("Label4"), Qt::LeftButton);
        w.addRule(QStringLiteral("订单号"), QString());
        QCOMPARE(boxes(w.scripted), msgoks({hint + ": 请选择对应导入项目规则进行操作", hint + ": 数据源项目与店铺目标项目未指定！"}));
        w.scripted.shown.clear();

        w.addRule(QStringLiteral("订单号"), QStringLiteral("订单号"));
        // An exact repeat adds nothing and shows no box.
        w.addRule(QStringLiteral("订单号"), QStringLiteral("订单号")); // the same rule again
        w.addRule(QStringLiteral("收件人"), QStringLiteral("收件人"));
        // A second source into a target that has one is refused with a box naming the rule already
        // there.
        w.addRule(QStringLiteral("F4"), QStringLiteral("收件人"));     // a second column into one field
        w.addRule(QStringLiteral("订单号"), QStringLiteral("卖家备注")); // one column into two fields is fine
        QCOMPARE(w.ruleTexts(), (QStringList{"订单号--->>>---订单号", "收件人--->>>---收件人", "订单号--->>>---卖家备注"}));
        QCOMPARE(boxes(w.scripted), msgoks({hint + ": 目标项目已有对应项：收件人--->>>---收件人"}));

        // A double click on a field adds a rule too.
        auto *targets = w.child<QListWidget>("ListBox2");
        QListWidgetItem *zip = targets->findItems(QStringLiteral("邮编"), Qt::MatchExactly).first();
        targets->setCurrentItem(zip);
        // The double click takes the source still selected, 订单号.
        Q_EMIT targets->itemDoubleClicked(zip);
        QCOMPARE(w.ruleTexts().last(), QStringLiteral("订单号--->>>---邮编"));

        // Remove: the selected rule, else the last one.
        auto *list = w.child<QListWidget>("ListBox3");
        // Removes 收件人, the selected row; with the selection cleared, the next click removes the
        // last rule, 订单号--->>>---邮编.
        list->setCurrentRow(1);
        QTest::mouseClick(w.child<QLabel>("Label4"), Qt::LeftButton);
        list->clearSelection();
        QTest::mouseClick(w.child<QLabel>("Label4"), Qt::LeftButton);
        QCOMPARE(w.ruleTexts(), (QStringList{"订单号--->>>---订单号", "订单号--->>>---卖家备注"}));
        // The window's own rule list must agree with what the list widget shows.
        QCOMPARE(w.window->rules().size(), 2);
    }

    // Another worksheet empties the rules; another workbook keeps them, and a kept rule whose
    // column the new sheet lacks stops the import before anything is written.
    void rulesFollowSheetsNotWorkbooks()
    {
        Window w;
        w.open(fixture("orders.xlsx"));
        w.addRule(QStringLiteral("订单号"), QStringLiteral("订单号"));
        auto *grids = w.child<QComboBox>("grids");
        grids->setCurrentIndex(grids->findText(QStringLiteral("Alpha")));
        QCOMPARE(w.ruleTexts(), QStringList());

        // Back on 订单 the list is empty, so the rule is added again before another workbook is
        // opened.
        grids->setCurrentIndex(grids->findText(QStringLiteral("订单")));
        w.addRule(QStringLiteral("订单号"), QStringLiteral("订单号"));
        w.open(fixture("dates1904.xls"));
        QCOMPARE(grids->currentText(), QStringLiteral("Sheet1"));
        QCOMPARE(w.ruleTexts(), QStringList{"订单号--->>>---订单号"});
        // SpeedButton1 starts the import; the kept rule names 订单号, which this sheet lacks, so
        // nothing is written.
        QTest::mouseClick(w.child<QPushButton>("SpeedButton1"), Qt::LeftButton);
        QCOMPARE(boxes(w.scripted), msgoks({"Excel数据导入: 数据源项目不存在：订单号"}));
        QCOMPARE(count(), 0);
    }

    // The operator reads why in Chinese; what the reader found goes to the log.
    void refusedFiles()
    {
        QTemporaryDir dir;
        const QString text = dir.filePath(QStringLiteral("x.xls"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Comma-separated text under an .xls name, which the reader must refuse as not a workbook.
        file.write("订单号,收件人\nT1,张三\n");
        file.close();
        const QString cut = dir.filePath(QStringLiteral("cut.xlsx"));
        QFile whole(fixture("orders.xlsx"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile part(cut);
        QVERIFY(part.open(QIODevice::WriteOnly));
        // The first half of a real .xlsx, so the reader finds an archive it cannot read.
        part.write(whole.read(whole.size() / 2));
        part.close();

        Window w;
        const LogCapture log;
        // An empty path, as the chooser returns when cancelled.
        w.open(QString()); // the dialog cancelled, no file ever chosen
        w.open(text);
        w.open(cut);
        QCOMPARE(boxes(w.scripted),
                 msgoks({"导入数据失败: 导入数据源文件未指定！",
                         "导入数据失败: 数据源文件无法打开\n文件不是Excel工作簿(.xls或.xlsx)",
                         "导入数据失败: 数据源文件无法打开\n工作簿文件已损坏，无法读取"}));
        // The operator sees only the Chinese reason; the reader's own finding goes to the log with
        // the file name.
        QVERIFY2(log.text().contains(QStringLiteral("cut.xlsx: its zip directory cannot be read")), qPrintable(log.text()));
        // No refused file leaves sheets or source columns behind.
        QCOMPARE(w.child<QComboBox>("grids")->count(), 0);
        QCOMPARE(w.child<QListWidget>("ListBox1")->count(), 0);
    }

    void importsIntoThePaidQueue()
    {
        Window w;
        w.open(fixture("orders.xls"));
        w.addRule(QStringLiteral("订单号"), QStringLiteral("订单号"));
        w.addRule(QStringLiteral("收件人"), QStringLiteral("收件人"));
        w.addRule(QStringLiteral("实付"), QStringLiteral("实付"));
        w.addRule(QStringLiteral("付款时间"), QStringLiteral("付款时间"));
        // The paid-queue table is empty before the import and must show the three new orders after
        // it.
        QCOMPARE(w.hub->MemTableEh1->rowCount(), 0);
        QTest::mouseClick(w.child<QPushButton>("SpeedButton1"), Qt::LeftButton);

        QCOMPARE(stored(), (QStringList{"3100000000000000|买家已付款|店铺A||张三||19.9",
                                        "3100000000000001|买家已付款|店铺A||王五||-0.25",
                                        "42|买家已付款|店铺A|| 末行 ||1234567.891"}));
        // value() reads the first row only, so this checks the first order's pay_time as stored.
        QCOMPARE(TestDatabase::value(QStringLiteral("select pay_time from trades order by id")).toString(),
                 QStringLiteral("2024-03-15 13:45:30"));
        QCOMPARE(boxes(w.scripted), msgoks({"Excel数据导入: Excel导入数据操作完成！\n已导入 3 条订单，跳过空行 1 行"}));
        // After the import the fill is back to zero width.
        QCOMPARE(w.window->findChild<QWidget *>(QStringLiteral("bar"))->width(), 0);
        QCOMPARE(w.hub->MemTableEh1->rowCount(), 3);
    }
};

QTEST_MAIN(TestOrderImport)
#include "tst_orderimport.moc"
