#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// The print system's queues, asked through the print system's own library. Qt's printer sends a
// job without telling whether the queue took it; a print counts only when a job id came back.
namespace PrintQueue {

using Options = QList<std::pair<QByteArray, QByteArray>>;

// Whether the print system has any queue, default or not.
bool anyQueue();

// "找不到打印机“name”"; for an empty name, that the print system has no queue or that none of
// its queues is the default.
QString missingText(const QString &name);

// Why the queue (as Qt names it: "queue" or "queue/instance") cannot take a job now: the print
// system does not answer or has no such queue, the queue rejects jobs, or it is stopped, with
// the reason the queue holds. Empty when it can.
QString refusal(const QString &name);

struct Job
{
    int id = 0;    // the print system's job id; 0 when no job was made
    QString error; // why not
};

// Sends one PDF file as one job with the queue's own defaults (its lpoptions) under the given
// options. A job that was made but whose document did not arrive whole is cancelled, so that
// nothing half-sent prints later.
Job submitPdf(const QString &name, const QString &pdfFile, const QString &title, const Options &options);

} // namespace PrintQueue
