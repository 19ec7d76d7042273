// The order health check over a busy shop: 20,000 orders (2 lines each) shaped like a real day's
// work: about 10 % in groups of 2-3 orders of one buyer to one address, 1 % of buyers with a
// second address, 0.5 % of addresses shared by two buyers, 1 % open refund requests, 2 % unpaid
// orders, 5 % of buyers with rows in the print log. All six rules on.
//
// Timed: HealthCheck::run on a fresh copy of the data folder's database. Baseline, in the same run
// on another fresh copy: hand-written set-based SQL (window functions and grouped updates) in one
// transaction that gives the same codes, messages and markers on this data. Both results are
// compared row by row; any difference fails the run.
//
// Limits (exit 1 above any): the check < 500 ms and <= 3 x the baseline.
// Run by hand: bench_healthcheck [--orders N] [--quick]

#include "BenchRun.h"
#include "BenchTiming.h"
#include "core/data/Database.h"
#include "core/Paths.h"
#include "desk/HealthCheck.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using bench::Clock;
using bench::msSince;

// Prints the reason on stderr and ends the process with status 2, apart from the status a limit
// check yields, so a broken setup or a failed statement is not mistaken for a slow run.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_healthcheck: %s\n", qPrintable(what));
    std::exit(2);
}

// Runs a prepared query; on failure the message carries the statement text, so the failing insert
// or update can be told apart.
void exec(QSqlQuery &q)
{
    if (!q.exec())
        fail(q.lastQuery() + QStringLiteral(": ") + q.lastError().text());
}

// Runs one unprepared statement on the given connection through a fresh query, failing with the
// SQL text and the driver's error.
void exec(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(sql + QStringLiteral(": ") + q.lastError().text());
}

// The shop's orders, written into the open default connection.
void makeShop(int orders)
{
    // Five province and city pairs; an address number n takes pair n % 5, so addresses cycle
    // through them in order.
    static const char *const provinces[] = {"浙江省", "广东省", "江苏省", "四川省", "北京"};
    static const char *const cities[] = {"杭州市", "深圳市", "南京市", "成都市", "北京市"};
    // A fixed seed makes every run build the same shop, so the check and the baseline, and runs on
    // different machines, see identical rows.
    std::mt19937 rng(20261214);
    // Draws one uniform number in [0, 1) per call; each call advances the shared generator, so the
    // order of the chance() calls below fixes the shop's shape.
    auto chance = [&rng](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };

    QSqlDatabase db = QSqlDatabase::database();
    // One transaction around the whole build; 20,000 orders with two lines each would otherwise
    // commit row by row.
    db.transaction();
    QSqlQuery trade(db);
    // Nine placeholders: tid, buyer, status, receiver name, the four address parts and the refund
    // flag; every order starts unprinted, unmerged (mgcell '0') and without a code (faq 0).
    trade.prepare(QStringLiteral(
        "insert into trades (tid, seller_nick, buyer_nick, status, receiver_name, receiver_state, receiver_city,"
        " receiver_district, receiver_address, refuse, alprintstatus, printmoudle, mgcell, faq)"
        " values (?,'小而美商行',?,?,?,?,?,?,?,?,0,'圆通','0',0)"));
    QSqlQuery line(db);
    line.prepare(QStringLiteral("insert into tradelist (tid, buyer_nick, title, num, price) values (?,?,?,1,19.9)"));
    QSqlQuery log(db);
    // Print log rows get tid, buyer, receiver, courier, waybill and print time; they belong to no
    // order in trades, so they only matter through the buyer's name.
    log.prepare(QStringLiteral("insert into tradeslog (id, tid, buyer_nick, receiver_name, printmoudle, prnum, printtime,"
                               " status) values (0,?,?,?,?,?,?,'卖家已发货')"));

    struct Address
    {
        QString state, city, district, address;
    };
    // Builds address number n: for n = 34 that is pair 4, district 第9区 (34 % 13 + 1) and
    // 幸福路34号15幢135室; because n is in the street part, two different numbers never give the same
    // address.
    auto newAddress = [&](int n) {
        const int r = n % 5;
        // 3 % without a district, as some imported orders come
        return Address{QString::fromUtf8(provinces[r]), QString::fromUtf8(cities[r]),
                       n % 33 == 0 ? QStringLiteral("") : QStringLiteral("第%1区").arg(n % 13 + 1),
                       QStringLiteral("幸福路%1号%2幢%3室").arg(n).arg(n % 20 + 1).arg(n % 900 + 101)};
    };

    // made counts orders written and drives the loop; addresses counts address numbers handed out,
    // so each newAddress(addresses++) is new.
    int made = 0;
    int addresses = 0;
    // Address 0 stands as the previous buyer's home before the first buyer, so the first buyer's
    // own address is number 1.
    Address previous = newAddress(addresses++);
    auto addOrder = [&](const QString &buyer, const Address &to) {
        // 7919 spaces the ids apart; made grows by one per order, so every tid is distinct.
        const QString tid = QString::number(3100000000000000LL + made * 7919LL);
        // About 2 % of orders are unpaid; this draw comes before the refund draw for the same
        // order.
        const QString status = chance(0.02) ? QStringLiteral("等待买家付款") : QStringLiteral("买家已付款");
        const QVariantList values{tid,        buyer,       status,          QStringLiteral("收件人") + buyer,
                                  to.state,   to.city,     to.district,     to.address,
                                  chance(0.01)};
        for (int v = 0; v < values.size(); ++v)
            trade.bindValue(v, values.at(v));
        exec(trade);
        for (int l = 0; l < 2; ++l) {
            line.bindValue(0, tid);
            line.bindValue(1, buyer);
            line.bindValue(2, QStringLiteral("商品%1").arg(l));
            exec(line);
        }
        ++made;
    };
    // One pass per buyer; the made < orders guards below stop exactly at the requested count even
    // inside a buyer's group.
    for (int b = 0; made < orders; ++b) {
        const QString buyer = QStringLiteral("买家%1号").arg(b);
        // 0.5 % of addresses get a second buyer
        const Address home = chance(0.005) ? previous : newAddress(addresses++);
        // About 4.5 % of buyers get a group of 2 or 3 orders to one address, the rest a single
        // order.
        const int count = chance(0.045) ? 2 + int(rng() % 2) : 1;
        for (int i = 0; i < count && made < orders; ++i)
            addOrder(buyer, home);
        // About 1 % of buyers add an order to a second, new address.
        if (chance(0.01) && made < orders)
            addOrder(buyer, newAddress(addresses++));
        if (chance(0.05)) {
            // Buyers with a print history get 1 to 3 log rows.
            const int rows = 1 + int(rng() % 3);
            for (int i = 0; i < rows; ++i) {
                // The print day is i * 9 plus 1 to 9, so row 0 falls on days 1-9, row 1 on 10-18,
                // row 2 on 19-27; each is valid in every month, but the random month means the
                // last row is not always the newest.
                const QVariantList values{QStringLiteral("old%1-%2").arg(b).arg(i), buyer, QStringLiteral("收件人") + buyer,
                                          QStringLiteral("申通"), QStringLiteral("S%1%2").arg(b).arg(i),
                                          QStringLiteral("2026-%1-%2 10:00:00")
                                              .arg(int(rng() % 12) + 1, 2, 10, QLatin1Char('0'))
                                              .arg(i * 9 + int(rng() % 9) + 1, 2, 10, QLatin1Char('0'))};
                for (int v = 0; v < values.size(); ++v)
                    log.bindValue(v, values.at(v));
                exec(log);
            }
        }
        // Remembered so the next buyer can share it.
        previous = home;
    }
    if (!db.commit())
        fail(QStringLiteral("commit: ") + db.lastError().text());
}

// The same result in a handful of set-based statements, as written for this data's shape (every
// order has a tid; no buyer has one address both with and without a district).
void baseline(const QSqlDatabase &db)
{
    // Only paid orders not yet printed take part in grouping; queue narrows that to orders not yet
    // merged and without a code.
    const QString paidUnprinted = QStringLiteral("alprintstatus=0 and status='买家已付款'");
    const QString queue = paidUnprinted + QStringLiteral(" and mgcell='0' and faq=0");
    // A non-const copy of the handle, used to open and commit the transaction around all the
    // statements.
    QSqlDatabase conn = db;
    conn.transaction();
    // g holds one row per buyer and full address with n paid unprinted orders; r numbers a buyer's
    // addresses in address order, so r = 2 marks a buyer with a second address.
    exec(db, QStringLiteral(
                 "create temp table g as select buyer_nick b, receiver_state s, receiver_city c, receiver_district d,"
                 " receiver_address a, count(*) n, row_number() over (partition by buyer_nick order by receiver_state,"
                 " receiver_city, receiver_district, receiver_address) r from trades where ")
                 + paidUnprinted + QStringLiteral(" group by 1, 2, 3, 4, 5"));
    // A buyer's first two address groups are merged; the second sets code 1, so later ones are not.
    exec(db, QStringLiteral("create temp table merged as select m.id, t.tid, m.master from (select id, master from"
                            " (select t.id, first_value(t.tid) over w master,"
                            " row_number() over w k from g cross join trades t on t.buyer_nick=g.b and t.receiver_state=g.s"
                            " and t.receiver_city=g.c and t.receiver_district=g.d and t.receiver_address=g.a"
                            " where g.n>=2 and g.r<=2 and t.alprintstatus=0 and t.status='买家已付款' and t.faq=0"
                            " and t.mgcell='0' window w as (partition by g.b, g.s, g.c, g.d, g.a order by t.id)) where k>1) m"
                            " join trades t on t.id=m.id"));
    // Each order after the first (by id) in a qualifying group takes the group's first tid as
    // mgcell; the first keeps '0'.
    exec(db, QStringLiteral("update trades set mgcell=m.master from merged m where trades.id=m.id"));
    // Lines follow their order by tid, so both lines of a merged order carry the same master.
    exec(db, QStringLiteral("update tradelist set mgcell=m.master from merged m where tradelist.tid=m.tid"));
    QSqlQuery q(db);
    // Code 1 goes to every order of a buyer with a second address group.
    q.prepare(QStringLiteral("update trades set faq=1, prlog=? where buyer_nick in (select b from g where r=2)"));
    q.addBindValue(HealthCheck::text1());
    exec(q);
    // This runs after code 1 is set, so queue leaves those orders out of the count of distinct
    // buyers per address; the update then marks every order at such an address.
    q.prepare(QStringLiteral("update trades set faq=2, prlog=? where (receiver_state, receiver_city, receiver_district,"
                             " receiver_address) in (select receiver_state, receiver_city, receiver_district,"
                             " receiver_address from trades where ")
              + queue + QStringLiteral(" group by 1, 2, 3, 4 having count(distinct buyer_nick)>=2)"));
    q.addBindValue(HealthCheck::text2());
    exec(q);
    // From here on each rule overwrites earlier codes, so an order matching several ends with the
    // highest-numbered one: refund 3, then 4, then the print log 5.
    q.prepare(QStringLiteral("update trades set faq=3, prlog=? where refuse=1"));
    q.addBindValue(HealthCheck::text3());
    exec(q);
    q.prepare(QStringLiteral("update trades set faq=4, prlog=? where buyer_nick in"
                             " (select buyer_nick from trades where status='等待买家付款')"));
    q.addBindValue(HealthCheck::text4());
    exec(q);
    // newest keeps one log row per buyer who has a paid order: the latest print time, rowid
    // breaking ties, with the message cut to 100 characters.
    exec(db, QStringLiteral(
                 "create temp table newest as select b, substr(msg, 1, 100) msg from (select buyer_nick b,"
                 " '同买家订单 收件人：' || receiver_name || ' 快递类型：' || printmoudle || ' 运单号：' || prnum || ' '"
                 " || printtime || ' 已打印' msg, row_number() over (partition by buyer_nick order by printtime desc,"
                 " rowid desc) k from tradeslog where buyer_nick in (select buyer_nick from trades where"
                 " status='买家已付款')) where k=1"));
    exec(db, QStringLiteral("update trades set faq=5, prlog=n.msg from newest n where trades.buyer_nick=n.b"));
    if (!conn.commit())
        fail(QStringLiteral("baseline commit: ") + conn.lastError().text());
    // The temp tables are dropped after the commit, still inside the timed call.
    exec(db, QStringLiteral("drop table temp.g"));
    exec(db, QStringLiteral("drop table temp.merged"));
    exec(db, QStringLiteral("drop table temp.newest"));
}

// Everything the comparison looks at, read back in id order from one database.
struct Outcome
{
    QStringList rows; // id|faq|prlog|mgcell of the orders, then id|mgcell of the lines
    // merged counts orders whose mgcell is no longer '0'; setAside counts orders with a nonzero
    // code.
    int merged = 0, setAside = 0;
};

// Both copies come from one file, so ids match and the lists can be compared element by element.
Outcome outcome(const QSqlDatabase &db)
{
    Outcome o;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select id, faq, prlog, mgcell from trades order by id")))
        fail(q.lastError().text());
    while (q.next()) {
        o.rows << QStringLiteral("trade %1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(),
                                                          q.value(2).toString(), q.value(3).toString());
        o.merged += q.value(3).toString() != QLatin1String("0");
        o.setAside += q.value(1).toInt() != 0;
    }
    if (!q.exec(QStringLiteral("select id, mgcell from tradelist order by id")))
        fail(q.lastError().text());
    while (q.next())
        o.rows << QStringLiteral("line %1|%2").arg(q.value(0).toString(), q.value(1).toString());
    return o;
}

// Copies the shop into a fresh data folder file and opens it as a named connection.
QSqlDatabase freshCopy(const QString &shop, const QString &dir, const QString &name)
{
    // Deletes any earlier copy first, since QFile::copy does not overwrite an existing file.
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".db");
    QFile::remove(file);
    if (!QFile::copy(shop, file))
        fail(QStringLiteral("cannot copy the shop to ") + file);
    QString error;
    if (!Database::openConnection(name, file, &error))
        fail(error);
    return QSqlDatabase::database(name);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("orders"), QStringLiteral("number of orders"), QStringLiteral("N"), QStringLiteral("20000")});
    parser.addOption(bench::quickOption());
    parser.process(app);
    const bool quick = parser.isSet(QStringLiteral("quick"));
    // --quick drops the default to 2,000 orders unless --orders is given; the parsed count is used
    // without a range check.
    const int orders = quick && !parser.isSet(QStringLiteral("orders")) ? 2000 : parser.value(QStringLiteral("orders")).toInt();

    // The shop is built once in a temporary data folder and serves as the template copied before
    // every timed run.
    QTemporaryDir dir;
    Paths::setDataDir(dir.path());
    QString error;
    if (!Database::open(&error))
        fail(error);
    makeShop(orders);
    Database::close();
    const QString shop = Paths::dbFile();

    HealthCheckOptions every;
    // All six rules are switched on.
    every.ord1 = every.ord2 = every.ord3 = every.ord4 = every.ord5 = every.ord6 = true;

    const int Runs = quick ? 1 : 3;
    std::vector<double> checkTimes, baseTimes;
    Outcome checked, expected;
    for (int run = 0; run < Runs; ++run) {
        {
            QSqlDatabase db = freshCopy(shop, dir.path(), QStringLiteral("check"));
            const auto start = Clock::now();
            HealthCheck(db).run(every);
            checkTimes.push_back(msSince(start));
            // Results are read only in the first run and after the clock stops; later runs start
            // from identical copies.
            if (run == 0)
                checked = outcome(db);
        }
        Database::closeConnection(QStringLiteral("check"));
        {
            QSqlDatabase db = freshCopy(shop, dir.path(), QStringLiteral("baseline"));
            const auto start = Clock::now();
            baseline(db);
            baseTimes.push_back(msSince(start));
            if (run == 0)
                expected = outcome(db);
        }
        Database::closeConnection(QStringLiteral("baseline"));
    }

    // On a mismatch the first differing row is printed; when one list is a prefix of the other,
    // only the two counts show.
    if (checked.rows != expected.rows) {
        for (qsizetype i = 0; i < std::min(checked.rows.size(), expected.rows.size()); ++i)
            if (checked.rows.at(i) != expected.rows.at(i)) {
                std::fprintf(stderr, "DIFFERENCE at row %lld\n  check:    %s\n  baseline: %s\n", qlonglong(i),
                             qPrintable(checked.rows.at(i)), qPrintable(expected.rows.at(i)));
                break;
            }
        std::fprintf(stderr, "bench_healthcheck: the check and the baseline disagree (%lld and %lld rows)\n",
                     qlonglong(checked.rows.size()), qlonglong(expected.rows.size()));
        return 2;
    }

    std::sort(checkTimes.begin(), checkTimes.end());
    std::sort(baseTimes.begin(), baseTimes.end());
    // With three runs this is the middle value (index 1); with one run, the only one.
    const double check = checkTimes[Runs / 2];
    const double base = baseTimes[Runs / 2];
    // The floor of 0.001 ms keeps a zero baseline from dividing by zero.
    const double ratio = check / std::max(base, 0.001);
    std::printf("orders: %d, merged into another: %d, set aside with a code: %d (results identical)\n", orders,
                checked.merged, checked.setAside);
    std::printf("health check: %.1f ms   baseline (set-based SQL): %.1f ms   ratio %.2f (limit < 500 ms, <= 3.00)\n",
                check, base, ratio);
    // Both limits must hold: under 500 ms outright and at most three times the baseline.
    const bool ok = check < 500 && ratio <= 3.0;
    if (!ok)
        std::printf("bench_healthcheck: ABOVE THE LIMIT\n");
    return bench::limitStatus(ok, quick);
}
