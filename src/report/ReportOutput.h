#pragma once

#include "report/PrintQueue.h"
#include "report/ReportLayout.h"

#include <QString>
#include <QStringList>

#include <functional>

class QPageLayout;
class QWidget;
class QPrinter;

struct ReportPrintRequest
{
    QString printerName;          // empty: the system's default printer
    bool showPrintDialog = false; // let the operator confirm or change the printer first
    bool preview = false;         // show the preview; its print action prints through the dialog
    QWidget *parent = nullptr;
    QString documentName = QStringLiteral("vantorel");
    // The print dialog: lets the operator choose a printer or a file on printer, false when
    // cancelled. problem says why the requested printer is not offered (empty when it is).
    // Empty: Qt's print dialog, with the problem in its title.
    std::function<bool(QPrinter &printer, const QString &problem)> choosePrinter;
};

struct ReportPrintResult
{
    bool printed = false;   // output came out: a print queue took the job, or a file was written
    bool cancelled = false; // the operator closed a dialog or the preview without printing
    QString error;          // why nothing was printed (empty when printed or cancelled)
    QString file;           // the file written, when the output went to a file
    int jobId = 0;          // the print system's job, when the output went to a print queue
    QStringList warnings;   // the prepared report's warnings: texts that printed empty, and why
};

// Prints (or previews) a prepared report. The printer is looked up by name among the system's
// printers: an unknown name never falls back to another printer. Printing straight away, an
// unknown name, having no printer at all, or a queue that rejects jobs or is stopped is an
// error; with the print dialog the operator sees why and may pick another printer or a file.
// The preview needs no printer at all; its print action always goes through the print dialog
// and closes the preview once something was printed. A print queue gets the report as one PDF
// job on the report's own paper (reportMediaOptions) and it counts as printed only when the print
// system gave the job an id; a job sent to a file counts as printed (the file is written by
// writeReportPdf, like every PDF of the program); a cancelled dialog or a preview closed without
// printing does not.
ReportPrintResult printPreparedReport(const PreparedReport &report, const ReportPrintRequest &request);

// Prepares the template over the provider's data, prints or previews it as above and, only when
// it was really printed, tells the provider (ReportDataProvider::reportPrinted).
ReportPrintResult printReport(const ReportTemplate &tpl, ReportDataProvider &provider,
                              const ReportPrintRequest &request, const ReportRunOptions &options = {});

// The paper of a prepared page, without margins.
QPageLayout reportPageLayout(const PreparedPage &page);

// The page size a print queue gets for a prepared page: a standard paper by its name (turned for
// a wide report), any other form by its own width and height, unturned ("Custom.230x127mm").
PrintQueue::Options reportMediaOptions(const PreparedPage &page);

// Why printing straight away on the named printer (empty: the default) cannot start; empty when
// it can.
QString reportPrinterProblem(const QString &name);

// Writes the report as PDF, one page per prepared page at its paper size. Non-printable background
// pictures are left out unless withBackground is set. A report with an error is not written.
bool writeReportPdf(const PreparedReport &report, const QString &path, QString *error = nullptr,
                    bool withBackground = false);

// Paints every page onto a printer (or any QPrinter-based device) that is already set up.
bool paintReportOnPrinter(const PreparedReport &report, QPrinter &printer, QString *error = nullptr);
