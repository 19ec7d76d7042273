#pragma once

#include <QDialog>

// Changes several orders of the main window at once.
class BatchEditDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BatchEditDialog(QWidget *parent = nullptr);
};
