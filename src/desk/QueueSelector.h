#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>

// The pieces of the queue selector above the pages: frames drawn around the queue labels, the
// marker under the shown queue's label, and the labels themselves.

// A rectangle with a one-pixel pen and a solid or clear (invalid colour) fill.
class QueueShape : public QWidget
{
    Q_OBJECT
public:
    QueueShape(const QString &objectName, const QColor &pen, const QColor &fill, QWidget *parent);

    QColor pen() const { return m_pen; }
    QColor fill() const { return m_fill; }
    void setFill(const QColor &fill); // invalid: clear

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_pen;
    QColor m_fill;
};

// A transparent, centred label that reports clicks and the pointer entering and leaving it.
class QueueLabel : public QLabel
{
    Q_OBJECT
public:
    QueueLabel(const QString &objectName, const QString &text, QWidget *parent);

Q_SIGNALS:
    void clicked();
    void entered();
    void left();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
