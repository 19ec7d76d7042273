/*
 * Serves HTTP/1.1 on a dedicated QThread. The constructor starts the thread and blocks until a
 * QTcpServer listens there. Each accepted socket buffers bytes and cuts them into requests with
 * takeRequest. State::serve then logs each request, picks a route and settles the server-wide,
 * per-path and route faults, and deliver writes, delays, trickles, cuts or withholds the reply.
 * Routes, the server-wide fault, the request log and the observer are shared with the test thread
 * under State::mutex. Handlers and the observer run outside that lock, so they may call back into
 * the server. The destructor deletes the listener on its own thread before stopping the thread.
 */
#include "support/LoopbackHttpServer.h"

#include "support/CallFaults.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

// The first header with a matching name wins; later duplicates are not seen.
QByteArray LoopbackRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// QUrl::fromPercentEncoding reads the decoded bytes as UTF-8.
QString LoopbackRequest::decodedPath() const { return QUrl::fromPercentEncoding(path); }

// For example, "a=1&b=x+y&&c" gives (a,1), (b,"x y") and (c,""): empty pieces are skipped. "+" is
// replaced before percent-decoding, so "%2B" still becomes "+".
QList<QPair<QByteArray, QByteArray>> LoopbackRequest::formPairs(const QByteArray &text)
{
    auto decode = [](QByteArray part) {
        part.replace('+', ' ');
        return QByteArray::fromPercentEncoding(part);
    };
    QList<QPair<QByteArray, QByteArray>> out;
    for (const QByteArray &pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        out.append(qMakePair(decode(eq < 0 ? pair : pair.left(eq)), decode(eq < 0 ? QByteArray() : pair.mid(eq + 1))));
    }
    return out;
}

// Query pairs are inserted first and body pairs after, so a body value replaces a query value of
// the same name. startsWith also accepts a "; charset=..." suffix.
QMap<QString, QString> LoopbackRequest::params() const
{
    QList<QPair<QByteArray, QByteArray>> pairs = formPairs(query);
    if (header("Content-Type").startsWith("application/x-www-form-urlencoded"))
        pairs += formPairs(body);
    QMap<QString, QString> out;
    for (const auto &p : pairs)
        out.insert(QString::fromUtf8(p.first), QString::fromUtf8(p.second));
    return out;
}

LoopbackReply LoopbackReply::text(const QByteArray &body, int status)
{
    LoopbackReply r;
    r.status = status;
    r.body = body;
    return r;
}

LoopbackReply LoopbackReply::xml(const QByteArray &body)
{
    LoopbackReply r;
    r.contentType = "text/xml;charset=UTF-8";
    r.body = body;
    return r;
}

LoopbackReply LoopbackReply::notFound() { return text("not found", 404); }

// The default reply, status 200 with an empty body, carrying only the fault.
LoopbackReply LoopbackReply::faulted(Fault kind, int delayMs)
{
    LoopbackReply r;
    return r.withFault(kind, delayMs);
}

// None, ReplyLost, DropAfter, CutBody, Malformed and Trickle count as work done.
bool LoopbackReply::workDone(Fault kind)
{
    return kind != Fault::Status500 && kind != Fault::StallBefore && kind != Fault::DropBefore;
}

// Scans for '<' from the middle and skips closing tags, comments, processing instructions and
// self-closing tags, then cuts just after the first remaining '>'. For example,
// "<a><b>x</b><c>y</c></a>" (23 bytes) is scanned from 11, finds "<c>" and becomes
// "<a><b>x</b><c>".
QByteArray LoopbackReply::malformedBody(const QByteArray &body)
{
    // Just after an opening tag, so the text is cut inside an element and not inside a
    // UTF-8 sequence: a reader must call it broken, not empty or garbled.
    for (qsizetype lt = body.indexOf('<', body.size() / 2); lt >= 0; lt = body.indexOf('<', lt + 1)) {
        // A '<' as the very last byte is treated like a closing tag, so it is never chosen.
        const char next = lt + 1 < body.size() ? body.at(lt + 1) : '/';
        const qsizetype gt = body.indexOf('>', lt);
        // No '>' after this point means no complete tag is left, so the cut falls back to the
        // middle.
        if (gt < 0)
            break;
        if (next != '/' && next != '!' && next != '?' && body.at(gt - 1) != '/')
            return body.left(gt + 1);
    }
    qsizetype cut = body.size() / 2;
    // Steps back over UTF-8 continuation bytes (10xxxxxx). An empty body never reads at() because
    // cut starts at 0.
    while (cut > 0 && (uchar(body.at(cut)) & 0xC0) == 0x80)
        --cut;
    return body.left(cut);
}

namespace {
// prefix is set for paths registered with a trailing '*', and path is stored without it; an empty
// method matches any.
struct Route
{
    QString path;
    bool prefix = false;
    QByteArray method;
    LoopbackHttpServer::Handler handler;
};

// Codes not listed get the generic phrase "Status"; the number still goes out as given.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Content-Length is whatever length the caller passes. send and trickle pass the full body size,
// so HEAD and CutBody replies announce more than they send.
QByteArray replyHead(const LoopbackReply &r, qsizetype length)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
    head += "Content-Type: " + r.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto &h : r.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "\r\n";
    return head;
}

// Parses one complete request off the front of buf; false while more bytes are needed.
bool takeRequest(QByteArray &buf, LoopbackRequest &req)
{
    // The head ends at the blank line; lines are split on '\n' and trimmed, which strips the '\r'
    // of CRLF.
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    LoopbackRequest r;
    // For example, "GET /a?b=1 HTTP/1.1" gives method GET, path /a and query b=1.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    const QByteArray target = first.value(1);
    const qsizetype q = target.indexOf('?');
    r.path = q < 0 ? target : target.left(q);
    r.query = q < 0 ? QByteArray() : target.mid(q + 1);
    // A missing Content-Length means an empty body, and a negative one is clamped to 0.
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        if (r.headers.last().first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = qMax<qsizetype>(0, r.headers.last().second.toLongLong());
    }
    // The buffer is left untouched until the whole body is there, and the next readyRead parses
    // the head again from the start.
    if (buf.size() < end + 4 + length)
        return false;
    r.body = buf.mid(end + 4, length);
    // Only the consumed bytes are removed, so a pipelined request that follows stays at the front
    // for the next call.
    buf.remove(0, end + 4 + length);
    req = r;
    return true;
}
} // namespace

// Shared between the test thread and the server thread; the fields after the mutex are guarded by
// it.
struct LoopbackHttpServer::State
{
    QThread thread;
    QObject *context = nullptr; // lives on the server thread; owns the listener and sockets
    quint16 port = 0;
    QString listenError;

    mutable QMutex mutex;
    QList<Route> routes;
    Fault fault = Fault::None;
    int faultCount = 0;
    int faultDelayMs = 0;
    QList<LoopbackRequest> log;
    Observer observer;
    CallFaults pathFaults; // locks itself

    // Everything below runs on the server thread.
    void accept(QTcpServer *listener)
    {
        // Drains every pending connection, since one newConnection signal can stand for several.
        while (QTcpSocket *sock = listener->nextPendingConnection()) {
            // Replies go out as head and body: without this the body of a small reply waits
            // for the client's delayed acknowledgement (some 40 ms a request).
            sock->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // Each connection keeps its own buffer and stall flag, and the lambda's copies share
            // them through shared_ptr.
            auto buffer = std::make_shared<QByteArray>();
            auto stalled = std::make_shared<bool>(false);
            QObject::connect(sock, &QTcpSocket::disconnected, sock, &QObject::deleteLater);
            QObject::connect(sock, &QTcpSocket::readyRead, sock, [this, sock, buffer, stalled] {
                buffer->append(sock->readAll());
                LoopbackRequest req;
                // Once a connection has stalled, or a reply has closed it, any further buffered
                // requests are never served.
                while (!*stalled && sock->state() == QAbstractSocket::ConnectedState && takeRequest(*buffer, req)) {
                    req.peerPort = sock->peerPort();
                    serve(sock, req, *stalled);
                }
            });
        }
    }

    // The request is logged and the route chosen under one lock, then the per-path faults are
    // consulted, the handler runs outside the lock, and the observer sees the final reply before
    // deliver.
    void serve(QTcpSocket *sock, const LoopbackRequest &req, bool &stalled)
    {
        LoopbackReply::Fault wide = LoopbackReply::Fault::None;
        int delay = 0;
        Handler handler;
        const QString path = req.decodedPath();
        {
            QMutexLocker lock(&mutex);
            log.append(req);
            // A negative count hits every request. A positive one counts down and clears the fault
            // at zero; for example, setFault(Drop, 2) drops two requests and serves the third
            // normally.
            if (fault != Fault::None && faultCount != 0) {
                wide = wireFault(fault);
                delay = faultDelayMs;
                if (faultCount > 0 && --faultCount == 0)
                    fault = Fault::None;
            }
            // Searching from the end lets a later route for the same path replace an earlier one.
            for (qsizetype i = routes.size() - 1; i >= 0; --i) {
                const Route &r = routes.at(i);
                if (!r.method.isEmpty() && r.method != req.method)
                    continue;
                if (r.prefix ? path.startsWith(r.path) : path == r.path) {
                    handler = r.handler;
                    break;
                }
            }
        }
        // Called even when a server-wide fault preempts the request, so attempts() counts every
        // arrival of the path.
        const CallFault planned = pathFaults.arrive(path, req.params());
        LoopbackReply reply;
        if (!LoopbackReply::workDone(wide)) {
            reply = LoopbackReply::faulted(wide);
        } else if (!planned.runsHandler()) {
            reply = planned.instead();
        } else {
            reply = planned.applyTo(handler ? handler(req) : LoopbackReply::notFound());
            // withFault replaces any fault set by the handler or by the planned fault, using the
            // delay given to setFault (0 by default).
            if (wide != LoopbackReply::Fault::None)
                reply.withFault(wide, delay);
        }
        // The observer is copied under the lock and called outside it; calling it while holding
        // the non-recursive mutex would deadlock an observer that calls back into the server.
        Observer watch;
        {
            QMutexLocker lock(&mutex);
            watch = observer;
        }
        if (watch)
            watch(req, reply);
        deliver(sock, req, reply, stalled);
    }

    static LoopbackReply::Fault wireFault(Fault f)
    {
        switch (f) {
        case Fault::Status500: return LoopbackReply::Fault::Status500;
        case Fault::Stall: return LoopbackReply::Fault::StallBefore;
        // Delay maps to ReplyLost: the handler's reply is sent unchanged, but only after the
        // delay.
        case Fault::Delay: return LoopbackReply::Fault::ReplyLost;
        case Fault::Drop: return LoopbackReply::Fault::DropBefore;
        case Fault::CutBody: return LoopbackReply::Fault::CutBody;
        case Fault::None: break;
        }
        return LoopbackReply::Fault::None;
    }

    static void deliver(QTcpSocket *sock, const LoopbackRequest &req, const LoopbackReply &reply, bool &stalled)
    {
        using F = LoopbackReply::Fault;
        switch (reply.fault) {
        case F::StallBefore:
            // Nothing is written and the socket stays open; the flag also keeps later requests on
            // this connection unanswered.
            stalled = true;
            return;
        case F::DropBefore:
        case F::DropAfter:
            sock->abort();
            return;
        case F::Status500:
            send(sock, req, LoopbackReply::text("server error", 500), false);
            return;
        case F::ReplyLost: {
            // The timer is tied to the socket, and the QPointer checks again before sending, so a
            // socket that disconnected and was deleted in the meantime is skipped.
            QPointer<QTcpSocket> guard(sock);
            QTimer::singleShot(reply.faultDelayMs, sock, [guard, req, reply] {
                if (guard)
                    send(guard, req, reply, false);
            });
            return;
        }
        case F::Malformed: {
            LoopbackReply spoiled = reply;
            // The status is forced to 200, and Content-Length is taken from the cut body, so the
            // length matches what is sent.
            spoiled.status = 200;
            spoiled.body = LoopbackReply::malformedBody(reply.body);
            send(sock, req, spoiled, false);
            return;
        }
        case F::Trickle:
            trickle(sock, req, reply);
            return;
        case F::CutBody:
        case F::None:
            send(sock, req, reply, reply.fault == F::CutBody);
            return;
        }
    }

    // Sends head and body in faultDelayMs/100 pieces (at least one), one every 100 ms. For
    // example, 60000 ms gives 600 pieces, so a 300-byte reply goes out 1 byte per tick and ends
    // after about 30 s. The timer is a child of the socket and deletes itself once all is sent or
    // the connection is gone.
    static void trickle(QTcpSocket *sock, const LoopbackRequest &req, const LoopbackReply &reply)
    {
        constexpr int paceMs = 100;
        QByteArray all = replyHead(reply, reply.body.size());
        if (req.method != "HEAD")
            all += reply.body;
        const qsizetype pieces = qMax(1, reply.faultDelayMs / paceMs);
        const qsizetype piece = qMax<qsizetype>(1, (all.size() + pieces - 1) / pieces);
        auto *pace = new QTimer(sock);
        pace->setInterval(paceMs);
        QObject::connect(pace, &QTimer::timeout, sock, [sock, pace, all, piece, at = qsizetype(0)]() mutable {
            if (sock->state() != QAbstractSocket::ConnectedState || at >= all.size()) {
                pace->deleteLater();
                return;
            }
            sock->write(all.mid(at, piece));
            at += piece;
        });
        pace->start();
    }

    // cut sends only the first half while the head still announces the full length. The connection
    // closes after a cut or when the client sent "Connection: close"; otherwise it stays open for
    // more requests. disconnectFromHost lets pending writes finish first.
    static void send(QTcpSocket *sock, const LoopbackRequest &req, const LoopbackReply &reply, bool cut)
    {
        sock->write(replyHead(reply, reply.body.size()));
        if (req.method != "HEAD")
            sock->write(cut ? reply.body.left(reply.body.size() / 2) : reply.body);
        if (cut || req.header("Connection").compare("close", Qt::CaseInsensitive) == 0)
            sock->disconnectFromHost();
    }
};

// Port 0 lets the system choose. Here a failure is fatal, unlike the explicit-port constructor.
LoopbackHttpServer::LoopbackHttpServer() : LoopbackHttpServer(0)
{
    if (s->port == 0)
        qFatal("loopback HTTP server could not listen");
}

// The context is moved to the thread before the thread starts. The blocking invoke returns only
// after listen() has run, so port and listenError are final when the constructor returns and are
// read afterwards without the mutex. LocalHost is the IPv4 address that baseUrl names.
LoopbackHttpServer::LoopbackHttpServer(quint16 port) : s(std::make_unique<State>())
{
    s->context = new QObject;
    s->context->moveToThread(&s->thread);
    s->thread.setObjectName(QStringLiteral("loopback-http"));
    s->thread.start();
    State *st = s.get();
    QMetaObject::invokeMethod(
        s->context,
        [st, port] {
            auto *listener = new QTcpServer(st->context);
            QObject::connect(listener, &QTcpServer::newConnection, listener, [st, listener] { st->accept(listener); });
            if (listener->listen(QHostAddress::LocalHost, port))
                st->port = listener->serverPort();
            else
                st->listenError = listener->errorString();
        },
        Qt::BlockingQueuedConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    QObject *context = s->context;
    QMetaObject::invokeMethod(
        context,
        [context] {
            // Sockets are children of the listener; deleting it closes every connection.
            const auto children = context->children();
            qDeleteAll(children);
        },
        Qt::BlockingQueuedConnection);
    // The context is deleted only after the thread has ended; by then its children are already
    // gone.
    s->thread.quit();
    s->thread.wait();
    delete context;
}

quint16 LoopbackHttpServer::port() const { return s->port; }
// A failed listen leaves port at 0.
bool LoopbackHttpServer::isListening() const { return s->port != 0; }
QString LoopbackHttpServer::errorString() const { return s->listenError; }

QString LoopbackHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(s->port); }

QString LoopbackHttpServer::url(const QString &pathAndQuery) const { return baseUrl() + pathAndQuery; }

void LoopbackHttpServer::route(const QString &path, Handler handler, const QByteArray &method)
{
    Route r;
    r.prefix = path.endsWith(QLatin1Char('*'));
    r.path = r.prefix ? path.chopped(1) : path;
    r.method = method;
    r.handler = std::move(handler);
    QMutexLocker lock(&s->mutex);
    s->routes.append(std::move(r));
}

void LoopbackHttpServer::setObserver(Observer observer)
{
    QMutexLocker lock(&s->mutex);
    s->observer = std::move(observer);
}

// Replaces any earlier fault and its remaining count; a count of 0 leaves the fault inactive,
// because serve requires a non-zero count.
void LoopbackHttpServer::setFault(Fault fault, int count, int delayMs)
{
    QMutexLocker lock(&s->mutex);
    s->fault = fault;
    s->faultCount = count;
    s->faultDelayMs = delayMs;
}

void LoopbackHttpServer::clearFault() { setFault(Fault::None, 0, 0); }

// Path faults go to CallFaults without taking the state mutex.
void LoopbackHttpServer::injectFault(const QString &path, const CallFault &fault, int count,
                                     const QMap<QString, QString> &match)
{
    s->pathFaults.inject(path, fault, count, match);
}

void LoopbackHttpServer::injectFaultAt(const QString &path, int arrival, const CallFault &fault)
{
    s->pathFaults.injectAt(path, arrival, fault);
}

int LoopbackHttpServer::attempts(const QString &path) const { return s->pathFaults.attempts(path); }

// Returns a copy taken under the lock, so the test thread reads a stable list while the server
// keeps logging.
QList<LoopbackRequest> LoopbackHttpServer::requests() const
{
    QMutexLocker lock(&s->mutex);
    return s->log;
}

LoopbackRequest LoopbackHttpServer::lastRequest() const
{
    QMutexLocker lock(&s->mutex);
    return s->log.isEmpty() ? LoopbackRequest() : s->log.last();
}

void LoopbackHttpServer::clearRequests()
{
    QMutexLocker lock(&s->mutex);
    s->log.clear();
}
