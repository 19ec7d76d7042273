/*
 * Loads small pictures on a thread of its own and hands them back in order. fetch bumps a shared
 * generation counter and queues Worker::run on the thread. run loads each address through its own
 * HttpClient, with the body size capped and large pictures scaled down, and emits loaded. The
 * loader's lambda forwards a picture as arrived only if its generation is still the current one. A
 * newer fetch or the destructor raises the counter, so work already queued or under way is
 * dropped.
 */
#include "detail/PictureLoader.h"

#include "core/net/HttpClient.h"

#include <QBuffer>

#include <memory>

namespace {
// A body that grows past the limit fails its write, which ends the transfer.
class LimitedBuffer : public QBuffer
{
public:
    explicit LimitedBuffer(qint64 limit) : m_limit(limit) {}

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        // Once the body holds 2,000,000 bytes, a further 100,000-byte chunk exceeds the
        // 2,097,152-byte limit and fails, which ends the transfer.
        if (size() + len > m_limit)
            return -1;
        return QBuffer::writeData(data, len);
    }

private:
    qint64 m_limit;
};
} // namespace

class PictureLoader::Worker : public QObject
{
    Q_OBJECT
public:
    Worker(int timeoutMs, std::shared_ptr<std::atomic<int>> generation)
        : m_timeoutMs(timeoutMs), m_generation(std::move(generation))
    {
    }

    void run(const QStringList &urls, int generation)
    {
        for (const QString &url : urls) {
            // Checked before each address, so a newer fetch stops this list at the next picture,
            // not in the middle of a transfer.
            if (m_generation->load() != generation)
                return; // a newer page asked for other pictures
            const QImage picture = load(url);
            if (!picture.isNull())
                Q_EMIT loaded(url, picture, generation);
        }
    }

Q_SIGNALS:
    void loaded(const QString &url, const QImage &picture, int generation);

private:
    QImage load(const QString &url)
    {
        if (!m_http) {
            // Made on this thread: the client must not be shared with the window's thread.
            m_http = std::make_unique<HttpClient>(m_timeoutMs, HttpLimits::picture);
            m_http->setConnectTimeout(m_timeoutMs);
            m_http->setFollowRedirects(true);
        }
        LimitedBuffer body(PictureLoader::maxBytes);
        body.open(QIODevice::WriteOnly);
        try {
            const HttpResponse r = m_http->get(url, &body);
            if (!r.ok())
                return {};
        } catch (const HttpError &) {
            return {};
        }
        QImage picture = QImage::fromData(body.data());
        if (picture.width() > cellSize || picture.height() > cellSize)
            picture = picture.scaled(cellSize, cellSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return picture;
    }

    int m_timeoutMs;
    std::shared_ptr<std::atomic<int>> m_generation;
    std::unique_ptr<HttpClient> m_http;
};

PictureLoader::PictureLoader(int timeoutMs, QObject *parent)
    : QObject(parent), m_generation(std::make_shared<std::atomic<int>>(0))
{
    m_worker = new Worker(timeoutMs, m_generation);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &Worker::loaded, this, [this](const QString &url, const QImage &picture, int generation) {
        // Checked a second time here, because a picture may be queued before a newer fetch raises
        // the counter.
        if (generation == m_generation->load())
            Q_EMIT arrived(url, picture);
    });
    m_thread.setObjectName(QStringLiteral("pictures"));
    m_thread.start();
}

PictureLoader::~PictureLoader()
{
    // Raising the counter first makes run stop at its next check; wait then blocks until the
    // current download ends.
    ++*m_generation; // whatever is queued is dropped
    m_thread.quit();
    m_thread.wait();
}

void PictureLoader::fetch(const QStringList &urls)
{
    // Raised even for an empty list, so an empty fetch still cancels the previous one.
    const int generation = ++*m_generation;
    if (urls.isEmpty())
        return;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, urls, generation] { worker->run(urls, generation); },
                              Qt::QueuedConnection);
}

#include "PictureLoader.moc"
