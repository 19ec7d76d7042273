#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

// Runs an action when a widget meets one kind of event (a click on a label that acts as a
// link, a double click on a memo); that event then goes no further. Lives as long as the widget.
class EventHook : public QObject
{
public:
    static void on(QObject *target, QEvent::Type type, std::function<void()> action)
    {
        target->installEventFilter(new EventHook(target, type, std::move(action)));
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != m_type)
            return false;
        m_action();
        return true;
    }

private:
    EventHook(QObject *target, QEvent::Type type, std::function<void()> action)
        : QObject(target), m_type(type), m_action(std::move(action))
    {
    }

    QEvent::Type m_type;
    std::function<void()> m_action;
};
