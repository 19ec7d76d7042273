// The gateway's seller memo methods (see FakeTopGateway.h).
#include "support/FakeTopGateway.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

// Holds what the marketplace keeps per order. The handlers and the test's setters both reach it,
// so every read or write of its hashes happens under the mutex.
struct FakeTopGateway::MemoService
{
    mutable QMutex mutex;
    QHash<QString, Memo> memos;        // by tid
    QHash<QString, QString> replyTids; // by tid

    // Called with the mutex already held, because it reads replyTids. It names the order itself
    // unless setMemoReplyTid() mapped it to another tid. The modified time comes from the wall
    // clock, not clockNow().
    QByteArray reply(const Call &call, const QString &tid)
    {
        const QString named = replyTids.value(tid, tid);
        return response(call.method, QStringLiteral("<trade>") + element(QStringLiteral("tid"), named)
                                         + element(QStringLiteral("modified"),
                                                   QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"))
                                         + QStringLiteral("</trade>"));
    }

    static QByteArray missingTid()
    {
        return errorResponse(40, QStringLiteral("Missing Required Arguments"),
                             QStringLiteral("client-error:Missing required arguments:tid"));
    }

    // Refuses with error 15 only when a non-empty memo is stored. An order whose memo was cleared
    // by update with reset=true, or added with an empty memo, can take a new one.
    QByteArray add(const Call &call)
    {
        const QString tid = call.value(QStringLiteral("tid"));
        if (tid.isEmpty())
            return missingTid();
        QMutexLocker lock(&mutex);
        // operator[] inserts an empty Memo for an unknown tid, so the check below passes for it.
        Memo &m = memos[tid];
        if (!m.memo.isEmpty())
            return errorResponse(15, QStringLiteral("Remote service error"), QStringLiteral("isv.trade-memo-exist"));
        m.memo = call.value(QStringLiteral("memo"));
        m.flag = call.value(QStringLiteral("flag"));
        return reply(call, tid);
    }

    QByteArray update(const Call &call)
    {
        const QString tid = call.value(QStringLiteral("tid"));
        if (tid.isEmpty())
            return missingTid();
        QMutexLocker lock(&mutex);
        Memo &m = memos[tid];
        // For example, reset=true with memo=x stores no memo.
        m.memo = call.value(QStringLiteral("reset")) == QLatin1String("true") ? QString()
                                                                             : call.value(QStringLiteral("memo"));
        // Uses contains() rather than value(), so a flag sent empty clears the stored one, while
        // an absent flag leaves it.
        if (call.params.contains(QStringLiteral("flag")))
            m.flag = call.value(QStringLiteral("flag"));
        return reply(call, tid);
    }
};

FakeTopGateway::MemoService &FakeTopGateway::memoService()
{
    if (!memos_)
        memos_ = std::make_shared<MemoService>();
    return *memos_;
}

void FakeTopGateway::serveMemos()
{
    memoService();
    // Each handler captures the shared pointer, keeping the service alive while it is installed.
    const std::shared_ptr<MemoService> service = memos_;
    handle(QStringLiteral("taobao.trade.memo.add"), [service](const Call &c) { return service->add(c); });
    handle(QStringLiteral("taobao.trade.memo.update"), [service](const Call &c) { return service->update(c); });
}

void FakeTopGateway::setMemoReplyTid(const QString &tid, const QString &replyTid)
{
    MemoService &service = memoService();
    QMutexLocker lock(&service.mutex);
    service.replyTids.insert(tid, replyTid);
}

FakeTopGateway::Memo FakeTopGateway::memoOf(const QString &tid) const
{
    // Without a service nothing is stored, so this answers an empty Memo without creating one.
    if (!memos_)
        return {};
    QMutexLocker lock(&memos_->mutex);
    return memos_->memos.value(tid);
}
