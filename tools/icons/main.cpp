// vantorel_icons FOLDER [SPLASH]
//
// Writes the program icon for the desktop's menu in the usual hicolor sizes:
// FOLDER/<n>x<n>/apps/vantorel.png; with SPLASH, also the splash window's picture there (a
// bitmap, read in no time), which the program then shows at once instead of drawing its texts
// while it starts.

#include "core/shell/ProgramIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: vantorel_icons FOLDER [SPLASH]\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(root).arg(side);
        const QString file = dir + QStringLiteral("/vantorel.png");
        if (!QDir().mkpath(dir) || !programIconImage(side).save(file, "PNG")) {
            std::fprintf(stderr, "vantorel_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    if (argc == 3) {
        // The texts need the fonts, and those an application object; no display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        const QString file = QString::fromLocal8Bit(argv[2]);
        if (!splashPicture().save(file, "BMP")) {
            std::fprintf(stderr, "vantorel_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
