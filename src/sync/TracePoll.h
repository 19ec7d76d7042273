#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class DataHub;
class HttpClient;
class Prompts;
class QTimer;
class Settings;

// Fetches the logistics trace of the downloaded orders (taobao.logistics.trace.search), one
// order per tick, stores it in `lz` and marks the orders signed for: the tracking window's
// Timer1. No widgets and no timer of its own: the window attaches its 30 ms timer, tests call
// Timer1Timer() themselves.
//
//   TracePoll poll(*Settings::instance(), hubHttp(), prompts(), DataHub::instance());
//   poll.attachTimer(&Timer1);                              // runs while the poll is active
//   connect(&poll, &TracePoll::finished, this, &TrackingWindow::N7Click);
//   poll.start();                                           // or N6Click(): trace all again
//
// An order is traced at most once per start: the first `orders` row (by ID) with `lz` off is
// asked for with the current shop's nick. A trace of more than 20 GBK bytes is stored (one
// `lz` row per tid, replaced when there is one) and, when it holds "签收", the order becomes
// "已签收"; the order is marked traced in the same transaction. An error reply is the
// platform's answer: the order is marked traced without a trace and counted for the closing
// message. A request that brings no whole reply (no connection, time-out, dropped or cut
// reply, error status, unreadable XML) or a write that fails leaves the order untraced,
// stops the poll and says so once; the next start goes on from that order.
class TracePoll : public QObject
{
    Q_OBJECT
public:
    static constexpr int intervalMs = 30;

    TracePoll(Settings &settings, HttpClient &http, Prompts &prompts, DataHub *hub, QObject *parent = nullptr);

    bool isActive() const { return m_active; }
    // Turns the poll on (a Yes to the download's last question).
    void start();
    // "物流流转信息更新": every order untraced, then start.
    void N6Click();
    // The window's timer: started and stopped with the poll, each timeout one tick.
    void attachTimer(QTimer *timer);

    // One tick: traces the next untraced order, or ends the poll when there is none. Does
    // nothing while the poll is off or a tick is running (a message box of this tick open).
    void Timer1Timer();

    // Error replies met since the poll last ended, and the first of them as shown.
    int refusedCount() const { return m_refused; }

    // Texts shown by the poll.
    static QString caption();         // "物流流转信息"
    static QString interruptedText(); // network failure

Q_SIGNALS:
    void activeChanged(bool active);
    // No untraced order is left: the poll is off and `orders` reopened; reload the status list.
    void finished();

private:
    void setActive(bool on);
    void reopenOrders();
    void interrupt(const QString &text);
    void end();
    void trace(const QString &tid);

    Settings &m_settings;
    HttpClient &m_http;
    Prompts &m_prompts;
    DataHub *m_hub;
    bool m_active = false;
    bool m_inTick = false;
    int m_refused = 0;
    QString m_firstRefusal;
};

// "物流状态" (N7Click): the distinct status texts of `orders` in the order the query gives.
// Empty when the table cannot be read.
QStringList trackingStatuses();

// The lines the window shows for a clicked order: company name + " 运单号：" + tracking number,
// 32 "-", and for a stored trace of more than 20 GBK bytes per step its time, its
// description and 32 "-". The company and number are those of the order's first row.
QStringList traceLines(const QString &tid);
