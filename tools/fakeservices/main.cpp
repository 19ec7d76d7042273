// vantorel-fakes: serves the loopback fakes of the marketplace gateway, the SMS gateway and
// the maker's server on fixed ports, so that the program can be tried out without any
// outside service; with --configure it points a data folder at them. It prints one line per
// call while it runs. Ctrl+C ends it.
#include "support/FakeServices.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <limits>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

// The handler does nothing but write one byte, a call allowed inside signal handlers; the Qt event
// loop does the actual quitting. The write's result is ignored because a failed write only loses
// one wake-up.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// A single stdout stream shared by main and the call-logging callback; once logging starts,
// writers hold outMutex.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// When the option is absent it returns true and leaves *value alone, so the caller's default
// survives. Otherwise it rejects non-numbers and values outside [min, max]; for example, "--shops
// 0" yields "--shops takes a number from 1 to 99".
bool readNumber(const QCommandLineParser &args, const QCommandLineOption &option, qlonglong min, qlonglong max,
                qlonglong *value, QString *error)
{
    if (!args.isSet(option))
        return true;
    bool ok = false;
    *value = args.value(option).toLongLong(&ok);
    if (ok && *value >= min && *value <= max)
        return true;
    *error = QStringLiteral("--%1 takes a number from %2 to %3").arg(option.names().first()).arg(min).arg(max);
    return false;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantorel-fakes"));

    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral(
        "Serves the loopback fakes of the marketplace gateway, the SMS gateway and the maker's server "
        "for trying the program out. Ctrl+C ends it."));
    args.addHelpOption();
    const QCommandLineOption gatewayPort(QStringLiteral("gateway-port"),
                                         QStringLiteral("Gateway port (18080; 0: any free port)."),
                                         QStringLiteral("port"));
    const QCommandLineOption smsPort(QStringLiteral("sms-port"), QStringLiteral("SMS gateway port (18081)."),
                                     QStringLiteral("port"));
    const QCommandLineOption makerPort(QStringLiteral("maker-port"), QStringLiteral("Maker's server port (18082)."),
                                       QStringLiteral("port"));
    const QCommandLineOption configure(
        QStringLiteral("configure"),
        QStringLiteral("Points the program's data folder at the fakes: writes their addresses under [endpoints] "
                       "in <folder>/config/vantorel.ini, making the folders and the file when missing and keeping "
                       "every other setting."),
        QStringLiteral("data folder"));
    const QCommandLineOption orders(QStringLiteral("orders"), QStringLiteral("Sample orders (500)."),
                                    QStringLiteral("count"));
    const QCommandLineOption shops(QStringLiteral("shops"), QStringLiteral("Shops (3)."), QStringLiteral("count"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the sample data (1)."),
                                  QStringLiteral("number"));
    const QCommandLineOption paysLater(
        QStringLiteral("pays-later"),
        QStringLiteral("Unpaid orders of each shop that the buyer pays between two downloads (1)."),
        QStringLiteral("count"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Injects a fault; may be given more than once. ")
                                       + FakeServices::faultHelp(),
                                   QStringLiteral("method:kind[:count]"));
    args.addOptions({gatewayPort, smsPort, makerPort, orders, shops, seed, paysLater, fault, configure});
    args.process(app);

    FakeServices::Options options;
    QString error;
    // Starts from the Options defaults, held in qlonglong so that range checks run before any
    // narrowing to the real field types.
    qlonglong gw = options.gatewayPort, sms = options.smsPort, maker = options.makerPort;
    qlonglong orderCount = options.orders, shopCount = options.shops;
    qlonglong seedValue = qlonglong(options.seed);
    qlonglong paysLaterCount = 1;
    // The && chain stops at the first bad option, so error carries only that option's message.
    const bool ok = readNumber(args, gatewayPort, 0, 65535, &gw, &error)
                    && readNumber(args, smsPort, 0, 65535, &sms, &error)
                    && readNumber(args, makerPort, 0, 65535, &maker, &error)
                    && readNumber(args, orders, 0, 1000000, &orderCount, &error)
                    && readNumber(args, shops, 1, 99, &shopCount, &error)
                    && readNumber(args, seed, 0, std::numeric_limits<qlonglong>::max(), &seedValue, &error)
                    && readNumber(args, paysLater, 0, 1000000, &paysLaterCount, &error);
    if (!ok) {
        QTextStream(stderr) << "vantorel-fakes: " << error << Qt::endl;
        // Status 2 means bad arguments; status 1 means a failure while running.
        return 2;
    }
    // The ranges checked above keep each value within its target type; for example, ports are at
    // most 65535 and fit quint16.
    options.gatewayPort = quint16(gw);
    options.smsPort = quint16(sms);
    options.makerPort = quint16(maker);
    options.orders = int(orderCount);
    options.shops = int(shopCount);
    options.seed = quint64(seedValue);
    options.paysLater = int(paysLaterCount);

    FakeServices fakes(options);
    // Faults are added only after the fakes have started; an invalid --fault still exits with
    // status 2.
    if (!fakes.start(&error)) {
        QTextStream(stderr) << "vantorel-fakes: " << error << Qt::endl;
        return 1;
    }
    QStringList faults;
    for (const QString &given : args.values(fault)) {
        if (!fakes.addFault(given, &error)) {
            QTextStream(stderr) << "vantorel-fakes: " << error << Qt::endl;
            return 2;
        }
        faults << given;
    }

    // Turns signals into socket reads: onSignal writes to signalPipe[1] and the notifier wakes on
    // signalPipe[0].
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        QTextStream(stderr) << "vantorel-fakes: cannot watch for Ctrl+C" << Qt::endl;
        return 1;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    // Reading the byte drains the socket so the notifier does not fire again; quit() then makes
    // app.exec() return.
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    for (const QString &line : fakes.banner())
        out() << line << '\n';
    // The orders shipped against a data folder stay shipped for it across restarts of the fakes.
    QString shippedFile;
    if (args.isSet(configure)) {
        // Made absolute so that the printed VANTOREL_HOME works from any directory.
        const QString folder = QDir(args.value(configure)).absolutePath();
        if (!fakes.writeEndpoints(folder, &error)) {
            QTextStream(stderr) << "vantorel-fakes: " << error << Qt::endl;
            return 1;
        }
        out() << "Wrote them into " << QDir(folder).filePath(QStringLiteral("config/vantorel.ini"))
              << "; start the program with VANTOREL_HOME=" << folder << '\n';
        shippedFile = QDir(folder).filePath(QStringLiteral("config/vantorel-fakes-shipped.txt"));
        QFile kept(shippedFile);
        // A missing file, as on the first run, simply restores nothing.
        if (kept.open(QIODevice::ReadOnly)) {
            const int taken = fakes.restoreShipped(QString::fromUtf8(kept.readAll()).split(QLatin1Char('\n')));
            out() << "Orders shipped in earlier runs: " << taken << " (kept in " << shippedFile << ")\n";
        }
    }
    out() << "Then enter the app key, the app secret and a shop's session key in a shop profile.\n";
    for (const QString &given : faults)
        out() << "Fault: " << given << '\n';
    out() << "Serving; Ctrl+C ends." << Qt::endl;

    // One line per call, from the fakes' threads.
    static QMutex outMutex;
    fakes.logCalls([](const QString &line) {
        QMutexLocker lock(&outMutex);
        out() << line << Qt::endl;
    });

    // written is the list last saved. It starts as the current list, so restored orders are not
    // written back at once.
    QStringList written = fakes.shippedOrders();
    const auto keepShipped = [&] {
        const QStringList now = fakes.shippedOrders();
        // Nothing is saved without --configure, or while the list is unchanged since the last
        // save.
        if (shippedFile.isEmpty() || now == written)
            return;
        QSaveFile file(shippedFile);
        // QSaveFile replaces the file only on commit(), so a failed write keeps the old list.
        // written then stays stale, and the next tick tries again.
        if (file.open(QIODevice::WriteOnly) && file.write((now.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) >= 0
            && file.commit())
            written = now;
        else
            QTextStream(stderr) << "vantorel-fakes: cannot write " << shippedFile << Qt::endl;
    };
    QTimer keeper;
    QObject::connect(&keeper, &QTimer::timeout, &app, keepShipped);
    // Saves changes to the shipped orders at most once a second while serving.
    keeper.start(1000);

    const int status = app.exec();
    // A final save catches changes made after the last timer tick.
    keepShipped();
    // Clears the callback before the summary, so no call lines can interleave with it; the lock is
    // held until main returns.
    fakes.logCalls({});
    QMutexLocker lock(&outMutex);
    out() << "\n";
    for (const QString &line : fakes.summary())
        out() << line << '\n';
    out().flush();
    return status;
}
