#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's icon (window, tray) and the splash picture, drawn rather than shipped.
QIcon programIcon();
// The icon at one size; needs no application object (the desktop menu's icons are made from it
// at build time).
QImage programIconImage(int side);
// The splash window's picture, 372 × 240; drawn at build time and shipped beside the program.
constexpr QSize splashSize{372, 240};
QPixmap splashPicture(QSize size = splashSize);
