#include "core/CallWait.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

const char *const allowedProperty = "vantorel_usableDuringCall";

bool allowed(const QObject *target)
{
    for (const QObject *o = target; o; o = o->parent())
        if (o->property(allowedProperty).toBool())
            return true;
    return false;
}

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// Drops the input that could start something while a wait is under way.
class InputHold : public QObject
{
public:
    // The modal dialog that was open when each wait began, innermost last (null: none). A
    // modal dialog opened later (a message box of a step in the loop) takes input as usual:
    // the wait cannot end before it closes, and Qt keeps every other window from input.
    std::vector<QPointer<QWidget>> modals;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        const bool closeBox = type == QEvent::Close && event->spontaneous();
        if (!closeBox && !isInput(type))
            return false;
        if (QWidget *modal = QApplication::activeModalWidget(); modal && !modals.empty() && modal != modals.back())
            return false;
        if (closeBox) {
            // The windows stay while the work that runs in them is under way.
            event->ignore();
            return true;
        }
        // A window hands its input on to the control under it, which decides.
        if (watched->isWindowType() && type != QEvent::Shortcut)
            return false;
        return !allowed(watched);
    }
};

struct WaitState
{
    int depth = 0;
    std::vector<std::atomic<bool> *> cancels; // innermost last
    InputHold *hold = nullptr;
    QTimer *cursorTimer = nullptr;
    bool cursorShown = false;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> later;
};

WaitState &state()
{
    static WaitState s;
    return s;
}

void runLater()
{
    WaitState &s = state();
    if (s.depth > 0)
        return; // the end of that wait runs them
    const auto due = std::exchange(s.later, {});
    for (const auto &[context, work] : due)
        if (context)
            work();
}

void begin()
{
    WaitState &s = state();
    if (!s.hold) {
        s.hold = new InputHold;
        s.cursorTimer = new QTimer;
        s.cursorTimer->setSingleShot(true);
        s.cursorTimer->setInterval(CallWait::busyCursorDelayMs);
        QObject::connect(s.cursorTimer, &QTimer::timeout, [] {
            WaitState &st = state();
            if (st.depth > 0 && !st.cursorShown) {
                QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
                st.cursorShown = true;
            }
        });
    }
    qApp->installEventFilter(s.hold);
    s.cursorTimer->start();
}

void end()
{
    WaitState &s = state();
    qApp->removeEventFilter(s.hold);
    s.cursorTimer->stop();
    if (s.cursorShown) {
        QGuiApplication::restoreOverrideCursor();
        s.cursorShown = false;
    }
    if (!s.later.isEmpty())
        QTimer::singleShot(0, qApp, &runLater);
}

// Every wait, outermost or not.
void enter(std::atomic<bool> *cancelled)
{
    WaitState &s = state();
    if (s.depth++ == 0)
        begin();
    s.cancels.push_back(cancelled);
    s.hold->modals.emplace_back(QApplication::activeModalWidget());
}

void leave()
{
    WaitState &s = state();
    s.cancels.pop_back();
    s.hold->modals.pop_back();
    if (--s.depth == 0)
        end();
}

} // namespace

namespace CallWait {

bool responsive()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return qobject_cast<const QApplication *>(app) && QThread::currentThread() == app->thread();
}

bool underWay() { return state().depth > 0; }

void run(const std::function<void()> &work, std::atomic<bool> *cancelled)
{
    if (!responsive()) {
        work();
        return;
    }
    enter(cancelled);
    const auto done = qScopeGuard(&leave);

    QEventLoop loop;
    std::exception_ptr error;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            // Queued: delivered by the loop once it runs, however early the work ends.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error &) {
        work(); // no thread to be had: the windows wait, the work is done all the same
        return;
    }
    loop.exec();
    // Only a program that is ending leaves the loop early; the work still ends by its deadline.
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

void cancel()
{
    WaitState &s = state();
    if (!s.cancels.empty() && s.cancels.back())
        s.cancels.back()->store(true);
}

void allowDuring(QObject *control) { control->setProperty(allowedProperty, true); }

void whenIdle(QObject *context, std::function<void()> work)
{
    QTimer::singleShot(0, context, [guard = QPointer<QObject>(context), work = std::move(work)] {
        if (underWay())
            state().later.append({guard, work});
        else
            work();
    });
}

} // namespace CallWait
