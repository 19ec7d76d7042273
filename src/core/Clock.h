#pragma once

#include <QDateTime>

// The program's source of "now", replaceable in tests wherever times are compared or stored.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }

    static const Clock &instance();
    static void install(const Clock *clock); // not owned; nullptr restores the system clock
};

inline QDateTime clockNow() { return Clock::instance().now(); }
