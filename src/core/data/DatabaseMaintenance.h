#pragma once

#include <QList>
#include <QString>

class QLoggingCategory;

#include <functional>

// What opening the database brings up, in order. The data hub registers its datasets
// (trades, the trades mirror, tradelist, kdarea, sellerini, prmoudle, sms, mplist,
// areacn, smslog, the smslog mirror, orders) and the order desk its guarded steps
// (province and express lists, grid layouts, first queue page).
class ConnectionSteps
{
public:
    // Opens one dataset; false (with *error set) or an exception stops the opening.
    using DatasetStep = std::function<bool(QString *error)>;
    // Fills lists and restores the view; its failures are logged and go no further.
    using GuardedStep = std::function<void()>;

    void addDataset(const QString &name, DatasetStep step);
    void addGuarded(const QString &name, GuardedStep step);
    // Drops the dataset steps of that name (their owner is going away).
    void removeDataset(const QString &name);
    // Drops the guarded steps of that name (their owner is going away).
    void removeGuarded(const QString &name);
    void clear();

    // Connects (Database::open) and runs the dataset steps in order. Stops at the first
    // failure: that step and every later one stay closed and the guarded steps do not run;
    // *error then holds the message for the operator. Then runs the guarded steps in
    // order, each on its own: a failure is logged and the next one runs.
    bool run(QString *error = nullptr) const;

    // Runs one guarded step: what it throws is logged in category under the step's name and
    // goes no further. The queues work without lists and layouts.
    static void runGuarded(const QLoggingCategory &category, const QString &name, const GuardedStep &step);

private:
    struct Dataset
    {
        QString name;
        DatasetStep step;
    };
    struct Guarded
    {
        QString name;
        GuardedStep step;
    };
    QList<Dataset> m_datasets;
    QList<Guarded> m_guarded;
};

// The program's steps, used at start-up and after a database maintenance.
ConnectionSteps &connectionSteps();

// Opens the database and everything on it with the program's steps.
bool connExecute(QString *error = nullptr);

// Compacts the SQLite file in place: VACUUM INTO file + ".compact" in the same folder,
// check the copy, give it the file's permissions, then rename it over file. True only
// when the compacted copy replaced the file; on any failure the file is left as it was
// and the side file removed. The file must not be open in this process.
bool compactdb(const QString &file);

// The maintenance command: checks the whole file first (Database::fullCheck; a damaged one is
// named and left untouched, Damaged), empties trades, tradelist, refuse, lz and orders on the
// default connection (stopping with an error box at the first statement that fails),
// runs closeViews (clear the search box, close the datasets), closes the connection,
// compacts the file and reports "数据库维护操作成功！" and reopens with steps, or
// reports "数据库维护操作异常" and leaves the database closed. The print log, SMS jobs,
// settings, templates and area tables stay as they are.
enum class MaintenanceResult { Done, Damaged, DeleteFailed, CompactFailed, ReopenFailed };
MaintenanceResult dbMaintenance(const std::function<void()> &closeViews = {},
                                const ConnectionSteps &steps = connectionSteps());
