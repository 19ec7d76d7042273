#include "report/ReportOutput.h"

#include "report/ReportPainter.h"
#include "report/ReportPdfText.h"
#include "report/ReportPreview.h"

#include <QBuffer>

#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include <memory>

QPageLayout reportPageLayout(const PreparedPage &page)
{
    const QSizeF mm = page.paperSizeMm;
    const bool wide = mm.width() > mm.height();
    const QSizeF portrait = wide ? mm.transposed() : mm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

namespace {

QString printerError(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("系统中没有可用的打印机");
    return QStringLiteral("找不到打印机“%1”").arg(name);
}

// The message of a print that stops for want of its printer; with no printer at all it says how
// to print to a PDF file instead.
QString stoppedPrinterError(const QString &name)
{
    if (!name.isEmpty())
        return printerError(name);
    return printerError(name)
        + QStringLiteral("。\n要打印到PDF文件：在菜单 打印选项 中勾选 打印机对话框，打印时在对话框的打印机列表中选择"
                         " 打印到文件(PDF)。");
}

} // namespace

bool paintReportOnPrinter(const PreparedReport &report, QPrinter &printer, QString *error)
{
    if (!report.error.isEmpty()) {
        if (error)
            *error = report.error;
        return false;
    }
    if (report.pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("报表没有页面");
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

bool qtPrintDialog(QPrinter &printer, const QString &problem, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    if (!problem.isEmpty())
        dialog.setWindowTitle(problem + QStringLiteral("，请选择打印机"));
    return dialog.exec() == QDialog::Accepted;
}

// Prints on the requested printer, through the print dialog when asked.
ReportPrintResult printNow(const PreparedReport &report, const ReportPrintRequest &request, bool dialog,
                           QWidget *parent)
{
    ReportPrintResult result;
    const QPrinterInfo info = findPrinter(request.printerName);
    const QString problem = info.isNull() ? printerError(request.printerName) : QString();
    if (!problem.isEmpty() && !dialog) {
        result.error = stoppedPrinterError(request.printerName);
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
    QString error;
    if (!paintReportOnPrinter(report, *printer, &error)) {
        result.error = error;
        return result;
    }
    result.printed = true;
    if (printer->outputFormat() != QPrinter::NativeFormat)
        result.file = printer->outputFileName();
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
    // that a wrong name costs nothing.
    if (!request.preview && !request.showPrintDialog && findPrinter(request.printerName).isNull()) {
        ReportPrintResult result;
        result.error = stoppedPrinterError(request.printerName);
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
    if (!report.error.isEmpty())
        return fail(report.error);
    if (report.pages.isEmpty())
        return fail(QStringLiteral("报表没有页面"));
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
