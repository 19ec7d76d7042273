/*
 * Returns the installed Clock when one is set, otherwise a function-local system clock; installing
 * nullptr restores it.
 */
#include "core/Clock.h"

namespace {
const Clock *&installed()
{
    static const Clock *c = nullptr;
    return c;
}
} // namespace

const Clock &Clock::instance()
{
    static const Clock system;
    return installed() ? *installed() : system;
}

void Clock::install(const Clock *clock) { installed() = clock; }
