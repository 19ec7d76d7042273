/*
 * Tests DataHub, which opens the named datasets over the database, answers report variables and
 * datasets, and runs prints through its printOptions and printOutput hooks. Fixture seeds one
 * selected seller and three print templates, builds the hub, and replaces both hooks. The test can
 * then set the options, record each PreparedReport and ReportPrintRequest, and choose the answer.
 * ScriptedPrompts records message boxes, so tests can check that none or exactly one was shown.
 * Print tests first point the hub's addr dataset at the orders to print through Fixture::printJob
 * and then call mypr with a template from the source tree's data folder.
 */
#include "core/data/DataHub.h"
#include "BuildPaths.h"
#include "core/data/DatabaseMaintenance.h"
#include "core/Paths.h"
#include "core/data/SqlFilter.h"
#include "core/settings/Settings.h"
#include "support/ScriptedPrompts.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// PrintOptions is used as a QTest data column in itemListOfTheBuyer_data, which needs it
// registered as a metatype.
Q_DECLARE_METATYPE(PrintOptions)

namespace {

// The paid status string: the default status of every test order and order line, and the status
// that the item list of a buyer counts.
const QString Paid = QStringLiteral("买家已付款");

// Sample templates are read from the source tree, so the tests do not depend on an installed data
// folder.
QString sampleTemplate(const QString &name)
{
    return QStringLiteral(VANTOREL_SOURCE_DIR "/data/templates/") + name + QStringLiteral(".fr3");
}

// One trades row as the tests vary it. mgcell stays "0" for a standalone order; messagesAndMemos
// puts another order's tid there to merge the order into that one.
struct Trade
{
    QString tid;
    QString nick;
    QString name;
    QString address;
    QString status = Paid;
    QString mgcell = QStringLiteral("0");
    QString message;
    QString memo;
    QString printmoudle;
};

// State, city, district, mobile, printstatus=1 and seller 'shop1' are fixed, so every order
// belongs to the fixture's seller and is marked for printing.
void addTrade(const Trade &t)
{
    TestDatabase::run(
        QStringLiteral("insert into trades (tid, buyer_nick, receiver_name, receiver_state, receiver_city,"
                       " receiver_district, receiver_address, receiver_mobile, status, mgcell, buyer_message,"
                       " seller_memo, printmoudle, printstatus, seller_nick)"
                       " values (?, ?, ?, '浙江省', '杭州市', '西湖区', ?, '13800000001', ?, ?, ?, ?, ?, 1, 'shop1')"),
        {t.tid, t.nick, t.name, t.address, t.status, t.mgcell, t.message, t.memo, t.printmoudle});
}

// price is a QVariant so the tests can bind either 19.9 or 1; status defaults to paid.
void addLine(const QString &tid, const QString &nick, const QString &title, const QString &sku, const QString &outer,
             const QString &outerSku, const QVariant &price, int num, const QString &status = Paid)
{
    TestDatabase::run(
        QStringLiteral("insert into tradelist (tid, buyer_nick, title, sku_properties_name, outer_iid, outer_sku_id,"
                       " price, num, status, mgcell) values (?, ?, ?, ?, ?, ?, ?, ?, ?, '0')"),
        {tid, nick, title, sku, outer, outerSku, price, num, status});
}

// Runs a program and returns its standard output decoded as UTF-8. It waits at most 60 seconds and
// returns whatever was written by then; error output is ignored.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The seed database, a hub over it, scripted prompts and a print output that records what it is
// given and answers as told.
struct Fixture
{
    TestDatabase database;
    ScriptedPrompts scripted;
    std::unique_ptr<DataHub> hub;
    PrintOptions options;
    ReportPrintResult answer;
    QList<PreparedReport> printed;
    QList<ReportPrintRequest> requests;

    // Seeds the seller and templates before the hub is built, so its datasets load them when it
    // opens.
    Fixture()
    {
        // A broken seed stops the whole run, because none of the tests can work without it.
        if (!database.isOpen())
            qFatal("no seed database: %s", qPrintable(database.error()));
        TestDatabase::run(
            QStringLiteral("insert into sellerini (seller_nick, seller_name, seller_mobile, seller_unit, sel)"
                           " values ('shop1', '王掌柜', '13700000007', '小而美商行', 1)"));
        // Two templates share the code STO; with prnum 5, 3 and 1 they give a known order for the
        // priority sort in opensTheDatasets.
        TestDatabase::run(QStringLiteral(
            "insert into prmoudle (printmoudle, company_code, prnum, path)"
            " values ('圆通', 'YTO', 1, 'yto'), ('申通', 'STO', 5, 'sto'), ('申通二', 'STO', 3, 'sto2')"));
        hub = std::make_unique<DataHub>();
        options.preview = false;
        options.dialog = false;
        // The lambda reads the options member at each call, so a test can change f.options after
        // the fixture is built.
        hub->printOptions = [this] { return options; };
        answer.printed = true;
        // Records every report and request, and answers with whatever f.answer holds when the
        // print is run.
        hub->printOutput = [this](const PreparedReport &r, const ReportPrintRequest &req) {
            printed.append(r);
            requests.append(req);
            return answer;
        };
        // Puts the seller dataset on shop1, whose values fill the seller fields of the reports.
        hub->seller->locate(QStringLiteral("seller_nick"), QStringLiteral("shop1"));
    }
    // The hub is destroyed first, while the members its hooks captured still exist.
    ~Fixture() { hub.reset(); }

    // Loads the orders for the next mypr into addr, the dataset the print runs over, using bound
    // values.
    void printJob(const QString &where, const QVariantList &binds)
    {
        hub->addr->setSql(QStringLiteral("select * from trades where ") + where, binds);
        QVERIFY(hub->addr->open());
    }
    // Writes a 40×20 red JPEG named after the nick into the data folder; the logo tests use it.
    void writeLogo(const QString &nick)
    {
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::red);
        QVERIFY(logo.save(Paths::file(nick + QStringLiteral(".jpeg")), "JPEG"));
    }
};

// Items of the first page, or none when the report has no pages.
QList<PlacedItem> itemsOf(const PreparedReport &r)
{
    return r.pages.isEmpty() ? QList<PlacedItem>() : r.pages.first().items;
}

// True when any band on any page carries the given name.
bool hasBand(const PreparedReport &r, const QString &name)
{
    for (const PreparedPage &p : r.pages)
        for (const PlacedBand &b : p.bands)
            if (b.name == name)
                return true;
    return false;
}

} // namespace

class TestDataHub : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a pattern with ? slots, the values for them, and the SQL text expected from
    // sqlFilter.
    void quotesFilterValues_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("expected");
        // A single quote inside a value is doubled, so the value cannot end the literal early.
        QTest::newRow("quote doubled") << "tid=?" << QVariantList{QStringLiteral("a'b")} << "tid='a''b'";
        QTest::newRow("two values") << "mgcell=? or tid=?" << QVariantList{QStringLiteral("7"), QStringLiteral("7")}
                                    << "mgcell='7' or tid='7'";
        // Numbers are written bare, and true becomes 1.
        QTest::newRow("number and bool") << "num>? and sel=?" << QVariantList{3, true} << "num>3 and sel=1";
        // A slot with a null value, or with no value left, becomes NULL.
        QTest::newRow("null and missing value") << "a=? and b=?" << QVariantList{QVariant()} << "a=NULL and b=NULL";
        // A ? inside a quoted literal is not a slot, and % and _ in a value are kept as text.
        QTest::newRow("? inside a literal stays") << "x='?' and y=?" << QVariantList{QStringLiteral("%_")}
                                                  << "x='?' and y='%_'";
        // A QDateTime is written in the same form as the stored intime values.
        QTest::newRow("date-time as stored") << "intime<?"
                                             << QVariantList{QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))}
                                             << "intime<'2024-01-02 03:04:05'";
    }
    void quotesFilterValues()
    {
        QFETCH(QString, pattern);
        QFETCH(QVariantList, values);
        QFETCH(QString, expected);
        TestDatabase db;
        QCOMPARE(sqlFilter(pattern, values), expected);
    }

    void opensTheDatasets()
    {
        Fixture f;
        DataHub &hub = *f.hub;
        // The hub carries the object name "Tdbs" and registers itself as DataHub::instance().
        QCOMPARE(hub.objectName(), QStringLiteral("Tdbs"));
        QCOMPARE(DataHub::instance(), &hub);
        // Every dataset in the list is open after construction; a failure names the dataset.
        for (HubDataset *d : {hub.trades, hub.MemTableEh1, hub.tradelist, hub.area, hub.seller, hub.prmoudle,
                              hub.sms, hub.mplist, hub.cn, hub.smslog, hub.smslogs, hub.orders})
            QVERIFY2(d->isOpen(), qPrintable(d->objectName()));
        // sysmoudle is the one dataset expected to stay closed when the hub is built.
        QVERIFY(!hub.sysmoudle->isOpen());
        QCOMPARE(hub.area->tableName(), QStringLiteral("kdarea"));
        QCOMPARE(hub.cn->tableName(), QStringLiteral("areacn"));
        QCOMPARE(hub.seller->tableName(), QStringLiteral("sellerini"));
        QVERIFY(hub.cn->rowCount() > 256); // the area table comes whole, not in the driver's first batch

        // Highest priority first.
        QStringList names;
        // prmoudle rows come sorted by prnum descending: 5, then 3, then 1.
        for (int r = 0; r < hub.prmoudle->rowCount(); ++r)
            names << hub.prmoudle->value(r, QStringLiteral("printmoudle")).toString();
        QCOMPARE(names, (QStringList{QStringLiteral("申通"), QStringLiteral("申通二"), QStringLiteral("圆通")}));
    }

    void loadsEveryRowAndWritesByRowId()
    {
        Fixture f;
        DataHub &hub = *f.hub;
        // One transaction around the 600 inserts keeps them from being 600 separate commits.
        QSqlDatabase::database().transaction();
        // Odd rows name the existing template 圆通, even rows a template that does not exist, so
        // both cases of expost can be checked.
        for (int i = 0; i < 600; ++i)
            addTrade({QString::number(100000 + i), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("a"),
                      Paid, QStringLiteral("0"), {}, {}, i % 2 ? QStringLiteral("圆通") : QStringLiteral("不存在")});
        QSqlDatabase::database().commit();
        // All 600 rows must load, not only the driver's first batch.
        QVERIFY(hub.MemTableEh1->refresh());
        QCOMPARE(hub.MemTableEh1->rowCount(), 600);

        // expost: the order's template when it exists.
        QCOMPARE(hub.MemTableEh1->value(1, QStringLiteral("expost")).toString(), QStringLiteral("圆通"));
        // Row 0 names a template that does not exist, so expost is empty.
        QCOMPARE(hub.MemTableEh1->value(0, QStringLiteral("expost")).toString(), QString());
        // expost is added as the last column, after every trades column.
        QVERIFY(hub.MemTableEh1->fieldIndex(QStringLiteral("expost")) == hub.MemTableEh1->columnCount() - 1);

        // A filter built with the quoting helper, then a write that reaches its row only.
        QVERIFY(hub.MemTableEh1->setFilter(sqlFilter(QStringLiteral("tid=?"), {QStringLiteral("100599")})));
        // The filter tid='100599' keeps exactly one row, the one from i=599.
        QCOMPARE(hub.MemTableEh1->rowCount(), 1);
        // setValue writes the value to the database as well as to the dataset.
        QVERIFY(hub.MemTableEh1->setValue(0, QStringLiteral("prnum"), QStringLiteral("YT123")));
        QCOMPARE(hub.MemTableEh1->currentValue(QStringLiteral("prnum")).toString(), QStringLiteral("YT123"));
        // Only the one row is updated, and it is the filtered order, because the write is aimed at
        // that row's id.
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from trades where prnum='YT123'")).toInt(), 1);
        QCOMPARE(TestDatabase::value(QStringLiteral("select tid from trades where prnum='YT123'")).toString(),
                 QStringLiteral("100599"));

        // A value with quotes and wildcards is data, not SQL.
        QVERIFY(hub.MemTableEh1->setFilter(sqlFilter(QStringLiteral("tid=?"), {QStringLiteral("1' or '1'='1")})));
        // The injected text is compared as one literal tid, so no row matches.
        QCOMPARE(hub.MemTableEh1->rowCount(), 0);

        // A sort text that carries a second statement is refused, and setSort returns false.
        QVERIFY(!hub.MemTableEh1->setSort(QStringLiteral("prnum; drop table trades")));
        // tradelist starts with the filter num_iid=110 and shows no rows.
        QVERIFY(hub.tradelist->filter() == QStringLiteral("num_iid=110"));
        QCOMPARE(hub.tradelist->rowCount(), 0);
    }

    void coverageRowsShowTheirExpress()
    {
        Fixture f;
        DataHub &hub = *f.hub;
        // Two coverage rows for one area: STO has two templates, while EMS has none.
        TestDatabase::run(
            QStringLiteral("insert into kdarea (area_id, code) values ('330106', 'STO'), ('330106', 'EMS')"));
        QVERIFY(hub.area->setFilter(sqlFilter(QStringLiteral("area_id=?"), {QStringLiteral("330106")})));
        // The area dataset is kdarea, filtered through the same quoting helper.
        QCOMPARE(hub.area->rowCount(), 2);
        // The STO row shows the template name 申通 in its expree column.
        QCOMPARE(hub.area->value(0, QStringLiteral("expree")).toString(), QStringLiteral("申通"));
        QCOMPARE(hub.areaexpreeGetText(), QStringLiteral("申通"));
        // Row 1 is the EMS row; with no template for EMS its text is empty.
        QCOMPARE(hub.areaexpreeGetText(1), QString());
        // With a filter that matches nothing, the text for the current row is empty.
        QVERIFY(hub.area->setFilter(QStringLiteral("area_id=110")));
        QCOMPARE(hub.areaexpreeGetText(), QString());
    }

    void maintenanceReopensTheDatasets()
    {
        Fixture f;
        addTrade({QStringLiteral("T1"), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("a")});
        QVERIFY(f.hub->trades->refresh());
        QCOMPARE(f.hub->trades->rowCount(), 1);
        // dbMaintenance runs with a hook that closes the hub's datasets first and reports Done
        // when it finishes.
        QCOMPARE(dbMaintenance([&] { f.hub->closeDatasets(); }), MaintenanceResult::Done);
        // After maintenance the datasets are open again. The test expects the reopened trades
        // dataset to show no rows, while prmoudle keeps its three rows and its prnum DESC sort.
        QVERIFY(f.hub->trades->isOpen());
        QCOMPARE(f.hub->trades->rowCount(), 0);
        QCOMPARE(f.hub->prmoudle->rowCount(), 3);
        QCOMPARE(f.hub->prmoudle->sort(), QStringLiteral("prnum DESC"));
    }

    void waybillOffsetMovesTextOnly_data()
    {
        // kind is the print kind; px1 and py1 are the stored offsets, and dx and dy the shift in
        // item position that each text item is expected to have.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("px1");
        QTest::addColumn<int>("py1");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::newRow("waybill 5/-3") << "快递单" << 5 << -3 << 19 << -11;
        QTest::newRow("waybill -2/2") << "快递单" << -2 << 2 << -7 << 8;
        // A packing list with the same offsets is expected not to move at all.
        QTest::newRow("packing list keeps its place") << "清单" << 5 << -3 << 0 << 0;
    }
    // Prints the same order twice: first with the seed's zero offsets, then with px1 and py1 set.
    // It then compares the two reports item by item.
    void waybillOffsetMovesTextOnly()
    {
        QFETCH(QString, kind);
        QFETCH(int, px1);
        QFETCH(int, py1);
        QFETCH(int, dx);
        QFETCH(int, dy);
        Fixture f;
        addTrade({QStringLiteral("T1"), QStringLiteral("b"), QStringLiteral("张三丰"), QStringLiteral("文三路100号")});
        f.writeLogo(QStringLiteral("shop1"));
        f.printJob(QStringLiteral("tid=?"), {QStringLiteral("T1")});
        PrintJob job{kind};
        QVERIFY(f.hub->mypr(sampleTemplate(QStringLiteral("waybill_sample")), QString(), job));
        // px2 and py2 are set to 9 in every row; the expected shifts depend only on kind, px1 and
        // py1.
        TestDatabase::run(QStringLiteral("update pagesize set px1=?, py1=?, px2=9, py2=9"), {px1, py1});
        QVERIFY(f.hub->mypr(sampleTemplate(QStringLiteral("waybill_sample")), QString(), job));
        QCOMPARE(f.printed.size(), 2);

        const QList<PlacedItem> before = itemsOf(f.printed.at(0));
        const QList<PlacedItem> after = itemsOf(f.printed.at(1));
        // Both reports must hold the same items in the same order for the position-by-position
        // comparison below to mean anything.
        QCOMPARE(after.size(), before.size());
        int texts = 0, others = 0;
        for (int i = 0; i < before.size(); ++i) {
            QCOMPARE(after[i].name, before[i].name);
            // Each item's shift is the difference between its top-left corners in the two prints.
            const QPointF moved = after[i].rect.topLeft() - before[i].rect.topLeft();
            if (before[i].kind == ReportElementKind::Text) {
                ++texts;
                QCOMPARE(moved, QPointF(dx, dy));
            } else {
                ++others;
                QCOMPARE(moved, QPointF(0, 0));
            }
        }
        QVERIFY(texts > 10);
        QVERIFY(others >= 2); // the barcode and the logo picture
    }

    void itemListOfTheBuyer_data()
    {
        // options is the print options the hub returns; expected is the 清单列表 text, or empty when
        // kdlist is off.
        QTest::addColumn<PrintOptions>("options");
        QTest::addColumn<QString>("expected");
        PrintOptions off;
        off.kdlist = false;
        off.title = off.sku = off.outiid = off.outerid = off.price = true;
        QTest::newRow("kdlist off") << off << QString();
        PrintOptions bare;
        // With default options each line shows only its quantity after an ideographic space, then
        // a blank line and the total: 2 + 1 = 3 items.
        QTest::newRow("quantities only") << bare << QStringLiteral("　2\r\n　1\r\n\r\n共计3件");
        PrintOptions titlePrice;
        titlePrice.title = titlePrice.price = true;
        QTest::newRow("title and price")
            << titlePrice << QStringLiteral("保温杯/　19.9　2\r\n帆布包/　15.5　1\r\n\r\n共计3件");
        PrintOptions codes;
        codes.sku = codes.outiid = codes.outerid = true;
        // The SKU text keeps only the values, so 颜色:红;尺码:L becomes 红 L. Empty codes are left out,
        // which is why the second line is just its quantity.
        QTest::newRow("sku and codes, empty ones left out")
            << codes << QStringLiteral("红 L/C1/C1-R/　2\r\n　1\r\n\r\n共计3件");
    }
    void itemListOfTheBuyer()
    {
        QFETCH(PrintOptions, options);
        QFETCH(QString, expected);
        Fixture f;
        f.options = options;
        // Two paid orders of one buyer, an unpaid line of the same buyer, and a buyer whose nick
        // a LIKE pattern "a_c" would match.
        addTrade({QStringLiteral("T1"), QStringLiteral("a_c"), QStringLiteral("n"), QStringLiteral("x")});
        // Both orders belong to buyer a_c; they are counted together, and the total is 3.
        addTrade({QStringLiteral("T2"), QStringLiteral("a_c"), QStringLiteral("n"), QStringLiteral("x")});
        addLine(QStringLiteral("T1"), QStringLiteral("a_c"), QStringLiteral("保温杯"), QStringLiteral("颜色:红;尺码:L"),
                QStringLiteral("C1"), QStringLiteral("C1-R"), 19.9, 2);
        addLine(QStringLiteral("T2"), QStringLiteral("a_c"), QStringLiteral("帆布包"), QString(), QString(), QString(),
                15.5, 1);
        // T3 is not paid, so its 7 items are left out.
        addLine(QStringLiteral("T3"), QStringLiteral("a_c"), QStringLiteral("未付款"), QString(), QString(), QString(),
                1, 7, QStringLiteral("等待买家付款"));
        // Buyer abc would match a_c as a LIKE pattern; leaving out its 5 items shows the nick is
        // compared exactly.
        addLine(QStringLiteral("T4"), QStringLiteral("abc"), QStringLiteral("别人的"), QString(), QString(), QString(), 1, 5);

        // Each order's waybill carries the lines of both orders.
        for (const QString &tid : {QStringLiteral("T1"), QStringLiteral("T2")}) {
            // pbuyerNext receives the current order's fields, and frxReport1GetValue answers for
            // that order; "?" marks a variable the hub does not know.
            f.hub->pbuyerNext({{QStringLiteral("tid"), tid}, {QStringLiteral("buyer_nick"), QStringLiteral("a_c")}});
            QCOMPARE(f.hub->frxReport1GetValue(QStringLiteral("清单列表")).value_or(QStringLiteral("?")), expected);
        }
    }

    void messagesAndMemos_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("memo");
        // mergedMessage is the message of T9, which is merged into T1 through its mgcell.
        QTest::addColumn<QString>("mergedMessage");
        QTest::addColumn<QString>("expected");
        // A message of a single character is treated as empty and adds nothing.
        QTest::newRow("one-character message adds nothing") << "好" << "" << "" << "";
        // A message is written with its order id, the buyer-message label and a trailing
        // ideographic space.
        QTest::newRow("message") << "周末送货" << "" << "" << "订单T1:买家留言：周末送货　";
        // A memo ends the text with \r\n.
        QTest::newRow("memo") << "" << "送小样" << "" << "订单T1:卖家备注：送小样\r\n";
        QTest::newRow("both") << "周末送货" << "送小样" << "" << "订单T1:买家留言：周末送货　卖家备注：送小样\r\n";
        QTest::newRow("merged order adds its own")
            << "" << "" << "别放门口" << "订单T9:买家留言：别放门口　";
    }
    void messagesAndMemos()
    {
        QFETCH(QString, message);
        QFETCH(QString, memo);
        QFETCH(QString, mergedMessage);
        QFETCH(QString, expected);
        Fixture f;
        addTrade({QStringLiteral("T1"), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("x"), Paid,
                  QStringLiteral("0"), message, memo});
        addTrade({QStringLiteral("T9"), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("x"), Paid,
                  QStringLiteral("T1"), mergedMessage});
        addTrade({QStringLiteral("T5"), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("x"), Paid,
                  QStringLiteral("0"), QStringLiteral("别的订单的留言")});
        // Another order stored under the same order number has its notes on its own waybill.
        addTrade({QStringLiteral("T1"), QStringLiteral("c"), QStringLiteral("n"), QStringLiteral("x"), Paid,
                  QStringLiteral("0"), QStringLiteral("同号另一单的留言")});
        // The order is identified by its row id as well as its tid, so the second T1 row's message
        // is not included.
        f.hub->pbuyerNext({{QStringLiteral("id"), TestDatabase::orderRow(QStringLiteral("T1"))},
                           {QStringLiteral("tid"), QStringLiteral("T1")}});
        // T5 is a separate order, so its message must not appear on T1's waybill.
        QCOMPARE(f.hub->frxReport1GetValue(QStringLiteral("留言和备注")).value_or(QStringLiteral("?")), expected);
        // A name the hub does not answer gives an empty optional, so the report engine can handle
        // it itself.
        QVERIFY(!f.hub->frxReport1GetValue(QStringLiteral("其他")).has_value());
    }

    void productShowsTheOrderAndItsMergedLines()
    {
        Fixture f;
        addLine(QStringLiteral("T1"), QStringLiteral("b"), QStringLiteral("一"), {}, {}, {}, 1, 1);
        addLine(QStringLiteral("T2"), QStringLiteral("b"), QStringLiteral("二"), {}, {}, {}, 1, 1);
        // Setting mgcell to T1 merges T2's line into order T1.
        TestDatabase::run(QStringLiteral("update tradelist set mgcell='T1' where tid='T2'"));
        addLine(QStringLiteral("T3"), QStringLiteral("b"), QStringLiteral("三"), {}, {}, {}, 1, 1);
        f.hub->pbuyerNext({{QStringLiteral("tid"), QStringLiteral("T1")}});
        // The 产品 dataset for T1 holds its own line and the merged line, in that order, but not
        // T3's.
        const QList<ReportRow> rows = f.hub->reportData().rows(QStringLiteral("产品"));
        QStringList titles;
        for (const ReportRow &r : rows)
            titles << r.value(QStringLiteral("商品名称")).toString();
        QCOMPARE(titles, (QStringList{QStringLiteral("一"), QStringLiteral("二")}));
    }

    void datasetsExposeTheContractOnly()
    {
        Fixture f;
        addTrade({QStringLiteral("T1"), QStringLiteral("b"), QStringLiteral("张三"), QStringLiteral("x")});
        f.printJob(QStringLiteral("tid=?"), {QStringLiteral("T1")});
        const QList<ReportRow> buyers = f.hub->reportData().rows(QStringLiteral("买家"));
        QCOMPARE(buyers.size(), 1);
        // A 买家 row holds exactly 19 named fields; 姓名 comes from receiver_name, and raw column
        // names such as status are not present.
        QCOMPARE(buyers.first().size(), 19);
        QCOMPARE(buyers.first().value(QStringLiteral("姓名")).toString(), QStringLiteral("张三"));
        QVERIFY(!buyers.first().contains(QStringLiteral("status")));
        QVERIFY(!buyers.first().contains(QStringLiteral("receiver_name")));
        const QList<ReportRow> sellers = f.hub->reportData().rows(QStringLiteral("掌柜"));
        QCOMPARE(sellers.size(), 1);
        // A 掌柜 row holds 17 fields from the seller profile; columns such as app_sercet and sys_ini
        // stay out.
        QCOMPARE(sellers.first().size(), 17);
        QCOMPARE(sellers.first().value(QStringLiteral("姓名")).toString(), QStringLiteral("王掌柜"));
        QVERIFY(!sellers.first().contains(QStringLiteral("app_sercet")));
        QVERIFY(!sellers.first().contains(QStringLiteral("sys_ini")));
        QCOMPARE(DataHub::aliases(QStringLiteral("产品")).size(), 13);
        // A raw table name is not a report dataset and yields no rows.
        QVERIFY(f.hub->reportData().rows(QStringLiteral("trades")).isEmpty());
    }

    void sellerFollowsTheCurrentShop()
    {
        Fixture f;
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, seller_name, sel)"
                                         " values ('shop2', '李掌柜', 0)"));
        // shop2's id is the newest sellerini row.
        const int shop2 = TestDatabase::value(QStringLiteral("select max(id) from sellerini")).toInt();
        QVERIFY(f.hub->seller->refresh());
        f.hub->seller->setCurrentRow(1); // left on another row by some window
        QString key, secret, session;
        // The gateway key, secret and session start empty; no printers are installed before load.
        Settings settings(GatewayState{key, secret, session});
        settings.setInstalledPrinters({});
        settings.load();
        auto sellerName = [&] {
            return f.hub->reportData().rows(QStringLiteral("掌柜")).value(0).value(QStringLiteral("姓名")).toString();
        };
        // The seller fields come from the selected shop, not from the dataset row some window left
        // current.
        QCOMPARE(sellerName(), QStringLiteral("王掌柜"));

        // Switching shops changes both the seller fields and the logo file, which takes the new
        // nick's name.
        QVERIFY(settings.switchShop(shop2));
        QCOMPARE(sellerName(), QStringLiteral("李掌柜"));
        QCOMPARE(QFileInfo(f.hub->logoFile()).fileName(), QStringLiteral("shop2.jpeg"));

        // A profile renamed meanwhile shows with its new name after the list is reread.
        TestDatabase::run(QStringLiteral("update sellerini set seller_name='李老板' where id=?"), {shop2});
        // The renamed profile shows only after reloadShops rereads the list.
        settings.reloadShops();
        QCOMPARE(sellerName(), QStringLiteral("李老板"));

        // Deleting the current shop goes back to shop1 and leaves one seller row.
        settings.deleteShop(shop2);
        QCOMPARE(settings.currentNick(), QStringLiteral("shop1"));
        QCOMPARE(sellerName(), QStringLiteral("王掌柜"));
        QCOMPARE(f.hub->seller->rowCount(), 1);
    }

    void logoBand_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("logoFile");
        QTest::addColumn<bool>("shown");
        QTest::newRow("logo of the seller") << "shop1" << "shop1.jpeg" << true;
        QTest::newRow("no logo file") << "shop1" << "" << false;
        QTest::newRow("another seller's logo only") << "shop1" << "shop2.jpeg" << false;
        // A nick holding a slash gets no logo, even though a file exists at the path it spells.
        QTest::newRow("nick that is a path") << "sub/shop1" << "sub/shop1.jpeg" << false;
    }
    void logoBand()
    {
        QFETCH(QString, nick);
        QFETCH(QString, logoFile);
        QFETCH(bool, shown);
        Fixture f;
        // Every seller row gets the nick under test.
        TestDatabase::run(QStringLiteral("update sellerini set seller_nick=?"), {nick});
        QVERIFY(f.hub->seller->refresh());
        // The sub folder exists so the path-like logo file can be written.
        QVERIFY(QDir(Paths::dataDir()).mkpath(QStringLiteral("sub")));
        if (!logoFile.isEmpty())
            f.writeLogo(logoFile.chopped(5));
        addTrade({QStringLiteral("T1"), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("x")});
        f.printJob(QStringLiteral("tid=?"), {QStringLiteral("T1")});
        PrintJob job{DataHub::waybillKind()};
        QVERIFY(f.hub->mypr(sampleTemplate(QStringLiteral("waybill_sample")), QString(), job));
        const PreparedReport &r = f.printed.last();
        // Band child3 is present, and the logo item carries a picture, only when the logo applies.
        QCOMPARE(hasBand(r, QStringLiteral("child3")), shown);
        bool picture = false;
        for (const PlacedItem &item : itemsOf(r))
            if (item.name == QStringLiteral("logo"))
                picture = !item.picture.isNull();
        QCOMPARE(picture, shown);
    }

    void logoWithoutItsBand()
    {
        // A template with the picture on the data band and no band "child3".
        Fixture f;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("nologo.fr3"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The inline template places the logo picture and a memo showing the buyer's name on the
        // master data band over 买家.
        out.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<TfrxReport><TfrxDataPage Name="Data"/>
<TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="100">
<TfrxMasterData Name="MasterData1" Top="0" Height="200" Width="300" DataSetName="买家">
<TfrxPictureView Name="logo" Left="10" Top="10" Width="50" Height="20"/>
<TfrxMemoView Name="memo1" Left="10" Top="40" Width="200" Height="20" Text="[买家.&quot;姓名&quot;]"/>
</TfrxMasterData></TfrxReportPage></TfrxReport>)");
        out.close();
        addTrade({QStringLiteral("T1"), QStringLiteral("b"), QStringLiteral("张三"), QStringLiteral("x")});
        f.printJob(QStringLiteral("tid=?"), {QStringLiteral("T1")});
        // Prints without a logo file and then with one. The picture follows the file, while the
        // memo text 张三 is printed both times.
        for (const bool withLogo : {false, true}) {
            if (withLogo)
                f.writeLogo(QStringLiteral("shop1"));
            // mypr is called here without a job argument.
            QVERIFY(f.hub->mypr(file, QString()));
            bool picture = false, memo = false;
            for (const PlacedItem &item : itemsOf(f.printed.last())) {
                if (item.name == QStringLiteral("logo"))
                    picture = !item.picture.isNull();
                memo = memo || item.text == QStringLiteral("张三");
            }
            QCOMPARE(picture, withLogo);
            QVERIFY(memo);
        }
    }

    void printRoad_data()
    {
        // preview and dialog are the options; printedByOutput is the answer from the output;
        // showDialog is the expected request field; the two flags are the job results expected.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<bool>("printedByOutput");
        QTest::addColumn<bool>("showDialog");
        QTest::addColumn<bool>("waybillFlag");
        QTest::addColumn<bool>("listFlag");
        QTest::newRow("waybill printed") << "快递单" << false << false << true << false << true << false;
        QTest::newRow("list printed with dialog") << "清单" << false << true << true << true << false << true;
        // When preview is on, the request does not ask for a print dialog even though dialog is
        // set.
        QTest::newRow("preview closed without printing") << "快递单" << true << true << false << false << false << false;
        QTest::newRow("list preview closed") << "清单" << true << false << false << false << false << false;
        // A print made from the preview sets the list flag.
        QTest::newRow("printed from the preview") << "清单" << true << false << true << false << false << true;
        // A cancelled dialog sets no flag.
        QTest::newRow("dialog cancelled") << "快递单" << false << true << false << true << false << false;
    }
    void printRoad()
    {
        QFETCH(QString, kind);
        QFETCH(bool, preview);
        QFETCH(bool, dialog);
        QFETCH(bool, printedByOutput);
        QFETCH(bool, showDialog);
        QFETCH(bool, waybillFlag);
        QFETCH(bool, listFlag);
        Fixture f;
        addTrade({QStringLiteral("T1"), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("x")});
        f.printJob(QStringLiteral("tid=?"), {QStringLiteral("T1")});
        f.options.preview = preview;
        f.options.dialog = dialog;
        f.answer.printed = printedByOutput;
        // The output answers either printed or cancelled.
        f.answer.cancelled = !printedByOutput;
        PrintJob job{kind};
        // mypr returns whether the output printed, and the printer name reaches the request
        // unchanged.
        QCOMPARE(f.hub->mypr(sampleTemplate(QStringLiteral("waybill_sample")), QStringLiteral("Lpt-1"), job),
                 printedByOutput);
        QCOMPARE(f.requests.size(), 1);
        QCOMPARE(f.requests.first().printerName, QStringLiteral("Lpt-1"));
        QCOMPARE(f.requests.first().preview, preview);
        QCOMPARE(f.requests.first().showPrintDialog, showDialog);
        QCOMPARE(job.waybillPrinted, waybillFlag);
        QCOMPARE(job.listPrinted, listFlag);
        // A print that is cancelled or only previewed shows no message box.
        QVERIFY(f.scripted.shown.isEmpty());
    }

    void aFileFromThePrintDialogCountsAsPrinted()
    {
        Fixture f;
        addTrade({QStringLiteral("T1"), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("x")});
        f.printJob(QStringLiteral("tid=?"), {QStringLiteral("T1")});
        f.options.dialog = true;
        QTemporaryDir dir;
        QString file; // empty: the operator cancels the dialog
        // The request is taken by value so the test can add a choosePrinter hook before the real
        // printPreparedReport runs.
        f.hub->printOutput = [&](const PreparedReport &r, ReportPrintRequest request) {
            request.choosePrinter = [&](QPrinter &printer, const QString &) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(file);
                // An empty file name stands for the user cancelling the dialog: the hook returns
                // false.
                return !file.isEmpty();
            };
            return printPreparedReport(r, request);
        };
        PrintJob job{DataHub::waybillKind()};
        // A cancelled dialog makes mypr return false and leaves the waybill flag unset.
        QVERIFY(!f.hub->mypr(sampleTemplate(QStringLiteral("waybill_sample")), QString(), job));
        QVERIFY(!job.waybillPrinted);
        // The hook reads file by reference, so the next print writes the PDF here.
        file = dir.filePath(QStringLiteral("waybill.pdf"));
        QVERIFY(f.hub->mypr(sampleTemplate(QStringLiteral("waybill_sample")), QString(), job));
        QVERIFY(job.waybillPrinted);
        // Choosing a file in the dialog counts as printed, and the PDF must not be empty.
        QVERIFY(QFileInfo(file).size() > 0);
        QVERIFY(f.scripted.shown.isEmpty());
    }

    void printErrors()
    {
        Fixture f;
        PrintJob job{DataHub::waybillKind()};
        // A template that does not exist is reported in a single box with that caption, and
        // nothing reaches the output.
        QVERIFY(!f.hub->mypr(Paths::file(QStringLiteral("config/Template/missing.fr3")), QString(), job));
        QCOMPARE(f.scripted.shown.size(), 1);
        QCOMPARE(f.scripted.shown.first().text, Prompts::msgokText(QStringLiteral("请检查模板文件是否存在")));
        QCOMPARE(f.scripted.shown.first().caption, QStringLiteral("打印出错啦!"));
        QVERIFY(f.requests.isEmpty());
        QVERIFY(!job.waybillPrinted);

        // A broken template and a failing printer reach the caller; no flag is set.
        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("broken.fr3"));
        QFile out(broken);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("<TfrxReport><unclosed>");
        out.close();
        // A template that is not well-formed XML throws PrintError.
        QVERIFY_THROWS_EXCEPTION(PrintError, f.hub->mypr(broken, QString(), job));
        // An answer that is neither printed nor cancelled, but carries an error text, throws
        // PrintError as well.
        f.answer = ReportPrintResult{false, false, QStringLiteral("找不到打印机")};
        QVERIFY_THROWS_EXCEPTION(PrintError, f.hub->mypr(sampleTemplate(QStringLiteral("waybill_sample")), QString(), job));
        QVERIFY(!job.waybillPrinted);
    }

    void printWarningsInOneBox()
    {
        // Texts that printed empty are told once per print, at most five of them; a print that
        // did not come out tells nothing.
        Fixture f;
        addTrade({QStringLiteral("T1"), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("x")});
        f.printJob(QStringLiteral("tid=?"), {QStringLiteral("T1")});
        PrintJob job{DataHub::waybillKind()};
        // Seven warnings come back from one print.
        for (int i = 1; i <= 7; ++i)
            f.answer.warnings << QStringLiteral("memo%1：没有字段“x”").arg(i);
        QVERIFY(f.hub->mypr(sampleTemplate(QStringLiteral("waybill_sample")), QString(), job));
        QCOMPARE(f.scripted.shown.size(), 1);
        const QString text = f.scripted.shown.first().text;
        // The box lists the first five warnings and ends with the total count of 7.
        QVERIFY2(text.contains(QStringLiteral("memo5：")) && !text.contains(QStringLiteral("memo6："))
                     && text.endsWith(QStringLiteral("……共 7 处")),
                 qPrintable(text));
        f.answer.printed = false;
        f.answer.cancelled = true;
        // The warnings are still in the answer, but a cancelled print shows no new box.
        QVERIFY(!f.hub->mypr(sampleTemplate(QStringLiteral("waybill_sample")), QString(), job));
        QCOMPARE(f.scripted.shown.size(), 1);
    }

    void printsTwoOrdersToPdf()
    {
        // The test is skipped when pdftotext is not installed.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed; scripts/setup-deps installs it");
        Fixture f;
        addTrade({QStringLiteral("880001"), QStringLiteral("zhang"), QStringLiteral("张三丰"), QStringLiteral("文三路100号"),
                  Paid, QStringLiteral("0"), {}, {}, QStringLiteral("圆通")});
        addTrade({QStringLiteral("880002"), QStringLiteral("li"), QStringLiteral("李四光"), QStringLiteral("天目山路8号"),
                  Paid, QStringLiteral("0"), {}, {}, QStringLiteral("圆通")});
        addLine(QStringLiteral("880001"), QStringLiteral("zhang"), QStringLiteral("保温杯"), {}, {}, {}, 29.9, 2);
        addLine(QStringLiteral("880002"), QStringLiteral("li"), QStringLiteral("帆布包"), {}, {}, {}, 15.5, 1);
        f.options.title = true;
        // Bound true and false select the orders marked for printing that have not been printed
        // yet, are not merged, and use template 圆通.
        f.printJob(QStringLiteral("printstatus=? and alprintstatus=? and mgcell='0' and printmoudle=?"),
                   {true, false, QStringLiteral("圆通")});
        QCOMPARE(f.hub->addr->rowCount(), 2);

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("job.pdf"));
        // The output writes the real PDF, and the result counts as printed when writing succeeds.
        f.hub->printOutput = [&](const PreparedReport &r, const ReportPrintRequest &) {
            ReportPrintResult result;
            result.printed = writeReportPdf(r, pdf, &result.error);
            return result;
        };
        PrintJob job{DataHub::waybillKind()};
        QVERIFY(f.hub->mypr(sampleTemplate(QStringLiteral("waybill_sample")), QString(), job));
        QVERIFY(job.waybillPrinted);

        // One entry per page: '|' separates the texts that must appear on that page, in page
        // order.
        const QStringList pages{QStringLiteral("张三丰|文三路100号|王掌柜|保温杯/　2|共计2件|880001"),
                                QStringLiteral("李四光|天目山路8号|王掌柜|帆布包/　1|共计1件|880002")};
        for (int p = 0; p < pages.size(); ++p) {
            // -f and -l limit pdftotext to one page, and "-" sends its text to standard output.
            const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(p + 1),
                                                                   QStringLiteral("-l"), QString::number(p + 1), pdf,
                                                                   QStringLiteral("-")});
            // NFKC is applied to both sides, so forms such as the ideographic space U+3000, which
            // becomes a plain space, compare equal with the PDF text.
            for (const QString &expected : pages.at(p).split(QLatin1Char('|')))
                QVERIFY2(text.normalized(QString::NormalizationForm_KC).contains(expected.normalized(QString::NormalizationForm_KC)),
                         qPrintable(QStringLiteral("page %1 lacks %2:\n%3").arg(p + 1).arg(expected, text)));
        }
    }
};


// QTEST_MAIN supplies main and runs every private slot of TestDataHub.
QTEST_MAIN(TestDataHub)
#include "tst_datahub.moc"
