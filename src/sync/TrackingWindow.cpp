#include "sync/TrackingWindow.h"

TrackingWindow::TrackingWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Tlz"));
    setWindowTitle(QStringLiteral("已发货订单查询"));
}

void TrackingWindow::N7Click() {}
