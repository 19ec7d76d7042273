#pragma once

#include <QDialog>

class QLabel;

// The About box: product, version, credits and links.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);
    void setVersion(const QString &version);
    QString version() const;

private:
    QLabel *Label3;
};
