#include "sync/DeliveryAreaReport.h"

DeliveryAreaReport::DeliveryAreaReport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm16"));
    setWindowTitle(QStringLiteral("快递派送范围"));
}

void DeliveryAreaReport::showForCurrentOrder() { show(); }
