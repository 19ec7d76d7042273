/*
 * Converts between report units and millimetres, formats and parses them for the designer, and
 * lays out one report page on the paper. The DesignerPageGeometry constructor does all the work
 * once: it builds the paper and margin rectangles, stacks the bands sorted by Top from the top
 * margin down, and collects objects in painting order. The query methods only read those lists.
 * rectOf places objects through originOf, and objectAt walks the objects backwards so the last
 * painted wins.
 */
#include "report/designer/DesignerGeometry.h"

#include <algorithm>
#include <cmath>

namespace DesignerUnits {

double toMm(double units)
{
    return units / ReportUnitsPerMm;
}

double fromMm(double mm)
{
    return mm * ReportUnitsPerMm;
}

double rounded(double units)
{
    // Rounding can leave a negative zero (-0.00001 rounds to -0.0), which would print as "-0", so
    // it is mapped to 0.
    const double r = std::round(units * 10000) / 10000;
    return r == 0 ? 0 : r; // no "-0"
}

QString text(double units)
{
    // Trailing zeros and then a bare point are stripped: 19 gives "19.0000", then "19.", then
    // "19".
    QString s = QString::number(rounded(units), 'f', 4);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

QString mmText(double units)
{
    const double mm = std::round(toMm(units) * 100) / 100;
    return QString::number(mm == 0 ? 0 : mm, 'f', 2);
}

bool parseMm(const QString &typed, double *mm)
{
    QString t = typed.trimmed();
    // A comma is taken as the decimal separator, so "10,5" reads as 10.5.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    double v = 0;
    // The same strict reading as template numbers, and within what a template may hold.
    if (!parseReportNumber(t, &v) || std::abs(fromMm(v)) > ReportLimits::MaxCoordinate)
        return false;
    *mm = v;
    return true;
}

} // namespace DesignerUnits

DesignerPageGeometry::DesignerPageGeometry(const ReportElement &page) : m_page(page)
{
    // A null page leaves both rectangles empty and no bands or objects, so every query returns
    // null.
    if (!page)
        return;
    const QSizeF paperMm = page.paperSizeMm();
    m_paper = QRectF(0, 0, DesignerUnits::fromMm(paperMm.width()), DesignerUnits::fromMm(paperMm.height()));
    const double left = DesignerUnits::fromMm(page.leftMarginMm());
    const double top = DesignerUnits::fromMm(page.topMarginMm());
    m_margins = QRectF(QPointF(left, top), QPointF(m_paper.width() - DesignerUnits::fromMm(page.rightMarginMm()),
                                                   m_paper.height() - DesignerUnits::fromMm(page.bottomMarginMm())));

    QList<ReportElement> bands;
    QList<ReportElement> pageObjects;
    for (const ReportElement &e : page.children()) {
        if (e.isBand())
            bands.append(e);
        else if (e.isObject())
            pageObjects.append(e);
    }
    // A stable sort keeps file order among bands with equal Top. Top only sets the order; the
    // stacked position comes from the running y.
    std::stable_sort(bands.begin(), bands.end(),
                     [](const ReportElement &a, const ReportElement &b) { return a.top() < b.top(); });
    double y = top;
    for (const ReportElement &band : bands) {
        // A band with no positive Width spans the printable width. Its Left shifts it sideways
        // from the left margin.
        const double width = band.width() > 0 ? band.width() : m_margins.width();
        // A negative Height is clamped to 0 so it cannot pull the following bands upward.
        const double height = qMax(0.0, band.height());
        m_bands.append({band, QRectF(left + band.left(), y, width, height)});
        y += height;
        for (const ReportElement &e : band.children())
            if (e.isObject())
                m_objects.append(e);
    }
    // Page objects go last so they paint over the band objects and are hit first by objectAt.
    m_objects.append(pageObjects);
}

QPointF DesignerPageGeometry::originOf(const ReportElement &container) const
{
    if (container == m_page)
        return m_margins.topLeft();
    for (const DesignerBandSlot &slot : m_bands)
        if (slot.band == container)
            return slot.rect.topLeft();
    // A container that is neither this page nor one of its bands falls back to the printable
    // area's corner.
    return m_margins.topLeft();
}

QRectF DesignerPageGeometry::rectOf(const ReportElement &e) const
{
    if (!e)
        return {};
    if (e.isBand()) {
        for (const DesignerBandSlot &slot : m_bands)
            if (slot.band == e)
                return slot.rect;
        return {};
    }
    const ReportElement parent = e.parent();
    // Only objects placed on this page or in one of its bands have a rectangle; deeper or foreign
    // ones get a null rectangle.
    if (parent != m_page && !(parent.isBand() && parent.parent() == m_page))
        return {};
    return e.rect().translated(originOf(parent));
}

ReportElement DesignerPageGeometry::bandAt(const QPointF &paperPos) const
{
    for (const DesignerBandSlot &slot : m_bands)
        if (paperPos.y() >= slot.rect.top() && paperPos.y() < slot.rect.bottom())
            return slot.band;
    return {};
}

ReportElement DesignerPageGeometry::objectAt(const QPointF &paperPos, double tolerance) const
{
    for (auto it = m_objects.crbegin(); it != m_objects.crend(); ++it) {
        // normalized() handles negative sizes. The tolerance widens each side, so a flat line with
        // tolerance 2 becomes a strip 4 units tall.
        const QRectF r = rectOf(*it).normalized().adjusted(-tolerance, -tolerance, tolerance, tolerance);
        if (r.contains(paperPos))
            return *it;
    }
    return {};
}

QString designerBandKindName(const ReportElement &band)
{
    switch (band.bandType()) {
    case ReportBandType::ReportTitle:
        return QStringLiteral("报表标题");
    case ReportBandType::ReportSummary:
        return QStringLiteral("报表合计");
    case ReportBandType::PageHeader:
        return QStringLiteral("页眉");
    case ReportBandType::PageFooter:
        return QStringLiteral("页脚");
    case ReportBandType::Header:
        return QStringLiteral("表头");
    case ReportBandType::Footer:
        return QStringLiteral("表尾");
    case ReportBandType::MasterData:
        return QStringLiteral("主数据");
    case ReportBandType::DetailData:
        return QStringLiteral("明细数据");
    case ReportBandType::SubdetailData:
        return QStringLiteral("子明细数据");
    case ReportBandType::Child:
        return QStringLiteral("子区");
    case ReportBandType::GroupHeader:
        return QStringLiteral("分组头");
    case ReportBandType::GroupFooter:
        return QStringLiteral("分组尾");
    case ReportBandType::ColumnHeader:
        return QStringLiteral("栏头");
    case ReportBandType::ColumnFooter:
        return QStringLiteral("栏尾");
    case ReportBandType::Other:
    case ReportBandType::None:
        break;
    }
    // Other and None bands fall back to the element's class name.
    return band.className();
}
