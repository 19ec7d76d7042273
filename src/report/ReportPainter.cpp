#include "report/ReportPainter.h"

#include "report/ReportBarcode.h"
#include "report/ReportText.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QPen framePen(const ReportElement &e, double widthFallback = 1)
{
    QPen pen(colorFromTColor(e.attribute(QStringLiteral("Frame.Color"), QStringLiteral("0")), Qt::black));
    pen.setWidthF(qMax(0.1, e.number(QStringLiteral("Frame.Width"), widthFallback)));
    const QString style = e.attribute(QStringLiteral("Frame.Style"));
    if (style == QLatin1String("fsDash"))
        pen.setStyle(Qt::DashLine);
    else if (style == QLatin1String("fsDot"))
        pen.setStyle(Qt::DotLine);
    else if (style == QLatin1String("fsDashDot"))
        pen.setStyle(Qt::DashDotLine);
    else if (style == QLatin1String("fsDashDotDot"))
        pen.setStyle(Qt::DashDotDotLine);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// A font sized so that, under the painter's unit scale, it comes out at its size in points.
QFont deviceFont(QFont f, const QPaintDevice *device)
{
    const int dpi = device ? device->logicalDpiY() : 96;
    if (dpi > 0 && dpi != 96)
        f.setPointSizeF(f.pointSizeF() * 96.0 / dpi);
    return f;
}

void paintFill(QPainter &p, const PlacedItem &item)
{
    const QColor fill = colorFromTColor(item.source.attribute(QStringLiteral("Color"), QStringLiteral("536870911")),
                                        QColor());
    if (fill.isValid())
        p.fillRect(item.rect, fill);
}

void paintFrame(QPainter &p, const PlacedItem &item)
{
    const int typ = int(item.source.number(QStringLiteral("Frame.Typ"), 0));
    if (!(typ & 15))
        return;
    p.setPen(framePen(item.source));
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

void paintText(QPainter &p, const PlacedItem &item)
{
    paintFill(p, item);
    if (!item.text.isEmpty()) {
        const ReportTextStyle style = ReportTextStyle::of(item.source);
        p.save();
        p.setFont(deviceFont(style.font, p.device()));
        p.setPen(item.source.fontColor());
        p.setClipRect(item.rect, Qt::IntersectClip);
        QRectF r = style.textRect(item.rect);
        const int rotation = int(item.source.number(QStringLiteral("Rotation"), 0)) % 360;
        if (rotation == 90 || rotation == 270 || rotation == 180) {
            // Rotated text turns around the object's centre.
            p.translate(item.rect.center());
            p.rotate(-rotation);
            if (rotation != 180)
                r = QRectF(-r.height() / 2, -r.width() / 2, r.height(), r.width());
            else
                r.moveCenter(QPointF(0, 0));
        }
        p.drawText(r, style.flags, normalizeLineBreaks(item.text));
        p.restore();
    }
    paintFrame(p, item);
}

void paintPicture(QPainter &p, const PlacedItem &item)
{
    paintFill(p, item);
    if (!item.picture.isNull()) {
        const QRectF r = item.rect;
        const bool stretched = item.source.flag(QStringLiteral("Stretched"), true);
        const bool keepAspect = item.source.flag(QStringLiteral("KeepAspectRatio"), true);
        const bool center = item.source.flag(QStringLiteral("Center"), false);
        QSizeF size = item.picture.size();
        if (stretched) {
            size.scale(r.size(), keepAspect ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio);
        }
        QRectF target(r.topLeft(), size);
        if (center)
            target.moveCenter(r.center());
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, item.picture);
        p.restore();
    }
    paintFrame(p, item);
}

void paintLine(QPainter &p, const PlacedItem &item)
{
    p.setPen(framePen(item.source));
    const QRectF r = item.rect;
    p.drawLine(r.topLeft(), QPointF(r.left() + r.width(), r.top() + r.height()));
}

void paintShape(QPainter &p, const PlacedItem &item)
{
    const QColor fill = colorFromTColor(item.source.attribute(QStringLiteral("Color"), QStringLiteral("536870911")),
                                        QColor());
    p.setPen(framePen(item.source));
    p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    const QRectF r = item.rect;
    const QString shape = item.source.attribute(QStringLiteral("Shape"), QStringLiteral("skRectangle"));
    if (shape == QLatin1String("skEllipse")) {
        p.drawEllipse(r);
    } else if (shape == QLatin1String("skRoundRectangle")) {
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
        p.drawRect(r);
    }
    p.setBrush(Qt::NoBrush);
}

void paintBarcode(QPainter &p, const PlacedItem &item)
{
    paintFill(p, item);
    const QRectF r = item.rect;
    const ReportBarcodeSymbol symbol =
        encodeBarcode(item.source.attribute(QStringLiteral("BarType"), QStringLiteral("bcCode128")), item.text);
    const bool showText = item.source.flag(QStringLiteral("ShowText"), true) && !symbol.twoDimensional;
    const ReportTextStyle style = ReportTextStyle::of(item.source);
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    if (!symbol.ok) {
        // An empty or unencodable value: show what was asked for, so the operator can see why.
        if (!item.text.isEmpty()) {
            p.setFont(deviceFont(style.font, p.device()));
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, item.text);
        }
        p.restore();
        paintFrame(p, item);
        return;
    }
    double textHeight = 0;
    if (showText)
        textHeight = qMin(r.height() / 2, style.neededHeight(item.text, r.width()) - 2 * style.gapY);
    QRectF barArea(r.left(), r.top(), r.width(), r.height() - textHeight);
    double sx = barArea.width() / symbol.size.width();
    double sy = barArea.height() / symbol.size.height();
    QPointF origin = barArea.topLeft();
    if (symbol.twoDimensional) {
        sx = sy = qMin(sx, sy);
        origin += QPointF((barArea.width() - symbol.size.width() * sx) / 2,
                          (barArea.height() - symbol.size.height() * sy) / 2);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QRectF &bar : symbol.bars)
        p.drawRect(QRectF(origin.x() + bar.x() * sx, origin.y() + bar.y() * sy, bar.width() * sx, bar.height() * sy));
    p.setBrush(Qt::NoBrush);
    if (showText) {
        p.setFont(deviceFont(style.font, p.device()));
        p.setPen(Qt::black);
        p.drawText(QRectF(r.left(), barArea.bottom(), r.width(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
                   item.text);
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
    if (!raster || t.type() > QTransform::TxScale) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(paper, image);
        return;
    }
    const QRectF target = t.mapRect(paper);
    const QSize size = target.size().toSize();
    if (size.isEmpty())
        return;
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
    p.resetTransform();
    p.drawImage(target.topLeft().toPoint(), *pixels);
    p.restore();
}

} // namespace

void paintReportPage(QPainter &painter, const PreparedPage &page, const ReportPaintOptions &options)
{
    const QPaintDevice *device = painter.device();
    const double sx = (device ? device->logicalDpiX() : 96) / 96.0;
    const double sy = (device ? device->logicalDpiY() : 96) / 96.0;
    painter.save();
    painter.scale(sx, sy);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QSizeF paperUnits = page.paperSizeMm * ReportUnitsPerMm;
    if (!page.background.isNull() && (page.backgroundPrintable || options.forceBackground))
        paintBackground(painter, page.background, QRectF(QPointF(0, 0), paperUnits));
    for (const PlacedItem &item : page.items) {
        switch (item.kind) {
        case ReportElementKind::Text:
            paintText(painter, item);
            break;
        case ReportElementKind::Picture:
            paintPicture(painter, item);
            break;
        case ReportElementKind::Line:
            paintLine(painter, item);
            break;
        case ReportElementKind::Shape:
            paintShape(painter, item);
            break;
        case ReportElementKind::Barcode:
            paintBarcode(painter, item);
            break;
        default:
            break;
        }
    }
    painter.restore();
}

QSize reportPagePixelSize(const PreparedPage &page, double dpi)
{
    const QSizeF inches = page.paperSizeMm / 25.4;
    return QSize(int(std::ceil(inches.width() * dpi - 1e-6)), int(std::ceil(inches.height() * dpi - 1e-6)));
}

QImage renderReportPage(const PreparedPage &page, double dpi, const ReportPaintOptions &options)
{
    QImage img(reportPagePixelSize(page, dpi), QImage::Format_RGB32);
    const int dpm = qRound(dpi / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter p(&img);
    paintReportPage(p, page, options);
    p.end();
    return img;
}
