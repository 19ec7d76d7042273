#pragma once

#include "support/TempDataDir.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

// A fresh copy of the built seed database (every table, the settings rows, the area
// tables) in a temporary data folder, open as the default connection with the SQL
// functions registered. Closes the connection and removes the folder on destruction;
// queries and models on the connection must be gone by then.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    bool isOpen() const;               // false when the seed was missing or did not open
    QString error() const { return m_error; }
    QSqlDatabase db() const;           // the default connection
    QString file() const;              // vrq.db in the data folder
    const TempDataDir &dataDir() const { return m_dir; }
    // Runs one statement (or a script of several) and fails the current test on error.
    bool exec(const QString &sql);

    // One statement on the default connection with its values bound in order ("?");
    // a statement that fails ends the test program, since nothing after it would mean much.
    static void run(const QString &sql, const QVariantList &binds = {});
    // The first column of the first row; an invalid value (with a warning) when the
    // statement fails or gives no row.
    static QVariant value(const QString &sql, const QVariantList &binds = {});
    // The row id of the first trades row (by id) with this order number; -1 when there is none.
    static qint64 orderRow(const QString &tid);
    // Test data: a column "tid" with an empty and a repeated order number, the two ways imports
    // store several orders under one number.
    static void sharedOrderNumbers(const QString &repeated = QStringLiteral("E1"));

    // A database file of its own (the seed's copy at file) grown past the size whose every opening
    // runs SQLite's quick check, by print-log rows; false when it cannot be made.
    static bool makeLargeFile(const QString &file);
    // One leaf page of table in file (not open in this process, or open without a cached copy of
    // the page) overwritten with a page type no page has, as a disk fault leaves it. False when
    // the table has no leaf page or the file cannot be written.
    static bool damageLeafPage(const QString &file, const QString &table);

private:
    TempDataDir m_dir;
    QString m_error;
};
