#pragma once

// A shared library opened the first time it is needed instead of as the program starts. The print
// system's and the HTTP transfer's libraries bring dozens of others with them (Kerberos, LDAP, TLS,
// service discovery); loading them all before main() would cost the first window tens of
// milliseconds, and most starts never print or call out in their first seconds. Once opened, the
// library stays until the program ends. Thread-safe as a function-local static.

#include <QString>

#include <dlfcn.h>

class LateLibrary
{
public:
    explicit LateLibrary(const char *soname) : m_handle(dlopen(soname, RTLD_NOW | RTLD_GLOBAL))
    {
        if (!m_handle)
            m_error = QString::fromLocal8Bit(dlerror());
    }
    LateLibrary(const LateLibrary &) = delete;
    LateLibrary &operator=(const LateLibrary &) = delete;

    // Sets function to the library's function of that name, or to nullptr (error() then says so).
    template<typename F>
    void resolve(F &function, const char *name)
    {
        function = m_handle ? reinterpret_cast<F>(dlsym(m_handle, name)) : nullptr;
        if (!function && m_error.isEmpty())
            m_error = QString::fromLatin1(name) + QStringLiteral(" not found");
    }
    // Empty while the library and every function asked for were found.
    QString error() const { return m_error; }

private:
    void *m_handle;
    QString m_error;
};
