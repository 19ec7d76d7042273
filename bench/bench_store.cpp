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
// Run by hand: bench_store [--orders N] [--limit X] [--journal MODE] [--quick]

#include "core/Paths.h"
#include "core/data/Database.h"
#include "support/FakeTopGateway.h"
#include "support/SampleOrders.h"
#include "support/TradeFixture.h"
#include "sync/OrderStore.h"
#include "sync/ReplyPage.h"

#include "BenchDatabase.h"
#include "BenchRun.h"
#include "BenchTiming.h"
#include "SqliteBaseline.h"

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

QString journalMode; // --journal: set on every fresh database

// OrderStore over the read pages; returns the orders stored.
int storeWithOrderStore(const QList<ReplyPage::ParsedPage> &pages)
{
    OrderStore store;
    int stored = 0;
    for (const ReplyPage::ParsedPage &page : pages)
        stored += store.storePage(page).stored;
    return stored;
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
    parser.addOption(bench::quickOption());
    parser.process(app);
    journalMode = parser.value(journalOption);
    const bool quick = parser.isSet(QStringLiteral("quick"));
    const int orders = quick && !parser.isSet(ordersOption) ? 500 : qMax(100, parser.value(ordersOption).toInt());
    const double limit = parser.value(limitOption).toDouble();

    // The sample's districts come from the seed's area table.
    std::unique_ptr<QTemporaryDir> dir = bench::freshDatabase(journalMode);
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
    for (int round = 0; round < (quick ? 1 : 3); ++round) {
        dir = bench::freshDatabase(journalMode);
        auto start = Clock::now();
        const int stored = storeWithOrderStore(pages);
        store.push_back(msSince(start));
        whole = whole && stored == orders && bench::countOf(QStringLiteral("select count(distinct tid) from trades")) == orders
                && bench::countOf(QStringLiteral("select count(*) from trades")) == orders
                && bench::countOf(QStringLiteral("select count(*) from tradelist")) == expectedLines;

        for (const bool each : {true, false}) {
            dir = bench::freshDatabase(journalMode);
            Database::close(); // the baseline has the file to itself
            start = Clock::now();
            bench::storeWithSqlite(pages, each, journalMode);
            (each ? perPage : baseline).push_back(msSince(start));
        }
    }
    Database::close();

    const double s = bench::median(store), p = bench::median(perPage), b = bench::median(baseline);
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
        return 2;
    }
    if (s > limit * p)
        std::printf("storing is slower than %.2f x the per-page baseline\n", limit);
    return bench::limitStatus(s <= limit * p, quick);
}
