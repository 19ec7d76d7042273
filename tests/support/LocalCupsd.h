#pragma once

#include <QList>
#include <QProcess>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A print scheduler of the test's own: cupsd on a socket in a temporary folder, with its own
// configuration, spool and logs. This process (the program's print road and Qt's printer list)
// and the admin commands reach it alone while it lives.
//
// Its queues write each job to a file of their own, through a small PDF printer description
// that honours the page size and the turn a job asks for, as a form printer's driver does; so
// the output file shows the page the printer would get.
class LocalCupsd
{
public:
    LocalCupsd();
    ~LocalCupsd();
    LocalCupsd(const LocalCupsd &) = delete;
    LocalCupsd &operator=(const LocalCupsd &) = delete;

    // Why no scheduler runs (not root, the print system is not installed, it did not start);
    // empty when it runs.
    QString skipReason() const { return m_skip; }

    // A queue that accepts jobs and prints them.
    bool addQueue(const QString &name);
    // Runs one of the print system's admin commands (cupsreject, cupsdisable, ...) on it.
    bool admin(const QString &command, const QStringList &arguments);
    // Ends the scheduler; the queues are gone for the program.
    void stop();

    // The file the queue's last job was written to.
    QString output(const QString &queue) const;
    // Waits until every job of the queue has ended; returns how many jobs it ever had, -1 when
    // they did not end in time.
    int endedJobs(const QString &queue, int timeoutMs = 60000) const;
    // The scheduler's error log, for failure messages.
    QString log() const;

private:
    bool start();

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_socket;
    QString m_skip;
};

// The pages of a PDF file as poppler reads them: size in points and rotation in degrees.
struct PdfPage
{
    QSizeF points;
    int rotation = 0;
};
QList<PdfPage> pdfPages(const QString &file, QString *error = nullptr);
