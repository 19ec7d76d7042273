#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Opens a web address with the desktop's browser through opener (QDesktopServices::openUrl in
// the program). When no browser takes it, the address is put on the clipboard and a message
// with the caption tells the seller so and shows the address to copy. Returns whether a
// browser took it.
bool openInBrowser(const std::function<bool(const QUrl &)> &opener, const QUrl &url, const QString &caption);

// The message shown when no browser took the address.
QString noBrowserText(const QUrl &url);
