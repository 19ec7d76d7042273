#pragma once

#include <QString>

#include <functional>

struct sqlite3;

// SQLite's full check of the program's open database file (Database::fullCheck), run on a thread
// of its own so that the first window does not wait for it (it reads the whole file: seconds for
// hundreds of thousands of orders). It reads on a connection of its own, and steps aside whenever
// the program's connection waits for a lock: the check ends its read, the write goes ahead, and the
// check starts again a moment later. GUI thread only, except where said.
namespace DatabaseCheck {

// Starts the check of Database's open file, unless one runs. Its outcome arrives on the GUI
// thread: a sound file counts as checked (Database::fullCheckPassed); a damaged one gets
// Database::refuseWrites and then onDamage with the message for the operator. A check that
// is stopped, or whose file was closed meanwhile, reports nothing.
void start(std::function<void(const QString &message)> onDamage);
// Ends a running check and waits for its thread (Database::close does).
void stop();
bool isRunning();

// Installs on the program's connection a busy handler that waits for a lock as long as the
// driver's timeout (5 s) and meanwhile asks a running check to step aside.
void stepAsideForWriters(sqlite3 *handle);

} // namespace DatabaseCheck
