#include "report/ReportOutput.h"

#include "report/ReportPainter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

QPageLayout layoutFor(const PreparedPage &page)
{
    const QSizeF mm = page.paperSizeMm;
    const bool wide = mm.width() > mm.height();
    const QSizeF portrait = wide ? mm.transposed() : mm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

QString printerError(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("系统中没有可用的打印机");
    return QStringLiteral("找不到打印机“%1”").arg(name);
}

} // namespace

bool paintReportOnPrinter(const PreparedReport &report, QPrinter &printer, QString *error)
{
    if (report.pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("报表没有页面");
        return false;
    }
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(report.pages.first()));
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
            printer.setPageLayout(layoutFor(report.pages[i]));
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

ReportPrintResult printPreparedReport(const PreparedReport &report, const ReportPrintRequest &request)
{
    ReportPrintResult result;
    const QPrinterInfo info = request.printerName.isEmpty() ? QPrinterInfo::defaultPrinter()
                                                            : QPrinterInfo::printerInfo(request.printerName);
    if (info.isNull() || (!request.printerName.isEmpty() && info.printerName() != request.printerName)) {
        result.error = printerError(request.printerName);
        return result;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(request.documentName);
    printer.setFullPage(true);
    if (!report.pages.isEmpty())
        printer.setPageLayout(layoutFor(report.pages.first()));

    if (request.preview) {
        QPrintPreviewDialog dialog(&printer, request.parent);
        dialog.setWindowTitle(QStringLiteral("打印预览"));
        QString paintError;
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&](QPrinter *p) { paintReportOnPrinter(report, *p, &paintError); });
        // The dialog accepts only after its print action has printed.
        if (dialog.exec() != QDialog::Accepted) {
            result.cancelled = true;
            return result;
        }
        if (!paintError.isEmpty()) {
            result.error = paintError;
            return result;
        }
        result.printed = printer.outputFormat() == QPrinter::NativeFormat;
        return result;
    }

    if (request.showPrintDialog) {
        QPrintDialog dialog(&printer, request.parent);
        if (dialog.exec() != QDialog::Accepted) {
            result.cancelled = true;
            return result;
        }
    }
    QString error;
    if (!paintReportOnPrinter(report, printer, &error)) {
        result.error = error;
        return result;
    }
    result.printed = printer.outputFormat() == QPrinter::NativeFormat;
    return result;
}

ReportPrintResult printReport(const ReportTemplate &tpl, ReportDataProvider &provider,
                              const ReportPrintRequest &request, const ReportRunOptions &options)
{
    // Check the printer before running the provider's hooks, so that a wrong name costs nothing.
    if (!request.printerName.isEmpty() || !request.showPrintDialog) {
        const QPrinterInfo info = request.printerName.isEmpty() ? QPrinterInfo::defaultPrinter()
                                                                : QPrinterInfo::printerInfo(request.printerName);
        if (info.isNull()) {
            ReportPrintResult result;
            result.error = printerError(request.printerName);
            return result;
        }
    }
    const PreparedReport prepared = prepareReport(tpl, provider, options);
    ReportPrintResult result = printPreparedReport(prepared, request);
    if (result.printed)
        provider.reportPrinted();
    return result;
}

bool writeReportPdf(const PreparedReport &report, const QString &path, QString *error, bool withBackground)
{
    if (report.pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("报表没有页面");
        return false;
    }
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("vantorel"));
    writer.setPageLayout(layoutFor(report.pages.first()));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("无法写入 %1").arg(path);
        return false;
    }
    ReportPaintOptions options;
    options.forceBackground = withBackground;
    for (int i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(layoutFor(report.pages[i]));
            writer.newPage();
        }
        paintReportPage(painter, report.pages[i], options);
    }
    if (!painter.end()) {
        if (error)
            *error = QStringLiteral("无法写入 %1").arg(path);
        return false;
    }
    return true;
}
