#pragma once

#include "report/ReportLayout.h"

#include <QString>

class QWidget;
class QPrinter;

struct ReportPrintRequest
{
    QString printerName;          // empty: the system's default printer
    bool showPrintDialog = false; // let the operator confirm or change the printer first
    bool preview = false;         // show the preview; its print action prints
    QWidget *parent = nullptr;
    QString documentName = QStringLiteral("vantorel");
};

struct ReportPrintResult
{
    bool printed = false;   // really sent to a printer
    bool cancelled = false; // the operator closed a dialog without printing
    QString error;          // why nothing was printed (empty when printed or cancelled)
};

// Prints (or previews) a prepared report. The printer is looked up by name among the system's
// printers: an unknown name is an error and never falls back to another printer; with an empty name
// the default printer is used, and having no printer at all is an error. A preview closed without
// printing, a cancelled dialog and output the operator sent to a file do not count as printed.
ReportPrintResult printPreparedReport(const PreparedReport &report, const ReportPrintRequest &request);

// Prepares the template over the provider's data, prints or previews it as above and, only when
// it was really printed, tells the provider (ReportDataProvider::reportPrinted).
ReportPrintResult printReport(const ReportTemplate &tpl, ReportDataProvider &provider,
                              const ReportPrintRequest &request, const ReportRunOptions &options = {});

// Writes the report as PDF, one page per prepared page at its paper size. Non-printable background
// pictures are left out unless withBackground is set.
bool writeReportPdf(const PreparedReport &report, const QString &path, QString *error = nullptr,
                    bool withBackground = false);

// Paints every page onto a printer (or any QPrinter-based device) that is already set up.
bool paintReportOnPrinter(const PreparedReport &report, QPrinter &printer, QString *error = nullptr);
