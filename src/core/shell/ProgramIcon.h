#pragma once

#include <QIcon>
#include <QPixmap>

// The program's icon (window, tray) and the splash picture, drawn rather than shipped.
QIcon programIcon();
QPixmap splashPicture(QSize size);
