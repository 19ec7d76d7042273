#pragma once

// Fresh seed databases for the benchmarks that store downloaded orders.

#include "core/Paths.h"
#include "core/data/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace bench {

// A new data folder with the seed database, open as the program's connection (the previous
// one is closed); journalMode, when set, is applied to it. Exits 2 when it cannot be made.
inline std::unique_ptr<QTemporaryDir> freshDatabase(const QString &journalMode = {})
{
    Database::close();
    auto dir = std::make_unique<QTemporaryDir>();
    Paths::setDataDir(dir->path());
    QString error;
    if (!Database::open(&error)) {
        std::fprintf(stderr, "fresh database: %s\n", qPrintable(error));
        std::exit(2);
    }
    QSqlQuery mode;
    if (!journalMode.isEmpty() && !mode.exec(QStringLiteral("pragma journal_mode=") + journalMode)) {
        std::fprintf(stderr, "fresh database: %s\n", qPrintable(mode.lastError().text()));
        std::exit(2);
    }
    return dir;
}

// The first value of a query on the program's connection; -1 without a row.
inline qint64 countOf(const QString &sql)
{
    QSqlQuery q(sql);
    return q.next() ? q.value(0).toLongLong() : -1;
}

} // namespace bench
