#include "core/shell/SingleInstance.h"

#include "core/CoreLog.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {
// A client that has not sent the token by then is dropped.
constexpr int kClientTimeoutMs = 3000;
// How long a later start keeps trying while the running instance is still coming up.
constexpr int kHandOverMs = 5000;

QString socketFolder()
{
    // The runtime folder belongs to the user alone (mode 0700); fall back to /tmp with
    // the user id in the name.
    static const QString folder = [] {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        return runtime.isEmpty() ? QDir::tempPath() : runtime;
    }();
    return folder;
}

bool peerIsCurrentUser(QLocalSocket *socket)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}
} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent) : QObject(parent), key_(key) {}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
}

QString SingleInstance::keyFor(const QString &dataDir)
{
    const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(dataDir).toUtf8(),
                                                      QCryptographicHash::Sha256);
    return QStringLiteral("vantorel-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash.toHex().left(16)));
}

QString SingleInstance::serverName(const QString &key)
{
    return socketFolder() + QLatin1Char('/') + key + QStringLiteral(".sock");
}

QByteArray SingleInstance::token() { return QByteArrayLiteral("vantorel:show-running\n"); }

bool SingleInstance::claim()
{
    lock_ = std::make_unique<QLockFile>(socketFolder() + QLatin1Char('/') + key_ + QStringLiteral(".lock"));
    lock_->setStaleLockTime(0); // stale only when its process is gone, never by age
    if (lock_->tryLock(0)) {
        const QString name = serverName(key_);
        // The lock is ours, so a socket file left behind is from a process that died.
        QLocalServer::removeServer(name);
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
        if (!server_->listen(name))
            qCWarning(lcCore).noquote() << "single instance: cannot listen on" << name << server_->errorString();
        return true;
    }
    lock_.reset();
    if (!notify())
        qCWarning(lcCore, "vantorel is already running but did not answer the wake-up");
    return false;
}

bool SingleInstance::notify()
{
    const QDeadlineTimer deadline(kHandOverMs);
    const QString name = serverName(key_);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(500)) {
            socket.write(token());
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(1000);
            if (sent)
                return true;
        }
        QThread::msleep(100); // the running instance may be between its lock and its listen
    }
    return false;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        if (!peerIsCurrentUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(kClientTimeoutMs, this, [guard] {
            if (guard)
                guard->abort();
        });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void SingleInstance::read(QLocalSocket *socket)
{
    QByteArray got = socket->property("got").toByteArray();
    got += socket->readAll();
    if (got == token()) {
        socket->setProperty("got", QByteArray());
        socket->disconnectFromServer();
        Q_EMIT wakeUpRequested();
        return;
    }
    if (!token().startsWith(got)) {
        socket->abort(); // anything but the exact token is refused
        return;
    }
    socket->setProperty("got", got);
}
