#include "BuildPaths.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "core/data/DataHub.h"
#include "core/data/OrderGroup.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsBinding.h"
#include "core/shell/MainWindow.h"
#include "desk/BaseFilters.h"
#include "desk/BatchPrintRoute.h"
#include "desk/BatchPrinter.h"
#include "desk/HealthCheck.h"
#include "desk/OrderDesk.h"
#include "desk/OrderGrid.h"
#include "report/ReportOutput.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

const QString Paid = QStringLiteral("买家已付款");
const QString Caption = QStringLiteral("打印出错啦");

// A clock that stands still, so the stored print times can be compared.
class FixedClock : public Clock
{
public:
    QDateTime at = QDateTime(QDate(2024, 5, 3), QTime(14, 5, 9));
    QDateTime now() const override { return at; }
};

QString sampleTemplate(const QString &name)
{
    return QStringLiteral(VANTOREL_SOURCE_DIR "/data/templates/") + name + QStringLiteral(".fr3");
}

// An order as a test states it: "tid type [u] [m:master] [-] [@nick] [d:district]" — u unpaid,
// m merged into master, - not marked for the waybill batch, @ its shop, d its district.
struct Order
{
    QString tid, type, status = Paid, mgcell = QStringLiteral("0"), seller = QStringLiteral("shop1");
    QString area = QStringLiteral("110101");
    bool marked = true;

    static Order parse(const QString &line)
    {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        Order o;
        o.tid = parts.value(0);
        o.type = parts.value(1);
        for (const QString &flag : parts.mid(2)) {
            if (flag == QLatin1String("u"))
                o.status = QStringLiteral("等待买家付款");
            else if (flag == QLatin1String("-"))
                o.marked = false;
            else if (flag.startsWith(QLatin1String("m:")))
                o.mgcell = flag.mid(2);
            else if (flag.startsWith(QLatin1Char('@')))
                o.seller = flag.mid(1);
            else if (flag.startsWith(QLatin1String("d:")))
                o.area = flag.mid(2);
        }
        return o;
    }
};

// The seed database with two express types (A: YTO, template yto; B: STO, template sto), the
// packing list packing_a4 in use, two shops (shop1 current), coverage rows with counters, the
// live settings and a print output that records each job (the orders of 买家 and the sender of
// 掌柜 as the report read them) and answers as told.
struct Print : TestHub
{
    TempSecretStore keys;
    FixedClock clock;
    QString appkey, secret, session;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<BatchPrinter> printer;
    ReportPrintResult answer;
    std::function<ReportPrintResult(const PreparedReport &)> output; // replaces answer when set
    QStringList jobs;      // per print: the tids of the job, comma-joined
    PreparedReport last;   // the last print as it came out
    QStringList printers;  // per print: the printer asked for
    QList<int> pageCounts; // per print
    QList<int> lineItems;  // per print: item lines of 产品 on the pages (packing lists)

    Print()
    {
        Clock::install(&clock);
        TestDatabase::run(QStringLiteral("insert into prmoudle (printmoudle, company_code, prnum, path) values"
                                         " ('A', 'YTO', 1, 'yto'), ('B', 'STO', 2, 'sto'), ('X', 'ZTO', 3, '../yto')"));
        TestDatabase::run(QStringLiteral("insert into mplist (mlist, path, flag) values ('A4', 'packing_a4', 1),"
                                         " ('58', 'pos58', 0)"));
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, seller_name, seller_title, sel) values"
                                         " ('shop1', '一号店', '一号店清单', 1), ('shop2', '二号店', '二号店清单', 0)"));
        TestDatabase::run(QStringLiteral("insert into kdarea (area_id, code, num) values ('110101', 'YTO', 0),"
                                         " ('110101', 'STO', 0), ('110102', 'YTO', 4), ('110102', 'STO', 0)"));
        for (const char *dir : {"config/Template", "config/Templateorder"})
            QDir().mkpath(Paths::file(QString::fromLatin1(dir)));
        QFile::copy(sampleTemplate(QStringLiteral("waybill_sample")), Paths::templateDir() + QStringLiteral("/yto.fr3"));
        QFile::copy(sampleTemplate(QStringLiteral("waybill_sample")), Paths::templateDir() + QStringLiteral("/sto.fr3"));
        for (const char *name : {"packing_a4", "pos58"})
            QFile::copy(sampleTemplate(QString::fromLatin1(name)),
                        Paths::templateOrderDir() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".fr3"));

        DataHub &h = start();
        settings = std::make_unique<Settings>(GatewayState{appkey, secret, session});
        settings->setInstalledPrinters({QStringLiteral("P1")});
        settings->load();
        h.printOptions = [] {
            PrintOptions o;
            o.preview = false;
            o.dialog = false;
            return o;
        };
        answer.printed = true;
        h.printOutput = [this](const PreparedReport &r, const ReportPrintRequest &request) {
            QStringList tids;
            for (int row = 0; row < hub->addr->rowCount(); ++row)
                tids << hub->addr->value(row, QStringLiteral("tid")).toString();
            jobs << tids.join(QLatin1Char(','));
            last = r;
            printers << request.printerName;
            pageCounts << int(r.pages.size());
            int lines = 0;
            for (const PreparedPage &page : r.pages)
                for (const PlacedItem &item : page.items)
                    lines += item.name == QLatin1String("line2") ? 1 : 0;
            lineItems << lines;
            return output ? output(r) : answer;
        };
        printer = std::make_unique<BatchPrinter>(h, settings.get());
        showQueue();
    }
    ~Print()
    {
        printer.reset();
        settings.reset();
        Clock::install(nullptr);
    }

    // Opens the first queue as its page shows it.
    void showQueue() const
    {
        hub->MemTableEh1->setFilter(BaseFilters::ts1);
        QVERIFY(hub->MemTableEh1->open());
        QVERIFY(hub->trades->open());
    }

    static qint64 add(const Order &o)
    {
        TestDatabase::run(QStringLiteral("insert into trades (tid, printmoudle, status, mgcell, printstatus, seller_nick,"
                                         " area_id, buyer_nick, receiver_name, receiver_address, prnum, intime)"
                                         " values (?,?,?,?,?,?,?,?,?,'文三路1号',?,'2024-05-01 08:00:00')"),
                          {o.tid, o.type, o.status, o.mgcell, o.marked, o.seller, o.area, QStringLiteral("买家") + o.tid,
                           QStringLiteral("收件人") + o.tid, QStringLiteral("YT") + o.tid});
        for (int l = 1; l <= 2; ++l)
            TestDatabase::run(QStringLiteral("insert into tradelist (tid, title, num, status, mgcell) values (?,?,1,?,?)"),
                              {o.tid, QStringLiteral("商品%1").arg(l), o.status, o.mgcell});
        return TestDatabase::value(QStringLiteral("select max(id) from trades")).toLongLong();
    }
    QHash<QString, qint64> addAll(const QStringList &lines)
    {
        QHash<QString, qint64> ids;
        for (const QString &line : lines) {
            const Order o = Order::parse(line);
            ids.insert(o.tid, add(o));
        }
        showQueue();
        return ids;
    }

    static QStringList tids(const QString &where)
    {
        QStringList out;
        QSqlQuery q(QStringLiteral("select tid from trades where ") + where + QStringLiteral(" order by id"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    static QString log()
    {
        return TestDatabase::value(QStringLiteral("select group_concat(tid || ':' || prnum || ':' || coalesce(printtime, ''), ' ')"
                                                  " from (select * from tradeslog order by tid)"))
            .toString();
    }
    static QString counters()
    {
        return TestDatabase::value(QStringLiteral("select group_concat(area_id || code || '=' || num, ' ')"
                                                  " from (select * from kdarea order by area_id, code)"))
            .toString();
    }
    QStringList messages() const { return scripted.texts(); }
    // Per page of the last print: the texts of the objects with this name, joined.
    QStringList pageTexts(const QString &name) const
    {
        QStringList out;
        for (const PreparedPage &page : last.pages) {
            QStringList texts;
            for (const PlacedItem &item : page.items)
                if (item.name == name)
                    texts << item.text;
            out << texts.join(QLatin1Char('|'));
        }
        return out;
    }
    static QList<qint64> ids(const QString &table, const QString &where)
    {
        QList<qint64> out;
        QSqlQuery q(QStringLiteral("select id from ") + table + QStringLiteral(" where ") + where + QStringLiteral(" order by id"));
        while (q.next())
            out << q.value(0).toLongLong();
        return out;
    }
};

} // namespace

class TestBatchPrint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void waybillJobs_data()
    {
        QTest::addColumn<QStringList>("orders");
        QTest::addColumn<QStringList>("selected"); // in the grid's view order
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("jobs");
        QTest::addColumn<QStringList>("printed"); // alprintstatus afterwards
        QTest::addColumn<QStringList>("marked");  // printstatus afterwards

        QTest::newRow("two types: one per click")
            << QStringList{"A1 A", "B1 B", "A2 A"} << QStringList{} << 2 << QStringList{"A1,A2", "B1"}
            << QStringList{"A1", "B1", "A2"} << QStringList{};
        QTest::newRow("the first marked order by id decides")
            << QStringList{"B1 B", "A1 A"} << QStringList{} << 1 << QStringList{"B1"} << QStringList{"B1"}
            << QStringList{"A1"};
        QTest::newRow("nothing marked: the first selected row only")
            << QStringList{"A1 A -", "B1 B -", "A2 A -"} << QStringList{"B1", "A1", "A2"} << 1 << QStringList{"B1"}
            << QStringList{"B1"} << QStringList{};
        QTest::newRow("marks win over the selection")
            << QStringList{"A1 A", "B1 B -"} << QStringList{"B1"} << 1 << QStringList{"A1"} << QStringList{"A1"}
            << QStringList{};
        QTest::newRow("unpaid in the job; merged marked, not in the job")
            << QStringList{"A1 A", "U1 A u", "M1 A m:A1", "B1 B"} << QStringList{} << 1 << QStringList{"A1,U1"}
            << QStringList{"A1", "U1", "M1"} << QStringList{"B1"};
        QTest::newRow("an unpaid marked order alone does not choose the type")
            << QStringList{"U1 A u"} << QStringList{} << 1 << QStringList{} << QStringList{} << QStringList{"U1"};
    }
    void waybillJobs()
    {
        QFETCH(QStringList, orders);
        QFETCH(QStringList, selected);
        QFETCH(int, clicks);
        QFETCH(QStringList, jobs);
        QFETCH(QStringList, printed);
        QFETCH(QStringList, marked);
        Print p;
        const QHash<QString, qint64> ids = p.addAll(orders);
        QList<qint64> selection;
        for (const QString &tid : selected)
            selection << ids.value(tid);
        for (int i = 0; i < clicks; ++i)
            p.printer->waybillBatch(selection);

        QCOMPARE(p.jobs, jobs);
        QCOMPARE(p.tids(QStringLiteral("alprintstatus")), printed);
        QCOMPARE(p.tids(QStringLiteral("printstatus")), marked);
        QCOMPARE(p.tids(QStringLiteral("printtime='2024-05-03 14:05:09'")), printed);
        if (jobs.isEmpty())
            QCOMPARE(p.messages(), QStringList{Prompts::msgokText(QStringLiteral("选择需要打印的订单，检查快递类型是否正确"))});
        else
            QVERIFY(p.messages().isEmpty());
        // The printed orders left the first queue.
        for (const QString &tid : printed)
            QCOMPARE(p.hub->MemTableEh1->rowOfId(ids.value(tid)), -1);
    }

    void logAndCounters()
    {
        Print p;
        p.addAll({"A1 A", "A2 A d:110102", "M1 A m:A1 -", "B1 B"});
        QVERIFY(p.printer->waybillBatch({}));
        // Each job order with the orders merged into it; each counter of its district and company.
        QCOMPARE(p.log(), QStringLiteral("A1:YTA1:2024-05-03 14:05:09 A2:YTA2:2024-05-03 14:05:09 M1:YTM1:"));
        QCOMPARE(p.counters(), QStringLiteral("110101STO=0 110101YTO=1 110102STO=0 110102YTO=5"));
        QCOMPARE(TestDatabase::value(QStringLiteral("select alprintstatus from tradeslog where tid='A1'")).toInt(), 1);
        QVERIFY(p.printer->waybillBatch({}));
        QCOMPARE(p.counters(), QStringLiteral("110101STO=1 110101YTO=1 110102STO=0 110102YTO=5"));

        // A re-print rewrites the rows of the order and of its merged orders; no second row.
        TestDatabase::run(QStringLiteral("update trades set printstatus=1, alprintstatus=0, prnum='YT9' where tid='A1'"));
        p.clock.at = p.clock.at.addSecs(60);
        QVERIFY(p.printer->waybillBatch({}));
        QCOMPARE(p.jobs.last(), QStringLiteral("A1"));
        QCOMPARE(p.log(), QStringLiteral("A1:YT9:2024-05-03 14:06:09 A2:YTA2:2024-05-03 14:05:09 B1:YTB1:2024-05-03 "
                                         "14:05:09 M1:YT9:2024-05-03 14:06:09"));
        QCOMPARE(p.counters(), QStringLiteral("110101STO=1 110101YTO=2 110102STO=0 110102YTO=5"));
    }

    void unfinishedPrintChangesNothing_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("preview closed") << "cancelled" << "";
        QTest::newRow("print failed") << "error" << "";
        QTest::newRow("template missing") << "missing" << "请检查模板文件是否存在";
        QTest::newRow("template path not a plain name") << "outside" << "请检查模板文件是否存在";
        QTest::newRow("printed, but the counter cannot be written") << "logfails" << "";
    }
    void unfinishedPrintChangesNothing()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, message);
        Print p;
        p.addAll({outcome == QLatin1String("outside") ? "X1 X" : "A1 A", "A2 A"});
        p.answer.printed = outcome == QLatin1String("logfails");
        p.answer.cancelled = outcome == QLatin1String("cancelled");
        if (outcome == QLatin1String("logfails")) // the marks and the log go back with it
            TestDatabase::run(QStringLiteral("create trigger full before update on kdarea"
                                             " begin select raise(abort, 'database or disk is full'); end"));
        if (outcome == QLatin1String("error"))
            p.answer.error = QStringLiteral("打印机脱机");
        if (outcome == QLatin1String("missing"))
            QVERIFY(QFile::remove(Paths::templateDir() + QStringLiteral("/yto.fr3")));

        if (outcome == QLatin1String("error"))
            QVERIFY_THROWS_EXCEPTION(PrintError, p.printer->waybillBatch({}));
        else if (outcome == QLatin1String("logfails"))
            QVERIFY_THROWS_EXCEPTION(SqlError, p.printer->waybillBatch({}));
        else
            QVERIFY(!p.printer->waybillBatch({}));
        QCOMPARE(p.tids(QStringLiteral("printstatus")).size(), 2);
        QVERIFY(p.tids(QStringLiteral("alprintstatus or printtime is not null")).isEmpty());
        QCOMPARE(p.log(), QString());
        QCOMPARE(p.counters(), QStringLiteral("110101STO=0 110101YTO=0 110102STO=0 110102YTO=4"));
        QCOMPARE(p.messages(), message.isEmpty() ? QStringList{} : QStringList{Prompts::msgokText(message)});
        // Nothing reached the output when the template is not there.
        QCOMPARE(p.jobs.size(), outcome == QLatin1String("missing") || outcome == QLatin1String("outside") ? 0 : 1);
    }

    void senderOfEachOrder()
    {
        Print p;
        // One job over several shops: each page's sender is its order's own shop (matched
        // exactly), the current shop's for a shop without a profile, whatever row was current.
        p.addAll({"A1 A @shop2", "A2 A @shop1", "A3 A @gone", "A4 A @SHOP2", "A5 A @shop2"});
        TestDatabase::run(QStringLiteral("update trades set sprlist=1"));
        p.showQueue();
        const QStringList names{"二号店", "一号店", "一号店", "一号店", "二号店"};
        p.hub->seller->locate(QStringLiteral("seller_nick"), QStringLiteral("shop2")); // left by the order dialog
        QVERIFY(p.printer->waybillBatch({}));
        QCOMPARE(p.pageTexts(QStringLiteral("memo1")), names);
        QCOMPARE(p.pageTexts(QStringLiteral("memo15")).first(), QStringLiteral("订单号：A1"));

        p.hub->seller->locate(QStringLiteral("seller_nick"), QStringLiteral("shop2"));
        QVERIFY(p.printer->packingListBatch());
        QCOMPARE(p.jobs.last(), QStringLiteral("A1,A2,A3,A4,A5"));
        QStringList titles, footers;
        for (const QString &name : names) {
            titles << name + QStringLiteral("清单");
            footers << (name == QStringLiteral("一号店") ? QStringLiteral("shop1") : QStringLiteral("shop2"));
        }
        QCOMPARE(p.pageTexts(QStringLiteral("title")), titles);
        const QStringList shownFooters = p.pageTexts(QStringLiteral("pf1"));
        QCOMPARE(shownFooters.size(), footers.size());
        for (int page = 0; page < footers.size(); ++page)
            QVERIFY2(shownFooters[page].startsWith(footers[page]), qPrintable(shownFooters[page]));
        QVERIFY(!p.hub->printJob()); // the order dialog's prints keep the seller it chose
    }

    // Orders that share an order number (imports store empty and repeated ones) are separate
    // orders: a print marks and logs the rows it printed, and no other.
    void sharedOrderNumbers_data()
    {
        TestDatabase::sharedOrderNumbers();
    }
    void sharedOrderNumbers()
    {
        QFETCH(QString, tid);
        Print p;
        QList<qint64> rows; // three buyers' orders; only the first is marked for both prints
        for (int i = 0; i < 3; ++i) {
            rows << Print::add(Order::parse(QStringLiteral("x A") + (i == 0 ? QString() : QStringLiteral(" -"))));
            TestDatabase::run(QStringLiteral("update trades set tid=?, buyer_nick=?, sprlist=? where id=?"),
                              {tid, QStringLiteral("买家%1").arg(i), i == 0, rows.last()});
        }
        p.showQueue();
        const QString printed = QStringLiteral("alprintstatus");
        const auto loggedPrnum = [](qint64 id) {
            return TestDatabase::value(QStringLiteral("select prnum from tradeslog where id=?"), {id}).toString();
        };

        QVERIFY(p.printer->waybillBatch({}));
        QVERIFY(p.printer->packingListBatch());
        QCOMPARE(Print::ids(QStringLiteral("trades"), printed), QList<qint64>{rows[0]});
        QCOMPARE(Print::ids(QStringLiteral("trades"), QStringLiteral("prlist")), QList<qint64>{rows[0]});
        QCOMPARE(Print::ids(QStringLiteral("tradeslog"), QStringLiteral("1")), QList<qint64>{rows[0]});
        // The others still wait in the packing-list queue.
        QCOMPARE(Print::ids(QStringLiteral("trades"), BaseFilters::ts2), (QList<qint64>{rows[1], rows[2]}));

        // The order dialog printed the second row: it alone is marked and logged; printed again
        // with a new number, only its own log row changes.
        p.hub->addr->setSql(QStringLiteral("select * from trades where ") + OrderGroup::where(),
                            OrderGroup::binds(rows[1], tid));
        p.printer->afterpr();
        p.printer->listtime();
        TestDatabase::run(QStringLiteral("update trades set prnum='YT9' where id=?"), {rows[1]});
        p.printer->afterpr();
        QCOMPARE(Print::ids(QStringLiteral("trades"), printed), (QList<qint64>{rows[0], rows[1]}));
        QCOMPARE(Print::ids(QStringLiteral("trades"), QStringLiteral("prlist")), (QList<qint64>{rows[0], rows[1]}));
        QCOMPARE(Print::ids(QStringLiteral("tradeslog"), QStringLiteral("1")), (QList<qint64>{rows[0], rows[1]}));
        QCOMPARE(loggedPrnum(rows[0]), QStringLiteral("YTx"));
        QCOMPARE(loggedPrnum(rows[1]), QStringLiteral("YT9"));

        // The health check sets aside the buyers whose waybills were printed, not the third.
        HealthCheckOptions check;
        check.ord6 = true;
        HealthCheck().run(check);
        QCOMPARE(Print::ids(QStringLiteral("trades"), QStringLiteral("faq=5")), (QList<qint64>{rows[0], rows[1]}));
    }

    void packingLists_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("listed"); // marked for the packing list
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("message");
        const QString pos58 = QStringLiteral("发货单模板不适用当前打印工作！请更换其他模板文件") + QString(6, QChar(0x3000));
        const QString none = QStringLiteral("选中需要打印的订单，确保发货单模板文件完好！") + QString(7, QChar(0x3000));
        QTest::newRow("A4, the whole base queue") << "packing_a4" << QStringList{"L1", "L2", "L3"} << "L1,L2,L3" << "";
        QTest::newRow("pos58 with one order") << "pos58" << QStringList{"L2"} << "L2" << "";
        QTest::newRow("pos58 with two orders") << "pos58" << QStringList{"L1", "L2"} << "" << pos58;
        QTest::newRow("nothing marked") << "packing_a4" << QStringList{"U1", "M1", "D1"} << "" << none;
    }
    void packingLists()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, listed);
        QFETCH(QString, job);
        QFETCH(QString, message);
        Print p;
        // L1-L3 wait for their lists; U1 unpaid, M1 merged, D1 done: none of them is in a job.
        p.addAll({"L1 A -", "L2 A -", "L3 B -", "U1 A - u", "M1 A - m:L1", "D1 A -"});
        TestDatabase::run(QStringLiteral("update trades set prlist=1, plisttime='2024-01-01 00:00:00' where tid='D1'"));
        TestDatabase::run(QStringLiteral("update mplist set flag=(path=?)"), {path});
        for (const QString &tid : listed)
            TestDatabase::run(QStringLiteral("update trades set sprlist=1 where tid=?"), {tid});
        // The list page shows a filtered subset; the print takes the page's whole base queue.
        QVERIFY(p.hub->trades->setFilter(BaseFilters::ts2 + QStringLiteral(" and tid='L2'")));

        QCOMPARE(p.printer->packingListBatch(), !job.isEmpty());
        QCOMPARE(p.jobs, job.isEmpty() ? QStringList{} : QStringList{job});
        QCOMPARE(p.messages(), message.isEmpty() ? QStringList{} : QStringList{Prompts::msgokText(message)});
        QCOMPARE(p.printer->listTemplatePath(), path);
        const QStringList printed = job.isEmpty() ? QStringList{} : job.split(QLatin1Char(','));
        QCOMPARE(p.tids(QStringLiteral("prlist and plisttime='2024-05-03 14:05:09'")), printed);
        QCOMPARE(p.tids(QStringLiteral("prlist")).size(), printed.size() + 1); // D1 as it was
        QCOMPARE(p.tids(QStringLiteral("sprlist")), listed);                   // marks stay
        QCOMPARE(p.log(), QString());
        if (!job.isEmpty())
            QCOMPARE(p.printers, QStringList{QString()}); // the placeholder: the default printer
    }

    void leftoverFiltersDoNotNarrowABatch()
    {
        Print p;
        p.addAll({"A1 A", "A2 A", "L1 A -"});
        TestDatabase::run(QStringLiteral("update trades set sprlist=1"));
        // An unfinished print of the order dialog left the job and its lines narrowed to A2.
        const auto narrow = [&p] {
            p.hub->addr->setSql(QStringLiteral("select * from trades where tid=?"), {QStringLiteral("A2")});
            p.hub->product->setSql(QStringLiteral("select * from tradelist where tid=?"), {QStringLiteral("A2")});
            QVERIFY(p.hub->addr->setFilter(QStringLiteral("tid='A2'")));
            QVERIFY(p.hub->product->setFilter(QStringLiteral("tid='A2'")));
        };
        narrow();
        QVERIFY(p.printer->waybillBatch({}));
        QCOMPARE(p.jobs, QStringList{"A1,A2"});
        QCOMPARE(p.hub->product->sql(), QStringLiteral("select * from tradelist"));
        narrow();
        QVERIFY(p.printer->packingListBatch());
        QCOMPARE(p.jobs.last(), QStringLiteral("A1,A2,L1"));
        QCOMPARE(p.lineItems.last(), 6); // two lines of each order
    }

    void afterPrintOfTheOrderDialog()
    {
        Print p;
        p.addAll({"A1 A -", "M1 A m:A1 -", "B1 B"});
        TestDatabase::run(QStringLiteral("update trades set printstatus=1 where tid='M1'"));
        // The dialog printed A1's group with the job narrowed to A1; its queue filter was set.
        p.hub->addr->setSql(QStringLiteral("select * from trades where tid=? or mgcell=? order by id desc"),
                            {QStringLiteral("A1"), QStringLiteral("A1")});
        QVERIFY(p.hub->addr->setFilter(QStringLiteral("tid='A1'")));
        QVERIFY(p.hub->trades->setFilter(BaseFilters::ts2));
        p.printer->afterpr();

        QVERIFY(p.hub->addr->filter().isEmpty());
        QVERIFY(p.hub->trades->filter().isEmpty());
        QCOMPARE(p.tids(QStringLiteral("alprintstatus and printtime='2024-05-03 14:05:09'")), (QStringList{"A1", "M1"}));
        QCOMPARE(p.tids(QStringLiteral("printstatus")), (QStringList{"M1", "B1"})); // marks untouched
        // The master is logged with its merged order, whichever row the job ends on.
        QCOMPARE(p.log(), QStringLiteral("A1:YTA1:2024-05-03 14:05:09 M1:YTM1:2024-05-03 14:05:09"));
        QCOMPARE(p.counters(), QStringLiteral("110101STO=0 110101YTO=1 110102STO=0 110102YTO=4"));

        // listtime on its own: the job's lists, whatever filter trades has; nothing logged.
        QVERIFY(p.hub->addr->setFilter(QStringLiteral("tid='M1'")));
        QVERIFY(p.hub->trades->setFilter(QStringLiteral("tid='B1'")));
        p.printer->listtime();
        QCOMPARE(p.tids(QStringLiteral("prlist and plisttime='2024-05-03 14:05:09'")), (QStringList{"A1", "M1"}));
        QCOMPARE(p.hub->trades->filter(), QStringLiteral("tid='B1'"));
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from tradeslog")).toInt(), 2);
    }

    void endToEndToPdf()
    {
        Print p;
        p.addAll({"A1 A", "A2 A"});
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::red);
        QVERIFY(logo.save(Paths::file(QStringLiteral("shop1.jpeg")), "JPEG"));
        const QString pdf = p.database.dataDir().file(QStringLiteral("job.pdf"));
        QList<qint64> logos;
        p.output = [&pdf, &logos](const PreparedReport &r) {
            for (const PreparedPage &page : r.pages)
                for (const PlacedItem &item : page.items)
                    if (item.name == QLatin1String("logo") && !item.picture.isNull())
                        logos << item.picture.cacheKey();
            ReportPrintResult result;
            result.printed = writeReportPdf(r, pdf, &result.error);
            result.file = pdf;
            return result;
        };
        QVERIFY(p.settings->installedPrinters().contains(QStringLiteral("P1")));
        p.settings->choosePrinter(Settings::WaybillPrinter, QStringLiteral("P1"));
        QVERIFY(p.printer->waybillBatch({}));
        QCOMPARE(p.pageCounts, QList<int>{2});
        // The logo is read once for the job: the PDF holds one picture, not one per waybill.
        QCOMPARE(logos.size(), 2);
        QCOMPARE(logos.first(), logos.last());
        QCOMPARE(p.printers, QStringList{"P1"});
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        QCOMPARE(p.tids(QStringLiteral("alprintstatus")), (QStringList{"A1", "A2"}));
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from tradeslog")).toInt(), 2);
    }

    void toolbarAndMenu()
    {
        Print p;
        p.addAll({"A1 A -", "A2 A -"});
        MainWindow main;
        OrderDesk desk(main, *p.hub, p.settings.get());
        desk.start();
        attachBatchPrinter(*p.printer, main, desk, p.settings.get());
        QStringList manual;
        p.printer->manualWaybill = [&manual](const QString &printer) { manual << printer; };
        QAction *print = main.action(QStringLiteral("SpeedButton2"));

        // Page 0: the first selected row of toptrades.
        OrderGrid *top = desk.grid(QStringLiteral("toptrades"));
        top->selectionModel()->select(top->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        print->trigger();
        QCOMPARE(p.jobs, QStringList{"A2"});
        // Pages 3 and 4 print nothing; page 1 is the manual waybill's.
        desk.Label6Click();
        print->trigger();
        desk.Label7Click();
        print->trigger();
        desk.Label9Click();
        print->trigger();
        QCOMPARE(p.jobs.size(), 1);
        QCOMPARE(manual, QStringList{QString()});
        // Page 2: the packing lists.
        TestDatabase::run(QStringLiteral("update trades set sprlist=1"));
        desk.Label4Click();
        print->trigger();
        QCOMPARE(p.jobs.last(), QStringLiteral("A1,A2"));

        // N8 follows the item-list option; unticking it takes the entry out of the shop's options.
        SettingsBinding::bindMenuItems(p.settings.get(), &main);
        QAction *kdlist = main.action(QStringLiteral("kdlist"));
        QAction *n8 = main.action(QStringLiteral("N8"));
        QVERIFY(kdlist && n8);
        QVERIFY(!n8->isEnabled());
        kdlist->trigger();
        QVERIFY(n8->isEnabled());
        QCOMPARE(p.settings->shopOption(QStringLiteral("kdlist")), QStringLiteral("True"));
        kdlist->trigger();
        QVERIFY(!n8->isEnabled());
        QVERIFY(!TestDatabase::value(QStringLiteral("select sys_ini from sellerini where seller_nick='shop1'"))
                     .toString()
                     .contains(QStringLiteral("kdlist")));

        // A failed print ends in the error box; nothing is marked.
        TestDatabase::run(QStringLiteral("update trades set sprlist=1, prlist=0"));
        p.answer.printed = false;
        p.answer.error = QStringLiteral("打印机脱机");
        print->trigger();
        QCOMPARE(p.messages().last(), QStringLiteral("打印机脱机"));
        QVERIFY(p.tids(QStringLiteral("prlist")).isEmpty());
        p.printer.reset();
        print->trigger(); // the printer is gone: nothing happens
        QCOMPARE(p.jobs.size(), 3);
    }
};

QTEST_MAIN(TestBatchPrint)
#include "tst_batchprint.moc"
