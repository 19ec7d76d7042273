#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

// Fetches small pictures (the item page's product pictures) on a thread of its own with a
// client of its own and a short time-out, and hands each one back by a queued signal as it
// arrives, scaled to fit the picture cell. Nothing waits for them: a picture that fails or is
// too large is simply never handed back.
class PictureLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr int cellSize = 50;       // pictures are scaled to fit this square
    static constexpr qint64 maxBytes = 2 << 20; // larger replies are dropped

    explicit PictureLoader(int timeoutMs = 3000, QObject *parent = nullptr);
    // Waits for a fetch under way to end (at most about the time-out).
    ~PictureLoader() override;

    // Fetches the addresses in order; addresses the previous call has not reached yet are dropped.
    void fetch(const QStringList &urls);

Q_SIGNALS:
    void arrived(const QString &url, const QImage &picture);

private:
    class Worker;
    QThread m_thread;
    Worker *m_worker = nullptr; // lives on m_thread
    std::shared_ptr<std::atomic<int>> m_generation;
};
