/*
 * Shows the item page in a QTextBrowser that never loads images itself: loadResource answers from
 * a cache of arrived pictures, and PictureLoader fills that cache as each picture comes, after
 * which the document is redrawn. Link clicks go to a replaceable opener instead of navigating.
 */
#include "detail/ItemPageView.h"

#include "core/shell/BrowserLink.h"
#include "detail/PictureLoader.h"

#include <QDesktopServices>
#include <QTextDocument>

namespace {
// Pictures kept across openings of the detail; beyond this many the cache starts afresh.
constexpr int maxKeptPictures = 500;

QImage emptyPicture()
{
    QImage blank(1, 1, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    return blank;
}
} // namespace

ItemPageView::ItemPageView(QWidget *parent)
    : QTextBrowser(parent), m_loader(new PictureLoader(3000, this)),
      m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("Web"));
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &ItemPageView::openLink);
    connect(m_loader, &PictureLoader::arrived, this, &ItemPageView::pictureArrived);
}

ItemPageView::~ItemPageView() = default;

void ItemPageView::showPage(const QString &html, const QStringList &pictures)
{
    m_page = html;
    // Past 500 kept pictures the cache is emptied, so this page fetches all of its own again.
    if (m_pictures.size() > maxKeptPictures)
        m_pictures.clear();
    setHtml(html);
    QStringList missing;
    // Keys are the address as QUrl writes it, the same form pictureArrived stores.
    for (const QString &url : pictures)
        if (!m_pictures.contains(QUrl(url).toString()))
            missing.append(url);
    m_loader->fetch(missing);
}

QVariant ItemPageView::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource)
        return QVariant();
    const QImage known = m_pictures.value(name.toString());
    // An empty cell until the picture comes (and for good when it never does).
    return known.isNull() ? emptyPicture() : known;
}

void ItemPageView::openLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // Only http and https are handed on; the head row's "#" link does nothing.
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        openInBrowser(m_openUrl, url, QStringLiteral("交易清单详情"));
}

void ItemPageView::pictureArrived(const QString &url, const QImage &picture)
{
    m_pictures.insert(QUrl(url).toString(), picture);
    QTextDocument *doc = document();
    doc->addResource(QTextDocument::ImageResource, QUrl(url), picture);
    // The whole document is marked dirty so cells already laid out with the blank picture are laid
    // out again.
    doc->markContentsDirty(0, doc->characterCount());
    viewport()->update();
    Q_EMIT pictureShown(url);
}
