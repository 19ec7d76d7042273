/*
 * Starts a private CUPS scheduler as a child process for tests and points this process's CUPS
 * client at it. The constructor first checks for root and the needed tools, then writes
 * cupsd.conf, cups-files.conf and the PPD into a temporary folder and starts cupsd listening on a
 * socket there. On any failure it records a reason in m_skip and no scheduler runs. Once it runs,
 * addQueue and admin drive it through the admin commands, endedJobs polls job states over IPP, and
 * log tails its error log. The destructor stops cupsd and returns the client to its default
 * server; pdfPages reads an output PDF through pdfinfo.
 */
#include "support/LocalCupsd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <cups/cups.h>

#include <unistd.h>

namespace {

// With a non-empty path list, QStandardPaths::findExecutable searches only these folders and
// ignores PATH, so cupsd and the admin commands are looked up only here.
const QStringList AdminPaths = {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin")};

// A PDF printer that takes any page size up to 1000 x 2000 points: pdftopdf lays each page out on
// the media the job asks for, turned as the job asks, and the file keeps the result.
const char *const FormPrinterPpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "FORMPDF.PPD"
*Manufacturer: "Test"
*Product: "(Form PDF Printer)"
*ModelName: "Form PDF Printer"
*ShortNickName: "Form PDF Printer"
*NickName: "Form PDF Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsManualCopies: False
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*MaxMediaWidth: "1000"
*MaxMediaHeight: "2000"
*HWMargins: 0 0 0 0
*CustomPageSize True: "pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice"
*ParamCustomPageSize Width: 1 points 36 1000
*ParamCustomPageSize Height: 2 points 36 2000
*ParamCustomPageSize WidthOffset: 3 points 0 0
*ParamCustomPageSize HeightOffset: 4 points 0 0
*ParamCustomPageSize Orientation: 5 int 0 3
)ppd";

// True only when the file opens, is truncated and takes every byte; a short write counts as
// failure.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Blank lines are dropped before counting, so the tail holds only non-empty lines. For example, 25
// lines with count 20 give lines.mid(5); with fewer lines than count, qMax keeps the start at 0
// and returns them all.
QString lastLines(const QString &text, int count)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(qMax(0, int(lines.size()) - count)).join(QLatin1Char('\n'));
}

} // namespace

// The XXXXXX becomes a unique suffix. The folder is created here, before any check, and is removed
// with the object when it goes.
LocalCupsd::LocalCupsd() : m_dir(QDir::tempPath() + QStringLiteral("/vantorel-cups-XXXXXX"))
{
    // cupsd.conf below says User lp, so the scheduler has to be able to switch to that user.
    if (geteuid() != 0) {
        m_skip = QStringLiteral("the print scheduler of the test needs root (it runs its jobs as user lp)");
        return;
    }
    // All three are required: the daemon, lpadmin for addQueue, and the pdftopdf filter that the
    // PPD's cupsFilter2 line chains to.
    const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), AdminPaths);
    if (cupsd.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("lpadmin"), AdminPaths).isEmpty()
        || !QFileInfo::exists(QStringLiteral("/usr/lib/cups/filter/pdftopdf"))) {
        m_skip = QStringLiteral("the print system is not installed (cups-daemon, cups-client, cups-filters:"
                                " scripts/setup-deps installs them)");
        return;
    }
    if (!m_dir.isValid()) {
        m_skip = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return;
    }
    const QString root = m_dir.path();
    // These match the folders named in cups-files.conf, plus "out" for the queues' files from
    // output(). mkpath results are not checked, so a failure shows up later as a start or job
    // error.
    for (const char *sub : {"spool/tmp", "cache", "state", "log", "out"})
        QDir().mkpath(root + QLatin1Char('/') + QString::fromLatin1(sub));
    // A path after Listen makes cupsd serve a local socket instead of a TCP port; start() probes
    // this same path with QLocalSocket.
    m_socket = root + QStringLiteral("/cups.sock");
    // Every location is open and no authentication type is set. Browsing and the web interface are
    // off, so the socket is the only way in. LogLevel warn keeps error_log short for log().
    const QString cupsdConf = QStringLiteral("Listen %1\n"
                                             "LogLevel warn\n"
                                             "Browsing No\n"
                                             "WebInterface No\n"
                                             "DefaultAuthType None\n"
                                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                             "</Policy>\n")
                                  .arg(m_socket);
    const QString filesConf = QStringLiteral("ServerRoot %1\n"
                                             "RequestRoot %1/spool\n"
                                             "TempDir %1/spool/tmp\n"
                                             "CacheDir %1/cache\n"
                                             "StateDir %1/state\n"
                                             "ErrorLog %1/log/error_log\n"
                                             "AccessLog %1/log/access_log\n"
                                             "PageLog %1/log/page_log\n"
                                             "ServerBin /usr/lib/cups\n"
                                             "DataDir /usr/share/cups\n"
                                             "User lp\n"
                                             "Group lp\n"
                                             "FileDevice Yes\n")
                                  .arg(root);
    // Any failed write leaves a skip reason and returns before cupsd is started.
    if (!writeFile(root + QStringLiteral("/cupsd.conf"), cupsdConf.toUtf8())
        || !writeFile(root + QStringLiteral("/cups-files.conf"), filesConf.toUtf8())
        || !writeFile(root + QStringLiteral("/form.ppd"), FormPrinterPpd)) {
        m_skip = QStringLiteral("cannot write the scheduler's configuration in ") + root;
        return;
    }
    m_cupsd.setProgram(cupsd);
    // -f keeps cupsd in the foreground, so the QProcess is the daemon itself and stop() can
    // terminate it; -c and -s select the two files written above.
    m_cupsd.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                          QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
    // Merging the channels lets start() put both stdout and stderr into its skip reason with one
    // readAll.
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    // start() sets m_skip itself and stops cupsd when it fails, so the client is only redirected
    // to a scheduler that answered.
    if (!start())
        return;
    // Everything in this process asks this scheduler from now on.
    qputenv("CUPS_SERVER", m_socket.toUtf8());
    cupsSetServer(m_socket.toUtf8().constData());
}

// m_socket is set only after the early checks pass. Clearing the variable and passing nullptr to
// cupsSetServer returns the client to its default server, and this is harmless when start() had
// failed.
LocalCupsd::~LocalCupsd()
{
    stop();
    if (!m_socket.isEmpty()) {
        qunsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
}

// Works in two stages: the process must launch within 10 s, then the socket is probed for up to 20
// s. Each failed probe waits up to 500 ms and then sleeps 100 ms, so there are about 33 tries.
bool LocalCupsd::start()
{
    m_cupsd.start();
    if (!m_cupsd.waitForStarted(10000)) {
        m_skip = QStringLiteral("cupsd did not start: ") + m_cupsd.errorString();
        return false;
    }
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        QLocalSocket probe;
        probe.connectToServer(m_socket);
        if (probe.waitForConnected(500))
            return true;
        // A cupsd that has already exited, such as on a bad configuration, ends the wait at once
        // instead of using up the deadline.
        if (m_cupsd.state() == QProcess::NotRunning)
            break;
        QThread::msleep(100);
    }
    // The reason carries cupsd's own output and the last 20 log lines, so the test failure shows
    // why it did not come up.
    m_skip = QStringLiteral("cupsd did not come up: ") + QString::fromUtf8(m_cupsd.readAll()) + QLatin1Char('\n')
             + log();
    stop();
    return false;
}

// The child gets CUPS_SERVER in its own environment, so the command reaches this scheduler.
// Success needs a finish within 30 s, a normal exit and code 0. A command not found in AdminPaths
// gives an empty program path, fails to start, and lands in the warning branch.
bool LocalCupsd::admin(const QString &command, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), m_socket);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStandardPaths::findExecutable(command, AdminPaths), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(command), qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAll().constData());
        return false;
    }
    return true;
}

// -E enables the queue and makes it accept jobs; -v sends its output to the file given by
// output(); -P installs the form PPD. For example, queue "form" writes <root>/out/form.pdf.
bool LocalCupsd::addQueue(const QString &name)
{
    return admin(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-v"),
                                             QStringLiteral("file://") + output(name), QStringLiteral("-P"),
                                             m_dir.path() + QStringLiteral("/form.ppd"), QStringLiteral("-E")});
}

// Sends SIGTERM and waits 15 s, then SIGKILL and 5 s more. It does nothing when not running, so
// start() failures and the destructor can both call it.
void LocalCupsd::stop()
{
    if (m_cupsd.state() == QProcess::NotRunning)
        return;
    m_cupsd.terminate();
    if (!m_cupsd.waitForFinished(15000)) {
        m_cupsd.kill();
        m_cupsd.waitForFinished(5000);
    }
}

QString LocalCupsd::output(const QString &queue) const { return m_dir.path() + QStringLiteral("/out/") + queue + QStringLiteral(".pdf"); }

// Opens a new connection to the socket path (port 0) on each poll and lists every job of the
// queue, finished ones included. The queue counts as ended when all jobs are canceled, aborted or
// completed, the IPP states from IPP_JSTATE_CANCELED up. A failed connection or a -1 from
// cupsGetJobs2 retries until the deadline. A queue with no jobs returns 0 at once, and the
// deadline is checked only after a try, so a timeout of 0 still polls once.
int LocalCupsd::endedJobs(const QString &queue, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    const QByteArray name = queue.toUtf8();
    for (;;) {
        http_t *http = httpConnect2(m_socket.toUtf8().constData(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                    5000, nullptr);
        if (http) {
            cups_job_t *jobs = nullptr;
            const int count = cupsGetJobs2(http, &jobs, name.constData(), 0, CUPS_WHICHJOBS_ALL);
            bool ended = count >= 0;
            for (int i = 0; i < count; ++i)
                ended = ended && jobs[i].state >= IPP_JSTATE_CANCELED;
            cupsFreeJobs(count, jobs);
            httpClose(http);
            if (ended)
                return count;
        }
        if (deadline.hasExpired())
            return -1;
        QThread::msleep(100);
    }
}

// Empty when the file does not exist, for example before the scheduler has logged anything.
QString LocalCupsd::log() const
{
    QFile file(m_dir.path() + QStringLiteral("/log/error_log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return lastLines(QString::fromUtf8(file.readAll()), 20);
}

// -f 1 -l 9999 makes pdfinfo print a "Page N size" and a "Page N rot" line for each page. A
// timeout, a failure to start or a non-zero exit gives an empty list and, if asked for, pdfinfo's
// stderr.
QList<PdfPage> pdfPages(const QString &file, QString *error)
{
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                              QStringLiteral("9999"), file});
    QList<PdfPage> pages;
    if (!pdfinfo.waitForFinished(30000) || pdfinfo.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("pdfinfo %1: %2").arg(file, QString::fromUtf8(pdfinfo.readAllStandardError()));
        return pages;
    }
    // MultilineOption lets ^ match at each line's start. For example, "Page    1 size: 595 x 842
    // pts (A4)" gives 595 by 842.
    static const QRegularExpression size(QStringLiteral("^Page\\s+(\\d+) size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                         QRegularExpression::MultilineOption);
    static const QRegularExpression rot(QStringLiteral("^Page\\s+(\\d+) rot:\\s+(\\d+)"),
                                        QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    // Sizes are appended in output order, and the rotation pass then matches its lines by page
    // number.
    for (auto m = size.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        pages.append({QSizeF(match.captured(2).toDouble(), match.captured(3).toDouble()), 0});
    }
    for (auto m = rot.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        // Rotation lines for pages without a size line are ignored, and those pages keep rotation
        // 0.
        const int page = match.captured(1).toInt() - 1;
        if (page >= 0 && page < pages.size())
            pages[page].rotation = match.captured(2).toInt();
    }
    return pages;
}
