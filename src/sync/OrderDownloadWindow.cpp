#include "sync/OrderDownloadWindow.h"

OrderDownloadWindow::OrderDownloadWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Tmyorder"));
    setWindowTitle(QStringLiteral("订单下载"));
}

void OrderDownloadWindow::SpeedButton1Click() {}
