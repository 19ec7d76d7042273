#include "core/data/DatabaseCheck.h"

#include "core/Paths.h"
#include "core/data/Database.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

std::atomic<bool> s_writerWaiting{false};
std::atomic<bool> s_stop{false};
bool s_running = false;   // GUI thread
quint64 s_generation = 0; // GUI thread: a report of an older check is dropped

// The check's thread, ended before the program's statics go.
struct Worker
{
    std::thread thread;
    ~Worker()
    {
        s_stop = true;
        if (thread.joinable())
            thread.join();
    }
};
Worker &worker()
{
    static Worker w;
    return w;
}

// The driver's busy timeout, with a word to the check: a write that waits for a lock waits for
// the check's read, which then ends at once.
int waitForLock(void *, int attempt)
{
    constexpr int stepMs = 2;
    constexpr int timeoutMs = 5000;
    s_writerWaiting = true;
    if (attempt * stepMs >= timeoutMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    return 1;
}

// Sleeps until the program's connection has not waited for a lock for half a second.
void untilWritesPause()
{
    do {
        s_writerWaiting = false;
        for (int i = 0; i < 10 && !s_stop; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (s_writerWaiting && !s_stop);
}

} // namespace

void DatabaseCheck::stepAsideForWriters(sqlite3 *handle)
{
    if (handle)
        sqlite3_busy_handler(handle, waitForLock, nullptr);
}

bool DatabaseCheck::isRunning() { return s_running; }

void DatabaseCheck::start(std::function<void(const QString &message)> onDamage)
{
    if (s_running || !Database::isOpen() || !QCoreApplication::instance())
        return;
    stop();
    s_stop = false;
    s_writerWaiting = false;
    s_running = true;
    const quint64 generation = ++s_generation;
    worker().thread = std::thread([file = Paths::dbFile(), generation, onDamage = std::move(onDamage)] {
        std::optional<QString> found;
        while (!s_stop) {
            found = Database::fullCheck(file, [] { return s_stop || s_writerWaiting; });
            if (found || !s_writerWaiting)
                break; // checked, stopped, or the file could not be read: it stays owed
            untilWritesPause();
        }
        if (s_stop)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [found, generation, onDamage] {
                if (generation != s_generation)
                    return;
                s_running = false;
                if (!found || !Database::isOpen())
                    return;
                if (found->isEmpty()) {
                    Database::fullCheckPassed();
                    return;
                }
                const QString message = Database::refuseWrites(*found);
                if (onDamage)
                    onDamage(message);
            },
            Qt::QueuedConnection);
    });
}

void DatabaseCheck::stop()
{
    s_stop = true;
    if (worker().thread.joinable())
        worker().thread.join();
    s_running = false;
    ++s_generation;
}
