#pragma once

#include "core/StepTimer.h"
#include "core/uweb/Sms.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class DataHub;
class Settings;

// What one step of the send loop did.
enum class SmsStep {
    Idle,      // no selected waiting job: the loop stopped
    Accepted,  // the gateway took the job
    Refused,   // the gateway refused it, or its number, text or send time cannot be sent
    InDoubt,   // the request left and no readable reply came: the job may have reached the
               // phone, so it is set aside, marked inDoubtText(), and never sent again
    Retry,     // nothing left (no connection to the gateway, or the job changed under the
               // step): the job waits for the next step
    NoAccount, // the shop has no usable SMS account: the loop stopped, every job waits
    Busy,      // a step was already running
    Failed,    // the database failed: the loop stopped and the operator was told
};

// The SMS send loop of the job manager: while its timer runs, each tick hands the next
// selected waiting job (smslog, lowest id first) to the SMS gateway and records the answer.
// No widgets; the job manager window owns it, and every "start sending" of the program
// (the window's "执行任务", the tracking window, automatic shipping notices) calls sms1Click().
//
// A job is texted at most once. The gateway has no idempotency key, so before a request
// leaves the job is marked, in a committed write of its own, as handed over with an unknown
// outcome (send on, not accepted, inDoubtText() as its problem). The gateway's reply then
// replaces the mark; a request that never left takes it back. Whatever cuts a step short after
// the mark (a lost reply, a crash, a kill) leaves the job in the failed view for the operator,
// told apart from a refusal by its text, never in the queue. GUI thread only; one step runs to
// its end (the ticks that come while its call is under way are skipped) before the next.
class SmsSender : public QObject
{
    Q_OBJECT
public:
    // The gateway call, replaceable in tests; uweb::smssendResult by default.
    using Gateway = std::function<uweb::SmsSendResult(const QString &account, const QString &password,
                                                      const QString &phone, const QString &content,
                                                      const QString &sendTime)>;

    static constexpr int intervalMs = 200;

    // settings give the current shop; hub (may be null) has its job list reloaded when a run
    // ends; timer (not owned; null: a 200 ms timer of its own) drives the steps.
    SmsSender(Settings &settings, DataHub *hub, StepTimer *timer = nullptr, QObject *parent = nullptr);
    ~SmsSender() override;

    // "执行任务": loads the current shop's SMS account afresh (empty when it has none) and
    // starts the timer. A database error is shown and nothing starts.
    void sms1Click();
    // "中止任务": stops the timer and cancels the send under way, if any: a job whose request
    // may have left is set aside as in doubt, one whose request never left waits.
    void SpeedButton2Click();
    bool isRunning() const;

    // One step of the loop (each tick of Timer1). Never throws: a database error stops the
    // loop and is shown to the operator, with the caption "短信任务管理".
    SmsStep mysend();

    StepTimer &Timer1() { return *m_timer; }
    // The account loaded by the last sms1Click() (the password stays inside).
    QString smsaccount() const { return m_account; }
    void setGateway(Gateway gateway) { m_gateway = std::move(gateway); }

    static QString caption();          // "短信任务管理"
    static QString noAccountText();    // "短信帐号或密码未设置，短信任务未发送！"
    static QString inDoubtText();      // "发送结果未知，可能已发出"

Q_SIGNALS:
    // A job's row changed (it was sent, refused or set aside), so its grid row may be reread.
    void jobHandled(qint64 id);
    // The loop started or stopped.
    void runningChanged(bool running);

private:
    struct Job;
    SmsStep step();
    void stop();
    // The loop tries an unreachable gateway again every step: the log gets one line when an
    // outage begins and one when it ends, not one per step.
    void gatewayReached(bool reached, const QString &why);

    Settings &m_settings;
    DataHub *m_hub;
    std::unique_ptr<StepTimer> m_ownTimer;
    StepTimer *m_timer;
    Gateway m_gateway;
    QString m_account;
    QString m_password;
    bool m_busy = false;
    int m_failedAttempts = 0; // steps in a row that found no way to the gateway
};
