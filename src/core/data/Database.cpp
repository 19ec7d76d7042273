#include "core/data/Database.h"

#include "core/Paths.h"
#include "core/data/DatabaseCheck.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

#include <cmath>
#include <sys/statvfs.h>
#include <unistd.h>
#include <optional>

namespace {

// ---- SQL functions --------------------------------------------------------------

struct Stamp
{
    qint64 day = 0; // Julian day number
    int secs = 0;   // seconds since midnight
    QDate date() const { return QDate::fromJulianDay(day); }
};

std::optional<Stamp> parseStamp(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        // Days since 1899-12-30, the fraction being the time of day.
        const double serial = sqlite3_value_double(v);
        if (!std::isfinite(serial) || std::fabs(serial) > 3e6)
            return std::nullopt;
        const double whole = std::floor(serial);
        Stamp s;
        s.day = QDate(1899, 12, 30).toJulianDay() + qint64(whole);
        s.secs = qBound(0, int(std::llround((serial - whole) * 86400.0)), 86399);
        return s;
    }
    case SQLITE_TEXT: {
        static const QRegularExpression re(QStringLiteral(
            "^\\s*(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})"
            "(?:[ T]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.\\d*)?)?)?\\s*$"));
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                                               sqlite3_value_bytes(v));
        const auto m = re.match(text);
        if (!m.hasMatch())
            return std::nullopt;
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), se = m.captured(6).toInt();
        if (!d.isValid() || h > 23 || mi > 59 || se > 59)
            return std::nullopt;
        return Stamp{d.toJulianDay(), h * 3600 + mi * 60 + se};
    }
    default:
        return std::nullopt;
    }
}

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void sqlDatediff(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto a = parseStamp(argv[1]);
    const auto b = parseStamp(argv[2]);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || !a || !b) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString interval =
        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0]))).trimmed().toLower();
    const qint64 days = b->day - a->day;
    qint64 r = 0;
    if (interval == QLatin1String("d") || interval == QLatin1String("y")) {
        r = days;
    } else if (interval == QLatin1String("w")) {
        r = days / 7;
    } else if (interval == QLatin1String("ww")) {
        // Julian day 0 is a Monday; weeks start on Sunday.
        r = floorDiv(b->day + 1, 7) - floorDiv(a->day + 1, 7);
    } else if (interval == QLatin1String("m") || interval == QLatin1String("q")
               || interval == QLatin1String("yyyy")) {
        const QDate da = a->date(), db = b->date();
        if (interval == QLatin1String("yyyy"))
            r = db.year() - da.year();
        else if (interval == QLatin1String("m"))
            r = qint64(db.year() - da.year()) * 12 + db.month() - da.month();
        else
            r = qint64(db.year() - da.year()) * 4 + (db.month() - 1) / 3 - (da.month() - 1) / 3;
    } else if (interval == QLatin1String("h")) {
        r = days * 24 + b->secs / 3600 - a->secs / 3600;
    } else if (interval == QLatin1String("n")) {
        r = days * 1440 + b->secs / 60 - a->secs / 60;
    } else if (interval == QLatin1String("s")) {
        r = days * 86400 + b->secs - a->secs;
    } else {
        sqlite3_result_error(ctx, "datediff: unknown interval", -1);
        return;
    }
    sqlite3_result_int64(ctx, r);
}

void sqlLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // UTF-16 units, as the old engine counted characters.
    const auto *text = static_cast<const void *>(sqlite3_value_text16(argv[0]));
    sqlite3_result_int(ctx, text ? sqlite3_value_bytes16(argv[0]) / 2 : 0);
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

// The file as an SQLite URI that opens it read-write but never creates it.
QString uriFor(const QString &file)
{
    return QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded)
           + QStringLiteral("?mode=rw");
}

// Why the last opening of the program's database failed; empty while it is open.
QString &openProblem()
{
    static QString problem;
    return problem;
}

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

// The program's open file: its open marker, whether its full check is owed, and what a full
// check found wrong with it while open (writes are then refused).
struct OpenFile
{
    QString file;
    QString marker;
    bool checkDue = false;
    QString damage;
};
OpenFile &openFile()
{
    static OpenFile state;
    return state;
}

// Whether the last openConnection() failed on a damaged or foreign file.
bool &openFoundDamage()
{
    static bool damaged = false;
    return damaged;
}

// What the operator can do about a damaged database file; the program leaves it alone.
QString restoreAdvice()
{
    return QStringLiteral("请退出程序，用备份的副本替换这个文件后再启动；程序没有改动这个文件，也不会写入它。");
}

int sqliteCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1; // extended codes carry the primary one in their low byte
}

QString readOnlyReason(const QSqlDatabase &db)
{
    const QString file = Paths::dbFile();
    const QString folder = Database::folderProblem(QFileInfo(file).absolutePath());
    if (!folder.isEmpty())
        return folder;
    if (QFileInfo::exists(file) && ::access(QFile::encodeName(file).constData(), W_OK) != 0)
        return QStringLiteral("数据库文件 %1 是只读的").arg(shown(file));
    if (sqlite3 *h = handleOf(db); h && sqlite3_db_readonly(h, "main") == 1)
        return QStringLiteral("数据库是以只读方式打开的");
    return QStringLiteral("数据库文件 %1 不能写入").arg(shown(file));
}

// A failure of the file or the disk in words; empty for anything else.
QString fileReason(const QSqlError &error)
{
    switch (sqliteCode(error)) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("文件已损坏，或不是本程序的数据库文件");
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间已满");
    case SQLITE_IOERR:
        return QStringLiteral("读写文件时出错");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库正被其他程序占用");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("没有访问文件的权限");
    case SQLITE_CANTOPEN:
        return QStringLiteral("无法打开文件");
    default:
        return {};
    }
}

} // namespace

// ---- messages -------------------------------------------------------------------

QString Database::folderProblem(const QString &dir)
{
    const QByteArray native = QFile::encodeName(dir);
    struct statvfs fs;
    if (!QFileInfo(dir).isDir())
        return QStringLiteral("数据文件夹 %1 不存在").arg(shown(dir));
    if (::statvfs(native.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return QStringLiteral("数据文件夹 %1 所在的磁盘是只读的").arg(shown(dir));
    if (::access(native.constData(), W_OK) != 0)
        return QStringLiteral("数据文件夹 %1 是只读的").arg(shown(dir));
    if (::statvfs(native.constData(), &fs) == 0 && fs.f_bavail == 0)
        return QStringLiteral("数据文件夹 %1 所在的磁盘已满").arg(shown(dir));
    return {};
}

QString Database::notOpenText()
{
    const QString why = openProblem().isEmpty() ? QStringLiteral("数据库已关闭") : openProblem();
    return QStringLiteral("数据库没有打开：") + why;
}

QString Database::errorText(const QSqlError &error, const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        return notOpenText();
    if (!openFile().damage.isEmpty())
        return QStringLiteral("数据库文件已损坏，程序不再写入它：") + openFile().damage;
    if (sqliteCode(error) == SQLITE_READONLY)
        return QStringLiteral("数据库是只读的，无法保存：") + readOnlyReason(db);
    const QString reason = fileReason(error);
    if (!reason.isEmpty())
        return QStringLiteral("数据库操作失败：") + reason;
    return error.text().trimmed();
}

// ---- connections ----------------------------------------------------------------

sqlite3 *Database::handle(const QSqlDatabase &db)
{
    return handleOf(db);
}

QSqlError Database::handleError(const QSqlDatabase &db)
{
    sqlite3 *h = handleOf(db);
    if (!h)
        return QSqlError(notOpenText(), {}, QSqlError::ConnectionError);
    return QSqlError(QString::fromUtf8(sqlite3_errmsg(h)), {}, QSqlError::StatementError,
                     QString::number(sqlite3_extended_errcode(h)));
}

bool Database::registerFunctions(const QSqlDatabase &db)
{
    sqlite3 *h = handleOf(db);
    if (!h)
        return false;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    return sqlite3_create_function(h, "datediff", 3, flags, nullptr, sqlDatediff, nullptr, nullptr) == SQLITE_OK
           && sqlite3_create_function(h, "len", 1, flags, nullptr, sqlLen, nullptr, nullptr) == SQLITE_OK;
}

bool Database::openConnection(const QString &name, const QString &file, QString *error)
{
    closeConnection(name);
    openFoundDamage() = false;
    const QString shown = QDir::toNativeSeparators(file);
    QString problem;
    if (!QFileInfo(file).isFile()) {
        problem = QStringLiteral("数据库文件不存在：") + shown;
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(uriFor(file));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        auto why = [](const QSqlError &e) {
            const int code = sqliteCode(e);
            openFoundDamage() = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
            const QString reason = fileReason(e);
            return reason.isEmpty() ? e.text().trimmed() : reason;
        };
        if (!db.open()) {
            problem = why(db.lastError());
        } else {
            // Reading the catalogue turns a damaged or foreign file into an error now.
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("select count(*) from sqlite_master")))
                problem = why(probe.lastError());
            // Overwritten and deleted rows must not stay readable in free pages (a secret
            // stored in clear by an older version); the setting lasts only as long as the
            // connection, so every opening sets it.
            else if (!probe.exec(QStringLiteral("PRAGMA secure_delete=ON")))
                problem = probe.lastError().text();
            // The queue filters reread the order table on every page switch; a 64 MB page
            // cache keeps a large shop's orders in memory instead of the default 2 MB.
            else if (!probe.exec(QStringLiteral("PRAGMA cache_size=-65536")))
                problem = probe.lastError().text();
            else if (!registerFunctions(db))
                problem = QStringLiteral("SQLite driver without a native handle");
        }
        if (!problem.isEmpty())
            problem = QStringLiteral("无法打开数据库文件：") + shown + QLatin1Char('\n') + problem;
    }
    if (problem.isEmpty())
        return true;
    if (error)
        *error = problem;
    closeConnection(name);
    return false;
}

void Database::closeConnection(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

namespace {
QString markerFile() { return Paths::file(QStringLiteral(".vrq-installed")); }

void writeMarker()
{
    if (QFileInfo::exists(markerFile()))
        return;
    QFile f(markerFile());
    if (f.open(QIODevice::WriteOnly))
        f.write("The database of this folder has been installed; a missing vrq.db is an error.\n");
}
} // namespace

QString Database::openMarker() { return Paths::file(QStringLiteral(".vrq-open")); }

bool Database::isNewDataDir()
{
    return !QFileInfo::exists(Paths::dbFile()) && !QFileInfo::exists(markerFile());
}

bool Database::installSeed(const QString &file, QString *error)
{
    const QString seed = Paths::seedDbFile();
    const QString part = file + QStringLiteral(".seed");
    auto failWith = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!QFileInfo(seed).isFile())
        return failWith(QStringLiteral("找不到程序自带的数据库文件：") + QDir::toNativeSeparators(seed));
    const QString dir = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(dir))
        return failWith(QStringLiteral("无法创建数据目录：") + shown(dir));
    // The reason in words where one is known, else the system's.
    auto copyFailed = [&](const QFile &copy) {
        QString reason = folderProblem(dir);
        if (reason.isEmpty())
            reason = copy.errorString();
        QFile::remove(part);
        return failWith(QStringLiteral("无法复制数据库文件到：") + shown(file) + QLatin1Char('\n') + reason);
    };
    // Copy beside the target and rename, so an interrupted copy never looks like a database.
    QFile::remove(part);
    QFile source(seed);
    if (!source.copy(part))
        return copyFailed(source);
    // The shipped copy may be read-only; the working database is the user's own.
    QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile copied(part);
    if (!copied.rename(file))
        return copyFailed(copied);
    if (file == Paths::dbFile())
        writeMarker();
    return true;
}

// The one table that databases seeded before it existed get when they are opened; the same
// columns as in data/schema.sql.
const char *const sendJournalTable = "CREATE TABLE IF NOT EXISTS sendjournal ("
                                     "tid VARCHAR(50) COLLATE NOCASE NOT NULL PRIMARY KEY,"
                                     "out_sid VARCHAR(50) COLLATE NOCASE DEFAULT '',"
                                     "company_code VARCHAR(50) COLLATE NOCASE DEFAULT '',"
                                     "online INTEGER NOT NULL DEFAULT 0,"
                                     "started TEXT)";

// Indexes the order check and the opening of the first queue and the order lines rely on, added
// to databases seeded before them (as in data/schema.sql and the seed tool).
const char *const checkIndexes =
    "CREATE INDEX IF NOT EXISTS trades_buyer_nick ON trades (buyer_nick);"
    "CREATE INDEX IF NOT EXISTS trades_receiver_address ON trades (receiver_address);"
    "CREATE INDEX IF NOT EXISTS tradeslog_buyer_printtime ON tradeslog (buyer_nick, printtime);"
    "CREATE INDEX IF NOT EXISTS tradelist_num_iid ON tradelist (num_iid);"
    "CREATE INDEX IF NOT EXISTS trades_paid_queue ON trades (status, alprintstatus, faq, mgcell, num, payment)"
    " WHERE alprintstatus=false and status='买家已付款' and mgcell='0' and faq=0;";

namespace {

// The tables and their columns the program works with, as the shipped seed database has them;
// empty when the seed cannot be read (then nothing is compared).
using Schema = QMap<QString, QStringList>;

Schema schemaOf(sqlite3 *h)
{
    Schema schema;
    sqlite3_stmt *tables = nullptr;
    if (sqlite3_prepare_v2(h, "select name from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\'",
                           -1, &tables, nullptr)
        != SQLITE_OK)
        return schema;
    while (sqlite3_step(tables) == SQLITE_ROW)
        schema.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(tables, 0))), {});
    sqlite3_finalize(tables);
    for (auto it = schema.begin(); it != schema.end(); ++it) {
        sqlite3_stmt *columns = nullptr;
        if (sqlite3_prepare_v2(h, "select name from pragma_table_info(?)", -1, &columns, nullptr) != SQLITE_OK)
            continue;
        const QByteArray table = it.key().toUtf8();
        sqlite3_bind_text(columns, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(columns) == SQLITE_ROW)
            it->append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(columns, 0))).toLower());
        sqlite3_finalize(columns);
    }
    return schema;
}

const Schema &shippedSchema()
{
    static const Schema schema = [] {
        Schema s;
        sqlite3 *seed = nullptr;
        const QByteArray path = QFile::encodeName(Paths::seedDbFile());
        if (QFileInfo(Paths::seedDbFile()).isFile()
            && sqlite3_open_v2(path.constData(), &seed, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            s = schemaOf(seed);
        sqlite3_close(seed);
        s.remove(QStringLiteral("sendjournal")); // made on opening for databases seeded before it
        return s;
    }();
    return schema;
}

// Files up to this size get SQLite's quick check at every opening: it reads every page, a few
// milliseconds for a shop's first thousands of orders. For larger files opening checks what SQLite
// itself checks of the header as it reads the catalogue (a foreign file, a page size that cannot
// be, a file shorter than the pages its header counts) and the schema; the whole file is checked
// after an end that was not clean.
constexpr qint64 quickCheckBytes = 4 * 1024 * 1024;

// The first problem a check pragma names, in words; empty when it says "ok". A check that was
// interrupted gives std::nullopt.
std::optional<QString> checkResult(sqlite3 *h, const char *pragma)
{
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(h, pragma, -1, &stmt, nullptr);
    QString found;
    if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        found = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        rc = SQLITE_OK;
    }
    const QString message = QString::fromUtf8(sqlite3_errmsg(h));
    sqlite3_finalize(stmt);
    if (rc == SQLITE_INTERRUPT || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return std::nullopt;
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        const QString reason = fileReason(QSqlError({}, {}, QSqlError::StatementError, QString::number(rc)));
        return reason.isEmpty() ? QStringLiteral("文件已损坏（%1）").arg(message) : reason;
    }
    if (found.isEmpty() || found == QLatin1String("ok"))
        return QString();
    return QStringLiteral("文件已损坏（%1）").arg(found);
}

// What is wrong with the open database file, in words; empty when nothing is. Reads only, and
// only what is cheap: the schema against the seed's, and for a small file SQLite's quick check.
QString damageOf(const QSqlDatabase &db, const QString &file)
{
    sqlite3 *h = handleOf(db);
    if (!h)
        return {};
    if (QFileInfo(file).size() <= quickCheckBytes) {
        if (const std::optional<QString> quick = checkResult(h, "PRAGMA quick_check(1)"); quick && !quick->isEmpty())
            return *quick;
    }

    const Schema have = schemaOf(h);
    if (have.isEmpty() && !shippedSchema().isEmpty())
        return QStringLiteral("文件已损坏：其中没有本程序的任何数据表");
    QStringList missing;
    const Schema &shipped = shippedSchema();
    for (auto it = shipped.cbegin(); it != shipped.cend(); ++it) {
        if (!have.contains(it.key())) {
            missing << QStringLiteral("表 %1").arg(it.key());
            continue;
        }
        for (const QString &column : *it)
            if (!have.value(it.key()).contains(column))
                missing << QStringLiteral("%1.%2").arg(it.key(), column);
    }
    if (missing.isEmpty())
        return {};
    if (missing.size() > 8)
        missing = missing.mid(0, 8) << QStringLiteral("等共 %1 项").arg(missing.size());
    return QStringLiteral("文件已损坏或不完整，缺少：") + missing.join(QStringLiteral("、"));
}

} // namespace

void Database::prepare()
{
    QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"));
    shippedSchema();
}

bool Database::open(QString *error)
{
    const QString file = Paths::dbFile();
    QString problem;
    const QString name = QString::fromLatin1(QSqlDatabase::defaultConnection);
    if ((!QFileInfo::exists(file) && isNewDataDir() && !installSeed(file, &problem))
        || !openConnection(name, file, &problem)) {
        if (openFoundDamage())
            problem += QLatin1Char('\n') + restoreAdvice();
        openProblem() = problem;
        if (error)
            *error = problem;
        return false;
    }
    // Checked before anything is written: a damaged file is left exactly as it is, for a copy
    // to replace it or for someone to rescue what it holds.
    if (const QString damage = damageOf(QSqlDatabase::database(name, false), file); !damage.isEmpty()) {
        closeConnection(name);
        problem = QStringLiteral("无法打开数据库文件：") + shown(file) + QLatin1Char('\n') + damage + QLatin1Char('\n')
                  + restoreAdvice();
        openProblem() = problem;
        if (error)
            *error = problem;
        return false;
    }
    openProblem().clear();
    OpenFile &open = openFile();
    open = {file, openMarker(), QFileInfo::exists(openMarker()), {}};
    {
        QFile marker(open.marker);
        if (!open.checkDue && marker.open(QIODevice::WriteOnly))
            marker.write("vrq.db is open in the program; found when it starts, the program did not end cleanly.\n");
    }
    DatabaseCheck::stepAsideForWriters(handleOf(QSqlDatabase::database(name, false)));
    // A read-only file without the table opens all the same: the first shipment then reports
    // it, as every other write does.
    execScript(QSqlDatabase::database(), QString::fromLatin1(sendJournalTable));
    execScript(QSqlDatabase::database(), QString::fromUtf8(checkIndexes));
    writeMarker();
    return true;
}

void Database::close()
{
    DatabaseCheck::stop();
    const bool wasOpen = isOpen();
    closeConnection(QString::fromLatin1(QSqlDatabase::defaultConnection));
    openProblem().clear();
    // A clean end; a check still owed keeps the marker, so the next start runs it.
    if (wasOpen && !openFile().checkDue)
        QFile::remove(openFile().marker);
    openFile() = {};
}

bool Database::fullCheckDue() { return openFile().checkDue; }

void Database::fullCheckPassed()
{
    if (openFile().damage.isEmpty())
        openFile().checkDue = false;
}

QString Database::refuseWrites(const QString &damage)
{
    OpenFile &open = openFile();
    open.damage = damage;
    open.checkDue = true;
    if (sqlite3 *h = handleOf(QSqlDatabase::database(QString::fromLatin1(QSqlDatabase::defaultConnection), false))) {
        if (!sqlite3_get_autocommit(h))
            sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(h, "PRAGMA query_only=ON", nullptr, nullptr, nullptr);
    }
    return QStringLiteral("检查数据库文件时发现问题：") + shown(open.file) + QLatin1Char('\n') + damage + QLatin1Char('\n')
           + restoreAdvice();
}

std::optional<QString> Database::fullCheck(const QString &file, const std::function<bool()> &stop)
{
    sqlite3 *h = nullptr;
    const QByteArray path = QFile::encodeName(file);
    if (sqlite3_open_v2(path.constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        return std::nullopt;
    }
    sqlite3_busy_timeout(h, 5000);
    if (stop)
        sqlite3_progress_handler(
            h, 1000, [](void *ask) { return int((*static_cast<const std::function<bool()> *>(ask))()); },
            const_cast<std::function<bool()> *>(&stop));
    const std::optional<QString> found = checkResult(h, "PRAGMA integrity_check(1)");
    sqlite3_close(h);
    return found;
}

bool Database::isOpen()
{
    return QSqlDatabase::contains(QString::fromLatin1(QSqlDatabase::defaultConnection))
           && QSqlDatabase::database(QString::fromLatin1(QSqlDatabase::defaultConnection), false).isOpen();
}

bool Database::isInUse(const QString &file)
{
    const QString uri = uriFor(file);
    const QString path = QFileInfo(file).absoluteFilePath();
    for (const QString &name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen() && (db.databaseName() == uri || QFileInfo(db.databaseName()).absoluteFilePath() == path))
            return true;
    }
    return false;
}

bool Database::execScript(const QSqlDatabase &db, const QString &sql, QString *error)
{
    sqlite3 *h = handleOf(db);
    if (!h) {
        if (error)
            *error = QStringLiteral("database not open");
        return false;
    }
    char *err = nullptr;
    const int rc = sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(err ? err : sqlite3_errmsg(h));
    sqlite3_free(err);
    return rc == SQLITE_OK;
}
