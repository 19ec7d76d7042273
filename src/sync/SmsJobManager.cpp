#include "sync/SmsJobManager.h"

SmsJobManager::SmsJobManager(Settings &settings, DataHub *hub, QWidget *parent)
    : QDialog(parent), m_sender(settings, hub)
{
    setObjectName(QStringLiteral("TForm13"));
    setWindowTitle(QStringLiteral("短信任务管理"));
}

void SmsJobManager::nav1Click(int view) { view_ = view; }
