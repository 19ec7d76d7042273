#pragma once

// src/core/net holds the one blocking HTTP client and the outside hosts it may reach (Endpoints).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <stdexcept>

class QIODevice;

// A transport failure (no connection, time-out, refused address, cut reply). The
// message names the scheme, host and path only: request queries carry session keys.
class HttpError : public std::runtime_error
{
public:
    enum Kind {
        Refused,  // the address is not allowed (scheme, plain http off loopback, malformed)
        Connect,  // no connection (name lookup, refused, TLS, certificate)
        Timeout,  // no data within the read time-out, or no whole reply within the call's deadline
        Transfer, // the connection broke or the reply was cut short
        Sink,     // the body could not be written where the caller wanted it
        Status,   // the server answered with an error status (fetch() only)
        TooLarge, // the reply body passed the call's size limit and was cut off
        Cancelled, // the seller cancelled the call while it was under way (CallWait::cancel())
        Busy,      // the client was still busy with another call, so this one was not sent
    };
    HttpError(Kind kind, const QString &message, bool requestSent = false);
    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }
    // Whether the request left for the server (the connection stood and sending began), so
    // the server may have acted on it although no whole reply came back.
    bool requestSent() const { return m_requestSent; }

private:
    Kind m_kind;
    bool m_requestSent;
};

// What one call may take: the most bytes of its reply body (in memory or written to a sink)
// and the longest time in all, however steadily a server trickles its bytes.
struct HttpLimit
{
    qint64 maxBodyBytes;
    int deadlineMs;
};

// The limits per kind of call. A call over the size limit ends with TooLarge, one over its
// deadline with Timeout; neither leaves more than the limit in memory.
namespace HttpLimits {
// A gateway reply or working file, a probe, a catalogue, a version text.
inline constexpr HttpLimit page{32LL * 1024 * 1024, 120000};
// The SMS gateway's short answers: the send loop must not hang on a slow one.
inline constexpr HttpLimit smsReply{1024 * 1024, 10000};
// A report template file.
inline constexpr HttpLimit templateFile{32LL * 1024 * 1024, 300000};
// A product picture of the item page.
inline constexpr HttpLimit picture{2 * 1024 * 1024, 60000};
// A program file of an update; it goes to a file, never into memory.
inline constexpr HttpLimit programFile{512LL * 1024 * 1024, 1800000};
} // namespace HttpLimits

struct HttpResponse
{
    int status = 0;
    QByteArray statusLine; // e.g. "HTTP/1.1 200 OK", without the line end
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // empty when the body went to a caller's device

    // The first header of that name (case-insensitive), or an empty array.
    QByteArray header(const QByteArray &name) const;
    bool ok() const { return status >= 200 && status < 300; }
};

// One blocking HTTP client on a libcurl easy handle: a call returns when its request is
// over. On the GUI thread the transfer runs on a thread of its own while the windows keep
// painting and answering their cancel buttons (CallWait::run); the steps of the program
// around it wait, as they would for a blocking call. Elsewhere it runs on the calling
// thread. Cookies set by servers are kept for the life of the client; the connection is
// reused (except by fetchFresh).
// Only https is spoken to the outside (certificates checked); plain http only to
// loopback addresses. Not for use from two threads at once.
class HttpClient
{
public:
    static constexpr int defaultReadTimeoutMs = 3000;
    static const char *userAgent();  // "Mozilla/3.0 (compatible; Indy Library)"
    static const char *acceptText(); // "text/html, */*"
    static const char *formType();   // "application/x-www-form-urlencoded"

    explicit HttpClient(int readTimeoutMs = defaultReadTimeoutMs, const HttpLimit &limit = HttpLimits::page);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Longest wait for the next bytes of a reply (and for the first after connecting).
    // Checked while libcurl idles, which it does in steps of up to a second, so a stall
    // ends between the time-out and one second after it.
    void setReadTimeout(int ms);
    int readTimeout() const;
    void setConnectTimeout(int ms);
    int connectTimeout() const;
    // The size limit and deadline of the calls that follow (HttpLimits::page unless set).
    void setLimit(const HttpLimit &limit);
    HttpLimit limit() const;
    // Redirects are not followed unless turned on; targets must be https (or loopback http).
    void setFollowRedirects(bool follow);
    // Off: requests go straight to the host, whatever proxy the environment names.
    void setUseProxy(bool use);

    // Any status is a reply; only transport failures throw HttpError (a call cancelled
    // under way too, with requestSent() telling whether it may have reached the server).
    // With a sink, the body is written there as it arrives instead of into
    // HttpResponse::body.
    HttpResponse get(const QString &url, QIODevice *sink = nullptr);
    HttpResponse head(const QString &url);
    // GET for callers that only want a good reply's body: a status outside 2xx throws too.
    QByteArray fetch(const QString &url);
    // fetch() on a new connection that is closed afterwards, for requests that must never go
    // out twice: on a reused connection that turns out dead, libcurl silently sends again.
    QByteArray fetchFresh(const QString &url);
    HttpResponse post(const QString &url, const QByteArray &body,
                      const QByteArray &contentType = formType());
    // post() on a new connection that is closed afterwards, for the same reason as fetchFresh().
    HttpResponse postFresh(const QString &url, const QByteArray &body,
                           const QByteArray &contentType = formType());

    void clearCookies();

    // Whether the client would send a request to this address at all.
    static bool allowedUrl(const QString &url);
    // scheme://host[:port]/path: what an error message may show of an address.
    static QString safeAddress(const QString &url);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Sets a client's limit for as long as it lives, then puts the old one back.
class ScopedHttpLimit
{
public:
    ScopedHttpLimit(HttpClient &client, const HttpLimit &limit) : m_client(client), m_old(client.limit())
    {
        client.setLimit(limit);
    }
    ~ScopedHttpLimit() { m_client.setLimit(m_old); }
    ScopedHttpLimit(const ScopedHttpLimit &) = delete;
    ScopedHttpLimit &operator=(const ScopedHttpLimit &) = delete;

private:
    HttpClient &m_client;
    HttpLimit m_old;
};

// The data hub's client of the gateway calls and probes (read time-out 3000 ms).
HttpClient &hubHttp();
