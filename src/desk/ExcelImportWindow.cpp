#include "desk/ExcelImportWindow.h"

ExcelImportWindow::ExcelImportWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Taddcs"));
    setWindowTitle(QStringLiteral("excel导入订单数据"));
}
