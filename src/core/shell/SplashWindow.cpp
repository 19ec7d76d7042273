#include "core/shell/SplashWindow.h"

#include "core/shell/ProgramIcon.h"

SplashWindow::SplashWindow() : QSplashScreen(splashPicture(kSize))
{
    setObjectName(QStringLiteral("TForm2"));
    setFixedSize(kSize);
}
