#pragma once

#include "report/ReportDataProvider.h"
#include "report/ReportTemplate.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

// One object placed on an output page. Geometry is in report units (1/96 inch) from the paper's
// top-left corner, margins included.
struct PlacedItem
{
    ReportElementKind kind = ReportElementKind::Other;
    QString name;
    QString bandName;
    QRectF rect;
    QString text;   // text objects: the printed text; barcodes: the encoded data
    QImage picture; // pictures: the picture as the before-print hook left it
    ReportElement source; // style (font, frame, colours, alignment) in PreparedReport::source
};

// One band instance placed on an output page (for inspection; painting uses the items).
struct PlacedBand
{
    QString name;
    ReportBandType type = ReportBandType::None;
    QRectF rect;
};

struct PreparedPage
{
    QSizeF paperSizeMm;
    bool landscape = false;
    QImage background;        // the report page's background picture
    bool backgroundPrintable = true;
    QList<PlacedBand> bands;
    QList<PlacedItem> items;  // in painting order
};

// A report laid out into pages. It shares the template copy that the items' style comes from, so
// it stays valid after the caller's template changes or goes away.
struct PreparedReport
{
    std::shared_ptr<const ReportTemplate> source;
    QList<PreparedPage> pages;
};

struct ReportRunOptions
{
    QDateTime now = QDateTime::currentDateTime(); // for [Date] and [Time]
};

// Lays the template's report pages out over the provider's data: report title, page header,
// column header, master rows (each followed by its detail rows and child bands), headers and
// footers, group headers and footers around runs of rows with the same group condition value
// (KeepTogether, ReprintOnNewPage), summary, column footer and page footer; a band that does not fit
// goes to a new page, StartNewPage bands start one. [Line#] counts rows within the innermost group.
PreparedReport prepareReport(const ReportTemplate &tpl, ReportDataProvider &provider,
                             const ReportRunOptions &options = {});
