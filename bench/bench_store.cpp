// Storing the download's pages: N sample orders (pages of 50, all paid, each with a receiver)
// stored by OrderStore, page by page, each page in its own transaction with the stored-order
// check, on a fresh copy of the seed database. Baselines, in the same run and each on its own
// fresh copy: the same orders and their stored lines inserted with one prepared sqlite3
// statement per table, values bound from the same read pages,
//   - in one transaction per page (the same commits as the store: the floor of its durability);
//   - in one transaction for everything (what the engine does at best).
// Each figure is the median of three alternating rounds; reading the pages (ReplyPage) is timed
// apart. Every commit waits for the disk (the database's journal mode, or --journal MODE for
// all three), so the gap between the two baselines is what the per-page commits cost here.
//
// Exit 1 when storing takes more than --limit times the per-page baseline, or when the database
// does not hold every order once with its lines.
// Run by hand: bench_store [--orders N] [--limit X] [--journal MODE]

#include "core/Paths.h"
#include "core/data/Database.h"
#include "support/FakeTopGateway.h"
#include "support/SampleOrders.h"
#include "support/TradeFixture.h"
#include "sync/OrderStore.h"
#include "sync/ReplyPage.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_store: %s\n", qPrintable(what));
    std::exit(2);
}

QString journalMode; // --journal: set on every fresh database

// A fresh data folder with the seed database, open as the program's connection.
std::unique_ptr<QTemporaryDir> freshDatabase()
{
    Database::close();
    auto dir = std::make_unique<QTemporaryDir>();
    Paths::setDataDir(dir->path());
    QString error;
    if (!Database::open(&error))
        fail(error);
    QSqlQuery mode;
    if (!journalMode.isEmpty() && !mode.exec(QStringLiteral("pragma journal_mode=") + journalMode))
        fail(mode.lastError().text());
    return dir;
}

qint64 count(const QString &sql)
{
    QSqlQuery q(sql);
    return q.next() ? q.value(0).toLongLong() : -1;
}

// OrderStore over the read pages; returns the orders stored.
int storeWithOrderStore(const QList<ReplyPage::ParsedPage> &pages)
{
    OrderStore store;
    int stored = 0;
    for (const ReplyPage::ParsedPage &page : pages)
        stored += store.storePage(page).stored;
    return stored;
}

void check(sqlite3 *db, int rc, int expected = SQLITE_OK)
{
    if (rc != expected)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
}

void bindText(sqlite3_stmt *stmt, int at, const QString &text)
{
    sqlite3_bind_text16(stmt, at, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

// The same columns as the store writes, every value bound from the read fields.
void bindFields(sqlite3_stmt *stmt, int at, const ReplyPage::Fields &fields, const QStringList &columns)
{
    for (const QString &column : columns) {
        const QString v = ReplyPage::value(fields, column);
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

// A baseline: plain sqlite3 inserts of the same rows, in one transaction or one a page.
void storeWithSqlite(const QList<ReplyPage::ParsedPage> &pages, bool perPage)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(Paths::dbFile().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot open the baseline database"));
    if (!journalMode.isEmpty())
        check(db,
              sqlite3_exec(db, ("pragma journal_mode=" + journalMode.toUtf8()).constData(), nullptr, nullptr, nullptr));
    const QStringList tradeColumns = ReplyPage::tradeColumns(ReplyPage::Kind::Trades);
    const QStringList lineColumns = ReplyPage::lineColumns();
    auto marks = [](qsizetype n) { return QStringLiteral("?,").repeated(n - 1) + QLatin1Char('?'); };
    const QByteArray tradeSql = (QStringLiteral("insert into trades (printmoudle,prnum,area_id,builder,intime,refuse,")
                                 + tradeColumns.join(QLatin1Char(',')) + QStringLiteral(") values (")
                                 + marks(6 + tradeColumns.size()) + QLatin1Char(')'))
                                    .toUtf8();
    const QByteArray lineSql = (QStringLiteral("insert into tradelist (builder,tid,seller_nick,buyer_nick,pay_time,"
                                               "refuse,rstatus,")
                                + lineColumns.join(QLatin1Char(',')) + QStringLiteral(") values (")
                                + marks(7 + lineColumns.size()) + QLatin1Char(')'))
                                   .toUtf8();
    sqlite3_stmt *trade = nullptr, *line = nullptr;
    check(db, sqlite3_prepare_v2(db, tradeSql.constData(), -1, &trade, nullptr));
    check(db, sqlite3_prepare_v2(db, lineSql.constData(), -1, &line, nullptr));
    const QString intime = QStringLiteral("2024-05-20 12:00:00");
    check(db, sqlite3_exec(db, "begin", nullptr, nullptr, nullptr));
    for (const ReplyPage::ParsedPage &page : pages) {
        if (perPage && &page != &pages.first()) {
            check(db, sqlite3_exec(db, "commit", nullptr, nullptr, nullptr));
            check(db, sqlite3_exec(db, "begin", nullptr, nullptr, nullptr));
        }
        for (const ReplyPage::Trade &t : page.trades) {
            bindText(trade, 1, QString());
            bindText(trade, 2, QString());
            bindText(trade, 3, QStringLiteral("888888"));
            bindText(trade, 4, QStringLiteral("admin"));
            bindText(trade, 5, intime);
            sqlite3_bind_int(trade, 6, 0);
            bindFields(trade, 7, t.fields, tradeColumns);
            check(db, sqlite3_step(trade), SQLITE_DONE);
            sqlite3_reset(trade);
            for (const ReplyPage::Fields &l : t.lines) {
                if (ReplyPage::value(l, u"title").size() <= 2)
                    continue;
                bindText(line, 1, QStringLiteral("admin"));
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
    check(db, sqlite3_exec(db, "commit", nullptr, nullptr, nullptr));
    sqlite3_finalize(trade);
    sqlite3_finalize(line);
    sqlite3_close(db);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("bench_store"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption ordersOption(QStringLiteral("orders"), QStringLiteral("Number of orders."), QStringLiteral("N"),
                                    QStringLiteral("5000"));
    QCommandLineOption limitOption(QStringLiteral("limit"), QStringLiteral("Largest store/per-page baseline ratio."),
                                   QStringLiteral("X"), QStringLiteral("2.0"));
    QCommandLineOption journalOption(QStringLiteral("journal"),
                                     QStringLiteral("Journal mode of every database (WAL, ...)."),
                                     QStringLiteral("MODE"));
    parser.addOption(ordersOption);
    parser.addOption(limitOption);
    parser.addOption(journalOption);
    parser.process(app);
    journalMode = parser.value(journalOption);
    const int orders = qMax(100, parser.value(ordersOption).toInt());
    const double limit = parser.value(limitOption).toDouble();

    // The sample's districts come from the seed's area table.
    std::unique_ptr<QTemporaryDir> dir = freshDatabase();
    SampleOrders::Options options;
    options.seed = 4101;
    options.orders = orders;
    options.paidPercent = 100;
    options.withoutReceiverName = false;
    options.areas = QSqlDatabase::database();
    const SampleOrders sample(options);
    options.areas = QSqlDatabase(); // the connection is closed and replaced below
    const QStringList fields = downloadFieldList();
    QList<QByteArray> bodies;
    qint64 expectedLines = 0;
    for (qsizetype at = 0; at < sample.trades().size(); at += 50) {
        const QList<SampleTrade> page = sample.trades().mid(at, 50);
        bodies << FakeTopGateway::tradesSoldReply(page, orders, fields);
        for (const SampleTrade &t : page)
            for (const SampleLine &l : t.lines)
                expectedLines += l.title.size() > 2;
    }

    QList<ReplyPage::ParsedPage> pages;
    const auto readStart = Clock::now();
    for (const QByteArray &body : std::as_const(bodies))
        pages << ReplyPage::read(ReplyPage::Kind::Trades, body);
    const double readMs = msSince(readStart);

    std::vector<double> store, baseline, perPage;
    bool whole = true;
    for (int round = 0; round < 3; ++round) {
        dir = freshDatabase();
        auto start = Clock::now();
        const int stored = storeWithOrderStore(pages);
        store.push_back(msSince(start));
        whole = whole && stored == orders && count(QStringLiteral("select count(distinct tid) from trades")) == orders
                && count(QStringLiteral("select count(*) from trades")) == orders
                && count(QStringLiteral("select count(*) from tradelist")) == expectedLines;

        for (const bool each : {true, false}) {
            dir = freshDatabase();
            Database::close(); // the baseline has the file to itself
            start = Clock::now();
            storeWithSqlite(pages, each);
            (each ? perPage : baseline).push_back(msSince(start));
        }
    }
    Database::close();

    const double s = median(store), p = median(perPage), b = median(baseline);
    std::printf("orders: %d in %lld pages of 50, %lld lines; journal mode %s\n", orders, qlonglong(pages.size()),
                expectedLines, journalMode.isEmpty() ? "as shipped" : qPrintable(journalMode));
    std::printf("read (ReplyPage, all pages):                  %8.1f ms\n", readMs);
    std::printf("store (OrderStore, a transaction a page):     %8.1f ms\n", s);
    std::printf("baseline (sqlite3, a transaction a page):     %8.1f ms\n", p);
    std::printf("baseline (sqlite3, one transaction):          %8.1f ms\n", b);
    std::printf("store / per-page baseline: %.2f (limit %.2f)\n", s / p, limit);
    std::printf("store / one-transaction baseline: %.2f; read + store / it: %.2f; the %lld commits: %.1f ms\n", s / b,
                (readMs + s) / b, qlonglong(pages.size()), p - b);
    if (!whole) {
        std::printf("FAIL: the database does not hold every order once with its lines\n");
        return 1;
    }
    if (s > limit * p) {
        std::printf("FAIL: storing is slower than %.2f x the per-page baseline\n", limit);
        return 1;
    }
    return 0;
}
