#include "sync/SmsComposeDialog.h"

SmsComposeDialog::SmsComposeDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm11"));
    setWindowTitle(QStringLiteral("发送手机短信"));
}
