/*
 * Shows the document's current page as a QGraphicsScene in paper units and turns mouse, key and
 * wheel input into document edits. rebuild() rereads the page geometry and recreates one paper
 * item, a BandItem per band and an ObjectItem per object, keeping band and object items in m_items
 * by node. It runs on every document or page change, so the items never hold edits of their own. A
 * drag lives in m_drag from press to release: while it moves, it only shows preview rectangles
 * (m_preview, which drawForeground also reads), and the release clears them before handing one
 * edit to the document. Selection, handles and the rubber band are painted over the scene in
 * drawForeground, so a change of selection needs only a repaint.
 */
#include "report/designer/DesignerCanvas.h"

#include "report/PlainText.h"
#include "report/ReportBarcode.h"
#include "report/ReportLayout.h"
#include "report/ReportPainter.h"
#include "report/ReportStyle.h"
#include "report/designer/DesignerDocument.h"
#include "report/designer/DesignerEdits.h"

#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace {

constexpr double HandlePixels = 7;    // side of a resize handle on screen
constexpr double GrabPixels = 4;      // how near a handle or band edge a press must be
constexpr double ObjectSlackPixels = 2; // thin objects (lines) are hit within this
// Manhattan distance in viewport pixels under which a press and release count as a click and no
// move drag starts.
constexpr int DragStartPixels = 3;

// A zero-width cosmetic pen stays one device pixel wide at every zoom, so outlines do not thicken
// when zoomed in.
QPen cosmetic(const QColor &color, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(color, 0, style);
    pen.setCosmetic(true);
    return pen;
}

// What the design view writes into a text object: the text as stored, or the field it is bound to.
// For a barcode: its expression, else its fixed data.
QString designText(const ReportElement &e)
{
    if (e.kind() == ReportElementKind::Barcode) {
        const QString expression = e.attribute(QStringLiteral("Expression"));
        if (!expression.trimmed().isEmpty())
            return expression;
    }
    QString text = e.text();
    const QString field = e.attribute(QStringLiteral("DataField"));
    if (text.isEmpty() && !field.isEmpty()) {
        QString dataset = e.attribute(QStringLiteral("DataSetName"));
        if (dataset.isEmpty())
            dataset = e.attribute(QStringLiteral("DataSet"));
        // For example, an empty text with DataField "Name" and only DataSet "Buyer" set gives
        // [Buyer."Name"]; DataSetName wins over DataSet when both are set.
        text = QStringLiteral("[%1.\"%2\"]").arg(dataset, field);
    }
    return text;
}

// Whether a barcode's data comes from the print's data (a field, a variable, an expression).
bool boundToData(const ReportElement &e)
{
    // Any '[' in the stored text counts as a bracket expression, so such text is never encoded as
    // literal data.
    return !e.attribute(QStringLiteral("Expression")).trimmed().isEmpty()
           || !e.attribute(QStringLiteral("DataField")).isEmpty() || e.text().contains(QLatin1Char('['));
}

// Items placed by a rectangle on the paper, which a drag may change for its preview.
class RectItem : public QGraphicsItem
{
public:
    explicit RectItem(const QRectF &paperRect) { setPaperRect(paperRect); }
    // Puts the item at the rectangle's top-left and keeps the size in m_rect from the origin; for
    // example, paper rect (50, 20, 30, 10) gives pos (50, 20) and m_rect (0, 0, 30, 10).
    void setPaperRect(const QRectF &r)
    {
        // Must come before the bounding rectangle changes, or the scene keeps stale index and
        // repaint areas.
        prepareGeometryChange();
        setPos(r.topLeft());
        m_rect = QRectF(QPointF(0, 0), r.size());
        changed();
    }

protected:
    // Called after each new geometry so subclasses can follow it; a call from RectItem's
    // constructor reaches only this empty version.
    virtual void changed() {}
    QRectF m_rect; // in item coordinates, from (0, 0)
};

class PaperItem : public QGraphicsItem
{
public:
    PaperItem(const QRectF &paper, const QRectF &margins, QImage form)
        : m_paper(paper), m_margins(margins), m_form(std::move(form))
    {
        // The form picture is scaled once per zoom, not on every repaint.
        setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    }
    // Grown by 4 on the right and bottom to cover the shadow drawn 3 units off, plus the pen.
    QRectF boundingRect() const override { return m_paper.adjusted(-1, -1, 4, 4); }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        p->fillRect(m_paper.translated(3, 3), QColor(0, 0, 0, 60));
        p->fillRect(m_paper, Qt::white);
        if (!m_form.isNull()) {
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(m_paper, m_form);
        }
        p->setPen(cosmetic(QColor(120, 120, 120)));
        p->drawRect(m_paper);
        p->setPen(cosmetic(QColor(90, 120, 200), Qt::DashLine));
        p->drawRect(m_margins);
    }

private:
    QRectF m_paper;
    QRectF m_margins;
    QImage m_form;
};

// A band: a tinted strip over the paper, and its name and kind on a tab in the gutter left of the
// paper, where no object of the band can lie under it.
class BandItem : public RectItem
{
public:
    BandItem(const QRectF &paperRect, QString name, QString kind)
        : RectItem(paperRect), m_name(std::move(name)), m_kind(std::move(kind))
    {
        setToolTip(plainToolTip(m_name + QStringLiteral(": ") + m_kind)); // the name is the template's
    }
    // The tab lies outside m_rect, so it is united in here; otherwise the scene would not repaint
    // or hit-test it.
    QRectF boundingRect() const override { return m_rect.adjusted(-1, -1, 1, 1).united(tab()); }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        p->fillRect(m_rect, QColor(120, 150, 210, 28));
        p->setPen(cosmetic(QColor(120, 150, 210)));
        p->drawLine(m_rect.bottomLeft(), m_rect.bottomRight());
        const QRectF tab = this->tab();
        p->fillRect(tab, QColor(214, 224, 242));
        p->setPen(cosmetic(QColor(120, 150, 210)));
        p->drawRect(tab);
        QFont f = p->font();
        f.setPixelSize(10);
        p->setFont(f);
        p->setPen(QColor(50, 70, 120));
        const QRectF text = tab.adjusted(3, 1, -3, -1);
        const QFontMetricsF metrics(f);
        // Name over kind when the band is tall enough, else both on one line.
        if (text.height() >= 2 * metrics.height()) {
            const QRectF first(text.topLeft(), QSizeF(text.width(), metrics.height()));
            p->drawText(first, Qt::AlignRight | Qt::AlignTop, metrics.elidedText(m_name, Qt::ElideRight, text.width()));
            p->drawText(first.translated(0, metrics.height()), Qt::AlignRight | Qt::AlignTop,
                        metrics.elidedText(m_kind, Qt::ElideRight, text.width()));
        } else {
            p->drawText(text, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                        metrics.elidedText(m_name + QStringLiteral(": ") + m_kind, Qt::ElideRight, text.width()));
        }
    }

    static constexpr double Gutter = 110; // paper units left of the paper for the tabs

private:
    // The tab in item coordinates: from the gutter's left edge to the paper's, down the band.
    QRectF tab() const
    {
        // Scene x 0 is the paper's left edge, so minus the item's x is that edge in item
        // coordinates.
        const double paperLeft = -pos().x();
        // The tab ends 4 units short of the paper, and its height is at least 12 so the text of a
        // very low band stays readable.
        return QRectF(paperLeft - Gutter, 0, Gutter - 4, qMax(12.0, m_rect.height()));
    }

    QString m_name;
    QString m_kind;
};

class ObjectItem : public RectItem
{
public:
    ObjectItem(const ReportElement &e, const QRectF &paperRect)
        : RectItem(paperRect), m_className(e.className()), m_name(e.name())
    {
        m_item.kind = e.kind();
        m_item.name = m_name;
        // Other components get no style; paint and boundingRect both check for that before they
        // use the style.
        if (m_item.kind != ReportElementKind::Other) {
            m_item.style = std::make_shared<const ReportObjectStyle>(ReportObjectStyle::of(e));
            m_item.text = designText(e);
            if (m_item.kind == ReportElementKind::Picture)
                m_item.picture = e.picture();
            // Also falls back to sample bars when fixed data does not encode in the symbology, so
            // the view never draws a failed barcode.
            if (m_item.kind == ReportElementKind::Barcode
                && (boundToData(e) || !encodeBarcode(m_item.style->barType, m_item.text).ok)) {
                // Data known only at print time: the print's bars over sample data of the symbology,
                // with the field they will carry written under them.
                m_item.caption = m_item.text;
                m_item.text = barcodeSample(m_item.style->barType);
            }
        }
        // RectItem's constructor could not reach this class's changed(), so this call fills
        // m_item.rect for the first time.
        changed();
    }

    QRectF boundingRect() const override
    {
        const double pen = m_item.style ? m_item.style->pen.widthF() : 1;
        // The margin is the pen width, but never under 2; for example, a 3-unit pen gives 3 units
        // of slack on each side.
        const double slack = qMax(2.0, pen);
        return m_rect.normalized().adjusted(-slack, -slack, slack, slack);
    }

    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF r = m_rect.normalized();
        if (m_item.kind == ReportElementKind::Other) {
            // A component the engine does not print: a box that shows where it is and what it is.
            p->setPen(cosmetic(QColor(150, 80, 80), Qt::DashLine));
            p->drawRect(r);
            QFont f = p->font();
            f.setPixelSize(10);
            p->setFont(f);
            p->setPen(QColor(150, 80, 80));
            p->drawText(r.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                        m_name + QLatin1Char(' ') + m_className);
            return;
        }
        paintReportItem(*p, m_item);
        // A line has no extent to outline and is never a picture, so nothing more is drawn for it.
        if (m_item.kind == ReportElementKind::Line)
            return;
        // Objects without a frame still show their extent, lightly, as at design time.
        if (!m_item.style->frameLines) {
            p->setPen(cosmetic(QColor(170, 170, 170), Qt::DotLine));
            p->drawRect(r);
        }
        if (m_item.kind == ReportElementKind::Picture && m_item.picture.isNull()) {
            QFont f = p->font();
            f.setPixelSize(10);
            p->setFont(f);
            p->setPen(QColor(150, 150, 150));
            p->drawText(r, Qt::AlignCenter | Qt::TextWordWrap, m_name);
        }
    }

protected:
    void changed() override { m_item.rect = m_rect; }

private:
    QString m_className;
    QString m_name;
    PlacedItem m_item;
};

} // namespace

DesignerCanvas::DesignerCanvas(DesignerDocument *document, QWidget *parent)
    : QGraphicsView(parent), m_document(document), m_scene(new QGraphicsScene(this))
{
    setObjectName(QStringLiteral("designerCanvas"));
    setScene(m_scene);
    setBackgroundBrush(QColor(0x9a, 0x9f, 0xa8));
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setDragMode(QGraphicsView::NoDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setFocusPolicy(Qt::StrongFocus);
    // With tracking off, move events come only while a button is held, which is all the drag code
    // needs.
    setMouseTracking(false);
    connect(m_document, &DesignerDocument::changed, this, &DesignerCanvas::rebuild);
    connect(m_document, &DesignerDocument::pageChanged, this, &DesignerCanvas::rebuild);
    // The selection is drawn in drawForeground, so a change of selection only repaints and never
    // rebuilds the items.
    connect(m_document, &DesignerDocument::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    rebuild();
}

DesignerCanvas::~DesignerCanvas() = default;

void DesignerCanvas::setZoom(int percent)
{
    // For example, 450 becomes 400; an unchanged value returns early, so no zoomChanged is emitted
    // for it.
    percent = qBound(MinZoom, percent, MaxZoom);
    if (percent == m_zoom)
        return;
    m_zoom = percent;
    setTransform(QTransform::fromScale(m_zoom / 100.0, m_zoom / 100.0));
    Q_EMIT zoomChanged(m_zoom);
}

QPointF DesignerCanvas::paperPos(const QPoint &viewportPos) const
{
    return mapToScene(viewportPos);
}

QPoint DesignerCanvas::viewportPos(const QPointF &paperPos) const
{
    return mapFromScene(paperPos);
}

void DesignerCanvas::rebuild()
{
    // Items and previews are about to be dropped, so any drag in progress ends here without an
    // edit.
    m_drag = Drag::None;
    m_preview.clear();
    m_items.clear();
    // m_items is cleared first because clear() deletes every item the hash points to.
    m_scene->clear();
    m_geometry = m_document->geometry();
    const ReportElement page = m_geometry.page();
    if (!page) {
        // A one-unit scene stands in for a missing page so the view has a valid, empty area.
        m_scene->setSceneRect(QRectF(0, 0, 1, 1));
        return;
    }
    auto *paper = new PaperItem(m_geometry.paperRect(), m_geometry.marginRect(), page.backPicture());
    m_scene->addItem(paper);
    for (const DesignerBandSlot &slot : m_geometry.bands()) {
        auto *item = new BandItem(slot.rect, slot.band.name(), designerBandKindName(slot.band));
        // Z order: the paper stays at the default 0, bands at 1 and objects at 2, so objects draw
        // above band tints and are hit first.
        item->setZValue(1);
        m_scene->addItem(item);
        m_items.insert(slot.band.node(), item);
    }
    for (const ReportElement &e : m_geometry.objects()) {
        auto *item = new ObjectItem(e, m_geometry.rectOf(e));
        item->setZValue(2);
        m_scene->addItem(item);
        m_items.insert(e.node(), item);
    }
    // Room around the paper, and for bands stacked beyond its bottom.
    QRectF all = m_geometry.paperRect();
    for (const DesignerBandSlot &slot : m_geometry.bands())
        all = all.united(slot.rect);
    // 40 units of room on each side, and on the left also the gutter for band tabs when there are
    // bands.
    m_scene->setSceneRect(all.adjusted(-40 - (m_geometry.bands().isEmpty() ? 0 : BandItem::Gutter), -40, 40, 40));
    viewport()->update();
}

// ---- geometry of handles and edges

QPointF DesignerCanvas::handlePos(const QRectF &r, int handle) const
{
    const double cx = r.left() + r.width() / 2;
    const double cy = r.top() + r.height() / 2;
    switch (handle) {
    case TopLeft:
        return {r.left(), r.top()};
    case Top:
        return {cx, r.top()};
    case TopRight:
        return {r.left() + r.width(), r.top()};
    case Right:
        return {r.left() + r.width(), cy};
    case BottomRight:
        return {r.left() + r.width(), r.top() + r.height()};
    case Bottom:
        return {cx, r.top() + r.height()};
    case BottomLeft:
        return {r.left(), r.top() + r.height()};
    default:
        return {r.left(), cy};
    }
}

int DesignerCanvas::handleAt(const QPointF &paper) const
{
    const QList<ReportElement> selected = m_document->selection();
    // Handles exist only for exactly one selected non-band element; everything else returns -1.
    if (selected.size() != 1 || selected.first().isBand())
        return -1;
    const QRectF r = m_geometry.rectOf(selected.first());
    // Handle distances are in view pixels: at 200 % zoom, 4 pixels are 2 paper units.
    const double grab = pixels(GrabPixels);
    // Sides before corners: on a line the corners lie on its ends, where the side handles are.
    static const int order[] = {Right, Left, Bottom, Top, BottomRight, TopRight, BottomLeft, TopLeft};
    for (int h : order) {
        const QPointF at = handlePos(r, h);
        if (std::abs(paper.x() - at.x()) <= grab && std::abs(paper.y() - at.y()) <= grab)
            return h;
    }
    return -1;
}

ReportElement DesignerCanvas::bandEdgeAt(const QPointF &paper) const
{
    const double grab = pixels(GrabPixels);
    // The first band in geometry order whose lower edge lies within the grab distance wins when
    // two edges are close.
    for (const DesignerBandSlot &slot : m_geometry.bands())
        if (std::abs(paper.y() - slot.rect.bottom()) <= grab && paper.x() >= slot.rect.left()
            && paper.x() <= slot.rect.right())
            return slot.band;
    return {};
}

QRectF DesignerCanvas::resized(const ReportElement &object, const QRectF &rect, int handle, double dx, double dy)
{
    const bool line = object.kind() == ReportElementKind::Line;
    // Works on the stored rectangle, whose width or height may be negative (a line drawn leftwards
    // or upwards), so each edge keeps its sign.
    double left = rect.left(), top = rect.top(), width = rect.width(), height = rect.height();
    // Moves one edge: the start edge keeps the far edge where it was. A size never goes through
    // zero (at least one unit, in the direction it had), and a line's zero size stays zero.
    auto edge = [line](double &start, double &size, double d, bool atStart) {
        if (line && size == 0)
            return;
        const double sign = size < 0 ? -1 : 1;
        // For example, the left edge of a 10-wide box dragged right by 15 gives -5, which is
        // raised to 1, and start moves by 9 so the right edge stays put; a width of -20 dragged by
        // +30 gives 10, which is held at -1.
        double next = atStart ? size - d : size + d;
        if (next * sign < 1)
            next = sign;
        if (atStart)
            start += size - next;
        size = next;
    };
    if (handle == TopLeft || handle == Left || handle == BottomLeft)
        edge(left, width, dx, true);
    if (handle == TopRight || handle == Right || handle == BottomRight)
        edge(left, width, dx, false);
    if (handle == TopLeft || handle == Top || handle == TopRight)
        edge(top, height, dy, true);
    if (handle == BottomLeft || handle == Bottom || handle == BottomRight)
        edge(top, height, dy, false);
    return {left, top, width, height};
}

QPointF DesignerCanvas::wholeDelta(const QPointF &paper) const
{
    // Mouse edits go in whole report units at every zoom.
    return {double(qRound(paper.x() - m_pressPaper.x())), double(qRound(paper.y() - m_pressPaper.y()))};
}

void DesignerCanvas::showPreview(const ReportElement &e, const QRectF &paperRect)
{
    // drawForeground reads m_preview for the selection outline, so it follows the drag before
    // anything is stored.
    m_preview.insert(e.node(), paperRect);
    // m_items holds only BandItem and ObjectItem, both RectItem, so the cast holds; a node with no
    // item gets just the outline.
    if (auto *item = static_cast<RectItem *>(m_items.value(e.node())))
        item->setPaperRect(paperRect);
    viewport()->update();
}

void DesignerCanvas::clearPreview()
{
    // Each previewed item goes back to its stored geometry, which the edit made on release then
    // replaces through rebuild.
    for (auto it = m_preview.constBegin(); it != m_preview.constEnd(); ++it)
        if (auto *item = static_cast<RectItem *>(m_items.value(it.key())))
            item->setPaperRect(m_geometry.rectOf(ReportElement(it.key())));
    m_preview.clear();
    viewport()->update();
}

// ---- mouse

void DesignerCanvas::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    if (m_insertTool) {
        // One click places one object; the tool is then put down.
        const auto tool = std::exchange(m_insertTool, {});
        viewport()->unsetCursor();
        tool(paperPos(event->position().toPoint()));
        return;
    }
    m_pressView = event->position().toPoint();
    m_pressPaper = m_currentPaper = paperPos(m_pressView);
    m_target = {};
    m_handle = handleAt(m_pressPaper);
    // Either Ctrl or Shift toggles membership in the selection instead of replacing it.
    const bool adding = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (m_handle >= 0) {
        m_target = m_document->selection().first();
        m_drag = Drag::Resize;
        return;
    }
    // Band edges are checked before objects, but not when Ctrl or Shift is held, so a toggle click
    // near an edge still reaches the object or band below.
    if (const ReportElement band = bandEdgeAt(m_pressPaper); band && !adding) {
        m_target = band;
        m_drag = Drag::BandHeight;
        return;
    }
    const ReportElement object = m_geometry.objectAt(m_pressPaper, pixels(ObjectSlackPixels));
    if (!object) {
        m_drag = Drag::Rubber;
        return;
    }
    m_target = object;
    // A toggle click starts no drag; the move and release that follow go to QGraphicsView.
    if (adding) {
        QList<ReportElement> selection = m_document->selection();
        if (!selection.removeOne(object))
            selection.append(object);
        m_document->setSelection(selection);
        m_drag = Drag::None;
        return;
    }
    // m_toggled records that this press replaced the selection; when false, the object was already
    // part of the selection and a drag moves the whole selection.
    m_toggled = !m_document->isSelected(object);
    if (m_toggled)
        m_document->setSelection({object});
    m_drag = Drag::Pending;
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag == Drag::None) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    const QPoint view = event->position().toPoint();
    m_currentPaper = paperPos(view);
    const QPointF delta = wholeDelta(m_currentPaper);
    switch (m_drag) {
    case Drag::Pending:
        // Small jitters stay a click; past the threshold the drag becomes a move and falls through
        // to show its first preview.
        if ((view - m_pressView).manhattanLength() < DragStartPixels)
            return;
        m_drag = Drag::Move;
        [[fallthrough]];
    case Drag::Move:
        for (const ReportElement &e : m_document->selectedObjects())
            showPreview(e, m_geometry.rectOf(e).translated(delta));
        return;
    case Drag::Resize: {
        const QRectF stored = m_target.rect();
        const QRectF next = resized(m_target, stored, m_handle, delta.x(), delta.y());
        // resized works on the stored rectangle; adding the offset between paper and stored
        // top-left turns its result into paper units for the preview.
        showPreview(m_target, next.translated(m_geometry.rectOf(m_target).topLeft() - stored.topLeft()));
        return;
    }
    case Drag::BandHeight: {
        QRectF r = m_geometry.rectOf(m_target);
        // The height never goes under 1 unit, as on release.
        r.setHeight(qMax(1.0, r.height() + delta.y()));
        showPreview(m_target, r);
        return;
    }
    case Drag::Rubber:
        // The rubber rectangle is drawn from m_pressPaper to m_currentPaper in drawForeground, so
        // only a repaint is needed.
        viewport()->update();
        return;
    case Drag::None:
        return;
    }
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag == Drag::None) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    // m_drag is reset before any document call, because those calls rebuild the canvas, and the
    // rebuild resets it too.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    const QPoint view = event->position().toPoint();
    m_currentPaper = paperPos(view);
    const QPointF delta = wholeDelta(m_currentPaper);
    const bool clicked = (view - m_pressView).manhattanLength() < DragStartPixels;
    const bool adding = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    // Previews are dropped before the edit so the items show stored geometry again if the edit
    // changes nothing.
    clearPreview();
    switch (drag) {
    case Drag::Pending:
        // A click on one of several selected objects selects it alone.
        if (!m_toggled)
            m_document->setSelection({m_target});
        break;
    case Drag::Move:
        // A move that rounds to zero units records no edit.
        if (!delta.isNull())
            m_document->moveObjects(m_document->selectedObjects(), delta, true);
        break;
    case Drag::Resize: {
        // Recomputed from the release position, so the stored result matches the last preview only
        // when the pointer did not move in between.
        const QRectF next = resized(m_target, m_target.rect(), m_handle, delta.x(), delta.y());
        m_document->setRects({{m_target, next}}, QStringLiteral("调整大小"));
        break;
    }
    case Drag::BandHeight: {
        QRectF r = m_target.rect();
        r.setHeight(qMax(1.0, m_geometry.rectOf(m_target).height() + delta.y()));
        m_document->setRects({{m_target, r}}, QStringLiteral("调整区高度"));
        break;
    }
    case Drag::Rubber: {
        // Ctrl or Shift keeps the earlier selection and adds to it; otherwise the rubber band
        // starts from nothing.
        QList<ReportElement> selection = adding ? m_document->selection() : QList<ReportElement>();
        if (clicked) {
            // A click on empty paper selects the band under it.
            const ReportElement band = m_geometry.bandAt(m_pressPaper);
            // With Ctrl or Shift held, a click on an already selected band takes it out again.
            if (band && !selection.removeOne(band))
                selection.append(band);
        } else {
            // A dragged rubber band only adds objects and never removes any, even ones already
            // selected.
            const QRectF area = QRectF(m_pressPaper, m_currentPaper).normalized();
            for (const ReportElement &e : m_geometry.objects()) {
                // Lines have no area: widen them a little so they can be caught.
                const QRectF r = m_geometry.rectOf(e).normalized().adjusted(-0.5, -0.5, 0.5, 0.5);
                if (area.intersects(r) && !selection.contains(e))
                    selection.append(e);
            }
        }
        m_document->setSelection(selection);
        break;
    }
    case Drag::None:
        break;
    }
    viewport()->update();
}

void DesignerCanvas::setInsertTool(std::function<void(const QPointF &)> tool)
{
    m_insertTool = std::move(tool);
    // The crosshair shows that the next left click places an object instead of selecting.
    if (m_insertTool)
        viewport()->setCursor(Qt::CrossCursor);
    else
        viewport()->unsetCursor();
}

void DesignerCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPointF paper = paperPos(event->position().toPoint());
    ReportElement e = m_geometry.objectAt(paper, pixels(ObjectSlackPixels));
    // Objects are tried before the band under them, as in a single click.
    if (!e)
        e = m_geometry.bandAt(paper);
    if (e)
        Q_EMIT activated(e);
}

// ---- keys and wheel

void DesignerCanvas::keyPressEvent(QKeyEvent *event)
{
    const QList<ReportElement> objects = m_document->selectedObjects();
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Left:
        step = {-1, 0};
        break;
    case Qt::Key_Right:
        step = {1, 0};
        break;
    case Qt::Key_Up:
        step = {0, -1};
        break;
    case Qt::Key_Down:
        step = {0, 1};
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With no selection or several elements selected, Enter falls through to QGraphicsView.
        if (m_document->selection().size() != 1)
            break;
        event->accept();
        Q_EMIT activated(m_document->selection().first());
        return;
    case Qt::Key_Delete:
        if (m_document->selection().isEmpty())
            break;
        // The whole selection goes, bands included, because the list passed is selection() and not
        // selectedObjects().
        DesignerEdits::removeElements(*m_document, m_document->selection());
        event->accept();
        return;
    default:
        break;
    }
    // Arrows act only on selected objects and not during a mouse drag; other keys, or arrows with
    // nothing to act on, go to QGraphicsView.
    if (step.isNull() || objects.isEmpty() || m_drag != Drag::None) {
        QGraphicsView::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->modifiers() & Qt::ShiftModifier) {
        QList<std::pair<ReportElement, QRectF>> rects;
        for (const ReportElement &e : objects)
            rects.append({e, resized(e, e.rect(), step.x() != 0 ? Right : Bottom, step.x(), step.y())});
        m_document->setRects(rects, QStringLiteral("调整大小"));
    } else {
        m_document->moveObjects(objects, step, false);
    }
}

void DesignerCanvas::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    // 120 is one wheel notch; integer division drops smaller touchpad steps, and each notch
    // changes the zoom by 10 percent.
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        setZoom(m_zoom + notches * 10);
    // Accepted even when nothing changed, so a Ctrl+wheel never also scrolls.
    event->accept();
}

// ---- selection, handles and rubber band over the page

void DesignerCanvas::drawForeground(QPainter *painter, const QRectF &)
{
    painter->save();
    // Off for crisp one-pixel outlines and handles.
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QList<ReportElement> selection = m_document->selection();
    for (const ReportElement &e : selection) {
        // During a drag the outline follows the preview rectangle rather than stored geometry.
        const QRectF r = m_preview.value(e.node(), m_geometry.rectOf(e));
        painter->setPen(cosmetic(QColor(20, 90, 220), e.isBand() ? Qt::DashLine : Qt::SolidLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r.normalized());
    }
    // A band height being dragged.
    for (auto it = m_preview.constBegin(); it != m_preview.constEnd(); ++it)
        if (ReportElement(it.key()).isBand()) {
            painter->setPen(cosmetic(QColor(220, 120, 20), Qt::DashLine));
            painter->drawRect(it.value());
        }
    if (selection.size() == 1 && !selection.first().isBand()) {
        const QRectF r = m_preview.value(selection.first().node(), m_geometry.rectOf(selection.first()));
        // The side is set in view pixels, so handles keep the same screen size at every zoom.
        const double side = pixels(HandlePixels);
        painter->setPen(cosmetic(Qt::white));
        painter->setBrush(QColor(20, 90, 220));
        for (int h = 0; h < HandleCount; ++h) {
            const QPointF at = handlePos(r, h);
            painter->drawRect(QRectF(at.x() - side / 2, at.y() - side / 2, side, side));
        }
    }
    if (m_drag == Drag::Rubber) {
        painter->setPen(cosmetic(QColor(20, 90, 220), Qt::DashLine));
        painter->setBrush(QColor(20, 90, 220, 30));
        painter->drawRect(QRectF(m_pressPaper, m_currentPaper).normalized());
    }
    painter->restore();
}
