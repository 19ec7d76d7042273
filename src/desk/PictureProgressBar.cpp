/*
 * Draws the bar's pictures in code and lays out its four child widgets at fixed pixel places: the
 * two end caps as labels, the track as a tiled widget, and the fill as a tiled child of the track
 * whose width alone shows the progress. setProgress turns a step count into a width through
 * progressWidth and passes it to setFillWidth only when it has moved far enough. setFillWidth
 * clamps the width, skips an unchanged one and repaints the track synchronously. The caps and both
 * tiles share one height and one border colour, so their outlines join into one frame.
 */
#include "desk/PictureProgressBar.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>

namespace {

// Every picture is kHeight pixels tall; the caps are kEndWidth wide and the tiles kTileWidth, so
// the whole bar is 5 + 400 + 5 = 410 by 14 pixels.
constexpr int kHeight = 14;
constexpr int kEndWidth = 5;
constexpr int kTileWidth = 8;
const QColor kBorder(0x8a, 0x8a, 0x8a);

// A tile of the bar's height: a vertical gradient between a top and a bottom border line.
QPixmap gradientTile(const QColor &top, const QColor &bottom)
{
    QPixmap tile(kTileWidth, kHeight);
    QPainter p(&tile);
    QLinearGradient g(0, 0, 0, kHeight);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(tile.rect(), g);
    p.setPen(kBorder);
    // The border is drawn on the first and last rows of every tile, so it runs unbroken along the
    // track and fill and meets the caps' outlines.
    p.drawLine(0, 0, kTileWidth - 1, 0);
    p.drawLine(0, kHeight - 1, kTileWidth - 1, kHeight - 1);
    return tile;
}

} // namespace

TiledPicture::TiledPicture(const QString &objectName, const QPixmap &tile, QWidget *parent)
    : QWidget(parent), m_tile(tile)
{
    setObjectName(objectName);
}

void TiledPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawTiledPixmap(rect(), m_tile);
}

PictureProgressBar::PictureProgressBar(QWidget *parent) : PictureProgressBar(Names(), parent) {}

PictureProgressBar::PictureProgressBar(const Names &names, QWidget *parent) : QWidget(parent)
{
    m_left = new QLabel(this);
    m_left->setObjectName(names.leftEnd);
    m_left->setPixmap(endPicture(true));
    m_left->setGeometry(0, 0, kEndWidth, kHeight);
    m_track = new TiledPicture(names.track, trackPicture(), this);
    m_track->setGeometry(kEndWidth, 0, trackWidth, kHeight);
    // The fill is a child of the track, so its x of 0 is the track's left edge and it is clipped
    // to the track.
    m_fill = new TiledPicture(names.fill, fillPicture(), m_track);
    // Width 0 at first: nothing shows until progress arrives.
    m_fill->setGeometry(0, 0, 0, kHeight);
    m_right = new QLabel(this);
    m_right->setObjectName(names.rightEnd);
    m_right->setPixmap(endPicture(false));
    m_right->setGeometry(kEndWidth + trackWidth, 0, kEndWidth, kHeight);
    setFixedSize(2 * kEndWidth + trackWidth, kHeight);
}

int PictureProgressBar::fillWidth() const
{
    return m_fill->width();
}

void PictureProgressBar::setFillWidth(int pixels)
{
    // Out-of-range widths are clamped first, so a caller may pass -5 or 1000 and get 0 or 400; an
    // unchanged width does no painting.
    const int width = std::clamp(pixels, 0, trackWidth);
    if (width == m_fill->width())
        return;
    m_fill->resize(width, kHeight);
    m_track->repaint(); // the fill may have shrunk: the track below it shows again
}

int PictureProgressBar::progressWidth(qint64 done, qint64 total)
{
    // No steps, or nothing done yet, gives an empty fill; a finished or overshooting count gives
    // the full track.
    if (total <= 0 || done <= 0)
        return 0;
    if (done >= total)
        return trackWidth;
    // Rounded up, so any progress shows: 1 of 1000 steps gives (400 + 999) / 1000 = 1 pixel, and
    // 500 of 1000 gives exactly 200.
    return int((done * trackWidth + total - 1) / total);
}

void PictureProgressBar::setProgress(qint64 done, qint64 total)
{
    const int width = progressWidth(done, total);
    // The ends are always set so that the bar can still empty or fill completely; between them a
    // step smaller than 400 / 100 = 4 pixels from the current fill is dropped, e.g. 201 after 200.
    if (width == 0 || width == trackWidth || std::abs(width - fillWidth()) >= trackWidth / 100)
        setFillWidth(width);
}

QPixmap PictureProgressBar::endPicture(bool left)
{
    QPixmap end(kEndWidth, kHeight);
    end.fill(Qt::transparent);
    QPainter p(&end);
    p.setRenderHint(QPainter::Antialiasing);
    // A rounded cap whose flat side meets the track.
    const QRectF cap = left ? QRectF(0.5, 0.5, 2 * kEndWidth, kHeight - 1) : QRectF(-kEndWidth - 0.5, 0.5, 2 * kEndWidth, kHeight - 1);
    QPainterPath path;
    path.addRoundedRect(cap, 4, 4);
    p.fillPath(path, QColor(0xe4, 0xe4, 0xe4));
    p.setPen(kBorder);
    p.drawPath(path);
    return end;
}

QPixmap PictureProgressBar::trackPicture()
{
    return gradientTile(QColor(0xf4, 0xf4, 0xf4), QColor(0xd6, 0xd6, 0xd6));
}

QPixmap PictureProgressBar::fillPicture()
{
    QPixmap tile = gradientTile(QColor(0x9b, 0xdc, 0x8a), QColor(0x3c, 0x9a, 0x2e));
    QPainter p(&tile);
    p.setPen(QColor(255, 255, 255, 70)); // a light slant, so that the fill reads as moving
    p.drawLine(0, kHeight - 2, kTileWidth / 2, 1);
    return tile;
}
