#include "support/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

QByteArray LoopbackRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QString LoopbackRequest::decodedPath() const { return QUrl::fromPercentEncoding(path); }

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

namespace {
struct Route
{
    QString path;
    bool prefix = false;
    QByteArray method;
    LoopbackHttpServer::Handler handler;
};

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
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    LoopbackRequest r;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    const QByteArray target = first.value(1);
    const qsizetype q = target.indexOf('?');
    r.path = q < 0 ? target : target.left(q);
    r.query = q < 0 ? QByteArray() : target.mid(q + 1);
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
    if (buf.size() < end + 4 + length)
        return false;
    r.body = buf.mid(end + 4, length);
    buf.remove(0, end + 4 + length);
    req = r;
    return true;
}
} // namespace

struct LoopbackHttpServer::State
{
    QThread thread;
    QObject *context = nullptr; // lives on the server thread; owns the listener and sockets
    quint16 port = 0;

    mutable QMutex mutex;
    QList<Route> routes;
    Fault fault = Fault::None;
    int faultCount = 0;
    int faultDelayMs = 0;
    QList<LoopbackRequest> log;

    // Everything below runs on the server thread.
    void accept(QTcpServer *listener)
    {
        while (QTcpSocket *sock = listener->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            auto stalled = std::make_shared<bool>(false);
            QObject::connect(sock, &QTcpSocket::disconnected, sock, &QObject::deleteLater);
            QObject::connect(sock, &QTcpSocket::readyRead, sock, [this, sock, buffer, stalled] {
                buffer->append(sock->readAll());
                LoopbackRequest req;
                while (!*stalled && sock->state() == QAbstractSocket::ConnectedState && takeRequest(*buffer, req))
                    serve(sock, req, *stalled);
            });
        }
    }

    void serve(QTcpSocket *sock, const LoopbackRequest &req, bool &stalled)
    {
        Fault f = Fault::None;
        int delay = 0;
        Handler handler;
        {
            QMutexLocker lock(&mutex);
            log.append(req);
            if (fault != Fault::None && faultCount != 0) {
                f = fault;
                delay = faultDelayMs;
                if (faultCount > 0 && --faultCount == 0)
                    fault = Fault::None;
            }
            const QString path = req.decodedPath();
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
        switch (f) {
        case Fault::Stall:
            stalled = true;
            return;
        case Fault::Drop:
            sock->abort();
            return;
        case Fault::Status500:
            send(sock, req, LoopbackReply::text("server error", 500), false);
            return;
        default:
            break;
        }
        const LoopbackReply reply = handler ? handler(req) : LoopbackReply::notFound();
        if (f == Fault::Delay) {
            QPointer<QTcpSocket> guard(sock);
            QTimer::singleShot(delay, sock, [guard, req, reply] {
                if (guard)
                    send(guard, req, reply, false);
            });
            return;
        }
        send(sock, req, reply, f == Fault::CutBody);
    }

    static void send(QTcpSocket *sock, const LoopbackRequest &req, const LoopbackReply &reply, bool cut)
    {
        sock->write(replyHead(reply, reply.body.size()));
        if (req.method != "HEAD")
            sock->write(cut ? reply.body.left(reply.body.size() / 2) : reply.body);
        if (cut || req.header("Connection").compare("close", Qt::CaseInsensitive) == 0)
            sock->disconnectFromHost();
    }
};

LoopbackHttpServer::LoopbackHttpServer() : s(std::make_unique<State>())
{
    s->context = new QObject;
    s->context->moveToThread(&s->thread);
    s->thread.setObjectName(QStringLiteral("loopback-http"));
    s->thread.start();
    State *st = s.get();
    QMetaObject::invokeMethod(
        s->context,
        [st] {
            auto *listener = new QTcpServer(st->context);
            QObject::connect(listener, &QTcpServer::newConnection, listener, [st, listener] { st->accept(listener); });
            if (listener->listen(QHostAddress::LocalHost, 0))
                st->port = listener->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (s->port == 0)
        qFatal("loopback HTTP server could not listen");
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
    s->thread.quit();
    s->thread.wait();
    delete context;
}

quint16 LoopbackHttpServer::port() const { return s->port; }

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

void LoopbackHttpServer::setFault(Fault fault, int count, int delayMs)
{
    QMutexLocker lock(&s->mutex);
    s->fault = fault;
    s->faultCount = count;
    s->faultDelayMs = delayMs;
}

void LoopbackHttpServer::clearFault() { setFault(Fault::None, 0, 0); }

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
