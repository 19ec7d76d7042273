#pragma once

#include "report/ReportDataProvider.h"
#include "report/ReportStyle.h"
#include "report/ReportTemplate.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <mutex>

// One object placed on an output page. Geometry is in report units (1/96 inch) from the paper's
// top-left corner, margins included.
struct PlacedItem
{
    ReportElementKind kind = ReportElementKind::Other;
    QString name;
    QString bandName;
    QRectF rect;
    QString text;   // text objects: the printed text; barcodes: the encoded data
    QString caption; // barcodes: the text under the bars when it is not the data (the designer's field)
    // Pictures: the picture as the before-print hook left it. Within one report, equal pictures are
    // one shared image, so a PDF holds each picture once however many pages show it.
    QImage picture;
    std::shared_ptr<const ReportObjectStyle> style; // font, frame, colours, alignment
};

// One band instance placed on an output page (for inspection; painting uses the items).
struct PlacedBand
{
    QString name;
    ReportBandType type = ReportBandType::None;
    QRectF rect;
};

// The form picture of a report page, decoded when it is first painted (a form that only the
// preview shows costs nothing when printing) and shared by every page of the report.
class ReportBackground
{
public:
    explicit ReportBackground(QString pictureData) : m_data(std::move(pictureData)) {}
    const QImage &image() const; // null when the data holds no readable picture

private:
    QString m_data;
    mutable std::once_flag m_decoded;
    mutable QImage m_image;
};

struct PreparedPage
{
    QSizeF paperSizeMm;
    bool landscape = false;
    std::shared_ptr<const ReportBackground> background; // the report page's form picture, or null
    bool backgroundPrintable = true;
    QList<PlacedBand> bands;
    QList<PlacedItem> items;  // in painting order
};

// A report laid out into pages. It holds everything painting needs, so it stays valid after the
// caller's template changes or goes away.
struct PreparedReport
{
    QList<PreparedPage> pages;
    // Why the template cannot be printed (see ReportTemplate::check and ReportLimits); pages are
    // empty then.
    QString error;
    // Expressions that printed nothing because the data has no such dataset, record or field,
    // each named once with its object ("memo6: no field \"姓名1\" in dataset 买家").
    QStringList warnings;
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
// A template that fails ReportTemplate::check, or a run beyond ReportLimits' pages or objects,
// gives a report with an error and no pages. Texts longer than ReportLimits::MaxTextLength are cut.
PreparedReport prepareReport(const ReportTemplate &tpl, ReportDataProvider &provider,
                             const ReportRunOptions &options = {});

// What the template will not print as designed, whatever the data: dot-matrix pages (not printed),
// pages shown only by subreports on pages that do not print, fonts that are neither installed nor
// stood in for by a font with their metrics. prepareReport's warnings include these.
QStringList templatePrintWarnings(const ReportTemplate &tpl);
