#pragma once

#include "core/net/HttpClient.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class DataHub;
class Settings;

// What became of one confirmation.
enum class ShipOutcome {
    Shipped,      // the marketplace shipped the order; recorded as shipped
    Refused,      // the marketplace refused the send; recorded as a failure
    NotWaiting,   // the order no longer waits for shipment; nothing sent, nothing recorded
    QueryRefused, // the state query got an error reply or one that cannot be read; nothing sent
    InDoubt,      // the send's reply cannot be read: it may have shipped; asked again next time
    Settling,     // an earlier send of unknown outcome left less than the settle time ago and the
                  // order still waits: it may yet land, so nothing is sent; asked again later
    Busy,         // a confirmation of this order is already running
};

struct ShipResult
{
    ShipOutcome outcome = ShipOutcome::Busy;
    QString line;    // Shipped, Refused: the result line written to trades.sendlog
    QString outSid;  // Shipped: the tracking number recorded (an earlier call's when one resolved)
    QString state;   // NotWaiting: the order's state on the marketplace
    QString reply;   // QueryRefused, InDoubt: the gateway's reply as it came
    QString message; // every outcome: what to tell the operator (no address, no client English)
};

// A confirmation that found no way through (transport failure, error status). It is the
// client's HttpError with a message for the operator, which gives the reason by kind and never
// the address (the client's own words go to the log); inDoubt() says whether the send may have
// reached the marketplace, in which case the next confirm() of the order asks for its state
// before anything goes out again.
class ShipmentError : public HttpError
{
public:
    ShipmentError(const HttpError &cause, const QString &message, bool inDoubt)
        : HttpError(cause.kind(), message, cause.requestSent()), m_inDoubt(inDoubt)
    {
    }
    bool inDoubt() const { return m_inDoubt; }

private:
    bool m_inDoubt;
};

// A confirmation whose outcome is not recorded yet (table sendjournal).
struct PendingConfirmation
{
    QString tid;
    QString outSid;
    QString companyCode;
    bool online = false;
    QString started; // "yyyy-MM-dd HH:mm:ss"
};

// Records what happened to shipments and confirms them with the gateway exactly once. The
// shipping page and the order detail dialog share the program's one instance. No widgets.
//
// The gateway has no idempotency key, so confirm() keeps a journal row per order from before
// the request leaves until its reply is recorded: a row found at the start is an earlier call
// whose outcome never arrived (a lost reply, a crash), and the order's state on the gateway
// decides it instead of a second send. The gateway may still be applying that call while it
// answers "waiting", so a waiting order is sent again only once the settle time has passed
// since the earlier send left. All SQL binds its values; times come from the Clock.
// GUI thread only; the recording runs in its own transaction, never inside a caller's.
class ShipmentRecorder : public QObject
{
    Q_OBJECT
public:
    // The gateway calls go through http; hub (may be null) has its order lines reloaded after a
    // shipment; settings give the current shop and the automatic SMS switch.
    ShipmentRecorder(Settings &settings, HttpClient &http, DataHub *hub, QObject *parent = nullptr);
    ~ShipmentRecorder() override;

    // The program's one recorder (the last one created that still lives), or null.
    static ShipmentRecorder *instance();

    // Writes a result line or a pending entry of the marketplace order tid: every row of that
    // number. Success: the order, its lines and its print-log copy become '已发货' (the copy gets
    // the tracking number shipped) in one transaction, then the hub's order lines are reloaded.
    // Otherwise only the order's sendlog and sendtime are written; a text that is not a pending
    // entry ("OK|" or "NO|" and a company code) is a failure line and is announced by
    // failureRecorded. Throws SqlError.
    void sendok(const QString &text, const QString &trackingNumber, const QString &tid, bool success);

    // Writes the shipping queue's word on one order row before anything is sent: its pending entry,
    // or the line that keeps it out of the queue (announced by failureRecorded, as failure lines
    // are). By row id: whether a row may go is its own, whatever rows share its order number.
    // Throws SqlError.
    void queueLine(qint64 rowId, const QString &text);

    // Makes the shipping notice job of a shipped order when automatic shipping SMS is on: the
    // current shop's notice template filled from the order, to the order's mobile number, unless
    // the order has no such number, its template is unknown or a job for the number is still
    // waiting. Throws SqlError.
    void smsok(const QString &tid, bool selected);

    // Starts the SMS sender through the hook the program sets; nothing without one.
    void setSmsSender(std::function<void()> start) { m_smsSender = std::move(start); }
    void startSmsSender();

    // Confirms the shipment of one order with the gateway and records the outcome (Shipped and
    // Refused through sendok). askState: ask for the order's state before every send (single
    // shipments); without it the state is asked only to settle an earlier call of unknown
    // outcome. Throws ShipmentError when the gateway cannot be reached or gives no whole reply,
    // SqlError when recording fails (the journal row then stays, so nothing is lost).
    ShipResult confirm(const QString &tid, const QString &outSid, const QString &companyCode, bool online,
                       bool askState);

    // How many sends of a shipment this recorder has started, answered or not: a caller tells by
    // it whether a confirm() went further than the state query.
    int sendCount() const { return m_sendCount; }

    // The confirmation of an order whose outcome is unknown, if any.
    std::optional<PendingConfirmation> pendingConfirmation(const QString &tid) const;

    // How long after a send of unknown outcome an order that still waits may be sent again:
    // [shipping] settle_seconds of config/vantorel.ini, read when the recorder is made.
    static constexpr int defaultSettleSeconds = 60;
    static int storedSettleSeconds();
    int settleSeconds() const { return m_settleSeconds; }
    void setSettleSeconds(int seconds) { m_settleSeconds = qMax(0, seconds); }

Q_SIGNALS:
    // A failure line was recorded (the shipping page puts it on top of its failure tree).
    void failureRecorded(const QString &line);

private:
    struct StateAnswer;
    StateAnswer queryState(const QString &tid);
    ShipResult send(const QString &tid, const QString &outSid, const QString &companyCode, bool online,
                    const std::optional<PendingConfirmation> &earlier);
    ShipResult recordShipped(const QString &tid, const QString &outSid);
    void record(const QString &text, const QString &trackingNumber, const QString &tid, bool success,
                bool closeJournal);

    Settings &m_settings;
    HttpClient &m_http;
    DataHub *m_hub;
    std::function<void()> m_smsSender;
    QSet<QString> m_running;
    int m_settleSeconds = defaultSettleSeconds;
    int m_sendCount = 0;
};
