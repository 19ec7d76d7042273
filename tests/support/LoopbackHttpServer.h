#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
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
    quint16 peerPort = 0; // the client's port: requests on one connection share it

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    QString decodedPath() const;
    // The query's parameters and, for a form post, the body's, decoded from UTF-8; a later
    // pair of the same name wins.
    QMap<QString, QString> params() const;

    // "a=1&b=x+y" as the server reads it: pairs split at "&" and the first "=", "+" a blank,
    // %XX a byte; the bytes stay as sent (a signature is computed over them).
    static QList<QPair<QByteArray, QByteArray>> formPairs(const QByteArray &text);
};

struct LoopbackReply
{
    // What becomes of a reply on the wire, so that a route can spoil one request of many.
    // The "Before" kinds (and Status500) stand for a server that did none of the request's
    // work, so a route meeting one must not do it; the others for work done and only the
    // answer lost or spoiled, which is what a client must never take for "not done".
    enum class Fault {
        None,
        Status500,   // a plain HTTP 500 "server error" in place of this reply
        StallBefore, // never answered; the connection stays open until the client gives up
        ReplyLost,   // this reply, sent only after faultDelayMs (past the client's time-out)
        DropBefore,  // the connection closed, nothing sent
        DropAfter,   // the connection closed, nothing sent
        CutBody,     // the full length announced, half the body sent, the connection closed
        Malformed,   // status 200 with this body cut off just after an opening tag in its
                     // second half (or at its middle), the length matching what is sent
        Trickle,     // this reply, its head and body spread evenly over faultDelayMs in small
                     // pieces (a slow line: the client never waits long for the next byte)
    };
    // Longer than every client time-out of the program (downloads wait 30 s for data).
    static constexpr int lostDelayMs = 60000;

    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // extra headers
    Fault fault = Fault::None;
    int faultDelayMs = lostDelayMs; // ReplyLost, Trickle

    LoopbackReply &withHeader(const QByteArray &name, const QByteArray &value)
    {
        headers.append(qMakePair(name, value));
        return *this;
    }

    LoopbackReply &withFault(Fault kind, int delayMs = lostDelayMs)
    {
        fault = kind;
        faultDelayMs = delayMs;
        return *this;
    }

    static LoopbackReply text(const QByteArray &body, int status = 200);
    static LoopbackReply xml(const QByteArray &body);
    static LoopbackReply notFound();
    // A reply that is nothing but a fault, for a route that did no work.
    static LoopbackReply faulted(Fault kind, int delayMs = lostDelayMs);
    // Whether a route meeting the fault does its work: false for Status500 and the Before kinds.
    static bool workDone(Fault kind);
    // The body a Malformed reply sends.
    static QByteArray malformedBody(const QByteArray &body);
};

struct CallFault; // support/CallFaults.h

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
    // Server-wide faults hit whatever arrives. To spoil single requests of one path, use
    // injectFault() below; a route may also set LoopbackReply::fault itself.

    LoopbackHttpServer();
    // On a fixed port (0: chosen by the system). A port that is taken leaves the server
    // not listening (see isListening()) instead of ending the program.
    explicit LoopbackHttpServer(quint16 port);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    quint16 port() const;
    bool isListening() const;
    QString errorString() const; // why listening failed; empty while listening
    QString baseUrl() const;                          // "http://127.0.0.1:<port>"
    QString url(const QString &pathAndQuery) const;   // baseUrl() + pathAndQuery

    // Exact path (decoded, without the query); a path ending in "*" matches every path
    // that starts with what comes before it. An empty method matches every method.
    // Later routes for the same path replace earlier ones. Unrouted paths give 404.
    void route(const QString &path, Handler handler, const QByteArray &method = {});

    // Called on the server's thread for every request with the reply it gets (its fault set
    // when it is spoiled), before the reply goes out; vantorel-fakes prints a line from it.
    using Observer = std::function<void(const LoopbackRequest &, const LoopbackReply &)>;
    void setObserver(Observer observer);

    // The next `count` requests (every request when count < 0) meet the fault.
    void setFault(Fault fault, int count = -1, int delayMs = 0);
    void clearFault();

    // Faults on single requests of one path (decoded, exact, without the query): the next
    // `count` requests of the path whose parameters (params()) hold every pair of `match`
    // meet the fault (count < 0: every such request); injectFaultAt() hits exactly the
    // path's n-th request, counted from 1 as attempts() counts them. A fault that does no
    // work (CallFault::runsHandler() false) keeps the route from running. See CallFaults.
    void injectFault(const QString &path, const CallFault &fault, int count = 1,
                     const QMap<QString, QString> &match = {});
    void injectFaultAt(const QString &path, int arrival, const CallFault &fault);
    int attempts(const QString &path) const; // requests of the path that arrived

    QList<LoopbackRequest> requests() const;
    LoopbackRequest lastRequest() const; // an empty record when none arrived
    void clearRequests();

    struct State;

private:
    std::unique_ptr<State> s;
};
