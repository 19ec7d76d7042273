/*
 * Falls back from a browser to the clipboard and a notice when the given opener is empty or
 * reports failure.
 */
#include "core/shell/BrowserLink.h"

#include "core/Prompts.h"

#include <QClipboard>
#include <QGuiApplication>

QString noBrowserText(const QUrl &url)
{
    return QStringLiteral("没有找到可以打开网页的浏览器。网址已复制到剪贴板，请粘贴到浏览器的地址栏中打开：\n")
        + url.toString(QUrl::FullyEncoded);
}

bool openInBrowser(const std::function<bool(const QUrl &)> &opener, const QUrl &url, const QString &caption)
{
    if (opener && opener(url))
        return true;
    // There may be no clipboard, so the address is copied only when one exists; the notice is
    // shown either way.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(url.toString(QUrl::FullyEncoded));
    prompts().notice(noBrowserText(url), caption);
    return false;
}
