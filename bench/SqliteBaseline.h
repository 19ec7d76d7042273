/*
 * Stores parsed reply pages into the data folder's database through the sqlite3 C API, with no Qt
 * SQL layer in between. storeWithSqlite opens the file and builds one insert for trades and one
 * for tradelist from fixed leading columns plus ReplyPage's column lists. It then steps the first
 * once per trade and the second once per kept line. bindFields binds each read field as an
 * integer, double or UTF-16 text, chosen by column name. check and sqliteFail end the process with
 * status 2 on any unexpected result code. The file is opened read-write without create, so the
 * database and its tables must already exist.
 */
#pragma once

// The storing baseline shared by the download benchmarks: the read pages' orders and their
// stored lines inserted into the data folder's database with one prepared sqlite3 statement
// per table, the same columns and values as OrderStore writes.

#include "core/Paths.h"
#include "sync/ReplyPage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

// The single error exit for this header; status 2 matches the other benchmark setup failures.
[[noreturn]] inline void sqliteFail(const char *what)
{
    std::fprintf(stderr, "sqlite baseline: %s\n", what);
    std::exit(2);
}

// Most calls expect SQLITE_OK; sqlite3_step calls pass SQLITE_DONE as the expected code.
inline void check(sqlite3 *db, int rc, int expected = SQLITE_OK)
{
    if (rc != expected)
        sqliteFail(sqlite3_errmsg(db));
}

// The length is in bytes, twice the UTF-16 code units. SQLITE_TRANSIENT makes sqlite copy the
// text, which matters because callers often pass a temporary QString that is gone before the step.
inline void bindText(sqlite3_stmt *stmt, int at, const QString &text)
{
    sqlite3_bind_text16(stmt, at, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

// The same columns as the store writes, every value bound from the read fields.
inline void bindFields(sqlite3_stmt *stmt, int at, const ReplyPage::Fields &fields, const QStringList &columns)
{
    // The position advances once per column from at, so the columns fill consecutive placeholders
    // after the fixed leading ones.
    for (const QString &column : columns) {
        const QString v = ReplyPage::value(fields, column);
        // The type is chosen by column name: num as an integer, the four money columns as doubles,
        // has_buyer_message as 1 only for the exact text "true", and everything else as text.
        // Unparsable numbers bind as 0.
        if (column == QLatin1String("num"))
            sqlite3_bind_int64(stmt, at++, v.toLongLong());
        else if (column == QLatin1String("total_fee") || column == QLatin1String("post_fee")
                 || column == QLatin1String("payment") || column == QLatin1String("price"))
            sqlite3_bind_double(stmt, at++, v.toDouble());
        else if (column == QLatin1String("has_buyer_message"))
            sqlite3_bind_int(stmt, at++, v == QLatin1String("true"));
        else
            bindText(stmt, at++, v);
    }
}

// Plain sqlite3 inserts of the same rows, in one transaction or one a page; journalMode, when
// set, is applied first.
inline void storeWithSqlite(const QList<ReplyPage::ParsedPage> &pages, bool perPage, const QString &journalMode = {})
{
    sqlite3 *db = nullptr;
    // The file is opened without SQLITE_OPEN_CREATE, so a missing file fails here instead of
    // silently creating an empty database.
    if (sqlite3_open_v2(Paths::dbFile().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        sqliteFail("cannot open the baseline database");
    if (!journalMode.isEmpty())
        check(db,
              sqlite3_exec(db, ("pragma journal_mode=" + journalMode.toUtf8()).constData(), nullptr, nullptr, nullptr));
    const QStringList tradeColumns = ReplyPage::tradeColumns(ReplyPage::Kind::Trades);
    const QStringList lineColumns = ReplyPage::lineColumns();
    // Returns n question marks joined by commas; marks(3), for example, gives "?,?,?".
    auto marks = [](qsizetype n) { return QStringLiteral("?,").repeated(n - 1) + QLatin1Char('?'); };
    // Six fixed leading columns, bound at positions 1 to 6 in the loop, come before the read trade
    // columns. The placeholder count is therefore 6 plus their number.
    const QByteArray tradeSql = (QStringLiteral("insert into trades (printmoudle,prnum,area_id,builder,intime,refuse,")
                                 + tradeColumns.join(QLatin1Char(',')) + QStringLiteral(") values (")
                                 + marks(6 + tradeColumns.size()) + QLatin1Char(')'))
                                    .toUtf8();
    // Lines have seven fixed leading columns, bound at positions 1 to 7, followed by the read line
    // columns from position 8.
    const QByteArray lineSql = (QStringLiteral("insert into tradelist (builder,tid,seller_nick,buyer_nick,pay_time,"
                                               "refuse,rstatus,")
                                + lineColumns.join(QLatin1Char(',')) + QStringLiteral(") values (")
                                + marks(7 + lineColumns.size()) + QLatin1Char(')'))
                                   .toUtf8();
    sqlite3_stmt *trade = nullptr, *line = nullptr;
    check(db, sqlite3_prepare_v2(db, tradeSql.constData(), -1, &trade, nullptr));
    check(db, sqlite3_prepare_v2(db, lineSql.constData(), -1, &line, nullptr));
    const QString intime = QStringLiteral("2024-05-20 12:00:00");
    // One transaction spans all pages. When perPage is set, the open transaction is committed and
    // a new one begun before every page after the first, so each page gets its own.
    check(db, sqlite3_exec(db, "begin", nullptr, nullptr, nullptr));
    for (const ReplyPage::ParsedPage &page : pages) {
        // Pages are compared by address, so the commit is skipped only for the list's first
        // element.
        if (perPage && &page != &pages.first()) {
            check(db, sqlite3_exec(db, "commit", nullptr, nullptr, nullptr));
            check(db, sqlite3_exec(db, "begin", nullptr, nullptr, nullptr));
        }
        for (const ReplyPage::Trade &t : page.trades) {
            // The leading trade columns get the same fixed values for every trade.
            bindText(trade, 1, QString());
            bindText(trade, 2, QString());
            bindText(trade, 3, QStringLiteral("888888"));
            bindText(trade, 4, QStringLiteral("admin"));
            bindText(trade, 5, intime);
            sqlite3_bind_int(trade, 6, 0);
            bindFields(trade, 7, t.fields, tradeColumns);
            check(db, sqlite3_step(trade), SQLITE_DONE);
            // Reset lets the statement be stepped again; every binding is replaced on the next
            // use.
            sqlite3_reset(trade);
            for (const ReplyPage::Fields &l : t.lines) {
                // Lines whose title has two characters or fewer are not stored at all.
                if (ReplyPage::value(l, u"title").size() <= 2)
                    continue;
                bindText(line, 1, QStringLiteral("admin"));
                // tid, shop, buyer and pay time come from the line's trade, not from the line's
                // own fields.
                bindText(line, 2, t.value(u"tid"));
                bindText(line, 3, t.value(u"seller_nick"));
                bindText(line, 4, t.value(u"buyer_nick"));
                bindText(line, 5, t.value(u"pay_time"));
                sqlite3_bind_int(line, 6, 0);
                bindText(line, 7, QString());
                bindFields(line, 8, l, lineColumns);
                check(db, sqlite3_step(line), SQLITE_DONE);
                sqlite3_reset(line);
            }
        }
    }
    // The last open transaction is committed before both statements are finalized and the
    // connection closed.
    check(db, sqlite3_exec(db, "commit", nullptr, nullptr, nullptr));
    sqlite3_finalize(trade);
    sqlite3_finalize(line);
    sqlite3_close(db);
}

} // namespace bench
