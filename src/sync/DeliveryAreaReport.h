#pragma once

#include <QDialog>

// Delivery ranges and exclusions of the express companies for one order's area.
class DeliveryAreaReport : public QDialog
{
    Q_OBJECT
public:
    explicit DeliveryAreaReport(QWidget *parent = nullptr);
    // The report for the order chosen in the main window's queue.
    void showForCurrentOrder();
};
