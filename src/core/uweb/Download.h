#pragma once

#include <QString>

class HttpClient;
struct HttpLimit;

namespace uweb {

// Fetches a URL into a file: true only for a 2xx reply whose whole body was written. The
// body goes into a side file in the target's folder that is renamed over the target at the
// end, so a failed download leaves no file behind and never a half-written one (a file
// that was already there stays as it was). Every error gives false.
// The call's size and time limits are the client's (HttpLimits::page unless set), or the
// ones given.
bool download(const QString &url, const QString &file);
bool download(HttpClient &client, const QString &url, const QString &file);
bool download(HttpClient &client, const QString &url, const QString &file, const HttpLimit &limit);

// The client of download(): follows https redirects, waits up to 30 s for data.
HttpClient &downloadHttp();

// True when a HEAD request through the data hub's client gets status 200; every error
// gives false.
bool urlok(const QString &url);
bool urlok(HttpClient &client, const QString &url);

} // namespace uweb
