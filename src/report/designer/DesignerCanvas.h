#pragma once

#include "report/designer/DesignerGeometry.h"

#include <QGraphicsView>
#include <QHash>
#include <QPointF>
#include <QRectF>

#include <functional>

class DesignerDocument;
class QGraphicsItem;
class ReportNode;

// The drawing surface of the designer: the document's report page on show, on its paper at its size
// with the margins dashed and the form picture behind, bands as tinted strips with their name and
// kind on a tab left of the paper (never over an object), and objects drawn by the report painter
// (texts as stored, with their bracket expressions; barcodes as the bars of their data, or of
// sample data with their field written under them when the data comes with the print; components
// the engine does not know as dashed boxes).
//
// Scene coordinates are paper units (report units from the paper's top-left corner, see
// DesignerPageGeometry); at 100 % one report unit is one pixel.
//
// Mouse: a click selects, Ctrl or Shift click adds or takes away, dragging on empty paper draws a
// rubber band (a click there selects the band under it); dragging moves the selected objects in
// whole units, and an object dropped over another band moves into it; eight handles resize a single
// selected object (a line keeps a zero width or height); a band's lower edge drags its height.
// Keys: arrows move by one unit, Shift+arrows resize by one unit, Delete removes the selection,
// Enter opens the one selected element's editor.
// Every change is a command of the document.
class DesignerCanvas : public QGraphicsView
{
    Q_OBJECT
public:
    static constexpr int MinZoom = 25;
    static constexpr int MaxZoom = 400;

    explicit DesignerCanvas(DesignerDocument *document, QWidget *parent = nullptr);
    ~DesignerCanvas() override;

    DesignerDocument *document() const { return m_document; }

    // Zoom in percent, kept within MinZoom..MaxZoom.
    int zoom() const { return m_zoom; }
    void setZoom(int percent);

    // Between viewport pixels and paper units.
    QPointF paperPos(const QPoint &viewportPos) const;
    QPoint viewportPos(const QPointF &paperPos) const;

    // The next left click on the paper calls tool with its paper position instead of selecting
    // (inserting an object there); an empty tool cancels.
    void setInsertTool(std::function<void(const QPointF &)> tool);
    bool inserting() const { return bool(m_insertTool); }

Q_SIGNALS:
    void zoomChanged(int percent);
    // A double click on a band or object, or Enter with one selected (the place to open its editor).
    void activated(const ReportElement &element);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    enum class Drag { None, Pending, Move, Resize, BandHeight, Rubber };
    // Handles around a rectangle, clockwise from the top-left corner.
    enum Handle { TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, HandleCount };

    void rebuild();
    QPointF handlePos(const QRectF &r, int handle) const;
    int handleAt(const QPointF &paper) const;
    ReportElement bandEdgeAt(const QPointF &paper) const;
    // The rectangle (relative, as stored) a handle drag gives.
    static QRectF resized(const ReportElement &object, const QRectF &rect, int handle, double dx, double dy);
    QPointF wholeDelta(const QPointF &paper) const;
    void showPreview(const ReportElement &e, const QRectF &paperRect);
    void clearPreview();
    double pixels(double px) const { return px * 100.0 / m_zoom; } // view pixels in paper units

    DesignerDocument *m_document;
    QGraphicsScene *m_scene;
    DesignerPageGeometry m_geometry;
    QHash<ReportNode *, QGraphicsItem *> m_items;
    QHash<ReportNode *, QRectF> m_preview; // paper rectangles while a drag goes on
    int m_zoom = 100;

    Drag m_drag = Drag::None;
    QPoint m_pressView;
    QPointF m_pressPaper;
    QPointF m_currentPaper;
    ReportElement m_target;
    int m_handle = -1;
    bool m_toggled = false;
    std::function<void(const QPointF &)> m_insertTool;
};
