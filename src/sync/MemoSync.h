#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class DataHub;
class HttpClient;
class Prompts;
class QTimer;

// Fetches the buyers' messages and the seller's memos the order download only flags, for the
// orders of the memo list (one tid per entry), and then runs the after-download steps. No
// widgets and no timer of its own: the download window attaches its Timer1 (1000 ms), tests
// call Timer1Timer() themselves.
//
//   MemoSync sync(hubHttp(), prompts(), hub);
//   sync.attachTimer(&Timer1);
//   sync.mychkExecute = [] { ... the after-download steps ... };
//   sync.setMemo(downloadResult.memo);
//   sync.topatsExecute();
//
// Five entries or fewer are asked for order by order (taobao.trade.get, which also refreshes
// the status text); six or more go out as tasks of up to 100 orders (taobao.topats...), polled
// once a tick until every task delivered. mychkExecute runs exactly once per topatsExecute:
// at once in per-order mode, or when the last task is done, failed or given up.
//
// Nothing wrong is stored: an order whose reply carries no trade (an error reply, a failed
// request, an unreadable reply) keeps its status and memos; a batch that got no task is
// reported, never recorded; a task that never finishes is given up after pollLimit() polls.
// No message box is shown while the timer runs.
class MemoSync : public QObject
{
    Q_OBJECT
public:
    static constexpr int intervalMs = 1000;
    static constexpr int defaultPollLimit = 600;
    static constexpr int batchSize = 100;

    MemoSync(HttpClient &http, Prompts &prompts, DataHub *hub, QObject *parent = nullptr);

    // The memo list (the window's Memo2); getmemo with a nick replaces it.
    QStringList memo() const { return m_memo; }
    void setMemo(const QStringList &memo);

    // The task lists of the whole run, "tid" + k + "=" + batch and "tid" + k + "=" + task id,
    // the latter followed by "|ok" once the task's result was written (or it was given up).
    const QStringList &atsbatches() const { return m_batches; }
    const QStringList &atstasks() const { return m_tasks; }

    // The after-download steps; nothing while unset.
    std::function<void()> mychkExecute;

    // The mode choice after a download.
    void topatsExecute();
    // Per-order refresh. A non-empty nick first replaces the memo list by the tids of that
    // buyer's stored orders (the main window's "刷新订单"). An order stored unpaid that the
    // marketplace now reports paid is fetched whole and stored anew (OrderStore) before its
    // memos and status are written; when that fails it keeps its status and counts as not
    // synced. A refresh of one buyer that brought such orders ends with the after-download
    // steps, so they get a template and the check as a download's orders do.
    void getmemo(const QString &buyerNick);
    // One poll: the last pending task; with none left the timer goes off and the
    // after-download steps run. Nothing while a message box is open or a call is under way
    // (stepsHeld()).
    void toprsExecute();
    void Timer1Timer() { toprsExecute(); }

    // The window's timer, switched on and off with the polling.
    void attachTimer(QTimer *timer);
    bool isPolling() const { return m_polling; }
    // Polls of one task before it is given up.
    void setPollLimit(int polls) { m_pollLimit = polls; }
    int pollLimit() const { return m_pollLimit; }

    // The batches of a memo list: entries longer than 5 characters, in order, at most
    // batchSize per batch, joined by ";".
    static QStringList batches(const QStringList &memo);

    // Texts shown by the sync.
    static QString caption();            // "操作提示"
    static QString syncedText();         // "订单数据已完成同步更新！"
    static QString incompleteText(int n); // "订单数据同步未完成：" + n + " 个订单未能同步，请稍后再试！"
    static QString submitFailedText();   // "备注同步任务提交失败，部分订单留言和备注未更新！"
    static QString timedOutText();       // "备注同步任务超时，部分订单留言和备注未更新！"

Q_SIGNALS:
    // The memo list changed (getmemo with a nick): the window shows it in Memo2.
    void memoChanged(const QStringList &memo);
    void pollingChanged(bool on);

private:
    static bool storedUnpaid(const QString &tid);
    bool storePaid(const QString &tid);
    void submit();
    QString submitBatch(const QString &batch);
    bool poll(int entry);
    void setPolling(bool on);
    void finishPolling();
    void tell(const QString &text);

    HttpClient &m_http;
    Prompts &m_prompts;
    DataHub *m_hub;
    QTimer *m_timer = nullptr;
    QStringList m_memo;
    QStringList m_batches;
    QStringList m_tasks;
    QHash<int, int> m_polls; // polls per task entry since it was last made pending
    int m_pollLimit = defaultPollLimit;
    bool m_polling = false;
    bool m_inTick = false;
    bool m_timedOut = false;
    bool m_stepsDue = false;
};
