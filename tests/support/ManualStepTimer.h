#pragma once

#include "core/StepTimer.h"

// A StepTimer that ticks only when the test says so.
class ManualStepTimer final : public StepTimer
{
public:
    void start() override
    {
        m_active = true;
        ++starts;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    // One tick, as the running timer would give it; false (and no tick) when it is off.
    bool fire()
    {
        if (!m_active)
            return false;
        tick();
        return true;
    }
    // Ticks until the timer goes off; returns the ticks given, or -1 when it still runs after
    // `limit` of them.
    int runOut(int limit = 1000)
    {
        for (int n = 0; n < limit; ++n)
            if (!fire())
                return n;
        return m_active ? -1 : limit;
    }

    int starts = 0;

private:
    bool m_active = false;
};
