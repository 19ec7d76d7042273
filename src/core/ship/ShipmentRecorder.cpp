#include "core/ship/ShipmentRecorder.h"

#include "core/Clock.h"
#include "core/CoreLog.h"
#include "core/data/DataHub.h"
#include "core/data/Database.h"
#include "core/data/SqlRun.h"
#include "core/net/FailureReason.h"
#include "core/Paths.h"
#include "core/IniFile.h"
#include "core/settings/Settings.h"
#include "core/ship/SmsJobs.h"
#include "core/text/Reply.h"
#include "core/text/Text.h"
#include "core/uweb/Top.h"

#include <QScopeGuard>
#include <QSettings>
#include <QSqlError>

namespace {
ShipmentRecorder *s_instance = nullptr;

const QString waitingState = QStringLiteral("WAIT_SELLER_SEND_GOODS");

// States in which the marketplace has the order's shipment, wholly or in part.
bool isShippedState(const QString &state)
{
    static const QStringList shipped{QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"),
                                     QStringLiteral("SELLER_CONSIGNED_PART"), QStringLiteral("TRADE_BUYER_SIGNED"),
                                     QStringLiteral("TRADE_FINISHED")};
    return shipped.contains(state);
}

// The shipping queue's entries: "OK|" or "NO|" and the company code.
bool isPendingEntry(const QString &text)
{
    return text.startsWith(QLatin1String("OK|")) || text.startsWith(QLatin1String("NO|"));
}

QString orderPrefix(const QString &tid) { return QStringLiteral("订单:") + tid + QStringLiteral("--- "); }

// What holds: no second send goes out before the state is asked. A confirmation the gateway
// applies later than the settle time may still meet one, so nothing more is promised.
const QString askedAgain = QStringLiteral("。再次发货前会先向平台查询订单状态");

// Written in its own statement, so it is on disk before the request leaves.
void writeJournal(const PendingConfirmation &p)
{
    sqlRun(QStringLiteral("insert or replace into sendjournal (tid, out_sid, company_code, online, started)"
                          " values (?, ?, ?, ?, ?)"),
           {p.tid, p.outSid, p.companyCode, p.online, p.started});
}

void dropJournal(const QString &tid) { sqlRun(QStringLiteral("delete from sendjournal where tid=?"), {tid}); }
} // namespace

struct ShipmentRecorder::StateAnswer
{
    enum Kind { State, ErrorReply, Unreadable };
    Kind kind = Unreadable;
    QString state;
    QString reply;
};

ShipmentRecorder::ShipmentRecorder(Settings &settings, HttpClient &http, DataHub *hub, QObject *parent)
    : QObject(parent), m_settings(settings), m_http(http), m_hub(hub), m_settleSeconds(storedSettleSeconds())
{
    s_instance = this;
}

int ShipmentRecorder::storedSettleSeconds()
{
    const QString file = Paths::configFile(QStringLiteral("vantorel.ini"));
    if (!IniFile::problem(file).isEmpty())
        return defaultSettleSeconds; // far too large to be a settings file: not read
    const QSettings ini(file, QSettings::IniFormat);
    bool ok = false;
    const int seconds = ini.value(QStringLiteral("shipping/settle_seconds")).toInt(&ok);
    // A day at most: longer would keep an order from shipping for good.
    return ok && seconds >= 0 ? qMin(seconds, 86400) : defaultSettleSeconds;
}

ShipmentRecorder::~ShipmentRecorder()
{
    if (s_instance == this)
        s_instance = nullptr;
}

ShipmentRecorder *ShipmentRecorder::instance() { return s_instance; }

void ShipmentRecorder::sendok(const QString &text, const QString &trackingNumber, const QString &tid, bool success)
{
    record(text, trackingNumber, tid, success, false);
}

void ShipmentRecorder::record(const QString &text, const QString &trackingNumber, const QString &tid, bool success,
                              bool closeJournal)
{
    const QString now = uweb::dateTimeText(clockNow());
    // The rows must be on disk when it ends: a transaction already open is an error.
    SqlTransaction tx(QSqlDatabase::database(), SqlTransaction::OutermostOnly);
    // What the marketplace did with order tid: every row and line under that number is it.
    if (success) {
        sqlRun(QStringLiteral("update tradeslog set status='已发货', prnum=?, sendtime=? where tid=?"),
               {trackingNumber, now, tid});
        sqlRun(QStringLiteral("update tradelist set status='已发货' where tid=?"), {tid});
        sqlRun(QStringLiteral("update trades set status='已发货', sendstaus=?, sendlog=?, sendtime=? where tid=?"),
               {true, text, now, tid});
    } else {
        sqlRun(QStringLiteral("update trades set sendlog=?, sendtime=? where tid=?"), {text, now, tid});
    }
    if (closeJournal)
        dropJournal(tid);
    tx.commit();

    if (success) {
        if (m_hub)
            m_hub->tradelist->refresh(); // the item grids show the new status; a failed reload loses nothing
    } else if (!text.isEmpty() && !isPendingEntry(text)) {
        Q_EMIT failureRecorded(text);
    }
}

void ShipmentRecorder::queueLine(qint64 rowId, const QString &text)
{
    sqlRun(QStringLiteral("update trades set sendlog=?, sendtime=? where id=?"),
           {text, uweb::dateTimeText(clockNow()), rowId});
    if (!text.isEmpty() && !isPendingEntry(text))
        Q_EMIT failureRecorded(text);
}

void ShipmentRecorder::smsok(const QString &tid, bool selected)
{
    if (!m_settings.flag(Settings::Aosms))
        return;
    // The order the marketplace shipped, by its number.
    QSqlQuery order = sqlRun(QStringLiteral("select trades.receiver_mobile, trades.receiver_name, trades.prnum,"
                                            " trades.seller_nick, trades.buyer_nick, prmoudle.pname2"
                                            " from trades, prmoudle"
                                            " where trades.printmoudle=prmoudle.printmoudle and trades.tid=?"),
                             {tid});
    if (!order.next())
        return; // the order's template is unknown
    const QString number = smsDestination(order.value(0).toString());
    if (number.isEmpty() || smsJobWaiting(number))
        return;
    const QString nick = m_settings.currentNick();
    const ShopSmsTexts shop = shopSmsTexts(m_settings.currentShopId(), nick);
    const SmsValues values{order.value(1).toString(), order.value(5).toString(), order.value(2).toString(),
                           order.value(3).toString(), shop.shopAddress};
    const QDateTime now = clockNow();
    SmsJob job;
    job.selected = selected;
    job.buyerNick = order.value(4).toString();
    job.sellerNick = nick;
    job.text = fillSmsTemplate(uweb::delphiTrim(shop.shippingNotice), values, now.date());
    job.number = number;
    job.type = ShippingNotice;
    insertSmsJob(job, now);
}

void ShipmentRecorder::startSmsSender()
{
    if (m_smsSender)
        m_smsSender();
}

std::optional<PendingConfirmation> ShipmentRecorder::pendingConfirmation(const QString &tid) const
{
    QSqlQuery q = sqlRun(QStringLiteral("select tid, out_sid, company_code, online, started from sendjournal"
                                        " where tid=?"),
                         {tid});
    if (!q.next())
        return std::nullopt;
    return PendingConfirmation{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toBool(), q.value(4).toString()};
}

ShipmentRecorder::StateAnswer ShipmentRecorder::queryState(const QString &tid)
{
    const uweb::TopParams params{{QStringLiteral("method"), QStringLiteral("taobao.trade.fullinfo.get")},
                                 {QStringLiteral("fields"), QStringLiteral("status")},
                                 {QStringLiteral("tid"), tid}};
    StateAnswer answer;
    answer.reply = QString::fromUtf8(m_http.fetch(uweb::topurl(params)));
    if (!uweb::getxmlList(QStringLiteral("code"), answer.reply).isEmpty()) {
        answer.kind = StateAnswer::ErrorReply;
        return answer;
    }
    const QStringList states = uweb::getxmlList(QStringLiteral("status"), answer.reply);
    if (!states.isEmpty()) {
        answer.kind = StateAnswer::State;
        answer.state = states.first();
    }
    return answer;
}

namespace {
ShipResult queryRefused(const QString &tid, const QString &reply, bool errorReply, bool earlier)
{
    ShipResult r;
    r.outcome = ShipOutcome::QueryRefused;
    r.reply = reply;
    QString why;
    if (errorReply) {
        why = QStringLiteral("查询订单状态被拒绝：") + uweb::getxml(QStringLiteral("msg"), reply);
        const QString sub = uweb::getxml(QStringLiteral("sub_msg"), reply);
        if (!sub.isEmpty())
            why += QStringLiteral("（") + sub + QStringLiteral("）");
    } else {
        why = QStringLiteral("查询订单状态失败：平台的回复无法识别");
    }
    r.message = orderPrefix(tid) + (earlier ? QStringLiteral("上次发货结果未知，") : QString()) + why;
    return r;
}

// The operator is told the reason by kind; the client's words go to the log.
ShipmentError failed(const QString &tid, const HttpError &e, const QString &what, bool inDoubt,
                     const QString &after = {})
{
    logFailure(lcCore(), QStringLiteral("order %1: %2:").arg(tid, what), e);
    return ShipmentError(e, orderPrefix(tid) + what + QStringLiteral("（") + failureReason(e) + QStringLiteral("）") + after,
                         inDoubt);
}

ShipmentError stateQueryFailed(const QString &tid, const HttpError &e, bool earlier)
{
    if (earlier)
        return failed(tid, e, QStringLiteral("上次发货结果未知，查询订单状态失败"), true);
    return failed(tid, e, QStringLiteral("查询订单状态失败"), false);
}

// Seconds of the settle time left since the earlier send left; 0 once it has passed. A start
// that cannot be read or lies ahead (the clock was set back) counts from now, so the order
// waits one settle time more rather than being sent at once.
qint64 settleLeft(const PendingConfirmation &earlier, int settleSeconds)
{
    const QDateTime now = clockNow();
    const QDateTime started = uweb::parseDateTimeText(earlier.started);
    if (!started.isValid() || started > now) {
        PendingConfirmation restarted = earlier;
        restarted.started = uweb::dateTimeText(now);
        writeJournal(restarted);
        return settleSeconds;
    }
    return qMax<qint64>(0, settleSeconds - started.secsTo(now));
}

ShipResult settling(const QString &tid, qint64 left)
{
    ShipResult r;
    r.outcome = ShipOutcome::Settling;
    r.message = orderPrefix(tid) + QStringLiteral("上次发货结果未知，平台暂未显示已发货。为免重复发货，") + QString::number(left)
                + QStringLiteral("秒后才会再次发货，请稍后再试");
    return r;
}
} // namespace

ShipResult ShipmentRecorder::confirm(const QString &tid, const QString &outSid, const QString &companyCode, bool online,
                                     bool askState)
{
    if (m_running.contains(tid)) {
        ShipResult busy;
        busy.message = orderPrefix(tid) + QStringLiteral("正在发货，请稍候");
        return busy;
    }
    m_running.insert(tid);
    const auto done = qScopeGuard([this, tid] { m_running.remove(tid); });

    const std::optional<PendingConfirmation> earlier = pendingConfirmation(tid);
    if (earlier || askState) {
        StateAnswer answer;
        try {
            answer = queryState(tid);
        } catch (const HttpError &e) {
            throw stateQueryFailed(tid, e, earlier.has_value());
        }
        if (answer.kind != StateAnswer::State)
            return queryRefused(tid, answer.reply, answer.kind == StateAnswer::ErrorReply, earlier.has_value());
        if (earlier && isShippedState(answer.state))
            return recordShipped(tid, earlier->outSid);
        if (answer.state != waitingState) {
            if (earlier)
                dropJournal(tid);
            ShipResult r;
            r.outcome = ShipOutcome::NotWaiting;
            r.state = answer.state;
            r.message = orderPrefix(tid) + QStringLiteral("订单不在等待发货状态（") + answer.state
                        + QStringLiteral("），未发货");
            return r;
        }
        // "Waiting" may only mean the gateway is still applying the earlier send.
        if (earlier) {
            if (const qint64 left = settleLeft(*earlier, m_settleSeconds); left > 0)
                return settling(tid, left);
        }
    }
    return send(tid, outSid, companyCode, online, earlier);
}

ShipResult ShipmentRecorder::send(const QString &tid, const QString &outSid, const QString &companyCode, bool online,
                                  const std::optional<PendingConfirmation> &earlier)
{
    // Replaces an earlier call's row: the state just read says that call did not ship.
    writeJournal({tid, outSid, companyCode, online, uweb::dateTimeText(clockNow())});
    ++m_sendCount;
    QString reply;
    try {
        reply = QString::fromUtf8(
            m_http.fetchFresh(uweb::topurl(uweb::sendgoodsParams(tid, outSid, companyCode, online))));
    } catch (const HttpError &e) {
        if (!e.requestSent()) {
            dropJournal(tid);
            throw failed(tid, e, QStringLiteral("发货请求未能发出"), false);
        }
        throw failed(tid, e, QStringLiteral("发货结果未知"), true, askedAgain);
    }

    if (uweb::getxmlList(QStringLiteral("is_success"), reply).isEmpty()
        && uweb::getxmlList(QStringLiteral("code"), reply).isEmpty()) {
        ShipResult r;
        r.outcome = ShipOutcome::InDoubt;
        r.reply = reply;
        r.message = orderPrefix(tid) + QStringLiteral("发货结果未知：平台的回复无法识别") + askedAgain;
        return r;
    }
    const QString line = uweb::sendgoodsLine(tid, reply);
    if (uweb::getxml(QStringLiteral("is_success"), reply) == QLatin1String("true")) {
        record(line, outSid, tid, true, true);
        return {ShipOutcome::Shipped, line, outSid, {}, {}, line};
    }

    if (earlier) {
        // The earlier call may have landed after the state was read, and caused this refusal.
        StateAnswer again;
        try {
            again = queryState(tid);
        } catch (const HttpError &e) {
            writeJournal(*earlier);
            throw stateQueryFailed(tid, e, true);
        }
        if (again.kind != StateAnswer::State) {
            writeJournal(*earlier);
            return queryRefused(tid, again.reply, again.kind == StateAnswer::ErrorReply, true);
        }
        if (isShippedState(again.state))
            return recordShipped(tid, earlier->outSid);
    }
    record(line, outSid, tid, false, true);
    return {ShipOutcome::Refused, line, {}, {}, reply, line};
}

ShipResult ShipmentRecorder::recordShipped(const QString &tid, const QString &outSid)
{
    const QString line = uweb::shippedLine(tid);
    record(line, outSid, tid, true, true);
    return {ShipOutcome::Shipped, line, outSid, {}, {}, line};
}
