/*
 * Tests the order detail dialog's single-order print and ship commands against a seeded test
 * database, a loopback fake of the marketplace gateway and a print output that records each job.
 * Each test builds a Fixture, which connects Settings, ShipmentRecorder, BatchPrinter and
 * SinglePrintShip to Detail, the object that answers the commands' questions about the dialog. A
 * test adds orders with Fixture::add, sets the operator's scripted answers, the print results and
 * any gateway faults, runs one command, and then compares the jobs printed, the shipments the
 * gateway received, the boxes shown and the flags left in the database. The last two tests use the
 * real OrderDetailDialog to check captions, button state and the parent of an error box.
 */
#include "BuildPaths.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "core/data/DataHub.h"
#include "core/data/OrderGroup.h"
#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/settings/Settings.h"
#include "core/ship/ShipmentRecorder.h"
#include "core/text/Reply.h"
#include "core/uweb/Top.h"
#include "desk/BatchPrinter.h"
#include "detail/OrderDetailDialog.h"
#include "detail/SinglePrintButtons.h"
#include "detail/SinglePrintShip.h"
#include "report/ReportOutput.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/SteppedClock.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

using Wire = LoopbackReply::Fault;

namespace {

// Status written into both trades and tradelist for every order that add() inserts.
const QString Paid = QStringLiteral("买家已付款");
const QString Shipped = QStringLiteral("已发货");
// Caption that every shipment-stage box built with msgokBox carries in these tests.
const QString ShipCaption = QStringLiteral("发货处理");
// Gateway method for the order state query. Its attempt count shows whether a run got as far as
// asking the marketplace, and stateQueryFaults injects its faults here.
const QString StateMethod = QStringLiteral("taobao.trade.fullinfo.get");


// Path of a sample .fr3 under the source tree's data/templates folder. The Fixture copies these
// files into the program's template folders.
QString sampleTemplate(const QString &name)
{
    return QStringLiteral(VANTOREL_SOURCE_DIR "/data/templates/") + name + QStringLiteral(".fr3");
}

// The dialog as the commands see it: an opened order T1 with its group read from the database
// in id order, the print job set up the way the dialog leaves it.
struct Detail : SinglePrintShip::DetailHost
{
    // Set by the Fixture right after start(). prdata dereferences it, so it must be set before any
    // command runs.
    DataHub *hub = nullptr;
    QString order = QStringLiteral("T1");
    qint64 row = -1; // the opened row; -1: the first with the order number
    bool chosen = true;
    QString mkd = QStringLiteral("圆通");
    QString number = QStringLiteral("YT1234567");
    QString notes = QStringLiteral("总金额：20 含运费：0\r\n");
    // Call counters for selectTemplateText, postEdits and closeDialog. Tests compare them to see
    // whether a command asked the operator to pick a template, wrote the edits, or closed the
    // dialog after shipping.
    int selectedText = 0, posts = 0, closes = 0;
    bool busy = false;
    bool writable = true; // the dialog's edits can be stored
    // Every value passed to setBusy, in order, so a test can check that a run switched busy on
    // once and off once.
    QList<bool> busyChanges;

    // With no row set, this falls back to the first row carrying the order number.
    // sharedOrderNumbers sets row to the second of three rows with the same tid.
    qint64 rowId() const override
    {
        return row >= 0 ? row : TestDatabase::orderRow(order);
    }
    QString tid() const override { return order; }
    // Returns the order itself and every row whose mgcell names it, in id order. With T2 merged
    // into T1 that gives T1,T2. A tid with no rows gives an empty list.
    QStringList groupTids() const override
    {
        QStringList out;
        QSqlQuery q = sqlRun(QStringLiteral("select tid from trades where tid=? or mgcell=? order by id"), {order, order});
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    bool templateChosen() const override { return chosen; }
    QString templateText() const override { return mkd; }
    void selectTemplateText() override { ++selectedText; }
    QString trackingText() const override { return number; }
    QString noteText() const override { return notes; }
    // Loads what a print reads: the group's address rows through OrderGroup's where text and
    // binds, narrowed to this row by id when onlyThisOrder is set, then the group's product lines.
    // It returns false when writable is off or any open fails. refusedEditsStopTheCommands expects
    // nothing to print or ship in that case.
    bool prdata(bool onlyThisOrder) override
    {
        if (!writable)
            return false;
        hub->addr->setSql(QStringLiteral("select * from trades where ") + OrderGroup::where() + QStringLiteral(" order by id"),
                          OrderGroup::binds(rowId(), order));
        // The whole group passes an empty filter. A one-order load filters on this row's id, so it
        // still works when several rows share the tid.
        if (!hub->addr->setFilter(onlyThisOrder ? sqlFilter(QStringLiteral("id=?"), {rowId()}) : QString())
            || !hub->addr->open())
            return false;
        hub->product->setSql(QStringLiteral("select * from tradelist where tid=? or mgcell=?"), {order, order});
        return hub->product->open();
    }
    // Counted so that gate can check that only the online run writes pending edits. It returns
    // writable, so refused edits show up here as well.
    bool postEdits() override
    {
        ++posts;
        return writable;
    }
    void closeDialog() override { ++closes; }
    // Records each state change as well as the current state, so tests can check both the final
    // state and the sequence.
    void setBusy(bool on) override
    {
        busy = on;
        busyChanges << on;
    }
};

// The seed database with two waybill templates (圆通: YTO, file yto, pattern "YT[0-9]{7}";
// 申通: STO, file sto, no pattern), the packing list packing_a4 in use, the current shop 店铺A
// with its shipping notice and automatic SMS on; the gateway fake; a print output that records
// each job (the tids of 买家 and the template printed) and answers as told.
struct Fixture : TestHub
{
    // A stepped clock. lateSendThenClickAgain advances it to move past the gateway's late
    // application of a send.
    SteppedClock clock{QDateTime(QDate(2026, 12, 14), QTime(15, 0, 0))};
    TempSecretStore keys;
    // Held by pointer and declared before the gateway, which is built on it and so must be
    // constructed after it.
    std::unique_ptr<LoopbackHttpServer> server = std::make_unique<LoopbackHttpServer>();
    FakeTopGateway gateway{*server};
    HttpClient http{300};
    QString appkey, secret, session;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ShipmentRecorder> recorder;
    std::unique_ptr<BatchPrinter> printer;
    Detail detail;
    std::unique_ptr<SinglePrintShip> commands;
    // With an empty list every print counts as printed. Otherwise values are taken from the front,
    // so {false, true} cancels the first print and lets the second come out.
    QList<bool> answers;   // print outputs in turn: printed or not (default printed)
    QStringList jobs;      // per print: "template:tid,tid"
    // Counts calls to the recorder's SMS sender, one per group that gets a notice.
    int smsStarts = 0;

    // The order matters. Table rows and template files come first, then start() for the hub, then
    // settings and gateway credentials, then the print hooks, then the objects that depend on
    // them, from recorder to commands.
    Fixture()
    {
        // The third template row stores a path that leads out of the template folder.
        // waybillTemplateOutOfFolder points an order at it.
        TestDatabase::run(QStringLiteral("insert into prmoudle (printmoudle, pname2, company_code, prnum, path, reg) values"
                                         " ('圆通', '圆通速递', 'YTO', 1, 'yto', 'YT[0-9]{7}'),"
                                         " ('申通', '申通快递', 'STO', 2, 'sto', ''),"
                                         " ('坏路径', '坏', 'BAD', 3, '../yto', '')"));
        TestDatabase::run(QStringLiteral("insert into mplist (mlist, path, flag) values ('A4', 'packing_a4', 1),"
                                         " ('58', 'pos58', 0)"));
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, seller_web, sel, sys_ini)"
                                         " values ('店铺A', 'shop-a.example', 1, 'send=True')"));
        TestDatabase::run(QStringLiteral("insert into sms (seller_nick, msgalert, sms4) values ('店铺A', ?, '')"),
                          {QStringLiteral("[买家姓名]您好，[快递类型][快递单号]")});
        // QFile::copy does not create missing folders, so both template folders are made before
        // the copies.
        for (const char *dir : {"config/Template", "config/Templateorder"})
            QDir().mkpath(Paths::file(QString::fromLatin1(dir)));
        // Both waybill templates are copies of one sample file. Tests tell them apart by the job
        // name, which is the template's path name, such as "yto".
        for (const char *name : {"yto", "sto"})
            QFile::copy(sampleTemplate(QStringLiteral("waybill_sample")),
                        Paths::templateDir() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".fr3"));
        for (const char *name : {"packing_a4", "pos58"})
            QFile::copy(sampleTemplate(QString::fromLatin1(name)),
                        Paths::templateOrderDir() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".fr3"));

        // detail.hub must point at the hub before the commands are built, because prdata uses it
        // on every print.
        DataHub &h = start();
        detail.hub = &h;
        // An empty printer list is installed before load. Allone is then turned off, so each test
        // starts with waybill-only printing unless it sets the flag itself.
        settings = std::make_unique<Settings>(GatewayState{appkey, secret, session});
        settings->setInstalledPrinters({});
        settings->load();
        settings->setFlag(Settings::Allone, false);
        // The gateway credentials get real values so that lostReplyThenClickAgain can check that
        // no box quotes the session.
        uweb::topappkey = QStringLiteral("12345678");
        uweb::topsecret = QStringLiteral("secret");
        uweb::topsession = QStringLiteral("61000000000ab");
        // Sends gateway calls to the loopback fake. The destructor clears the override.
        Endpoints::set(Endpoints::TopGateway, gateway.url());

        // With no preview and no print dialog, a print goes straight to printOutput without
        // waiting on the operator.
        h.printOptions = [] {
            PrintOptions o;
            o.preview = false;
            o.dialog = false;
            return o;
        };
        // Reads every row of the address table at print time, so the job text shows the orders the
        // command loaded. A group list gives, for example, "packing_a4:T1,T2".
        h.printOutput = [this](const PreparedReport &, const ReportPrintRequest &request) {
            QStringList tids;
            for (int row = 0; row < hub->addr->rowCount(); ++row)
                tids << hub->addr->value(row, QStringLiteral("tid")).toString();
            jobs << request.documentName + QLatin1Char(':') + tids.join(QLatin1Char(','));
            ReportPrintResult result;
            // An empty answers list means printed. Otherwise the front answer is taken and
            // removed.
            result.printed = answers.isEmpty() || answers.takeFirst();
            return result;
        };
        // SMS sending is replaced by a counter, so a shipment run never starts a real sender.
        recorder = std::make_unique<ShipmentRecorder>(*settings, http, &h);
        recorder->setSmsSender([this] { ++smsStarts; });
        printer = std::make_unique<BatchPrinter>(h, settings.get());
        // The commands keep references to the printer, recorder, settings and detail, so those
        // must outlive them.
        commands = std::make_unique<SinglePrintShip>(h, *printer, *recorder, *settings, detail);
        // Both tables are opened before any command runs. A failure is recorded against the test
        // that built the fixture.
        QVERIFY(h.MemTableEh1->open());
        QVERIFY(h.trades->open());
    }
    // Destroys the commands before the printer, recorder and settings they refer to, then removes
    // the endpoint override so that no later test reaches this fake's address.
    ~Fixture()
    {
        commands.reset();
        printer.reset();
        recorder.reset();
        settings.reset();
        Endpoints::clearOverrides();
    }

    // An order of the group of master (itself when empty), paid, on template 圆通.
    static void add(const QString &tid, const QString &master = {}, bool printed = false)
    {
        // A master row stores "0" in mgcell and a merged order stores its master's tid. groupTids
        // and OrderGroup use this to find a group's members.
        const QString mgcell = master.isEmpty() ? QStringLiteral("0") : master;
        // Each order gets the first template, a stored tracking number, the seeded shop, buyer and
        // receiver names built from the tid, and a mobile that ends in the tid's last character.
        // For T1 that is 13800138001, which groupShipsWhatWaits checks.
        TestDatabase::run(QStringLiteral("insert into trades (tid, printmoudle, prnum, status, mgcell, alprintstatus,"
                                         " seller_nick, buyer_nick, receiver_name, receiver_mobile, area_id, intime)"
                                         " values (?, '圆通', 'YT0000001', ?, ?, ?, '店铺A', ?, ?, ?, '110101',"
                                         " '2026-12-14 08:00:00')"),
                          {tid, Paid, mgcell, printed, QStringLiteral("买家") + tid, QStringLiteral("收件人") + tid,
                           QStringLiteral("1380013800") + tid.right(1)});
        TestDatabase::run(QStringLiteral("insert into tradelist (tid, title, num, status, mgcell) values (?, '商品', 1, ?, ?)"),
                          {tid, Paid, mgcell});
        // A printed order also gets its row copied into tradeslog, so the test data looks like an
        // order that has already gone through printing.
        if (printed)
            TestDatabase::run(QStringLiteral("insert into tradeslog select * from trades where tid=?"), {tid});
    }
    // A printed group: T1 and the orders merged into it.
    static void addPrintedGroup(int size)
    {
        // T1 is the master and T2 up to Tsize are merged into it. A size of 1 gives a lone printed
        // T1.
        add(QStringLiteral("T1"), {}, true);
        for (int i = 2; i <= size; ++i)
            add(QStringLiteral("T%1").arg(i), QStringLiteral("T1"), true);
    }

    // Appends the where text as given and returns the matching tids in id order.
    static QStringList tids(const QString &where)
    {
        QStringList out;
        QSqlQuery q(QStringLiteral("select tid from trades where ") + where + QStringLiteral(" order by id"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // Only rows that have both the send flag and the shipped status count as shipped records.
    static QStringList shippedRecords() { return tids(QStringLiteral("sendstaus=1 and status='已发货'")); }
    static int smsJobs() { return TestDatabase::value(QStringLiteral("select count(*) from smslog")).toInt(); }
    // Each shipment the gateway received becomes "tid|number|company code|online or offline".
    // Expectations are written in this form.
    QStringList shipments() const
    {
        QStringList out;
        for (const FakeTopGateway::Shipment &s : gateway.shipments())
            out << s.tid + QLatin1Char('|') + s.outSid + QLatin1Char('|') + s.companyCode
                       + (s.online ? QStringLiteral("|online") : QStringLiteral("|offline"));
        return out;
    }
    // Every box the scripted prompts recorded becomes "kind|caption|text", the form that msgokBox
    // and questionBox build.
    QStringList boxes() const
    {
        QStringList out;
        for (const ScriptedPrompts::Shown &s : scripted.shown)
            out << s.kind + QLatin1Char('|') + s.caption + QLatin1Char('|') + s.text;
        return out;
    }
};

// A notice's text passes through Prompts::msgokText, so expected texts match whatever that
// function adds.
QString msgokBox(const QString &caption, const QString &text)
{
    return QStringLiteral("notice|") + caption + QLatin1Char('|') + Prompts::msgokText(text);
}
QString questionBox(const QString &caption, const QString &text)
{
    return QStringLiteral("yesno|") + caption + QLatin1Char('|') + text;
}

// The shipment's and the reply check's success texts.
bool showsSuccess(const QString &box)
{
    return box.contains(QStringLiteral("发货成功")) || box.contains(QStringLiteral("数据有效"));
}

// Prompts that look into the database whenever a box shows.
class PeekingPrompts final : public Prompts
{
public:
    explicit PeekingPrompts(std::function<void(const QString &)> peek) : m_peek(std::move(peek)) { install(this); }
    ~PeekingPrompts() override { install(nullptr); }
    void notice(const QString &text, const QString &) override { m_peek(text); }
    bool yesNo(const QString &text, const QString &) override
    {
        m_peek(text);
        return false;
    }

private:
    std::function<void(const QString &)> m_peek;
};

} // namespace

// Each slot builds its own Fixture. Slots that have a _data partner run once per row of it.
class TestSinglePrintShip : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // --- printing

    void waybillAndList_data()
    {
        QTest::addColumn<bool>("allone");
        QTest::addColumn<bool>("waybillOut"); // the waybill print came out
        QTest::addColumn<QStringList>("jobs");
        QTest::addColumn<QStringList>("printed"); // alprintstatus afterwards
        QTest::addColumn<QStringList>("listed");  // prlist afterwards
        QTest::newRow("one-key, waybill cancelled: the list still prints")
            << true << false << QStringList{"yto:T1", "packing_a4:T1,T2"} << QStringList{}
            << QStringList{"T1", "T2"};
        QTest::newRow("one-key, both out") << true << true << QStringList{"yto:T1", "packing_a4:T1,T2"}
                                           << QStringList{"T1", "T2"} << QStringList{"T1", "T2"};
        QTest::newRow("waybill alone marks the group") << false << true << QStringList{"yto:T1"}
                                                       << QStringList{"T1", "T2"} << QStringList{};
        QTest::newRow("waybill alone, cancelled") << false << false << QStringList{"yto:T1"} << QStringList{}
                                                  << QStringList{};
    }
    void waybillAndList()
    {
        QFETCH(bool, allone);
        QFETCH(bool, waybillOut);
        QFETCH(QStringList, jobs);
        QFETCH(QStringList, printed);
        QFETCH(QStringList, listed);
        Fixture f;
        Fixture::add(QStringLiteral("T1"));
        Fixture::add(QStringLiteral("T2"), QStringLiteral("T1"));
        f.settings->setFlag(Settings::Allone, allone);
        // Print outputs are taken in turn: first the waybill, then the list if one-key printing is
        // on.
        f.answers = {waybillOut, true};

        f.commands->oneprintExecute();

        QCOMPARE(f.jobs, jobs);
        QCOMPARE(Fixture::tids(QStringLiteral("alprintstatus=1")), printed);
        QCOMPARE(Fixture::tids(QStringLiteral("prlist=1")), listed);
        // The group is logged once, under its master, with the orders merged into it.
        const int logged = TestDatabase::value(QStringLiteral("select count(*) from tradeslog")).toInt();
        // A printed waybill logs both rows of the group, T1 and T2. A cancelled one logs none.
        QCOMPARE(logged, waybillOut ? 2 : 0);
        QVERIFY(f.boxes().isEmpty());
        // A run switches busy on once and off once, whatever the prints answer.
        QCOMPARE(f.detail.busyChanges, (QList<bool>{true, false}));
    }

    // A list template with the path pos58 prints the opened order alone, and any other path prints
    // the whole group. An opened tid with no rows loads nothing and brings up the choose-orders
    // box. A path leading out of the list folder gets the missing-file box.
    void packingListTemplates_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("tid"); // the opened order
        QTest::addColumn<QStringList>("jobs");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("box");
        QTest::newRow("receipt: the order alone") << "pos58" << "T1" << QStringList{"pos58:T1"} << QStringList{"T1"}
                                                  << "";
        QTest::newRow("any other: the group") << "packing_a4" << "T1" << QStringList{"packing_a4:T1,T2"}
                                              << QStringList{"T1", "T2"} << "";
        QTest::newRow("no order in the job") << "packing_a4" << "GONE" << QStringList{} << QStringList{}
                                             << msgokBox(QStringLiteral("打印出错啦"),
                                                         QStringLiteral("选择需要打印的订单，检查快递类型是否正确"));
        QTest::newRow("path out of the folder: missing file")
            << "../Template/yto" << "T1" << QStringList{} << QStringList{}
            << msgokBox(QStringLiteral("打印出错啦!"), QStringLiteral("请检查模板文件是否存在"));
    }
    void packingListTemplates()
    {
        QFETCH(QString, path);
        QFETCH(QString, tid);
        QFETCH(QStringList, jobs);
        QFETCH(QStringList, listed);
        QFETCH(QString, box);
        Fixture f;
        Fixture::add(QStringLiteral("T1"));
        Fixture::add(QStringLiteral("T2"), QStringLiteral("T1"));
        // Clears every in-use flag, then adds one in-use row with the path under test, so it is
        // the only row with flag=1.
        TestDatabase::run(QStringLiteral("update mplist set flag=0"));
        TestDatabase::run(QStringLiteral("insert into mplist (mlist, path, flag) values ('in use', ?, 1)"), {path});
        f.detail.order = tid;

        f.commands->N1Click();

        QCOMPARE(f.jobs, jobs);
        QCOMPARE(Fixture::tids(QStringLiteral("prlist=1")), listed);
        QCOMPARE(f.boxes(), box.isEmpty() ? QStringList{} : QStringList{box});
        // listTemplatePath returns the in-use row's path as stored, including one that leads out
        // of the folder.
        QCOMPARE(f.commands->listTemplatePath(), path);
    }

    // The waybill prints on the order's stored template whatever the box shows; the shipment
    // goes out with the company of the box's template.
    void storedTemplatePrintsChosenShips()
    {
        Fixture f;
        Fixture::add(QStringLiteral("T1"));
        f.detail.mkd = QStringLiteral("申通");
        // One scripted answer, Yes to the print question. The first click only prints. The second
        // finds the order printed and ships with the company code of the template named in the
        // box, not of the stored one.
        f.scripted.answers = {true}; // print first

        f.commands->ToolButton2Click();
        QCOMPARE(f.jobs, QStringList{"yto:T1"});
        QVERIFY(f.shipments().isEmpty());

        f.commands->ToolButton2Click(); // printed now: ships at once
        QCOMPARE(f.shipments(), QStringList{"T1|YT1234567|STO|online"});
        QCOMPARE(Fixture::shippedRecords(), QStringList{"T1"});
    }

    // Rows that share an order number (imports store empty and repeated ones): the dialog's
    // row is the one asked, printed, marked and logged, not the first with its number.
    void sharedOrderNumbers_data()
    {
        // The order numbers come from TestDatabase::sharedOrderNumbers(). Each one is inserted
        // three times below.
        TestDatabase::sharedOrderNumbers();
    }
    void sharedOrderNumbers()
    {
        QFETCH(QString, tid);
        Fixture f;
        QList<qint64> rows;
        for (int i = 0; i < 3; ++i) {
            Fixture::add(tid);
            rows << TestDatabase::value(QStringLiteral("select max(id) from trades")).toLongLong();
        }
        // The first row is already marked printed, and the second is the opened one. Only the
        // second may gain the list flag and the log entry, while the first keeps its existing
        // mark.
        TestDatabase::run(QStringLiteral("update trades set alprintstatus=1 where id=?"), {rows[0]});
        f.detail.order = tid;
        f.detail.row = rows[1];
        f.settings->setFlag(Settings::Allone, true);
        // With one-key printing on and Yes to the print question, both the waybill and the list
        // print for the opened row only, and nothing ships in this click.
        f.scripted.answers = {true}; // not printed yet: print first

        f.commands->ToolButton2Click();

        QCOMPARE(f.boxes().value(0), questionBox(QStringLiteral("打印提醒"), SinglePrintShip::printQuestion(true)));
        QCOMPARE(f.jobs, (QStringList{QStringLiteral("yto:") + tid, QStringLiteral("packing_a4:") + tid}));
        const auto rowsWhere = [](const QString &table, const QString &where) {
            QList<qint64> out;
            QSqlQuery q(QStringLiteral("select id from ") + table + QStringLiteral(" where ") + where);
            while (q.next())
                out << q.value(0).toLongLong();
            return out;
        };
        QCOMPARE(rowsWhere(QStringLiteral("trades"), QStringLiteral("alprintstatus=1 order by id")),
                 (QList<qint64>{rows[0], rows[1]}));
        QCOMPARE(rowsWhere(QStringLiteral("trades"), QStringLiteral("prlist=1")), QList<qint64>{rows[1]});
        QCOMPARE(rowsWhere(QStringLiteral("tradeslog"), QStringLiteral("1")), QList<qint64>{rows[1]});
        QVERIFY(f.shipments().isEmpty());
    }

    // The order's template row stores a path out of the template folder. Nothing prints, the
    // missing-file box shows, and no order is marked.
    void waybillTemplateOutOfFolder()
    {
        Fixture f;
        Fixture::add(QStringLiteral("T1"));
        TestDatabase::run(QStringLiteral("update trades set printmoudle='坏路径'"));
        f.commands->oneprintExecute();
        QVERIFY(f.jobs.isEmpty());
        QCOMPARE(f.boxes(), QStringList{msgokBox(QStringLiteral("打印出错啦!"), QStringLiteral("请检查模板文件是否存在"))});
        QVERIFY(Fixture::tids(QStringLiteral("alprintstatus=1")).isEmpty());
    }

    // When no template is chosen, a box shows and the template text is selected once. Notes
    // without a memo line print without asking. Notes with a memo line ask a question made of the
    // notes plus a closing line, and only Yes prints.
    void oneKeyPrint_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("printed");
        const QString withMemo = QStringLiteral("总金额：20 含运费：0\r\n交易 T1:卖家备注：加急\r\n");
        QTest::newRow("no template chosen")
            << false << QString() << true
            << QStringList{msgokBox(QStringLiteral("打印处理"), QStringLiteral("请选择快递公司进行打印！"))} << false;
        QTest::newRow("no messages: prints at once") << true << QStringLiteral("总金额：20 含运费：0\r\n") << false
                                                     << QStringList{} << true;
        QTest::newRow("memo, Yes") << true << withMemo << true
                                   << QStringList{questionBox(QStringLiteral("备注信息提醒"),
                                                              withMemo + QStringLiteral("\n继续打印点击 是(Y)"))}
                                   << true;
        QTest::newRow("memo, No") << true << withMemo << false
                                  << QStringList{questionBox(QStringLiteral("备注信息提醒"),
                                                             withMemo + QStringLiteral("\n继续打印点击 是(Y)"))}
                                  << false;
    }
    void oneKeyPrint()
    {
        QFETCH(bool, chosen);
        QFETCH(QString, notes);
        QFETCH(bool, answer);
        QFETCH(QStringList, boxes);
        QFETCH(bool, printed);
        Fixture f;
        Fixture::add(QStringLiteral("T1"));
        f.detail.chosen = chosen;
        f.detail.notes = notes;
        f.scripted.answers = {answer};

        f.commands->ToolButton1Click();

        QCOMPARE(f.boxes(), boxes);
        QCOMPARE(f.jobs, printed ? QStringList{"yto:T1"} : QStringList{});
        // selectTemplateText is called once, and only when no template is chosen.
        QCOMPARE(f.detail.selectedText, chosen ? 0 : 1);
    }

    // Edits the database refused to store (the operator has been told): nothing prints on the
    // old data and nothing ships.
    void refusedEditsStopTheCommands()
    {
        Fixture f;
        Fixture::addPrintedGroup(2);
        f.settings->setFlag(Settings::Allone, true);
        f.detail.writable = false;
        f.commands->oneprintExecute();
        f.commands->N1Click();
        // onlineExecute is also stopped before any state query, which the zero attempt count below
        // shows.
        f.commands->onlineExecute();
        QVERIFY(f.jobs.isEmpty());
        QCOMPARE(f.gateway.attempts(StateMethod), 0);
        QVERIFY(f.boxes().isEmpty());
        QCOMPARE(f.detail.busy, false);
    }

    // --- the shipment gate

    void gate_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("mkd");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("shipments");
        QTest::addColumn<QStringList>("jobs");
        const QString ideo8(8, QChar(0x3000));
        const QString ideo11(11, QChar(0x3000));
        const QString printOnline = QStringLiteral("快递单尚未打印，是否打印快递单？");
        const QString shipOnline = QStringLiteral("不打印快递单，直接做发货？");
        const QString wrong = QStringLiteral("快递单号填错了！不符合运单规则？") + ideo8;

        QTest::newRow("online, No, No") << true << "圆通" << "YT1234567" << QList<bool>{false, false}
                                        << QStringList{questionBox("打印提醒", printOnline),
                                                       questionBox("发货提醒", shipOnline)}
                                        << QStringList{} << QStringList{};
        QTest::newRow("offline, No, No")
            << false << "圆通" << "YT1234567" << QList<bool>{false, false}
            << QStringList{questionBox("打印提醒", printOnline + ideo8), questionBox("发货提醒", shipOnline + ideo11)}
            << QStringList{} << QStringList{};
        QTest::newRow("online, print first") << true << "圆通" << "YT1234567" << QList<bool>{true}
                                             << QStringList{questionBox("打印提醒", printOnline)} << QStringList{}
                                             << QStringList{"yto:T1"};
        QTest::newRow("offline, ship without print")
            << false << "圆通" << "YT1234567" << QList<bool>{false, true}
            << QStringList{questionBox("打印提醒", printOnline + ideo8), questionBox("发货提醒", shipOnline + ideo11),
                           msgokBox(ShipCaption, uweb::shippedLine(QStringLiteral("T1")))}
            << QStringList{"T1|YT1234567|YTO|offline"} << QStringList{};
        // The number passes the template's pattern with the blanks around it but is sent with
        // them, exactly as typed.
        QTest::newRow("blanks around pass the pattern, sent as typed")
            << true << "圆通" << " YT1234567 " << QList<bool>{false, true}
            << QStringList{questionBox("打印提醒", printOnline), questionBox("发货提醒", shipOnline),
                           msgokBox(ShipCaption, uweb::shippedLine(QStringLiteral("T1")))}
            << QStringList{"T1| YT1234567 |YTO|online"} << QStringList{};
        QTest::newRow("wrong shape") << true << "圆通" << "ZT1234567" << QList<bool>{}
                                     << QStringList{msgokBox("打印提醒", wrong)} << QStringList{} << QStringList{};
        // A template with no pattern still rejects a number made only of blanks.
        QTest::newRow("no pattern, blanks only") << false << "申通" << "  " << QList<bool>{}
                                                 << QStringList{msgokBox("打印提醒", wrong)} << QStringList{}
                                                 << QStringList{};
        QTest::newRow("a text naming no template") << true << "顺丰" << "YT1234567" << QList<bool>{}
                                                   << QStringList{msgokBox(ShipCaption, "请选择快递公司进行打印！")}
                                                   << QStringList{} << QStringList{};
    }
    void gate()
    {
        QFETCH(bool, online);
        QFETCH(QString, mkd);
        QFETCH(QString, number);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, shipments);
        QFETCH(QStringList, jobs);
        Fixture f;
        Fixture::add(QStringLiteral("T1"));
        f.detail.mkd = mkd;
        f.detail.number = number;
        f.scripted.answers = answers;

        // ToolButton2Click runs the online shipment and N2Click the offline one, both behind the
        // same print and ship questions.
        online ? f.commands->ToolButton2Click() : f.commands->N2Click();

        QCOMPARE(f.boxes(), boxes);
        QCOMPARE(f.shipments(), shipments);
        QCOMPARE(f.jobs, jobs);
        // Only the online run writes pending edits first.
        QCOMPARE(f.detail.posts, online && !shipments.isEmpty() ? 1 : 0);
        // The dialog closes once per run that ships. With a single order that is 0 or 1.
        QCOMPARE(f.detail.closes, int(shipments.size()));
    }

    // An empty tracking number stops either run before any state query. The offline text is padded
    // with 6 U+3000 spaces.
    void missingNumber_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("text");
        QTest::newRow("online") << true << QStringLiteral("缺少运单号码,请补充发货运单再发货!");
        QTest::newRow("offline") << false << QStringLiteral("缺少运单号码,请补充发货运单再发货!") + QString(6, QChar(0x3000));
    }
    void missingNumber()
    {
        QFETCH(bool, online);
        QFETCH(QString, text);
        Fixture f;
        Fixture::addPrintedGroup(1);
        f.detail.number.clear();
        online ? f.commands->onlineExecute() : f.commands->onselfExecute();
        QCOMPARE(f.boxes(), QStringList{msgokBox(ShipCaption, text)});
        QCOMPARE(f.gateway.attempts(StateMethod), 0);
    }

    // --- the shipment run

    void groupShipsWhatWaits_data()
    {
        QTest::addColumn<QStringList>("states"); // on the marketplace, T1.. in turn
        QTest::addColumn<QStringList>("shipped");
        QTest::newRow("one of three already shipped")
            << QStringList{"WAIT_SELLER_SEND_GOODS", "WAIT_BUYER_CONFIRM_GOODS", "WAIT_SELLER_SEND_GOODS"}
            << QStringList{"T1", "T3"};
        QTest::newRow("none waiting") << QStringList{"TRADE_CLOSED", "WAIT_BUYER_CONFIRM_GOODS", "TRADE_FINISHED"}
                                      << QStringList{};
    }
    void groupShipsWhatWaits()
    {
        QFETCH(QStringList, states);
        QFETCH(QStringList, shipped);
        Fixture f;
        Fixture::addPrintedGroup(3);
        // states.at(i) belongs to T(i+1), matching the order addPrintedGroup inserted them.
        for (int i = 0; i < states.size(); ++i)
            f.gateway.setTradeStatus(QStringLiteral("T%1").arg(i + 1), states.at(i));

        f.commands->ToolButton2Click();

        QStringList boxes, sent;
        for (const QString &tid : shipped) {
            boxes << msgokBox(ShipCaption, uweb::shippedLine(tid));
            sent << tid + QStringLiteral("|YT1234567|YTO|online");
        }
        QCOMPARE(f.boxes(), boxes);
        QCOMPARE(f.shipments(), sent);
        QCOMPARE(Fixture::shippedRecords(), shipped);
        QCOMPARE(Fixture::tids(QStringLiteral("sendlog<>''")), shipped);
        // One notice for the group, to the opened order's buyer.
        QCOMPARE(Fixture::smsJobs(), shipped.isEmpty() ? 0 : 1);
        if (!shipped.isEmpty())
            QCOMPARE(TestDatabase::value(QStringLiteral("select sendmobil from smslog")).toString(),
                     QStringLiteral("13800138001"));
        QCOMPARE(f.smsStarts, shipped.isEmpty() ? 0 : 1);
        QCOMPARE(f.detail.closes, shipped.isEmpty() ? 0 : 1);
    }

    // The gateway refuses T1's send. The refusal text is stored in T1's sendlog and shown as its
    // box, T2 still ships, and the dialog still closes once.
    void refusedShipmentIsShownAndRecorded()
    {
        Fixture f;
        Fixture::addPrintedGroup(2);
        f.gateway.setShipSuccess(QStringLiteral("T1"), QStringLiteral("false"));
        f.commands->ToolButton2Click();
        const QString refused = TestDatabase::value(QStringLiteral("select sendlog from trades where tid='T1'")).toString();
        QVERIFY(refused.contains(QStringLiteral("发货失败")));
        QCOMPARE(f.boxes(), (QStringList{msgokBox(ShipCaption, refused),
                                         msgokBox(ShipCaption, uweb::shippedLine(QStringLiteral("T2")))}));
        QCOMPARE(Fixture::shippedRecords(), QStringList{"T2"});
        QCOMPARE(f.detail.closes, 1);
    }

    // The second order's reply never arrives in time: the first stays recorded, the run stops
    // with the in-doubt box and makes no notice. The next click asks the marketplace and
    // records the second order's shipment without a second send.
    void lostReplyThenClickAgain()
    {
        Fixture f;
        Fixture::addPrintedGroup(2);
        // The fault applies only to the send whose tid parameter is T2, so T1's send goes through
        // normally.
        f.gateway.injectFault(QStringLiteral("taobao.logistics.online.send"), CallFault(Wire::ReplyLost, 1500), 1,
                              {{QStringLiteral("tid"), QStringLiteral("T2")}});

        f.commands->ToolButton2Click();

        QCOMPARE(f.boxes().size(), 2);
        QCOMPARE(f.boxes().at(0), msgokBox(ShipCaption, uweb::shippedLine(QStringLiteral("T1"))));
        // The second box starts with SinglePrintShip::inDoubtLine for T2 followed by a newline.
        QVERIFY(f.boxes().at(1).startsWith(QStringLiteral("notice|发货处理|") + SinglePrintShip::inDoubtLine("T2")
                                           + QLatin1Char('\n')));
        QVERIFY(!showsSuccess(f.boxes().at(1)));
        QVERIFY(!f.boxes().at(1).contains(uweb::topsession));
        QCOMPARE(Fixture::shippedRecords(), QStringList{"T1"});
        QCOMPARE(Fixture::smsJobs(), 0);
        QCOMPARE(f.detail.closes, 0);

        // Clears the recorded boxes so that the second click's boxes are compared alone.
        f.scripted.shown.clear();
        f.commands->ToolButton2Click();

        // Exactly one send per order reaches the gateway. The second click records T2 from the
        // marketplace's state without sending again.
        QCOMPARE(f.shipments(), (QStringList{"T1|YT1234567|YTO|online", "T2|YT1234567|YTO|online"}));
        QCOMPARE(f.boxes(), QStringList{msgokBox(ShipCaption, uweb::shippedLine(QStringLiteral("T2")))});
        QCOMPARE(Fixture::shippedRecords(), (QStringList{"T1", "T2"}));
        QCOMPARE(Fixture::smsJobs(), 1);
        QCOMPARE(f.detail.closes, 1);
    }

    // The gateway takes the second order's send and applies it seconds later, answering after
    // the client gave up. A click while it is still being applied finds the order waiting and
    // sends nothing; a click after it landed records it, with one send per order.
    void lateSendThenClickAgain()
    {
        Fixture f;
        Fixture::addPrintedGroup(2);
        // The fault applies only to T2's send. The clock is then advanced 3 seconds, when the send
        // must still be pending, and 6 more, when it must have landed.
        f.gateway.injectFault(QStringLiteral("taobao.logistics.online.send"), CallFault::appliesLate(8, 1500), 1,
                              {{QStringLiteral("tid"), QStringLiteral("T2")}});
        f.commands->ToolButton2Click();
        QCOMPARE(f.boxes().size(), 2);
        QVERIFY2(f.boxes().at(1).startsWith(QStringLiteral("notice|发货处理|") + SinglePrintShip::inDoubtLine("T2")
                                            + QStringLiteral("\n订单:T2--- 发货结果未知（连接超时）")),
                 qPrintable(f.boxes().at(1)));

        f.clock.advance(3);
        f.scripted.shown.clear();
        f.commands->ToolButton2Click();
        QCOMPARE(f.boxes().size(), 1);
        // While the send is still pending, the single box warns against shipping twice, shows no
        // success text, the gateway still holds only two sends, and the dialog stays open.
        QVERIFY2(f.boxes().first().contains(QStringLiteral("为免重复发货")), qPrintable(f.boxes().first()));
        QVERIFY(!showsSuccess(f.boxes().first()));
        QCOMPARE(f.shipments().size(), 2);
        QCOMPARE(f.detail.closes, 0);

        f.clock.advance(6); // it has landed
        f.scripted.shown.clear();
        f.commands->ToolButton2Click();
        QCOMPARE(f.shipments(), (QStringList{"T1|YT1234567|YTO|online", "T2|YT1234567|YTO|online"}));
        QCOMPARE(f.boxes(), QStringList{msgokBox(ShipCaption, uweb::shippedLine(QStringLiteral("T2")))});
        QCOMPARE(Fixture::shippedRecords(), (QStringList{"T1", "T2"}));
        QCOMPARE(f.detail.closes, 1);
    }

    // Every fault of the state query ends the run with a clear box: nothing sent, nothing
    // recorded, no success text.
    void stateQueryFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("box"); // the start of the box's text
        QTest::newRow("error reply") << "error" << Prompts::msgokText(uweb::topcheckText(QStringLiteral("27")));
        QTest::newRow("malformed") << "malformed" << QStringLiteral("订单:T1--- 查询订单状态失败");
        // Nothing was sent: no doubt to tell, the reason by kind.
        QTest::newRow("status 500") << "500" << QStringLiteral("订单:T1--- 查询订单状态失败（服务器错误）");
        QTest::newRow("dropped") << "drop" << QStringLiteral("订单:T1--- 查询订单状态失败（连接被断开）");
    }
    void stateQueryFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, box);
        Fixture f;
        Fixture::addPrintedGroup(2);
        // The faults array is in the same order as the names in the list below, and indexOf picks
        // the index. A new row needs an entry in both.
        const CallFault faults[] = {FakeTopGateway::errorReply(27, QStringLiteral("Invalid Session")),
                                    CallFault(Wire::Malformed), CallFault(Wire::Status500),
                                    CallFault(Wire::DropBefore)};
        const int which = QStringList{"error", "malformed", "500", "drop"}.indexOf(fault);
        f.gateway.injectFault(StateMethod, faults[which], 2);

        f.commands->ToolButton2Click();

        QCOMPARE(f.boxes().size(), 1);
        QVERIFY2(f.boxes().first().startsWith(QStringLiteral("notice|发货处理|") + box), qPrintable(f.boxes().first()));
        QVERIFY(!showsSuccess(f.boxes().first()));
        QVERIFY(f.shipments().isEmpty());
        QVERIFY(Fixture::tids(QStringLiteral("sendlog<>''")).isEmpty());
        QCOMPARE(f.detail.closes, 0);
    }

    // Whatever a box's owner does while it shows (a queue tick, a crash), the result it
    // reports is already on disk, and the buttons stay off until the run is over.
    void resultRecordedBeforeItsBox()
    {
        Fixture f;
        Fixture::addPrintedGroup(2);
        QStringList seen;
        PeekingPrompts peeking([&](const QString &text) {
            // Cuts the box text at the first "---" and drops the three characters before the tid.
            // A line such as "订单:T1--- …" gives T1.
            const QString tid = text.section(QStringLiteral("---"), 0, 0).mid(3);
            seen << tid + QLatin1Char('=') + TestDatabase::value(QStringLiteral("select status from trades where tid=?"), {tid}).toString()
                        + (f.detail.busy ? QStringLiteral(" busy") : QString());
        });
        f.commands->ToolButton2Click();
        // When each order's box shows, its row already has the shipped status and the dialog is
        // still busy.
        QCOMPARE(seen, (QStringList{"T1=已发货 busy", "T2=已发货 busy"}));
        QCOMPARE(f.detail.busy, false);
    }

    // The dialog's tool bar runs the commands: the print button's caption follows the one-key
    // option, the buttons are off while a box of theirs shows, a shipment closes the dialog.
    void dialogButtons()
    {
        Fixture f;
        Fixture::addPrintedGroup(2);
        OrderDetailDialog dialog(*f.hub, f.settings.get());
        // attachSinglePrintShip connects the commands to the real dialog, which replaces Detail
        // here.
        attachSinglePrintShip(dialog, *f.hub, *f.printer, *f.recorder, *f.settings);
        QVERIFY(dialog.showOrder(TestDatabase::orderRow(QStringLiteral("T1"))));
        auto *oneKey = dialog.findChild<QToolButton *>(QStringLiteral("ToolButton1"));
        QVERIFY(oneKey);
        QCOMPARE(oneKey->text(), QStringLiteral("快递单"));
        f.settings->setFlag(Settings::Allone, true);
        // The caption changes as soon as the flag is set, without reopening the dialog.
        QCOMPARE(oneKey->text(), QStringLiteral("一键打印"));

        dialog.toolButton(3)->click();
        QCOMPARE(f.jobs, QStringList{"packing_a4:T1,T2"});

        QStringList enabled;
        // Each box records the enabled state of buttons 1 to 4. "00000000" means two boxes with
        // all four buttons off both times.
        PeekingPrompts peeking([&](const QString &) {
            for (int n = 1; n <= 4; ++n)
                enabled << QString::number(int(dialog.toolButton(n)->isEnabled()));
        });
        dialog.show();
        // The number typed in the dialog's field is what ships, not the order's stored one.
        dialog.trackingField()->setText(QStringLiteral("YT7654321"));
        dialog.findChild<QToolButton *>(QStringLiteral("ToolButton2"))->click();

        QCOMPARE(f.shipments(), (QStringList{"T1|YT7654321|YTO|online", "T2|YT7654321|YTO|online"}));
        QCOMPARE(enabled.join(QString()), QStringLiteral("00000000"));
        // After the run button 2 is enabled again, and the shipment has hidden the dialog.
        QVERIFY(dialog.toolButton(2)->isEnabled());
        QVERIFY(!dialog.isVisible());
    }

    // A print error of the dialog shows in a box that belongs to the dialog, which stays on top of
    // the main window, even when the print left the main window active (a closed preview does).
    void printErrorBoxBelongsToTheDialog()
    {
        Fixture f;
        Fixture::add(QStringLiteral("T1"));
        QMainWindow main;
        main.show();
        OrderDetailDialog dialog(*f.hub, f.settings.get(), &main);
        attachSinglePrintShip(dialog, *f.hub, *f.printer, *f.recorder, *f.settings);
        QVERIFY(dialog.showOrder(TestDatabase::orderRow(QStringLiteral("T1"))));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // This output makes the main window active and returns an error instead of printing.
        f.hub->printOutput = [&main](const PreparedReport &, const ReportPrintRequest &) {
            QApplication::setActiveWindow(&main);
            ReportPrintResult result;
            result.error = QStringLiteral("找不到打印机“PDF”");
            return result;
        };

        QPointer<QWidget> boxParent;
        QString boxText;
        QTimer watch;
        // Real boxes block inside the click, so a timer polls every 10 ms for the active modal
        // box, records its parent and text, and accepts it.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxParent = box->parentWidget();
                boxText = box->text();
                box->accept();
            }
        });
        watch.start(10);
        // Removing the scripted prompts lets the program show real boxes, whose parent can be
        // checked. The scripted prompts are installed again right after.
        Prompts::install(nullptr); // the program's own boxes
        dialog.toolButton(1)->click();
        Prompts::install(&f.scripted);

        QCOMPARE(boxText, QStringLiteral("找不到打印机“PDF”"));
        QCOMPARE(boxParent.data(), &dialog);
        // A print that failed marks no order as printed.
        QCOMPARE(Fixture::tids(QStringLiteral("alprintstatus=1")), QStringList{});
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSinglePrintShip)
#include "tst_singleprintship.moc"
