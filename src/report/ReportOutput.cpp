#include "report/ReportOutput.h"

#include "report/ReportPainter.h"
#include "report/ReportPdfText.h"
#include "report/ReportPreview.h"
#include "report/PrintQueue.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QScreen>
#include <QTemporaryDir>

#include <memory>

QPageLayout reportPageLayout(const PreparedPage &page)
{
    const QSizeF mm = page.paperSizeMm;
    const bool wide = mm.width() > mm.height();
    const QSizeF portrait = wide ? mm.transposed() : mm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

PrintQueue::Options reportMediaOptions(const PreparedPage &page)
{
    const QSizeF mm = page.paperSizeMm;
    const QPageSize own(mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    if (own.id() != QPageSize::Custom)
        return {{"media", own.key().toUtf8()}};
    // Office paper feeds upright: a wide report on it is turned, as the seller expects of A4.
    const QPageSize turned(mm.transposed(), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    if (turned.id() != QPageSize::Custom)
        return {{"media", turned.key().toUtf8()}, {"orientation-requested", "4"}};
    // A form goes as it was designed, width first: the form printer holds it that way.
    return {{"media", QStringLiteral("Custom.%1x%2mm").arg(mm.width()).arg(mm.height()).toUtf8()}};
}

namespace {

// The message of a print that stops for want of its printer; without a default printer it says
// where to choose one, and with no printer at all how to print to a PDF file instead.
QString stoppedPrinterError(const QString &name)
{
    if (!name.isEmpty())
        return PrintQueue::missingText(name);
    if (PrintQueue::anyQueue())
        return PrintQueue::missingText(name)
            + QStringLiteral("。\n请在 设置 → 常用设置 → 个性化选项 中选择打印机，或在系统中设置默认打印机。");
    return PrintQueue::missingText(name)
        + QStringLiteral("。\n要打印到PDF文件：在菜单 打印选项 中勾选 打印机对话框，打印时在对话框的打印机列表中选择"
                         " 打印到文件(PDF)。");
}

// Why a report gives no output: its error, or that it has no pages, with the warnings that say
// what was left out (a page that is not printed, say), since no box after a print will show them.
QString nothingToPrint(const PreparedReport &report)
{
    if (!report.error.isEmpty())
        return report.error;
    constexpr int named = 3;
    QString why = QStringLiteral("报表没有页面");
    if (!report.warnings.isEmpty())
        why += QStringLiteral("：") + report.warnings.mid(0, named).join(QStringLiteral("；"));
    return why;
}

} // namespace

bool paintReportOnPrinter(const PreparedReport &report, QPrinter &printer, QString *error)
{
    if (!report.error.isEmpty() || report.pages.isEmpty()) {
        if (error)
            *error = nothingToPrint(report);
        return false;
    }
    printer.setFullPage(true);
    printer.setPageLayout(reportPageLayout(report.pages.first()));
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("无法开始打印");
        return false;
    }
    // The preview draws through a picture engine: show the form picture there even when it is not
    // meant to go onto paper.
    ReportPaintOptions options;
    options.forceBackground = printer.paintEngine() && printer.paintEngine()->type() == QPaintEngine::Picture;
    for (int i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            // A printer takes a new paper size only between jobs; most reports keep one.
            const QPageLayout layout = reportPageLayout(report.pages[i]);
            if (!layout.isEquivalentTo(printer.pageLayout()))
                printer.setPageLayout(layout);
            if (!printer.newPage()) {
                if (error)
                    *error = QStringLiteral("打印新页面失败");
                painter.end();
                return false;
            }
        }
        paintReportPage(painter, report.pages[i], options);
    }
    return painter.end();
}

namespace {

// The named printer, or the default one for an empty name; null when there is no such printer.
QPrinterInfo findPrinter(const QString &name)
{
    const QPrinterInfo info = name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    if (info.isNull() || (!name.isEmpty() && info.printerName() != name))
        return QPrinterInfo();
    return info;
}

} // namespace

QString reportPrinterProblem(const QString &name)
{
    const QPrinterInfo info = findPrinter(name);
    return info.isNull() ? stoppedPrinterError(name) : PrintQueue::refusal(info.printerName());
}

namespace {

bool qtPrintDialog(QPrinter &printer, const QString &problem, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    if (!problem.isEmpty()) {
        dialog.setWindowTitle(problem + QStringLiteral("，请选择打印机"));
        // The title is the message: wide enough for the title bar to show it whole (with the
        // program's name the platform adds, the icon and the window buttons), within the screen.
        const QString shown = dialog.windowTitle() + QStringLiteral(" — ") + QGuiApplication::applicationDisplayName();
        const int titleBar = dialog.fontMetrics().horizontalAdvance(shown) + 120;
        const QSize hint = dialog.sizeHint();
        const int room = dialog.screen()->availableGeometry().width() - 16;
        dialog.resize(qMax(hint.width(), qMin(titleBar, room)), hint.height());
    }
    return dialog.exec() == QDialog::Accepted;
}

// The print system's options for the operator's choices in the print dialog.
PrintQueue::Options dialogOptions(const QPrinter &printer)
{
    PrintQueue::Options options;
    if (printer.copyCount() > 1) {
        options.emplaceBack("copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies())
            options.emplaceBack("multiple-document-handling", "separate-documents-collated-copies");
    }
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        options.emplaceBack("sides", "one-sided");
        break;
    case QPrinter::DuplexLongSide:
        options.emplaceBack("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        options.emplaceBack("sides", "two-sided-short-edge");
        break;
    case QPrinter::DuplexAuto:
        break; // the queue's own setting
    }
    return options;
}

// Hands the report to the print queue as one PDF job. It counts as printed only when the print
// system gave the job an id: a queue that rejects jobs, is stopped, or went away prints nothing.
ReportPrintResult sendToQueue(const PreparedReport &report, const QPrinter &printer, const QString &title)
{
    ReportPrintResult result;
    const QString name = printer.printerName();
    result.error = PrintQueue::refusal(name);
    if (!result.error.isEmpty())
        return result;
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        result.error = QStringLiteral("无法准备打印文件：%1").arg(folder.errorString());
        return result;
    }
    const QString pdf = folder.filePath(QStringLiteral("job.pdf"));
    if (!writeReportPdf(report, pdf, &result.error))
        return result;
    const PrintQueue::Job job =
        PrintQueue::submitPdf(name, pdf, title, reportMediaOptions(report.pages.first()) + dialogOptions(printer));
    result.error = job.error;
    result.jobId = job.id;
    result.printed = job.id > 0;
    return result;
}

// Prints on the requested printer, through the print dialog when asked.
ReportPrintResult printNow(const PreparedReport &report, const ReportPrintRequest &request, bool dialog,
                           QWidget *parent)
{
    ReportPrintResult result;
    const QPrinterInfo info = findPrinter(request.printerName);
    // The print dialog shows the problem in its title and lets the operator choose otherwise.
    const QString problem =
        info.isNull() ? PrintQueue::missingText(request.printerName) : PrintQueue::refusal(info.printerName());
    if (!problem.isEmpty() && !dialog) {
        result.error = info.isNull() ? stoppedPrinterError(request.printerName) : problem;
        return result;
    }
    // Without the requested printer the dialog starts from whatever Qt offers (another printer
    // or a file); the operator chooses.
    const auto printer = info.isNull() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                                       : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printer->setDocName(request.documentName);
    printer->setFullPage(true);
    if (!report.pages.isEmpty())
        printer->setPageLayout(reportPageLayout(report.pages.first()));
    if (dialog) {
        const bool chosen = request.choosePrinter ? request.choosePrinter(*printer, problem)
                                                  : qtPrintDialog(*printer, problem, parent);
        if (!chosen) {
            result.cancelled = true;
            return result;
        }
    }
    if (printer->outputFormat() == QPrinter::NativeFormat) {
        if (!report.error.isEmpty() || report.pages.isEmpty()) {
            result.error = nothingToPrint(report);
            return result;
        }
        return sendToQueue(report, *printer, request.documentName);
    }
    // A PDF chosen in the dialog is written by the program's own PDF writer, whose text maps the
    // ideographs right, so the file can be searched for a receiver like any other PDF it writes.
    const QString file = printer->outputFileName();
    if (file.isEmpty()) {
        result.error = QStringLiteral("没有指定PDF文件名");
        return result;
    }
    if (!writeReportPdf(report, file, &result.error))
        return result;
    result.printed = true;
    result.file = file;
    return result;
}

} // namespace

ReportPrintResult printPreparedReport(const PreparedReport &report, const ReportPrintRequest &request)
{
    ReportPrintResult result;
    result.warnings = report.warnings;
    if (!report.error.isEmpty()) {
        result.error = report.error;
        return result;
    }
    if (!request.preview) {
        result = printNow(report, request, request.showPrintDialog, request.parent);
        result.warnings = report.warnings;
        return result;
    }

    ReportPreviewDialog preview(report, request.parent);
    result.cancelled = true;
    QObject::connect(&preview, &ReportPreviewDialog::printRequested, &preview, [&] {
        const ReportPrintResult printed = printNow(report, request, true, &preview);
        if (printed.cancelled)
            return; // back to the preview
        result = printed;
        result.warnings = report.warnings;
        preview.accept();
    });
    preview.exec();
    return result;
}

ReportPrintResult printReport(const ReportTemplate &tpl, ReportDataProvider &provider,
                              const ReportPrintRequest &request, const ReportRunOptions &options)
{
    // Printing straight away needs the printer: check it before running the provider's hooks, so
    // that a wrong name or a queue that takes no jobs costs nothing.
    if (!request.preview && !request.showPrintDialog) {
        ReportPrintResult result;
        result.error = reportPrinterProblem(request.printerName);
        if (!result.error.isEmpty())
            return result;
    }
    const PreparedReport prepared = prepareReport(tpl, provider, options);
    ReportPrintResult result = printPreparedReport(prepared, request);
    if (result.printed)
        provider.reportPrinted();
    return result;
}

bool writeReportPdf(const PreparedReport &report, const QString &path, QString *error, bool withBackground)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!report.error.isEmpty() || report.pages.isEmpty())
        return fail(nothingToPrint(report));
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("vantorel"));
        writer.setPageLayout(reportPageLayout(report.pages.first()));
        QPainter painter;
        if (!painter.begin(&writer))
            return fail(QStringLiteral("无法写入 %1").arg(path));
        ReportPaintOptions options;
        options.forceBackground = withBackground;
        for (int i = 0; i < report.pages.size(); ++i) {
            if (i > 0) {
                writer.setPageLayout(reportPageLayout(report.pages[i]));
                writer.newPage();
            }
            paintReportPage(painter, report.pages[i], options);
        }
        if (!painter.end())
            return fail(QStringLiteral("无法写入 %1").arg(path));
    }
    // So that the text of the PDF finds the ideographs it shows (see ReportPdfText.h).
    repairPdfTextMapping(pdf);
    // Through a temporary file: a failed export leaves no half-written PDF.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        return fail(QStringLiteral("无法写入 %1：%2").arg(path, file.errorString()));
    return true;
}
