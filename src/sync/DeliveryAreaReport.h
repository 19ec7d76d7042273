#pragma once

#include "sync/DeliveryAreaLookup.h"

#include <QDialog>

class DataHub;
class QLabel;
class QPlainTextEdit;
class Settings;

// Delivery ranges and exclusions of the express companies for one order's area. Shown without
// blocking the main window, above it; the lookup does the work (DeliveryAreaLookup.h).
class DeliveryAreaReport : public QDialog
{
    Q_OBJECT
public:
    DeliveryAreaReport(Settings &settings, DataHub &hub, QWidget *parent = nullptr);
    // The report for the order chosen in the main window's queue.
    void showForCurrentOrder();
    // "更新派送范围": the coverage of the current order asked of the gateway anew.
    void Button2Click();

private:
    DeliveryAreaLookup lookup() const;
    void showView(const DeliveryAreaLookup::View &view);

    Settings &m_settings;
    DataHub &m_hub;
    QLabel *Label1;
    QPlainTextEdit *memo1;
};
