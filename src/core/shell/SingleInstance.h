#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// Keeps one running program per user and data folder. The first process holds a lock
// file and listens on a local socket that only its own user can reach; a later start
// finds the lock taken, sends the one fixed wake-up token to the running program and
// ends without opening a window or touching the database.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // key: what tells instances apart; keyFor() of the data folder in the program.
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the running instance and listens for wake-ups.
    // False when another instance runs: the wake-up token has been handed to it.
    bool claim();

    // The per-user key for one data folder.
    static QString keyFor(const QString &dataDir);
    // Where the socket of a key lives (used by tests to see that an instance listens).
    static QString serverName(const QString &key);
    static QByteArray token();

Q_SIGNALS:
    // Another start asked the running program to come to the front.
    void wakeUpRequested();

private:
    void accept();
    void read(QLocalSocket *socket);
    bool notify();

    QString key_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer *server_ = nullptr;
};
