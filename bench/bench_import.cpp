// Speed of the Excel order import: a 20,000-row .xlsx of 12 columns (order numbers, Chinese
// names and addresses, prices, pay times), written here with libxlsxwriter, imported under 12
// rules into a fresh database each run. Timed: the whole import, from opening the file to the
// commit (read, check, insert). Baseline, in the same run: opening the file and reading every
// row's cells with Workbook.
//
// Limit (exit 1 above it): the import <= 2 x the baseline, and every row stored.
// Run by hand: bench_import [--rows N] [--quick]

#include "BenchRun.h"
#include "BenchTiming.h"
#include "core/Paths.h"
#include "core/data/Database.h"
#include "desk/OrderImport.h"
#include "desk/workbook/Workbook.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::Clock;
using bench::medianMs;
using bench::msSince;

// Setup and import failures end the run with status 2, so they are told apart from a result that
// is only above the limit.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_import: %s\n", qPrintable(what));
    std::exit(2);
}

// The sheet's columns and the order field each goes to.
const std::vector<std::pair<const char *, const char *>> kColumns{
    {"订单号", "tid"},          {"买家", "buyer_nick"},        {"收件人", "receiver_name"},
    {"手机", "receiver_mobile"}, {"省", "receiver_state"},      {"市", "receiver_city"},
    {"区", "receiver_district"}, {"地址", "receiver_address"}, {"实付", "payment"},
    {"运费", "post_fee"},       {"付款时间", "pay_time"},      {"留言", "buyer_message"}};

void writeWorkbook(const QString &path, int rows)
{
    // QFile::encodeName gives the path in the local 8-bit file-name encoding the C library
    // expects; workbook_new returns null when it cannot create the workbook.
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb)
        fail(QStringLiteral("cannot create ") + path);
    // main reads and imports this sheet by the same name, so the two texts must match.
    lxw_worksheet *ws = workbook_add_worksheet(wb, "订单");
    lxw_format *stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm:ss");
    // Row 0 holds the header texts that the import rules name as their sources; data rows start at
    // 1, so row r is order r.
    for (size_t c = 0; c < kColumns.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), kColumns[c].first, nullptr);
    const char *provinces[] = {"浙江省", "江苏省", "广东省", "四川省"};
    const char *cities[] = {"杭州市", "南京市", "广州市", "成都市"};
    const char *districts[] = {"西湖区", "鼓楼区", "天河区", "武侯区"};
    for (int r = 1; r <= rows; ++r) {
        const lxw_row_t row = lxw_row_t(r);
        // k cycles 1, 2, 3, 0, so province, city and district stay matched: row 5 takes the triple
        // at index 1.
        const int k = r % 4;
        auto text = [&](lxw_col_t c, const QString &value) {
            // The library takes UTF-8 strings; the temporary QByteArray lives until the call
            // returns.
            worksheet_write_string(ws, row, c, value.toUtf8().constData(), nullptr);
        };
        // The order number is a numeric cell: for r = 1 it holds 3100000000000001, below 2^53, so
        // the double keeps every digit.
        worksheet_write_number(ws, row, 0, 3100000000000000.0 + r, nullptr);
        text(1, QStringLiteral("买家%1号").arg(r));
        text(2, QStringLiteral("收件人%1").arg(r % 977));
        // Pads r to 8 digits: r = 42 gives 13800000042.
        text(3, QStringLiteral("138%1").arg(r, 8, 10, QLatin1Char('0')));
        worksheet_write_string(ws, row, 4, provinces[k], nullptr);
        worksheet_write_string(ws, row, 5, cities[k], nullptr);
        worksheet_write_string(ws, row, 6, districts[k], nullptr);
        text(7, QStringLiteral("文三路%1号 华星科技大厦%2室").arg(r % 500).arg(r % 30));
        worksheet_write_number(ws, row, 8, 19.9 + (r % 300), nullptr);
        worksheet_write_number(ws, row, 9, r % 3 == 0 ? 0 : 8, nullptr);
        // A spreadsheet date serial plus the fraction of a day (r % 86400) / 86400, shown through
        // the stamp format; r = 43200 lands at noon of that day.
        worksheet_write_number(ws, row, 10, 45366 + (r % 86400) / 86400.0, stamp);
        // Every fifth row carries a message; the others get an empty string, which the baseline's
        // cell count skips.
        text(11, r % 5 == 0 ? QStringLiteral("请尽快发货，谢谢") : QString());
    }
    // The file is written only on close, so a write failure shows here.
    if (workbook_close(wb) != LXW_NO_ERROR)
        fail(QStringLiteral("cannot write ") + path);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Rows of the worksheet."),
                                  QStringLiteral("N"), QStringLiteral("20000"));
    parser.addOption(rowsOption);
    parser.addOption(bench::quickOption());
    parser.process(app);
    const bool quick = parser.isSet(QStringLiteral("quick"));
    // --quick without --rows uses 1000 rows; otherwise the value is raised to at least 1000, and a
    // non-numeric value reads as 0 and so gives 1000.
    const int rows = quick && !parser.isSet(rowsOption) ? 1000 : qMax(1000, parser.value(rowsOption).toInt());
    const int runs = quick ? 1 : 3;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("orders.xlsx"));
    auto start = Clock::now();
    writeWorkbook(file, rows);
    std::printf("data: %d rows x %zu columns written in %.0f ms\n", rows, kColumns.size(), msSince(start));

    // One rule per column maps the header text to its order field, in kColumns order.
    QList<OrderImport::Rule> rules;
    for (const auto &[source, target] : kColumns)
        rules.append({QString::fromUtf8(source), QString::fromLatin1(target)});
    const QString sheetName = QStringLiteral("订单");

    qint64 cells = 0;
    // cells is reset inside each run, so the printed count is that of the last run, not a sum over
    // runs.
    const double baseline = medianMs(runs, [&] {
        Workbook book;
        if (!book.open(file))
            fail(book.errorString());
        cells = 0;
        for (const QStringList &row : book.rows(sheetName))
            for (const QString &cell : row)
                cells += cell.isEmpty() ? 0 : 1;
    });

    int stored = 0;
    std::vector<double> times, inserts;
    for (int run = 0; run < runs; ++run) {
        // A fresh data folder and database per run keeps earlier runs' orders out of the stored
        // count and the inserts.
        QTemporaryDir data;
        Paths::setDataDir(data.path());
        QString error;
        if (!Database::open(&error))
            fail(error);
        // The clock starts before the workbook opens, so the import time covers reading as well as
        // checking and inserting.
        start = Clock::now();
        Workbook book;
        if (!book.open(file))
            fail(book.errorString());
        const OrderImport::Sheet sheet{book.columns(sheetName), book.rows(sheetName), book.headerRow(sheetName)};
        // insertStart splits out the OrderImport::run share, printed as "check, insert and
        // commit".
        const auto insertStart = Clock::now();
        const OrderImport::Result result =
            OrderImport::run(sheet, rules, QDateTime::currentDateTime(), QStringLiteral("店铺A"));
        inserts.push_back(msSince(insertStart));
        times.push_back(msSince(start));
        if (result.outcome != OrderImport::Result::Done)
            fail(QStringLiteral("import failed: ") + result.detail);
        {
            // The block destroys the query before Database::close; stored is -1 when the count
            // returns no row.
            QSqlQuery count(QStringLiteral("select count(*) from trades"));
            stored = count.next() ? count.value(0).toInt() : -1;
        }
        Database::close();
    }
    // Sorting picks the medians: index 1 of 3 runs, or index 0 of the single quick run.
    std::sort(times.begin(), times.end());
    std::sort(inserts.begin(), inserts.end());
    const double import = times[times.size() / 2];
    const double ratio = import / baseline;

    std::printf("baseline: open and read %lld cells with Workbook      %8.1f ms\n", cells, baseline);
    std::printf("import: read, check, insert %d orders, commit       %8.1f ms\n", stored, import);
    std::printf("  of which check, insert and commit                  %8.1f ms\n", inserts[inserts.size() / 2]);
    std::printf("ratio import / baseline                              %8.2f (limit 2.00)\n", ratio);

    // A short count fails with 2 even under --quick, before the ratio is judged.
    if (stored != rows) {
        std::printf("FAIL: %d orders stored of %d rows\n", stored, rows);
        return 2;
    }
    if (ratio > 2.0)
        std::printf("the import takes %.2f x the baseline\n", ratio);
    return bench::limitStatus(ratio <= 2.0, quick);
}
