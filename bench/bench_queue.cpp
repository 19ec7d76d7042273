// Opening speed of the first order queue over many orders: a temporary data folder with N paid,
// unprinted orders (2 or 3 lines each), the data hub, and the toptrades grid over MemTableEh1 with
// its footer, offscreen. Timed: from setting the queue's base filter to the first painted frame.
// Baseline, in the same run: one prepared sqlite3 statement reading every column of every row of
// that filter once. Also printed: the id query and the footer sum at the sqlite3 level, sorting,
// locating, a scroll through every row, and the resident memory.
//
// Then the main window's way into that queue: the order desk with its filter columns, coming from
// the all-orders page, refills the filter lists and runs Label2Click (clear, check tree, filter)
// up to the first painted frame of the window. 1% of the orders carry a check message.
//
// Limits (exit 1 above any): first frame < 300 ms and <= 1.0 x the baseline; RSS < 250 MB;
// the way in through Label2Click < 300 ms and <= 1.5 x the baseline.
// Run by hand: bench_queue [--orders N] [--shot FILE] [--quick] (--shot keeps the first frame as a PNG)

#include "BenchDatabase.h"
#include "BenchRun.h"
#include "BenchTiming.h"
#include "core/data/DataHub.h"
#include "core/data/Database.h"
#include "core/Paths.h"
#include "core/settings/Settings.h"
#include "core/shell/MainWindow.h"
#include "desk/BaseFilters.h"
#include "desk/OrderDesk.h"
#include "desk/OrderGrid.h"
#include "desk/QueueFilterColumns.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QPixmap>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::Clock;
using bench::medianMs;
using bench::msSince;

double rssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

void fail(const QString &what)
{
    std::fprintf(stderr, "bench_queue: %s\n", qPrintable(what));
    std::exit(2);
}

void run(QSqlQuery &q)
{
    if (!q.exec())
        fail(q.lastQuery());
}

// Reads every column of every row of a where-text once, as the engine hands it out.
double sqliteRead(const QString &file, const QString &sql, int *rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fail(QStringLiteral("sqlite3_open_v2"));
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    const auto start = Clock::now();
    int count = 0;
    qint64 checksum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++count;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER: checksum += sqlite3_column_int64(stmt, c); break;
            case SQLITE_FLOAT: checksum += qint64(sqlite3_column_double(stmt, c)); break;
            case SQLITE_TEXT: checksum += sqlite3_column_bytes(stmt, c) + (sqlite3_column_text(stmt, c) ? 1 : 0); break;
            default: break;
            }
        }
    }
    const double ms = msSince(start);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (rows)
        *rows = count;
    if (checksum == 42)
        std::printf(" "); // keeps the reads from being optimised away
    return ms;
}

QList<GridColumn> toptradesColumns()
{
    auto text = [](const char *field, const char *title) {
        GridColumn c;
        c.field = QString::fromLatin1(field);
        c.title = QString::fromUtf8(title);
        return c;
    };
    QList<GridColumn> cols;
    GridColumn print = text("printstatus", "打印");
    print.kind = GridColumn::Check;
    print.readOnly = false;
    cols << print;
    GridColumn id = text("id", "序号");
    id.footer = GridColumn::FooterText;
    id.footerText = QStringLiteral("合计：");
    cols << id;
    GridColumn flag = text("seller_flag", "旗帜");
    flag.kind = GridColumn::Flag;
    cols << flag << text("pay_time", "付款时间") << text("buyer_nick", "买家旺旺");
    GridColumn num = text("num", "笔数");
    num.footer = GridColumn::FooterSum;
    GridColumn payment = text("payment", "实付");
    payment.footer = GridColumn::FooterSum;
    cols << num << payment << text("status", "交易状态") << text("refuse", "退款") << text("receiver_name", "收件人")
         << text("receiver_state", "收货省份") << text("receiver_city", "收货城市");
    GridColumn expost = text("expost", "快递类型");
    expost.kind = GridColumn::Lookup;
    expost.readOnly = false;
    expost.sortable = false;
    expost.lookupKey = QStringLiteral("printmoudle");
    cols << expost << text("buyer_message", "买家留言") << text("seller_memo", "卖家备注") << text("demolist", "物品")
         << text("total_fee", "应付") << text("post_fee", "运费") << text("tid", "订单号")
         << text("receiver_mobile", "手机") << text("receiver_phone", "电话") << text("receiver_district", "收货区县")
         << text("receiver_address", "详细地址") << text("receiver_zip", "邮编") << text("seller_nick", "卖家旺旺")
         << text("prnum", "运单号") << text("prlist", "清单打印状态") << text("intime", "下载时间");
    GridColumn shipping = text("shipping_type", "运送方式");
    shipping.hidden = true;
    cols << shipping;
    return cols;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption ordersOption(QStringLiteral("orders"), QStringLiteral("Number of orders."),
                                    QStringLiteral("N"), QStringLiteral("50000"));
    parser.addOption(ordersOption);
    QCommandLineOption shotOption(QStringLiteral("shot"), QStringLiteral("Save the first frame as PNG."),
                                  QStringLiteral("FILE"));
    parser.addOption(shotOption);
    parser.addOption(bench::quickOption());
    parser.process(app);
    const bool quick = parser.isSet(QStringLiteral("quick"));
    const int orders = quick && !parser.isSet(ordersOption) ? 2000 : qMax(1000, parser.value(ordersOption).toInt());

    QTemporaryDir dir;
    Paths::setDataDir(dir.path());
    QString error;
    if (!Database::open(&error))
        fail(error);

    auto start = Clock::now();
    if (!bench::makePaidOrders(orders))
        fail(QStringLiteral("cannot store the orders"));
    {
        QSqlQuery count(QStringLiteral("select count(*) from tradelist"));
        std::printf("data: %d orders with %lld lines made in %.0f ms\n", orders,
                    count.next() ? count.value(0).toLongLong() : 0LL, msSince(start));
    }

    // Baseline and its parts at the engine's own level.
    const QString where = QStringLiteral(" where (") + BaseFilters::ts1 + QStringLiteral(")");
    int baselineRows = 0;
    const double baseline = medianMs(3, [&] {
        sqliteRead(Paths::dbFile(), QStringLiteral("select * from trades") + where + QStringLiteral(" order by rowid"),
                   &baselineRows);
    });
    const double idsAtEngine = medianMs(3, [&] {
        sqliteRead(Paths::dbFile(), QStringLiteral("select rowid from trades") + where + QStringLiteral(" order by rowid"),
                   nullptr);
    });
    const double sumAtEngine = medianMs(3, [&] {
        sqliteRead(Paths::dbFile(), QStringLiteral("select total(num), total(payment) from trades") + where, nullptr);
    });
    std::printf("baseline: every column of %d rows read once (sqlite3)   %8.1f ms\n", baselineRows, baseline);
    std::printf("          row-id query (sqlite3)                        %8.1f ms\n", idsAtEngine);
    std::printf("          footer sums (sqlite3)                         %8.1f ms\n", sumAtEngine);

    Settings settings;
    settings.setInstalledPrinters({});
    try {
        settings.load();
        settings.setFlag(Settings::Grid1, true);
        settings.setFlag(Settings::Grid2, true);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
    start = Clock::now();
    DataHub hub;
    std::printf("data hub opened (every dataset, no queue filter yet)  %8.1f ms\n", msSince(start));

    OrderGrid grid(QStringLiteral("toptrades"));
    grid.setColumns(toptradesColumns());
    grid.setRowHeight(20);
    grid.setTitleHeight(22);
    grid.setMultiSelect(true);
    grid.setFooterVisible(true);
    grid.setRowColouring(true, &settings);
    grid.setDataset(hub.MemTableEh1);
    grid.resize(1280, 720);
    grid.show();

    // The window stands before the queue is filtered, as in the program: paint it once empty.
    const QString nothing = QStringLiteral("tid='-'");
    hub.MemTableEh1->setFilter(nothing);
    QApplication::processEvents();
    grid.grab();

    // From the filter to the first painted frame, three times; the median counts.
    std::vector<double> frames;
    std::vector<double> filtering;
    int shownRows = 0;
    for (int i = 0; i < 3; ++i) {
        hub.MemTableEh1->setFilter(nothing);
        QApplication::processEvents();
        grid.grab();
        const auto t = Clock::now();
        if (!hub.MemTableEh1->setFilter(BaseFilters::ts1, &error))
            fail(error);
        filtering.push_back(msSince(t));
        QApplication::processEvents();
        const QPixmap shot = grid.grab();
        frames.push_back(msSince(t));
        if (i == 0 && parser.isSet(shotOption))
            shot.save(parser.value(shotOption));
        shownRows = grid.model()->rowCount();
    }
    std::sort(frames.begin(), frames.end());
    std::sort(filtering.begin(), filtering.end());
    const double frame = frames[1];
    std::printf("first frame: filter set to ts1 -> %d rows painted          %8.1f ms  (%.2f x baseline)\n",
                shownRows, frame, frame / baseline);
    std::printf("             of which the filter (row ids and footer sums)  %8.1f ms\n", filtering[1]);
    std::printf("             footer: %s num %s, payment %s\n", qPrintable(grid.footerText(grid.columnOf(QStringLiteral("id")))),
                qPrintable(grid.footerText(grid.columnOf(QStringLiteral("num")))),
                qPrintable(grid.footerText(grid.columnOf(QStringLiteral("payment")))));

    const double sortMs = medianMs(3, [&] { hub.MemTableEh1->setSort(QStringLiteral("pay_time DESC")); });
    std::printf("sort by pay_time DESC (id query again)                 %8.1f ms\n", sortMs);
    const QString lastTid = hub.MemTableEh1->value(shownRows - 1, QStringLiteral("tid")).toString();
    const double locateMs = medianMs(3, [&] { hub.MemTableEh1->locate(QStringLiteral("tid"), lastTid); });
    std::printf("locate the last row's tid                              %8.1f ms  (row %d)\n", locateMs,
                hub.MemTableEh1->currentRow());

    // Scroll through every row a page at a time, painting each page.
    QScrollBar *bar = grid.verticalScrollBar();
    const int step = qMax(1, bar->pageStep());
    int pages = 0;
    std::vector<double> pageTimes;
    for (int v = 0; v <= bar->maximum(); v += step, ++pages) {
        const auto t = Clock::now();
        bar->setValue(v);
        grid.grab();
        pageTimes.push_back(msSince(t));
    }
    std::sort(pageTimes.begin(), pageTimes.end());
    std::printf("scroll: %d pages painted, median %.2f ms, slowest %.2f ms per page\n", pages,
                pageTimes[pageTimes.size() / 2], pageTimes.back());

    const double rss = rssMiB();
    std::printf("resident memory after the scroll (VmRSS)              %8.1f MiB\n", rss);

    // The way in through the queue label. Messages on 1% of the orders, set aside by the check.
    {
        QSqlQuery q;
        q.prepare(QStringLiteral("update trades set faq=2, prlog='同一买家多个地址'||(id % 7) where id % 100 = 0"));
        run(q);
    }
    hub.MemTableEh1->setSort(QString());
    grid.setDataset(nullptr);
    grid.hide();
    MainWindow main;
    OrderDesk desk(main, hub, &settings);
    QueueFilterColumns filters(desk, hub);
    desk.start();
    main.show();
    QApplication::processEvents();
    std::vector<double> entries;
    int enteredRows = 0;
    for (int i = 0; i < 3; ++i) {
        desk.Label7Click();
        QApplication::processEvents();
        main.grab();
        const auto t = Clock::now();
        filters.filterExecute();
        desk.Label2Click();
        QApplication::processEvents();
        main.grab();
        entries.push_back(msSince(t));
        enteredRows = hub.MemTableEh1->rowCount();
    }
    std::sort(entries.begin(), entries.end());
    const double entry = entries[1];
    std::printf("Label2Click from the all-orders page: lists, check tree, %d rows, first frame\n"
                "                                                       %8.1f ms  (%.2f x baseline)\n",
                enteredRows, entry, entry / baseline);

    if (enteredRows != orders - orders / 100 || shownRows != orders) {
        std::printf("FAIL: page 0 shows %d rows of %d, the grid %d of %d\n", enteredRows, orders - orders / 100,
                    shownRows, orders);
        return 2;
    }
    bool ok = true;
    if (!(frame < 300.0)) {
        std::printf("FAIL: first frame %.1f ms is not under 300 ms\n", frame);
        ok = false;
    }
    if (frame > baseline * 1.0) {
        std::printf("FAIL: first frame %.1f ms is above 1.0 x the baseline (%.1f ms)\n", frame, baseline);
        ok = false;
    }
    if (!(rss < 250.0)) {
        std::printf("FAIL: resident memory %.1f MiB is not under 250 MiB\n", rss);
        ok = false;
    }
    if (!(entry < 300.0)) {
        std::printf("FAIL: Label2Click %.1f ms is not under 300 ms\n", entry);
        ok = false;
    }
    if (entry > baseline * 1.5) {
        std::printf("FAIL: Label2Click %.1f ms is above 1.5 x the baseline (%.1f ms)\n", entry, baseline);
        ok = false;
    }
    std::printf("%s\n", ok ? "within limits" : "above the limits");
    return bench::limitStatus(ok, quick);
}
