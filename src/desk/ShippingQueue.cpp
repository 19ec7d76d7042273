#include "desk/ShippingQueue.h"

#include "core/data/HubDataset.h"
#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"
#include "core/Prompts.h"
#include "core/settings/Settings.h"
#include "core/ship/ShipmentRecorder.h"
#include "core/StepTimer.h"
#include "core/uweb/Lookup.h"
#include "core/uweb/Regex.h"
#include "core/uweb/Reply.h"
#include "core/uweb/Text.h"
#include "core/uweb/Top.h"
#include "desk/BaseFilters.h"

#include <QList>
#include <QScopeGuard>

#include <exception>

namespace {

// A tracking number shorter than this is refused.
constexpr int MinNumber = 5;
// Coverage texts from this length mean the marketplace's online logistics reaches the area: the
// queue asks five characters, scan shipping four.
constexpr int OnlineCoverQueue = 5;
constexpr int OnlineCoverScan = 4;

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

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
    Q_EMIT pictureChanged(Loading);
    struct Marked
    {
        QString tid, prnum, printmoudle, areaId;
    };
    int queued = 0;
    QString trouble;
    try {
        // Read whole first: each order is written while the list is walked.
        QList<Marked> marked;
        QSqlQuery q = sqlRun(QStringLiteral("select tid, prnum, printmoudle, area_id from trades where sends=? and ")
                                 + BaseFilters::ts3 + QStringLiteral(" order by id"),
                             {true});
        while (q.next())
            marked.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
        q.finish();

        Carrier carrier;
        QString lastTemplate;
        bool looked = false;
        for (const Marked &m : std::as_const(marked)) {
            if (!looked || m.printmoudle != lastTemplate) {
                carrier = carrierOf(m.printmoudle);
                lastTemplate = m.printmoudle;
                looked = true;
            }
            QString text;
            if (checkedNumber(m.prnum, carrier.pattern).size() < MinNumber) {
                text = ruleLine(m.tid);
            } else if (uweb::topsession.size() <= 10) {
                text = QStringLiteral("订单:") + m.tid + QStringLiteral("---非店铺绑定用户，无法发货！");
            } else {
                text = (firstCover(m.areaId).size() >= OnlineCoverQueue ? QStringLiteral("OK|") : QStringLiteral("NO|"))
                       + carrier.companyCode;
                ++queued;
            }
            m_recorder.sendok(text, QString(), m.tid, false);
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
            QSqlQuery q = sqlRun(QStringLiteral("select tid, prnum, sendlog from trades"
                                                " where (sendlog glob 'OK|*' or sendlog glob 'NO|*') and sends=? and ")
                                     + BaseFilters::ts3 + QStringLiteral(" order by id limit 1"),
                                 {true});
            if (!q.next()) {
                q.finish();
                finish();
                return;
            }
            const QString tid = q.value(0).toString();
            const QString number = uweb::delphiTrim(q.value(1).toString());
            const QString entry = q.value(2).toString();
            q.finish();
            trouble =
                confirm(tid, number, uweb::getpart(entry, 2), uweb::getpart(entry, 1) == QLatin1String("OK")).trouble;
        } catch (const std::exception &e) {
            trouble = errorText(e);
        }
        if (m_trades)
            m_trades->reread(); // the grid shows each result as it comes
        if (!trouble.isEmpty())
            show(trouble);
    });
}

void ShippingQueue::cancel()
{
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

void ShippingQueue::scan(const QString &tid)
{
    exclusive([this, &tid] {
        QString trouble;
        try {
            QSqlQuery q = sqlRun(QStringLiteral("select printmoudle, prnum, area_id from trades where tid=?"), {tid});
            if (!q.next())
                return;
            const Carrier carrier = carrierOf(q.value(0).toString());
            const QString number = checkedNumber(q.value(1).toString(), carrier.pattern);
            const QString areaId = q.value(2).toString();
            q.finish();
            if (number.size() >= MinNumber) {
                const Outcome o =
                    confirm(tid, number, carrier.companyCode, firstCover(areaId).size() >= OnlineCoverScan);
                trouble = o.trouble;
                if (o.shipped && m_settings.flag(Settings::Aosms))
                    m_recorder.startSmsSender();
            } else {
                m_recorder.sendok(ruleLine(tid), number, tid, false);
            }
        } catch (const std::exception &e) {
            trouble = errorText(e);
        }
        refreshTrades();
        if (m_trades)
            m_trades->locate(QStringLiteral("tid"), tid);
        if (!trouble.isEmpty())
            show(trouble);
    });
}

// --- shared -----------------------------------------------------------------------------------

ShippingQueue::Outcome ShippingQueue::confirm(const QString &tid, const QString &number, const QString &company,
                                              bool online)
{
    ShipResult r;
    try {
        r = m_recorder.confirm(tid, number, company, online, false);
    } catch (const ShipmentError &e) {
        return {false, e.message()}; // the recorder's journal decides the next attempt
    }
    switch (r.outcome) {
    case ShipOutcome::Shipped:
        m_recorder.smsok(tid, true);
        return {true, {}};
    case ShipOutcome::Refused:
        return {}; // recorded as a failure by the recorder
    case ShipOutcome::NotWaiting:
        m_recorder.sendok(QStringLiteral("订单:") + tid + QStringLiteral("--- 发货失败  ") + r.state, number, tid,
                          false);
        return {};
    case ShipOutcome::QueryRefused:
    case ShipOutcome::InDoubt:
    case ShipOutcome::Busy:
        break;
    }
    return {false, r.message}; // still pending: the next attempt asks the marketplace first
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
