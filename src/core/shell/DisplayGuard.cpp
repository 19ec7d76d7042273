/*
 * While a guard lives, a message handler keeps every non-fatal Qt message in a static list. A
 * fatal message mentioning the platform plugin becomes one line on standard error and exit status
 * 1. The destructor restores the previous handler and replays the held messages to it in order.
 */
#include "core/shell/DisplayGuard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <utility>
#include <unistd.h>

namespace {

struct Held
{
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler s_previous = nullptr;
QList<Held> &held()
{
    static QList<Held> messages;
    return messages;
}

void guardHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        std::fputs(DisplayGuard::message(), stderr);
        std::fputc('\n', stderr);
        // Flushed before _exit, which ends the process at once without flushing stdio or running
        // atexit handlers, so nothing aborts or dumps core.
        std::fflush(stderr);
        ::_exit(1);
    }
    if (type == QtFatalMsg) {
        s_previous(type, context, text);
        return;
    }
    held().append({type, context.category, text});
}

} // namespace

DisplayGuard::DisplayGuard() { s_previous = qInstallMessageHandler(guardHandler); }

DisplayGuard::~DisplayGuard()
{
    qInstallMessageHandler(s_previous);
    const QList<Held> messages = std::exchange(held(), {});
    for (const Held &m : messages) {
        // Only the category survives the hold; file, line and function are replayed as null.
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        s_previous(m.type, context, m.text);
    }
}

const char *DisplayGuard::message()
{
    return "vantorel: 需要图形界面（桌面会话）才能运行，没有找到可用的显示。请在桌面中启动本程序。";
}
