#pragma once

#include <QSplashScreen>

// Shown while the windows are being built: borderless, 372 × 240, centred.
class SplashWindow : public QSplashScreen
{
    Q_OBJECT
public:
    SplashWindow();
    static constexpr QSize kSize{372, 240};
};
