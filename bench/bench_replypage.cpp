// Reading the download's reply pages: pages of 100 sample orders read by ReplyPage, against
// the floor of any XML reading, a bare QXmlStreamReader pass that visits every token of the
// same bytes. Exits 1 when reading costs more than --limit times that pass.
// Run by hand: bench_replypage [--reads N] [--limit X] [--quick]

#include "BenchRun.h"
#include "support/FakeTopGateway.h"
#include "support/SampleOrders.h"
#include "sync/ReplyPage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// The fields the download asks for: the order's columns and, per line, "orders." + column.
QStringList downloadFields()
{
    QStringList fields = ReplyPage::tradeColumns(ReplyPage::Kind::Trades);
    for (const QString &column : ReplyPage::lineColumns())
        fields << QStringLiteral("orders.") + column;
    return fields;
}

// Every token visited and every text touched, so that nothing is optimised away.
qint64 tokenPass(const QByteArray &page)
{
    qint64 sink = 0;
    QXmlStreamReader xml(page);
    while (!xml.atEnd()) {
        xml.readNext();
        sink += xml.name().size() + xml.text().size();
    }
    return sink;
}

qint64 replyPageRead(const QByteArray &page, const RewriteList &rewrite)
{
    const ReplyPage::ParsedPage parsed = ReplyPage::read(ReplyPage::Kind::Trades, page, rewrite);
    qint64 sink = parsed.trades.size();
    for (const ReplyPage::Trade &t : parsed.trades)
        sink += t.fields.size() + t.lines.size();
    return sink;
}

template <typename F> double msPerRead(const QList<QByteArray> &pages, int reads, F &&read, qint64 &sink)
{
    const auto start = Clock::now();
    for (int i = 0; i < reads; ++i)
        sink += read(pages.at(i % pages.size()));
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / reads;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("reads"), QStringLiteral("Pages read per figure."), QStringLiteral("n"),
                      QStringLiteral("300")});
    parser.addOption({QStringLiteral("limit"), QStringLiteral("Highest accepted ratio to the token pass."),
                      QStringLiteral("x"), QStringLiteral("3")});
    parser.addOption(bench::quickOption());
    parser.process(app);
    const bool quick = parser.isSet(QStringLiteral("quick"));
    const int reads = quick && !parser.isSet(QStringLiteral("reads")) ? 20 : qMax(10, parser.value(QStringLiteral("reads")).toInt());
    const double limit = parser.value(QStringLiteral("limit")).toDouble();

    SampleOrders::Options options;
    options.seed = 3;
    options.orders = 400;
    options.now = QDateTime(QDate(2024, 5, 20), QTime(12, 0, 0));
    const SampleOrders sample(options);
    const QStringList fields = downloadFields();
    QList<QByteArray> pages;
    qsizetype bytes = 0;
    for (qsizetype from = 0; from + 100 <= sample.trades().size(); from += 100) {
        pages << FakeTopGateway::tradesSoldReply(sample.trades().mid(from, 100), int(sample.trades().size()), fields);
        bytes += pages.last().size();
    }
    std::printf("%lld pages of 100 orders, %.0f KiB a page, %d reads per figure\n", qlonglong(pages.size()),
                double(bytes) / pages.size() / 1024.0, reads);

    qint64 sink = 0;
    const RewriteList empty;
    const RewriteList seller(QStringLiteral("(文三)路|$1街,旗舰店|专卖店,\\s+$|"));
    // Every page reads whole: its 100 orders with their fields and lines.
    for (const QByteArray &page : std::as_const(pages))
        for (const RewriteList *list : {&empty, &seller}) {
            const ReplyPage::ParsedPage parsed = ReplyPage::read(ReplyPage::Kind::Trades, page, *list);
            const bool whole = parsed.ok() && parsed.trades.size() == 100
                               && std::all_of(parsed.trades.cbegin(), parsed.trades.cend(), [](const ReplyPage::Trade &t) {
                                      return !t.value(u"tid").isEmpty() && !t.lines.isEmpty();
                                  });
            if (!whole) {
                std::fprintf(stderr, "bench_replypage: a page did not read whole\n");
                return 2;
            }
        }
    // One round first so that allocations and code are warm for every figure.
    msPerRead(pages, int(pages.size()), tokenPass, sink);
    msPerRead(pages, int(pages.size()), [&](const QByteArray &p) { return replyPageRead(p, empty); }, sink);

    const double base = msPerRead(pages, reads, tokenPass, sink);
    const double plain = msPerRead(pages, reads, [&](const QByteArray &p) { return replyPageRead(p, empty); }, sink);
    const double rewritten = msPerRead(pages, reads, [&](const QByteArray &p) { return replyPageRead(p, seller); }, sink);

    const double ratio = plain / base;
    std::printf("token pass (baseline)          %8.3f ms/page\n", base);
    std::printf("ReplyPage::read, empty list    %8.3f ms/page  ratio %.2f  (limit %.2f)\n", plain, ratio, limit);
    std::printf("ReplyPage::read, 3-item list   %8.3f ms/page  ratio %.2f  (not limited)\n", rewritten, rewritten / base);
    std::printf("(checksum %lld)\n", qlonglong(sink));
    if (ratio > limit)
        std::printf("reading a page costs %.2f times the token pass, above %.2f\n", ratio, limit);
    return bench::limitStatus(ratio <= limit, quick);
}
