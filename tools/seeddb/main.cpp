// vantorel_seeddb OUTPUT SCRIPT...
//
// Builds the seed database: runs the SQL scripts in order on a new SQLite file, then
// creates the print log tradeslog from the stored definition of trades, so the two
// tables always have the same columns in the same order. The file is written beside
// OUTPUT and renamed over it only when everything succeeded.

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>

namespace {
void fail(const QString &message)
{
    std::fprintf(stderr, "seeddb: %s\n", qPrintable(message));
}

bool exec(sqlite3 *db, const QByteArray &sql, const QString &what)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        fail(what + QStringLiteral(": ") + QString::fromUtf8(err ? err : "unknown error"));
        sqlite3_free(err);
        return false;
    }
    return true;
}

QString singleText(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

// tradeslog = trades' definition with a plain integer id (copies keep the order's id,
// and one order may be logged more than once).
bool createPrintLog(sqlite3 *db)
{
    QString sql = singleText(db, "SELECT sql FROM sqlite_master WHERE type='table' AND name='trades'");
    static const QRegularExpression head(QStringLiteral("^CREATE TABLE trades\\b"));
    static const QRegularExpression key(
        QStringLiteral("\\bid INTEGER PRIMARY KEY AUTOINCREMENT\\b"));
    if (!sql.contains(head) || sql.count(key) != 1) {
        fail(QStringLiteral("trades must be created as \"CREATE TABLE trades (id INTEGER PRIMARY "
                            "KEY AUTOINCREMENT, ...\""));
        return false;
    }
    sql.replace(head, QStringLiteral("CREATE TABLE tradeslog"));
    sql.replace(key, QStringLiteral("id INTEGER"));
    return exec(db, sql.toUtf8(), QStringLiteral("tradeslog"))
           && exec(db,
                   "CREATE INDEX tradeslog_tid ON tradeslog (tid);"
                   "CREATE INDEX tradeslog_intime ON tradeslog (intime);"
                   // the order check's newest print per buyer
                   "CREATE INDEX tradeslog_buyer_printtime ON tradeslog (buyer_nick, printtime);",
                   QStringLiteral("tradeslog indexes"));
}

bool build(const QString &out, const QStringList &scripts)
{
    QFile::remove(out);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(out).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        fail(out + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        return false;
    }
    bool ok = exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;",
                   QStringLiteral("start"));
    for (const QString &script : scripts) {
        if (!ok)
            break;
        QFile f(script);
        if (!f.open(QIODevice::ReadOnly)) {
            fail(script + QStringLiteral(": ") + f.errorString());
            ok = false;
            break;
        }
        ok = exec(db, f.readAll(), script);
    }
    ok = ok && createPrintLog(db) && exec(db, "PRAGMA user_version=1; COMMIT;", QStringLiteral("commit"))
         && exec(db, "VACUUM;", QStringLiteral("vacuum"));
    if (ok && singleText(db, "PRAGMA integrity_check") != QLatin1String("ok")) {
        fail(QStringLiteral("integrity check failed"));
        ok = false;
    }
    sqlite3_close(db);
    return ok;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        fail(QStringLiteral("usage: vantorel_seeddb OUTPUT SCRIPT..."));
        return 2;
    }
    const QString out = args.takeFirst();
    const QString tmp = out + QStringLiteral(".part");
    if (!build(tmp, args)) {
        QFile::remove(tmp);
        return 1;
    }
    QFile::remove(out);
    if (!QFile::rename(tmp, out)) {
        fail(QStringLiteral("cannot write ") + out);
        QFile::remove(tmp);
        return 1;
    }
    return 0;
}
