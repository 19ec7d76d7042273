/*
 * Shows splashPicture(kSize) in a splash window fixed to kSize.
 */
#include "core/SplashWindow.h"

#include "core/ProgramIcon.h"

SplashWindow::SplashWindow() : QSplashScreen(splashPicture(kSize))
{
    setObjectName(QStringLiteral("TForm2"));
    setFixedSize(kSize);
}
