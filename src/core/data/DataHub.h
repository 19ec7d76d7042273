#pragma once

// src/core/data holds the database file (opening, schema checks, maintenance, compaction), the data hub
// with its datasets and the template print road, and the helpers that build bound SQL.

#include "core/data/HubDataset.h"
#include "report/ReportDataProvider.h"
#include "report/ReportLayout.h"
#include "report/ReportOutput.h"
#include "report/ReportTemplate.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// The print options the print road reads (the main window's print menu checks).
struct PrintOptions
{
    bool preview = true;  // Prview: show the preview instead of printing straight away
    bool dialog = true;   // Dialog: let the printer dialog show before printing
    bool kdlist = true;   // print the item list on waybills
    bool title = false;   // item-list columns
    bool sku = false;
    bool outiid = false;
    bool outerid = false;
    bool price = false;

    // The options of the program's settings: what the source the settings install gives (see
    // Settings::printOptions), the defaults above while none is installed.
    static PrintOptions live();
    static void setLiveSource(PrintOptions (*source)());
};

// One print of mypr: what it prints, and what came of it. Each print has its own, so nothing of
// an earlier print carries over into the next.
struct PrintJob
{
    // DataHub::waybillKind() (shifted by the stored offset), listKind(), or empty for a print
    // that marks nothing.
    QString kind;
    // The sender (report dataset 掌柜) is the seller row the caller placed seller on; with this
    // set, each order of 买家 prints its own shop's profile (exact seller_nick) instead, and the
    // placed row only when its shop has none. Set by the batch prints, whose jobs mix shops.
    bool senderByOrder = false;
    // Set by the print when a job of its kind came out (to a print queue or a file), also one
    // printed later from the preview.
    bool waybillPrinted = false;
    bool listPrinted = false;
};

// A template that could not be loaded, a print that failed: reaches the caller's error box.
class PrintError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Owns the program's database objects and prints report templates over them. Built once, right
// after the main window; building it registers its datasets in the program's opening steps and
// opens the database, and a failure is shown to the operator while start-up goes on with empty
// queues.
//
// Values in filters go through sqlFilter(); there is no shared scratch query: every caller runs
// its own statement (SqlRun.h, Lookup.h).
class DataHub : public QObject
{
    Q_OBJECT
public:
    explicit DataHub(QObject *parent = nullptr);
    ~DataHub() override;

    // The one hub of the program (the last one created that still lives).
    static DataHub *instance();

    bool isOpen() const;
    // Opens the database and every dataset in order; on failure shows why and returns false.
    bool open();
    // Closes every dataset (before the connection closes for the maintenance command).
    void closeDatasets();

    // --- the database objects, by the names the windows use
    HubDataset *const trades;      // trades
    HubDataset *const MemTableEh1; // trades as the queue grids show it, with the lookup column expost
    HubDataset *const tradelist;   // tradelist
    HubDataset *const area;        // kdarea, with the calculated column expree
    HubDataset *const seller;      // sellerini; report dataset 掌柜 (its current row)
    HubDataset *const prmoudle;    // prmoudle, highest priority first
    HubDataset *const mplist;      // mplist
    HubDataset *const sysmoudle;   // sysmoudle; opened by the template pages, not at start
    HubDataset *const sms;         // sms
    HubDataset *const cn;          // areacn
    HubDataset *const smslog;      // smslog
    HubDataset *const smslogs;     // smslog as the SMS job grid shows it
    HubDataset *const orders;      // orders
    HubDataset *const addr;        // the orders of the current print job; report dataset 买家
    HubDataset *const product;     // the order lines of the current print job; report dataset 产品

    // --- the kinds of print job
    static QString waybillKind(); // "快递单"
    static QString listKind();    // "清单"
    // The job of the mypr under way; null between prints.
    const PrintJob *printJob() const { return m_job; }

    // The report of every print: cleared and loaded afresh by each mypr.
    ReportTemplate frxReport1;

    // Prints or previews one template file on the named printer (empty: the default printer), as
    // the job says; the job's outcome flags are cleared first and set by the print.
    // A missing file is reported to the operator and nothing prints. Waybills are shifted by the
    // stored offset. The preview opens whatever printers there are. Returns whether output came
    // out: the print queue took the job (a job id came back) or a file was written; a cancel is
    // no output. Throws PrintError when the template cannot be loaded, the queue refuses the job
    // or printing fails, SqlError when the offset cannot be read.
    bool mypr(const QString &file, const QString &printer, PrintJob &job);
    // The same for a print of no kind.
    bool mypr(const QString &file, const QString &printer)
    {
        PrintJob job;
        return mypr(file, printer, job);
    }
    static void showPrintWarnings(const QStringList &warnings);
    // Prepares frxReport1 as loaded over the report datasets, from a fresh start, and sends it to
    // the output without the after-print events: for prints that mark nothing (the manual waybill).
    ReportPrintResult printLoaded(const ReportPrintRequest &request);
    // Moves every text object of report page 1 by dx, dy millimetres (whole report units, rounded
    // up); pictures, lines and other objects stay.
    void SetfastMemo(int dx, int dy);

    // The item list of a buyer's lines: "select ... from tradelist " + where (values bound). The
    // first argument is not used; the print options choose the columns.
    QString buildItemList(const QString &columns, const QString &where, const QVariantList &binds = {}) const;

    // --- report events (the engine calls them through reportData())
    std::optional<QString> frxReport1GetValue(const QString &name);
    void frxReport1BeforePrint(ReportObjectPrint &object, ReportBandSwitches &bands);
    void frxReport1AfterPrintReport();
    // A record of 买家 became current: 产品 shows its lines and those of its merged orders.
    void pbuyerNext(const QVariantMap &buyer);
    ReportDataProvider &reportData();

    // The express name of a coverage row of area (the first template of its company).
    QString areaexpreeGetText(int row) const;
    QString areaexpreeGetText() const { return areaexpreeGetText(area->currentRow()); }

    // The sender of the order of 买家 being printed (see PrintJob::senderByOrder); empty when there
    // is none.
    QVariantMap senderRow() const;
    // The logo of that sender: data folder + nick + ".jpeg"; empty when the nick is not a plain
    // file name.
    QString logoFile() const;

    // The template contract: dataset user name -> (alias, column) in template order.
    static const QList<std::pair<QString, QString>> &aliases(const QString &dataset);
    // A row of a dataset under the contract's aliases and nothing else.
    static ReportRow aliasedRow(const QString &dataset, const QVariantMap &row);

    // Where the prepared report goes; tests replace it (PDF, a preview that is closed).
    std::function<ReportPrintResult(const PreparedReport &, const ReportPrintRequest &)> printOutput;
    // Where the print options come from; tests replace it.
    std::function<PrintOptions()> printOptions = &PrintOptions::live;

private:
    void registerSteps();

    class Report;
    std::unique_ptr<Report> m_report;
    QVariantMap m_currentBuyer; // the current record of 买家 while a report runs
    PrintJob *m_job = nullptr;  // the job of the mypr under way
    QStringList m_stepNames;
};
