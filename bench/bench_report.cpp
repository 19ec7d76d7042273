// Batch printing speed of the report engine: the sample waybill laid out for many orders and
// written as one PDF, against a raw baseline measured in the same run: plain QPainter drawing of the
// same texts, fonts, frames, barcode bars and pictures into a QPdfWriter, with everything it draws
// computed beforehand. Both are run with the shop logo handed over by the before-print hook and
// with the logo stored in the template (300 x 132 pixels). Prints both times and their ratio and
// exits with 1 when a ratio is above the limit; then times 96-dpi page images for reference, and
// damaged or extreme templates: each must end within a second, a template past the attribute
// bound must be refused within 10 ms, and the largest template the bounds take must load (exit
// status 2 otherwise), in about the XML reader's own time for its bytes (a limit, 1.5 times).
// bench_report [--orders N] [--template FILE] [--out DIR] [--limit R] [--rounds N] [--quick]
// (--out keeps the PDFs and the first page images there).

#include "BuildPaths.h"
#include "report/ReportBarcode.h"
#include "report/ReportLayout.h"
#include "report/ReportOutput.h"
#include "report/ReportPainter.h"

#include "BenchRun.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tuple>

namespace {

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Processor time of this thread, so that other work on a busy machine does not count; everything
// measured runs on this thread.
double millisecondsOf(const std::function<void()> &work)
{
    const double start = threadCpuMs();
    work();
    return threadCpuMs() - start;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QImage makeLogo()
{
    QImage logo(300, 132, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(QRect(4, 4, 124, 124));
    p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 36));
    p.drawText(QRect(140, 0, 160, 132), Qt::AlignCenter, QStringLiteral("小而美"));
    p.end();
    return logo;
}

// Orders as the program hands them over: one buyer row per order, the seller's profile and the item
// list per order; with logoFromHook, the shop logo is handed over for every waybill.
class BatchProvider : public MemoryDataProvider
{
public:
    BatchProvider(int orders, const QImage &logo, bool logoFromHook) : m_logo(logo), m_logoFromHook(logoFromHook)
    {
        static const char *const provinces[] = {"浙江省", "广东省", "江苏省", "四川省", "北京"};
        static const char *const cities[] = {"杭州市", "深圳市", "南京市", "成都市", "北京市"};
        QList<ReportRow> &buyers = datasets[QStringLiteral("买家")];
        buyers.reserve(orders);
        for (int i = 0; i < orders; ++i) {
            const int r = i % 5;
            buyers.append({{QStringLiteral("订单号"), QString::number(3100000000000000LL + i * 7919LL)},
                           {QStringLiteral("姓名"), QStringLiteral("收件人%1").arg(i + 1)},
                           {QStringLiteral("手机"), QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'))},
                           {QStringLiteral("电话"), QStringLiteral("0571-8%1").arg(i % 10000000, 7, 10, QLatin1Char('0'))},
                           {QStringLiteral("省"), QString::fromUtf8(provinces[r])},
                           {QStringLiteral("市"), QString::fromUtf8(cities[r])},
                           {QStringLiteral("区"), QStringLiteral("第%1区").arg(i % 13 + 1)},
                           {QStringLiteral("地址"), QStringLiteral("幸福路%1号%2幢%3单元%4室，请放门口快递柜")
                                                         .arg(i % 500 + 1).arg(i % 20 + 1).arg(i % 4 + 1).arg(i % 900 + 101)},
                           {QStringLiteral("邮编"), QStringLiteral("310000")},
                           {QStringLiteral("实付"), 19.9 + (i % 50)}});
        }
        datasets[QStringLiteral("掌柜")] = {{{QStringLiteral("姓名"), QStringLiteral("王掌柜")},
                                             {QStringLiteral("手机"), QStringLiteral("13700000007")},
                                             {QStringLiteral("单位"), QStringLiteral("小而美商行")},
                                             {QStringLiteral("详细地址"), QStringLiteral("上海市浦东新区世纪大道1号")},
                                             {QStringLiteral("电话"), QStringLiteral("021-50000000")},
                                             {QStringLiteral("网址"), QStringLiteral("shop.example.com")}}};
    }

    void masterRecord(const QString &, int index, const ReportRow &) override { m_index = index; }

    std::optional<QString> variable(const QString &name) override
    {
        if (name != QStringLiteral("清单列表"))
            return MemoryDataProvider::variable(name);
        const int lines = m_index % 4 + 1;
        QStringList out;
        for (int l = 0; l < lines; ++l)
            out.append(QStringLiteral("保温杯%1 颜色:红 规格:500ml　%2").arg(l + 1).arg(l % 3 + 1));
        out.append(QStringLiteral("共计%1件").arg(lines));
        return out.join(QStringLiteral("\r\n"));
    }

    void beforeObjectPrint(ReportObjectPrint &object, ReportBandSwitches &) override
    {
        if (m_logoFromHook && object.name == QStringLiteral("logo"))
            object.picture = m_logo;
    }

private:
    QImage m_logo;
    bool m_logoFromHook;
    int m_index = 0;
};

// One drawing operation of the baseline, with everything it needs worked out beforehand.
struct RawOp
{
    enum Kind { Text, Line, Picture, Bars, Fill } kind = Text;
    QRectF rect;
    QLineF line;
    QString text;
    int flags = 0;
    const QFont *font = nullptr;
    QColor color;
    QPen pen;
    QImage picture;
    QPainterPath bars;
};

struct RawPage
{
    QPageLayout layout;
    QList<RawOp> ops;
};

QPageLayout layoutOf(const PreparedPage &page)
{
    const QSizeF mm = page.paperSizeMm;
    const bool wide = mm.width() > mm.height();
    return QPageLayout(QPageSize(wide ? mm.transposed() : mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

// The finished pages as plain drawing operations: what a program drawing its waybills by hand would
// have ready before it starts painting.
QList<RawPage> rawPages(const PreparedReport &report, QHash<const ReportObjectStyle *, QFont> &fonts, int dpi)
{
    auto fontOf = [&](const ReportObjectStyle &style) -> const QFont * {
        auto it = fonts.find(&style);
        if (it == fonts.end()) {
            QFont f = style.text.font;
            f.setPointSizeF(f.pointSizeF() * 96.0 / dpi);
            it = fonts.insert(&style, f);
        }
        return &*it;
    };
    QList<RawPage> out;
    for (const PreparedPage &page : report.pages) {
        RawPage raw;
        raw.layout = layoutOf(page);
        for (const PlacedItem &item : page.items) {
            const ReportObjectStyle &style = *item.style;
            const QRectF r = item.rect;
            if (style.fill.isValid() && item.kind != ReportElementKind::Shape)
                raw.ops.append({RawOp::Fill, r, {}, {}, 0, nullptr, style.fill});
            switch (item.kind) {
            case ReportElementKind::Text:
                if (!item.text.isEmpty())
                    raw.ops.append({RawOp::Text, style.text.textRect(r), {}, normalizeLineBreaks(item.text),
                                    style.text.flags, fontOf(style), style.fontColor});
                break;
            case ReportElementKind::Picture:
                if (!item.picture.isNull()) {
                    QSizeF size = item.picture.size();
                    size.scale(r.size(), Qt::KeepAspectRatio);
                    QRectF target(r.topLeft(), size);
                    target.moveCenter(r.center());
                    RawOp op{RawOp::Picture, target};
                    op.picture = item.picture;
                    raw.ops.append(op);
                }
                break;
            case ReportElementKind::Line:
                raw.ops.append({RawOp::Line, {}, QLineF(r.topLeft(), r.topLeft() + QPointF(r.width(), r.height())), {},
                                0, nullptr, {}, style.pen});
                break;
            case ReportElementKind::Barcode: {
                const ReportBarcodeSymbol symbol = encodeBarcode(style.barType, item.text);
                if (!symbol.ok)
                    break;
                const double textHeight = qMin(r.height() / 2, style.text.neededHeight(item.text, r.width()) - 2 * style.text.gapY);
                const double sx = r.width() / symbol.size.width();
                const double sy = (r.height() - textHeight) / symbol.size.height();
                RawOp op{RawOp::Bars};
                for (const QRectF &bar : symbol.bars)
                    op.bars.addRect(QRectF(r.left() + bar.x() * sx, r.top() + bar.y() * sy, bar.width() * sx, bar.height() * sy));
                raw.ops.append(op);
                raw.ops.append({RawOp::Text, QRectF(r.left(), r.bottom() - textHeight, r.width(), textHeight), {}, item.text,
                                int(Qt::AlignHCenter | Qt::AlignTop), fontOf(style), Qt::black});
                break;
            }
            default:
                break;
            }
            if (style.frameLines && item.kind != ReportElementKind::Line && item.kind != ReportElementKind::Shape) {
                const int typ = style.frameLines;
                const QLineF sides[] = {{r.topLeft(), r.bottomLeft()}, {r.topRight(), r.bottomRight()},
                                        {r.topLeft(), r.topRight()}, {r.bottomLeft(), r.bottomRight()}};
                for (int side = 0; side < 4; ++side)
                    if (typ & (1 << side))
                        raw.ops.append({RawOp::Line, {}, sides[side], {}, 0, nullptr, {}, style.pen});
            }
        }
        out.append(raw);
    }
    return out;
}

bool writeRawPdf(const QList<RawPage> &pages, const QString &path)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(600);
    writer.setPageLayout(pages.first().layout);
    QPainter p;
    if (!p.begin(&writer))
        return false;
    const double scale = writer.logicalDpiX() / 96.0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(pages[i].layout);
            writer.newPage();
        }
        p.save();
        p.scale(scale, scale);
        p.setRenderHint(QPainter::Antialiasing);
        for (const RawOp &op : pages[i].ops) {
            switch (op.kind) {
            case RawOp::Text:
                p.setFont(*op.font);
                p.setPen(op.color);
                p.drawText(op.rect, op.flags, op.text);
                break;
            case RawOp::Line:
                p.setPen(op.pen);
                p.drawLine(op.line);
                break;
            case RawOp::Picture:
                p.drawImage(op.rect, op.picture);
                break;
            case RawOp::Bars:
                p.fillPath(op.bars, Qt::black);
                break;
            case RawOp::Fill:
                p.fillRect(op.rect, op.color);
                break;
            }
        }
        p.restore();
    }
    if (!p.end())
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

// Pictures in a PDF that Qt wrote: image objects, not counting the transparency masks of others.
int pictureObjects(const QString &pdf)
{
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = f.readAll();
    int masks = 0;
    for (qsizetype at = data.indexOf("/SMask "); at >= 0; at = data.indexOf("/SMask ", at + 1))
        masks += at + 7 < data.size() && data[at + 7] >= '0' && data[at + 7] <= '9';
    return int(data.count("/Subtype /Image")) - masks;
}

// A waybill-like template: one data band of 200 units over 买家 with one memo; the given attributes
// go onto the page, the band and the memo.
QByteArray extremeTemplate(const QString &page, const QString &band, const QString &memo)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport><TfrxReportPage Name=\"Page1\" "
                          "PaperWidth=\"230\" %1><TfrxMasterData Name=\"MasterData1\" Width=\"860\" %2>"
                          "<TfrxMemoView Name=\"memo1\" Top=\"10\" Width=\"400\" Height=\"40\" %3/>"
                          "</TfrxMasterData></TfrxReportPage></TfrxReport>")
        .arg(page.isEmpty() ? QStringLiteral("PaperHeight=\"127\"") : page, band,
             memo.contains(QLatin1String("Left=")) ? memo : memo + QStringLiteral(" Left=\"10\""))
        .toUtf8();
}

// Report pages P1 to Pn, each with a title band showing the next page through `fan` subreports.
QByteArray subreportChain(int pages, int fan)
{
    QByteArray out = "<TfrxReport>";
    for (int i = 1; i <= pages; ++i) {
        out += "<TfrxReportPage Name=\"P" + QByteArray::number(i) + "\"><TfrxReportTitle Name=\"T" + QByteArray::number(i)
               + "\" Height=\"20\" Width=\"300\">";
        for (int k = 0; i < pages && k < fan; ++k)
            out += "<TfrxSubreport Name=\"S" + QByteArray::number(i) + "_" + QByteArray::number(k)
                   + "\" Width=\"100\" Height=\"20\" Page=\"P" + QByteArray::number(i + 1) + "\"/>";
        out += "</TfrxReportTitle></TfrxReportPage>";
    }
    return out + "</TfrxReport>";
}

// A template past a bound is refused within this much processor time.
constexpr double RefuseMs = 10;

// Damaged and extreme templates over the batch's data: each must end (printed, or refused with the
// object named) within a second; false when one does not. Also an element of 50,000 attributes,
// which the bound must refuse at once, and the largest template the bounds take, read against the
// time the XML reader itself takes for the same bytes (*withinLimit false above 1.5 times).
bool extremeTemplates(int orders, int rounds, bool *withinLimit)
{
    struct Case
    {
        const char *name;
        QByteArray data;
        QString bigVariable; // the item list, for a stretched text
    };
    const QString band = QStringLiteral("Height=\"200\" DataSetName=\"买家\"");
    const QList<Case> cases{
        {"width %2147483647d", extremeTemplate({}, band,
                                                QStringLiteral("DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2147483647d\" "
                                                               "Text=\"[买家.&quot;实付&quot;]\""))},
        {"precision %999999999.9f", extremeTemplate({}, band,
                                                     QStringLiteral("DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%999999999.9f\" "
                                                                    "Text=\"[买家.&quot;实付&quot;]\""))},
        {"RowCount without dataset", extremeTemplate({}, QStringLiteral("Height=\"20\" RowCount=\"2147483647\""), {})},
        {"repeating band of height 0", extremeTemplate({}, QStringLiteral("Height=\"0\" DataSetName=\"买家\""), {})},
        {"child band naming itself", extremeTemplate({}, band + QStringLiteral(" Child=\"MasterData1\""), {})},
        {"paper of 100 m", extremeTemplate(QStringLiteral("PaperHeight=\"100000\""), band, {})},
        {"Left=\"1e30\"", extremeTemplate({}, band, QStringLiteral("Left=\"1e30\""))},
        {"Font.Height=\"NaN\"", extremeTemplate({}, band, QStringLiteral("Font.Height=\"NaN\""))},
        {"UTF-8 declared as gbk",
         extremeTemplate({}, band, {}).replace("encoding=\"utf-8\"", "encoding=\"gbk\"")},
        {"10 MB text in the template",
         extremeTemplate({}, QStringLiteral("Height=\"20\" RowCount=\"1\" Stretched=\"True\""),
                         QStringLiteral("StretchMode=\"smActualHeight\" Text=\"%1\"")
                             .arg(QStringLiteral("保温杯 颜色:红 规格:500ml 1 件&#13;&#10;").repeated(10 * 1024 * 1024 / 60)))},
        {"5 MB text from the data",
         extremeTemplate({}, QStringLiteral("Height=\"20\" RowCount=\"1\" Stretched=\"True\""),
                         QStringLiteral("StretchMode=\"smActualHeight\" Text=\"[大段文字]\"")),
         QStringLiteral("保温杯 颜色:红 规格:500ml 1 件\r\n").repeated(5 * 1024 * 1024 / 44)},
        {"subreports 5,000 pages deep", subreportChain(5000, 1)},
        {"two subreports, 22 deep", subreportChain(23, 2)},
        {"1,000 rows of 1,000 rows",
         "<TfrxReport><TfrxReportPage Name=\"P1\"><TfrxMasterData Name=\"M1\" Height=\"1\" Width=\"300\" "
         "RowCount=\"1000\"><TfrxSubreport Name=\"S\" Width=\"100\" Height=\"1\" Page=\"P2\"/></TfrxMasterData>"
         "</TfrxReportPage><TfrxReportPage Name=\"P2\"><TfrxMasterData Name=\"M2\" Height=\"1\" Width=\"300\" "
         "RowCount=\"1000\"/></TfrxReportPage></TfrxReport>"},
    };
    bool ok = true;
    std::printf("extreme templates (%d orders; each must end within 1000 ms)\n", orders);
    for (const Case &c : cases) {
        BatchProvider provider(orders, QImage(), false);
        provider.variables.insert(QStringLiteral("大段文字"), c.bigVariable);
        QString outcome;
        const double ms = millisecondsOf([&] {
            ReportTemplate tpl;
            QString error;
            if (!tpl.loadFromData(c.data, &error)) {
                outcome = QStringLiteral("refused: ") + error;
                return;
            }
            const PreparedReport report = prepareReport(tpl, provider);
            outcome = report.error.isEmpty() ? QStringLiteral("%1 pages").arg(report.pages.size())
                                             : QStringLiteral("refused: ") + report.error;
        });
        const bool fast = ms <= 1000;
        ok = ok && fast;
        std::printf("  %-28s %8.1f ms  peak RSS %6.1f MiB  %s%s\n", c.name, ms, peakMiB(), qPrintable(outcome.left(90)),
                    fast ? "" : "  TOO SLOW");
    }

    // Past the bound of 1,000 attributes on one element: refused as soon as the count passes it.
    QByteArray many("<TfrxReport><TfrxReportPage Name=\"Page1\"><TfrxMemoView Name=\"memo1\"");
    for (int i = 0; i < 50000; ++i)
        many += " A" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + '"';
    many += "/></TfrxReportPage></TfrxReport>";
    QString refusal;
    const double refuse = millisecondsOf([&] {
        ReportTemplate tpl;
        if (tpl.loadFromData(many, &refusal))
            refusal.clear();
    });
    const bool refused = !refusal.isEmpty() && refuse <= RefuseMs;
    ok = ok && refused;
    std::printf("  %-28s %8.2f ms  %s%s\n", "50,000 attributes", refuse,
                qPrintable(refusal.isEmpty() ? QStringLiteral("NOT REFUSED") : QStringLiteral("refused: ") + refusal.left(60)),
                refused || refusal.isEmpty() ? "" : "  TOO SLOW");

    // The largest template the bounds take: elements of 1,000 attributes up to 500,000 nodes in
    // all. Reading it must stay linear: about the XML reader's own time for the same bytes.
    QByteArray largest("<TfrxReport><TfrxReportPage Name=\"Page1\">");
    for (int memo = 0; memo < 499; ++memo) {
        largest += "<TfrxMemoView Name=\"memo" + QByteArray::number(memo) + '"';
        for (int i = 1; i < 1000; ++i)
            largest += " A" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + '"';
        largest += "/>";
    }
    largest += "</TfrxReportPage></TfrxReport>";
    double reader = 1e300, load = 1e300;
    QString error;
    const auto readOnly = [&] {
        reader = qMin(reader, millisecondsOf([&] {
                          QXmlStreamReader xml(largest);
                          xml.setNamespaceProcessing(false);
                          while (!xml.atEnd())
                              xml.readNext();
                      }));
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2)
            readOnly();
        load = qMin(load, millisecondsOf([&] {
                        ReportTemplate tpl;
                        if (tpl.loadFromData(largest, &error))
                            error.clear();
                        else if (error.isEmpty())
                            error = QStringLiteral("not loaded");
                    }));
        if (round % 2 == 0)
            readOnly();
    }
    const double ratio = load / reader;
    const bool linear = error.isEmpty() && ratio <= 1.5;
    if (!error.isEmpty())
        ok = false; // the bounds must take it
    std::printf("  %-28s %8.1f ms  XML reader alone %8.1f ms  ratio %.2f%s\n", "499 x 1,000 attributes", load, reader,
                ratio, !error.isEmpty() ? qPrintable(QStringLiteral("  NOT LOADED: ") + error) : linear ? "" : "  ABOVE 1.5");
    *withinLimit = *withinLimit && linear;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Report engine batch printing benchmark"));
    cli.addHelpOption();
    cli.addOption({QStringLiteral("orders"), QStringLiteral("Number of orders (waybills)."), QStringLiteral("n"),
                   QStringLiteral("500")});
    cli.addOption({QStringLiteral("template"), QStringLiteral("Template file."), QStringLiteral("file"),
                   QStringLiteral(VANTOREL_SOURCE_DIR "/data/templates/waybill_sample.fr3")});
    cli.addOption({QStringLiteral("out"), QStringLiteral("Keep the PDFs and the first page images here."),
                   QStringLiteral("dir")});
    cli.addOption({QStringLiteral("limit"), QStringLiteral("Highest accepted ratio of engine to baseline time."),
                   QStringLiteral("ratio"), QStringLiteral("1.3")});
    cli.addOption({QStringLiteral("rounds"), QStringLiteral("Runs of each; the median counts."), QStringLiteral("n"),
                   QStringLiteral("7")});
    cli.addOption(bench::quickOption());
    cli.process(app);
    const bool quick = cli.isSet(QStringLiteral("quick"));
    const int orders = qMax(1, quick && !cli.isSet(QStringLiteral("orders")) ? 20 : cli.value(QStringLiteral("orders")).toInt());
    const int rounds = qMax(1, quick && !cli.isSet(QStringLiteral("rounds")) ? 1 : cli.value(QStringLiteral("rounds")).toInt());
    const double limit = cli.value(QStringLiteral("limit")).toDouble();
    const QString templatePath = cli.value(QStringLiteral("template"));

    QTemporaryDir tmp;
    const QString outDir = cli.isSet(QStringLiteral("out")) ? cli.value(QStringLiteral("out")) : tmp.path();
    QDir().mkpath(outDir);
    std::printf("orders: %d, template: %s, median of %d rounds, limit %.2f\n", orders, qPrintable(templatePath), rounds,
                limit);

    const QImage logo = makeLogo();
    bool withinLimit = true;
    PreparedReport lastReport;
    for (const bool logoFromHook : {true, false}) {
        const char *scenario = logoFromHook ? "logo from the hook" : "logo in the template";
        ReportTemplate tpl;
        QString error;
        if (!tpl.load(templatePath, &error)) {
            std::fprintf(stderr, "cannot load the template: %s\n", qPrintable(error));
            return 1;
        }
        if (!logoFromHook) {
            ReportElement picture = tpl.findObject(QStringLiteral("logo"));
            if (picture.kind() != ReportElementKind::Picture) {
                std::fprintf(stderr, "the template has no picture \"logo\"\n");
                return 1;
            }
            picture.setPicture(logo);
            // As a file saved by the designer holds it: the picture is decoded from the template.
            if (!tpl.loadFromData(tpl.toData(), &error)) {
                std::fprintf(stderr, "the template with its logo does not load: %s\n", qPrintable(error));
                return 1;
            }
        }
        const QString enginePdf = QStringLiteral("%1/engine-%2.pdf").arg(outDir, logoFromHook ? "hook" : "template");
        const QString rawPdf = QStringLiteral("%1/raw-%2.pdf").arg(outDir, logoFromHook ? "hook" : "template");
        const auto runEngine = [&] {
            BatchProvider provider(orders, logo, logoFromHook);
            PreparedReport report;
            double layout = 0;
            const double total = millisecondsOf([&] {
                layout = millisecondsOf([&] { report = prepareReport(tpl, provider); });
                if (!writeReportPdf(report, enginePdf, &error)) {
                    std::fprintf(stderr, "PDF failed: %s\n", qPrintable(error));
                    std::exit(1);
                }
            });
            return std::make_tuple(total, layout, report);
        };
        // A first run, not counted, warms the font caches for both sides and gives the baseline
        // its pages.
        lastReport = std::get<2>(runEngine());
        QHash<const ReportObjectStyle *, QFont> fonts;
        const QList<RawPage> pages = rawPages(lastReport, fonts, 600);
        const auto runRaw = [&] {
            return millisecondsOf([&] {
                if (!writeRawPdf(pages, rawPdf)) {
                    std::fprintf(stderr, "raw PDF failed\n");
                    std::exit(1);
                }
            });
        };
        // Each round times both, one right after the other, taking turns at going first; the ratio
        // of a pair is little moved by other work on the machine, and the median pair counts.
        QList<double> engineTimes, layoutTimes, rawTimes, ratios;
        for (int round = 0; round < rounds; ++round) {
            double raw = 0;
            if (round % 2)
                raw = runRaw();
            const auto [engine, layout, report] = runEngine();
            if (round % 2 == 0)
                raw = runRaw();
            engineTimes.append(engine);
            layoutTimes.append(layout);
            rawTimes.append(raw);
            ratios.append(engine / raw);
        }
        const double ratio = median(ratios);
        std::printf("%-22s %lld pages  engine %8.1f ms (layout %6.1f)  raw QPainter %8.1f ms  ratio %.2f%s\n", scenario,
                    qlonglong(lastReport.pages.size()), median(engineTimes), median(layoutTimes), median(rawTimes), ratio,
                    ratio > limit ? "  ABOVE THE LIMIT" : "");
        std::printf("%-22s PDF %lld KiB, pictures in it: %d (raw: %lld KiB, %d)\n", "",
                    QFileInfo(enginePdf).size() / 1024, pictureObjects(enginePdf), QFileInfo(rawPdf).size() / 1024,
                    pictureObjects(rawPdf));
        std::fflush(stdout);
        withinLimit = withinLimit && ratio <= limit;
    }
    std::printf("peak RSS %.1f MiB\n", peakMiB());

    // Page images, for reference.
    for (const bool background : {false, true}) {
        ReportPaintOptions options;
        options.forceBackground = background;
        qint64 checksum = 0;
        const double ms = millisecondsOf([&] {
            for (int i = 0; i < lastReport.pages.size(); ++i) {
                const QImage img = renderReportPage(lastReport.pages[i], 96, options);
                checksum += img.pixel(img.width() / 2, img.height() / 2) & 0xff;
                if (i < 3 && cli.isSet(QStringLiteral("out")))
                    img.save(QStringLiteral("%1/page%2%3.png").arg(outDir).arg(i + 1).arg(background ? "-form" : ""));
            }
        });
        std::printf("96-dpi images%-9s %8.1f ms  %.3f ms/page  (%lld)\n", background ? " with form" : "", ms,
                    ms / qMax<qsizetype>(1, lastReport.pages.size()), checksum);
    }
    std::printf("peak RSS %.1f MiB\n", peakMiB());
    if (!extremeTemplates(orders, quick ? 1 : 3, &withinLimit))
        return 2;
    return bench::limitStatus(withinLimit, quick);
}
