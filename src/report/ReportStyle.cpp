/*
 * Reads once all the template attributes that painting a report object needs. It falls back to the
 * engine's defaults for missing or unreadable values and clamps numbers to their allowed ranges.
 */
#include "report/ReportStyle.h"

ReportObjectStyle ReportObjectStyle::of(const ReportElement &e)
{
    ReportObjectStyle s;
    s.kind = e.kind();
    s.text = ReportTextStyle::of(e);
    s.fontColor = e.fontColor();
    // Shapes have no fill unless they name one; the others are transparent by default too (clNone).
    s.fill = colorFromTColor(e.attribute(QStringLiteral("Color"), QStringLiteral("536870911")), QColor());
    s.frameLines = e.integer(QStringLiteral("Frame.Typ"), 0, 0, 15);
    s.pen = QPen(colorFromTColor(e.attribute(QStringLiteral("Frame.Color"), QStringLiteral("0")), Qt::black));
    s.pen.setWidthF(qBound(0.1, e.number(QStringLiteral("Frame.Width"), 1), ReportLimits::MaxFrameWidth));
    const QString style = e.attribute(QStringLiteral("Frame.Style"));
    // Any other or missing Frame.Style keeps the pen's default solid line.
    if (style == QLatin1String("fsDash"))
        s.pen.setStyle(Qt::DashLine);
    else if (style == QLatin1String("fsDot"))
        s.pen.setStyle(Qt::DotLine);
    else if (style == QLatin1String("fsDashDot"))
        s.pen.setStyle(Qt::DashDotLine);
    else if (style == QLatin1String("fsDashDotDot"))
        s.pen.setStyle(Qt::DashDotDotLine);
    s.pen.setCapStyle(Qt::FlatCap);
    // Normalises into 0..359, for example -90 gives 270 and 450 gives 90.
    s.rotation = ((e.integer(QStringLiteral("Rotation"), 0, -36000, 36000) % 360) + 360) % 360;
    s.stretchMode = e.attribute(QStringLiteral("StretchMode"));
    s.stretched = e.flag(QStringLiteral("Stretched"), true);
    s.keepAspectRatio = e.flag(QStringLiteral("KeepAspectRatio"), true);
    s.center = e.flag(QStringLiteral("Center"), false);
    s.shape = e.attribute(QStringLiteral("Shape"), QStringLiteral("skRectangle"));
    s.barType = e.attribute(QStringLiteral("BarType"), QStringLiteral("bcCode128"));
    s.showText = e.flag(QStringLiteral("ShowText"), true);
    return s;
}
