#include "desk/ShippingQueue.h"

#include "core/Clock.h"
#include "core/data/HubDataset.h"
#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"
#include "core/Prompts.h"
#include "core/CallWait.h"
#include "core/settings/Settings.h"
#include "core/ship/ShipmentRecorder.h"
#include "core/StepTimer.h"
#include "core/data/Lookup.h"
#include "core/text/Regex.h"
#include "core/text/Reply.h"
#include "core/text/Text.h"
#include "core/uweb/Top.h"
#include "desk/BaseFilters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QScopeGuard>

#include <exception>
#include <utility>

namespace {

// A tracking number shorter than this is refused.
constexpr int MinNumber = 5;
// Coverage texts from this length mean the marketplace's online logistics reaches the area: the
// queue asks five characters, scan shipping four.
constexpr int OnlineCoverQueue = 5;
constexpr int OnlineCoverScan = 4;

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// A pending entry: the kind of send and the company.
QString pendingEntry(bool online, const QString &companyCode)
{
    return (online ? QStringLiteral("OK|") : QStringLiteral("NO|")) + companyCode;
}

// The row id of the order an order is merged into, when that order is there: a member of its
// group ships in its parcel, with its number, after it. Written for a `trades` row named t.
const QString masterOf = QStringLiteral("(select m.id from trades m where t.mgcell<>'0' and m.tid=t.mgcell"
                                        " and m.mgcell='0' order by m.id limit 1)");

struct Member
{
    qint64 id;
    QString tid;
};

// The orders of a group that still wait for their shipment, the master left out.
QList<Member> waitingMembers(const QString &masterTid, bool triedOnly)
{
    QList<Member> members;
    if (masterTid.isEmpty())
        return members;
    QSqlQuery q = sqlRun(QStringLiteral("select id, tid from trades where mgcell=? and tid<>? and tid<>''"
                                        " and sendstaus=0 and status='买家已付款'")
                             + (triedOnly ? QStringLiteral(" and sendlog<>''") : QString())
                             + QStringLiteral(" order by id"),
                         {masterTid, masterTid});
    while (q.next())
        members.append({q.value(0).toLongLong(), q.value(1).toString()});
    return members;
}

} // namespace

ShippingQueue::ShippingQueue(ShipmentRecorder &recorder, const Settings &settings, Prompts &prompts,
                             HubDataset *trades, StepTimer *timer, QObject *parent)
    : QObject(parent), m_recorder(recorder), m_settings(settings), m_prompts(prompts), m_trades(trades), m_timer(timer)
{
    if (!m_timer) {
        m_ownTimer = std::make_unique<QtStepTimer>(intervalMs);
        m_timer = m_ownTimer.get();
    }
    m_timer->setTick([this] { tick(); });
}

ShippingQueue::~ShippingQueue()
{
    m_timer->setTick({});
}

// --- rules ------------------------------------------------------------------------------------

ShippingQueue::Carrier ShippingQueue::carrierOf(const QString &printmoudle)
{
    QSqlQuery q = sqlRun(QStringLiteral("select company_code, reg from prmoudle where printmoudle=? order by id"),
                         {printmoudle});
    if (!q.next())
        return {}; // an unknown template: no company, no pattern
    return {q.value(0).toString(), q.value(1).toString()};
}

QString ShippingQueue::checkedNumber(const QString &prnum, const QString &pattern)
{
    const QString number = uweb::delphiTrim(prnum);
    if (pattern.isEmpty())
        return number;
    try {
        return uweb::regfind(number, pattern);
    } catch (const uweb::RegexError &) {
        return {}; // a pattern that cannot run passes no number: this order is refused, not the run
    }
}

QString ShippingQueue::firstCover(const QString &areaId)
{
    return uweb::getvalue(QStringLiteral("select cover from kdarea where area_id=? order by id limit 1"), {areaId});
}

QString ShippingQueue::ruleLine(const QString &tid)
{
    return QStringLiteral("订单:") + tid + QStringLiteral("---快递单号不符合规则！");
}

QString ShippingQueue::treeBase() { return QStringLiteral("alprintstatus=true  and sendstaus=false"); }

QString ShippingQueue::printTimeFilter(const QString &printTime)
{
    if (printTime.isEmpty())
        return treeBase();
    return treeBase() + sqlFilter(QStringLiteral(" and printtime=?"), {printTime});
}

QString ShippingQueue::failureFilter(const QString &line)
{
    const QString prefix = QStringLiteral("订单:");
    QString tid = line;
    const int at = tid.indexOf(prefix);
    if (at >= 0)
        tid = tid.mid(at + prefix.size());
    const int dash = tid.indexOf(QLatin1Char('-'));
    if (dash >= 0)
        tid.truncate(dash);
    if (tid.isEmpty())
        return treeBase();
    // A failure line names the marketplace order, by its number alone.
    return treeBase() + sqlFilter(QStringLiteral(" and tid=?"), {tid});
}

void ShippingQueue::markAll(bool on)
{
    sqlRun(QStringLiteral("update trades set sends=? where alprintstatus=true and sendstaus=false"), {on});
}

// --- the queue --------------------------------------------------------------------------------

void ShippingQueue::queue()
{
    m_timer->stop(); // no tick while the entries are rewritten, nor under this run's message box
    m_retry.clear(); // a new run tries every order at once and tells each trouble again
    Q_EMIT pictureChanged(Loading);
    struct Order
    {
        qint64 id;
        QString tid, prnum, printmoudle, areaId;
    };
    const auto readOrders = [](const QString &sql, const QVariantList &binds) {
        // Read whole first: each order is written while the list is walked.
        QList<Order> out;
        QSqlQuery q = sqlRun(sql, binds);
        while (q.next())
            out.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toString()});
        return out;
    };
    int queued = 0;
    QString trouble;
    try {
        // The marked orders of the page; a merged order goes with the order it is merged into.
        const QList<Order> marked = readOrders(
            QStringLiteral("select id, tid, prnum, printmoudle, area_id from trades t where sends=? and ")
                + BaseFilters::ts3 + QStringLiteral(" and ") + masterOf + QStringLiteral(" is null order by id"),
            {true});
        // Orders shipped with members left behind (a failure, a crash): those members go again.
        const QList<Order> shipped = readOrders(
            QStringLiteral("select id, tid, prnum, printmoudle, area_id from trades m where mgcell='0' and sendstaus=1"
                           " and tid<>'' and exists (select 1 from trades t where t.mgcell=m.tid and t.tid<>m.tid"
                           " and t.tid<>'' and t.sendstaus=0 and t.status='买家已付款' and t.sendlog<>'') order by id"),
            {});

        Carrier carrier;
        QString lastTemplate;
        bool looked = false;
        // The pending entry of an order, or the line that refuses it (false).
        const auto entryOf = [&](const Order &o) -> std::pair<QString, bool> {
            if (!looked || o.printmoudle != lastTemplate) {
                carrier = carrierOf(o.printmoudle);
                lastTemplate = o.printmoudle;
                looked = true;
            }
            if (checkedNumber(o.prnum, carrier.pattern).size() < MinNumber)
                return {ruleLine(o.tid), false};
            if (uweb::topsession.size() <= 10)
                return {QStringLiteral("订单:") + o.tid + QStringLiteral("---非店铺绑定用户，无法发货！"), false};
            return {pendingEntry(firstCover(o.areaId).size() >= OnlineCoverQueue, carrier.companyCode), true};
        };
        for (const Order &o : marked) {
            const auto [text, pending] = entryOf(o);
            m_recorder.queueLine(o.id, text);
            if (!pending)
                continue; // neither it nor its group goes
            ++queued;
            for (const Member &member : waitingMembers(o.tid, false))
                m_recorder.queueLine(member.id, text);
        }
        for (const Order &o : shipped) {
            const auto [text, pending] = entryOf(o);
            if (!pending)
                continue; // nothing to record on an order that shipped; its members wait
            for (const Member &member : waitingMembers(o.tid, true)) {
                m_recorder.queueLine(member.id, text);
                ++queued;
            }
        }
    } catch (const std::exception &e) {
        trouble = errorText(e); // what was written stays; the orders queued so far still go
    }
    if (queued > 0) {
        m_running = true;
        if (m_trades)
            m_trades->reread(); // the entries show in the grid
    } else {
        m_running = false;
        m_timer->stop();
        Q_EMIT pictureChanged(NoPicture);
        refreshTrades();
    }
    if (!trouble.isEmpty())
        show(trouble);
    resumeTimer();
}

void ShippingQueue::tick()
{
    exclusive([this] {
        QString trouble;
        try {
            // A marked order of the page, or a member of a group whose master has shipped, group
            // after group: one with its pending entry, or one this run tries again after trouble
            // (its sendlog then tells the trouble).
            QJsonArray retried;
            for (auto it = m_retry.cbegin(); it != m_retry.cend(); ++it)
                retried.append(it.key());
            QSqlQuery q = sqlRun(QStringLiteral("select tid, prnum, sendlog, master from (select t.*, ") + masterOf
                                     + QStringLiteral(" as master from trades t) where (sendlog glob 'OK|*' or"
                                                      " sendlog glob 'NO|*' or tid in (select value from json_each(?)))"
                                                      " and ((master is null and sends=? and ")
                                     + BaseFilters::ts3
                                     + QStringLiteral(") or (master is not null and sendstaus=0 and status='买家已付款'"
                                                      " and (select sendstaus from trades where id=master)=1))"
                                                      " order by coalesce(master, id), id"),
                                 {QString::fromUtf8(QJsonDocument(retried).toJson(QJsonDocument::Compact)), true});
            // The pending orders in that turn whose pause is over; one that stays pending keeps its
            // place but not the queue. Rows of one order number are one order to the marketplace.
            struct Due
            {
                QString tid, number, entry;
                QVariant master;
            };
            QList<Due> due;
            QSet<QString> seen;
            const QDateTime now = clockNow();
            bool anyPending = false;
            while (q.next()) {
                anyPending = true;
                const QString tid = q.value(0).toString();
                if (seen.contains(tid))
                    continue;
                seen.insert(tid);
                const auto retry = m_retry.constFind(tid);
                if (retry != m_retry.constEnd() && retry->next > now)
                    continue;
                QString entry = q.value(2).toString();
                if (!entry.startsWith(QLatin1String("OK|")) && !entry.startsWith(QLatin1String("NO|"))) {
                    if (retry == m_retry.constEnd())
                        continue;
                    entry = retry->entry;
                }
                due.append({tid, q.value(1).toString(), entry, q.value(3)});
            }
            q.finish();
            if (!anyPending) {
                finish();
                return;
            }
            // One send per tick, as ever; asking the state of an order in doubt takes none of its
            // own, so the rest of the batch keeps its pace while such orders settle.
            const bool running = m_running;
            for (const Due &d : std::as_const(due)) {
                QString number = d.number;
                if (!d.master.isNull()) { // the group's parcel and number
                    QSqlQuery m = sqlRun(QStringLiteral("select prnum from trades where id=?"), {d.master});
                    number = m.next() ? m.value(0).toString() : QString();
                }
                const int sendsBefore = m_recorder.sendCount();
                const Outcome o = confirm(d.tid, uweb::delphiTrim(number), uweb::getpart(d.entry, 2),
                                          uweb::getpart(d.entry, 1) == QLatin1String("OK"), d.master.isNull());
                if (running && !m_running)
                    break; // 取消发货 during the call: the order keeps its entry, the journal its doubt
                settle(d.tid, d.entry, o);
                if (m_recorder.sendCount() != sendsBefore)
                    break;
            }
        } catch (const std::exception &e) {
            trouble = errorText(e); // the database failed: that is said at once
        }
        if (m_trades)
            m_trades->reread(); // the grid shows each result as it comes
        if (!trouble.isEmpty())
            show(trouble);
    });
}

void ShippingQueue::settle(const QString &tid, const QString &entry, const Outcome &o)
{
    if (!o.pending) {
        m_retry.remove(tid);
        return;
    }
    Retry &r = m_retry[tid];
    r.entry = entry;
    const qint64 pause = qint64(m_firstPause) << qMin(r.tries, 16);
    r.next = clockNow().addSecs(qMin(pause, qint64(qMax(m_longestPause, m_firstPause))));
    ++r.tries;
    // Once per order and trouble, where failures show (发货状态记录, the failure tree, 错误提示):
    // a box would hold the whole batch until someone closes it.
    if (!o.quiet && !o.trouble.isEmpty() && !r.told.contains(o.trouble)) {
        r.told.insert(o.trouble);
        m_recorder.sendok(o.trouble, QString(), tid, false);
    }
}

void ShippingQueue::setRetryPause(int firstSeconds, int longestSeconds)
{
    m_firstPause = qMax(0, firstSeconds);
    m_longestPause = qMax(0, longestSeconds);
}

void ShippingQueue::cancel()
{
    if (m_busy)
        CallWait::cancel(); // the confirmation under way: the recorder's journal settles it
    m_running = false;
    m_timer->stop();
    Q_EMIT pictureChanged(NoPicture);
    refreshTrades();
}

void ShippingQueue::finish()
{
    m_running = false;
    m_timer->stop();
    Q_EMIT pictureChanged(Finished);
    refreshTrades();
    if (m_settings.flag(Settings::Aosms))
        m_recorder.startSmsSender();
}

// --- scan shipping ----------------------------------------------------------------------------

void ShippingQueue::scan(qint64 rowId)
{
    exclusive([this, rowId] {
        QStringList troubles;
        try {
            // The row typed into: another row with the same order number has its own number.
            QSqlQuery q = sqlRun(QStringLiteral("select tid, printmoudle, prnum, area_id, mgcell from trades where id=?"),
                                 {rowId});
            if (!q.next())
                return;
            const QString tid = q.value(0).toString();
            const Carrier carrier = carrierOf(q.value(1).toString());
            const QString number = checkedNumber(q.value(2).toString(), carrier.pattern);
            const QString areaId = q.value(3).toString();
            const bool master = q.value(4).toString() == QLatin1String("0");
            q.finish();
            if (number.size() >= MinNumber) {
                const bool online = firstCover(areaId).size() >= OnlineCoverScan;
                // The group's orders are queued first, so that a crash leaves them to the next run.
                const QList<Member> members = master ? waitingMembers(tid, false) : QList<Member>();
                for (const Member &member : members)
                    m_recorder.queueLine(member.id, pendingEntry(online, carrier.companyCode));
                const Outcome o = confirm(tid, number, carrier.companyCode, online, true);
                troubles << o.trouble;
                if (o.shipped) {
                    for (const Member &member : members)
                        troubles << confirm(member.tid, number, carrier.companyCode, online, false).trouble;
                    if (m_settings.flag(Settings::Aosms))
                        m_recorder.startSmsSender();
                }
            } else {
                m_recorder.queueLine(rowId, ruleLine(tid));
            }
        } catch (const std::exception &e) {
            troubles << errorText(e);
        }
        refreshTrades();
        if (m_trades)
            m_trades->locate(QStringLiteral("id"), rowId);
        troubles.removeAll(QString());
        if (!troubles.isEmpty())
            show(troubles.join(QLatin1Char('\n')));
    });
}

// --- shared -----------------------------------------------------------------------------------

ShippingQueue::Outcome ShippingQueue::confirm(const QString &tid, const QString &number, const QString &company,
                                              bool online, bool notice)
{
    ShipResult r;
    try {
        r = m_recorder.confirm(tid, number, company, online, false);
    } catch (const ShipmentError &e) {
        return {false, true, e.message()}; // the recorder's journal decides the next attempt
    }
    switch (r.outcome) {
    case ShipOutcome::Shipped:
        if (notice)
            m_recorder.smsok(tid, true);
        return {true};
    case ShipOutcome::Refused:
        return {}; // recorded as a failure by the recorder
    case ShipOutcome::NotWaiting:
        m_recorder.sendok(QStringLiteral("订单:") + tid + QStringLiteral("--- 发货失败  ") + r.state, number, tid,
                          false);
        return {};
    case ShipOutcome::Settling:
        return {false, true, r.message, true};
    case ShipOutcome::QueryRefused:
    case ShipOutcome::InDoubt:
    case ShipOutcome::Busy:
        break;
    }
    return {false, true, r.message}; // still pending: the next attempt asks the marketplace first
}

void ShippingQueue::exclusive(const std::function<void()> &work)
{
    if (m_busy)
        return; // a message box of a tick or scan is open: that one is not over
    m_busy = true;
    m_timer->stop();
    const auto done = qScopeGuard([this] {
        m_busy = false;
        resumeTimer();
    });
    work();
}

void ShippingQueue::refreshTrades()
{
    if (m_trades)
        m_trades->refresh(); // a failed refresh leaves the grid as it was; nothing is lost
}

void ShippingQueue::resumeTimer()
{
    if (m_running && !m_busy && !m_timer->isActive())
        m_timer->start();
}

void ShippingQueue::show(const QString &text) { m_prompts.plain(text); }
