/*
 * Runs the logistics trace poll: each tick of an attached timer takes the lowest-ID untraced
 * order, fetches its trace from the platform and records it, until none is left. Timer1Timer()
 * picks the order and trace() does the request and the write transaction. interrupt() and end()
 * both switch the poll off and reopen orders, one with an error box, the other with finished and a
 * refusal summary. m_active drives the timer through activeChanged, and m_inTick blocks re-entry.
 * Two free functions read the status list and one order's shown lines.
 */
#include "sync/TracePoll.h"

#include "core/Prompts.h"
#include "core/StepTimer.h"
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/net/HttpClient.h"
#include "core/settings/Settings.h"
#include "core/data/Lookup.h"
#include "core/text/Text.h"
#include "core/uweb/Top.h"
#include "sync/ReplyPage.h"

#include <QScopeGuard>
#include <QTimer>

namespace {
// Traces of 20 GBK bytes or fewer hold no step worth keeping.
bool isTrace(const QString &text) { return uweb::gbkLength(text) > 20; }
} // namespace

TracePoll::TracePoll(Settings &settings, HttpClient &http, Prompts &prompts, DataHub *hub, QObject *parent)
    : QObject(parent), m_settings(settings), m_http(http), m_prompts(prompts), m_hub(hub)
{
}

QString TracePoll::caption() { return QStringLiteral("物流流转信息"); }

QString TracePoll::interruptedText() { return QStringLiteral("物流流转信息更新中断：网络连接失败，请稍后再试！"); }

void TracePoll::start() { setActive(true); }

void TracePoll::N6Click()
{
    try {
        // Resets every order to untraced; when this fails, the counters and the poll stay as they
        // were.
        sqlRun(QStringLiteral("update orders set lz=0"));
    } catch (const SqlError &e) {
        m_prompts.msgok(QStringLiteral("物流流转信息未能重新开始：") + QString::fromUtf8(e.what()), caption());
        return;
    }
    m_refused = 0;
    m_firstRefusal.clear();
    start();
}

void TracePoll::attachTimer(QTimer *timer)
{
    timer->setInterval(intervalMs);
    connect(timer, &QTimer::timeout, this, &TracePoll::Timer1Timer);
    // The timer is the connection's context, so the connection ends when the timer is destroyed.
    connect(this, &TracePoll::activeChanged, timer, [timer](bool on) { on ? timer->start() : timer->stop(); });
    // A poll that is already active starts a timer attached later.
    if (m_active)
        timer->start();
}

void TracePoll::setActive(bool on)
{
    // Only real changes emit, so repeated start() calls leave the timer alone.
    if (m_active == on)
        return;
    m_active = on;
    Q_EMIT activeChanged(on);
}

void TracePoll::reopenOrders()
{
    if (m_hub)
        m_hub->orders->open();
}

// Stops before the message box opens, so no tick runs beneath it.
void TracePoll::interrupt(const QString &text)
{
    setActive(false);
    reopenOrders();
    m_prompts.msgok(text, caption());
}

void TracePoll::end()
{
    setActive(false);
    reopenOrders();
    Q_EMIT finished();
    if (m_refused > 0) {
        const QString text = QStringLiteral("物流流转信息更新完成，") + QString::number(m_refused)
                             + QStringLiteral(" 个订单未能查询：") + m_firstRefusal;
        // Reset before the box opens, so the next run starts counting from zero.
        m_refused = 0;
        m_firstRefusal.clear();
        m_prompts.msgok(text, caption());
    }
}

void TracePoll::Timer1Timer()
{
    // Waits while a box of the program is open or a call is under way: their event loop runs
    // this timer too.
    if (!m_active || m_inTick || stepsHeld())
        return;
    m_inTick = true;
    const auto done = qScopeGuard([this] { m_inTick = false; });

    qint64 id = -1;
    QString tid;
    try {
        QSqlQuery next = sqlRun(QStringLiteral("select ID, tid from orders where lz=0 order by ID limit 1"));
        if (next.next()) {
            id = next.value(0).toLongLong();
            tid = next.value(1).toString();
        }
        // An order with an empty tid is marked traced without a request and the tick ends; the
        // next tick moves on to the following order.
        if (id >= 0 && tid.isEmpty()) {
            // Nothing to ask for; left untraced it would stop the poll here for good.
            sqlRun(QStringLiteral("update orders set lz=1 where ID=?"), {id});
            return;
        }
    } catch (const SqlError &e) {
        interrupt(QStringLiteral("物流流转信息更新中断：") + QString::fromUtf8(e.what()));
        return;
    }
    // id stays -1 when the query found no row: every order is traced.
    if (id < 0) {
        end();
        return;
    }
    trace(tid);
}

void TracePoll::trace(const QString &tid)
{
    const uweb::TopParams params{{QStringLiteral("method"), QStringLiteral("taobao.logistics.trace.search")},
                                 {QStringLiteral("tid"), tid},
                                 {QStringLiteral("seller_nick"), m_settings.currentNick()}};
    QByteArray body;
    try {
        body = m_http.fetch(uweb::topurl(params));
    } catch (const HttpError &) {
        interrupt(interruptedText());
        return;
    }
    const ReplyPage::ParsedPage page = ReplyPage::read(ReplyPage::Kind::Trace, body);
    // A non-empty error code is the platform refusing the query; the order is still marked traced
    // below.
    const bool refused = !page.code.isEmpty();
    // With neither a code nor a valid page, the reply could not be read and is handled like a
    // network failure.
    if (!refused && !page.ok()) {
        interrupt(interruptedText());
        return;
    }

    const QString text = refused ? QString() : page.traceMarkup;
    const bool signedFor = isTrace(text) && text.contains(QStringLiteral("签收"));
    try {
        sqlTransaction([&] {
            if (isTrace(text)) {
                // Looking for an existing row chooses between update and insert, keeping one lz
                // row per tid.
                if (!sqlRun(QStringLiteral("select 1 from lz where tid=? limit 1"), {tid}).next())
                    sqlRun(QStringLiteral("insert into lz (tid, msg, signed) values (?, ?, ?)"),
                           {tid, text, signedFor});
                else
                    sqlRun(QStringLiteral("update lz set msg=?, signed=? where tid=?"), {text, signedFor, tid});
            }
            if (signedFor)
                sqlRun(QStringLiteral("update orders set lz=1, status='已签收' where tid=?"), {tid});
            else
                sqlRun(QStringLiteral("update orders set lz=1 where tid=?"), {tid});
        });
    } catch (const SqlError &e) {
        interrupt(QStringLiteral("物流流转信息更新中断：") + QString::fromUtf8(e.what()));
        return;
    }
    // Counted only after the transaction succeeds; the third refusal raises m_refused but keeps
    // the first refusal's message.
    if (refused && m_refused++ == 0)
        m_firstRefusal = QStringLiteral("错误：") + page.code + page.msg;
}

QStringList trackingStatuses()
{
    QStringList out;
    try {
        QSqlQuery q = sqlRun(QStringLiteral("select distinct status from orders"));
        while (q.next())
            out << q.value(0).toString();
    } catch (const SqlError &) {
        // A read error gives an empty list, never a partial one.
        return {};
    }
    return out;
}

QStringList traceLines(const QString &tid)
{
    const QString rule(32, QLatin1Char('-'));
    QString company, outSid;
    try {
        QSqlQuery row =
            sqlRun(QStringLiteral("select company_name, out_sid from orders where tid=? order by ID limit 1"), {tid});
        if (row.next()) {
            company = row.value(0).toString();
            outSid = row.value(1).toString();
        }
    } catch (const SqlError &) {
    }
    QStringList lines{company + QStringLiteral(" 运单号：") + outSid, rule};
    const QString msg = uweb::getvalue(QStringLiteral("select msg from lz where tid=?"), {tid});
    // A stored trace of 20 GBK bytes or fewer shows only the header and the rule.
    if (isTrace(msg))
        for (const ReplyPage::TraceStep &step : ReplyPage::traceSteps(msg))
            lines << step.statusTime << step.statusDesc << rule;
    return lines;
}
