// Batch printing speed of the report engine: the sample waybill laid out for many orders, then
// painted into a PDF and into 96-dpi page images, with the time per page and the peak memory of
// each step. Run by hand: bench_report [--orders N] [--template FILE] [--out DIR]
// (--out also keeps the PDF and the first page images there).

#include "report/ReportLayout.h"
#include "BuildPaths.h"
#include "report/ReportOutput.h"
#include "report/ReportPainter.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

struct Step
{
    const char *name;
    Clock::time_point start = Clock::now();
    void done(int pages, const QString &note = QString()) const
    {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("%-28s %9.1f ms total  %7.3f ms/page  peak RSS %7.1f MiB  %s\n", name, ms,
                    pages > 0 ? ms / pages : 0.0, peakMiB(), qPrintable(note));
        std::fflush(stdout);
    }
};

// Orders as the program hands them over: one buyer row per order, the seller's profile, the item
// list per order and a shop logo on every waybill.
class BatchProvider : public MemoryDataProvider
{
public:
    explicit BatchProvider(int orders)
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
        m_logo = QImage(300, 132, QImage::Format_ARGB32);
        m_logo.fill(Qt::transparent);
        QPainter p(&m_logo);
        p.setBrush(QColor(200, 40, 40));
        p.drawEllipse(QRect(4, 4, 124, 124));
        p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 36));
        p.drawText(QRect(140, 0, 160, 132), Qt::AlignCenter, QStringLiteral("小而美"));
        p.end();
    }

    void masterRecord(const QString &, int index, const ReportRow &) override { m_index = index; }

    std::optional<QString> variable(const QString &name) override
    {
        if (name != QStringLiteral("清单列表"))
            return std::nullopt;
        const int lines = m_index % 4 + 1;
        QStringList out;
        for (int l = 0; l < lines; ++l)
            out.append(QStringLiteral("保温杯%1 颜色:红 规格:500ml　%2").arg(l + 1).arg(l % 3 + 1));
        out.append(QStringLiteral("共计%1件").arg(lines));
        return out.join(QStringLiteral("\r\n"));
    }

    void beforeObjectPrint(ReportObjectPrint &object, ReportBandSwitches &) override
    {
        if (object.name == QStringLiteral("logo"))
            object.picture = m_logo;
    }

private:
    QImage m_logo;
    int m_index = 0;
};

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
                   QStringLiteral("1000")});
    cli.addOption({QStringLiteral("template"), QStringLiteral("Template file."), QStringLiteral("file"),
                   QStringLiteral(VANTOREL_SOURCE_DIR "/data/templates/waybill_sample.fr3")});
    cli.addOption({QStringLiteral("out"), QStringLiteral("Keep the PDF and the first page images here."),
                   QStringLiteral("dir")});
    cli.process(app);
    const int orders = qMax(1, cli.value(QStringLiteral("orders")).toInt());

    std::printf("orders: %d, template: %s, start peak RSS %.1f MiB\n", orders,
                qPrintable(cli.value(QStringLiteral("template"))), peakMiB());

    ReportTemplate tpl;
    QString error;
    {
        Step step{"load template"};
        if (!tpl.load(cli.value(QStringLiteral("template")), &error)) {
            std::fprintf(stderr, "cannot load the template: %s\n", qPrintable(error));
            return 1;
        }
        step.done(0);
    }

    BatchProvider provider(orders);
    PreparedReport report;
    {
        Step step{"layout"};
        report = prepareReport(tpl, provider);
        step.done(int(report.pages.size()), QStringLiteral("%1 pages").arg(report.pages.size()));
    }
    const int pages = int(report.pages.size());

    QTemporaryDir tmp;
    const QString outDir = cli.isSet(QStringLiteral("out")) ? cli.value(QStringLiteral("out")) : tmp.path();
    QDir().mkpath(outDir);
    {
        const QString pdf = outDir + QStringLiteral("/waybills.pdf");
        Step step{"PDF"};
        if (!writeReportPdf(report, pdf, &error)) {
            std::fprintf(stderr, "PDF failed: %s\n", qPrintable(error));
            return 1;
        }
        step.done(pages, QStringLiteral("%1 KiB").arg(QFileInfo(pdf).size() / 1024));
    }

    const auto images = [&](const char *name, bool background) {
        ReportPaintOptions options;
        options.forceBackground = background;
        Step step{name};
        qint64 checksum = 0;
        for (int i = 0; i < pages; ++i) {
            const QImage img = renderReportPage(report.pages[i], 96, options);
            checksum += img.pixel(img.width() / 2, img.height() / 2) & 0xff;
            if (i < 3 && cli.isSet(QStringLiteral("out")))
                img.save(QStringLiteral("%1/page%2%3.png").arg(outDir).arg(i + 1).arg(background ? "-form" : ""));
        }
        step.done(pages, QStringLiteral("(%1)").arg(checksum));
    };
    images("96-dpi images", false);
    images("96-dpi images with form", true);
    return 0;
}
