#pragma once

// Covers the building of the application object. Without a graphical session Qt cannot load
// its platform plugin and aborts with a core dump; while a guard lives, that becomes one line
// on standard error saying a graphical session is needed, and exit status 1. The messages Qt
// logs meanwhile are held back and passed on when the guard ends.
class DisplayGuard
{
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;

    // The line written on standard error.
    static const char *message();
};
