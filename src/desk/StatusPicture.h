#pragma once

#include <QLabel>
#include <QPointer>

class QMovie;

// The 32 x 32 status picture of the long runs (the shipping queue, the coverage sync): the
// animated loading picture while work runs, the ok picture when it is done, or nothing. The
// pictures are config/loading_32.gif and config/ok.gif of the data folder, else the ones shipped
// with the program; a missing picture shows nothing.
class StatusPicture : public QLabel
{
    Q_OBJECT
public:
    enum Kind { None, Loading, Done };

    StatusPicture(const QString &objectName, QWidget *parent);

    void showKind(Kind kind);
    Kind kind() const { return m_kind; }
    // The file a kind shows; empty for None and when neither place has it.
    static QString pictureFile(Kind kind);

private:
    QPointer<QMovie> m_movie;
    Kind m_kind = None;
};
