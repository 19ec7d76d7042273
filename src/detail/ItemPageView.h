#pragma once

#include <QHash>
#include <QImage>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

#include <functional>

class PictureLoader;

// The order detail's browser `Web`: shows the item page, fills the product pictures in as they
// arrive (never waiting for them), and opens item links in the desktop's browser. Nothing is
// read from the network or the disk by the page itself.
class ItemPageView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit ItemPageView(QWidget *parent = nullptr);
    ~ItemPageView() override;

    // Shows a page and fetches the pictures it names that have not arrived before.
    void showPage(const QString &html, const QStringList &pictures);
    QString page() const { return m_page; }

    // How links are opened (tests record instead); the desktop's browser by default. Only web
    // addresses are opened.
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_openUrl = std::move(opener); }

    // The picture shown for an address; null while it has not arrived.
    QImage picture(const QString &url) const { return m_pictures.value(QUrl(url).toString()); }
    PictureLoader &loader() { return *m_loader; }

Q_SIGNALS:
    void pictureShown(const QString &url);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void openLink(const QUrl &url);
    void pictureArrived(const QString &url, const QImage &picture);

    PictureLoader *m_loader;
    QString m_page;
    QHash<QString, QImage> m_pictures; // by the address as QUrl writes it
    std::function<bool(const QUrl &)> m_openUrl;
};
