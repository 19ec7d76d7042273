#include "support/TestDatabase.h"

#include "core/data/Database.h"
#include "core/Paths.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

TestDatabase::TestDatabase()
{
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
    QTest::qFail(qPrintable(QStringLiteral("SQL failed: %1\n%2").arg(error, sql)), __FILE__, __LINE__);
    return false;
}

void TestDatabase::run(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q;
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
    return q.next() ? q.value(0) : QVariant();
}

qint64 TestDatabase::orderRow(const QString &tid)
{
    const QVariant id = value(QStringLiteral("select min(id) from trades where tid=?"), {tid});
    return id.isNull() ? -1 : id.toLongLong();
}

void TestDatabase::sharedOrderNumbers(const QString &repeated)
{
    QTest::addColumn<QString>("tid");
    QTest::newRow("empty") << QStringLiteral(""); // not a null text: that would bind as NULL
    QTest::newRow("repeated") << repeated;
}
