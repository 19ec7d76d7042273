#pragma once

#include "core/Clock.h"

#include <atomic>

// A clock that stands still until the test moves it, installed as the program's clock for its
// life. Safe to read from the fakes' server thread, which keep the program's clock too.
class SteppedClock final : public Clock
{
public:
    explicit SteppedClock(const QDateTime &start = QDateTime::currentDateTime())
        : m_msecs(start.toMSecsSinceEpoch())
    {
        Clock::install(this);
    }
    ~SteppedClock() override { Clock::install(nullptr); }
    SteppedClock(const SteppedClock &) = delete;
    SteppedClock &operator=(const SteppedClock &) = delete;

    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(m_msecs.load()); }
    void advance(qint64 seconds) { m_msecs += seconds * 1000; }

private:
    std::atomic<qint64> m_msecs;
};
