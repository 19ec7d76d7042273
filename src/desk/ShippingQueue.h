#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class HubDataset;
class Prompts;
class Settings;
class ShipmentRecorder;
class StepTimer;

// The shipping page's queue and scan shipping, without widgets.
//
// The queue lives in the database: queue() writes a pending entry into trades.sendlog of every
// marked, printed, unshipped order whose tracking number passes its template's rule ("OK|" or
// "NO|" and the template's company code: online or offline logistics), or the rule line that
// rejects it; each tick then confirms the first pending order by id. Every confirmation goes
// through the shipment recorder, whose journal guards against shipping an order twice: an order
// whose confirmation may have reached the marketplace, or whose request did not get out, stays
// in this run's queue, and the next confirmation asks the marketplace for the order's state
// before anything goes out. Its trouble goes where failures show (the order's sendlog, hence the
// failure tree and the page's 错误提示), once per trouble, never in a box that would hold the
// batch. An order that stays pending waits out a pause that doubles with each try while the rest
// of the batch ships; a tick sends at most one order, and the state queries of orders in doubt
// ride along in the ticks without taking one of their own.
//
// A merged group is one parcel: the orders merged into a master (mgcell = its tid) that still wait
// are queued with it, with its entry, and confirmed after it has shipped, one per tick, with its
// tracking number; scan shipping confirms them right after the master. Each goes through the
// recorder on its own: a member's failure is recorded on that member only, and the member is
// queued again by the next 批量发货 (as is every member left behind by a crash), while the master
// stays shipped. A member is never confirmed before its master has shipped.
//
// The timer sendme (2 seconds) is stopped for the whole of a tick or scan and started again only
// after any message box has closed, so no tick ever runs inside another. GUI thread only.
class ShippingQueue : public QObject
{
    Q_OBJECT
public:
    // The status picture the page shows: nothing, the running queue, the finished queue.
    enum Picture { NoPicture, Loading, Finished };
    Q_ENUM(Picture)

    static constexpr int intervalMs = 2000;
    // The pause after an order's first try that left it pending; it doubles up to the longest.
    static constexpr int firstPauseSeconds = 4;
    static constexpr int longestPauseSeconds = 120;

    // trades (may be null) is refreshed when the queue ends and after a scan; its cells are read
    // again after each confirmation. timer (not owned; null: a timer of its own) runs tick().
    ShippingQueue(ShipmentRecorder &recorder, const Settings &settings, Prompts &prompts, HubDataset *trades,
                  StepTimer *timer = nullptr, QObject *parent = nullptr);
    ~ShippingQueue() override;

    // 批量发货: writes the pending entries or rule lines of the marked orders; starts the timer
    // when at least one order was queued, else clears the picture and refreshes trades. Shows
    // nothing unless the database fails.
    void queue();
    // One confirmation: the first pending order by id that is still marked and on the page, or a
    // pending member of a shipped group (groups in their master's id order), whose pause is over;
    // orders in doubt before it are asked about on the way. With none left the queue ends: timer
    // off, finished picture, trades refreshed, SMS sender started when automatic shipping SMS is
    // on.
    void tick();
    // 取消发货: timer off, picture cleared, trades refreshed; entries stay pending. A confirmation
    // under way is cancelled: its order stays pending too, and one whose request may have left is
    // asked about before anything is sent again.
    void cancel();
    // Scan shipping of the order in this row of trades with the tracking number stored in it,
    // then of the orders merged into it that still wait, with the same number.
    void scan(qint64 rowId);

    bool isRunning() const { return m_running; }
    StepTimer &sendme() { return *m_timer; }
    // The pauses of orders left pending, on the program's clock.
    void setRetryPause(int firstSeconds, int longestSeconds);

    // The orders whose waybill is printed and which are not shipped: the tree filters' base.
    static QString treeBase();
    // The print-time tree's filter: every such order (empty print time), or those printed then.
    static QString printTimeFilter(const QString &printTime);
    // The failure tree's filter: the order named by a failure line ("订单:" tid "-..."), whatever
    // its status now; the base when the line names none.
    static QString failureFilter(const QString &line);
    // 全选: marks or unmarks every printed, unshipped order. Throws SqlError.
    static void markAll(bool on);
    // The tracking number as a template's pattern reads it: the last match in the trimmed text,
    // the trimmed text without a pattern; empty when it does not fit or the pattern cannot run.
    static QString checkedNumber(const QString &prnum, const QString &pattern);

Q_SIGNALS:
    void pictureChanged(ShippingQueue::Picture picture);

private:
    struct Carrier
    {
        QString companyCode;
        QString pattern;
    };
    static Carrier carrierOf(const QString &printmoudle);
    static QString firstCover(const QString &areaId);
    static QString ruleLine(const QString &tid);

    struct Outcome
    {
        bool shipped = false;
        bool pending = false; // the order stays in the queue
        QString trouble;      // to show: why it is still pending, or the gateway was not reached
        bool quiet = false;   // a wait already told (an earlier send settling): the queue says nothing
    };
    // An order the queue tried and that is still pending: when it may be tried again, and
    // what the operator has been told of it.
    struct Retry
    {
        QDateTime next;
        int tries = 0;
        QSet<QString> told;
        QString entry; // the pending entry it was queued with; its sendlog may tell trouble now
    };
    // Confirms one order and records what the recorder leaves to its caller; notice: make the
    // shipping SMS job of a shipped order (one per parcel, so not for a group's members).
    Outcome confirm(const QString &tid, const QString &number, const QString &company, bool online, bool notice);
    // After a tick's confirmation of tid (queued with entry): its next try, and its trouble told.
    void settle(const QString &tid, const QString &entry, const Outcome &o);
    // Runs a tick's or a scan's work with the timer held off; nothing while one is under way.
    void exclusive(const std::function<void()> &work);
    void finish();
    void refreshTrades();
    void resumeTimer();
    void show(const QString &text);

    ShipmentRecorder &m_recorder;
    const Settings &m_settings;
    Prompts &m_prompts;
    HubDataset *m_trades;
    std::unique_ptr<StepTimer> m_ownTimer;
    StepTimer *m_timer;
    bool m_running = false; // queued orders are being confirmed
    bool m_busy = false;    // a tick or a scan is under way
    QHash<QString, Retry> m_retry; // by tid, for this run of the queue
    int m_firstPause = firstPauseSeconds;
    int m_longestPause = longestPauseSeconds;
};
