#pragma once

#include "report/ReportLayout.h"

#include <QImage>

class QPainter;

struct ReportPaintOptions
{
    // Draw the page's background picture even when the template marks it as not printable (for
    // preview and pictures on screen).
    bool forceBackground = false;
};

// Paints a prepared page. The painter's origin must be the paper's top-left corner and its device
// resolution tells the scale; report units (1/96 inch) are scaled to it, so any device works.
void paintReportPage(QPainter &painter, const PreparedPage &page, const ReportPaintOptions &options = {});

// Paints one object, as paintReportPage paints it, for views that place objects themselves (the
// template designer). The painter must already map report units to the device at the scale the
// caller wants (for example a view's zoom); fonts are sized for the painter's device, so a text keeps
// its size relative to its object at any scale. The painter's state is restored afterwards.
void paintReportItem(QPainter &painter, const PlacedItem &item);

// Paper size of a prepared page in pixels at the given resolution.
QSize reportPagePixelSize(const PreparedPage &page, double dpi);

// The page as an image at the given resolution (96: one pixel per report unit), on white.
QImage renderReportPage(const PreparedPage &page, double dpi = 96, const ReportPaintOptions &options = {});
