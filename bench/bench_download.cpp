// The order download against the fake gateway: 5,000 paid orders of one shop (100 pages of 50,
// about two lines each, all inside the download window's default seven days, each with a
// receiver, open refund requests on 2 in 100), on fresh copies of the seed database, the seller answering No to every question.
// Three figures, each the median of nine alternating rounds:
//   - fetch: the 100 signed page addresses fetched one after another with uweb::download on one
//     client (the fake renders each page on request);
//   - store: the 100 pages, already in memory, read and stored by the download's own reading
//     and storing code, no network; its baseline: the same orders and lines inserted with one
//     prepared sqlite3 statement per table in one transaction;
//   - full: OrderDownload::run from the start to its closing message (no memo sync after it).
// Fetching and storing overlap in the download, so full must stay within --overlap (1.3) times
// the larger of fetch and store, and store within --limit (3) times its baseline. Each ratio is
// taken within a round and the median of the rounds' ratios is held to its limit: figures a
// second apart share the machine's load and disk, which on a shared machine drift between
// rounds by more than the overlap limit allows.
//
// Exit 1 above either limit, or when a database does not hold exactly the orders and their lines.
// Run by hand: bench_download [--orders N] [--overlap X] [--limit X] [--quick]

#include "core/Paths.h"
#include "core/data/Database.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/uweb/Download.h"
#include "core/uweb/Top.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/SampleOrders.h"
#include "support/ScriptedPrompts.h"
#include "support/TradeFixture.h"
#include "sync/OrderDownload.h"
#include "sync/OrderStore.h"
#include "sync/ReplyPage.h"

#include "BenchDatabase.h"
#include "BenchRun.h"
#include "BenchTiming.h"
#include "SqliteBaseline.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_download: %s\n", qPrintable(what));
    std::exit(2);
}

// The database holds each order once with its stored lines.
bool holdsAll(qint64 orders, qint64 lines)
{
    return bench::countOf(QStringLiteral("select count(*) from trades")) == orders
           && bench::countOf(QStringLiteral("select count(distinct tid) from trades")) == orders
           && bench::countOf(QStringLiteral("select count(*) from tradelist")) == lines
           && bench::countOf(QStringLiteral("select count(distinct oid) from tradelist")) == lines;
}

// The download window's default filter: the last seven days, paid orders.
DownloadFilter defaultFilter()
{
    const QDate today = QDate::currentDate();
    DownloadFilter filter;
    filter.start = QDateTime(today.addDays(-7), QTime(0, 0, 1));
    filter.end = QDateTime(today, QTime(23, 59, 59));
    filter.status = 1;
    return filter;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption ordersOption(QStringLiteral("orders"), QStringLiteral("Number of orders."), QStringLiteral("N"),
                                    QStringLiteral("5000"));
    QCommandLineOption overlapOption(QStringLiteral("overlap"),
                                     QStringLiteral("Largest full / max(fetch, store) ratio."), QStringLiteral("X"),
                                     QStringLiteral("1.3"));
    QCommandLineOption limitOption(QStringLiteral("limit"), QStringLiteral("Largest store / baseline ratio."),
                                   QStringLiteral("X"), QStringLiteral("3.0"));
    parser.addOption(ordersOption);
    parser.addOption(overlapOption);
    parser.addOption(limitOption);
    parser.addOption(bench::quickOption());
    parser.process(app);
    const bool quick = parser.isSet(QStringLiteral("quick"));
    const int orders = quick && !parser.isSet(ordersOption) ? 500 : qMax(100, parser.value(ordersOption).toInt());
    const double overlapLimit = parser.value(overlapOption).toDouble();
    const double storeLimit = parser.value(limitOption).toDouble();

    // The sample's districts come from the seed's area table.
    std::unique_ptr<QTemporaryDir> dir = bench::freshDatabase();
    SampleOrders::Options options;
    options.seed = 4801;
    options.orders = orders;
    options.spanDays = 6;
    options.paidPercent = 100;
    options.withoutReceiverName = false;
    // A shop with open refund requests on 2 in 100 orders (the sample's usual mix has 20 in 100):
    // the refund refresh ends before the first page is stored, so its length adds to the download
    // whole rather than overlapping.
    options.refundsEvery = 100;
    options.areas = QSqlDatabase::database();
    const SampleOrders sample(options);
    options.areas = QSqlDatabase(); // the connection is closed and replaced below
    qint64 lines = 0;
    for (const SampleTrade &t : sample.trades())
        for (const SampleLine &l : t.lines)
            lines += l.title.size() > 2;

    LoopbackHttpServer server;
    FakeTopGateway gateway(server);
    gateway.serveOrders(sample);
    Endpoints::set(Endpoints::TopGateway, gateway.url());
    uweb::topappkey = QStringLiteral("12345678"); // the fake's default credentials
    uweb::topsecret = QStringLiteral("secret");
    uweb::topsession = sample.shops().first().session;

    const DownloadFilter filter = defaultFilter();
    const uweb::TopParams first = OrderDownload::params(filter, QDateTime::currentDateTime());
    const int pages = (orders + OrderDownload::pageSize - 1) / OrderDownload::pageSize;
    QStringList urls{uweb::topurl(first)};
    for (int p = 2; p <= pages; ++p) {
        uweb::TopParams call = first;
        call.append({QStringLiteral("page_no"), QString::number(p)});
        urls << uweb::topurl(call);
    }

    // The pages as the gateway sends them, for the store figure.
    std::vector<QByteArray> bodies;
    const auto fetchAll = [&](bool keep) {
        HttpClient client(30000);
        client.setFollowRedirects(true);
        const QString file = Paths::file(QStringLiteral("page.xml"));
        for (const QString &url : std::as_const(urls)) {
            if (!uweb::download(client, url, file))
                fail(QStringLiteral("a page could not be fetched from the fake"));
            if (keep) {
                QFile in(file);
                if (!in.open(QIODevice::ReadOnly))
                    fail(QStringLiteral("a fetched page could not be read"));
                bodies.push_back(in.readAll());
            }
        }
    };
    fetchAll(true);
    QList<ReplyPage::ParsedPage> parsed;
    for (const QByteArray &body : bodies)
        parsed << ReplyPage::read(ReplyPage::Kind::Trades, body);

    std::vector<double> fetch, store, baseline, full;
    bool whole = true;
    for (int round = 0; round < (quick ? 1 : 9); ++round) {
        dir = bench::freshDatabase();
        auto start = bench::Clock::now();
        fetchAll(false);
        fetch.push_back(bench::msSince(start));

        dir = bench::freshDatabase();
        {
            ScriptedPrompts prompts;
            OrderDownload download(prompts);
            start = bench::Clock::now();
            OrderStore orderStore(OrderStore::Mode::Paid, prompts);
            const OrderDownload::Stored stored = download.storePages(
                orderStore, bodies.front(), pages,
                [&](int page) { return std::optional<QByteArray>(bodies.at(size_t(page - 1))); }, filter);
            store.push_back(bench::msSince(start));
            whole = whole && stored.incomplete.isEmpty() && stored.leftOut.isEmpty() && holdsAll(orders, lines);
        }

        dir = bench::freshDatabase();
        Database::close(); // the baseline has the file to itself
        start = bench::Clock::now();
        bench::storeWithSqlite(parsed, false);
        baseline.push_back(bench::msSince(start));

        dir = bench::freshDatabase();
        {
            ScriptedPrompts prompts; // No: the stored orders are kept
            OrderDownload download(prompts);
            start = bench::Clock::now();
            const OrderDownload::Result result = download.run(filter);
            full.push_back(bench::msSince(start));
            whole = whole && result.ran && result.incomplete.isEmpty() && holdsAll(orders, lines);
        }
    }
    Database::close();
    Endpoints::clearOverrides();

    const double f = bench::median(fetch), s = bench::median(store), b = bench::median(baseline), d = bench::median(full);
    std::vector<double> overlaps, storeRatios;
    for (size_t i = 0; i < full.size(); ++i) {
        overlaps.push_back(full[i] / std::max(fetch[i], store[i]));
        storeRatios.push_back(store[i] / baseline[i]);
    }
    const double overlap = bench::median(overlaps), storeRatio = bench::median(storeRatios);
    std::printf("orders: %d in %d pages of %d, %lld lines\n", orders, pages, OrderDownload::pageSize, lines);
    std::printf("fetch (uweb::download, one client):     %8.1f ms\n", f);
    std::printf("store (read + store, in memory):        %8.1f ms\n", s);
    std::printf("baseline (sqlite3, one transaction):    %8.1f ms\n", b);
    std::printf("full (OrderDownload::run):              %8.1f ms\n", d);
    for (size_t i = 0; i < full.size(); ++i)
        std::printf("round %zu: full / max(fetch, store) %.2f, store / baseline %.2f\n", i + 1, overlaps[i],
                    storeRatios[i]);
    std::printf("full / max(fetch, store): %.2f (limit %.2f)\n", overlap, overlapLimit);
    std::printf("store / baseline: %.2f (limit %.2f)\n", storeRatio, storeLimit);
    if (!whole) {
        std::printf("FAIL: a database does not hold every order once with its lines\n");
        return 2;
    }
    return bench::limitStatus(overlap <= overlapLimit && storeRatio <= storeLimit, quick);
}
