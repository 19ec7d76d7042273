#pragma once

// The quick run every benchmark offers (--quick): small data and few rounds, every check of the
// full run, the ratios printed but not held to their limits. The tests run each benchmark so,
// so one that no longer runs cannot go unnoticed; the full runs, whose limits count, are by hand.

#include <QCommandLineOption>
#include <QString>

#include <cstdio>

namespace bench {

inline QCommandLineOption quickOption()
{
    return QCommandLineOption(QStringLiteral("quick"),
                              QStringLiteral("Small data and few rounds: every check, limits not enforced."));
}

// The exit status of a run whose checks all passed: 1 when a figure is above its limit, except
// in a quick run, which only says so.
inline int limitStatus(bool withinLimits, bool quick)
{
    if (!withinLimits && quick)
        std::printf("quick run: above a limit (not enforced)\n");
    return withinLimits || quick ? 0 : 1;
}

} // namespace bench
