#pragma once

// Runs one piece of work in a forked child process, bounded in time, and tells how far the
// child's resident memory grew at its peak. For hostile-input tests whose point is that a
// small file cannot take the machine's memory or freeze the program. Header only, so that the
// report engine's tests (which do not link the test support library) use it too.
//
//   const ChildRun run = runInChild([&] { return readIt(path).toUtf8(); }, 60000);
//   QVERIFY(run.finished);
//   if (ChildRun::measuresMemory) QVERIFY(run.peakGrowthBytes < 500 << 20);

#include <QByteArray>
#include <QtGlobal>

#include <functional>

#include <cerrno>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

struct ChildRun
{
    bool finished = false;      // the work came back within the time limit
    bool crashed = false;       // the child died or could not be started
    qint64 peakGrowthBytes = 0; // peak resident memory above what the child started with
    QByteArray output;          // what the work returned

    // Under the address sanitizer resident memory says little (shadow memory, freed blocks held
    // back), so tests check time and faults there and memory only in the normal build.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool measuresMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool measuresMemory = false;
#else
    static constexpr bool measuresMemory = true;
#endif
#else
    static constexpr bool measuresMemory = true;
#endif
};

namespace childrun_detail {
inline qint64 residentBytes()
{
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(f);
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

// A forked child inherits its parent's high-water mark of resident memory; it is set back to the
// present, so that the peak read afterwards is the child's own. False when the system cannot.
inline bool resetPeak()
{
    FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// The high-water mark of resident memory (VmHWM), or -1.
inline qint64 peakBytes()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    qint64 kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %lld kB", reinterpret_cast<long long *>(&kb)) == 1)
            break;
    std::fclose(f);
    return kb < 0 ? -1 : kb * 1024;
}

inline bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}
} // namespace childrun_detail

inline ChildRun runInChild(const std::function<QByteArray()> &work, int timeoutMs)
{
    ChildRun result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.crashed = true;
        return result;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        result.crashed = true;
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
#if defined(__GLIBC__)
        malloc_trim(0); // the parent's freed heap would otherwise be reused unseen
#endif
        // Without a reset the peak would be the parent's; then only a growth above it shows.
        const bool reset = childrun_detail::resetPeak();
        const qint64 before = childrun_detail::residentBytes();
        const QByteArray out = work();
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const qint64 peak = reset ? childrun_detail::peakBytes() : qint64(usage.ru_maxrss) * 1024; // ru_maxrss: KiB
        const qint64 growth = qMax<qint64>(0, peak - before);
        const bool ok = childrun_detail::writeAll(fds[1], reinterpret_cast<const char *>(&growth), sizeof growth)
                        && childrun_detail::writeAll(fds[1], out.constData(), out.size());
        ::_exit(ok ? 0 : 3); // no exit handlers: the parent's state is not the child's to tear down
    }
    ::close(fds[1]);
    QByteArray received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(qMin<qint64>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ended = true;
        else
            received.append(buffer, n);
    }
    ::close(fds[0]);
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.finished = ended;
    result.crashed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (ended && !result.crashed && received.size() >= qsizetype(sizeof(qint64))) {
        memcpy(&result.peakGrowthBytes, received.constData(), sizeof(qint64));
        result.output = received.mid(sizeof(qint64));
    }
    // VANTOREL_SHOW_PEAKS=1 prints what each run took, to see how far below its bound it stays.
    if (qEnvironmentVariableIsSet("VANTOREL_SHOW_PEAKS"))
        std::fprintf(stderr, "child run: %s, peak growth %lld MB\n", ended ? "finished" : "cut off",
                     static_cast<long long>(result.peakGrowthBytes >> 20));
    return result;
}
