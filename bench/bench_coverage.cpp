// Storing delivery coverage: three coverage files of 3,000 lines each (GBK, CR LF, "<br>" in the
// texts) stored by CoverageSync's store tick, tick after tick until the sync completes, on a fresh
// copy of the seed database. The files lie in the data folder already, so the download tick finds
// nothing to fetch; the time probe goes to a loopback server before the clock starts.
// Baseline, in the same run on another fresh copy: the same rows (parsed beforehand, not timed)
// inserted with one prepared, bound statement in one transaction. Each figure is the median of
// three alternating rounds; both databases must hold the same rows.
//
// Exit 1 when storing takes more than --limit (3) times the baseline.
// Run by hand: bench_coverage [--lines N] [--limit X] [--quick]

#include "BenchRun.h"
#include "BenchDatabase.h"
#include "BenchTiming.h"
#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/data/Database.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "detail/CoverageSync.h"
#include "support/FakeMakerServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualStepTimer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using bench::Clock;
using bench::msSince;

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_coverage: %s\n", qPrintable(what));
    std::exit(2);
}

class SilentPrompts final : public Prompts
{
public:
    void notice(const QString &text, const QString &) override { shown << text; }
    bool yesNo(const QString &, const QString &) override { return false; }
    QStringList shown;
};

const QStringList Codes = {QStringLiteral("YTO"), QStringLiteral("STO"), QStringLiteral("ZTO")};

// The lines of one company's file: district ids 100000 upwards.
QStringList fileLines(const QString &code, int lines)
{
    QStringList out;
    out.reserve(lines);
    for (int n = 0; n < lines; ++n)
        out << QStringLiteral("\"%1\",\"%2\",\"%3区全境派送<br>乡镇网点自提<br>村级代收点\",\"%3区偏远山区不派送\"")
                   .arg(100000 + n)
                   .arg(code)
                   .arg(n);
    return out;
}


QStringList storedRows()
{
    QSqlQuery q;
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select area_id, code, cover, uncover, num from kdarea order by code, area_id")))
        fail(q.lastError().text());
    QStringList out;
    while (q.next())
        out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toString(), q.value(4).toString()}
                   .join(QLatin1Char('|'));
    return out;
}

double storeRun(int lines, QStringList *rows)
{
    const auto dir = bench::freshDatabase();
    QStringEncoder gbk("GBK");
    for (const QString &code : Codes) {
        QFile f(Paths::file(code + QStringLiteral(".txt")));
        if (!f.open(QIODevice::WriteOnly))
            fail(f.fileName() + QStringLiteral(": ") + f.errorString());
        f.write(gbk.encode(fileLines(code, lines).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    HttpClient client;
    SilentPrompts prompts;
    ManualStepTimer timer1, timer2;
    CoverageSync sync(client, client, prompts, timer1, timer2, nullptr);
    sync.start(Codes, CoverageSync::AllCompanies);
    if (!timer1.fire() || timer1.isActive() || !timer2.isActive())
        fail(QStringLiteral("the sync did not start: ") + prompts.shown.join(QLatin1Char(' ')));

    const auto start = Clock::now();
    if (timer2.runOut(1000000) < 0)
        fail(QStringLiteral("the store tick never completed"));
    const double ms = msSince(start);
    if (prompts.shown.size() != 1)
        fail(QStringLiteral("unexpected messages: ") + prompts.shown.join(QLatin1Char(' ')));
    *rows = storedRows();
    Database::close();
    return ms;
}

double baselineRun(int lines, QStringList *rows)
{
    const auto dir = bench::freshDatabase();
    std::vector<QStringList> records;
    for (const QString &code : Codes)
        for (const QString &line : fileLines(code, lines))
            records.push_back(CoverageSync::record(line));

    const auto start = Clock::now();
    {
        QSqlDatabase db = QSqlDatabase::database();
        if (!db.transaction())
            fail(db.lastError().text());
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("insert into kdarea (area_id, code, cover, uncover, num) values (?,?,?,?,0)"));
        for (const QStringList &r : records) {
            for (const QString &v : r)
                insert.addBindValue(v);
            if (!insert.exec())
                fail(insert.lastError().text());
        }
        if (!db.commit())
            fail(db.lastError().text());
    }
    const double ms = msSince(start);
    *rows = storedRows();
    Database::close();
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("lines"), QStringLiteral("lines per coverage file"), QStringLiteral("n"),
                      QStringLiteral("3000")});
    parser.addOption({QStringLiteral("limit"), QStringLiteral("largest ratio to the baseline"), QStringLiteral("x"),
                      QStringLiteral("3")});
    parser.addOption(bench::quickOption());
    parser.process(app);
    const bool quick = parser.isSet(QStringLiteral("quick"));
    const int lines = quick && !parser.isSet(QStringLiteral("lines")) ? 200 : parser.value(QStringLiteral("lines")).toInt();
    const double limit = parser.value(QStringLiteral("limit")).toDouble();
    if (lines < 1 || limit <= 0)
        fail(QStringLiteral("bad --lines or --limit"));

    LoopbackHttpServer http;
    QTemporaryDir served;
    FakeMakerServer maker(http, served.path());
    maker.publish(QStringLiteral("api/time.php"), "2026-12-14 12:00:00");
    Endpoints::set(Endpoints::MakerServer, maker.host());

    std::vector<double> stores, baselines;
    QStringList stored, raw;
    for (int round = 0; round < (quick ? 1 : 3); ++round) {
        stores.push_back(storeRun(lines, &stored));
        baselines.push_back(baselineRun(lines, &raw));
    }
    if (stored != raw || stored.size() != lines * Codes.size())
        fail(QStringLiteral("the store tick and the baseline stored different rows (%1 against %2)")
                 .arg(stored.size())
                 .arg(raw.size()));

    const double store = median(stores);
    const double baseline = median(baselines);
    const double ratio = store / baseline;
    std::printf("coverage: %d files x %d lines\n", int(Codes.size()), lines);
    std::printf("store tick:            %9.1f ms\n", store);
    std::printf("baseline (one insert): %9.1f ms\n", baseline);
    std::printf("ratio:                 %9.2f (limit %.2f)\n", ratio, limit);
    if (ratio > limit)
        std::printf("storing takes more than %.2f x the baseline\n", limit);
    return bench::limitStatus(ratio <= limit, quick);
}
