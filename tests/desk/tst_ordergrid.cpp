/*
 * Exercises the order grid widget against a test database and the hub's memory copy of the trades.
 * It covers row colouring, in-place editing of the check and lookup columns, sorting by title
 * click, footer totals, selection reporting, and the corner button. It also covers saving and
 * restoring column layouts in the main ini file, and the base queue filters. Most tests build a
 * Fixture, which fills the database, starts the hub and shows a grid bound to MemTableEh1. Each
 * test then drives that grid with simulated mouse input and compares the grid, the memory copy and
 * the stored rows.
 */
#include "core/data/DataHub.h"
#include "core/data/SqlFilter.h"
#include "core/IniFile.h"
#include "core/settings/Settings.h"
#include "desk/BaseFilters.h"
#include "desk/GridLayout.h"
#include "desk/OrderGrid.h"
#include "desk/RowColour.h"
#include "support/ChildRun.h"
#include "support/TestHub.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Status value given to every trade inserted here; the base filter test relies on it as well.
const QString Paid = QStringLiteral("买家已付款");

// Builds a column with only field, title and kind set, leaving every other GridColumn member at
// its default.
GridColumn column(const QString &field, const QString &title, GridColumn::Kind kind = GridColumn::Text)
{
    GridColumn c;
    c.field = field;
    c.title = title;
    c.kind = kind;
    return c;
}

// Column set for the order queue. Only printstatus and expost are made editable. id, num and
// payment feed the footer: a caption on id and sums on the other two. expost is a lookup column
// that edits the printmoudle field and cannot be sorted.
QList<GridColumn> queueColumns()
{
    GridColumn print = column(QStringLiteral("printstatus"), QStringLiteral("打印"), GridColumn::Check);
    print.readOnly = false;
    GridColumn id = column(QStringLiteral("id"), QStringLiteral("序号"));
    id.footer = GridColumn::FooterText;
    id.footerText = QStringLiteral("合计：");
    GridColumn num = column(QStringLiteral("num"), QStringLiteral("笔数"));
    num.footer = GridColumn::FooterSum;
    GridColumn payment = column(QStringLiteral("payment"), QStringLiteral("实付"));
    payment.footer = GridColumn::FooterSum;
    GridColumn expost = column(QStringLiteral("expost"), QStringLiteral("快递类型"), GridColumn::Lookup);
    expost.readOnly = false;
    expost.sortable = false;
    expost.lookupKey = QStringLiteral("printmoudle");
    return {print,
            id,
            column(QStringLiteral("seller_flag"), QStringLiteral("旗帜"), GridColumn::Flag),
            column(QStringLiteral("buyer_nick"), QStringLiteral("买家旺旺")),
            num,
            payment,
            expost,
            column(QStringLiteral("tid"), QStringLiteral("订单号"))};
}

// Five paid orders T1 to T5, the hub, and the toptrades grid over the memory copy.
struct Fixture : TestHub
{
    std::unique_ptr<OrderGrid> grid;

    Fixture()
    {
        // Two print templates for the lookup column; every trade below uses the first one.
        TestDatabase::run(QStringLiteral("insert into prmoudle (printmoudle, company_code, prnum, path)"
                                         " values ('圆通', 'YTO', 1, 'yto'), ('申通', 'STO', 5, 'sto')"));
        // Trade i gets num i, payment 10.1*i and seller_flag i%3, so the flags by row are
        // "1","2","0","1","2" and T2 at row 1 carries flag "2".
        for (int i = 1; i <= 5; ++i)
            TestDatabase::run(QStringLiteral("insert into trades (tid, buyer_nick, num, payment, status, seller_flag,"
                                             " printmoudle) values (?, ?, ?, ?, ?, ?, '圆通')"),
                              {QStringLiteral("T%1").arg(i), QStringLiteral("买家%1").arg(i), i, 10.1 * i, Paid,
                               QString::number(i % 3)});
        // The hub must be started before the grid is given MemTableEh1.
        start();
        grid = std::make_unique<OrderGrid>(QStringLiteral("toptrades"));
        grid->setColumns(queueColumns());
        grid->setMultiSelect(true);
        grid->setFooterVisible(true);
        // The first lookup item is 申通, so combo index 0 selects it.
        grid->setLookupItems([] { return QStringList{QStringLiteral("申通"), QStringLiteral("圆通")}; });
        grid->setDataset(hub->MemTableEh1);
        grid->resize(900, 400);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    }
    // Releases the grid in the destructor body, before the TestHub base tears the hub down.
    ~Fixture() { grid.reset(); }

    // Centre of a cell in viewport coordinates, which is what QTest mouse calls on viewport()
    // expect.
    QPoint cellCentre(int row, const QString &field) const
    {
        return grid->visualRect(grid->model()->index(row, grid->columnOf(field))).center();
    }
    // Reads a field straight from the trades table. The field name is pasted into the SQL, so only
    // fixed column names are passed.
    QString stored(const QString &field, const QString &tid) const
    {
        return TestDatabase::value(QStringLiteral("select ") + field + QStringLiteral(" from trades where tid=?"), {tid})
            .toString();
    }
};

} // namespace

class TestOrderGrid : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every combination of shading on/off, a set of flags and both row parities, with flag
    // colouring on. Flag "2" always wins with yellow. Any other flag in the list falls back to
    // alternating white/grey when shading is on, or to an invalid colour when it is off.
    void rowColours_data()
    {
        QTest::addColumn<bool>("flags");
        QTest::addColumn<bool>("shades");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("row");
        QTest::addColumn<QColor>("expected");
        const QColor none;
        const QColor white(0xFF, 0xFF, 0xFF);
        const QColor grey(0xEA, 0xEA, 0xEA);
        const QColor yellow(0xFF, 0xFF, 0x00);
        for (const bool shades : {false, true}) {
            for (const QString &flag : {QString(), QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("7")}) {
                for (const int row : {0, 1}) {
                    QColor expected = shades ? (row == 0 ? white : grey) : none;
                    if (flag == QLatin1String("2"))
                        expected = yellow;
                    QTest::addRow("shades %d flag '%s' row %d", int(shades), qPrintable(flag), row)
                        << true << shades << flag << row << expected;
                }
            }
        }
        // With flag colouring off, flag "2" no longer gives yellow and odd row 1 just gets grey
        // shading.
        QTest::newRow("flag colours off") << false << true << "2" << 1 << grey;
        // The remaining flags each map to their own colour when shading is off.
        QTest::newRow("red") << true << false << "1" << 0 << QColor(0xFF, 0x59, 0x59);
        QTest::newRow("green") << true << false << "3" << 0 << QColor(0x80, 0xFF, 0x80);
        QTest::newRow("blue") << true << false << "4" << 0 << QColor(0x5C, 0xA9, 0xFE);
        QTest::newRow("purple") << true << false << "5" << 0 << QColor(0xEA, 0x35, 0xF9);
    }
    void rowColours()
    {
        QFETCH(bool, flags);
        QFETCH(bool, shades);
        QFETCH(QString, flag);
        QFETCH(int, row);
        QFETCH(QColor, expected);
        QCOMPARE(queueRowColour(row, flag, flags, shades), expected);
    }

    // Grid1 acts as the flag colouring switch and Grid2 as the shading switch. The grid reads them
    // from the Settings object on every query, so no reapplying is needed after setFlag.
    void gridFollowsTheColourSettings()
    {
        Fixture f;
        Settings settings;
        // Empty printer list before load(), so loading does not depend on printers installed on
        // the machine.
        settings.setInstalledPrinters({});
        settings.load();
        settings.setFlag(Settings::Grid1, false);
        settings.setFlag(Settings::Grid2, false);
        f.grid->setRowColouring(true, &settings);
        QVERIFY(!f.grid->rowBackground(1).isValid());
        settings.setFlag(Settings::Grid2, true);
        // Row 0 (T1, flag "1") and row 3 (T4, flag "1") are checked while Grid1 is still off, so
        // only shading applies: even row white, odd row grey.
        QCOMPARE(f.grid->rowBackground(0), QColor(0xFF, 0xFF, 0xFF));
        QCOMPARE(f.grid->rowBackground(3), QColor(0xEA, 0xEA, 0xEA));
        settings.setFlag(Settings::Grid1, true);
        QCOMPARE(f.grid->rowBackground(1), QColor(0xFF, 0xFF, 0x00)); // T2 has flag "2"
        // The same colour must reach views through the model's BackgroundRole, not just
        // rowBackground().
        QCOMPARE(f.grid->model()->index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xFF, 0xFF, 0x00));
        // Turning colouring off ignores the settings entirely, even with both flags on.
        f.grid->setRowColouring(false, &settings);
        QVERIFY(!f.grid->rowBackground(1).isValid());
    }

    // A single click on the check cell of row 1 (T2) writes printstatus to the database at once.
    // It also updates the memory copy and makes the row current; a second click clears it back to
    // "0".
    void checkColumnStoresAtOnce()
    {
        Fixture f;
        const QPoint cell = f.cellCentre(1, QStringLiteral("printstatus"));
        QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(f.stored(QStringLiteral("printstatus"), QStringLiteral("T2")), QStringLiteral("1"));
        QVERIFY(f.hub->MemTableEh1->value(1, QStringLiteral("printstatus")).toBool());
        QCOMPARE(f.hub->MemTableEh1->currentRow(), 1); // the click also made it the current order
        QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(f.stored(QStringLiteral("printstatus"), QStringLiteral("T2")), QStringLiteral("0"));
        // Other columns are read-only.
        QTest::mouseDClick(f.grid->viewport(), Qt::LeftButton, {}, f.cellCentre(1, QStringLiteral("buyer_nick")));
        // A double click on a read-only column must open no line edit, and nothing may appear in
        // scripted.shown.
        QVERIFY(!f.grid->findChild<QLineEdit *>());
        QVERIFY(f.scripted.shown.isEmpty());
    }

    // Clicking a lookup cell emits cellClicked with the field name as the second argument and
    // opens a combo named "lookup" on the current template. Row 2 is T3, so its template 圆通 is
    // shown first.
    void lookupColumnSetsTheTemplate()
    {
        Fixture f;
        QSignalSpy clicked(f.grid.get(), &OrderGrid::cellClicked);
        QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, f.cellCentre(2, QStringLiteral("expost")));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().at(1).toString(), QStringLiteral("expost"));
        auto *combo = f.grid->findChild<QComboBox *>(QStringLiteral("lookup"));
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), QStringLiteral("圆通"));
        combo->setCurrentIndex(0);
        // setCurrentIndex alone does not emit QComboBox::activated, so the signal is raised by
        // hand as a user choice would.
        Q_EMIT combo->activated(0);
        // The choice is stored under the lookupKey field printmoudle in the database but under
        // expost in the memory copy. Only T3 changes, and T2 keeps 圆通.
        QCOMPARE(f.stored(QStringLiteral("printmoudle"), QStringLiteral("T3")), QStringLiteral("申通"));
        QCOMPARE(f.hub->MemTableEh1->value(2, QStringLiteral("expost")).toString(), QStringLiteral("申通"));
        QCOMPARE(f.stored(QStringLiteral("printmoudle"), QStringLiteral("T2")), QStringLiteral("圆通"));
    }

    // Each click on the same title flips the sort text between "field" and "field DESC", starting
    // ascending. The marker and the header indicator must end on the last direction.
    void titleClicksAlternateAndSkipUnsortable()
    {
        Fixture f;
        QSignalSpy sorts(f.grid.get(), &OrderGrid::titleSortClicked);
        QHeaderView *titles = f.grid->horizontalHeader();
        const int tid = f.grid->columnOf(QStringLiteral("tid"));
        // Clicks the horizontal centre of a title section in the header's own viewport.
        auto clickTitle = [&](int column) {
            const int x = titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2;
            QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(x, titles->height() / 2));
        };
        for (const char *expected : {"tid", "tid DESC", "tid"}) {
            clickTitle(tid);
            QCOMPARE(sorts.takeFirst().first().toString(), QString::fromLatin1(expected));
        }
        QCOMPARE(f.grid->sortMarker(tid), OrderGrid::Ascending);
        QCOMPARE(titles->sortIndicatorSection(), tid);
        QCOMPARE(titles->sortIndicatorOrder(), Qt::AscendingOrder);

        // The lookup column sorts nothing and leaves the marker where it was.
        clickTitle(f.grid->columnOf(QStringLiteral("expost")));
        // A column with sortable false emits nothing and keeps the header indicator on tid.
        QVERIFY(sorts.isEmpty());
        QCOMPARE(titles->sortIndicatorSection(), tid);
        QCOMPARE(f.grid->sortMarker(tid), OrderGrid::Ascending);

        // Another column starts afresh.
        clickTitle(f.grid->columnOf(QStringLiteral("payment")));
        QCOMPARE(sorts.takeFirst().first().toString(), QStringLiteral("payment"));
        // Sorting on a new column clears the marker of the previous one.
        QCOMPARE(f.grid->sortMarker(tid), OrderGrid::NoMarker);
    }

    // Over all five rows num sums to 1+2+3+4+5 = 15 and payment to 10.1*15 = 151.5. The id column
    // shows its fixed caption, and a column without a footer shows an empty string.
    void footerSumsTheFilteredRows()
    {
        Fixture f;
        const int num = f.grid->columnOf(QStringLiteral("num"));
        const int payment = f.grid->columnOf(QStringLiteral("payment"));
        QCOMPARE(f.grid->footerText(f.grid->columnOf(QStringLiteral("id"))), QStringLiteral("合计："));
        QCOMPARE(f.grid->footerText(num), QStringLiteral("15"));
        QCOMPARE(f.grid->footerText(payment), QStringLiteral("151.5"));
        QCOMPARE(f.grid->footerText(f.grid->columnOf(QStringLiteral("tid"))), QString());

        // The filter num>3 leaves T4 and T5: num 4+5 = 9 and payment 40.4+50.5 = 90.9.
        QVERIFY(f.hub->MemTableEh1->setFilter(sqlFilter(QStringLiteral("num>?"), {3})));
        QCOMPARE(f.grid->footerText(num), QStringLiteral("9"));
        QCOMPARE(f.grid->footerText(payment), QStringLiteral("90.9"));
        // A changed row updates the sums once the change is posted.
        QVERIFY(f.hub->MemTableEh1->setValue(0, QStringLiteral("payment"), 0.5));
        QTRY_COMPARE(f.grid->footerText(payment), QStringLiteral("51"));

        // The footer takes its own row: the last order can still be scrolled into view above it.
        f.grid->resize(900, 160);
        // Clearing the filter brings back all five rows; processEvents lets the view relayout
        // before scrolling.
        QVERIFY(f.hub->MemTableEh1->setFilter(QString()));
        QApplication::processEvents();
        f.grid->scrollToBottom();
        const QRect last = f.grid->visualRect(f.grid->model()->index(4, 0));
        QVERIFY(f.grid->viewport()->rect().contains(last));
        const QWidget *footer = f.grid->findChild<QWidget *>(QStringLiteral("footer"));
        QVERIFY(footer && footer->isVisible());
        QCOMPARE(footer->geometry().top(), f.grid->viewport()->geometry().bottom() + 1);
        QCOMPARE(footer->height(), f.grid->rowHeight());
    }

    // With tid DESC the view order is T5,T4,T3,T2,T1. Rows are clicked in the order 3, 0, 2, yet
    // selectedRowIds lists them as rows 0, 2, 3, following view order rather than click order.
    void selectionAsRowIdsInViewOrder()
    {
        Fixture f;
        QVERIFY(f.hub->MemTableEh1->setSort(QStringLiteral("tid DESC")));
        QVERIFY(f.grid->selectedRowIds().isEmpty());
        QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, f.cellCentre(3, QStringLiteral("tid")));
        QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, Qt::ControlModifier, f.cellCentre(0, QStringLiteral("tid")));
        QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, Qt::ControlModifier, f.cellCentre(2, QStringLiteral("tid")));
        const HubDataset &d = *f.hub->MemTableEh1;
        QCOMPARE(f.grid->selectedRowIds(), (QList<qint64>{d.rowId(0), d.rowId(2), d.rowId(3)}));
        QCOMPARE(d.value(0, QStringLiteral("tid")).toString(), QStringLiteral("T5"));
        // The dataset's current row moves the grid's.
        QVERIFY(f.hub->MemTableEh1->locate(QStringLiteral("tid"), QStringLiteral("T4")));
        QCOMPARE(f.grid->currentIndex().row(), 1);
    }

    // Uses the unwindowed orders dataset with its own grid. Every row is present at once, and the
    // vertical header numbers rows from 1, so row 2 shows 3.
    void showsADatasetThatLoadsEveryRow()
    {
        // The tracking window's grid: logistics orders, read whole, no footer or colours.
        Fixture f;
        for (const char *sid : {"YT1", "YT2", "YT3"})
            TestDatabase::run(QStringLiteral("insert into orders (tid, out_sid) values ('T1', ?)"), {QString::fromLatin1(sid)});
        QVERIFY(f.hub->orders->refresh());
        QVERIFY(!f.hub->orders->isWindowed());
        OrderGrid grid(QStringLiteral("lzgrid"));
        grid.setColumns({column(QStringLiteral("out_sid"), QStringLiteral("运单号")),
                         column(QStringLiteral("tid"), QStringLiteral("订单号"))});
        grid.setMultiSelect(true);
        grid.setDataset(f.hub->orders);
        QCOMPARE(grid.model()->rowCount(), 3);
        QCOMPARE(grid.model()->index(2, 0).data().toString(), QStringLiteral("YT3"));
        QCOMPARE(grid.model()->headerData(2, Qt::Vertical).toInt(), 3);
        // Row 2 is selected before row 0, and the ids still come back in view order.
        grid.selectionModel()->select(grid.model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        grid.selectionModel()->select(grid.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(grid.selectedRowIds(), (QList<qint64>{f.hub->orders->rowId(0), f.hub->orders->rowId(2)}));
        // A filter that rebuilds the rows drops the previous selection rather than carrying row
        // ids over.
        QVERIFY(f.hub->orders->setFilter(QStringLiteral("out_sid='YT2'")));
        QCOMPARE(grid.model()->rowCount(), 1);
        QVERIFY(grid.selectedRowIds().isEmpty());
    }

    // The corner button is the only direct-child QAbstractButton of the grid. Clicking it emits
    // cornerPressed with the grid itself and pops up the assigned menu. It selects no rows, unlike
    // the select-all corner of a plain QTableView.
    void cornerOpensItsMenu()
    {
        Fixture f;
        QMenu menu;
        menu.addAction(QStringLiteral("保存表格布局"));
        f.grid->setCornerMenu(&menu);
        QSignalSpy pressed(f.grid.get(), &OrderGrid::cornerPressed);
        auto *corner = f.grid->findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(corner);
        QTest::mouseClick(corner, Qt::LeftButton);
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(pressed.first().first().value<OrderGrid *>(), f.grid.get());
        QVERIFY(menu.isVisible());
        QVERIFY(f.grid->selectedRowIds().isEmpty()); // not "select all"
        menu.hide();
    }

    // Saves a changed layout to two sections and checks the stored text. It then resets the grid
    // and restores from the file. Each saved entry is "position,width,sort,visible". After two
    // title clicks made tid descending, its third field reads 2, and the hidden num has 0 in the
    // fourth.
    void layoutRoundTrip()
    {
        Fixture f;
        OrderGrid &grid = *f.grid;
        const QString file = Paths::mainIni();
        const int tid = grid.columnOf(QStringLiteral("tid"));
        const int num = grid.columnOf(QStringLiteral("num"));
        const int nick = grid.columnOf(QStringLiteral("buyer_nick"));
        // No ini file exists at this point, so restore reports false.
        QVERIFY(!GridLayout::restore(grid, QStringLiteral("main1"))); // no file yet

        {
            QSettings ini(file, QSettings::IniFormat);
            // A foreign key in the same section must survive the save.
            ini.setValue(QStringLiteral("main1/kept.key"), 7);
        }
        grid.moveToPosition(tid, 0);
        grid.setColumnHidden(num, true);
        grid.setColumnWidth(nick, 150);
        grid.clickTitle(tid);
        grid.clickTitle(tid); // descending
        QVERIFY(GridLayout::save(grid, QStringLiteral("main1")));
        QVERIFY(GridLayout::save(grid, QStringLiteral("send")));

        {
            QSettings ini(file, QSettings::IniFormat);
            QCOMPARE(ini.value(QStringLiteral("main1/kept.key")).toInt(), 7);
            QCOMPARE(ini.value(QStringLiteral("main1/toptrades.tid")).toString(), QStringLiteral("0,%1,2,1").arg(grid.storedWidth(tid)));
            QCOMPARE(ini.value(QStringLiteral("main1/toptrades.num")).toString().section(QLatin1Char(','), 3), QStringLiteral("0"));
            QVERIFY(ini.contains(QStringLiteral("main1/toptrades.RowHeight")));
        }

        // Back to the design layout, then restored from the file.
        grid.setColumns(queueColumns());
        grid.setRowHeight(30);
        QCOMPARE(grid.visualPosition(tid), tid);
        QVERIFY(GridLayout::restore(grid, QStringLiteral("main1")));
        QCOMPARE(grid.visualPosition(tid), 0);
        QCOMPARE(grid.visualPosition(grid.columnOf(QStringLiteral("printstatus"))), 1);
        QVERIFY(grid.isColumnHidden(num));
        QCOMPARE(grid.columnWidth(nick), 150);
        QCOMPARE(grid.sortMarker(tid), OrderGrid::Descending);
        // rowHeight(3) follows the grid row height, both after restore and after setRowHeight.
        QCOMPARE(grid.rowHeight(), 22);
        QCOMPARE(grid.rowLines(), 0);
        QCOMPARE(grid.rowHeight(3), 22);
        grid.setRowHeight(16);
        QCOMPARE(grid.rowHeight(3), 16);

        // A moved column stays moved when the dataset reopens.
        QVERIFY(f.hub->MemTableEh1->setFilter(sqlFilter(QStringLiteral("num>?"), {1})));
        QCOMPARE(grid.visualPosition(tid), 0);

        // Erasing removes that section only; the grid keeps its layout until the next start.
        GridLayout::erase(QStringLiteral("main1"));
        QVERIFY(!GridLayout::restore(grid, QStringLiteral("main1")));
        QCOMPARE(grid.visualPosition(tid), 0);
        QVERIFY(GridLayout::restore(grid, QStringLiteral("send")));
    }

    // Entries with too few or non-numeric fields are skipped whole, so tid and num keep their
    // positions. Fields are otherwise applied one by one. payment's out-of-range position 99 is
    // ignored but its width 80 is kept. buyer_nick stays visible because its last field is 7, not
    // 0. Unknown fields, a non-numeric RowLines and a line without '=' are ignored, and restore
    // still returns true.
    void layoutIgnoresWhatItCannotRead()
    {
        Fixture f;
        OrderGrid &grid = *f.grid;
        QFile ini(Paths::mainIni());
        QVERIFY(QDir().mkpath(QFileInfo(ini).absolutePath()));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[mylist2]\n"
                  "toptrades.tid=abc\n"
                  "toptrades.num=1,2\n"
                  "toptrades.payment=99,80,0,1\n"
                  "toptrades.buyer_nick=-1,-5,9,7\n"
                  "toptrades.nosuchfield=0,10,0,1\n"
                  "toptrades.RowLines=many\n"
                  "\x01garbage line without equals\n");
        ini.close();
        const QList<int> before{grid.visualPosition(grid.columnOf(QStringLiteral("tid"))),
                                grid.visualPosition(grid.columnOf(QStringLiteral("num")))};
        QVERIFY(GridLayout::restore(grid, QStringLiteral("mylist2")));
        QCOMPARE((QList<int>{grid.visualPosition(grid.columnOf(QStringLiteral("tid"))),
                             grid.visualPosition(grid.columnOf(QStringLiteral("num")))}),
                 before);
        QCOMPARE(grid.columnWidth(grid.columnOf(QStringLiteral("payment"))), 80);
        QVERIFY(!grid.isColumnHidden(grid.columnOf(QStringLiteral("buyer_nick"))));
        // No usable RowHeight entry, so the default 22 remains.
        QCOMPARE(grid.rowHeight(), 22);

        // The line grids get one text line per row.
        OrderGrid lines(QStringLiteral("tlist"));
        lines.setColumns({column(QStringLiteral("title"), QStringLiteral("商品标题"))});
        QVERIFY(GridLayout::restore(lines, QStringLiteral("mylist2")));
        QCOMPARE(lines.rowLines(), 1);
    }

    // A layout file far above any real size (one of 120 MB took gigabytes and half a minute) is
    // neither read, nor saved into, nor erased from.
    void layoutFileFarTooLargeIsLeftAlone()
    {
        Fixture f;
        OrderGrid &grid = *f.grid;
        const QString file = Paths::mainIni();
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        // A small valid section at the start of the file, followed by 120 lines of one mebibyte
        // each.
        const QByteArray head = "[main1]\ntoptrades.tid=5,100,0,1\n";
        {
            QFile ini(file);
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(head);
            for (int i = 0; i < 120; ++i)
                ini.write(QByteArray(1 << 20, 'x') + "=1\n");
        }
        const qint64 size = QFileInfo(file).size();
        // The calls run in a child process with a 60000 limit, so a hang or heavy memory use
        // cannot stall the test runner. The child reports only whether restore or save succeeded.
        const ChildRun run = runInChild(
            [&] {
                const bool restored = GridLayout::restore(grid, QStringLiteral("main1"));
                const bool saved = GridLayout::save(grid, QStringLiteral("main1"));
                GridLayout::erase(QStringLiteral("main1"));
                return QByteArray(restored || saved ? "used" : "left alone");
            },
            60000);
        QVERIFY(run.finished);
        QCOMPARE(run.output, QByteArray("left alone"));
        // When memory can be measured, the child's peak growth must stay below 50 MiB (50<<20
        // bytes), and the message shows the growth in MiB.
        if (ChildRun::measuresMemory)
            QVERIFY2(run.peakGrowthBytes < 50LL << 20, qPrintable(QString::number(run.peakGrowthBytes >> 20)));
        // Unchanged size and head bytes show that neither save nor erase rewrote the file.
        QCOMPARE(QFileInfo(file).size(), size);
        QFile ini(file);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(ini.read(head.size()), head);
        // The problem text names the file as main.ini; a file that does not exist reports no
        // problem.
        QVERIFY2(IniFile::problem(file).contains(QStringLiteral("main.ini")), qPrintable(IniFile::problem(file)));
        QVERIFY(IniFile::problem(file + QStringLiteral(".none")).isEmpty());
    }

    // Six paid trades in different states, read through a windowed trades dataset using each base
    // filter.
    void baseFiltersSelectTheirQueues()
    {
        TestDatabase database;
        auto add = [](const QString &tid, const QString &set) {
            TestDatabase::run(QStringLiteral("insert into trades (tid, status) values (?, ?)"), {tid, Paid});
            if (!set.isEmpty())
                TestDatabase::run(QStringLiteral("update trades set ") + set + QStringLiteral(" where tid=?"), {tid});
        };
        add(QStringLiteral("P1"), {});                                       // waits for its waybill
        add(QStringLiteral("P2"), QStringLiteral("faq=2"));                  // held by the check
        add(QStringLiteral("P3"), QStringLiteral("mgcell='P1'"));            // merged into P1
        add(QStringLiteral("W1"), QStringLiteral("alprintstatus=1, prlist=1")); // printed, not shipped
        add(QStringLiteral("S1"), QStringLiteral("alprintstatus=1, sendstaus=1, prlist=1"));
        add(QStringLiteral("demo"), {});
        HubDataset trades(QStringLiteral("trades"), QStringLiteral("trades"));
        trades.setWindowed(true);
        QVERIFY(trades.open());
        // Returns the tids in row order, or the filter's error text as the only item, so a bad
        // filter shows up in the failed comparison.
        auto tids = [&](const QString &filter) {
            QString error;
            if (!trades.setFilter(filter, &error))
                return QStringList{error};
            QStringList out;
            for (int r = 0; r < trades.rowCount(); ++r)
                out << trades.value(r, QStringLiteral("tid")).toString();
            return out;
        };
        // ts1 keeps the two trades that wait for a waybill. ts2 also admits P2 held by the check.
        // ts3 admits only the printed but unshipped W1, and all gives five of the six trades.
        QCOMPARE(tids(BaseFilters::ts1), (QStringList{QStringLiteral("P1"), QStringLiteral("demo")}));
        QCOMPARE(tids(BaseFilters::ts2), (QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("demo")}));
        QCOMPARE(tids(BaseFilters::ts3), (QStringList{QStringLiteral("W1")}));
        QCOMPARE(tids(BaseFilters::all).size(), 5);
        // Criteria are appended without a separator, also right after ts2's closing quote.
        QCOMPARE(tids(BaseFilters::ts1 + sqlFilter(QStringLiteral("and tid=?"), {QStringLiteral("P1")})),
                 (QStringList{QStringLiteral("P1")}));
        QCOMPARE(tids(BaseFilters::ts2 + sqlFilter(QStringLiteral("and tid=?"), {QStringLiteral("P2")})),
                 (QStringList{QStringLiteral("P2")}));
    }
};

QTEST_MAIN(TestOrderGrid)
#include "tst_ordergrid.moc"
