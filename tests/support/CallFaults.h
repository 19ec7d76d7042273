#pragma once

#include "support/LoopbackHttpServer.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QString>

// A fault meant for single calls of a fake service: one of the wire faults of
// LoopbackReply, or the service's own answer (an error reply, for instance) given in
// place of what its handler would have answered. A wire kind converts implicitly:
//   CallFault f = LoopbackReply::Fault::DropAfter;
//   CallFault lost(LoopbackReply::Fault::ReplyLost, 5000); // reply held back 5 s
struct CallFault
{
    LoopbackReply::Fault wire = LoopbackReply::Fault::None;
    int delayMs = LoopbackReply::lostDelayMs; // ReplyLost, Trickle
    QByteArray answer;                        // set: sent with status 200 and the handler does not run
    int lateSeconds = -1;                     // >= 0: the work takes effect this long after arrival

    CallFault() = default;
    CallFault(LoopbackReply::Fault kind, int delayMs = LoopbackReply::lostDelayMs) // NOLINT: converts on purpose
        : wire(kind), delayMs(delayMs)
    {
    }
    static CallFault answering(const QByteArray &xmlBody);
    // A service that applies the call `seconds` after it arrived (as its clock counts) and
    // answers only after replyDelayMs, past the client's time-out. Only a fake that knows
    // the call's work can apply it late (FakeTopGateway's shipment confirmations); any other
    // meets a lost reply.
    static CallFault appliesLate(int seconds, int replyDelayMs = LoopbackReply::lostDelayMs);
    bool isLate() const { return lateSeconds >= 0; }

    bool isNone() const { return wire == LoopbackReply::Fault::None && answer.isEmpty(); }
    // Whether the handler runs and does its work: no fault, ReplyLost, DropAfter, CutBody,
    // Malformed. Otherwise the call is answered by instead().
    bool runsHandler() const { return answer.isEmpty() && LoopbackReply::workDone(wire); }
    // The reply of a call whose handler did not run: the answer, or the bare fault.
    LoopbackReply instead() const;
    // The handler's reply with the wire fault applied.
    LoopbackReply applyTo(LoopbackReply handled) const;
};

// Faults planned for single calls of a fake, per key (a gateway method, a path), and a
// count of every arrival per key. A route asks at the start of every call:
//   const CallFault f = faults.arrive(key, request.params());
//   if (!f.runsHandler())
//       return f.instead();                   // nothing done: nothing recorded
//   return f.applyTo(handle(request));        // done, then the answer spoiled
// Thread-safe: tests plan faults on their thread while routes take them on the server's.
//
// Mind the client: libcurl silently sends a request again on a new connection when a
// reused connection closes without any reply byte (DropBefore, DropAfter). The resend is
// a new arrival that meets no fault unless count allows it, and after DropAfter the
// handler has run twice. Tests that want the drop seen use a fresh connection (or the
// program's fresh-connection option); attempts() shows the resend.
class CallFaults
{
public:
    using Params = QMap<QString, QString>;

    // The next `count` arrivals of `key` whose parameters hold every pair of `match` meet
    // the fault (count < 0: every such arrival). A value left empty in `match` stands for a
    // parameter that is absent or empty, so {{"page_no", ""}} is the first page of a paged
    // call. Plans are tried in the order they were made; an arrival meets at most one.
    void inject(const QString &key, const CallFault &fault, int count = 1, const Params &match = {});
    // Exactly the n-th arrival of `key`, counted from 1 over the whole life of the fake, as
    // attempts() counts them; an arrival number already passed never comes.
    void injectAt(const QString &key, int arrival, const CallFault &fault);
    void clear(); // drops the plans; arrivals keep counting

    // Counts one arrival of `key` and hands out the fault it meets (isNone() when none).
    CallFault arrive(const QString &key, const Params &params);
    int attempts(const QString &key) const;

private:
    struct Plan
    {
        QString key;
        CallFault fault;
        int count = 1;
        Params match;
        int arrival = 0; // > 0: only this arrival
    };
    static bool matches(const Params &match, const Params &params);

    mutable QMutex m_mutex;
    QList<Plan> m_plans;
    QHash<QString, int> m_arrivals;
};
