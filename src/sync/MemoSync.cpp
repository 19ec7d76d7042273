#include "sync/MemoSync.h"

#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/StepTimer.h"
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/net/FailureReason.h"
#include "core/net/HttpClient.h"
#include "core/uweb/Download.h"
#include "core/text/Reply.h"
#include "core/text/Text.h"
#include "core/uweb/Top.h"
#include "sync/OrderDownload.h"
#include "sync/OrderStore.h"
#include "sync/ReplyPage.h"
#include "sync/SyncLog.h"

#include <QFile>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace {

const QString doneMark = QStringLiteral("|ok");

// "tid3=..." -> "...": everything after the first "=".
QString entryValue(const QString &entry)
{
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : entry.mid(eq + 1);
}

QString entryName(const QString &entry)
{
    return entry.left(entry.indexOf(QLatin1Char('=')));
}

bool isPending(const QString &task)
{
    return !task.contains(QStringLiteral("ok"));
}

// The task id names the working file of its poll, so it must be digits and nothing else.
bool isTaskId(const QString &id)
{
    return !id.isEmpty() && id.size() <= 30
           && std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

MemoSync::MemoSync(HttpClient &http, Prompts &prompts, DataHub *hub, QObject *parent)
    : QObject(parent), m_http(http), m_prompts(prompts), m_hub(hub)
{
}

void MemoSync::setMemo(const QStringList &memo)
{
    m_memo = memo;
    Q_EMIT memoChanged(m_memo);
}

void MemoSync::attachTimer(QTimer *timer)
{
    m_timer = timer;
    if (m_timer) {
        m_timer->setInterval(intervalMs);
        if (m_polling)
            m_timer->start();
        else
            m_timer->stop();
    }
}

QString MemoSync::caption()
{
    return QStringLiteral("操作提示");
}

QString MemoSync::syncedText()
{
    return QStringLiteral("订单数据已完成同步更新！");
}

QString MemoSync::incompleteText(int n)
{
    return QStringLiteral("订单数据同步未完成：") + QString::number(n) + QStringLiteral(" 个订单未能同步，请稍后再试！");
}

QString MemoSync::submitFailedText()
{
    return QStringLiteral("备注同步任务提交失败，部分订单留言和备注未更新！");
}

QString MemoSync::timedOutText()
{
    return QStringLiteral("备注同步任务超时，部分订单留言和备注未更新！");
}

QStringList MemoSync::batches(const QStringList &memo)
{
    QStringList out;
    QStringList batch;
    for (const QString &line : memo) {
        const QString tid = uweb::delphiTrim(line);
        if (tid.size() <= 5)
            continue;
        batch << tid;
        if (batch.size() == batchSize) {
            out << batch.join(QLatin1Char(';'));
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        out << batch.join(QLatin1Char(';'));
    return out;
}

void MemoSync::tell(const QString &text)
{
    // A modal box spins the event loop: no poll may run underneath it.
    const bool running = m_timer && m_timer->isActive();
    if (running)
        m_timer->stop();
    m_prompts.msgok(text, caption());
    if (running && m_polling)
        m_timer->start();
}

void MemoSync::topatsExecute()
{
    if (m_memo.size() <= 5) {
        getmemo(QString());
        if (mychkExecute)
            mychkExecute();
        return;
    }
    submit();
}

void MemoSync::getmemo(const QString &buyerNick)
{
    if (!buyerNick.isEmpty()) {
        QStringList tids;
        try {
            QSqlQuery q = sqlRun(QStringLiteral("select tid from trades where buyer_nick=?"), {uweb::delphiTrim(buyerNick)});
            while (q.next())
                tids << q.value(0).toString();
        } catch (const SqlError &e) {
            tell(QString::fromUtf8(e.what()));
            return;
        }
        setMemo(tids);
    }

    int asked = 0;
    int failed = 0;
    int paidSince = 0; // orders stored unpaid that are paid now
    for (const QString &line : std::as_const(m_memo)) {
        const QString tid = uweb::delphiTrim(line);
        if (tid.isEmpty())
            continue;
        ++asked;
        const uweb::TopParams params{{QStringLiteral("method"), QStringLiteral("taobao.trade.get")},
                                     {QStringLiteral("fields"), QStringLiteral("buyer_message,seller_memo,status")},
                                     {QStringLiteral("tid"), tid}};
        QByteArray body;
        try {
            body = m_http.fetch(uweb::topurl(params));
        } catch (const HttpError &e) {
            logFailure(lcSync(), QStringLiteral("order %1: memo sync:").arg(tid), e);
            ++failed;
            continue;
        }
        // Without a trade there is nothing to write: empty texts would wipe the stored memos
        // and an empty status would drop the order out of every queue.
        const ReplyPage::ParsedPage page = ReplyPage::read(ReplyPage::Kind::TradeGet, body);
        if (!page.ok() || !page.hasTrade) {
            ++failed;
            continue;
        }
        const ReplyPage::Memo &m = page.trade;
        QString status = m.status;
        try {
            if (status == QStringLiteral("买家已付款") && storedUnpaid(tid)) {
                // The paid text alone would put the unpaid order's old data into the paid queue.
                if (storePaid(tid)) {
                    ++paidSince;
                } else {
                    ++failed;
                    status.clear();
                }
            }
            // The marketplace's memos and state of order tid, on every row of that number.
            sqlRun(QStringLiteral("update trades set buyer_message=?, seller_memo=?,"
                                  " status=coalesce(nullif(?, ''), status) where tid=?"),
                   {m.buyerMessage, m.sellerMemo, status, tid});
        } catch (const SqlError &e) {
            qCWarning(lcSync).noquote() << "order" << tid << "memo sync: not stored:" << e.what();
            ++failed;
        }
    }
    if (asked == 0)
        return;
    tell(failed == 0 ? syncedText() : incompleteText(failed));
    if (m_hub) {
        m_hub->trades->reread();
        m_hub->MemTableEh1->reread();
    }
    // A refresh of one buyer brought orders into the paid queue: they get their template and
    // check as a download's new orders do. After a download the steps follow anyway.
    if (paidSince > 0 && !buyerNick.isEmpty() && mychkExecute)
        mychkExecute();
}

bool MemoSync::storedUnpaid(const QString &tid)
{
    // Every row of the marketplace order still unpaid.
    QSqlQuery q = sqlRun(QStringLiteral("select min(status='等待买家付款') from trades where tid=?"), {tid});
    return q.next() && q.value(0).toInt() == 1;
}

bool MemoSync::storePaid(const QString &tid)
{
    const uweb::TopParams params{{QStringLiteral("method"), QStringLiteral("taobao.trade.get")},
                                 {QStringLiteral("fields"), OrderDownload::fields()},
                                 {QStringLiteral("tid"), tid}};
    QByteArray body;
    try {
        body = m_http.fetch(uweb::topurl(params));
    } catch (const HttpError &e) {
        logFailure(lcSync(), QStringLiteral("order %1: paid order:").arg(tid), e);
        return false;
    }
    OrderStore store(OrderStore::Mode::Paid, m_prompts);
    const ReplyPage::ParsedPage page = ReplyPage::read(ReplyPage::Kind::Trades, body, store.rewrite());
    if (!page.ok() || page.trades.size() != 1 || page.trades.first().value(u"tid") != tid)
        return false;
    return store.storeOne(page.trades.first()).stored == 1;
}

QString MemoSync::submitBatch(const QString &batch)
{
    const uweb::TopParams params{{QStringLiteral("method"), QStringLiteral("taobao.topats.trades.fullinfo.get")},
                                 {QStringLiteral("fields"), QStringLiteral("tid,buyer_message,seller_memo,status")},
                                 {QStringLiteral("tids"), batch}};
    QByteArray body;
    try {
        // A fresh connection: a submission lost on a dead reused one must not go out twice
        // behind our back; the next download asks again and gets the task back by code 700.
        body = m_http.fetchFresh(uweb::topurl(params));
    } catch (const HttpError &e) {
        logFailure(lcSync(), QStringLiteral("memo task submission:"), e);
        return {};
    }
    const ReplyPage::ParsedPage page = ReplyPage::read(ReplyPage::Kind::TaskSubmission, body);
    if (page.empty || page.malformed)
        return {};
    if (!page.code.isEmpty() && page.code != QStringLiteral("700"))
        return {};
    return isTaskId(page.taskId) ? page.taskId : QString();
}

void MemoSync::submit()
{
    bool failed = false;
    for (const QString &batch : batches(m_memo)) {
        const auto known = std::find_if(m_batches.cbegin(), m_batches.cend(),
                                        [&](const QString &entry) { return entryValue(entry) == batch; });
        if (known != m_batches.cend()) {
            // Submitted before in this run: fetch its stored result again.
            const qsizetype i = known - m_batches.cbegin();
            if (!isPending(m_tasks.at(i)))
                m_tasks[i] = entryName(m_tasks.at(i)) + QLatin1Char('=') + uweb::getpart(entryValue(m_tasks.at(i)), 1);
            m_polls.remove(i);
            continue;
        }
        const QString id = submitBatch(batch);
        if (id.isEmpty()) {
            failed = true;
            continue;
        }
        const QString name = QStringLiteral("tid") + QString::number(m_batches.size());
        m_batches << name + QLatin1Char('=') + batch;
        m_tasks << name + QLatin1Char('=') + id;
    }
    m_stepsDue = true;
    if (failed)
        tell(submitFailedText());
    if (std::any_of(m_tasks.cbegin(), m_tasks.cend(), isPending))
        setPolling(true);
    else
        finishPolling();
}

void MemoSync::toprsExecute()
{
    // A box of the program is open (a new download's question, say) or a call is under way:
    // their event loop runs this timer too, and neither a poll nor the after-download steps may
    // start underneath. A later tick polls.
    if (m_inTick || stepsHeld())
        return;
    m_inTick = true;
    const auto done = qScopeGuard([this] { m_inTick = false; });
    for (qsizetype i = m_tasks.size() - 1; i >= 0; --i) {
        if (isPending(m_tasks.at(i))) {
            poll(int(i));
            return;
        }
    }
    finishPolling();
}

bool MemoSync::poll(int entry)
{
    const QString id = entryValue(m_tasks.at(entry));
    const int polls = ++m_polls[entry];
    bool written = false;
    const QString file = Paths::file(id + QStringLiteral(".xml"));
    const uweb::TopParams params{{QStringLiteral("method"), QStringLiteral("taobao.topats.result.get")},
                                 {QStringLiteral("task_id"), id}};
    if (uweb::download(m_http, uweb::topurl(params), file)) {
        QFile in(file);
        const QByteArray body = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        in.close();
        QFile::remove(file);
        const ReplyPage::ParsedPage page = ReplyPage::read(ReplyPage::Kind::TaskResult, body);
        if (page.ok() && page.taskStatus == QStringLiteral("done")) {
            try {
                sqlTransaction([&] {
                    // The marketplace's memos, by its order numbers.
                    for (const ReplyPage::Memo &m : page.taskTrades)
                        if (!m.tid.isEmpty() && (!m.buyerMessage.isEmpty() || !m.sellerMemo.isEmpty()))
                            sqlRun(QStringLiteral("update trades set buyer_message=?, seller_memo=? where tid=?"),
                                   {m.buyerMessage, m.sellerMemo, m.tid});
                });
                written = true;
            } catch (const SqlError &e) {
                qCWarning(lcSync).noquote() << "memo task" << id << "result not stored:" << e.what();
            }
        }
    }
    if (!written && polls < m_pollLimit)
        return false;
    if (!written)
        m_timedOut = true;
    // Given up counts as done: a later download with the same batch asks for it once more.
    m_tasks[entry] += doneMark;
    m_polls.remove(entry);
    return written;
}

void MemoSync::setPolling(bool on)
{
    if (m_timer) {
        if (on)
            m_timer->start();
        else
            m_timer->stop();
    }
    if (m_polling == on)
        return;
    m_polling = on;
    Q_EMIT pollingChanged(on);
}

void MemoSync::finishPolling()
{
    setPolling(false);
    if (m_timedOut) {
        m_timedOut = false;
        tell(timedOutText());
    }
    if (!m_stepsDue)
        return;
    m_stepsDue = false;
    if (mychkExecute)
        mychkExecute();
}
