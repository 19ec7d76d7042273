/*
 * Talks to the print system through libcups, opened on the first call and resolved once into the
 * function table that cups() returns. Each public call opens its own Connection, looks the queue
 * up as a Destination named by a QueueName, and frees both when it returns. submitPdf merges the
 * queue's defaults with the caller's options in an OptionList, creates a job, sends the PDF in one
 * write and cancels the job on any failure after it was made. When the library or one of its
 * functions is missing, Connection yields null and lastError() reports the missing piece.
 */
#include "report/PrintQueue.h"

#include "report/LateLibrary.h"
#include "report/ReportLog.h"

#include <QFile>

#include <cups/cups.h>

#include <cstring>

namespace {

// The print system's functions, from its library opened at the first print (see LateLibrary).
struct Cups
{
    // Each pointer has the exact type of the header's declaration, so a signature mismatch fails
    // to compile instead of failing at run time.
    decltype(&::httpConnect2) httpConnect2 = nullptr;
    decltype(&::cupsServer) cupsServer = nullptr;
    decltype(&::ippPort) ippPort = nullptr;
    decltype(&::cupsEncryption) cupsEncryption = nullptr;
    decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
    decltype(&::httpClose) httpClose = nullptr;
    decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
    decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
    decltype(&::cupsGetOption) cupsGetOption = nullptr;
    decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
    decltype(&::cupsFreeOptions) cupsFreeOptions = nullptr;
    decltype(&::cupsAddOption) cupsAddOption = nullptr;
    decltype(&::cupsCancelJob2) cupsCancelJob2 = nullptr;
    decltype(&::cupsCreateJob) cupsCreateJob = nullptr;
    decltype(&::cupsStartDocument) cupsStartDocument = nullptr;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
    decltype(&::cupsFinishDocument) cupsFinishDocument = nullptr;
    decltype(&::cupsGetDests2) cupsGetDests2 = nullptr;
    decltype(&::ippNewRequest) ippNewRequest = nullptr;
    decltype(&::ippAddString) ippAddString = nullptr;
    decltype(&::cupsDoRequest) cupsDoRequest = nullptr;
    decltype(&::ippFindAttribute) ippFindAttribute = nullptr;
    decltype(&::ippGetString) ippGetString = nullptr;
    decltype(&::ippDelete) ippDelete = nullptr;
    QString error; // empty when every function was found
};

const Cups &cups()
{
    // The lambda runs once, on the first call, and static initialisation makes concurrent first
    // calls wait for it; the library object is static too, so its handle outlives the table.
    static const Cups api = [] {
        static LateLibrary library("libcups.so.2");
        Cups c;
        library.resolve(c.httpConnect2, "httpConnect2");
        library.resolve(c.cupsServer, "cupsServer");
        library.resolve(c.ippPort, "ippPort");
        library.resolve(c.cupsEncryption, "cupsEncryption");
        library.resolve(c.httpSetTimeout, "httpSetTimeout");
        library.resolve(c.httpClose, "httpClose");
        library.resolve(c.cupsGetNamedDest, "cupsGetNamedDest");
        library.resolve(c.cupsFreeDests, "cupsFreeDests");
        library.resolve(c.cupsGetOption, "cupsGetOption");
        library.resolve(c.cupsLastErrorString, "cupsLastErrorString");
        library.resolve(c.cupsFreeOptions, "cupsFreeOptions");
        library.resolve(c.cupsAddOption, "cupsAddOption");
        library.resolve(c.cupsCancelJob2, "cupsCancelJob2");
        library.resolve(c.cupsCreateJob, "cupsCreateJob");
        library.resolve(c.cupsStartDocument, "cupsStartDocument");
        library.resolve(c.cupsWriteRequestData, "cupsWriteRequestData");
        library.resolve(c.cupsFinishDocument, "cupsFinishDocument");
        library.resolve(c.cupsGetDests2, "cupsGetDests2");
        library.resolve(c.ippNewRequest, "ippNewRequest");
        library.resolve(c.ippAddString, "ippAddString");
        library.resolve(c.cupsDoRequest, "cupsDoRequest");
        library.resolve(c.ippFindAttribute, "ippFindAttribute");
        library.resolve(c.ippGetString, "ippGetString");
        library.resolve(c.ippDelete, "ippDelete");
        // error holds the first failure the library object met: the open failure or the first name
        // not found.
        c.error = library.error();
        return c;
    }();
    return api;
}

// A print system that stops answering must not hang the window for good.
constexpr int ConnectMs = 30000;
constexpr double ReplySeconds = 30.0;

// Returning 0 tells libcups to stop waiting once ReplySeconds have passed instead of waiting
// again, so the request fails and lastError() gives the library's text.
int giveUp(http_t *, void *) { return 0; }

// A connection of our own: the library's shared one may still point at a scheduler that has
// since restarted.
class Connection
{
public:
    // With the library incomplete no connection is tried and get() is null, which every user
    // treats as a print system that does not answer. The connect blocks for at most ConnectMs, to
    // the server, port and encryption the library's settings name, over IPv4 or IPv6.
    Connection()
        : m_http(cups().error.isEmpty() ? cups().httpConnect2(cups().cupsServer(), cups().ippPort(), nullptr, AF_UNSPEC,
                                                              cups().cupsEncryption(), 1, ConnectMs, nullptr)
                                        : nullptr)
    {
        if (m_http)
            cups().httpSetTimeout(m_http, ReplySeconds, giveUp, nullptr);
    }
    // Closes only a connection that was opened.
    ~Connection()
    {
        if (m_http)
            cups().httpClose(m_http);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    http_t *get() const { return m_http; }

private:
    http_t *m_http;
};

// "queue/instance" as Qt names an instance of a queue.
struct QueueName
{
    QByteArray queue;
    QByteArray instance;

    // Splits at the first "/": "Office/duplex" gives queue "Office" and instance "duplex",
    // "Office" gives no instance, and "" gives an empty queue.
    explicit QueueName(const QString &name)
    {
        const QByteArray full = name.toUtf8();
        const qsizetype slash = full.indexOf('/');
        queue = slash < 0 ? full : full.left(slash);
        instance = slash < 0 ? QByteArray() : full.mid(slash + 1);
    }
    // An empty queue is passed as null, which cupsGetNamedDest takes as the default destination;
    // this is how an empty name reaches the default printer.
    const char *queueOrDefault() const { return queue.isEmpty() ? nullptr : queue.constData(); }
    const char *instanceOrNone() const { return instance.isEmpty() ? nullptr : instance.constData(); }
};

class Destination
{
public:
    // A null connection gives no destination, so a null get() covers both a failed connection and
    // an unknown queue.
    Destination(http_t *http, const QueueName &name)
        : m_dest(http ? cups().cupsGetNamedDest(http, name.queueOrDefault(), name.instanceOrNone()) : nullptr)
    {
    }
    ~Destination()
    {
        if (m_dest)
            cups().cupsFreeDests(1, m_dest);
    }
    Destination(const Destination &) = delete;
    Destination &operator=(const Destination &) = delete;

    const cups_dest_t *get() const { return m_dest; }
    // m_dest must be non-null, so callers check get() first; a missing option gives an empty text.
    QString option(const char *name) const
    {
        return QString::fromUtf8(cups().cupsGetOption(name, m_dest->num_options, m_dest->options));
    }

private:
    cups_dest_t *m_dest;
};

QString lastError()
{
    // The loading error comes first, so a missing library or function is reported rather than
    // asking a library that was never resolved.
    return cups().error.isEmpty() ? QString::fromUtf8(cups().cupsLastErrorString()) : cups().error;
}

} // namespace

bool PrintQueue::anyQueue()
{
    // Any queue counts, default or not; a failed connection counts as none.
    const Connection connection;
    if (!connection.get())
        return false;
    cups_dest_t *dests = nullptr;
    // The list is freed at once, since only its length is wanted.
    const int count = cups().cupsGetDests2(connection.get(), &dests);
    cups().cupsFreeDests(count, dests);
    return count > 0;
}

namespace {

// Why the queue rejects jobs or is stopped, as the operator or the printer's driver said it
// (`cupsreject -r`, a driver's "out of paper"). The destination list leaves this attribute out,
// so the queue is asked itself. The scheduler's own stand-ins, which say no more than our
// message, count as no reason.
QString stateMessage(http_t *http, const Destination &dest)
{
    // Without the queue's URI there is nothing to ask, and the reason stays empty.
    const QByteArray uri = dest.option("printer-uri-supported").toUtf8();
    if (uri.isEmpty())
        return {};
    ipp_t *request = cups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-state-message");
    // One Get-Printer-Attributes request asks only for printer-state-message; cupsDoRequest
    // consumes the request, so only the response is deleted here. A failed request gives a null
    // response and no text.
    ipp_t *response = cups().cupsDoRequest(http, request, "/");
    QString text;
    if (ipp_attribute_t *a = response ? cups().ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT) : nullptr)
        text = QString::fromUtf8(cups().ippGetString(a, 0, nullptr)).trimmed();
    cups().ippDelete(response);
    // These two are the scheduler's generic texts, which would only repeat what the caller's
    // message says.
    if (text == QLatin1String("Rejecting Jobs") || text == QLatin1String("Paused"))
        return {};
    return text;
}

// Options of a destination that describe the queue's state rather than ask anything of a job,
// and the page options that the caller decides.
bool keepsDefault(const char *name, const PrintQueue::Options &given)
{
    // A prefix test: names such as "printer-info", "marker-levels" or "device-uri" describe state,
    // not a job, and are dropped.
    for (const char *prefix : {"printer-", "marker-", "device-uri"})
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return false;
    const QByteArray n(name);
    // A default the caller also sets is dropped, so the job carries only the caller's value.
    for (const auto &[key, value] : given) {
        Q_UNUSED(value);
        if (key == n)
            return false;
    }
    // When the caller sets media, the queue's page size, page region and orientation defaults are
    // dropped too. Example: given {"media","A6"}, a default PageSize=A4 does not go with the job.
    if (n == "PageSize" || n == "PageRegion" || n == "landscape" || n == "orientation-requested")
        for (const auto &[key, value] : given)
            if (key == "media")
                return false;
    return true;
}

class OptionList
{
public:
    // Frees whatever cupsAddOption built; a list that was never added to frees a null array of
    // count 0.
    ~OptionList() { cups().cupsFreeOptions(m_count, m_options); }
    // cupsAddOption returns the new count and may move the array, so both are kept after every
    // add.
    void add(const char *name, const char *value) { m_count = cups().cupsAddOption(name, value, m_count, &m_options); }
    int count() const { return m_count; }
    cups_option_t *options() const { return m_options; }

private:
    int m_count = 0;
    cups_option_t *m_options = nullptr;
};

// Opens its own connection rather than reusing the sending one; when it cannot connect, the job is
// left as it is. A purge of 0 cancels without purging.
void cancel(const QueueName &name, int id)
{
    const Connection connection;
    if (connection.get())
        cups().cupsCancelJob2(connection.get(), name.queue.constData(), id, 0);
}

} // namespace

QString PrintQueue::missingText(const QString &name)
{
    // A named queue gets its name in the message; only an empty name asks the print system again,
    // to tell "no default" apart from "no queue at all".
    if (!name.isEmpty())
        return QStringLiteral("找不到打印机“%1”").arg(name);
    return anyQueue() ? QStringLiteral("系统中没有设置默认打印机") : QStringLiteral("系统中没有可用的打印机");
}

QString PrintQueue::refusal(const QString &name)
{
    const Connection connection;
    // An empty name looks up the default destination; a failed connection or an unknown queue goes
    // to missingText.
    const Destination dest(connection.get(), QueueName(name));
    if (!dest.get())
        return missingText(name);
    // For the default queue the message shows the real queue name instead of an empty one.
    const QString shown = name.isEmpty() ? QString::fromUtf8(dest.get()->name) : name;
    const bool rejecting = dest.option("printer-is-accepting-jobs") == QLatin1String("false");
    // Only a queue that accepts jobs and is not stopped gives an empty result; when it both
    // rejects and is stopped, the rejecting message is chosen.
    if (!rejecting && dest.option("printer-state").toInt() != IPP_PSTATE_STOPPED)
        return {};
    const QString why = stateMessage(connection.get(), dest);
    // The reason is appended after a full-width colon only when there is one, so a queue without a
    // reason gets a message without the colon.
    const QString detail = why.isEmpty() ? QString() : QStringLiteral("：%1").arg(why);
    return (rejecting ? QStringLiteral("打印机“%1”不接受打印任务%2") : QStringLiteral("打印机“%1”已暂停%2")).arg(shown, detail);
}

PrintQueue::Job PrintQueue::submitPdf(const QString &name, const QString &pdfFile, const QString &title,
                                      const Options &options)
{
    Job job;
    // Every failure goes through here: the id goes back to 0, the message names the queue, and the
    // reason is logged.
    const auto refused = [&](const QString &why) {
        job.id = 0;
        job.error = QStringLiteral("打印机“%1”没有接受打印任务：%2").arg(name, why);
        qCWarning(lcReport).noquote() << "print queue" << name << "took no job:" << why;
        return job;
    };
    QFile file(pdfFile);
    // The whole PDF is read into memory before the print system is asked, so an unreadable file
    // fails without making a job.
    if (!file.open(QIODevice::ReadOnly))
        return refused(file.errorString());
    const QByteArray document = file.readAll();

    const QueueName queue(name);
    const Connection connection;
    if (!connection.get())
        return refused(lastError());
    http_t *http = connection.get();

    // The defaults are copied while the Destination lives, because their names and values point
    // into it; cupsAddOption copies them, and the destination is freed before the job is made.
    OptionList list;
    {
        const Destination dest(http, queue);
        if (!dest.get())
            return refused(missingText(name));
        for (int i = 0; i < dest.get()->num_options; ++i) {
            const cups_option_t &o = dest.get()->options[i];
            if (keepsDefault(o.name, options))
                list.add(o.name, o.value);
        }
    }
    // The caller's options go in last, after the filtered defaults.
    for (const auto &[key, value] : options)
        list.add(key.constData(), value.constData());

    // An id of 0 or below means no job was made; lastError() then holds why.
    job.id = cups().cupsCreateJob(http, queue.queue.constData(), title.toUtf8().constData(), list.count(), list.options());
    if (job.id <= 0)
        return refused(lastError());

    // From here on a job exists: whatever goes wrong cancels it.
    const QByteArray queueName = queue.queue;
    // The three steps short-circuit: a start or write that does not answer HTTP continue skips the
    // rest. cupsFinishDocument returns an IPP status, and every status up to
    // IPP_STATUS_OK_EVENTS_COMPLETE is a success.
    const bool sent =
        cups().cupsStartDocument(http, queueName.constData(), job.id, title.toUtf8().constData(), CUPS_FORMAT_PDF, 1)
            == HTTP_STATUS_CONTINUE
        && cups().cupsWriteRequestData(http, document.constData(), size_t(document.size())) == HTTP_STATUS_CONTINUE
        && cups().cupsFinishDocument(http, queueName.constData()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    if (sent)
        return job;
    // The reason is read before cancel, whose own request would overwrite the library's last
    // error.
    const QString why = lastError();
    cancel(queue, job.id);
    return refused(why);
}
