#pragma once

#include "report/ReportTemplate.h"

#include <QFont>
#include <QRectF>
#include <QString>

// How a text object lays out its text, shared by layout (to stretch) and painting (to draw), so both
// agree. All sizes are report units.
struct ReportTextStyle
{
    QFont font;          // sized in points; on a 96-dpi device one point is 96/72 units
    int flags = 0;       // Qt alignment and word-wrap flags
    double gapX = 2;
    double gapY = 1;
    double lineSpacing = 2;
    bool wordWrap = true;

    static ReportTextStyle of(const ReportElement &textObject);
    // The rectangle the text goes into, inside the object's frame.
    QRectF textRect(const QRectF &objectRect) const;
    // The height the object needs to show all of text at the given object width.
    double neededHeight(const QString &text, double objectWidth) const;
};

// Texts use CR LF between lines in templates; painting wants plain line feeds.
QString normalizeLineBreaks(const QString &text);
