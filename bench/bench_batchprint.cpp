// Waybill batch speed: N marked orders of one express type (two lines each) of two shops, taking
// turns, the sample waybill template and each shop's logo in a temporary data folder; the data
// hub's print output writes a PDF. Timed: the whole BatchPrinter::waybillBatch (job, layout, PDF,
// marks, print log, counters). Baseline, in the same run: QPdfWriter + QPainter drawing the same
// page content of each order (the template's text objects filled from one query of the orders,
// one of their lines and one of the shops' profiles, at the same positions with the same fonts on
// the same paper; the barcode from the project's encoder; the order's shop logo), one page per
// order. Each figure is the median of three runs; the orders are marked again between runs.
// Checks: every order printed, marked, logged and counted once, and every page's sender is its
// order's own shop.
//
// Limit (exit 1 above it): the batch <= 1.5 x the baseline.
// Run by hand: bench_batchprint [--orders N] [--keep DIR] [--quick] (--keep leaves both PDFs there)

#include "BuildPaths.h"
#include "core/Paths.h"
#include "core/data/DataHub.h"
#include "core/data/Database.h"
#include "core/data/Lookup.h"
#include "core/text/Reply.h"
#include "core/text/Text.h"
#include "desk/BaseFilters.h"
#include "desk/BatchPrinter.h"
#include "report/ReportBarcode.h"
#include "report/ReportOutput.h"
#include "report/ReportText.h"

#include "BenchRun.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The ratio of the batch median to the baseline median above which a full run exits 1.
constexpr double Limit = 1.5;
constexpr int Dpi = 600; // as writeReportPdf
// The two shops, whose orders take turns, and their senders' names.
const QStringList Nicks{QStringLiteral("shop1"), QStringLiteral("shop2")};
// A page passes only when the single sender name it prints is the one at its shop's index in this
// list.
const QStringList Senders{QStringLiteral("王掌柜"), QStringLiteral("李掌柜")};
// Even orders belong to the first shop and odd ones to the second.
QString nickOf(int order) { return Nicks.at(order % 2); }

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// before runs outside the timed span, so resetting state between runs adds nothing to a figure.
// With three runs, the middle of the sorted times is returned.
double medianMs(int runs, const std::function<void()> &before, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        before();
        const auto start = Clock::now();
        work();
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Exit status 2 marks a failed setup or check, which keeps it apart from the limit's status 1.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_batchprint: %s\n", qPrintable(what));
    std::exit(2);
}

// On failure the query's own text is reported, so the failing statement can be identified.
void exec(QSqlQuery &q)
{
    if (!q.exec())
        fail(q.lastQuery());
}

void exec(const QString &sql)
{
    QSqlQuery q;
    if (!q.exec(sql))
        fail(sql);
}

// N paid orders of 圆通 marked for the waybill batch, two lines each, of the two shops taking
// turns, the template row, the shops' profiles and coverage rows of the ten districts the orders
// go to.
void makeData(int orders)
{
    static const char *const provinces[] = {"浙江省", "广东省", "江苏省", "四川省", "北京"};
    static const char *const cities[] = {"杭州市", "深圳市", "南京市", "成都市", "北京市"};
    static const char *const items[] = {"加厚保温杯不锈钢大容量", "帆布托特包文艺女款", "纯棉短袖T恤宽松",
                                        "蓝牙耳机降噪运动款", "手工皂天然植物精油"};
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    QSqlQuery trade(db);
    // Constant columns are written into the SQL: two lines, post fee 8, printstatus 1 so the order
    // starts marked, the express type and intime. That leaves 17 values to bind per order.
    trade.prepare(QStringLiteral(
        "insert into trades (tid, num, seller_nick, buyer_nick, pay_time, total_fee, post_fee, payment, status,"
        " receiver_name, receiver_state, receiver_city, receiver_district, receiver_address, receiver_zip,"
        " receiver_mobile, receiver_phone, buyer_message, seller_memo, printmoudle, intime, area_id, mgcell, faq,"
        " printstatus, prnum) values (?,2,?,?,?,?,8,?,'买家已付款',?,?,?,?,?,'310000',?,?,?,?,'圆通',"
        "'2024-06-01 10:00:00',?,'0',0,1,?)"));
    QSqlQuery line(db);
    line.prepare(QStringLiteral("insert into tradelist (tid, seller_nick, buyer_nick, title, price, num, status,"
                                " outer_iid, sku_properties_name, mgcell) values (?,?,?,?,?,1,'买家已付款',?,"
                                "'颜色分类:红色;尺码:L','0')"));
    for (int i = 0; i < orders; ++i) {
        const int r = i % 5;
        const QString tid = QString::number(3100000000000000LL + i * 7919LL);
        const QString buyer = QStringLiteral("买家%1号").arg(i);
        const double payment = 19.9 + (i % 50);
        // The area ids take ten suffixes, 10 to 19, exactly matching the ten kdarea rows made
        // below, so every printed order has a counter row. The last value, prnum, is different for
        // every order.
        const QVariantList values{tid, nickOf(i), buyer, QStringLiteral("2024-05-%1 10:00:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                                  payment + 8, payment, QStringLiteral("收件人%1").arg(i + 1),
                                  QString::fromUtf8(provinces[r]), QString::fromUtf8(cities[r]),
                                  QStringLiteral("第%1区").arg(i % 13 + 1),
                                  QStringLiteral("幸福路%1号%2幢%3单元%4室，请放门口快递柜")
                                      .arg(i % 500 + 1).arg(i % 20 + 1).arg(i % 4 + 1).arg(i % 900 + 101),
                                  QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
                                  QStringLiteral("0571-8%1").arg(i % 10000000, 7, 10, QLatin1Char('0')),
                                  i % 7 == 0 ? QStringLiteral("周末也可以送货，谢谢") : QString(),
                                  i % 11 == 0 ? QStringLiteral("送小样") : QString(),
                                  QStringLiteral("3301%1").arg(i % 10 + 10), QStringLiteral("YT%1").arg(i)};
        for (int v = 0; v < values.size(); ++v)
            trade.bindValue(v, values.at(v));
        exec(trade);
        // Each order gets two lines. The second line's item is the next one in the cycle, and the
        // prices are 9.9 and 19.9.
        for (int l = 0; l < 2; ++l) {
            const QVariantList lv{tid, nickOf(i), buyer, QString::fromUtf8(items[(r + l) % 5]), 9.9 + l * 10,
                                  QStringLiteral("C%1-%2").arg(r).arg(l)};
            for (int v = 0; v < lv.size(); ++v)
                line.bindValue(v, lv.at(v));
            exec(line);
        }
    }
    // One template row for the express type; its path matches the yto.fr3 file name that main
    // copies the sample template to.
    exec(QStringLiteral("insert into prmoudle (printmoudle, company_code, prnum, path) values ('圆通', 'YTO', 1, 'yto')"));
    for (int s = 0; s < Nicks.size(); ++s) {
        QSqlQuery profile(db);
        // arg(s) only completes the mobile number, so each shop's profile gets a different one.
        // The nick, sender name and sel are bound.
        profile.prepare(QStringLiteral("insert into sellerini (seller_nick, seller_name, seller_mobile, seller_unit,"
                                       " seller_address, seller_phone, seller_web, sel) values (?, ?, '1370000000%1',"
                                       " '小而美商行', '上海市浦东新区世纪大道1号', '021-50000000', 'shop.example.com', ?)")
                            .arg(s));
        profile.addBindValue(Nicks.at(s));
        profile.addBindValue(Senders.at(s));
        profile.addBindValue(s == 0); // the current shop is the first: the second's orders show whose sender prints
        exec(profile);
    }
    // One counter per district the orders use, each starting at 0. After a run their sum must
    // equal the order count.
    for (int d = 10; d < 20; ++d)
        exec(QStringLiteral("insert into kdarea (area_id, code, num) values ('3301%1', 'YTO', 0)").arg(d));
    if (!db.commit())
        fail(QStringLiteral("commit"));
}

// The orders back in the first queue, as the program shows it, before the next run.
void markAgain(DataHub &hub)
{
    // Undoes what a batch leaves behind: the print marks, the log rows and the district counters.
    // Each timed run therefore sees the same marked orders, and the final counts reflect one batch
    // only.
    exec(QStringLiteral("update trades set printstatus=1, alprintstatus=0, printtime=null"));
    exec(QStringLiteral("delete from tradeslog"));
    exec(QStringLiteral("update kdarea set num=0"));
    // The hub's table is reread after the SQL changes, and its current row is set back to the
    // first before the next batch.
    hub.MemTableEh1->refresh();
    hub.MemTableEh1->setCurrentRow(0);
}

void writeLogos()
{
    for (int s = 0; s < Nicks.size(); ++s) {
        // The two logos differ only in the circle's colour. Each is saved as the shop's nick plus
        // .jpeg in the data folder, where the baseline loads it from.
        QImage logo(300, 132, QImage::Format_RGB32);
        logo.fill(Qt::white);
        QPainter p(&logo);
        p.setBrush(s ? QColor(40, 40, 200) : QColor(200, 40, 40));
        p.drawEllipse(QRect(4, 4, 124, 124));
        p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 36));
        p.drawText(QRect(140, 0, 160, 132), Qt::AlignCenter, QStringLiteral("小而美"));
        p.end();
        if (!logo.save(Paths::file(Nicks.at(s) + QStringLiteral(".jpeg")), "JPEG"))
            fail(QStringLiteral("logo"));
    }
}

// Pages whose sender is not their order's shop: each page names its order ("订单号：" and the
// tid) and prints one sender's name.
int wrongSenders(const PreparedReport &report, const QHash<QString, QString> &nickOfTid)
{
    int wrong = 0;
    for (const PreparedPage &page : report.pages) {
        QString tid;
        QStringList senders;
        for (const PlacedItem &item : page.items) {
            // mid(4) drops the four-character prefix and leaves the tid.
            if (item.text.startsWith(QStringLiteral("订单号：")))
                tid = item.text.mid(4);
            else if (Senders.contains(item.text))
                senders << item.text;
        }
        // An unknown tid or a shop not in Nicks gives -1, and the page counts as wrong. A page
        // with no sender, more than one sender or another shop's sender also counts as wrong.
        const qsizetype shop = Nicks.indexOf(nickOfTid.value(tid));
        wrong += shop < 0 || senders != QStringList{Senders.at(shop)};
    }
    return wrong;
}

// --- baseline ------------------------------------------------------------------------------

// A text object of the template placed on the page.
struct Text
{
    // The rect is in report units and is already offset by the left margin and the band's top.
    QRectF rect;
    ReportTextStyle style;
    QColor colour;
    QString text;
};

// The page content straight from the data: the template's objects with their texts filled by
// plain substitution, drawn once per order.
double baseline(const QString &templateFile, const QString &pdf)
{
    // Timing starts before the template is loaded, so the figure includes parsing the template,
    // reading the data and writing the file.
    const auto start = Clock::now();
    ReportTemplate tpl;
    QString error;
    if (!tpl.load(templateFile, &error))
        fail(error);
    const ReportElement page = tpl.firstReportPage();
    QList<Text> texts;
    QRectF barcodeRect, logoRect;
    // Bands are stacked from the top margin: each band's objects shift down by the heights of the
    // bands before it.
    double bandTop = page.topMarginMm() * ReportUnitsPerMm;
    const double left = page.leftMarginMm() * ReportUnitsPerMm;
    // Only these two bands are drawn. If a band holds several barcode or picture objects, the last
    // one found sets the rect.
    for (const char *bandName : {"MasterData1", "child3"}) {
        const ReportElement band = tpl.findBand(QString::fromLatin1(bandName));
        for (const ReportElement &e : band.children()) {
            const QRectF r = e.rect().translated(left, bandTop);
            if (e.kind() == ReportElementKind::Text)
                texts.append({r, ReportTextStyle::of(e), e.fontColor(), e.text()});
            else if (e.kind() == ReportElementKind::Barcode)
                barcodeRect = r;
            else if (e.kind() == ReportElementKind::Picture)
                logoRect = r;
        }
        bandTop += band.height();
    }
    // Logos are loaded once per run and looked up by shop for each page.
    QHash<QString, QImage> logos;
    for (const QString &nick : Nicks)
        logos.insert(nick, QImage(Paths::file(nick + QStringLiteral(".jpeg"))));

    // Every order's lines as the item list prints them (title and sales properties).
    QHash<QString, QString> itemLists;
    {
        QHash<QString, int> totals;
        // Rows are read in id order, so each order's lines keep their insert order. Each line adds
        // a title/properties/quantity row ending in CRLF, and every order then gets a closing line
        // with the sum of its quantities; two lines of quantity 1, for example, give 2.
        QSqlQuery q(QStringLiteral("select tid, title, sku_properties_name, num from tradelist order by id"));
        while (q.next()) {
            const QString tid = q.value(0).toString();
            itemLists[tid] += q.value(1).toString() + QLatin1Char('/') + uweb::skuvalues(q.value(2).toString())
                              + QLatin1Char('/') + QChar(0x3000) + q.value(3).toString() + QStringLiteral("\r\n");
            totals[tid] += q.value(3).toInt();
        }
        for (auto it = totals.cbegin(); it != totals.cend(); ++it)
            itemLists[it.key()] += QStringLiteral("\r\n共计") + QString::number(it.value()) + QStringLiteral("件");
    }
    QHash<QString, QVariantMap> sellers;
    {
        // Builds one map per shop, keyed by seller_nick, from column name to value, so seller
        // fields resolve by column just like order fields.
        QSqlQuery q(QStringLiteral("select * from sellerini"));
        while (q.next())
            for (int c = 0; c < q.record().count(); ++c)
                sellers[q.value(QStringLiteral("seller_nick")).toString()].insert(q.record().fieldName(c), q.value(c));
    }
    // Matches a bracketed dataset name followed by a quoted alias. Group 1 selects the buyer or
    // seller dataset, and group 2 is the alias looked up in DataHub::aliases.
    static const QRegularExpression field(QStringLiteral("\\[(买家|掌柜)\\.\"([^\"]+)\"\\]"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

    QPdfWriter writer(pdf);
    writer.setResolution(Dpi);
    // The page size comes from the template's paper and has no margins, because the object rects
    // already include them.
    writer.setPageLayout(QPageLayout(QPageSize(page.paperSizeMm(), QPageSize::Millimeter), QPageLayout::Portrait,
                                     QMarginsF()));
    QPainter painter(&writer);
    // Coordinates are scaled by Dpi / 96, which is 6.25 at 600 dpi.
    painter.scale(Dpi / 96.0, Dpi / 96.0);
    int pages = 0;
    // Selects marked, not yet printed orders with mgcell '0' of the seeded express type, in id
    // order, one page each.
    QSqlQuery q(QStringLiteral("select * from trades where printstatus=true and alprintstatus=false and mgcell='0'"
                               " and printmoudle='圆通' order by id"));
    while (q.next()) {
        QVariantMap order;
        for (int c = 0; c < q.record().count(); ++c)
            order.insert(q.record().fieldName(c), q.value(c));
        // Every order after the first starts a new PDF page.
        if (pages++ > 0)
            writer.newPage();
        const QString tid = order.value(QStringLiteral("tid")).toString();
        const QString nick = order.value(QStringLiteral("seller_nick")).toString();
        // operator[] inserts an empty map for an unknown shop, whose seller fields then fill in as
        // empty text.
        const QVariantMap &seller = sellers[nick];
        for (const Text &t : std::as_const(texts)) {
            QString s = t.text;
            QRegularExpressionMatchIterator m = field.globalMatch(s);
            QString filled;
            qsizetype from = 0;
            // Text between matches is copied through unchanged. Each match is replaced by the
            // value of the column its alias names, and an alias with no column adds nothing.
            while (m.hasNext()) {
                const QRegularExpressionMatch hit = m.next();
                filled += s.mid(from, hit.capturedStart() - from);
                const QString dataset = hit.captured(1);
                for (const auto &[alias, column] : DataHub::aliases(dataset))
                    if (alias == hit.captured(2))
                        filled += (dataset == QStringLiteral("买家") ? order : seller).value(column).toString();
                from = hit.capturedEnd();
            }
            filled += s.mid(from);
            filled.replace(QStringLiteral("[清单列表]"), itemLists.value(tid));
            filled.replace(QStringLiteral("[Date]"), today);
            // Objects whose text fills to nothing are not drawn.
            if (filled.isEmpty())
                continue;
            painter.save();
            QFont font = t.style.font;
            // The font size is divided by the same factor the painter scales by, so text keeps its
            // template point size on the page; 10 pt, for example, is set as 1.6.
            font.setPointSizeF(font.pointSizeF() * 96.0 / Dpi);
            painter.setFont(font);
            painter.setPen(t.colour);
            // The clip keeps text inside its object's rect.
            painter.setClipRect(t.rect);
            painter.drawText(t.style.textRect(t.rect), t.style.flags, normalizeLineBreaks(filled));
            painter.restore();
        }
        // The Code 128 bars are stretched to fill the barcode rect minus a 14-unit strip at the
        // bottom, where the tid is printed. sx and sy map the symbol's own size onto that area.
        const ReportBarcodeSymbol symbol = encodeBarcode(QStringLiteral("bcCode128"), tid);
        const double textHeight = 14;
        const double sx = barcodeRect.width() / symbol.size.width();
        const double sy = (barcodeRect.height() - textHeight) / symbol.size.height();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (const QRectF &bar : symbol.bars)
            painter.drawRect(QRectF(barcodeRect.x() + bar.x() * sx, barcodeRect.y() + bar.y() * sy, bar.width() * sx,
                                    bar.height() * sy));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::black);
        QFont small(QStringLiteral("Arial"));
        small.setPointSizeF(8 * 96.0 / Dpi);
        painter.setFont(small);
        painter.drawText(QRectF(barcodeRect.left(), barcodeRect.bottom() - textHeight, barcodeRect.width(), textHeight),
                         Qt::AlignHCenter | Qt::AlignTop, tid);
        // The logo is scaled to fit its rect, keeping its aspect ratio, and is centred there.
        const QImage &logo = logos[nick];
        QSizeF size = logo.size();
        size.scale(logoRect.size(), Qt::KeepAspectRatio);
        QRectF target(logoRect.topLeft(), size);
        target.moveCenter(logoRect.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, logo);
    }
    // end() reports whether the PDF was written. A run that found no orders also fails here
    // instead of returning a time.
    if (!painter.end())
        fail(QStringLiteral("cannot write ") + pdf);
    if (pages == 0)
        fail(QStringLiteral("baseline: no orders"));
    return msSince(start);
}

} // namespace

int main(int argc, char **argv)
{
    // If no Qt platform is set, the offscreen one is used so the benchmark needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption ordersOption(QStringLiteral("orders"), QStringLiteral("Number of orders."),
                                          QStringLiteral("N"), QStringLiteral("500"));
    const QCommandLineOption keepOption(QStringLiteral("keep"), QStringLiteral("Leave both PDFs in this folder."),
                                        QStringLiteral("DIR"));
    parser.addOption(ordersOption);
    parser.addOption(keepOption);
    parser.addOption(bench::quickOption());
    parser.process(app);
    const bool quick = parser.isSet(QStringLiteral("quick"));
    // A quick run defaults to 20 orders unless --orders is given. The floor of 2 gives both shops
    // orders, and a non-numeric value becomes 0 and thus 2.
    const int orders = qMax(2, quick && !parser.isSet(ordersOption) ? 20 : parser.value(ordersOption).toInt());

    QTemporaryDir dir;
    // Only the PDFs go to the --keep folder; the database, logos and template always stay in the
    // temporary folder.
    const QString out = parser.isSet(keepOption) ? parser.value(keepOption) : dir.path();
    QDir().mkpath(out);
    Paths::setDataDir(dir.path());
    QString error;
    if (!Database::open(&error))
        fail(error);
    makeData(orders);
    writeLogos();
    // The tid-to-shop map is read once, before any run, and every page check uses it.
    QHash<QString, QString> nickOfTid;
    {
        QSqlQuery q(QStringLiteral("select tid, seller_nick from trades"));
        while (q.next())
            nickOfTid.insert(q.value(0).toString(), q.value(1).toString());
    }
    QDir().mkpath(Paths::templateDir());
    const QString templateFile = Paths::templateDir() + QStringLiteral("/yto.fr3");
    // The sample is copied under the file name that matches the template row's path.
    if (!QFile::copy(QStringLiteral(VANTOREL_SOURCE_DIR "/data/templates/waybill_sample.fr3"), templateFile))
        fail(QStringLiteral("template"));

    const QString basePdf = out + QStringLiteral("/baseline.pdf");
    const QString batchPdf = out + QStringLiteral("/batch.pdf");
    // The baseline takes the median of three runs, each rewriting the same PDF. It runs before any
    // batch, while every order is still unprinted and matches its query.
    const double base = medianMs(3, [] {}, [&] { baseline(templateFile, basePdf); });

    DataHub hub;
    // No preview and no dialog, so the batch runs without waiting for a user.
    hub.printOptions = [] {
        PrintOptions o;
        o.preview = false;
        o.dialog = false;
        o.kdlist = true;
        o.title = true;
        o.sku = true;
        return o;
    };
    int wrong = 0;
    // The print output is replaced: each batch's prepared report is checked for senders and then
    // written as a PDF to batchPdf. wrong holds the result of the last run only.
    hub.printOutput = [&](const PreparedReport &report, const ReportPrintRequest &) {
        wrong = wrongSenders(report, nickOfTid);
        ReportPrintResult result;
        result.printed = writeReportPdf(report, batchPdf, &result.error);
        result.file = batchPdf;
        return result;
    };
    // The hub's table is set to the first queue before any printing.
    if (!hub.MemTableEh1->setFilter(BaseFilters::ts1, &error))
        fail(error);
    BatchPrinter printer(hub, nullptr);
    bool printed = true;
    // markAgain runs before each of the three timed runs, the first included. printed stays true
    // only if all three batches succeed.
    const double batch = medianMs(3, [&hub] { markAgain(hub); }, [&] { printed = printer.waybillBatch({}) && printed; });

    // These counts reflect the last run only, since markAgain cleared the earlier ones. Each must
    // equal the order count.
    const int marked = uweb::getvalue(QStringLiteral("select count(*) from trades where alprintstatus")).toInt();
    const int logged = uweb::getvalue(QStringLiteral("select count(*) from tradeslog")).toInt();
    const int counted = uweb::getvalue(QStringLiteral("select sum(num) from kdarea")).toInt();
    if (!printed || marked != orders || logged != orders || counted != orders || wrong != 0)
        fail(QStringLiteral("the batch did not print and log every order with its shop's sender (%1 marked, %2 logged,"
                            " %3 counted, %4 pages with another sender)")
                 .arg(marked)
                 .arg(logged)
                 .arg(counted)
                 .arg(wrong));

    const double ratio = batch / base;
    std::printf("orders: %d of one express type and two shops, two lines each; PDF at %d dpi\n", orders, Dpi);
    std::printf("baseline: QPdfWriter + QPainter, same page content   %8.1f ms  (%6.2f ms/order, %lld KiB)\n", base,
                base / orders, QFileInfo(basePdf).size() / 1024);
    std::printf("waybillBatch: job, layout, PDF, marks, log, counter  %8.1f ms  (%6.2f ms/order, %lld KiB)\n",
                batch, batch / orders, QFileInfo(batchPdf).size() / 1024);
    std::printf("ratio %.2f (limit %.2f)\n", ratio, Limit);
    // The status is 0 within the limit or in a quick run, and 1 above the limit in a full run;
    // setup and check failures have already exited with 2.
    return bench::limitStatus(ratio <= Limit, quick);
}
