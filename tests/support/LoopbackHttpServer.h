#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

// One request as the server received it.
struct LoopbackRequest
{
    QByteArray method;
    QByteArray path;  // as sent, still percent-encoded
    QByteArray query; // the text after "?", as sent (empty when there was none)
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    QString decodedPath() const;
};

struct LoopbackReply
{
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // extra headers

    LoopbackReply &withHeader(const QByteArray &name, const QByteArray &value)
    {
        headers.append(qMakePair(name, value));
        return *this;
    }

    static LoopbackReply text(const QByteArray &body, int status = 200);
    static LoopbackReply xml(const QByteArray &body);
    static LoopbackReply notFound();
};

// A small HTTP/1.1 server on 127.0.0.1 with a port chosen by the system. It runs on
// its own thread, so a client that blocks the test's thread still gets answers.
// Handlers run on the server's thread, one request at a time.
class LoopbackHttpServer
{
public:
    using Handler = std::function<LoopbackReply(const LoopbackRequest &)>;

    enum class Fault {
        None,
        Status500, // answer 500 instead of calling the route
        Stall,     // read the request and never answer (until the client gives up or the server stops)
        Delay,     // answer normally after the fault's delay
        Drop,      // close the connection without answering
        CutBody,   // announce the full body, send half of it, close
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    quint16 port() const;
    QString baseUrl() const;                          // "http://127.0.0.1:<port>"
    QString url(const QString &pathAndQuery) const;   // baseUrl() + pathAndQuery

    // Exact path (decoded, without the query); a path ending in "*" matches every path
    // that starts with what comes before it. An empty method matches every method.
    // Later routes for the same path replace earlier ones. Unrouted paths give 404.
    void route(const QString &path, Handler handler, const QByteArray &method = {});

    // The next `count` requests (every request when count < 0) meet the fault.
    void setFault(Fault fault, int count = -1, int delayMs = 0);
    void clearFault();

    QList<LoopbackRequest> requests() const;
    LoopbackRequest lastRequest() const; // an empty record when none arrived
    void clearRequests();

    struct State;

private:
    std::unique_ptr<State> s;
};
