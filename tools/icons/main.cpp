// vantorel_icons FOLDER
//
// Writes the program icon for the desktop's menu in the usual hicolor sizes:
// FOLDER/<n>x<n>/apps/vantorel.png.

#include "core/shell/ProgramIcon.h"

#include <QDir>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantorel_icons FOLDER\n");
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
    return 0;
}
