/*
 * Sets up a fixed 32 x 32 centred label and swaps its animation. showKind records the kind, stops
 * and deletes any running movie, clears the label, then starts a new movie from the file
 * pictureFile finds, which prefers the data folder's config copy over the shipped one.
 */
#include "desk/StatusPicture.h"

#include "core/Paths.h"

#include <QFileInfo>
#include <QMovie>

StatusPicture::StatusPicture(const QString &objectName, QWidget *parent) : QLabel(parent)
{
    setObjectName(objectName);
    setFixedSize(32, 32);
    setAlignment(Qt::AlignCenter);
}

QString StatusPicture::pictureFile(Kind kind)
{
    const QString name = kind == Loading ? QStringLiteral("loading_32.gif")
                         : kind == Done  ? QStringLiteral("ok.gif")
                                         : QString();
    if (name.isEmpty())
        return {};
    for (const QString &file : {Paths::configFile(name), Paths::shippedFile(QStringLiteral("config/") + name)})
        if (QFileInfo::exists(file))
            return file;
    return {};
}

void StatusPicture::showKind(Kind kind)
{
    m_kind = kind;
    if (m_movie) {
        m_movie->stop();
        // QPointer drops to null once the movie is deleted, so the next call does not delete it
        // again.
        delete m_movie.data();
    }
    // Clearing first means a kind without a file leaves the label empty rather than on the old
    // frame.
    clear();
    const QString file = pictureFile(kind);
    if (file.isEmpty())
        return;
    m_movie = new QMovie(file, QByteArray(), this);
    setMovie(m_movie);
    m_movie->start();
}
