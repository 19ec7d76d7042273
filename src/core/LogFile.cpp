/*
 * Installs a Qt message handler that appends each message as a timestamped line to a file, then
 * passes it to the handler installed before. One process-wide Sink, guarded by one mutex, holds
 * the path, the open descriptor, its size and the previous handler; the LogFile constructor fills
 * it and the destructor empties it. The file is opened on the first message, opened again after a
 * failed write, and rotated into numbered copies before a line would take it past maxBytes.
 * printable() escapes and cuts the message before the line is built.
 */
#include "core/LogFile.h"

#include "core/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Sink
{
    QByteArray path; // encoded; empty while no LogFile lives
    // -1 while closed; set by openFile and reset by closeFile, which also runs after a failed
    // write.
    int fd = -1;
    // Bytes in the file as fstat found them on opening, plus each line written since; append()
    // compares it with maxBytes to decide on rotation.
    qint64 size = 0;
    // The handler that was in place when the LogFile was built; every message is passed on to it
    // and it is put back by the destructor.
    QtMessageHandler previous = nullptr;
};

// Messages come from every thread (the picture loader, HTTP workers).
std::mutex &sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

Sink &sink()
{
    static Sink s;
    return s;
}

// Set while this thread writes a line: a message raised meanwhile goes to the handler before only.
thread_local bool t_writing = false;

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "message";
}

// numbered("a.log", 0) is "a.log" and numbered("a.log", 2) is "a.log.2".
QByteArray numbered(const QByteArray &path, int n) { return n == 0 ? path : path + '.' + QByteArray::number(n); }

void closeFile(Sink &s)
{
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
    s.size = 0;
}

bool openFile(Sink &s)
{
    if (s.fd >= 0)
        return true;
    const QString folder = QFileInfo(QFile::decodeName(s.path)).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return false;
        // Only a folder this call creates is limited to the owner; a folder that already exists
        // keeps its permissions.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // O_APPEND puts each write at the end of the file; the 0600 mode applies only when the file is
    // created here.
    s.fd = ::open(s.path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (s.fd < 0)
        return false;
    struct stat st {};
    // When fstat fails the file counts as empty for the rotation check.
    s.size = ::fstat(s.fd, &st) == 0 ? qint64(st.st_size) : 0;
    return true;
}

// The file becomes .1, each older one moves up a number, and the oldest kept one is replaced.
void rotate(Sink &s)
{
    closeFile(s);
    // With keptFiles 3 this renames .2 to .3, .1 to .2 and the file to .1; the rename onto .3
    // replaces the old .3, and a rename whose source is missing just fails.
    for (int n = LogFile::keptFiles; n >= 1; --n)
        ::rename(numbered(s.path, n - 1).constData(), numbered(s.path, n).constData());
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A short write moves past the bytes written and the loop writes the rest.
        const ssize_t n = ::write(fd, p, size_t(left));
        // A write interrupted by a signal is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // A zero or failed write gives up; append() then closes the file.
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

void append(Sink &s, const QByteArray &line)
{
    if (!openFile(s))
        return; // tried afresh with the next message
    // size > 0 keeps a line longer than maxBytes from rotating an empty file again and again: it
    // goes into the fresh file. Example: size 1048000 plus a 700-byte line is 1048700, above
    // 1048576, so the file rotates first.
    if (s.size > 0 && s.size + line.size() > LogFile::maxBytes) {
        rotate(s);
        if (!openFile(s))
            return;
    }
    if (writeAll(s.fd, line))
        s.size += line.size();
    else
        closeFile(s);
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler previous = nullptr;
    // A message raised while this thread builds or writes a line skips the file and goes only to
    // the previous handler, so the write does not recurse into itself.
    if (!t_writing) {
        t_writing = true;
        // The line holds the local time with milliseconds, the level, the category (or "default"),
        // the escaped message and a newline.
        const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toUtf8()
                                + levelName(type) + ' ' + (context.category ? context.category : "default") + ": "
                                + LogFile::printable(message).toUtf8() + '\n';
        {
            const std::lock_guard lock(sinkMutex());
            Sink &s = sink();
            // An empty path means no LogFile exists; the message is only passed on.
            if (!s.path.isEmpty())
                append(s, line);
            // Read under the lock but called after it is released, so the previous handler never
            // runs while the mutex is held.
            previous = s.previous;
        }
        t_writing = false;
    } else {
        const std::lock_guard lock(sinkMutex());
        previous = sink().previous;
    }
    if (previous)
        previous(type, context, message);
}

} // namespace

LogFile::LogFile(const QString &file)
{
    const std::lock_guard lock(sinkMutex());
    Sink &s = sink();
    // A file opened for an earlier path is closed, so the next message opens the new one.
    closeFile(s);
    s.path = QFile::encodeName(file);
    // The handler in place before is kept to chain to and to restore.
    s.previous = qInstallMessageHandler(handler);
}

LogFile::~LogFile()
{
    const std::lock_guard lock(sinkMutex());
    Sink &s = sink();
    // The previous handler goes back first, so no message reaches this handler while the sink is
    // being emptied.
    qInstallMessageHandler(s.previous);
    closeFile(s);
    s.path.clear();
    s.previous = nullptr;
}

QString LogFile::defaultPath() { return Paths::file(QStringLiteral("log/vantorel.log")); }

QString LogFile::printable(const QString &message)
{
    QString out;
    // Room for the kept characters plus the cut notice.
    out.reserve(qMin(message.size(), qsizetype(maxMessageChars)) + 40);
    qsizetype used = 0;
    for (; used < message.size(); ++used) {
        const char16_t c = message.at(used).unicode();
        QString escape;
        if (c == u'\n')
            escape = QStringLiteral("\\n");
        else if (c == u'\r')
            escape = QStringLiteral("\\r");
        else if (c == u'\t')
            escape = QStringLiteral("\\t");
        else if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029)
            escape = QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        // Stops before a character or escape that would pass maxMessageChars; used then counts the
        // source characters kept.
        if (out.size() + qMax(qsizetype(1), escape.size()) > maxMessageChars)
            break;
        if (escape.isEmpty())
            out += QChar(c);
        else
            out += escape;
    }
    // Not between the halves of a character written as two code units.
    if (used < message.size() && !out.isEmpty() && out.back().isHighSurrogate()) {
        out.chop(1);
        --used;
    }
    if (used < message.size())
        out += QStringLiteral(" [cut: %1 more characters]").arg(message.size() - used);
    return out;
}
