#include "desk/BatchEditDialog.h"

BatchEditDialog::BatchEditDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("修改快递"));
}
