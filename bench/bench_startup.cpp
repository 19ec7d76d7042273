// Start-up speed: the program started in a data folder of its own, from starting the process to
// its main window shown with its first frame painted, against the floor measured in the same run:
// a bare Qt window (an empty QMainWindow of the main window's size, shown by this program started
// again with --bare) plus the splash window's 500 ms. Two data folders: the seed database alone,
// and the seed with --orders paid orders that all wait in the first queue. The display is the one
// the environment names (QT_QPA_PLATFORM, offscreen when unset; an X display such as Xvfb's works
// too). Each figure is the median of --runs starts, the three kinds taking turns; one start of
// each, not counted, goes first (the first start of a folder installs the seed and warms caches).
//
// When a window is shown is told by a Qt plugin loaded into both programs (probe/StartupProbe.cpp):
// it prints the moment the window's first frame is done, the processor time spent until then
// (printed for reference: it moves less than the wall time on a busy machine) and the rows of the
// first queue's grid, then closes the window, so the program ends as when the seller closes it.
// Checks: every start shows its window and ends with status 0, the first queue shows every order,
// and the program leaves its data folder as after a clean end.
//
// Limits (exit 1 above either): empty <= 1.2 x the floor, with the orders <= 1.3 x the floor.
// Run by hand: bench_startup [--orders N] [--runs N] [--quick]

#include "BenchDatabase.h"
#include "BenchRun.h"
#include "BenchTiming.h"
#include "BuildPaths.h"
#include "core/Paths.h"
#include "core/data/Database.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <time.h>
#include <vector>

namespace {

constexpr double SplashMs = 500;
constexpr double EmptyLimit = 1.2;
constexpr double OrdersLimit = 1.3;

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_startup: %s\n", qPrintable(what));
    std::exit(2);
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The floor's window: what any Qt program pays to show its main window.
int bareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setObjectName(QStringLiteral("TForm1"));
    window.resize(1130, 753);
    window.show();
    return app.exec();
}

struct Start
{
    double ms = 0;
    double cpuMs = 0; // processor time of the process up to the same moment
    int rows = -1;
};

// One start of a program until its window is shown and it has ended again.
Start startOnce(const QString &program, const QStringList &arguments, const QString &home, const QString &name)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString plugins = QCoreApplication::applicationDirPath() + QStringLiteral("/plugins");
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), env.contains(QStringLiteral("QT_PLUGIN_PATH"))
                                                     ? plugins + QLatin1Char(':') + env.value(QStringLiteral("QT_PLUGIN_PATH"))
                                                     : plugins);
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("startupprobe"));
    env.insert(QStringLiteral("BENCH_STARTUP_WINDOW"), QStringLiteral("TForm1"));
    if (!home.isEmpty()) {
        env.insert(QStringLiteral("VANTOREL_HOME"), home);
        env.insert(QStringLiteral("BENCH_STARTUP_VIEW"), QStringLiteral("toptrades"));
    }
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = monotonicNs();
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        fail(name + QStringLiteral(": does not start"));
    Start start;
    qint64 shown = 0;
    QByteArray pending;
    QDeadlineTimer deadline(60000);
    while (shown == 0 && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        pending += process.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line.startsWith("rows "))
                start.rows = line.mid(5).toInt();
            else if (line.startsWith("cpu "))
                start.cpuMs = double(line.mid(4).toLongLong()) / 1e6;
            else if (line.startsWith("shown "))
                shown = line.mid(6).toLongLong();
        }
    }
    if (shown == 0) {
        process.kill();
        process.waitForFinished();
        fail(name + QStringLiteral(": its window was not shown within a minute"));
    }
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(name + QStringLiteral(": did not end cleanly after its window was closed"));
    start.ms = double(shown - started) / 1e6;
    return start;
}

struct Kind
{
    QString name;
    QString home;     // empty: the bare window
    int orders = 0;   // the rows the first queue must show
    std::vector<double> times;
    std::vector<double> cpuTimes;
};

void check(const Kind &kind, const Start &start)
{
    if (!kind.home.isEmpty() && start.rows != kind.orders)
        fail(QStringLiteral("%1: the first queue shows %2 rows, not %3").arg(kind.name).arg(start.rows).arg(kind.orders));
    if (kind.home.isEmpty())
        return;
    Paths::setDataDir(kind.home);
    if (QFileInfo::exists(Database::openMarker()))
        fail(kind.name + QStringLiteral(": the program did not record its clean end"));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return bareWindow(argc, argv);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption ordersOption(QStringLiteral("orders"), QStringLiteral("Orders of the second folder."),
                                          QStringLiteral("N"), QStringLiteral("50000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Starts of each kind."),
                                        QStringLiteral("N"), QStringLiteral("5"));
    parser.addOption(ordersOption);
    parser.addOption(runsOption);
    parser.addOption(bench::quickOption());
    parser.process(app);
    const bool quick = parser.isSet(QStringLiteral("quick"));
    const int orders = qMax(1, quick && !parser.isSet(ordersOption) ? 2000 : parser.value(ordersOption).toInt());
    const int runs = qMax(1, quick && !parser.isSet(runsOption) ? 2 : parser.value(runsOption).toInt());

    const QString program = QStringLiteral(VANTOREL_BINARY_DIR "/vantorel");
    if (!QFileInfo(program).isExecutable())
        fail(program + QStringLiteral(" is not built"));
    if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/generic")))
        fail(QStringLiteral("the start-up probe plugin is not built"));

    QTemporaryDir emptyDir, ordersDir;
    for (QTemporaryDir *dir : {&emptyDir, &ordersDir}) {
        Paths::setDataDir(dir->path());
        QString error;
        if (!Database::open(&error))
            fail(error);
        if (dir == &ordersDir && !bench::makePaidOrders(orders))
            fail(QStringLiteral("cannot store the orders"));
        Database::close();
    }

    std::vector<Kind> kinds{{QStringLiteral("bare window"), {}, 0, {}},
                            {QStringLiteral("program, empty"), emptyDir.path(), 0, {}},
                            {QStringLiteral("program, %1 orders").arg(orders), ordersDir.path(), orders, {}}};
    const QString self = QCoreApplication::applicationFilePath();
    const auto startKind = [&](const Kind &kind) {
        const Start start = kind.home.isEmpty() ? startOnce(self, {QStringLiteral("--bare")}, {}, kind.name)
                                                : startOnce(program, {}, kind.home, kind.name);
        check(kind, start);
        return start;
    };
    for (const Kind &kind : kinds)
        startKind(kind);
    for (int run = 0; run < runs; ++run)
        for (size_t k = 0; k < kinds.size(); ++k) {
            Kind &kind = kinds[(k + size_t(run)) % kinds.size()];
            const Start start = startKind(kind);
            kind.times.push_back(start.ms);
            kind.cpuTimes.push_back(start.cpuMs);
        }

    const double bare = bench::median(kinds[0].times);
    const double floor = bare + SplashMs;
    const double empty = bench::median(kinds[1].times), full = bench::median(kinds[2].times);
    std::printf("display: %s, median of %d starts each\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen"))), runs);
    for (const Kind &kind : kinds) {
        const auto [low, high] = std::minmax_element(kind.times.begin(), kind.times.end());
        std::printf("%-26s %8.1f ms  (%.1f to %.1f), processor time %.1f ms\n", qPrintable(kind.name),
                    bench::median(kind.times), *low, *high, bench::median(kind.cpuTimes));
    }
    std::printf("floor (bare window + %.0f ms splash): %.1f ms\n", SplashMs, floor);
    std::printf("empty / floor: %.2f (limit %.2f)\n", empty / floor, EmptyLimit);
    std::printf("%d orders / floor: %.2f (limit %.2f)\n", orders, full / floor, OrdersLimit);
    return bench::limitStatus(empty / floor <= EmptyLimit && full / floor <= OrdersLimit, quick);
}
