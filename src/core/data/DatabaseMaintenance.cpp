/*
 * Empties the order tables and compacts the database file, and runs the steps that set up the
 * default connection once it is open. ConnectionSteps keeps two ordered lists: dataset steps,
 * whose failure fails the opening, and guarded steps, whose exceptions are only logged.
 * connectionSteps() is the process-wide instance that connExecute runs. dbMaintenance checks the
 * whole file, deletes rows, closes the views and the connection, compacts, then reopens through
 * the given steps; compactdb refuses a file this process still has open, so that order is needed.
 */
#include "core/data/DatabaseMaintenance.h"

#include "core/CoreLog.h"
#include "core/data/Database.h"
#include "core/data/DatabaseCheck.h"
#include "core/Paths.h"
#include "core/Prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <exception>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Flushes a file or folder to disk through a descriptor of its own; false when it cannot be opened
// or fsync fails.
bool syncPath(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
} // namespace

void ConnectionSteps::addDataset(const QString &name, DatasetStep step)
{
    m_datasets.append({name, std::move(step)});
}

void ConnectionSteps::addGuarded(const QString &name, GuardedStep step)
{
    m_guarded.append({name, std::move(step)});
}

void ConnectionSteps::removeDataset(const QString &name)
{
    m_datasets.removeIf([&](const Dataset &d) { return d.name == name; });
}

void ConnectionSteps::removeGuarded(const QString &name)
{
    m_guarded.removeIf([&](const Guarded &g) { return g.name == name; });
}

void ConnectionSteps::clear()
{
    m_datasets.clear();
    m_guarded.clear();
}

// Dataset steps run in order and the first that returns false or throws ends the run, reporting
// its problem, or its name when it gave none. Guarded steps run only after every dataset step
// succeeded, and they never make run fail.
bool ConnectionSteps::run(QString *error) const
{
    if (!Database::open(error))
        return false;
    for (const Dataset &d : m_datasets) {
        QString problem;
        bool ok = false;
        try {
            ok = d.step(&problem);
        } catch (const std::exception &e) {
            problem = QString::fromLocal8Bit(e.what());
        } catch (...) {
            problem = QStringLiteral("unknown error");
        }
        if (!ok) {
            if (error)
                *error = problem.isEmpty() ? d.name : problem;
            return false;
        }
    }
    for (const Guarded &g : m_guarded)
        runGuarded(lcCore(), g.name, g.step);
    return true;
}

void ConnectionSteps::runGuarded(const QLoggingCategory &category, const QString &name, const GuardedStep &step)
{
    try {
        step();
    } catch (const std::exception &e) {
        qCWarning(category).noquote() << "step" << name << "failed:" << QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(category).noquote() << "step" << name << "failed";
    }
}

ConnectionSteps &connectionSteps()
{
    static ConnectionSteps steps;
    return steps;
}

bool connExecute(QString *error) { return connectionSteps().run(error); }

// Writes a compacted copy beside file and replaces file with it only after it passes a quick
// check, so a failure at any point leaves the original untouched. For example, vrq.db is compacted
// into vrq.db.compact and then renamed over vrq.db.
bool compactdb(const QString &file)
{
    if (!QFileInfo(file).isFile() || Database::isInUse(file))
        return false;
    const QString side = file + QStringLiteral(".compact");
    // VACUUM INTO fails when its target already exists and is not empty.
    if (QFileInfo(side).isFile())
        QFile::remove(side); // left behind by an interrupted run
    const QString conn = QStringLiteral("vantorel_compact");
    bool ok = Database::openConnection(conn, file);
    if (ok) {
        QSqlQuery q(QSqlDatabase::database(conn, false));
        ok = q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.addBindValue(side);
        ok = ok && q.exec();
    }
    Database::closeConnection(conn);
    if (ok && (ok = Database::openConnection(conn, side))) {
        QSqlQuery q(QSqlDatabase::database(conn, false));
        ok = q.exec(QStringLiteral("pragma quick_check")) && q.next()
             && q.value(0).toString() == QLatin1String("ok");
    }
    // Closed before the rename so that no handle of this process still holds the new file.
    Database::closeConnection(conn);
    const QString dir = QFileInfo(file).absolutePath();
    // The new file is created with the default mode; it takes the old one's, so a database
    // only its owner could read stays that way.
    ok = ok && QFile::setPermissions(side, QFile::permissions(file)) && syncPath(side)
         && std::rename(QFile::encodeName(side).constData(), QFile::encodeName(file).constData()) == 0;
    // Syncing the folder makes the rename itself survive a power cut.
    if (ok)
        syncPath(dir);
    else if (QFileInfo(side).isFile())
        QFile::remove(side);
    return ok;
}

MaintenanceResult dbMaintenance(const std::function<void()> &closeViews, const ConnectionSteps &steps)
{
    static const char *const statements[] = {"delete from trades", "delete from tradelist", "delete from refuse",
                                             "delete from lz", "delete from orders"};
    if (!Database::isOpen()) {
        prompts().plain(Database::notOpenText());
        return MaintenanceResult::DeleteFailed;
    }
    // The whole file is checked first: a damaged one is named and left as it is, nothing
    // deleted or compacted.
    DatabaseCheck::stop();
    const std::optional<QString> damage = Database::fullCheck(Paths::dbFile());
    if (damage && !damage->isEmpty()) {
        prompts().plain(Database::refuseWrites(*damage));
        return MaintenanceResult::Damaged;
    }
    // std::nullopt (the file was locked) does not stop maintenance, but the check stays owed.
    if (damage)
        Database::fullCheckPassed();
    for (const char *sql : statements) {
        bool failed = false;
        QString problem;
        {
            // The inner scope destroys the query before an early return and before
            // Database::close, which needs every query on the connection gone.
            const QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(QSqlDatabase::defaultConnection), false);
            QSqlQuery q(db);
            failed = !q.exec(QString::fromLatin1(sql));
            if (failed)
                problem = Database::errorText(q.lastError(), db);
        }
        if (failed) {
            prompts().plain(problem.trimmed().isEmpty() ? QString::fromLatin1(sql) : problem);
            return MaintenanceResult::DeleteFailed;
        }
    }
    // The views' models must be gone before the connection closes.
    if (closeViews)
        closeViews();
    Database::close();
    if (!compactdb(Paths::dbFile())) {
        prompts().plain(QStringLiteral("数据库维护操作异常"));
        return MaintenanceResult::CompactFailed;
    }
    // Compaction succeeded, so this message is shown before reopening; a failed reopen then gets a
    // prompt of its own.
    prompts().plain(QStringLiteral("数据库维护操作成功！"));
    QString error;
    if (!steps.run(&error)) {
        prompts().plain(error);
        return MaintenanceResult::ReopenFailed;
    }
    return MaintenanceResult::Done;
}
