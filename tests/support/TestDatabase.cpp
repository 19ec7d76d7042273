#include "support/TestDatabase.h"

#include "core/Database.h"
#include "core/Paths.h"

#include <QFile>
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
