#pragma once

#include "report/ReportTemplate.h"
#include "report/ReportText.h"

#include <QColor>
#include <QPen>
#include <QString>

// What painting needs of one template object, read from its attributes once per report run and
// shared by every copy of the object on every page, so pages paint without parsing attributes.
struct ReportObjectStyle
{
    ReportElementKind kind = ReportElementKind::Other;
    ReportTextStyle text;         // texts and barcodes: font, alignment, gaps
    QColor fontColor = Qt::black;
    QColor fill;                  // invalid: not filled
    int frameLines = 0;           // 1 left, 2 right, 4 top, 8 bottom
    QPen pen;                     // frame lines, lines and shape outlines
    int rotation = 0;             // texts: degrees counter-clockwise, 0 to 359
    QString stretchMode;          // smDontStretch, smActualHeight, smMaxHeight
    bool stretched = true;        // pictures: scaled into the object
    bool keepAspectRatio = true;  // pictures
    bool center = false;          // pictures
    QString shape;                // shapes: skRectangle, skEllipse, ...
    QString barType;              // barcodes
    bool showText = true;         // barcodes: the data printed below the bars

    static ReportObjectStyle of(const ReportElement &object);
};
