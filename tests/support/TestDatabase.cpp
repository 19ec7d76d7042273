/*
 * Wraps the program's Database for tests. The constructor installs the seed file at
 * Paths::dbFile() and opens the default connection; the destructor closes it. Statement helpers on
 * the default connection fail in three ways: exec fails the current test, run ends the program,
 * value warns and returns null. makeLargeFile and damageLeafPage use their own named connections,
 * closed before they return, so the default connection is left as it was.
 */
#include "support/TestDatabase.h"

#include "core/data/Database.h"
#include "core/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

TestDatabase::TestDatabase()
{
    // Failure is only warned about; callers check isOpen().
    if (!Database::installSeed(Paths::dbFile(), &m_error) || !Database::open(&m_error))
        qWarning("TestDatabase: %s", qPrintable(m_error));
}

TestDatabase::~TestDatabase() { Database::close(); }

bool TestDatabase::isOpen() const { return Database::isOpen(); }

QSqlDatabase TestDatabase::db() const { return QSqlDatabase::database(); }

QString TestDatabase::file() const { return Paths::dbFile(); }

bool TestDatabase::exec(const QString &sql)
{
    QString error;
    if (Database::execScript(db(), sql, &error))
        return true;
    // qFail records the failure but does not stop the test, so callers return on false.
    QTest::qFail(qPrintable(QStringLiteral("SQL failed: %1\n%2").arg(error, sql)), __FILE__, __LINE__);
    return false;
}

void TestDatabase::run(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q;
    // Binds are added even if prepare failed; either failure ends the program with the SQL and its
    // error.
    bool ok = q.prepare(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!ok || !q.exec())
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

QVariant TestDatabase::value(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q;
    bool ok = q.prepare(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!ok || !q.exec()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return QVariant();
    }
    // First column of the first row; no rows gives a null value, as a failed query does.
    return q.next() ? q.value(0) : QVariant();
}

qint64 TestDatabase::orderRow(const QString &tid)
{
    // min() over no rows is NULL, so an unknown tid gives -1.
    const QVariant id = value(QStringLiteral("select min(id) from trades where tid=?"), {tid});
    return id.isNull() ? -1 : id.toLongLong();
}

void TestDatabase::sharedOrderNumbers(const QString &repeated)
{
    // Data rows for a data-driven test: one empty order number, one repeated.
    QTest::addColumn<QString>("tid");
    QTest::newRow("empty") << QStringLiteral(""); // not a null text: that would bind as NULL
    QTest::newRow("repeated") << repeated;
}

bool TestDatabase::makeLargeFile(const QString &file)
{
    if (!Database::installSeed(file))
        return false;
    const QString name = QStringLiteral("large_file");
    bool ok = Database::openConnection(name, file);
    if (ok) {
        QSqlQuery q(QSqlDatabase::database(name, false));
        // 6000 rows with an 800-character address come to about 4.8 MB of text, enough with page
        // overhead to pass the 5 MiB check below.
        ok = q.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000)"
                                   " insert into tradeslog (tid, receiver_address, intime) select 'L' || i,"
                                   " printf('%.800c', 'x'), datetime('now') from n"));
    }
    // Closed even when opening failed.
    Database::closeConnection(name);
    return ok && QFileInfo(file).size() > 5 * 1024 * 1024;
}

bool TestDatabase::damageLeafPage(const QString &file, const QString &table)
{
    const QString name = QStringLiteral("damage_page");
    qint64 page = 0, size = 0;
    if (Database::openConnection(name, file)) {
        QSqlQuery q(QSqlDatabase::database(name, false));
        // dbstat reports the table's highest-numbered leaf page; both queries leave page or size
        // at 0 on failure, and the return below then fails.
        q.prepare(QStringLiteral("select pageno from dbstat where name=? and pagetype='leaf' order by pageno desc limit 1"));
        q.addBindValue(table);
        if (q.exec() && q.next())
            page = q.value(0).toLongLong();
        if (q.exec(QStringLiteral("pragma page_size")) && q.next())
            size = q.value(0).toLongLong();
    }
    Database::closeConnection(name);
    QFile f(file);
    // Pages are numbered from 1, so page n starts at (n - 1) * page_size; page 1 is skipped
    // because it begins with the file header. One byte at the page's start is overwritten.
    return page > 1 && size > 0 && f.open(QIODevice::ReadWrite) && f.seek((page - 1) * size) && f.write("\x11", 1) == 1;
}
