/*
 * Downloads a URL into a file through an HttpClient, writing via QSaveFile so the target changes
 * only after a successful reply and a commit, and tests URLs with a HEAD request. The short
 * overloads use the shared downloadHttp() client or the hub's client.
 */
#include "core/uweb/Download.h"

#include "core/net/HttpClient.h"

#include <QSaveFile>

namespace uweb {

HttpClient &downloadHttp()
{
    static HttpClient *client = [] {
        auto *c = new HttpClient(30000);
        c->setFollowRedirects(true);
        return c;
    }();
    return *client;
}

bool download(HttpClient &client, const QString &url, const QString &file)
{
    try {
        QSaveFile out(file);
        // Without the direct-write fallback, open fails rather than writing straight into the
        // target when no side file can be made.
        out.setDirectWriteFallback(false);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        const HttpResponse reply = client.get(url, &out);
        if (!reply.ok())
            return false; // QSaveFile drops the side file
        return out.commit();
    } catch (...) {
        return false;
    }
}

bool download(HttpClient &client, const QString &url, const QString &file, const HttpLimit &limit)
{
    const ScopedHttpLimit scoped(client, limit);
    return download(client, url, file);
}

bool download(const QString &url, const QString &file) { return download(downloadHttp(), url, file); }

bool urlok(HttpClient &client, const QString &url)
{
    try {
        return client.head(url).status == 200;
    } catch (...) {
        return false;
    }
}

bool urlok(const QString &url) { return urlok(hubHttp(), url); }

} // namespace uweb
