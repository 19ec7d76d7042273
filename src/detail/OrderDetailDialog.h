#pragma once

#include <QDialog>

// One paid order with the orders merged into it.
class OrderDetailDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OrderDetailDialog(QWidget *parent = nullptr);
};
