#pragma once

#include <QSplashScreen>

// Shown while the windows are being built: borderless, 372 × 240, centred.
class SplashWindow : public QSplashScreen
{
    Q_OBJECT
public:
    SplashWindow();

    // Makes ready, while the splash shows its 500 ms, what the windows built after it need first
    // from the fonts: the font database (read from fontconfig's files), the windows' font in its
    // regular and bold faces with the CJK faces they fall back on, and the glyphs the windows
    // show most. The windows are built no sooner; they only find these ready.
    static void prepareFonts();
};
