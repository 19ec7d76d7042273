/*
 * Paints the program's pictures at run time with QPainter instead of loading files.
 * programIconImage draws a parcel on a rounded blue gradient tile at any side, and programIcon
 * collects that image at six sizes into one QIcon. splashPicture fills a diagonal gradient of the
 * same two blues, places an icon one third of its height tall at the top left, and writes the
 * title and two text lines in sizes taken from the picture's height.
 */
#include "core/shell/ProgramIcon.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kDeep(0x1f, 0x5f, 0xa8);
const QColor kLight(0x4a, 0x9a, 0xe0);
const QColor kParcel(0xf2, 0xb1, 0x3c);

QPixmap iconPixmap(int side) { return QPixmap::fromImage(programIconImage(side)); }
} // namespace

// A parcel on a blue tile.
QImage programIconImage(int side)
{
    // Filled transparent first, so the corners outside the rounded tile stay see-through.
    QImage pm(side, side, QImage::Format_ARGB32_Premultiplied);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, side);
    g.setColorAt(0, kLight);
    g.setColorAt(1, kDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The corner radius is 18% of the side, for example 5.76 px at side 32.
    p.drawRoundedRect(QRectF(0, 0, side, side), side * 0.18, side * 0.18);
    // At side 100 the parcel spans x 22–78 and y 30–76; its outline is side/40 wide, but never
    // under 1 px.
    const QRectF box(side * 0.22, side * 0.3, side * 0.56, side * 0.46);
    p.setBrush(kParcel);
    p.setPen(QPen(kParcel.darker(140), qMax(1.0, side / 40.0)));
    p.drawRect(box);
    p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
    // The crosswise band sits 35% of the way down the box, not at its middle.
    p.drawLine(QPointF(box.left(), box.top() + box.height() * 0.35),
               QPointF(box.right(), box.top() + box.height() * 0.35));
    return pm;
}

QIcon programIcon()
{
    QIcon icon;
    // Each size is painted on its own rather than scaled down from a large one.
    for (int side : {16, 22, 32, 48, 64, 128})
        icon.addPixmap(iconPixmap(side));
    return icon;
}

QPixmap splashPicture(QSize size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, kLight);
    g.setColorAt(1, kDeep);
    p.fillRect(pm.rect(), g);
    const int side = size.height() / 3;
    p.drawPixmap(24, 24, iconPixmap(side));

    p.setPen(Qt::white);
    QFont title(QStringLiteral("Noto Sans CJK SC"));
    title.setPixelSize(size.height() / 8);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(24 + side + 16, 24, size.width() - side - 64, side), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Kestrune软件"));
    QFont line(QStringLiteral("Noto Sans CJK SC"));
    line.setPixelSize(size.height() / 16);
    p.setFont(line);
    p.drawText(QRect(24, size.height() / 2, size.width() - 48, size.height() / 4),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("订单打印 · 发货 · 物流跟踪 · 短信通知"));
    p.drawText(QRect(24, size.height() * 3 / 4, size.width() - 48, size.height() / 5),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("正在启动…"));
    return pm;
}
