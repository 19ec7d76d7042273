// The template pages: defaults, deleting with the delivery coverage, the catalogue fetched from
// the loopback maker's server, search, adding with the template download and its faults, and
// editing a template whose file is missing.
#include "core/data/DataHub.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "detail/TemplatePages.h"
#include "detail/TemplatePreview.h"
#include "detail/TemplateStore.h"
#include "BuildPaths.h"
#include "core/Paths.h"
#include "report/ReportBarcode.h"
#include "report/ReportPainter.h"
#include "report/ReportPreview.h"
#include "report/designer/TemplateDesigner.h"
#include "report/ReportTemplate.h"
#include "support/FakeMakerServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/SettingsWindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using Kind = TemplateStore::Kind;

namespace {
// Drives the settings window's template pages through TemplateStore against a test database and a
// fake maker server reached over a loopback HTTP server. Each test checks the outcome in several
// places: database rows, files under Paths, the prompts recorded by the scripted message box, and
// widget state. Most tests seed tables with TestDatabase before startAll, so the new hub, window
// and store see those rows from the start. Catalogue bodies and template files are published on
// the maker server, and transport faults are set with setFault, before the call under test. The
// three prompt texts defined first are expected outcomes of adding or fetching templates, compared
// as exact strings.
const QString Added = Prompts::msgokText(QStringLiteral("系统内置模板已经添加至数据库"));
const QString NetworkFailed = Prompts::msgokText(QStringLiteral("网络异常，系统内置模板下载失败"));
const QString BadCatalogue = Prompts::msgokText(QStringLiteral("数据传输异常，请稍后再试"));

// Catalogue bodies are published as GBK bytes rather than UTF-8, so the fetch path is exercised
// with that encoding.
QByteArray gbk(const QString &text) { return QStringEncoder("GBK").encode(text); }

// Adds to the settings window fixture a temporary directory that the fake maker server serves
// from, an HTTP client, and the hub and store that startAll creates.
struct Fixture : SettingsWindowFixture
{
    QTemporaryDir files;
    LoopbackHttpServer http;
    // Members are constructed in declaration order, and maker takes both http and files, so it
    // must stay declared after them.
    FakeMakerServer maker{http, files.path()};
    HttpClient client{1000};
    std::unique_ptr<DataHub> hub;
    std::unique_ptr<TemplateStore> store;

    // Points the MakerServer endpoint at the loopback server so the store's requests reach the
    // fake maker; the destructor clears the override again.
    Fixture() { Endpoints::set(Endpoints::MakerServer, maker.host()); }
    // The store holds the raw hub and settings pointers it was built from, so it is destroyed
    // before the hub, and the window goes first of all.
    ~Fixture()
    {
        window.reset();
        store.reset();
        hub.reset();
        Endpoints::clearOverrides();
    }
    // The store comes last because it needs the hub, the settings, the scripted prompts and the
    // client; rows seeded before this call are what everything first loads.
    void startAll()
    {
        hub = std::make_unique<DataHub>();
        start();
        store = std::make_unique<TemplateStore>(hub.get(), settings.get(), scripted, client);
    }
    // Stores the name in both printmoudle and pname2 with prnum 0, and returns the new row's id by
    // reading max(id), which holds because rows are inserted one at a time.
    static qint64 waybill(const QString &name, const QString &code = QStringLiteral("YTO"), bool sel = false,
                          const QString &path = QStringLiteral("yto"))
    {
        TestDatabase::run(QStringLiteral("insert into prmoudle(printmoudle,pname2,company_code,path,prnum,sel)"
                                         "values(?,?,?,?,0,?)"),
                          {name, name, code, path, sel});
        return TestDatabase::value(QStringLiteral("select max(id) from prmoudle")).toLongLong();
    }
    // Runs the query on the default connection and returns its first column as strings in result
    // order, or an empty list when there are no rows.
    static QStringList column(const QString &sql)
    {
        QStringList out;
        QSqlQuery q(sql);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    static int count(const QString &sql) { return TestDatabase::value(sql).toInt(); }
};

QByteArray validTemplate() { return ReportTemplate::createDefault().toData(); }
} // namespace

class TestTemplatePages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // When YTO keeps a second template, its two kdarea rows survive the delete; when the deleted
    // template was YTO's only one, both go.
    void deleteKeepsCoverageOfCompaniesStillServed_data()
    {
        QTest::addColumn<bool>("second");
        QTest::addColumn<int>("coverage");
        QTest::newRow("only template of YTO") << false << 0;
        QTest::newRow("one of two") << true << 2;
    }
    void deleteKeepsCoverageOfCompaniesStillServed()
    {
        QFETCH(bool, second);
        QFETCH(int, coverage);
        Fixture f;
        // This row is marked sel, so it starts as the default template, as the first check after
        // startAll confirms.
        const qint64 id = Fixture::waybill(QStringLiteral("圆通"), QStringLiteral("YTO"), true);
        if (second)
            Fixture::waybill(QStringLiteral("圆通2"));
        Fixture::waybill(QStringLiteral("中通"), QStringLiteral("ZTO"));
        // Two coverage rows for YTO and one for ZTO, all in the same area, so the counts below
        // show exactly which company lost coverage.
        for (const char *code : {"YTO", "YTO", "ZTO"})
            TestDatabase::run(QStringLiteral("insert into kdarea(area_id,code) values('110101',?)"),
                              {QString::fromLatin1(code)});
        f.startAll();
        QCOMPARE(f.settings->defaultTemplateId(), int(id));

        QVERIFY(!f.store->remove(Kind::Waybill, id)); // No
        // Declining leaves every row in place: 2 rows without the second YTO template, 3 with it.
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from prmoudle")), second ? 3 : 2);
        f.scripted.answers = {true};
        QVERIFY(f.store->remove(Kind::Waybill, id));
        // The confirmation text is padded with 11 ideographic spaces (U+3000), and the comparison
        // includes them.
        QCOMPARE(f.scripted.shown.last().text,
                 QStringLiteral("以下操作将删除选中模板，确认继续操作？") + QString(11, QChar(0x3000)));
        QCOMPARE(f.scripted.shown.last().caption, QStringLiteral("删除模板提醒"));
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from kdarea where code='YTO'")), coverage);
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from kdarea where code='ZTO'")), 1);
        // The default is gone: nothing is chosen anywhere.
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from prmoudle where sel=1")), 0);
        QCOMPARE(f.settings->defaultTemplateId(), 0);
        // With the default deleted, the waybill box has no current entry, although it still lists
        // the ZTO template.
        QCOMPARE(f.child<QComboBox>(QStringLiteral("ComboBox1"))->currentIndex(), -1);
        QVERIFY(!f.settings->waybillTemplates().isEmpty());
    }

    // The names a_b, A_B and axb differ only in case or in place of the underscore, which LIKE
    // treats as a one-character wildcard, so only an exact, case-sensitive match marks a single
    // row.
    void defaultMarksExactlyTheChosenRow()
    {
        Fixture f;
        const qint64 ab = Fixture::waybill(QStringLiteral("a_b"));
        Fixture::waybill(QStringLiteral("A_B"));
        Fixture::waybill(QStringLiteral("axb"), QStringLiteral("YTO"), true);
        // List and list differ only in case, so choosing one must not mark the other.
        TestDatabase::run(QStringLiteral("insert into mplist(mlist,path) values('List',''),('list',''),('other','')"));
        f.startAll();
        auto *combo = f.child<QComboBox>(QStringLiteral("ComboBox1"));

        combo->setCurrentIndex(combo->findText(QStringLiteral("a_b"), Qt::MatchExactly | Qt::MatchCaseSensitive));
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
        // test emits it to act as the user's choice.
        Q_EMIT combo->activated(combo->currentIndex());
        QCOMPARE(Fixture::column(QStringLiteral("select printmoudle from prmoudle where sel=1")),
                 QStringList{QStringLiteral("a_b")});
        // After the choice, the box's tooltip carries the chosen row's id.
        QCOMPARE(combo->toolTip(), QString::number(ab));
        QCOMPARE(f.settings->defaultTemplateId(), int(ab));

        // Typed text naming no template: nothing changes, the chosen entry comes back.
        combo->setEditText(QStringLiteral("nothing"));
        // Return on text that names no template must restore the previous choice and leave the
        // default id unchanged.
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QCOMPARE(combo->currentText(), QStringLiteral("a_b"));
        QCOMPARE(f.settings->defaultTemplateId(), int(ab));

        // The packing list: exact text; an unknown one leaves none current.
        f.store->chooseCurrentList(QStringLiteral("list"));
        QCOMPARE(Fixture::column(QStringLiteral("select mlist from mplist where flag=1")),
                 QStringList{QStringLiteral("list")});
        QCOMPARE(f.child<QComboBox>(QStringLiteral("mplist"))->currentText(), QStringLiteral("list"));
        // An unknown name clears the flag on every row rather than keeping the old one.
        f.store->chooseCurrentList(QStringLiteral("none"));
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from mplist where flag=1")), 0);
        QCOMPARE(f.settings->currentPackingList(), QString());
        // With none current the box shows its hint as a placeholder, not as a text to delete.
        auto *lists = f.child<QComboBox>(QStringLiteral("mplist"));
        QCOMPARE(lists->currentText(), QString());
        QCOMPARE(lists->lineEdit()->placeholderText(), QStringLiteral("默认发货单"));
        auto *waybills = f.child<QComboBox>(QStringLiteral("ComboBox1"));
        QCOMPARE(waybills->lineEdit()->placeholderText(), QStringLiteral("默认快递模块"));
    }

    void catalogueStoresNewEntriesOfItsKind()
    {
        Fixture f;
        // One waybill entry (lb=1) and two packing-list entries (lb=0) exist before the fetch, so
        // the test can show which existing names block new entries.
        TestDatabase::run(QStringLiteral("insert into sysmoudle(printmoudle,pname1,pname2,company_code,path,reg,lb) "
                                         "values('圆通','old','','','','',1),('申通','list','','','','',0),"
                                         "('发货单A','a','','','','',0)"));
        f.startAll();
        QVERIFY(f.maker.publish(QStringLiteral("myapi/getmb.php@prmoudle=down"),
                                gbk(QStringLiteral("YTO,x,圆通,圆通快递,yto,^\\d+$|圆通|老\r\n"
                                                   "STO,x,申通,申通快递,sto,^\\d+$|申通|新\r\n"
                                                   "ZTO,x,中通,中通快递,zto,.*|中通\r\n"
                                                   "EMS,x,ems,邮政,ems\r\n\r\n"))));
        // An entry maps by position: the first item goes to company_code, the third to printmoudle
        // and pname1, the fourth to pname2, the fifth to path, and the rest of the line to reg;
        // the second item appears in none of the compared columns.
        QVERIFY(f.store->fetchCatalogue(Kind::Waybill));
        // "圆通" is a waybill entry already (skipped although its items differ); the same name as a
        // packing list does not count; one "|" runs to the line end; five items are no entry.
        QCOMPARE(Fixture::column(QStringLiteral("select printmoudle||'/'||company_code||'/'||pname1||'/'||pname2"
                                                "||'/'||path||'/'||reg from sysmoudle where lb=1 order by rowid")),
                 (QStringList{QStringLiteral("圆通//old///"), QStringLiteral("申通/STO/申通/申通快递/sto/^\\d+$|申通|新"),
                              QStringLiteral("中通/ZTO/中通/中通快递/zto/.*|中通")}));

        // Packing-list lines use "|" between name, pname1 and path, and end with a bare newline.
        QVERIFY(f.maker.publish(QStringLiteral("myapi/getmb.php@prmoudle=mymplist"),
                                gbk(QStringLiteral("发货单A|again|a\n发货单B|说明|b\n发货单C\n"))));
        QVERIFY(f.store->fetchCatalogue(Kind::PackingList));
        // 发货单A is already a packing list, so it is skipped; 发货单C gives only a name, which fills
        // printmoudle, pname1 and path alike.
        QCOMPARE(Fixture::column(QStringLiteral("select printmoudle||'/'||pname1||'/'||path from sysmoudle "
                                                "where lb=0 order by rowid")),
                 (QStringList{QStringLiteral("申通/list/"), QStringLiteral("发货单A/a/"),
                              QStringLiteral("发货单B/说明/b"), QStringLiteral("发货单C/发货单C/发货单C")}));
        // A successful fetch shows no prompt at all.
        QVERIFY(f.scripted.shown.isEmpty());
    }

    void badCatalogueStoresNothing_data()
    {
        QTest::addColumn<int>("fault"); // LoopbackHttpServer::Fault; None: a reply without the word
        QTest::newRow("no 快递") << int(LoopbackHttpServer::Fault::None);
        QTest::newRow("500") << int(LoopbackHttpServer::Fault::Status500);
        QTest::newRow("dropped") << int(LoopbackHttpServer::Fault::Drop);
        QTest::newRow("cut") << int(LoopbackHttpServer::Fault::CutBody);
        QTest::newRow("time-out") << int(LoopbackHttpServer::Fault::Stall);
    }
    void badCatalogueStoresNothing()
    {
        QFETCH(int, fault);
        Fixture f;
        f.startAll();
        QVERIFY(f.maker.publish(QStringLiteral("myapi/getmb.php@prmoudle=down"),
                                gbk(fault ? QStringLiteral("YTO,x,圆通,圆通快递,yto,.*|圆通|a")
                                          : QStringLiteral("YTO,x,圆通,圆通,yto,.*|圆通|a"))));
        f.http.setFault(LoopbackHttpServer::Fault(fault));
        QVERIFY(!f.store->fetchCatalogue(Kind::Waybill));
        QCOMPARE(f.scripted.texts(), QStringList{BadCatalogue});
        QCOMPARE(f.scripted.shown.last().caption, QStringLiteral("查看系统模板"));
        // Each fault leads to exactly one prompt, with nothing stored in sysmoudle.
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from sysmoudle")), 0);
    }

    void searchMatchesTheKeywordLiterally()
    {
        Fixture f;
        // The waybill rows carry their text in pname2, the packing-list row in printmoudle, and lb
        // separates the kinds, so no keyword lets one kind's rows into the other's result.
        TestDatabase::run(QStringLiteral("insert into sysmoudle(printmoudle,pname2,lb) values"
                                         "('a','圆通快递',1),('b','中通',1),('c','50%圆通',1),('圆通单','',0)"));
        const auto rows = [](Kind kind, const QString &keyword) {
            return Fixture::column(QStringLiteral("select printmoudle from sysmoudle where ")
                                   + TemplateStore::catalogueFilter(kind, keyword) + QStringLiteral(" order by rowid"));
        };
        // Each kind's own hint text, like whitespace alone, is treated as no keyword and matches
        // every row of that kind.
        QCOMPARE(rows(Kind::Waybill, QStringLiteral("关键词搜索")), (QStringList{"a", "b", "c"}));
        QCOMPARE(rows(Kind::Waybill, QStringLiteral("  ")), (QStringList{"a", "b", "c"}));
        QCOMPARE(rows(Kind::Waybill, QStringLiteral("圆通")), (QStringList{"a", "c"}));
        QCOMPARE(rows(Kind::Waybill, QStringLiteral("0%")), QStringList{"c"});
        // A quote in the keyword must neither break the generated SQL nor match anything.
        QCOMPARE(rows(Kind::Waybill, QStringLiteral("x'")), QStringList{});
        QCOMPARE(rows(Kind::PackingList, QStringLiteral("关键字搜索")), QStringList{QStringLiteral("圆通单")});
        QCOMPARE(rows(Kind::PackingList, QStringLiteral("单")), QStringList{QStringLiteral("圆通单")});
    }

    void addKeepsTheRowWhateverTheDownload_data()
    {
        QTest::addColumn<QString>("path");
        // An empty file means nothing is published, so the download gets a 404.
        QTest::addColumn<QByteArray>("file"); // published; empty: none (404)
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        const QByteArray good = validTemplate();
        const int none = int(LoopbackHttpServer::Fault::None);
        QTest::newRow("good") << "yto" << good << none
                              << Prompts::msgokText(QStringLiteral("系统内置模板下载成功"));
        QTest::newRow("404") << "yto" << QByteArray() << none << Added;
        QTest::newRow("error page 200") << "yto" << QByteArray("<html>error</html>") << none << Added;
        // A path leaving the template directory is refused before any request is made, and no
        // x.fr3 may appear one level up in the config directory.
        QTest::newRow("path ../x") << "../x" << good << none << Added;
        QTest::newRow("500") << "yto" << good << int(LoopbackHttpServer::Fault::Status500) << Added;
        QTest::newRow("server down") << "yto" << good << int(LoopbackHttpServer::Fault::Drop) << NetworkFailed;
        QTest::newRow("cut") << "yto" << good << int(LoopbackHttpServer::Fault::CutBody) << NetworkFailed;
        QTest::newRow("time-out") << "yto" << good << int(LoopbackHttpServer::Fault::Stall) << NetworkFailed;
    }
    void addKeepsTheRowWhateverTheDownload()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, file);
        QFETCH(int, fault);
        QFETCH(QString, message);
        Fixture f;
        f.startAll();
        if (!file.isEmpty())
            QVERIFY(f.maker.publish(QStringLiteral("api/kd/mb/yto.fr3"), file));
        f.http.setFault(LoopbackHttpServer::Fault(fault));
        // Fields in order: name, a description, pname2, company code, path and reg.
        QVERIFY(f.store->add(Kind::Waybill, {QStringLiteral("圆通"), QStringLiteral("yt"), QStringLiteral("圆通快递"),
                                             QStringLiteral("YTO"), path, QStringLiteral(".*")}));
        QCOMPARE(f.scripted.texts(), QStringList{message});
        QCOMPARE(f.scripted.shown.last().caption, QStringLiteral("下载系统模板"));
        // The row is kept whatever happened to the download: prnum is 0, and sel is 1 because it
        // is the only template and so becomes the default.
        QCOMPARE(Fixture::column(QStringLiteral("select printmoudle||company_code||path||prnum||sel from prmoudle")),
                 QStringList{QStringLiteral("圆通YTO") + path + QStringLiteral("01")});
        // Only the success prompt leaves a file, and then exactly one; error pages, 404s and
        // faults leave the template directory empty.
        const bool stored = message.startsWith(QStringLiteral("系统内置模板下载成功"));
        QCOMPARE(QFile::exists(Paths::templateDir() + QStringLiteral("/yto.fr3")), stored);
        QVERIFY(!QFile::exists(Paths::configDir() + QStringLiteral("/x.fr3")));
        QCOMPARE(QDir(Paths::templateDir()).entryList(QDir::Files).size(), stored ? 1 : 0);
        if (path == QLatin1String("../x"))
            QCOMPARE(f.http.requests().size(), 0);
    }

    void addMarksOnlyTheFirstAndRefusesNamesInUse()
    {
        Fixture f;
        f.startAll();
        // Packing-list files come from api/kd/mb2 and land in templateOrderDir, unlike waybill
        // files under api/kd/mb.
        QVERIFY(f.maker.publish(QStringLiteral("api/kd/mb2/a.fr3"), validTemplate()));
        QVERIFY(f.store->add(Kind::PackingList, {QStringLiteral("A单"), QStringLiteral("说明"), {}, {}, "a", {}}));
        QVERIFY(f.store->add(Kind::PackingList, {QStringLiteral("B单"), {}, {}, {}, "b", {}}));
        QVERIFY(!f.store->add(Kind::PackingList, {QStringLiteral("A单"), {}, {}, {}, "c", {}}));
        // The first packing list added becomes current (flag 1) and the second does not; the
        // description goes to sm, and the refused duplicate adds no row.
        QCOMPARE(Fixture::column(QStringLiteral("select mlist||ifnull(sm,'')||path||flag from mplist order by id")),
                 (QStringList{QStringLiteral("A单说明a1"), QStringLiteral("B单b0")}));
        // One prompt per add: a download success for A单, Added for B单 (it has no file), and a
        // refusal for the repeated name.
        QCOMPARE(f.scripted.texts(),
                 (QStringList{Prompts::msgokText(QStringLiteral("系统内置发货单模板下载成功")), Added,
                              Prompts::msgokText(QStringLiteral("模板已经存在，无需从新添加"))}));
        QVERIFY(QFile::exists(Paths::templateOrderDir() + QStringLiteral("/a.fr3")));
        QCOMPARE(f.settings->currentPackingList(), QStringLiteral("A单"));
        QCOMPARE(f.child<QComboBox>(QStringLiteral("mplist"))->count(), 2);
    }

    void editWithoutFileSaysSo()
    {
        Fixture f;
        f.startAll();
        for (const QString &path : {QStringLiteral("gone"), QStringLiteral("../vrq"), QString()})
            QVERIFY(f.store->editableFile(Kind::Waybill, path).isEmpty());
        // The expected text carries 10 trailing ideographic spaces.
        const QString text = QStringLiteral("找不到快递模板文件，请确认模板文件已经下载至本地") + QString(10, QChar(0x3000));
        QCOMPARE(f.scripted.texts(), QStringList(3, text));
        QCOMPARE(f.scripted.shown.last().caption, QStringLiteral("编辑快递模板"));
        QVERIFY(QDir().mkpath(Paths::templateOrderDir()));
        QFile file(Paths::templateOrderDir() + QStringLiteral("/a.fr3"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A file present under templateOrderDir as path plus .fr3 is returned by its full name.
        QCOMPARE(f.store->editableFile(Kind::PackingList, QStringLiteral("a")), file.fileName());
    }

    void previewShowsSamplesAndMarksNothing()
    {
        Fixture f;
        f.startAll();
        const DesignerContext context = templateDesignerContext(*f.hub);
        QCOMPARE(context.variables, (QStringList{QStringLiteral("清单列表"), QStringLiteral("留言和备注")}));
        QCOMPARE(context.datasets.size(), 3);
        const auto provider = context.previewData();
        const QList<ReportRow> buyers = provider->rows(QStringLiteral("买家"));
        QCOMPARE(buyers.size(), 1);
        // Values as long as real ones get, and an order number a barcode can carry.
        QCOMPARE(buyers.first().size(), context.datasets.first().fields.size());
        QCOMPARE(buyers.first().value(QStringLiteral("区")).toString(), QStringLiteral("积石山保安族东乡族撒拉族自治县"));
        QVERIFY(encodeBarcode(QStringLiteral("bcCode128"), buyers.first().value(QStringLiteral("订单号")).toString()).ok);
        QVERIFY(provider->variable(QStringLiteral("清单列表")).value_or(QString()).contains(QStringLiteral("共计")));
        // Signalling a printed preview must not leave a print job behind in the hub.
        provider->reportPrinted();
        QVERIFY(!f.hub->printJob());
    }

    void designerPreviewIsThePrint()
    {
        // The sample waybill has the logo picture on the band child3: both the designer's preview
        // and the print leave the band out without the shop's logo file, and show it with one.
        Fixture f;
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, seller_name, sel) values ('shop1', '王掌柜', 1)"));
        TestDatabase::run(QStringLiteral("insert into trades (tid, receiver_name, receiver_district, status, seller_nick)"
                                         " values ('3912345678901234567', '司马丽', '昌江黎族自治县', '买家已付款', 'shop1')"));
        TestDatabase::run(QStringLiteral("update pagesize set px1=0, py1=0"));
        f.startAll();
        QVERIFY(f.hub->seller->locate(QStringLiteral("seller_nick"), QStringLiteral("shop1")));
        f.hub->addr->setSql(QStringLiteral("select * from trades"));
        QVERIFY(f.hub->addr->open());
        QList<PreparedReport> printed;
        // Captures each prepared report instead of printing it, and reports success so mypr
        // carries on.
        f.hub->printOutput = [&printed](const PreparedReport &r, const ReportPrintRequest &) {
            printed.append(r);
            ReportPrintResult result;
            result.printed = true;
            return result;
        };
        // No print preview or dialog, so mypr runs without a modal window.
        f.hub->printOptions = [] {
            PrintOptions o;
            o.preview = o.dialog = false;
            return o;
        };
        const QString file = QStringLiteral(VANTOREL_SOURCE_DIR "/data/templates/waybill_sample.fr3");
        // The shop's logo file is named after the selected seller's nick; it does not exist until
        // the loop's second pass.
        const QString logo = Paths::file(QStringLiteral("shop1.jpeg"));
        TemplateDesigner designer(templateDesignerContext(*f.hub));
        QVERIFY(designer.openPath(file));
        auto bandNames = [](const PreparedReport &r) {
            QStringList names;
            for (const PlacedBand &b : r.pages.value(0).bands)
                names << b.name;
            return names;
        };
        for (const bool withLogo : {false, true}) {
            if (withLogo) {
                QImage picture(40, 20, QImage::Format_RGB32);
                picture.fill(Qt::red);
                QVERIFY(picture.save(logo, "JPEG"));
            }
            // The preview first: it must not depend on what the last print left loaded.
            PreparedReport previewed;
            // Queued before preview() opens its modal dialog; the timer fires inside that dialog's
            // event loop, copies the shown report and closes it. If no such dialog is active,
            // previewed stays empty and the page count check fails.
            QTimer::singleShot(0, qApp, [&previewed] {
                if (auto *preview = qobject_cast<ReportPreviewDialog *>(QApplication::activeModalWidget())) {
                    previewed = preview->report();
                    preview->reject();
                }
            });
            designer.preview();
            PrintJob waybill{DataHub::waybillKind()};
            // Prints the same file as a waybill job; printed.last() is this pass's report.
            QVERIFY(f.hub->mypr(file, QString(), waybill));
            QCOMPARE(previewed.pages.size(), 1);
            QCOMPARE(bandNames(previewed).contains(QStringLiteral("child3")), withLogo);
            QCOMPARE(bandNames(previewed), bandNames(printed.last()));
            // Beyond matching band names, the first pages must render to identical images.
            QVERIFY(renderReportPage(previewed.pages.first()) == renderReportPage(printed.last().pages.first()));
            // The status line says where the logo goes while it is missing.
            const QString status = designer.statusLine()->text();
            // The status line always names the logo path, and names child3 only while the logo is
            // missing.
            QVERIFY2(status.contains(QDir::toNativeSeparators(logo)) && status.contains(QStringLiteral("child3")) != withLogo,
                     qPrintable(status));
        }
    }

    void pagesFetchSearchAddAndGoBack()
    {
        Fixture f;
        f.startAll();
        QVERIFY(f.maker.publish(QStringLiteral("myapi/getmb.php@prmoudle=down"),
                                gbk(QStringLiteral("YTO,x,圆通,圆通快递,yto,.*|圆通|a\nZTO,x,中通,中通快递,zto,.*|中通|b"))));
        QVERIFY(f.maker.publish(QStringLiteral("api/kd/mb/zto.fr3"), validTemplate()));
        f.window->open(6);
        f.child<QPushButton>(QStringLiteral("sysp"))->click();
        // The sysp button moves to page 11 and fetches the catalogue, whose two entries fill the
        // hub's sysmoudle model.
        QCOMPARE(f.window->page(), 11);
        QCOMPARE(f.hub->sysmoudle->rowCount(), 2);

        // The hint is a placeholder: typing starts at once, without a click to take it away.
        auto *edit = f.child<QLineEdit>(QStringLiteral("Edit3"));
        QCOMPARE(edit->text(), QString());
        QCOMPARE(edit->placeholderText(), QStringLiteral("关键词搜索"));
        f.type(QStringLiteral("Edit3"), QStringLiteral("中通"));
        QTest::keyClick(edit, Qt::Key_Return);
        // Return applies the search, leaving only the 中通 entry.
        QCOMPARE(f.hub->sysmoudle->rowCount(), 1);
        f.child<QPushButton>(QStringLiteral("add1"))->click();
        // Adding the found entry makes it the default, since no waybill template existed before,
        // and downloads its published file.
        QCOMPARE(f.settings->defaultTemplateName(), QStringLiteral("中通"));
        QVERIFY(QFile::exists(Paths::templateDir() + QStringLiteral("/zto.fr3")));

        f.child<QPushButton>(QStringLiteral("rt1"))->click();
        QCOMPARE(f.window->page(), 6);
        // The popup acts on the page shown: page 7 deletes packing lists.
        TestDatabase::run(QStringLiteral("insert into mplist(mlist,path) values('L','l')"));
        // The row was inserted directly into the database after startAll, so the model is
        // refreshed to show it.
        f.hub->mplist->refresh();
        f.window->showPage(7);
        auto *popup = f.child<QMenu>(QStringLiteral("kdmb"));
        f.scripted.answers = {true};
        popup->findChild<QAction *>(QStringLiteral("N5"))->trigger();
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from mplist")), 0);
        // Only the packing list was deleted; the waybill template added above is untouched.
        QCOMPARE(Fixture::count(QStringLiteral("select count(*) from prmoudle")), 1);
    }
};

// QTEST_MAIN builds the QApplication that the widgets need, and the moc include supplies the
// Q_OBJECT code of this class, which is defined in a .cpp file.
QTEST_MAIN(TestTemplatePages)
#include "tst_templatepages.moc"
