#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <optional>

// The SQLite database vrq.db in the data folder. The program's connection is Qt's
// default connection; every connection opened here carries the old engine's SQL
// functions the order desk's queries use:
//   datediff(interval, a, b)  whole interval boundaries from a to b ('d' calendar days,
//                             'y' the same, 'w' weeks of 7 days, 'ww' Sunday-based weeks,
//                             'm' months, 'q' quarters, 'yyyy' years, 'h', 'n', 's');
//                             NULL when a or b is NULL or not a date
//   len(text)                 number of characters (UTF-16 units); NULL for NULL
// Dates are read as "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" ("/" also accepted as the
// date separator), or as a number of days since 1899-12-30. Every connection also has
// secure_delete on, so removed values do not linger in the file's free pages.
//
// A connection never creates its file: a missing database is an error. Only the first
// start of a data folder that never had a database copies the seed database shipped
// with the program into place. A folder that had one carries the marker file
// .vrq-installed (written when the seed is copied and on every open), so a database
// that went missing later is reported, not replaced.
//
// Opening checks only what is cheap, before anything is written: what SQLite checks of the
// header as it opens (a foreign file, a file cut short), the tables and columns against the
// seed's, and for a file of a few megabytes SQLite's quick check. A file that fails is named and
// left untouched. The marker .vrq-open says the program has the file open: found at opening, it tells of an end that was not clean (a crash,
// a kill, a power cut), and SQLite's full check is then owed (fullCheckDue; DatabaseCheck runs it
// off the way to the first window). The marker goes when the connection closes, once no check
// is owed.
struct sqlite3;

class Database
{
public:
    // Loads ahead what opening needs that is the same for every data folder: the SQLite driver and
    // the schema of the seed shipped with the program. Opening does it itself otherwise.
    static void prepare();
    // Opens Paths::dbFile() as the default connection (seeding a new data folder first).
    // On failure returns false with a message for the operator in *error.
    static bool open(QString *error = nullptr);
    // Closes and removes the default connection. Queries and models on it must be gone.
    static void close();
    static bool isOpen();

    // Opens file (which must exist) as the named connection, replacing any connection of
    // that name, with the functions above registered.
    static bool openConnection(const QString &name, const QString &file, QString *error = nullptr);
    static void closeConnection(const QString &name);
    // The SQLite handle under an open connection, for statements run often enough that the
    // driver's own work per call shows (storing thousands of downloaded orders); nullptr when
    // the connection is not an open SQLite one.
    static sqlite3 *handle(const QSqlDatabase &db);
    // The error of a failed call on handle(db), for errorText().
    static QSqlError handleError(const QSqlDatabase &db);
    // Registers datediff and len on an open SQLite connection.
    static bool registerFunctions(const QSqlDatabase &db);

    // Runs a script of several statements (schema or fixture SQL) on db.
    static bool execScript(const QSqlDatabase &db, const QString &sql, QString *error = nullptr);

    // True while the data folder never had a database: neither vrq.db nor the marker.
    static bool isNewDataDir();
    // The marker of an open database in the data folder (see above).
    static QString openMarker();

    // SQLite's full integrity check of file, on a read-only connection of its own: what is wrong
    // in words, empty when the file is sound; std::nullopt when stop (asked now and then) ended it
    // early or the file was locked.
    static std::optional<QString> fullCheck(const QString &file, const std::function<bool()> &stop = {});
    // Whether the program's open file was left by an end that was not clean, so its full check
    // is owed; fullCheckPassed() when it found the file sound.
    static bool fullCheckDue();
    static void fullCheckPassed();
    // The program's open file was found damaged: its connection writes nothing more (an open
    // transaction is rolled back, every later write fails and errorText says why), and the full
    // check stays owed. Returns the message for the operator, naming the file and what to do.
    static QString refuseWrites(const QString &damage);
    // Copies the shipped seed database to file (atomically, owner read/write).
    static bool installSeed(const QString &file, QString *error = nullptr);

    // True when a connection of this process is open on file.
    static bool isInUse(const QString &file);

    // What the operator reads when a statement fails: with the database not open, that it is
    // not open and why (the reason of the last failed opening); with a read-only database,
    // that it is read-only and why (disk, folder or file); a damaged file, a full disk and
    // the like in words. Mistakes in a statement keep the driver's text.
    static QString errorText(const QSqlError &error, const QSqlDatabase &db = QSqlDatabase::database());
    // "数据库没有打开：" and the reason.
    static QString notOpenText();
    // Why files cannot be written in a folder (read-only disk or folder, full disk); empty
    // when nothing is known against it.
    static QString folderProblem(const QString &dir);
};
