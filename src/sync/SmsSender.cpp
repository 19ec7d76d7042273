/*
 * Runs the SMS send loop one timer tick at a time. mysend() blocks re-entry and turns database
 * errors into a stop and a message box. step() takes the lowest selected waiting smslog row,
 * commits an in-doubt mark on it, calls the gateway and rewrites the row from the outcome.
 * sms1Click() reloads the account before starting the timer, and stop() reports each change of
 * running state. m_busy and m_failedAttempts carry over between ticks.
 */
#include "sync/SmsSender.h"

#include "core/Clock.h"
#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/CallWait.h"
#include "core/settings/Settings.h"
#include "core/settings/SmsAccount.h"
#include "core/text/Text.h"
#include "sync/SyncLog.h"

#include <QScopeGuard>

#include <exception>

namespace {
// The code the gateway gives a job whose number or text it cannot take.
const QString badFieldCode = QStringLiteral("-8");

// The timestamp written to dotime by every update of a row.
QString nowText() { return uweb::dateTimeText(clockNow()); }
} // namespace

// The first selected waiting job as the step found it, with what the mark overwrites.
struct SmsSender::Job
{
    qint64 id = 0;
    QString number;
    QString text;
    QString sendTime; // as the gateway takes it: empty or "yyyyMMddHHmmss"
    // Set when a stored send time does not parse; such a job is refused with badFieldCode rather
    // than sent without a time.
    bool sendTimeUnreadable = false;
    // The values from before the mark, which unmark() writes back when the request never left.
    QVariant faq, ctfaq, dotime;
};

SmsSender::SmsSender(Settings &settings, DataHub *hub, StepTimer *timer, QObject *parent)
    : QObject(parent), m_settings(settings), m_hub(hub), m_timer(timer), m_gateway(&uweb::smssendResult)
{
    // With no timer given, this object owns one running at intervalMs; m_timer is used the same
    // way in both cases.
    if (!m_timer) {
        m_ownTimer = std::make_unique<QtStepTimer>(intervalMs);
        m_timer = m_ownTimer.get();
    }
    m_timer->setTick([this] { mysend(); });
}

SmsSender::~SmsSender()
{
    m_timer->stop();
    // Clears the tick, so a timer that is not owned and outlives this object no longer calls into
    // it.
    m_timer->setTick({});
}

QString SmsSender::caption() { return QStringLiteral("短信任务管理"); }

QString SmsSender::noAccountText() { return QStringLiteral("短信帐号或密码未设置，短信任务未发送！"); }

QString SmsSender::inDoubtText() { return QStringLiteral("发送结果未知，可能已发出"); }

void SmsSender::sms1Click()
{
    try {
        const QString nick = m_settings.currentNick();
        // A shop without a nick gets empty credentials; the loop still starts.
        const SmsAccount account = nick.isEmpty() ? SmsAccount{} : SmsAccount::read(nick);
        m_account = account.user;
        m_password = account.password;
    } catch (const std::exception &e) {
        stop();
        prompts().msgok(QString::fromStdString(e.what()), caption());
        return;
    }
    // runningChanged fires only on the change from stopped to running; a second click while
    // running emits nothing.
    const bool was = m_timer->isActive();
    m_timer->start();
    if (!was)
        Q_EMIT runningChanged(true);
}

void SmsSender::SpeedButton2Click()
{
    if (m_busy)
        CallWait::cancel(); // the send under way; its mark says whether the text may have left
    stop();
}

void SmsSender::gatewayReached(bool reached, const QString &why)
{
    if (!reached) {
        // Post-increment: of failures counted 0, 1, 2 only the one at 0 logs.
        if (m_failedAttempts++ == 0)
            qCWarning(lcSync).noquote() << "SMS gateway cannot be reached, the jobs wait and the loop keeps trying:"
                                        << why;
        return;
    }
    if (m_failedAttempts > 0)
        qCInfo(lcSync) << "SMS gateway reached again after" << m_failedAttempts << "failed attempts";
    m_failedAttempts = 0;
}

bool SmsSender::isRunning() const { return m_timer->isActive(); }

void SmsSender::stop()
{
    if (!m_timer->isActive())
        return;
    m_timer->stop();
    Q_EMIT runningChanged(false);
}

SmsStep SmsSender::mysend()
{
    if (m_busy)
        return SmsStep::Busy;
    m_busy = true;
    // m_busy is cleared on every way out, including the exception path below.
    const auto done = qScopeGuard([this] { m_busy = false; });
    try {
        return step();
    } catch (const std::exception &e) {
        // Stopped first: no message box while the timer still runs.
        stop();
        prompts().msgok(QString::fromStdString(e.what()), caption());
        return SmsStep::Failed;
    }
}

SmsStep SmsSender::step()
{
    QSqlQuery next = sqlRun(QStringLiteral("select id, sendmobil, msgalert, sendtime, faq, ctfaq, dotime from smslog"
                                           " where sel=1 and send=0 order by id limit 1"));
    if (!next.next()) {
        stop();
        if (m_hub)
            m_hub->smslogs->refresh();
        return SmsStep::Idle;
    }
    Job job;
    job.id = next.value(0).toLongLong();
    job.number = uweb::delphiTrim(next.value(1).toString());
    job.text = uweb::delphiTrim(next.value(2).toString());
    const QString time = uweb::delphiTrim(next.value(3).toString());
    if (!time.isEmpty()) {
        const QDateTime at = uweb::parseDateTimeText(time);
        job.sendTimeUnreadable = !at.isValid();
        job.sendTime = at.toString(QStringLiteral("yyyyMMddHHmmss"));
    }
    job.faq = next.value(4);
    job.ctfaq = next.value(5);
    job.dotime = next.value(6);
    next = QSqlQuery();

    // The mark, on disk before anything leaves: from here on the job is not sent again unless
    // it is certain that nothing went out.
    bool marked = false;
    sqlCommitted([&] {
        // The send=0 condition makes the mark conditional: if the row was sent or changed since
        // the select, no row is affected and the step returns Retry.
        marked = sqlRun(QStringLiteral("update smslog set send=1, faq=0, ctfaq=?, dotime=? where id=? and send=0"),
                        {inDoubtText(), nowText(), job.id})
                     .numRowsAffected()
                 == 1;
    });
    if (!marked)
        return SmsStep::Retry; // the row changed meanwhile; the next step looks again
    // Every path past the mark, a thrown error included, emits jobHandled for this id.
    const auto handled = qScopeGuard([this, &job] { Q_EMIT jobHandled(job.id); });

    const auto refuse = [&job](const QString &code) {
        sqlRun(QStringLiteral("update smslog set ctfaq=?, dotime=? where id=?"),
               {uweb::smserr(code), nowText(), job.id});
        return SmsStep::Refused;
    };
    const auto unmark = [&job] {
        sqlRun(QStringLiteral("update smslog set send=0, faq=?, ctfaq=?, dotime=? where id=?"),
               {job.faq.toBool(), job.ctfaq, job.dotime, job.id});
    };

    if (job.sendTimeUnreadable)
        return refuse(badFieldCode);
    const uweb::SmsSendResult r = m_gateway(m_account, m_password, job.number, job.text, job.sendTime);
    switch (r.outcome) {
    case uweb::SmsSendResult::Replied:
        gatewayReached(true, {});
        // A refused reply keeps send=1 with faq false, and the gateway's code, turned into text by
        // smserr, becomes the problem.
        sqlRun(QStringLiteral("update smslog set send=1, faq=?, ctfaq=?, dotime=?, smsid=? where id=?"),
               {r.accepted(), r.accepted() ? QString() : uweb::smserr(r.response), nowText(), r.smsID, job.id});
        return r.accepted() ? SmsStep::Accepted : SmsStep::Refused;
    case uweb::SmsSendResult::Unknown:
        gatewayReached(true, {});
        qCWarning(lcSync).noquote() << "SMS job" << job.id << "may have been sent:" << r.error;
        return SmsStep::InDoubt; // the mark says it all
    case uweb::SmsSendResult::NoConnection:
        unmark();
        gatewayReached(false, r.error);
        return SmsStep::Retry;
    case uweb::SmsSendResult::NotSent:
        break;
    }
    // An account or password refusal puts the job back and stops the loop; any other refusal
    // before sending is taken as an unusable number or text.
    if (r.refused == uweb::SmsSendResult::Account || r.refused == uweb::SmsSendResult::Password) {
        unmark();
        stop();
        prompts().msgok(noAccountText(), caption());
        return SmsStep::NoAccount;
    }
    return refuse(badFieldCode);
}
