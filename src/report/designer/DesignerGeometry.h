#pragma once

#include "report/ReportTemplate.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

// Geometry of the template designer. Objects' Left, Top, Width and Height are report units
// (ReportUnitsPerMm per millimetre) relative to their band, or to the printable area of the page for
// objects placed on the page. The designer shows a report page as the paper with its margins; bands
// are stacked from the top margin down in the order of their Top, each as tall as its Height, which
// is where a one-record run prints them. All positions on the paper ("paper units") are report units
// from the paper's top-left corner, so they compare directly with PlacedItem rectangles.
namespace DesignerUnits {

double toMm(double units);
double fromMm(double mm);
// Units as the designer writes them into a template: rounded to 4 decimals, no trailing zeros
// (10 mm -> "37.7953", 19 -> "19").
QString text(double units);
// Units rounded to 4 decimals, the value text() writes.
double rounded(double units);
// Millimetres with two decimals, as the geometry panel shows them.
QString mmText(double units);
// A typed millimetre value ("10", "10.5", "10,5", "-3"); false for anything else.
bool parseMm(const QString &typed, double *mm);

} // namespace DesignerUnits

// Names of the geometry attributes of bands and objects, and of the name they are bound by.
namespace DesignerAttribute {
inline const QString Left = QStringLiteral("Left");
inline const QString Top = QStringLiteral("Top");
inline const QString Width = QStringLiteral("Width");
inline const QString Height = QStringLiteral("Height");
inline const QString Name = QStringLiteral("Name");
} // namespace DesignerAttribute

// One band as the designer stacks it on the paper.
struct DesignerBandSlot
{
    ReportElement band;
    QRectF rect; // paper units
};

// Where the bands and objects of one report page lie on the paper. It is computed from the
// template on demand and goes stale with any edit; it holds no state of its own.
class DesignerPageGeometry
{
public:
    DesignerPageGeometry() = default;
    explicit DesignerPageGeometry(const ReportElement &page);

    const ReportElement &page() const { return m_page; }
    QSizeF paperSize() const { return m_paper.size(); }
    QRectF paperRect() const { return m_paper; }
    // The printable area inside the margins.
    QRectF marginRect() const { return m_margins; }
    // Bands in stacking order (by Top, file order among equal Tops).
    const QList<DesignerBandSlot> &bands() const { return m_bands; }
    // Objects in painting order: each band's objects in band order, then the objects placed on
    // the page, which print over the bands.
    const QList<ReportElement> &objects() const { return m_objects; }

    // The rectangle of a band or object on the paper; null for anything not on this page.
    QRectF rectOf(const ReportElement &e) const;
    // The top-left corner on the paper of the frame an object's Left and Top count from: its band,
    // or the printable area for objects on the page.
    QPointF originOf(const ReportElement &container) const;
    // The band whose strip holds the point (top edge included, bottom edge excluded), or null.
    ReportElement bandAt(const QPointF &paperPos) const;
    // The topmost object whose rectangle holds the point, within tolerance units for thin objects
    // such as lines; null when there is none.
    ReportElement objectAt(const QPointF &paperPos, double tolerance = 0) const;

private:
    ReportElement m_page;
    QRectF m_paper;
    QRectF m_margins;
    QList<DesignerBandSlot> m_bands;
    QList<ReportElement> m_objects;
};

// A band's kind in words, for its title strip ("主数据", "页眉", ...).
QString designerBandKindName(const ReportElement &band);
