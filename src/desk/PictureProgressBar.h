#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class TiledPicture;
class QLabel;

// The progress bar of the long runs (the Excel import, the coverage sync): four pictures side
// by side, the left end, a track of 400 pixels tiled with the track picture, and the right end;
// over the track's left part the fill, tiled with the fill picture, as wide as the progress
// (0 when idle, 400 when done). The pictures are drawn, not shipped.
//
// Long runs keep the GUI thread busy, so the bar repaints itself at once instead of waiting
// for the event loop, and only about every 1 %, so that a run of many small steps does not
// spend its time painting.
class PictureProgressBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int trackWidth = 400;

    // The object names of the four pictures.
    struct Names
    {
        QString leftEnd = QStringLiteral("Image1");
        QString rightEnd = QStringLiteral("Image2");
        QString track = QStringLiteral("Image3");
        QString fill = QStringLiteral("bar");
    };

    explicit PictureProgressBar(QWidget *parent = nullptr);
    PictureProgressBar(const Names &names, QWidget *parent);

    int fillWidth() const;
    // Sets the fill's width (clamped to 0..400) and repaints at once.
    void setFillWidth(int pixels);
    // The fill for done of total steps: Ceil(done × 400 / total), set when it moved by 4 pixels
    // or more since the last repaint or reached either end; 0 for no steps.
    void setProgress(qint64 done, qint64 total);
    static int progressWidth(qint64 done, qint64 total);

    static QPixmap endPicture(bool left);
    static QPixmap trackPicture();
    static QPixmap fillPicture();

private:
    QLabel *m_left;
    QLabel *m_right;
    TiledPicture *m_track;
    TiledPicture *m_fill;
};

// A widget tiled with one picture.
class TiledPicture : public QWidget
{
    Q_OBJECT
public:
    TiledPicture(const QString &objectName, const QPixmap &tile, QWidget *parent);
    QPixmap tile() const { return m_tile; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_tile;
};
