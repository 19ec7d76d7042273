#pragma once

#include <QDialog>

// Makes, edits and deletes SMS jobs for typed numbers or a number file.
class SmsComposeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SmsComposeDialog(QWidget *parent = nullptr);
};
