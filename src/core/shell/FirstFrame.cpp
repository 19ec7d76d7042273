#include "core/shell/FirstFrame.h"

#include <QEvent>
#include <QTimer>

namespace {

class FirstFrame final : public QObject
{
public:
    FirstFrame(QWidget *window, std::function<void()> work) : QObject(window), m_work(std::move(work))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == parent()) {
            watched->removeEventFilter(this);
            // The paint event comes before the frame is drawn and shown; the work waits for both.
            QTimer::singleShot(0, parent(), std::move(m_work));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_work;
};

} // namespace

void afterFirstFrame(QWidget *window, std::function<void()> work)
{
    new FirstFrame(window, std::move(work));
}
