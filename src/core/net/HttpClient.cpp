/*
 * Sends HTTP and HTTPS requests through libcurl, loaded at run time. curlLib resolves its
 * functions once for the process, and each HttpClient owns one easy handle inside Impl. Every
 * public call ends in Impl::perform. It checks the address and resets the per-request state, then
 * sets every option anew and runs the transfer. During it, the header, body, prereq and progress
 * callbacks fill the HttpResponse and watch for cancelling, the deadline, silence and size.
 * Afterwards the flags those callbacks set decide which HttpError is thrown. Cookies stay in the
 * handle from one request to the next until clearCookies.
 */
#include "core/net/HttpClient.h"

#include "core/CallWait.h"
#include "report/LateLibrary.h"

#include <QHostAddress>
#include <QIODevice>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>

#include <curl/curl.h>

#include <atomic>
#include <chrono>

// requestSent is passed by perform as whether the connection had got as far as sending the
// request.
HttpError::HttpError(Kind kind, const QString &message, bool requestSent)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_requestSent(requestSent)
{
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    // A linear search that ignores case; a repeated header gives its first value, a missing one an
    // empty array.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

namespace {
using SteadyClock = std::chrono::steady_clock;

// libcurl's functions, from the library opened at the first transfer (see LateLibrary). A
// missing library or function is told as a client that could not start.
struct Curl
{
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    // Empty when the library and every function were found; Impl refuses to start otherwise.
    QString error;
};

const Curl &curlLib()
{
    // The lambda runs once, on the first call, even with several threads racing, so
    // curl_global_init also runs once, before any handle is made.
    static const Curl api = [] {
        // Static, so the library object lives as long as the function pointers taken from it.
        static LateLibrary library("libcurl.so.4");
        Curl c;
        library.resolve(c.global_init, "curl_global_init");
        library.resolve(c.easy_init, "curl_easy_init");
        library.resolve(c.easy_cleanup, "curl_easy_cleanup");
        library.resolve(c.easy_setopt, "curl_easy_setopt");
        library.resolve(c.easy_perform, "curl_easy_perform");
        library.resolve(c.easy_getinfo, "curl_easy_getinfo");
        library.resolve(c.easy_strerror, "curl_easy_strerror");
        library.resolve(c.slist_append, "curl_slist_append");
        library.resolve(c.slist_free_all, "curl_slist_free_all");
        c.error = library.error();
        if (c.error.isEmpty())
            c.global_init(CURL_GLOBAL_DEFAULT);
        return c;
    }();
    return api;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress addr(host);
    return !addr.isNull() && addr.isLoopback();
}

// curl's messages rarely hold an address, but when they do the query must not leak.
QString scrubbed(const QString &text)
{
    static const QRegularExpression query(QStringLiteral("\\?[^\\s'\"]*"));
    QString out = text;
    out.replace(query, QStringLiteral("?…"));
    return out;
}
} // namespace

struct HttpClient::Impl
{
    CURL *curl = nullptr;
    int readTimeoutMs;
    int connectTimeoutMs = 15000;
    HttpLimit limit;
    bool followRedirects = false;
    bool useProxy = true;
    // curl writes its detailed message here when a transfer fails; it is cleared before each
    // request, so an earlier text is never reported.
    char errbuf[CURL_ERROR_SIZE] = {};

    // State of the request in flight.
    HttpResponse *response = nullptr;
    QIODevice *sink = nullptr;
    bool connected = false;
    bool timedOut = false;
    bool pastDeadline = false;
    bool tooLarge = false;
    bool sinkFailed = false;
    bool cancelled = false;
    // Atomic because another thread writes it while the transfer reads it inside onProgress.
    std::atomic<bool> cancelAsked = false; // set from the GUI thread while the transfer runs
    // Guards the single easy handle: a second perform during a running one is refused as Busy.
    bool inCall = false;
    curl_off_t uploaded = 0;
    qint64 received = 0; // body bytes of the reply in flight
    SteadyClock::time_point started;
    SteadyClock::time_point lastActivity;

    Impl(int timeoutMs, const HttpLimit &callLimit) : readTimeoutMs(timeoutMs), limit(callLimit)
    {
        if (!curlLib().error.isEmpty())
            throw HttpError(HttpError::Connect, QStringLiteral("HTTP client could not start: ") + curlLib().error);
        curl = curlLib().easy_init();
        if (!curl)
            throw HttpError(HttpError::Connect, QStringLiteral("HTTP client could not start"));
        // An empty file name turns on cookie handling without reading any file, so cookies a
        // server sets are sent again on later requests through this handle.
        curlLib().easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // in-memory cookie engine
    }
    ~Impl() { curlLib().easy_cleanup(curl); }

    void touch() { lastActivity = SteadyClock::now(); }

    static size_t onHeader(char *data, size_t size, size_t n, void *user)
    {
        auto *self = static_cast<Impl *>(user);
        const size_t len = size * n;
        self->touch();
        QByteArray line(data, qsizetype(len));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // "HTTP/1.1 200 OK" splits to {"HTTP/1.1","200","OK"}, so status becomes 200; a status
        // line without a blank gives 0.
        if (line.startsWith("HTTP/")) {
            // A new reply starts (after a redirect or an interim 1xx): forget the old head.
            self->response->statusLine = line;
            self->response->headers.clear();
            const QList<QByteArray> parts = line.split(' ');
            self->response->status = parts.size() > 1 ? parts.at(1).toInt() : 0;
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            self->response->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // Returning fewer bytes than offered would make curl abort the transfer.
        return len;
    }

    static size_t onBody(char *data, size_t size, size_t n, void *user)
    {
        auto *self = static_cast<Impl *>(user);
        const size_t len = size * n;
        self->touch();
        const int status = self->response->status;
        // Bodies of redirects being followed are neither counted against the limit nor stored.
        if (self->followRedirects && status >= 300 && status < 400)
            return len; // body of a redirect that is being followed
        self->received += qint64(len);
        // The first chunk that crosses the limit is refused: with maxBodyBytes 1000 and chunks of
        // 600 and 600, the second brings received to 1200, returns 0, and curl stops with a write
        // error that perform turns into TooLarge.
        if (self->received > self->limit.maxBodyBytes) {
            self->tooLarge = true;
            return 0;
        }
        if (self->sink) {
            // A short write to the sink stops the transfer the same way, later reported as Sink.
            if (self->sink->write(data, qint64(len)) != qint64(len)) {
                self->sinkFailed = true;
                return 0;
            }
        } else {
            self->response->body.append(data, qsizetype(len));
        }
        return len;
    }

    static int onPrereq(void *user, char *, char *, int, int)
    {
        auto *self = static_cast<Impl *>(user);
        // Runs once the connection stands and before the request goes out, which starts the idle
        // clock and marks the request as possibly sent.
        self->connected = true;
        self->touch();
        return CURL_PREREQFUNC_OK;
    }

    static int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
    {
        auto *self = static_cast<Impl *>(user);
        // Cancelling is checked first, so it wins over both time-outs; any non-zero return makes
        // curl abort the transfer.
        if (self->cancelAsked.load()) {
            self->cancelled = true;
            return 1;
        }
        const auto now = SteadyClock::now();
        // A server that trickles its bytes never goes quiet: the deadline ends the call all the same.
        if (now - self->started >= std::chrono::milliseconds(self->limit.deadlineMs)) {
            self->timedOut = self->pastDeadline = true;
            return 1;
        }
        // Before the connection stands, only the overall deadline applies here.
        if (!self->connected)
            return 0; // the connect time-out covers this stretch
        // A request body still going out is progress too: only a silent peer times out.
        if (ulnow != self->uploaded) {
            self->uploaded = ulnow;
            self->touch();
        }
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - self->lastActivity);
        // With a read time-out of 30000 ms, a transfer whose last header, body or upload progress
        // came at t is ended at t + 30 s.
        if (idle.count() >= self->readTimeoutMs) {
            self->timedOut = true;
            return 1;
        }
        return 0;
    }

    enum Method { Get, Head, Post };

    HttpResponse perform(Method method, const QString &url, const QByteArray &body,
                         const QByteArray &contentType, QIODevice *out, bool fresh = false)
    {
        // Checked before the handle or any state is touched, so a refused address leaves the
        // client as it was.
        if (!HttpClient::allowedUrl(url))
            throw HttpError(HttpError::Refused,
                            QStringLiteral("Address not allowed: %1").arg(HttpClient::safeAddress(url)));
        // Only a step that slipped past the guards of a call under way gets here; the handle
        // is in use on the transfer's thread.
        if (inCall)
            throw HttpError(HttpError::Busy, QStringLiteral("Request to %1 not sent: the client is busy")
                                                 .arg(HttpClient::safeAddress(url)));
        inCall = true;
        // The guard clears inCall on every way out, a throw included.
        const auto leave = qScopeGuard([this] { inCall = false; });

        // Callers hand encoded addresses; only stray blanks or non-ASCII text get encoded here.
        QByteArray encoded = url.toUtf8();
        bool plain = true;
        for (char c : encoded)
            plain = plain && uchar(c) > 0x20 && uchar(c) < 0x7F;
        if (!plain)
            encoded = QUrl(url, QUrl::TolerantMode).toEncoded();

        HttpResponse result;
        // The callbacks write into this local response; the pointer is cleared again right after
        // the transfer.
        response = &result;
        sink = out;
        connected = false;
        timedOut = false;
        pastDeadline = false;
        tooLarge = false;
        sinkFailed = false;
        cancelled = false;
        // Reset here, so a cancel asked between requests does not carry over into this one.
        cancelAsked = false;
        uploaded = 0;
        received = 0;
        errbuf[0] = 0;
        started = SteadyClock::now();
        touch();

        curl_slist *headers = nullptr;
        headers = curlLib().slist_append(headers, "Accept: text/html, */*");
        // An empty "Expect:" removes the header curl would otherwise add to request bodies, so a
        // POST does not wait for an interim reply.
        headers = curlLib().slist_append(headers, "Expect:");
        if (method == Post)
            headers = curlLib().slist_append(headers, ("Content-Type: " + contentType).constData());

        curlLib().easy_setopt(curl, CURLOPT_URL, encoded.constData());
        // Only http and https are spoken at all, and redirects may only lead to https; allowedUrl
        // has already kept plain http to loopback hosts.
        curlLib().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curlLib().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curlLib().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
        curlLib().easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curlLib().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curlLib().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // Keeps curl from using signals for its time-outs, which matters because transfers may run
        // outside the main thread.
        curlLib().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curlLib().easy_setopt(curl, CURLOPT_USERAGENT, HttpClient::userAgent());
        curlLib().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curlLib().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs));
        curlLib().easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
        curlLib().easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curlLib().easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curlLib().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curlLib().easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curlLib().easy_setopt(curl, CURLOPT_PREREQFUNCTION, &Impl::onPrereq);
        curlLib().easy_setopt(curl, CURLOPT_PREREQDATA, this);
        curlLib().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curlLib().easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        // The progress callback, which carries cancelling and both time-outs, is called only with
        // this turned off.
        curlLib().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        // An empty proxy text turns off the one the environment may name; null restores it.
        curlLib().easy_setopt(curl, CURLOPT_PROXY, useProxy ? static_cast<const char *>(nullptr) : "");
        // fresh opens a new connection and closes it afterwards instead of keeping it for reuse.
        curlLib().easy_setopt(curl, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
        curlLib().easy_setopt(curl, CURLOPT_FORBID_REUSE, fresh ? 1L : 0L);
        // The handle is reused, so this clears POST or NOBODY left from an earlier request before
        // the method's own options go on.
        curlLib().easy_setopt(curl, CURLOPT_HTTPGET, 1L); // clears what the previous request set
        switch (method) {
        case Get:
            break;
        case Head:
            curlLib().easy_setopt(curl, CURLOPT_NOBODY, 1L);
            break;
        case Post:
            curlLib().easy_setopt(curl, CURLOPT_POST, 1L);
            // The size is set before the body is copied, so curl copies exactly that many bytes,
            // zero bytes included, and the QByteArray need not outlive the call.
            curlLib().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            curlLib().easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.constData());
            break;
        }

        CURLcode rc = CURLE_OK;
        CallWait::run([this, &rc] { rc = curlLib().easy_perform(curl); }, &cancelAsked);
        // The header list is unlinked from the handle before it is freed, so the handle keeps no
        // pointer to freed memory.
        curlLib().easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curlLib().slist_free_all(headers);
        response = nullptr;
        sink = nullptr;

        if (rc != CURLE_OK) {
            const QString where = HttpClient::safeAddress(url);
            // The flags go before curl's code: a transfer a callback ended reports only a generic
            // abort or write error. Their order is cancelled, past the deadline, silent, too
            // large, then the sink.
            if (cancelled)
                throw HttpError(HttpError::Cancelled, QStringLiteral("Request to %1 cancelled").arg(where), connected);
            if (pastDeadline)
                throw HttpError(HttpError::Timeout,
                                QStringLiteral("No whole reply from %1 within %2 ms").arg(where).arg(limit.deadlineMs),
                                connected);
            if (timedOut)
                throw HttpError(HttpError::Timeout,
                                QStringLiteral("No reply from %1 within %2 ms").arg(where).arg(readTimeoutMs),
                                connected);
            if (tooLarge)
                throw HttpError(HttpError::TooLarge,
                                QStringLiteral("The reply of %1 is larger than %2 bytes").arg(where).arg(limit.maxBodyBytes),
                                true);
            if (sinkFailed)
                throw HttpError(HttpError::Sink, QStringLiteral("Could not store the reply of %1").arg(where),
                                connected);
            // curl's buffer holds the more detailed message; the general text for the code serves
            // when it is empty.
            const QString why = scrubbed(errbuf[0] ? QString::fromUtf8(errbuf)
                                                   : QString::fromUtf8(curlLib().easy_strerror(rc)));
            // Every code not listed below stays a Transfer error.
            HttpError::Kind kind = HttpError::Transfer;
            switch (rc) {
            case CURLE_OPERATION_TIMEDOUT:
                kind = HttpError::Timeout;
                break;
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_URL_MALFORMAT:
                kind = HttpError::Refused;
                break;
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_COULDNT_CONNECT:
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CACERT_BADFILE:
                kind = HttpError::Connect;
                break;
            default:
                break;
            }
            throw HttpError(kind, QStringLiteral("Request to %1 failed: %2").arg(where, why), connected);
        }
        // When no status line reached onHeader, the code curl itself recorded is used.
        if (result.status == 0) {
            long code = 0;
            curlLib().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
            result.status = int(code);
        }
        return result;
    }
};

const char *HttpClient::userAgent() { return "Mozilla/3.0 (compatible; Indy Library)"; }
const char *HttpClient::acceptText() { return "text/html, */*"; }
const char *HttpClient::formType() { return "application/x-www-form-urlencoded"; }

// Making a client throws HttpError of kind Connect when libcurl or a handle cannot be had.
HttpClient::HttpClient(int readTimeoutMs, const HttpLimit &limit) : d(std::make_unique<Impl>(readTimeoutMs, limit)) {}
HttpClient::~HttpClient() = default;

// perform reads these fields at each request, so a change counts from the next call on.
void HttpClient::setReadTimeout(int ms) { d->readTimeoutMs = ms; }
int HttpClient::readTimeout() const { return d->readTimeoutMs; }
void HttpClient::setConnectTimeout(int ms) { d->connectTimeoutMs = ms; }
int HttpClient::connectTimeout() const { return d->connectTimeoutMs; }
void HttpClient::setLimit(const HttpLimit &limit) { d->limit = limit; }
HttpLimit HttpClient::limit() const { return d->limit; }
void HttpClient::setFollowRedirects(bool follow) { d->followRedirects = follow; }
void HttpClient::setUseProxy(bool use) { d->useProxy = use; }

HttpResponse HttpClient::get(const QString &url, QIODevice *sink)
{
    return d->perform(Impl::Get, url, {}, {}, sink);
}

namespace {
QByteArray goodBody(HttpResponse r, const QString &url)
{
    // Any response ok() rejects becomes a Status error naming the code; taken by value, so the
    // body can be moved out.
    if (!r.ok())
        throw HttpError(HttpError::Status,
                        QStringLiteral("%1 answered %2").arg(HttpClient::safeAddress(url), QString::number(r.status)),
                        true);
    return std::move(r.body);
}
} // namespace

QByteArray HttpClient::fetch(const QString &url) { return goodBody(get(url), url); }

QByteArray HttpClient::fetchFresh(const QString &url)
{
    return goodBody(d->perform(Impl::Get, url, {}, {}, nullptr, true), url);
}

HttpResponse HttpClient::head(const QString &url) { return d->perform(Impl::Head, url, {}, {}, nullptr); }

HttpResponse HttpClient::post(const QString &url, const QByteArray &body, const QByteArray &contentType)
{
    return d->perform(Impl::Post, url, body, contentType, nullptr);
}

HttpResponse HttpClient::postFresh(const QString &url, const QByteArray &body, const QByteArray &contentType)
{
    return d->perform(Impl::Post, url, body, contentType, nullptr, true);
}

// "ALL" erases every cookie this handle holds in memory.
void HttpClient::clearCookies() { curlLib().easy_setopt(d->curl, CURLOPT_COOKIELIST, "ALL"); }

bool HttpClient::allowedUrl(const QString &url)
{
    const QUrl u(url, QUrl::TolerantMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(u.host());
}

QString HttpClient::safeAddress(const QString &url)
{
    const QUrl u(url, QUrl::TolerantMode);
    if (!u.isValid())
        return QStringLiteral("(malformed address)");
    return u.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

HttpClient &hubHttp()
{
    // One client shared by the process, built on the first call with the default read time-out; a
    // request made while another is running on it is refused as Busy.
    static HttpClient client(HttpClient::defaultReadTimeoutMs);
    return client;
}
