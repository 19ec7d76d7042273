/*
 * Paints prepared report pages and single objects onto any QPainter device, scaling report units
 * (1/96 inch) to the device's logical resolution. paintReportPage draws the background form first,
 * then hands each placed item, in list order, to paintItem, which picks a painter by element kind.
 * Text, picture and barcode painters draw fill, then content, then frame, so frames lie on top. A
 * DeviceFonts instance caches device-corrected fonts per style for the span of one page or one
 * item. renderReportPage wraps this to produce a white RGB32 image at a chosen dpi.
 */
#include "report/ReportPainter.h"

#include "report/ReportBarcode.h"
#include "report/ReportText.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QHash>
#include <QPainterPath>

#include <cmath>

namespace {

// Fonts sized for the device, one per style and page: under the painter's unit scale a font must
// come out at its size in points whatever the device's resolution.
class DeviceFonts
{
public:
    // Without a device it assumes 96 dpi, which leaves fonts uncorrected.
    explicit DeviceFonts(const QPaintDevice *device) : m_dpi(device ? device->logicalDpiY() : 96) {}
    // The cache is keyed by the style's address, so each style must outlive this instance. At 300
    // dpi the page is scaled by 300/96 = 3.125, so a 12 pt font is set to 12*96/300 = 3.84 pt, and
    // the scale brings it back to 12 pt.
    const QFont &operator()(const ReportObjectStyle &style)
    {
        auto it = m_fonts.constFind(&style);
        if (it == m_fonts.constEnd()) {
            QFont f = style.text.font;
            // A dpi of 0 or exactly 96 keeps the style's font as it is.
            if (m_dpi > 0 && m_dpi != 96)
                f.setPointSizeF(f.pointSizeF() * 96.0 / m_dpi);
            it = m_fonts.insert(&style, f);
        }
        return *it;
    }

private:
    int m_dpi;
    QHash<const ReportObjectStyle *, QFont> m_fonts;
};

void paintFill(QPainter &p, const PlacedItem &item)
{
    if (item.style->fill.isValid())
        p.fillRect(item.rect, item.style->fill);
}

void paintFrame(QPainter &p, const PlacedItem &item)
{
    // frameLines is a bit mask: 1 left, 2 right, 4 top, 8 bottom. For example, 12 draws only the
    // top and bottom edges, and 0 draws no frame.
    const int typ = item.style->frameLines;
    if (!typ)
        return;
    p.setPen(item.style->pen);
    const QRectF r = item.rect;
    if (typ & 1)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (typ & 2)
        p.drawLine(r.topRight(), r.bottomRight());
    if (typ & 4)
        p.drawLine(r.topLeft(), r.topRight());
    if (typ & 8)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Draws laid-out lines: each on its own baseline, squeezed when the substitute font draws it
// wider than its room, justified lines spread between their words (or characters when they have
// no blanks).
void drawLines(QPainter &p, const ReportTextLayout &layout, const QFont &font)
{
    for (const ReportTextLine &line : layout.lines) {
        if (line.text.isEmpty())
            continue;
        // spread is the width still to share out. With 6 units and 3 blanks, each blank grows by
        // 2. "ABCD", which has no blanks, gets 6/3 = 2 between letters.
        if (line.spread > 0) {
            QFont spaced = font;
            const qsizetype blanks = line.text.count(QLatin1Char(' '));
            if (blanks > 0)
                spaced.setWordSpacing(line.spread / double(blanks));
            else if (line.text.size() > 1)
                spaced.setLetterSpacing(QFont::AbsoluteSpacing, line.spread / double(line.text.size() - 1));
            p.setFont(spaced);
            p.drawText(line.origin, line.text);
            // Goes back to the plain font so the next line is not spaced as well.
            p.setFont(font);
        } else if (line.squeeze < 1) {
            // The scale is applied about the line's origin, so the squeezed text still starts at
            // its baseline point. restore drops the scale again.
            p.save();
            p.translate(line.origin);
            p.scale(line.squeeze, 1);
            p.drawText(QPointF(0, 0), line.text);
            p.restore();
        } else {
            p.drawText(line.origin, line.text);
        }
    }
}

void paintText(QPainter &p, const PlacedItem &item, DeviceFonts &fonts)
{
    paintFill(p, item);
    if (!item.text.isEmpty()) {
        const ReportObjectStyle &style = *item.style;
        QRectF r = style.text.textRect(item.rect);
        const int rotation = style.rotation;
        // Only quarter and half turns are handled; any other angle draws unrotated.
        const bool rotated = rotation == 90 || rotation == 270 || rotation == 180;
        const QFont &font = fonts(style);
        p.setFont(font);
        p.setPen(style.fontColor);
        p.save();
        if (rotated) {
            // Rotated text turns around the object's centre.
            p.translate(item.rect.center());
            // Qt turns clockwise for positive angles, so the negative angle turns the text
            // counter-clockwise.
            p.rotate(-rotation);
            // For 90 and 270 the room swaps its sides around the centre: a 200x50 text area
            // becomes 50 wide and 200 tall.
            if (rotation != 180)
                r = QRectF(-r.height() / 2, -r.width() / 2, r.height(), r.width());
            else
                r.moveCenter(QPointF(0, 0));
        }
        const ReportTextLayout layout = style.text.layout(item.text, r);
        // Text that does not fit is cut at the object's edges, as the designer showed it.
        if (layout.overflows || style.text.gapX < 0 || style.text.gapY < 0) {
            const double w = item.rect.width(), h = item.rect.height();
            QRectF clip = item.rect;
            // The clip is in the rotated coordinates, so its sides swap just like the text area's.
            if (rotated)
                clip = rotation == 180 ? QRectF(-w / 2, -h / 2, w, h) : QRectF(-h / 2, -w / 2, h, w);
            p.setClipRect(clip, Qt::IntersectClip);
        }
        drawLines(p, layout, font);
        // Drops the rotation and clip so the frame is drawn in page coordinates.
        p.restore();
    }
    paintFrame(p, item);
}

void paintPicture(QPainter &p, const PlacedItem &item)
{
    paintFill(p, item);
    if (!item.picture.isNull()) {
        const ReportObjectStyle &style = *item.style;
        const QRectF r = item.rect;
        // An unstretched picture is drawn one pixel per report unit.
        QSizeF size = item.picture.size();
        if (style.stretched)
            size.scale(r.size(), style.keepAspectRatio ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio);
        QRectF target(r.topLeft(), size);
        if (style.center)
            target.moveCenter(r.center());
        // The 0.01 margin absorbs rounding, so a picture that fits exactly is drawn without a
        // clip.
        const bool inside = r.contains(target.adjusted(0.01, 0.01, -0.01, -0.01));
        p.save();
        if (!inside)
            p.setClipRect(r, Qt::IntersectClip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, item.picture);
        p.restore();
    }
    paintFrame(p, item);
}

void paintLine(QPainter &p, const PlacedItem &item)
{
    p.setPen(item.style->pen);
    const QRectF r = item.rect;
    // The rect's size is the line's direction: a zero height gives a horizontal line, a zero width
    // a vertical one.
    p.drawLine(r.topLeft(), QPointF(r.left() + r.width(), r.top() + r.height()));
}

void paintShape(QPainter &p, const PlacedItem &item)
{
    const ReportObjectStyle &style = *item.style;
    p.setPen(style.pen);
    // Shapes use the fill as their brush instead of paintFill, so the fill follows the outline.
    p.setBrush(style.fill.isValid() ? QBrush(style.fill) : QBrush(Qt::NoBrush));
    const QRectF r = item.rect;
    const QString &shape = style.shape;
    if (shape == QLatin1String("skEllipse")) {
        p.drawEllipse(r);
    } else if (shape == QLatin1String("skRoundRectangle")) {
        // The corner radius is an eighth of the shorter side: 80x40 gives 5.
        const double radius = qMin(r.width(), r.height()) / 8;
        p.drawRoundedRect(r, radius, radius);
    } else if (shape == QLatin1String("skTriangle")) {
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
    } else if (shape == QLatin1String("skDiamond")) {
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                 QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
    } else if (shape == QLatin1String("skDiagonal1")) {
        p.drawLine(r.bottomLeft(), r.topRight());
    } else if (shape == QLatin1String("skDiagonal2")) {
        p.drawLine(r.topLeft(), r.bottomRight());
    } else {
        // An unknown or empty shape name draws a plain rectangle.
        p.drawRect(r);
    }
    // Clears the brush so later items do not inherit this fill.
    p.setBrush(Qt::NoBrush);
}

void paintBarcode(QPainter &p, const PlacedItem &item, DeviceFonts &fonts)
{
    paintFill(p, item);
    const ReportObjectStyle &style = *item.style;
    const QRectF r = item.rect;
    const ReportBarcodeSymbol symbol = encodeBarcode(style.barType, item.text);
    // Two-dimensional symbols never get a caption line.
    const bool showText = style.showText && !symbol.twoDimensional;
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    if (!symbol.ok) {
        // An empty or unencodable value: show what was asked for, so the operator can see why.
        if (!item.text.isEmpty()) {
            p.setFont(fonts(style));
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, item.text);
        }
        p.restore();
        paintFrame(p, item);
        return;
    }
    // A caption set on the item replaces the encoded value as the printed text.
    const QString &caption = item.caption.isEmpty() ? item.text : item.caption;
    double textHeight = 0;
    if (showText)
        textHeight = qMin(r.height() / 2, style.text.neededHeight(caption, r.width()) - 2 * style.text.gapY);
    QRectF barArea(r.left(), r.top(), r.width(), r.height() - textHeight);
    double sx = barArea.width() / symbol.size.width();
    double sy = barArea.height() / symbol.size.height();
    QPointF origin = barArea.topLeft();
    // One-dimensional symbols stretch to fill the bar area on both axes. Two-dimensional ones keep
    // square modules and are centred: a 25x25 symbol in 100x60 gets scale 2.4, which is 60 wide
    // and shifted 20 right.
    if (symbol.twoDimensional) {
        sx = sy = qMin(sx, sy);
        origin += QPointF((barArea.width() - symbol.size.width() * sx) / 2,
                          (barArea.height() - symbol.size.height() * sy) / 2);
    }
    // All bars as one path: one fill instead of a drawing operation per bar.
    QPainterPath bars;
    for (const QRectF &bar : symbol.bars)
        bars.addRect(QRectF(origin.x() + bar.x() * sx, origin.y() + bar.y() * sy, bar.width() * sx, bar.height() * sy));
    p.fillPath(bars, Qt::black);
    if (showText) {
        p.setFont(fonts(style));
        p.setPen(Qt::black);
        p.drawText(QRectF(r.left(), barArea.bottom(), r.width(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
                   caption);
    }
    p.restore();
    paintFrame(p, item);
}

// The form picture covers the whole page, so scaling it is most of the cost of a page image.
// On raster devices it is scaled once and then copied unscaled onto every page of a batch.
void paintBackground(QPainter &p, const QImage &image, const QRectF &paper)
{
    const QTransform t = p.transform();
    const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    // On PDF and printer engines, or under rotation or shear, the painter scales the image itself.
    if (!raster || t.type() > QTransform::TxScale) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(paper, image);
        return;
    }
    // The target is in device pixels, so the image can be drawn unscaled.
    const QRectF target = t.mapRect(paper);
    const QSize size = target.size().toSize();
    if (size.isEmpty())
        return;
    // Each thread keeps one scaled copy, keyed by the image's cache key and the target size. Pages
    // that share the form at the same resolution reuse it.
    thread_local qint64 cachedKey = 0;
    thread_local QImage cached;
    const QImage *pixels = &image;
    if (image.size() != size) {
        if (cachedKey != image.cacheKey() || cached.size() != size) {
            cached = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            cachedKey = image.cacheKey();
        }
        pixels = &cached;
    }
    p.save();
    // With the transform reset the copy is drawn pixel for pixel at the rounded device position.
    p.resetTransform();
    p.drawImage(target.topLeft().toPoint(), *pixels);
    p.restore();
}

void paintItem(QPainter &p, const PlacedItem &item, DeviceFonts &fonts)
{
    // Items without a style are skipped.
    if (!item.style)
        return;
    switch (item.kind) {
    case ReportElementKind::Text:
        paintText(p, item, fonts);
        break;
    case ReportElementKind::Picture:
        paintPicture(p, item);
        break;
    case ReportElementKind::Line:
        paintLine(p, item);
        break;
    case ReportElementKind::Shape:
        paintShape(p, item);
        break;
    case ReportElementKind::Barcode:
        paintBarcode(p, item, fonts);
        break;
    // Other kinds draw nothing.
    default:
        break;
    }
}

} // namespace

void paintReportPage(QPainter &painter, const PreparedPage &page, const ReportPaintOptions &options)
{
    const QPaintDevice *device = painter.device();
    // One report unit becomes 1/96 inch on the device; 96 dpi is assumed when there is no device.
    const double sx = (device ? device->logicalDpiX() : 96) / 96.0;
    const double sy = (device ? device->logicalDpiY() : 96) / 96.0;
    painter.save();
    painter.scale(sx, sy);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QSizeF paperUnits = page.paperSizeMm * ReportUnitsPerMm;
    // The background is drawn before the items so they appear over it.
    if (page.background && (page.backgroundPrintable || options.forceBackground)) {
        const QImage &form = page.background->image();
        if (!form.isNull())
            paintBackground(painter, form, QRectF(QPointF(0, 0), paperUnits));
    }
    DeviceFonts fonts(device);
    for (const PlacedItem &item : page.items)
        paintItem(painter, item, fonts);
    painter.restore();
}

void paintReportItem(QPainter &painter, const PlacedItem &item)
{
    DeviceFonts fonts(painter.device());
    painter.save();
    paintItem(painter, item, fonts);
    painter.restore();
}

QSize reportPagePixelSize(const PreparedPage &page, double dpi)
{
    const QSizeF inches = page.paperSizeMm / 25.4;
    // The small epsilon stops an exact size from gaining an extra pixel; A4's 210 mm at 96 dpi is
    // 793.7, which gives 794.
    return QSize(int(std::ceil(inches.width() * dpi - 1e-6)), int(std::ceil(inches.height() * dpi - 1e-6)));
}

QImage renderReportPage(const PreparedPage &page, double dpi, const ReportPaintOptions &options)
{
    QImage img(reportPagePixelSize(page, dpi), QImage::Format_RGB32);
    // dpi / 0.0254 is dots per metre: 96 dpi gives 3780.
    const int dpm = qRound(dpi / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    // A new QImage holds no defined pixels, so it is filled white first.
    img.fill(Qt::white);
    QPainter p(&img);
    paintReportPage(p, page, options);
    p.end();
    return img;
}
