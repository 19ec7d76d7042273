#include "detail/SettingsWindow.h"

SettingsWindow::SettingsWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm6"));
    setWindowTitle(QStringLiteral("用户设置"));
}

void SettingsWindow::open(int page)
{
    page_ = page;
    show();
    raise();
    activateWindow();
}
