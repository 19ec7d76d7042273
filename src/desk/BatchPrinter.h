#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class DataHub;
struct PrintJob;
class Settings;

// The toolbar's "打印" and the steps that follow a finished print: the waybill batch of the
// first queue, the packing-list batch of the list queue, marking the orders of a print job
// printed (afterpr, listtime) and the print log with its usage counter (copymsg).
//
// The print job is the hub's addr (report dataset 买家), its lines the hub's product (产品),
// the sender (掌柜) of each order its own shop's profile, the current shop's when it has none.
// An order is marked printed only when the print road says output came out (the print queue
// took the job, or a file was written); a queue that refuses the job, a cancelled dialog, a
// preview closed without printing or a missing template changes nothing, and marked orders stay
// marked.
// The marks, the print log and the counter of one print are written in one transaction.
//
// Errors of the database and of the print road (SqlError, PrintError) go to the caller's error
// box; nothing is marked then.
class BatchPrinter : public QObject
{
    Q_OBJECT
public:
    // settings gives the printers and the current shop; it may be nullptr (default printer,
    // no shop to fall back on).
    BatchPrinter(DataHub &hub, const Settings *settings, QObject *parent = nullptr);

    // The manual waybill page's print, given the waybill printer (empty: the default printer).
    // Empty: the page prints nothing.
    std::function<void(const QString &printer)> manualWaybill;

    // "打印" by the page shown: 0 waybills, 1 the manual waybill, 2 packing lists, others
    // nothing. selectedRowIds: the selected rows of the page's grid in view order.
    void SpeedButton2Click(int page, const QList<qint64> &selectedRowIds);

    // Prints the marked orders of one express type as one job: the type of the first marked,
    // paid, unmerged, unprinted order (by id), else of the first selected row, which is then
    // marked. Returns whether the orders were marked printed.
    bool waybillBatch(const QList<qint64> &selectedRowIds);
    // Prints the packing lists of every marked order of the list queue (its base filter, not
    // what the page shows). Returns whether the orders were marked printed.
    bool packingListBatch();

    // After a waybill print of the job in addr: marks each of its orders printed (printstatus
    // stays), then logs the group's master. Clears the row filters of trades and addr.
    void afterpr();
    // The log step for one order of a job (a row of trades): its print-log row with those of
    // the orders merged into it, all by row id, and the usage counter of its district and
    // express company.
    void copymsg(const QVariantMap &order);
    // After a packing-list print of the job in addr: marks each of its orders' lists printed.
    // Clears the row filter of addr; sprlist stays and nothing is logged.
    void listtime();
    // The same for the order rows (ids) of a job that printed narrowed to some of its rows (the
    // order dialog's receipt list of one order): only those are marked.
    void listtime(const QList<qint64> &ids);

    // The template file of a path from prmoudle or mplist in one of the template folders;
    // empty when the path is not a plain file name (the print road then says it is missing).
    static QString templateFile(const QString &folder, const QString &path);

    // The packing-list template (its mplist path) the last list print chose.
    const QString &listTemplatePath() const { return m_listTemplatePath; }

private:
    void placeCurrentShop();
    bool printBySender(const QString &file, const QString &printer, PrintJob &job);
    void openJob(const QString &sql, const QVariantList &binds);
    void openAllLines();
    void rereadQueues();

    DataHub &m_hub;
    const Settings *m_settings;
    QString m_listTemplatePath;
};
