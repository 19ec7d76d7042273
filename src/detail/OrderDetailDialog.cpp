#include "detail/OrderDetailDialog.h"

OrderDetailDialog::OrderDetailDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm7"));
    setWindowTitle(QStringLiteral("交易信息"));
}
