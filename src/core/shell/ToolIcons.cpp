/*
 * Builds the icons of the tool buttons. toolIcon looks the name up in each Tango theme folder it
 * found. For each size it adds the PNG from the first context folder that has one, and it returns
 * the first theme folder's icon that got any file. When no folder yields a file, plainToolIcon
 * paints a rounded light-blue square with the caption's first character at 16, 24 and 32 px.
 */
#include "core/shell/ToolIcons.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

namespace {

// The theme's folders, found among the desktop's data folders (/usr/share first).
QStringList themeRoots()
{
    QStringList roots;
    for (const QString &dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons/Tango"),
                                                        QStandardPaths::LocateDirectory))
        roots << dir;
    // Falls back to the fixed system path when the data-folder search finds nothing.
    if (roots.isEmpty() && QFileInfo(QStringLiteral("/usr/share/icons/Tango")).isDir())
        roots << QStringLiteral("/usr/share/icons/Tango");
    return roots;
}

} // namespace

QIcon plainToolIcon(const QString &caption)
{
    QIcon icon;
    // An empty caption gives an empty letter, so only the square is drawn.
    const QString letter = caption.isEmpty() ? QString() : caption.left(1);
    for (int size : {16, 24, 32}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(0x35, 0x65, 0xA4));
        p.setBrush(QColor(0xE6, 0xF2, 0xFF));
        p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
        QFont font = p.font();
        // The letter is five eighths of the side: 10 px at 16, 15 at 24, 20 at 32.
        font.setPixelSize(size * 5 / 8);
        font.setBold(true);
        p.setFont(font);
        p.drawText(picture.rect(), Qt::AlignCenter, letter);
        // Painting ends before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(picture);
    }
    return icon;
}

QIcon toolIcon(const QString &themeName, const QString &caption)
{
    // The folder search runs once per process; later calls reuse its result.
    static const QStringList roots = themeRoots();
    QIcon icon;
    for (const QString &root : roots) {
        for (const int side : {16, 22, 24, 32})
            for (const char *context : {"actions", "apps", "devices", "mimetypes", "places", "status"}) {
                const QString file = QDir(root).filePath(
                    QStringLiteral("%1x%1/%2/%3.png").arg(side).arg(QLatin1String(context), themeName));
                if (QFileInfo::exists(file)) {
                    // With its size given, the picture is read only when that size is drawn.
                    icon.addFile(file, QSize(side, side));
                    // Only the first context that has the file counts for each size.
                    break;
                }
            }
        if (!icon.isNull())
            return icon;
    }
    return plainToolIcon(caption);
}
