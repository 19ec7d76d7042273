/*
 * Turns planned faults into the replies fake services send. CallFault either replaces the
 * handler's reply or spoils it, and CallFaults keeps its plans and per-key arrival counts under
 * one mutex. arrive() counts the call before looking for a plan, so attempts() includes calls that
 * met no fault.
 */
#include "support/CallFaults.h"

#include <QMutexLocker>

CallFault CallFault::answering(const QByteArray &xmlBody)
{
    CallFault f;
    f.answer = xmlBody;
    return f;
}

CallFault CallFault::appliesLate(int seconds, int replyDelayMs)
{
    CallFault f(LoopbackReply::Fault::ReplyLost, replyDelayMs);
    // A negative delay becomes 0, so isLate() still holds and the work takes effect at arrival.
    f.lateSeconds = qMax(0, seconds);
    return f;
}

LoopbackReply CallFault::instead() const
{
    // A set answer wins over any wire kind in the same fault.
    if (!answer.isEmpty())
        return LoopbackReply::xml(answer);
    return LoopbackReply::faulted(wire, delayMs);
}

LoopbackReply CallFault::applyTo(LoopbackReply handled) const
{
    if (wire == LoopbackReply::Fault::None)
        return handled;
    return handled.withFault(wire, delayMs);
}

void CallFaults::inject(const QString &key, const CallFault &fault, int count, const Params &match)
{
    // A zero count or empty fault plans nothing.
    if (count == 0 || fault.isNone())
        return;
    QMutexLocker lock(&m_mutex);
    m_plans.append({key, fault, count, match, 0});
}

void CallFaults::injectAt(const QString &key, int arrival, const CallFault &fault)
{
    if (arrival < 1 || fault.isNone())
        return;
    QMutexLocker lock(&m_mutex);
    m_plans.append({key, fault, 1, {}, arrival});
}

void CallFaults::clear()
{
    QMutexLocker lock(&m_mutex);
    m_plans.clear();
}

bool CallFaults::matches(const Params &match, const Params &params)
{
    for (auto it = match.cbegin(); it != match.cend(); ++it)
        if (params.value(it.key()) != it.value())
            return false;
    return true;
}

CallFault CallFaults::arrive(const QString &key, const Params &params)
{
    QMutexLocker lock(&m_mutex);
    const int arrival = ++m_arrivals[key];
    for (qsizetype i = 0; i < m_plans.size(); ++i) {
        Plan &p = m_plans[i];
        // Plans pinned to an arrival number ignore match; the others ignore the arrival number.
        if (p.key != key || (p.arrival > 0 ? p.arrival != arrival : !matches(p.match, params)))
            continue;
        const CallFault fault = p.fault;
        // Negative counts never reach zero, so those plans stay; a count of 2 is removed on its
        // second hit.
        if (p.count > 0 && --p.count == 0)
            m_plans.removeAt(i);
        return fault;
    }
    return {};
}

int CallFaults::attempts(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_arrivals.value(key);
}
