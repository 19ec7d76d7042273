#pragma once

#include "core/Prompts.h"
#include "core/CallWait.h"

#include <QTimer>

#include <functional>

// Whether the steps of the work loops are held: a message box is open, or the GUI thread waits
// for a call. The event loop of either still fires the timers, and a step run then would land in
// the middle of a question or of another step's call; a later tick does the step instead.
inline bool stepsHeld() { return Prompts::anyOpen() || CallWait::underWay(); }

// The repeating timer of a work loop that does one step per tick (the SMS send loop, for
// instance). Loops take it as an interface, so that tests drive the steps themselves instead
// of waiting for ticks.
class StepTimer
{
public:
    virtual ~StepTimer() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // What each tick runs; set by the loop that owns the timer.
    void setTick(std::function<void()> tick) { m_tick = std::move(tick); }

protected:
    // A tick while the steps are held is skipped: the loop goes on after the box or the call.
    void tick()
    {
        if (m_tick && !stepsHeld())
            m_tick();
    }

private:
    std::function<void()> m_tick;
};

// A StepTimer on a QTimer of the GUI thread, off until started.
class QtStepTimer final : public StepTimer
{
public:
    explicit QtStepTimer(int intervalMs)
    {
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};
