/*
 * Paints framed rectangles and makes transparent, clickable labels for the queue selector. A label
 * laid over a shape reports clicks and the pointer entering and leaving it as signals, which
 * callers can connect to the shape's setFill to light the frame up.
 */
#include "desk/QueueSelector.h"

#include <QMouseEvent>
#include <QPainter>

QueueShape::QueueShape(const QString &objectName, const QColor &pen, const QColor &fill, QWidget *parent)
    : QWidget(parent), m_pen(pen), m_fill(fill)
{
    setObjectName(objectName);
}

void QueueShape::setFill(const QColor &fill)
{
    // An equal colour returns early, so no needless repaint is queued.
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void QueueShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(m_pen);
    // An invalid fill paints no inside, so whatever is behind the frame shows through.
    p.setBrush(m_fill.isValid() ? QBrush(m_fill) : QBrush(Qt::NoBrush));
    // A stroked rectangle is one pen width larger than its QRect, so shrinking by one fills the
    // widget exactly; an 88 x 26 widget gives a rectangle of 87 x 25 whose outline covers all 88 x
    // 26 pixels.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

QueueLabel::QueueLabel(const QString &objectName, const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setObjectName(objectName);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

void QueueLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // A click counts only when the left button comes up inside the label, so pressing and dragging
    // out of it emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void QueueLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    Q_EMIT entered();
}

void QueueLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    Q_EMIT left();
}
