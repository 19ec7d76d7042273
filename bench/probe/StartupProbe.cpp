// A Qt generic plugin that bench_startup loads into the programs it starts (through
// QT_QPA_GENERIC_PLUGINS=startupprobe): once the top-level widget whose object name is in
// BENCH_STARTUP_WINDOW has been exposed and its first frame handled, it prints
// "shown <CLOCK_MONOTONIC nanoseconds>" on stdout (after "rows <n>", the rows of the view named
// in BENCH_STARTUP_VIEW, when that is set, and "cpu <n>", the process's processor time so far)
// and closes the window, so the program ends the way it
// does when the seller closes it. Nothing of the program is changed for the bench.

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <time.h>

namespace {

class Probe final : public QObject
{
public:
    Probe(const QString &window, const QString &view) : m_window(window), m_view(view) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Expose)
            return false;
        auto *window = qobject_cast<QWindow *>(watched);
        if (!window || !window->isExposed())
            return false;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() != m_window || top->windowHandle() != window)
                continue;
            m_seen = true;
            // Queued: the expose event paints and flushes the frame first.
            QMetaObject::invokeMethod(
                this,
                [this, top = QPointer<QWidget>(top)] {
                    timespec now{}, cpu{};
                    clock_gettime(CLOCK_MONOTONIC, &now);
                    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
                    if (!m_view.isEmpty()) {
                        const auto *view = top ? top->findChild<QAbstractItemView *>(m_view) : nullptr;
                        std::printf("rows %d\n", view && view->model() ? view->model()->rowCount() : -1);
                    }
                    std::printf("cpu %lld\n", static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
                    std::printf("shown %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                    std::fflush(stdout);
                    if (top)
                        top->close();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QString m_window;
    QString m_view;
    bool m_seen = false;
};

} // namespace

class StartupProbePlugin final : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "StartupProbe.json")

public:
    QObject *create(const QString &, const QString &) override
    {
        auto *probe = new Probe(qEnvironmentVariable("BENCH_STARTUP_WINDOW"), qEnvironmentVariable("BENCH_STARTUP_VIEW"));
        QCoreApplication::instance()->installEventFilter(probe);
        return probe;
    }
};

#include "StartupProbe.moc"
