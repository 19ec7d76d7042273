/*
 * Serves a folder of files over a loopback HTTP server below a mount path. The constructor makes
 * the mount start and end with "/", keeps that address as the root, and routes GET and HEAD for
 * everything under it to one handler. The handler strips the mount, maps the path and query to a
 * file through fileFor, and answers 404 when there is no such file. publish writes through the
 * same fileFor mapping, so a file a test publishes sits exactly where a request looks for it.
 */
#include "support/FakeMakerServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

FakeMakerServer::FakeMakerServer(LoopbackHttpServer &server, const QString &folder, const QString &mount)
    : m_folder(QDir(folder).absolutePath())
{
    // A mount of "api" becomes "/api/", so skip is 5 and a request for "/api/time.php" is left
    // with "time.php".
    QString m = mount;
    if (!m.startsWith(QLatin1Char('/')))
        m.prepend(QLatin1Char('/'));
    if (!m.endsWith(QLatin1Char('/')))
        m += QLatin1Char('/');
    m_root = server.url(m);
    const QString base = m_folder;
    const qsizetype skip = m.size();
    // The handler holds its own copies of the folder and the prefix length, not a pointer to this
    // object.
    auto serve = [base, skip](const LoopbackRequest &req) {
        const QString path = req.decodedPath().mid(skip);
        const QString file = fileFor(base, path, req.query);
        QFile f(file);
        // An empty name means the path left the folder; the isFile check turns a request for a
        // folder into a 404 as well.
        if (file.isEmpty() || !QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly))
            return LoopbackReply::notFound();
        LoopbackReply reply = LoopbackReply::text(f.readAll());
        reply.contentType = "application/octet-stream";
        return reply;
    };
    server.route(m + QLatin1Char('*'), serve, "GET");
    server.route(m + QLatin1Char('*'), serve, "HEAD");
}

QString FakeMakerServer::root() const { return m_root; }

// The root always ends in "/", so chopping one character removes exactly that slash.
QString FakeMakerServer::host() const { return m_root.chopped(1); }

QString FakeMakerServer::fileFor(const QString &folder, const QString &relativePath, const QByteArray &query)
{
    QString rel = relativePath;
    // '+' becomes a space before percent-decoding, so a query "a+b%2B" is read as "a b+".
    if (!query.isEmpty()) {
        QByteArray q = query;
        q.replace('+', ' ');
        rel += QLatin1Char('@') + QUrl::fromPercentEncoding(q);
    }
    const QString base = QDir::cleanPath(folder);
    const QString file = QDir::cleanPath(base + QLatin1Char('/') + rel);
    // cleanPath has already resolved any "..", so a path that climbs out no longer starts with the
    // folder. Comparing against folder + "/" also rejects a sibling such as "filesX" and a path
    // that is the folder itself.
    if (!file.startsWith(base + QLatin1Char('/')))
        return {};
    return file;
}

bool FakeMakerServer::publish(const QString &relativePath, const QByteArray &content) const
{
    const QString file = fileFor(m_folder, relativePath, {});
    // Missing parent folders are made first, and an escaping path is refused before anything is
    // created.
    if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}
