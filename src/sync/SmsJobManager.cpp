#include "sync/SmsJobManager.h"

SmsJobManager::SmsJobManager(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm13"));
    setWindowTitle(QStringLiteral("短信任务管理"));
}

void SmsJobManager::nav1Click(int view) { view_ = view; }
