#pragma once

#include <atomic>
#include <functional>

class QObject;

// The GUI thread's waits for outside work (an HTTP call, the pages of a download). While one is
// under way the thread's event loop keeps going, so windows paint, timers fire and the busy
// cursor shows after a moment; but nothing a seller could start runs in the middle of it:
// - timer steps skip their ticks (they ask underWay(), see StepTimer);
// - mouse, key and shortcut input is dropped, except on the controls marked with
//   allowDuring() (the cancel buttons, whose cancel() ends the call);
// - a click on a window's close box is refused: the window stays until the work is over;
// - work put off with whenIdle() runs once the wait is over.
// Off the GUI thread, and in a program without windows, a wait simply runs its work.
namespace CallWait {

// After this long without an end, a wait shows the busy cursor.
inline constexpr int busyCursorDelayMs = 400;

// Whether waits on the calling thread keep an event loop going: the GUI thread of a program with
// windows.
bool responsive();

// Whether the GUI thread is waiting for outside work now. GUI thread only.
bool underWay();

// Runs `work` to its end. Where responsive(), it runs on a thread of its own while a local event
// loop serves the windows; what it throws is thrown here. `cancelled` (may be null) is the flag
// cancel() sets while this is the innermost wait; work that watches it ends early.
void run(const std::function<void()> &work, std::atomic<bool> *cancelled = nullptr);

// Asks the innermost wait under way to stop: an HTTP call ends as cancelled. Nothing when no
// wait is under way.
void cancel();

// Lets a control (and its children) take input while a wait is under way.
void allowDuring(QObject *control);

// Runs `work` from the event loop once no wait is under way: at the next turn of the loop, or
// after the wait that is under way then. Nothing when `context` is gone by then.
void whenIdle(QObject *context, std::function<void()> work);

} // namespace CallWait
