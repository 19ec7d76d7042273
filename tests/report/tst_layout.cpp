/*
 * Runs report templates end to end. loadFromData reads the XML, and prepareReport lays the bands
 * out over a data provider into pages of placed bands and items, with warnings or an error.
 * renderReportPage, writeReportPdf and printReport then turn that result into pixels, a PDF or a
 * print job. Helpers build templates as XML text and give a provider whose detail rows follow the
 * current master record through hooks. They also flatten results into band lists and item texts
 * for comparison. Tests of the layout bounds run in a child process, so that a crash or a blow-up
 * fails the test.
 */
#include "../support/ChildRun.h"
#include "report/ReportFormula.h"
#include "report/ReportLayout.h"
#include "report/ReportOutput.h"
#include "report/ReportPainter.h"

#include <QBuffer>
#include <QFile>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A4, 10 mm margins (37.7953 units), page header 20, master 40 over 买家, detail 20 over 产品,
// child band 15 after the master, footer 10, page footer 30.
QByteArray bandTemplate(const QString &childVisible = QStringLiteral("True"),
                        const QString &masterExtra = QString())
{
    // %1 sets the child band's Visible, and %2 is pasted raw into the master band's tag, so it
    // must be valid attribute text. The Top values in the tags are not where bands land: the
    // expected lists show bands stacked one below another from the top margin.
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport>
  <TfrxDataPage Name="Data"/>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" TopMargin="10" RightMargin="10" BottomMargin="10">
    <TfrxPageHeader Name="PageHeader1" Top="0" Height="20" Width="718">
      <TfrxMemoView Name="head" Left="0" Top="0" Width="300" Height="20" Text="第[Page#]页 共[TotalPages#]页"/>
    </TfrxPageHeader>
    <TfrxMasterData Name="MasterData1" Top="40" Height="40" Width="718" DataSetName="买家" Child="child3" %2>
      <TfrxMemoView Name="name" Left="10" Top="5" Width="200" Height="20" Text="[买家.&quot;姓名&quot;]"/>
      <TfrxPictureView Name="logo" Left="400" Top="0" Width="40" Height="40"/>
    </TfrxMasterData>
    <TfrxChild Name="child3" Top="100" Height="15" Width="718" Visible="%1">
      <TfrxMemoView Name="slogan" Left="0" Top="0" Width="200" Height="15" Text="[掌柜.&quot;旺旺&quot;]"/>
    </TfrxChild>
    <TfrxDetailData Name="DetailData1" Top="130" Height="20" Width="718" DataSetName="产品">
      <TfrxMemoView Name="title" Left="20" Top="0" Width="300" Height="20" Text="[Line#]. [产品.&quot;商品名称&quot;]"/>
    </TfrxDetailData>
    <TfrxFooter Name="Footer1" Top="160" Height="10" Width="718"/>
    <TfrxPageFooter Name="PageFooter1" Top="300" Height="30" Width="718"/>
  </TfrxReportPage>
</TfrxReport>)")
        .arg(childVisible, masterExtra)
        .toUtf8();
}

// Orders and lines; the detail dataset answers for the current order, like the program's provider.
struct OrderProvider : MemoryDataProvider
{
    // Set by masterRecordHook and read by rowsHook, so the 产品 rows returned depend on the master
    // record the layout last announced.
    QString currentTid;
    // One "dataset:index:order" entry per announced master record, with indexes from 0, in
    // announcement order.
    QStringList masterCalls;
    // Read by beforeObjectPrintHook when the object named "logo" is printed.
    bool logoExists = true;

    // lines1 lines belong to order T1 and lines2 to T2; zero for both leaves 产品 empty.
    OrderProvider(int lines1 = 2, int lines2 = 1)
    {
        datasets[QStringLiteral("买家")] = {
            {{QStringLiteral("订单号"), QStringLiteral("T1")}, {QStringLiteral("姓名"), QStringLiteral("张三")}},
            {{QStringLiteral("订单号"), QStringLiteral("T2")}, {QStringLiteral("姓名"), QStringLiteral("李四")}},
        };
        datasets[QStringLiteral("掌柜")] = {{{QStringLiteral("旺旺"), QStringLiteral("小店")}}};
        for (int i = 0; i < lines1; ++i)
            lines.append({QStringLiteral("T1"), QStringLiteral("商品A%1").arg(i + 1)});
        for (int i = 0; i < lines2; ++i)
            lines.append({QStringLiteral("T2"), QStringLiteral("商品B%1").arg(i + 1)});
        // Every dataset other than 产品 is served from datasets as it stands.
        rowsHook = [this](const QString &ds) {
            if (ds != QStringLiteral("产品"))
                return datasets.value(ds);
            QList<ReportRow> out;
            for (const auto &l : lines)
                if (l.first == currentTid)
                    out.append({{QStringLiteral("商品名称"), l.second}});
            return out;
        };
        // Runs as the layout moves onto each master record; that record's order number becomes the
        // filter for the next 产品 reads.
        masterRecordHook = [this](const QString &ds, int index, const ReportRow &row) {
            currentTid = row.value(QStringLiteral("订单号")).toString();
            masterCalls.append(QStringLiteral("%1:%2:%3").arg(ds).arg(index).arg(currentTid));
        };
        // Deciding child3 here works because the logo sits on the master band, which is printed
        // before its child band; the same flag also hides the logo itself.
        beforeObjectPrintHook = [this](ReportObjectPrint &o, ReportBandSwitches &bands) {
            if (o.name == QStringLiteral("logo")) {
                bands.setBandVisible(QStringLiteral("child3"), logoExists);
                o.visible = logoExists;
            }
        };
    }
    // Filled in the constructor body although declared after it, because every member is
    // constructed before the body runs.
    QList<std::pair<QString, QString>> lines;
};

// Group bands around a master band over order lines (买家: 订单号, 商品), with page, column header
// and footer bands: page header 20, column header 15, group header 25, rows 20, group footer 10,
// column footer 12, page footer 30.
QByteArray groupTemplate(const QString &condition, const QString &groupExtra = QString())
{
    // The condition is HTML-escaped because it goes inside a double-quoted attribute and may hold
    // quotes or angle brackets; groupExtra is pasted raw.
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport>
  <TfrxDataPage Name="Data"/>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" TopMargin="10" RightMargin="10" BottomMargin="10">
    <TfrxPageHeader Name="PageHeader1" Top="0" Height="20" Width="718"/>
    <TfrxColumnHeader Name="ColumnHeader1" Top="22" Height="15" Width="718">
      <TfrxMemoView Name="colhead" Width="200" Height="15" Text="商品"/>
    </TfrxColumnHeader>
    <TfrxGroupHeader Name="GroupHeader1" Top="40" Height="25" Width="718" Condition="%1" %2>
      <TfrxMemoView Name="ghead" Width="200" Height="20" Text="订单[买家.&quot;订单号&quot;]"/>
    </TfrxGroupHeader>
    <TfrxMasterData Name="MasterData1" Top="80" Height="20" Width="718" DataSetName="买家">
      <TfrxMemoView Name="row" Width="200" Height="20" Text="[Line#].[买家.&quot;商品&quot;]"/>
    </TfrxMasterData>
    <TfrxGroupFooter Name="GroupFooter1" Top="120" Height="10" Width="718">
      <TfrxMemoView Name="gfoot" Width="200" Height="10" Text="[买家.&quot;订单号&quot;]共[Line#]行"/>
    </TfrxGroupFooter>
    <TfrxColumnFooter Name="ColumnFooter1" Top="150" Height="12" Width="718"/>
    <TfrxPageFooter Name="PageFooter1" Top="300" Height="30" Width="718"/>
  </TfrxReportPage>
</TfrxReport>)")
        .arg(condition.toHtmlEscaped(), groupExtra)
        .toUtf8();
}

// Each order gets as many rows as its count, and product numbers run on across orders because n is
// never reset: {T1: 2, T2: 1} gives 商品1 and 商品2 for T1 and 商品3 for T2.
MemoryDataProvider orderLines(const QList<std::pair<QString, int>> &orders)
{
    MemoryDataProvider p;
    int n = 0;
    for (const auto &o : orders)
        for (int i = 0; i < o.second; ++i)
            p.datasets[QStringLiteral("买家")].append(
                {{QStringLiteral("订单号"), o.first}, {QStringLiteral("商品"), QStringLiteral("商品%1").arg(++n)}});
    return p;
}

// One entry per placed band, as "page:name@top+height", with pages counted from 1 and the top to
// one decimal, so 37.7953 shows as 37.8.
QString bandList(const PreparedReport &r)
{
    QStringList out;
    for (int p = 0; p < r.pages.size(); ++p)
        for (const PlacedBand &b : r.pages[p].bands)
            out.append(QStringLiteral("%1:%2@%3+%4").arg(p + 1).arg(b.name).arg(b.rect.top(), 0, 'f', 1).arg(b.rect.height()));
    return out.join(QLatin1Char(' '));
}

// Texts of every item with that name on the page, in placement order, so one per band instance
// that printed it.
QStringList texts(const PreparedPage &page, const QString &name)
{
    QStringList out;
    for (const PlacedItem &i : page.items)
        if (i.name == name)
            out.append(i.text);
    return out;
}

// The first item with that name, or null; the pointer points into page.items and is valid only
// while that page lives.
const PlacedItem *item(const PreparedPage &page, const QString &name)
{
    for (const PlacedItem &i : page.items)
        if (i.name == name)
            return &i;
    return nullptr;
}

// Report pages P1 to Pn, each a title band of 20 that shows the next page through `fan`
// subreports; the last page's title holds the text "底".
QByteArray subreportChain(int pages, int fan)
{
    // Page i holds fan subreports of page i + 1, so the last page sits pages - 1 levels deep and
    // would be reached fan to the power of pages - 1 times if the run were not refused.
    QByteArray out = "<TfrxReport>";
    for (int i = 1; i <= pages; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "<TfrxReportPage Name=\"P" + n + "\"><TfrxReportTitle Name=\"T" + n + "\" Height=\"20\" Width=\"300\">";
        if (i == pages)
            out += "<TfrxMemoView Name=\"bottom\" Width=\"100\" Height=\"20\" Text=\"底\"/>";
        else
            for (int k = 0; k < fan; ++k)
                out += "<TfrxSubreport Name=\"S" + n + "_" + QByteArray::number(k) + "\" Width=\"100\" Height=\"20\" Page=\"P"
                       + QByteArray::number(i + 1) + "\"/>";
        out += "</TfrxReportTitle></TfrxReportPage>";
    }
    return out + "</TfrxReport>";
}

// What a run gave, in a line: the error, or the pages and the texts of the objects named "bottom".
QByteArray outcome(const QByteArray &data, MemoryDataProvider &provider)
{
    // A load failure, a run error and a normal result each come out as one byte string, which is
    // what runInChild passes back from the child.
    ReportTemplate t;
    QString error;
    if (!t.loadFromData(data, &error))
        return "not loaded: " + error.toUtf8();
    const PreparedReport r = prepareReport(t, provider);
    if (!r.error.isEmpty())
        return r.error.toUtf8();
    QStringList bottoms;
    for (const PreparedPage &page : r.pages)
        bottoms += texts(page, QStringLiteral("bottom"));
    // trimmed() removes the blank left by an empty warning list; when there are no "bottom" texts,
    // two blanks stay in the middle, as the 10,000-variable row expects.
    return QStringLiteral("%1 pages %2 %3").arg(r.pages.size()).arg(bottoms.join(QLatin1Char(','))).arg(r.warnings.join(QLatin1Char(';'))).trimmed().toUtf8();
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bandsForTwoMasterRows_data()
    {
        QTest::addColumn<QString>("childVisible");
        QTest::addColumn<int>("logo"); // -1: the hook leaves the band alone, 0: no logo, 1: logo
        QTest::addColumn<QString>("expected");
        // Margin 37.8; header 20; then per order: master 40, child 15 (when shown), details 20 each
        // and the details' footer 10; the page footer at 297 mm - 10 mm - 30.
        const QString shown = QStringLiteral("1:PageHeader1@37.8+20 1:MasterData1@57.8+40 1:child3@97.8+15 "
                                             "1:DetailData1@112.8+20 1:DetailData1@132.8+20 1:Footer1@152.8+10 "
                                             "1:MasterData1@162.8+40 1:child3@202.8+15 1:DetailData1@217.8+20 "
                                             "1:Footer1@237.8+10 1:PageFooter1@1054.7+30");
        // The same list as shown, minus each child3 entry, with everything below it 15 units
        // higher.
        const QString hidden = QStringLiteral("1:PageHeader1@37.8+20 1:MasterData1@57.8+40 "
                                              "1:DetailData1@97.8+20 1:DetailData1@117.8+20 1:Footer1@137.8+10 "
                                              "1:MasterData1@147.8+40 1:DetailData1@187.8+20 1:Footer1@207.8+10 "
                                              "1:PageFooter1@1054.7+30");
        QTest::newRow("child shown") << QStringLiteral("True") << -1 << shown;
        QTest::newRow("child hidden in template") << QStringLiteral("False") << -1 << hidden;
        QTest::newRow("hook hides child") << QStringLiteral("True") << 0 << hidden;
        QTest::newRow("hook shows hidden child") << QStringLiteral("False") << 1 << shown;
    }
    void bandsForTwoMasterRows()
    {
        QFETCH(QString, childVisible);
        QFETCH(int, logo);
        QFETCH(QString, expected);
        ReportTemplate t;
        QVERIFY(t.loadFromData(bandTemplate(childVisible)));
        OrderProvider provider;
        // A logo of -1 still sets logoExists, but the hook is removed next, so the template's
        // Visible alone decides.
        provider.logoExists = logo != 0;
        if (logo < 0)
            provider.beforeObjectPrintHook = nullptr;
        const PreparedReport r = prepareReport(t, provider);
        QCOMPARE(r.pages.size(), 1);
        QCOMPARE(bandList(r), expected);
        // The master hook runs once per record, with indexes 0 and 1, before that record's details
        // are read.
        QCOMPARE(provider.masterCalls, QStringList({QStringLiteral("买家:0:T1"), QStringLiteral("买家:1:T2")}));
        const PreparedPage &page = r.pages.first();
        QCOMPARE(texts(page, QStringLiteral("name")), QStringList({QStringLiteral("张三"), QStringLiteral("李四")}));
        // Line numbers start again at 1 for each master record's details.
        QCOMPARE(texts(page, QStringLiteral("title")),
                 QStringList({QStringLiteral("1. 商品A1"), QStringLiteral("2. 商品A2"), QStringLiteral("1. 商品B1")}));
        // Objects sit at margin + band position + their own offset.
        const PlacedItem *name = item(page, QStringLiteral("name"));
        QVERIFY(name);
        // Left is 37.7953 + 10; top is the master band's 57.7953 plus the object's Top of 5.
        QCOMPARE(name->rect, QRectF(37.7953 + 10, 57.7953 + 5, 200, 20));
        // The logo is missing only when the hook hid it; with -1 the template's picture object is
        // placed.
        QCOMPARE(item(page, QStringLiteral("logo")) != nullptr, logo != 0);
        // The slogan reads 掌柜, a dataset no band walks, so each child band shows that dataset's
        // first row.
        if (expected.contains(QStringLiteral("child3")))
            QCOMPARE(texts(page, QStringLiteral("slogan")), QStringList({QStringLiteral("小店"), QStringLiteral("小店")}));
    }

    void overflowAndNewPages()
    {
        // 60 lines of 20 units do not fit one A4 page (usable height about 1016 - 20 - 30).
        ReportTemplate t;
        QVERIFY(t.loadFromData(bandTemplate()));
        OrderProvider provider(60, 1);
        const PreparedReport r = prepareReport(t, provider);
        // 60 lines of 20 units overflow page 1, and the rest fits on page 2.
        QCOMPARE(r.pages.size(), 2);
        for (const PreparedPage &p : r.pages) {
            QCOMPARE(p.bands.first().name, QStringLiteral("PageHeader1"));
            QCOMPARE(p.bands.last().name, QStringLiteral("PageFooter1"));
            // 1122.5 is the A4 height of 297 mm in units; less the bottom margin and the 30-unit
            // page footer, it leaves 1054.7, the page footer's top, which no other band may pass.
            for (const PlacedBand &b : p.bands)
                if (b.type != ReportBandType::PageFooter)
                    QVERIFY(b.rect.bottom() <= 1122.5 - 37.7953 - 30 + 0.01);
        }
        // Page 1 already shows the total of 2, so the total-pages text is settled only after every
        // page is laid out.
        QCOMPARE(texts(r.pages[0], QStringLiteral("head")), QStringList(QStringLiteral("第1页 共2页")));
        QCOMPARE(texts(r.pages[1], QStringLiteral("head")), QStringList(QStringLiteral("第2页 共2页")));
        // The second page continues right below its header.
        QCOMPARE(r.pages[1].bands[1].rect.top(), 37.7953 + 20);

        // StartNewPage puts every order after the first on a page of its own.
        QVERIFY(t.loadFromData(bandTemplate(QStringLiteral("True"), QStringLiteral("StartNewPage=\"True\""))));
        OrderProvider small;
        const PreparedReport two = prepareReport(t, small);
        QCOMPARE(two.pages.size(), 2);
        QCOMPARE(texts(two.pages[1], QStringLiteral("name")), QStringList(QStringLiteral("李四")));
    }

    void pagesOfTheirOwnShowTheirRecord()
    {
        // Each order on a page of its own: that page's header, footer and page objects show that
        // order, also when the next order is already being laid out.
        ReportTemplate t;
        // No margins are set here; the memo "over" sits on the page outside any band, and %1
        // becomes the page-number expression in the footer.
        QVERIFY(t.loadFromData(QStringLiteral(R"(<TfrxReport><TfrxDataPage Name="Data"/>
<TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
<TfrxPageHeader Name="PageHeader1" Top="0" Height="20" Width="718">
<TfrxMemoView Name="head" Width="300" Height="20" Text="[买家.&quot;订单号&quot;]"/></TfrxPageHeader>
<TfrxMasterData Name="MasterData1" Top="40" Height="40" Width="718" DataSetName="买家" StartNewPage="True">
<TfrxMemoView Name="name" Width="300" Height="20" Text="[买家.&quot;姓名&quot;]"/></TfrxMasterData>
<TfrxPageFooter Name="PageFooter1" Top="300" Height="30" Width="718">
<TfrxMemoView Name="foot" Width="300" Height="20" Text="[买家.&quot;订单号&quot;] %1"/></TfrxPageFooter>
<TfrxMemoView Name="over" Left="400" Top="0" Width="300" Height="20" Text="[买家.&quot;姓名&quot;]"/>
</TfrxReportPage></TfrxReport>)").arg(QStringLiteral("[Page#]")).toUtf8()));
        OrderProvider provider;
        const PreparedReport r = prepareReport(t, provider);
        QCOMPARE(r.pages.size(), 2);
        const QStringList tids{QStringLiteral("T1"), QStringLiteral("T2")};
        const QStringList names{QStringLiteral("张三"), QStringLiteral("李四")};
        for (int p = 0; p < 2; ++p) {
            // Each page's header, footer and page object show that page's record, and the footer's
            // page number counts 1 and 2.
            QCOMPARE(texts(r.pages[p], QStringLiteral("head")), QStringList(tids[p]));
            QCOMPARE(texts(r.pages[p], QStringLiteral("name")), QStringList(names[p]));
            QCOMPARE(texts(r.pages[p], QStringLiteral("foot")), QStringList(tids[p] + QStringLiteral(" %1").arg(p + 1)));
            QCOMPARE(texts(r.pages[p], QStringLiteral("over")), QStringList(names[p]));
        }
    }

    void groupsByOrderNumber_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("footers");
        // The common start of page 1: the page header at the top margin, 37.8, then the column
        // header at 57.8.
        const QString page1 = QStringLiteral("1:PageHeader1@37.8+20 1:ColumnHeader1@57.8+15 ");
        // 1042.7 is the page footer's top of 1054.7 less the 12-unit column footer, so the column
        // footer is held just above the page footer.
        const QString end1 = QStringLiteral("1:ColumnFooter1@1042.7+12 1:PageFooter1@1054.7+30");
        const QString twoGroups = page1
            + QStringLiteral("1:GroupHeader1@72.8+25 1:MasterData1@97.8+20 1:MasterData1@117.8+20 "
                             "1:GroupFooter1@137.8+10 1:GroupHeader1@147.8+25 1:MasterData1@172.8+20 "
                             "1:GroupFooter1@192.8+10 ")
            + end1;
        const QStringList twoFooters{QStringLiteral("T1共2行"), QStringLiteral("T2共1行")};
        // The plain, angle and bracket forms of the condition all give the same grouping.
        QTest::newRow("field") << QStringLiteral("买家.\"订单号\"") << QString() << twoGroups << twoFooters;
        QTest::newRow("angle form") << QStringLiteral("<买家.\"订单号\">") << QString() << twoGroups << twoFooters;
        QTest::newRow("bracket form") << QStringLiteral("[买家.\"订单号\"]") << QString() << twoGroups << twoFooters;
        // Without a condition, no record starts a new group; one group holds all three rows, and
        // its footer shows the last record's order with 3 lines.
        QTest::newRow("no condition: one group")
            << QString() << QString()
            << page1
                   + QStringLiteral("1:GroupHeader1@72.8+25 1:MasterData1@97.8+20 1:MasterData1@117.8+20 "
                                    "1:MasterData1@137.8+20 1:GroupFooter1@157.8+10 ")
                   + end1
            << QStringList{QStringLiteral("T2共3行")};
        // With StartNewPage, the second group starts page 2, which repeats the page header and the
        // column header.
        QTest::newRow("start new page")
            << QStringLiteral("买家.\"订单号\"") << QStringLiteral("StartNewPage=\"True\"")
            << page1
                   + QStringLiteral("1:GroupHeader1@72.8+25 1:MasterData1@97.8+20 1:MasterData1@117.8+20 "
                                    "1:GroupFooter1@137.8+10 ")
                   + end1
                   + QStringLiteral(" 2:PageHeader1@37.8+20 2:ColumnHeader1@57.8+15 2:GroupHeader1@72.8+25 "
                                    "2:MasterData1@97.8+20 2:GroupFooter1@117.8+10 2:ColumnFooter1@1042.7+12 "
                                    "2:PageFooter1@1054.7+30")
            << twoFooters;
    }
    void groupsByOrderNumber()
    {
        QFETCH(QString, condition);
        QFETCH(QString, extra);
        QFETCH(QString, expected);
        QFETCH(QStringList, footers);
        ReportTemplate t;
        QVERIFY(t.loadFromData(groupTemplate(condition, extra)));
        MemoryDataProvider provider = orderLines({{QStringLiteral("T1"), 2}, {QStringLiteral("T2"), 1}});
        const PreparedReport r = prepareReport(t, provider);
        QCOMPARE(bandList(r), expected);
        QStringList heads, rows, foots;
        for (const PreparedPage &p : r.pages) {
            heads += texts(p, QStringLiteral("ghead"));
            rows += texts(p, QStringLiteral("row"));
            foots += texts(p, QStringLiteral("gfoot"));
            // The column header prints on every page.
            QCOMPARE(texts(p, QStringLiteral("colhead")), QStringList(QStringLiteral("商品")));
        }
        QCOMPARE(foots, footers);
        // Group headers and row texts are checked only in the two-group cases.
        if (footers.size() == 2) {
            QCOMPARE(heads, (QStringList{QStringLiteral("订单T1"), QStringLiteral("订单T2")}));
            // Line numbers count within each group.
            QCOMPARE(rows, (QStringList{QStringLiteral("1.商品1"), QStringLiteral("2.商品2"), QStringLiteral("1.商品3")}));
        }
        // The group bands survive a save and load unchanged.
        ReportTemplate back;
        // After a save and reload, the Condition comes back unescaped, and the same provider gives
        // the same layout.
        QVERIFY(back.loadFromData(t.toData()));
        QCOMPARE(back.findBand(QStringLiteral("GroupHeader1")).attribute(QStringLiteral("Condition")), condition);
        QCOMPARE(back.findBand(QStringLiteral("GroupHeader1")).bandType(), ReportBandType::GroupHeader);
        QCOMPARE(bandList(prepareReport(back, provider)), expected);
    }

    void groupAcrossPageBreak_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<int>("rowsOnPage1");
        QTest::addColumn<QString>("firstOnPage2"); // the first band after the column header
        // On page 1, bands stack from 72.8. A group header of 25, 40 rows of 20, a footer of 10
        // and the next header of 25 reach 932.8, which leaves 109.9 above the column footer at
        // 1042.7: room for five rows, hence 45.
        QTest::addColumn<QStringList>("headersOnPage2");
        // Two orders of 40 lines: the first fills most of page 1, the second starts below it
        // and has room for five lines there.
        QTest::newRow("plain") << QString() << 45 << QStringLiteral("MasterData1") << QStringList();
        // KeepTogether moves T2's whole group to page 2, so page 1 keeps only T1's 40 rows.
        QTest::newRow("keep together") << QStringLiteral("KeepTogether=\"True\"") << 40
                                       << QStringLiteral("GroupHeader1") << QStringList(QStringLiteral("订单T2"));
        // Page 1 keeps its five T2 rows, and page 2 opens with T2's header again.
        QTest::newRow("reprint header") << QStringLiteral("ReprintOnNewPage=\"True\"") << 45
                                        << QStringLiteral("GroupHeader1") << QStringList(QStringLiteral("订单T2"));
    }
    void groupAcrossPageBreak()
    {
        QFETCH(QString, extra);
        QFETCH(int, rowsOnPage1);
        QFETCH(QString, firstOnPage2);
        QFETCH(QStringList, headersOnPage2);
        ReportTemplate t;
        QVERIFY(t.loadFromData(groupTemplate(QStringLiteral("买家.\"订单号\""), extra)));
        MemoryDataProvider provider = orderLines({{QStringLiteral("T1"), 40}, {QStringLiteral("T2"), 40}});
        const PreparedReport r = prepareReport(t, provider);
        QCOMPARE(r.pages.size(), 2);
        QCOMPARE(texts(r.pages[0], QStringLiteral("row")).size(), rowsOnPage1);
        QCOMPARE(texts(r.pages[1], QStringLiteral("row")).size(), 80 - rowsOnPage1);
        // Index 2 is the first band after the page header and the column header that begin every
        // page.
        QCOMPARE(r.pages[1].bands[2].name, firstOnPage2);
        // Right below both headers: 37.7953 + 20 + 15.
        QCOMPARE(r.pages[1].bands[2].rect.top(), 37.7953 + 20 + 15);
        QCOMPARE(texts(r.pages[1], QStringLiteral("ghead")), headersOnPage2);
        // T2's footer counts all 40 of its lines, those on page 1 included.
        QCOMPARE(texts(r.pages[1], QStringLiteral("gfoot")), QStringList(QStringLiteral("T2共40行")));
        // Line numbers carry on across the page break; 商品80 is the 80th row overall.
        QCOMPARE(texts(r.pages[1], QStringLiteral("row")).last(), QStringLiteral("40.商品80"));
        // Every page keeps its column footer and page footer last.
        for (const PreparedPage &p : r.pages) {
            QCOMPARE(p.bands[p.bands.size() - 2].name, QStringLiteral("ColumnFooter1"));
            QCOMPARE(p.bands.last().name, QStringLiteral("PageFooter1"));
            // Apart from the footers, every band ends above 1042.7, where the column footer
            // starts.
            for (const PlacedBand &b : p.bands)
                if (b.type != ReportBandType::PageFooter && b.type != ReportBandType::ColumnFooter)
                    QVERIFY(b.rect.bottom() <= 1042.7 + 0.05);
        }
    }

    void expressions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("expected");
        QTest::newRow("field") << QStringLiteral("[买家.\"姓名\"]") << QString() << QStringLiteral("王五");
        // Literal text around the expressions stays, ideographic spaces included.
        QTest::newRow("mixed") << QStringLiteral("收件人：[买家.\"姓名\"]　电话：[买家.\"手机\"]") << QString()
                               << QStringLiteral("收件人：王五　电话：13800000000");
        QTest::newRow("angle form") << QStringLiteral("[<买家.\"姓名\">]") << QString() << QStringLiteral("王五");
        QTest::newRow("number") << QStringLiteral("[买家.\"实付\"]") << QString() << QStringLiteral("59.7");
        // A dataset no band walks answers with its first row.
        QTest::newRow("other dataset, first row") << QStringLiteral("[掌柜.\"姓名\"]") << QString()
                                                  << QStringLiteral("店主");
        QTest::newRow("variable") << QStringLiteral("[清单列表]") << QString() << QStringLiteral("商品A　1\r\n共计1件");
        QTest::newRow("date and time") << QStringLiteral("[Date] [Time]") << QString()
                                       << QStringLiteral("2024-03-05 08:09:10");
        QTest::newRow("pages") << QStringLiteral("[Page#]/[TotalPages#]") << QString() << QStringLiteral("1/1");
        // An unknown name prints as empty text and adds one warning, as the check at the end of
        // the test expects.
        QTest::newRow("unknown variable") << QStringLiteral("a[不存在]b") << QString() << QStringLiteral("ab");
        QTest::newRow("unknown field") << QStringLiteral("[买家.\"无此字段\"]") << QString() << QString();
        QTest::newRow("unknown function prints empty") << QStringLiteral("x[Frac(<买家.\"实付\">)]y")
                                                       << QString() << QStringLiteral("xy");
        // Without a closing bracket, the whole text prints literally.
        QTest::newRow("unclosed") << QStringLiteral("[买家.\"姓名\"") << QString()
                                  << QStringLiteral("[买家.\"姓名\"");
        // With AllowExpressions off, the brackets print as written.
        QTest::newRow("literal") << QStringLiteral("[买家.\"姓名\"]") << QStringLiteral("AllowExpressions=\"False\"")
                                 << QStringLiteral("[买家.\"姓名\"]");
        // Without a Text, DataSetName and DataField print the field's value.
        QTest::newRow("data field") << QString() << QStringLiteral("DataSetName=\"买家\" DataField=\"姓名\"")
                                    << QStringLiteral("王五");
        // The object's numeric format applies to the expression's value only; the text around it
        // stays as written.
        QTest::newRow("numeric format per expression")
            << QStringLiteral("实付[买家.\"实付\"]元") << QStringLiteral("DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2f\"")
            << QStringLiteral("实付59.70元");
        // A text value passes a numeric format unchanged.
        QTest::newRow("numeric format leaves text") << QStringLiteral("[买家.\"姓名\"]")
            << QStringLiteral("DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2f\"") << QStringLiteral("王五");
        QTest::newRow("IIF on an empty field") << QStringLiteral("[IIF(<买家.\"备注\"> = '', '无备注', <买家.\"备注\">)]")
                                               << QString() << QStringLiteral("无备注");
        QTest::newRow("IIF on a number and a condition")
            << QStringLiteral("[IIF((<买家.\"实付\"> > 50) and (<买家.\"序号\"> <> 0), '满50', '不满')]") << QString()
            << QStringLiteral("满50");
        // Blanks and controls go, the ideographic space stays.
        QTest::newRow("TRIM") << QStringLiteral("【[TRIM(<买家.\"地址\">)]】") << QString()
                              << QStringLiteral("【海南省昌江黎族自治县　】");
        // 59.7 × 100, taken from a sum of three decimals, still prints as 5,970.00.
        QTest::newRow("FormatFloat") << QStringLiteral("[FormatFloat('#,##0.00', <买家.\"实付\"> * 100)]") << QString()
                                     << QStringLiteral("5,970.00");
        // Double quotes in a date pattern enclose literal text.
        QTest::newRow("FormatDateTime") << QStringLiteral("[FormatDateTime('yyyy\"年\"m\"月\"d\"日\"', <买家.\"付款时间\">)]")
                                        << QString() << QStringLiteral("2024年3月5日");
        // Counting from 1, characters 8 to 11 of the phone number.
        QTest::newRow("Copy") << QStringLiteral("[Copy(<买家.\"手机\">, 8, 4)]") << QString() << QStringLiteral("0000");
        // 'SF' is not numeric text, so adding 7 joins the two instead of adding.
        QTest::newRow("UpperCase and joining") << QStringLiteral("[UpperCase('sf') + <买家.\"序号\">]") << QString()
                                               << QStringLiteral("SF7");
        // 59.7 + 10 - 6 = 63.7.
        QTest::newRow("arithmetic") << QStringLiteral("[<买家.\"实付\"> + 10 - 2 * 3]") << QString() << QStringLiteral("63.7");
        QTest::newRow("lines of text") << QStringLiteral("['第一行'#13#10'第二行']") << QString()
                                       << QStringLiteral("第一行\r\n第二行");
        // Forms without # also print 1 for the single page and the single record.
        QTest::newRow("Page and Line") << QStringLiteral("[Page]/[TotalPages#] [Line]") << QString() << QStringLiteral("1/1 1");
        QTest::newRow("inline number format with a decimal comma") << QStringLiteral("[<买家.\"实付\"> #n%2,2f]") << QString()
                                                                   << QStringLiteral("59,70");
        // 序号 is 7, and #000 pads it to three digits.
        QTest::newRow("inline picture format") << QStringLiteral("[买家.\"序号\" #n#000]") << QString() << QStringLiteral("007");
        QTest::newRow("inline date format") << QStringLiteral("[Date #ddd/mm/yyyy]") << QString()
                                            << QStringLiteral("05/03/2024");
        // The first expression has its own format and prints one decimal; the second falls back to
        // the object's two decimals.
        QTest::newRow("inline format beats the object's")
            << QStringLiteral("[买家.\"实付\" #n%0.1f] [买家.\"实付\"]")
            << QStringLiteral("DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2f\"") << QStringLiteral("59.7 59.70");
        QTest::newRow("picture display format")
            << QStringLiteral("[买家.\"实付\"]") << QStringLiteral("DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"#,##0.000\"")
            << QStringLiteral("59.700");
        QTest::newRow("date format") << QStringLiteral("[Date]")
            << QStringLiteral("DisplayFormat.Kind=\"fkDateTime\" DisplayFormat.FormatStr=\"yyyy年m月d日\"")
            << QStringLiteral("2024年3月5日");
    }
    void expressions()
    {
        QFETCH(QString, text);
        QFETCH(QString, extra);
        QFETCH(QString, expected);
        ReportTemplate t;
        // Text is set after loading, so texts with quotes and angle brackets need no XML escaping;
        // %1 adds the row's extra attributes.
        QVERIFY(t.loadFromData(QStringLiteral(
                                   "<TfrxReport><TfrxReportPage Name=\"P\">"
                                   "<TfrxMasterData Name=\"M\" Height=\"50\" Width=\"500\" DataSetName=\"买家\">"
                                   "<TfrxMemoView Name=\"m\" Width=\"400\" Height=\"40\" %1/>"
                                   "</TfrxMasterData></TfrxReportPage></TfrxReport>")
                                   .arg(extra)
                                   .toUtf8()));
        t.findObject(QStringLiteral("m")).setAttribute(QStringLiteral("Text"), text);
        // Removing Text leaves only DataSetName and DataField for the data-field row.
        if (text.isEmpty())
            t.findObject(QStringLiteral("m")).node()->removeAttribute(QStringLiteral("Text"));
        MemoryDataProvider provider;
        // 实付 is 19.9 + 29.9 + 9.9, which is not exactly 59.7 in binary, yet the rows expect 59.7
        // and 63.7.
        provider.datasets[QStringLiteral("买家")] = {{{QStringLiteral("姓名"), QStringLiteral("王五")},
                                                      {QStringLiteral("手机"), QStringLiteral("13800000000")},
                                                      {QStringLiteral("实付"), 19.9 + 29.9 + 9.9},
                                                      {QStringLiteral("序号"), 7},
                                                      {QStringLiteral("备注"), QString()},
                                                      {QStringLiteral("地址"), QStringLiteral(" \t海南省昌江黎族自治县　 ")},
                                                      {QStringLiteral("付款时间"), QStringLiteral("2024-03-05 08:09:10")}}};
        provider.datasets[QStringLiteral("掌柜")] = {{{QStringLiteral("姓名"), QStringLiteral("店主")}},
                                                      {{QStringLiteral("姓名"), QStringLiteral("第二")}}};
        provider.variables[QStringLiteral("清单列表")] = QStringLiteral("商品A　1\r\n共计1件");
        ReportRunOptions options;
        // Fixes what Date and Time print.
        options.now = QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10));
        const PreparedReport r = prepareReport(t, provider, options);
        QCOMPARE(r.pages.size(), 1);
        QCOMPARE(texts(r.pages.first(), QStringLiteral("m")), QStringList(expected));
        // Only what could not be worked out is named.
        const QByteArray tag = QTest::currentDataTag();
        const bool unknown = tag == "unknown variable" || tag == "unknown function prints empty" || tag == "unknown field";
        // Exactly one warning for each of the three unknown rows; every other row, the unclosed
        // one included, gives none.
        QCOMPARE(r.warnings.size(), unknown ? 1 : 0);
    }

    void unwalkedDatasetFollowsTheMasterRecord()
    {
        // A line field on the master band itself, with no band over 产品: each order shows its
        // own first line, read afresh after the master record moved on.
        ReportTemplate t;
        QVERIFY(t.loadFromData(QStringLiteral(R"(<TfrxReport><TfrxDataPage Name="Data"/>
<TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
<TfrxMasterData Name="MasterData1" Top="0" Height="40" Width="718" DataSetName="买家">
<TfrxMemoView Name="m" Left="0" Top="0" Width="300" Height="20" Text="[买家.&quot;姓名&quot;] [产品.&quot;商品名称&quot;]"/>
</TfrxMasterData></TfrxReportPage></TfrxReport>)").toUtf8()));
        // rowsHook filters 产品 by the order that masterRecordHook last set, so each read sees the
        // current order's lines.
        OrderProvider provider;
        const PreparedReport r = prepareReport(t, provider);
        QCOMPARE(texts(r.pages.first(), QStringLiteral("m")),
                 (QStringList{QStringLiteral("张三 商品A1"), QStringLiteral("李四 商品B1")}));
    }

    void aggregatesOverTheBandsRows()
    {
        // Orders with their lines: a footer under the lines sums this order's lines, the group
        // footer its group's orders, the summary every order; a page footer cannot know its rows.
        ReportTemplate t;
        QVERIFY(t.loadFromData(QStringLiteral(R"(<TfrxReport><TfrxReportPage Name="Page1">
<TfrxPageFooter Name="PageFooter1" Top="500" Height="20" Width="718">
  <TfrxMemoView Name="pagesum" Width="300" Height="20" Text="[SUM(&lt;产品.&quot;数量&quot;&gt;)]"/>
</TfrxPageFooter>
<TfrxGroupHeader Name="GroupHeader1" Top="10" Height="20" Width="718" Condition="买家.&quot;省&quot;">
  <TfrxMemoView Name="ghead" Width="300" Height="20" Text="[买家.&quot;省&quot;] [COUNT(MasterData1)]单 [SUM(&lt;买家.&quot;实付&quot;&gt;, MasterData1)]"/>
</TfrxGroupHeader>
<TfrxMasterData Name="MasterData1" Top="40" Height="20" Width="718" DataSetName="买家"/>
<TfrxDetailData Name="DetailData1" Top="70" Height="20" Width="718" DataSetName="产品"/>
<TfrxFooter Name="Footer1" Top="100" Height="20" Width="718">
  <TfrxMemoView Name="lines" Width="300" Height="20" Text="[SUM(&lt;产品.&quot;数量&quot;&gt;)]件"/>
  <TfrxMemoView Name="amount" Left="300" Width="300" Height="20" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2f" Text="[SUM(&lt;产品.&quot;数量&quot;&gt; * &lt;产品.&quot;价格&quot;&gt;, DetailData1)]"/>
</TfrxFooter>
<TfrxGroupFooter Name="GroupFooter1" Top="130" Height="20" Width="718">
  <TfrxMemoView Name="gfoot" Width="300" Height="20" Text="[SUM(&lt;买家.&quot;实付&quot;&gt;)] [MAX(&lt;买家.&quot;实付&quot;&gt;)] [AVG(&lt;买家.&quot;实付&quot;&gt;)]"/>
</TfrxGroupFooter>
<TfrxReportSummary Name="ReportSummary1" Top="160" Height="20" Width="718">
  <TfrxMemoView Name="total" Width="300" Height="20" Text="[SUM(&lt;买家.&quot;实付&quot;&gt;)] [MIN(&lt;买家.&quot;实付&quot;&gt;, MasterData1)]"/>
</TfrxReportSummary>
</TfrxReportPage></TfrxReport>)").toUtf8()));
        MemoryDataProvider provider;
        auto order = [](const char *tid, const char *province, double paid) {
            return ReportRow{{QStringLiteral("订单号"), QString::fromUtf8(tid)}, {QStringLiteral("省"), QString::fromUtf8(province)},
                             {QStringLiteral("实付"), paid}};
        };
        provider.datasets[QStringLiteral("买家")] = {order("T1", "海南", 10), order("T2", "海南", 30.5),
                                                      order("T3", "广东", 7)};
        QHash<QString, QList<ReportRow>> lines;
        lines[QStringLiteral("T1")] = {{{QStringLiteral("数量"), 2}, {QStringLiteral("价格"), 3.5}},
                                       {{QStringLiteral("数量"), QStringLiteral("1")}, {QStringLiteral("价格"), 3}}};
        lines[QStringLiteral("T2")] = {{{QStringLiteral("数量"), 4}, {QStringLiteral("价格"), QString()}}};
        lines[QStringLiteral("T3")] = {{{QStringLiteral("数量"), 5}, {QStringLiteral("价格"), 1}}};
        // current is captured by reference in both hooks: rowsHook serves the current order's
        // lines for 产品 and provider.datasets for any other dataset.
        QString current;
        provider.rowsHook = [&](const QString &ds) {
            return ds == QStringLiteral("产品") ? lines.value(current) : provider.datasets.value(ds);
        };
        provider.masterRecordHook = [&](const QString &, int, const ReportRow &row) {
            current = row.value(QStringLiteral("订单号")).toString();
        };
        const PreparedReport r = prepareReport(t, provider);
        QCOMPARE(r.pages.size(), 1);
        const PreparedPage &page = r.pages.first();
        // The group header already knows its group before its rows print: 海南 has T1 and T2, and 10
        // + 30.5 = 40.5.
        QCOMPARE(texts(page, QStringLiteral("ghead")), (QStringList{QStringLiteral("海南 2单 40.5"), QStringLiteral("广东 1单 7")}));
        // T1's quantities, 2 and the text "1", sum to 3.
        QCOMPARE(texts(page, QStringLiteral("lines")), (QStringList{QStringLiteral("3件"), QStringLiteral("4件"), QStringLiteral("5件")}));
        // T1: 2 × 3.5 + 1 × 3 = 10; T2's empty price counts as 0; T3: 5 × 1 = 5.
        QCOMPARE(texts(page, QStringLiteral("amount")),
                 (QStringList{QStringLiteral("10.00"), QStringLiteral("0.00"), QStringLiteral("5.00")}));
        // 海南 has sum 40.5, max 30.5 and average 40.5 / 2 = 20.25; 广东 has only 7.
        QCOMPARE(texts(page, QStringLiteral("gfoot")), (QStringList{QStringLiteral("40.5 30.5 20.25"), QStringLiteral("7 7 7")}));
        // All orders give 10 + 30.5 + 7 = 47.5, and the smallest is 7.
        QCOMPARE(texts(page, QStringLiteral("total")), QStringList(QStringLiteral("47.5 7")));
        // The page footer's SUM has no rows to take, so it prints empty and is named in the single
        // warning.
        QCOMPARE(texts(page, QStringLiteral("pagesum")), QStringList(QString()));
        QCOMPARE(r.warnings, QStringList(QStringLiteral("以下表达式无法计算，打印为空：[SUM(<产品.\"数量\">)]")));
    }

    void oneWarningNamesWhatWasNotWorkedOut()
    {
        ReportTemplate t;
        // The first variable's name starts with a blank and has no Value; 自己 is defined as itself.
        QVERIFY(t.loadFromData(QStringLiteral(R"(<TfrxReport>
<Variables><item Name=" 分类"/><item Name="运费说明" Value="&apos;包邮：&apos; + &lt;买家.&quot;姓名&quot;&gt;"/><item Name="自己" Value="&lt;自己&gt;"/></Variables>
<TfrxReportPage Name="Page1"><TfrxMasterData Name="M" Height="50" Width="500" DataSetName="买家">
<TfrxMemoView Name="a" Width="400" Height="20" Text="[Frac(1.5)]|[&lt;运费说明&gt;]|[不存在]|[1 +]|[1 / 0]|[自己]"/>
<TfrxMemoView Name="b" Top="20" Width="400" Height="20" Text="[Frac(1.5)][买家.&quot;姓名&quot;]"/>
</TfrxMasterData></TfrxReportPage></TfrxReport>)").toUtf8()));
        MemoryDataProvider provider;
        provider.datasets[QStringLiteral("买家")] = {{{QStringLiteral("姓名"), QStringLiteral("王五")}},
                                                      {{QStringLiteral("姓名"), QStringLiteral("赵六")}}};
        const PreparedReport r = prepareReport(t, provider);
        // Each record prints only the variable built from its name field; the other five
        // expressions print empty.
        QCOMPARE(texts(r.pages.first(), QStringLiteral("a")),
                 (QStringList{QStringLiteral("|包邮：王五||||"), QStringLiteral("|包邮：赵六||||")}));
        QCOMPARE(texts(r.pages.first(), QStringLiteral("b")), (QStringList{QStringLiteral("王五"), QStringLiteral("赵六")}));
        // One warning for the report, each expression once.
        QCOMPARE(r.warnings, QStringList(QStringLiteral("以下表达式无法计算，打印为空：[Frac(1.5)]、[不存在]、[1 +]、[1 / 0]、[自己]")));
        // The designer finds those it can tell without data.
        QCOMPARE(expressionsNotUnderstood(t, {}),
                 (QStringList{QStringLiteral("[Frac(1.5)]"), QStringLiteral("[不存在]"), QStringLiteral("[1 +]")}));
        // The second argument lists names known outside the template, so naming 不存在 drops it;
        // division by zero and the self-reference show only when evaluated, so they are never
        // listed here.
        QCOMPARE(expressionsNotUnderstood(t, {QStringLiteral("不存在")}),
                 (QStringList{QStringLiteral("[Frac(1.5)]"), QStringLiteral("[1 +]")}));
    }

    // A master band of height 0 with no objects still walks its records because a detail band
    // hangs on it, and only the details take space.
    void zeroHeightMasterDrivesItsDetails()
    {
        ReportTemplate t;
        QString error;
        QVERIFY2(t.loadFromData(QStringLiteral(R"(<TfrxReport><TfrxReportPage Name="Page1" TopMargin="0">
<TfrxMasterData Name="MasterData1" Top="0" Height="0" Width="718" DataSetName="买家"/>
<TfrxDetailData Name="DetailData1" Top="20" Height="20" Width="718" DataSetName="产品">
  <TfrxMemoView Name="title" Width="300" Height="20" Text="[产品.&quot;商品名称&quot;]"/>
</TfrxDetailData></TfrxReportPage></TfrxReport>)").toUtf8(), &error), qPrintable(error));
        OrderProvider provider(2, 1);
        const PreparedReport r = prepareReport(t, provider);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.pages.size(), 1);
        // Each master instance is 0 high, so the details start at its top: 0 and 20 for T1, then
        // 40 for T2.
        QCOMPARE(bandList(r), QStringLiteral("1:MasterData1@0.0+0 1:DetailData1@0.0+20 1:DetailData1@20.0+20 "
                                             "1:MasterData1@40.0+0 1:DetailData1@40.0+20"));
        QCOMPARE(texts(r.pages.first(), QStringLiteral("title")),
                 (QStringList{QStringLiteral("商品A1"), QStringLiteral("商品A2"), QStringLiteral("商品B1")}));
    }

    void subreportPrintsInsideItsBand()
    {
        // Each order's band holds its lines through a subreport on a page of its own, which is not
        // printed by itself; a hidden page is not printed at all.
        ReportTemplate t;
        QVERIFY(t.loadFromData(QStringLiteral(R"(<TfrxReport>
<TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" TopMargin="10">
<TfrxMasterData Name="MasterData1" Top="0" Height="40" Width="718" DataSetName="买家">
  <TfrxMemoView Name="name" Width="100" Height="20" Text="[买家.&quot;姓名&quot;]"/>
  <TfrxSubreport Name="Subreport1" Left="20" Top="20" Width="300" Height="20" Page="Page2"/>
  <TfrxSubreport Name="Subreport2" Left="400" Top="0" Width="100" Height="20" Page="Page9"/>
</TfrxMasterData></TfrxReportPage>
<TfrxReportPage Name="Page2" PaperWidth="100" PaperHeight="100">
<TfrxMasterData Name="MasterData2" Top="0" Height="15" Width="300" Left="5" DataSetName="产品">
  <TfrxMemoView Name="line" Width="200" Height="15" Text="[Line]. [产品.&quot;商品名称&quot;]"/>
</TfrxMasterData></TfrxReportPage>
<TfrxReportPage Name="Page3" Visible="False"><TfrxReportTitle Name="T" Height="20" Width="100">
  <TfrxMemoView Name="hidden" Width="100" Height="20" Text="不打印"/></TfrxReportTitle></TfrxReportPage>
</TfrxReport>)").toUtf8()));
        OrderProvider provider(2, 1);
        const PreparedReport r = prepareReport(t, provider);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.pages.size(), 1);
        // The page keeps Page1's paper size; Page2's 100 × 100 mm is not used.
        QCOMPARE(r.pages.first().paperSizeMm, QSizeF(210, 297));
        // The first order's band grows to hold its two lines (20 + 2 x 15), the second's stays 40.
        QCOMPARE(bandList(r), QStringLiteral("1:MasterData1@37.8+50 1:MasterData1@87.8+40"));
        QList<QPointF> at;
        for (const PlacedItem &i : r.pages.first().items)
            if (i.name == QStringLiteral("line"))
                at.append(i.rect.topLeft());
        const double margin = 37.7953;
        // x is the margin plus the subreport's Left of 20 plus MasterData2's Left of 5; y is the
        // margin plus the subreport's Top of 20, then 15 lower; the second order's band starts at
        // margin + 50.
        QCOMPARE(at, (QList<QPointF>{QPointF(margin + 25, margin + 20), QPointF(margin + 25, margin + 35),
                                     QPointF(margin + 25, margin + 50 + 20)}));
        QCOMPARE(texts(r.pages.first(), QStringLiteral("line")),
                 (QStringList{QStringLiteral("1. 商品A1"), QStringLiteral("2. 商品A2"), QStringLiteral("1. 商品B1")}));
        QVERIFY(texts(r.pages.first(), QStringLiteral("hidden")).isEmpty());
        // The missing page leaves Subreport2 empty and adds a warning that names it.
        QCOMPARE(r.warnings, QStringList(QStringLiteral("Subreport2：找不到子报表页面“Page9”，没有打印")));
    }

    // Nesting is bounded, and so are the bands laid out in all: a chain of pages or a fan of
    // subreports is refused with the bound named, and no chain (of subreports, child bands or
    // template variables) goes deeper on the call stack than its bound. Run in a child process,
    // bounded in time and memory, so that a stack overflow fails the test instead of ending it.
    void subreportsAndChainsWithinBounds_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");
        // Nine pages nest eight levels deep, and the last page's text prints.
        QTest::newRow("8 levels print") << subreportChain(9, 1) << QStringLiteral("1 pages 底");
        // One more level is refused, and the error names S9_0, the subreport on page 9.
        QTest::newRow("9 levels") << subreportChain(10, 1) << QStringLiteral("S9_0：子报表嵌套超过 8 层");
        // A far longer chain stops at the same subreport with the same error.
        QTest::newRow("a chain of 5,000 pages") << subreportChain(5000, 1) << QStringLiteral("S9_0：子报表嵌套超过 8 层");
        // Two subreports per page would mean 2 to the 22nd instances at the bottom; the nesting
        // bound stops the run first.
        QTest::newRow("two of the next page on each of 22") << subreportChain(23, 2) << QStringLiteral("S9_0：子报表嵌套超过 8 层");
        // RowCount gives 1000 rows with no dataset; each outer row holds a subreport of 1000 rows,
        // so a million inner bands plus the subreports, past the bound.
        QTest::newRow("a thousand rows of a thousand rows")
            << QByteArrayLiteral("<TfrxReport><TfrxReportPage Name=\"P1\">"
                                 "<TfrxMasterData Name=\"M1\" Height=\"1\" Width=\"300\" RowCount=\"1000\">"
                                 "<TfrxSubreport Name=\"S\" Width=\"100\" Height=\"1\" Page=\"P2\"/></TfrxMasterData></TfrxReportPage>"
                                 "<TfrxReportPage Name=\"P2\"><TfrxMasterData Name=\"M2\" Height=\"1\" Width=\"300\" RowCount=\"1000\"/>"
                                 "</TfrxReportPage></TfrxReport>")
            << QStringLiteral("报表排版的栏和子报表超过 1000000 个");
        // A master band whose Child chain runs through 90,000 child bands; only the last one has
        // height 20 and the "bottom" text.
        QByteArray children = "<TfrxReport><TfrxReportPage Name=\"P1\"><TfrxMasterData Name=\"C0\" Height=\"1\" Width=\"300\" "
                              "RowCount=\"1\" Child=\"C1\"/>";
        for (int i = 1; i < 90000; ++i)
            children += "<TfrxChild Name=\"C" + QByteArray::number(i) + "\" Height=\"1\" Width=\"9\" Child=\"C" + QByteArray::number(i + 1) + "\"/>";
        children += "<TfrxChild Name=\"C90000\" Height=\"20\" Width=\"300\"><TfrxMemoView Name=\"bottom\" Width=\"100\" "
                    "Height=\"20\" Text=\"底\"/></TfrxChild></TfrxReportPage></TfrxReport>";
        // The whole chain prints and ends on page 87.
        QTest::newRow("a chain of 90,000 child bands") << children << QStringLiteral("87 pages 底");
        // v0 is v1, v1 is v2 ...: 63 links are worked out, 10,000 are not.
        auto variables = [](int links) {
            // Each variable's value is the next variable's name, so v0 resolves only after
            // following every link.
            QByteArray out = "<TfrxReport><Variables>";
            for (int i = 0; i < links; ++i)
                out += "<item Name=\"v" + QByteArray::number(i) + "\" Value=\"v" + QByteArray::number(i + 1) + "\"/>";
            // The last variable holds a quoted text (&#39; is an XML apostrophe), and the title
            // prints [v0].
            out += "<item Name=\"v" + QByteArray::number(links) + "\" Value=\"&#39;底&#39;\"/></Variables>"
                   "<TfrxReportPage Name=\"P1\"><TfrxReportTitle Name=\"T\" Height=\"20\" Width=\"300\">"
                   "<TfrxMemoView Name=\"bottom\" Width=\"100\" Height=\"20\" Text=\"[v0]\"/></TfrxReportTitle>"
                   "</TfrxReportPage></TfrxReport>";
            return out;
        };
        QTest::newRow("variables 63 deep") << variables(63) << QStringLiteral("1 pages 底");
        // A chain too deep prints [v0] as empty text with the usual warning and no "bottom" text,
        // hence the two blanks.
        QTest::newRow("variables 10,000 deep") << variables(10000) << QStringLiteral("1 pages  %1").arg(notEvaluatedWarning({QStringLiteral("[v0]")}));
    }
    void subreportsAndChainsWithinBounds()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        // The lambda runs in the child process, and its returned bytes come back as run.output;
        // 120000 is the time bound passed to runInChild.
        const ChildRun run = runInChild(
            [&] {
                MemoryDataProvider provider;
                return outcome(data, provider);
            },
            120000);
        QVERIFY(run.finished);
        QVERIFY(!run.crashed);
        QCOMPARE(QString::fromUtf8(run.output), expected);
        // 400LL << 20 is 400 MiB of peak memory growth; it is checked only where ChildRun can
        // measure memory.
        if (ChildRun::measuresMemory)
            QVERIFY2(run.peakGrowthBytes < 400LL << 20, qPrintable(QString::number(run.peakGrowthBytes >> 20)));
    }

    void pagesThatCannotPrintAreNamed()
    {
        // Page2 shows only itself, Page3 and Page4 only each other, Page5 only from a hidden page
        // (left out on purpose); a dot-matrix page is not printed at all.
        ReportTemplate t;
        QVERIFY(t.loadFromData(QByteArrayLiteral(
            "<TfrxReport>"
            "<TfrxReportPage Name=\"Page1\"><TfrxReportTitle Name=\"T1\" Height=\"20\" Width=\"300\">"
            "<TfrxMemoView Name=\"bottom\" Width=\"100\" Height=\"20\" Text=\"印\"/></TfrxReportTitle></TfrxReportPage>"
            "<TfrxDMPPage Name=\"Dots\"><TfrxReportTitle Name=\"T0\" Height=\"20\" Width=\"300\"/></TfrxDMPPage>"
            "<TfrxReportPage Name=\"Page2\"><TfrxReportTitle Name=\"T2\" Height=\"20\" Width=\"300\">"
            "<TfrxSubreport Name=\"S2\" Width=\"100\" Height=\"20\" Page=\"Page2\"/></TfrxReportTitle></TfrxReportPage>"
            "<TfrxReportPage Name=\"Page3\"><TfrxReportTitle Name=\"T3\" Height=\"20\" Width=\"300\">"
            "<TfrxSubreport Name=\"S3\" Width=\"100\" Height=\"20\" Page=\"Page4\"/></TfrxReportTitle></TfrxReportPage>"
            "<TfrxReportPage Name=\"Page4\"><TfrxReportTitle Name=\"T4\" Height=\"20\" Width=\"300\">"
            "<TfrxSubreport Name=\"S4\" Width=\"100\" Height=\"20\" Page=\"Page3\"/></TfrxReportTitle></TfrxReportPage>"
            "<TfrxReportPage Name=\"Page5\"><TfrxReportTitle Name=\"T5\" Height=\"20\" Width=\"300\"/></TfrxReportPage>"
            "<TfrxReportPage Name=\"Page6\" Visible=\"False\"><TfrxReportTitle Name=\"T6\" Height=\"20\" Width=\"300\">"
            "<TfrxSubreport Name=\"S6\" Width=\"100\" Height=\"20\" Page=\"Page5\"/></TfrxReportTitle></TfrxReportPage>"
            "</TfrxReport>")));
        MemoryDataProvider provider;
        const PreparedReport r = prepareReport(t, provider);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // Only Page1 is printed.
        QCOMPARE(r.pages.size(), 1);
        QCOMPARE(texts(r.pages.first(), QStringLiteral("bottom")), QStringList(QStringLiteral("印")));
        // Warnings follow the pages' order in the template; Page5 gets none because a page shows
        // it, even though that page is hidden.
        QCOMPARE(r.warnings,
                 (QStringList{QStringLiteral("页面“Dots”是针式打印机的字符页面（按字符行列排版、直接送打印机的文字），"
                                             "本程序只打印普通的图形页面，这一页没有打印"),
                              QStringLiteral("页面“Page2”只由它自己上面的子报表显示，没有打印"),
                              QStringLiteral("页面“Page3”只由页面“Page4”上的子报表显示，而这些页面也都没有打印，所以它没有打印"),
                              QStringLiteral("页面“Page4”只由页面“Page3”上的子报表显示，而这些页面也都没有打印，所以它没有打印")}));

        // A report of nothing but a dot-matrix page has no pages, and says why, also where it ends
        // as an error.
        ReportTemplate dots;
        QVERIFY(dots.loadFromData(QByteArrayLiteral("<TfrxReport><TfrxDMPPage Name=\"Page1\"><TfrxMasterData Name=\"M\" "
                                                    "Height=\"20\" Width=\"300\" DataSetName=\"买家\"><TfrxDMPMemoView "
                                                    "Name=\"d\" Width=\"100\" Height=\"20\" Text=\"x\"/></TfrxMasterData>"
                                                    "</TfrxDMPPage></TfrxReport>")));
        const PreparedReport none = prepareReport(dots, provider);
        QVERIFY(none.pages.isEmpty());
        QCOMPARE(none.warnings.size(), 1);
        QVERIFY(none.warnings.first().startsWith(QStringLiteral("页面“Page1”是针式打印机的字符页面")));
        QTemporaryDir dir;
        QString why;
        // With no pages, the PDF writer refuses, and the reason is a fixed prefix followed by the
        // first warning.
        QVERIFY(!writeReportPdf(none, dir.filePath(QStringLiteral("none.pdf")), &why));
        QCOMPARE(why, QStringLiteral("报表没有页面：") + none.warnings.first());
    }

    void footerGrownBySubreportKeepsToThePage_data()
    {
        QTest::addColumn<QString>("footer"); // the band that holds the subreport
        QTest::newRow("column footer") << QStringLiteral("TfrxColumnFooter");
        QTest::newRow("page footer") << QStringLiteral("TfrxPageFooter");
    }
    void footerGrownBySubreportKeepsToThePage()
    {
        // A page of 100 mm (body 37.8 to 340.2) with rows of 20; one footer, 20 high, shows two rows
        // of 20 through a subreport and so grows to 40; the other footer is 30 high.
        QFETCH(QString, footer);
        // The other footer type holds nothing and stays 30 high.
        const QString other = footer == QLatin1String("TfrxPageFooter") ? QStringLiteral("TfrxColumnFooter")
                                                                          : QStringLiteral("TfrxPageFooter");
        ReportTemplate t;
        QVERIFY(t.loadFromData(QStringLiteral(
            "<TfrxReport><TfrxReportPage Name=\"Page1\" PaperHeight=\"100\">"
            "<TfrxMasterData Name=\"M\" Top=\"0\" Height=\"20\" Width=\"300\" DataSetName=\"买家\">"
            "<TfrxMemoView Name=\"row\" Width=\"100\" Height=\"20\" Text=\"[买家.&quot;姓名&quot;]\"/></TfrxMasterData>"
            "<%1 Name=\"F\" Top=\"400\" Height=\"20\" Width=\"300\">"
            "<TfrxSubreport Name=\"S\" Width=\"300\" Height=\"20\" Page=\"Page2\"/></%1>"
            "<%2 Name=\"O\" Top=\"500\" Height=\"30\" Width=\"300\"/></TfrxReportPage>"
            "<TfrxReportPage Name=\"Page2\"><TfrxMasterData Name=\"M2\" Height=\"20\" Width=\"300\" DataSetName=\"产品\">"
            "<TfrxMemoView Name=\"line\" Width=\"100\" Height=\"20\" Text=\"[产品.&quot;商品名称&quot;]\"/></TfrxMasterData>"
            "</TfrxReportPage></TfrxReport>")
                                   .arg(footer, other)
                                   .toUtf8()));
        MemoryDataProvider provider;
        for (int i = 0; i < 20; ++i)
            provider.datasets[QStringLiteral("买家")].append({{QStringLiteral("姓名"), QStringLiteral("买家%1").arg(i)}});
        provider.datasets[QStringLiteral("产品")] = {{{QStringLiteral("商品名称"), QStringLiteral("甲")}},
                                                      {{QStringLiteral("商品名称"), QStringLiteral("乙")}}};
        const PreparedReport r = prepareReport(t, provider);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // The page sets no margins, so 10 mm comes off the bottom: 340.2 units.
        const double bodyBottom = (100 - 10) * ReportUnitsPerMm;
        int rows = 0;
        for (const PreparedPage &page : r.pages) {
            QList<PlacedBand> bands = page.bands;
            // Sorted by top, so that each band is compared with the one right below it, whatever
            // order they were placed in.
            std::sort(bands.begin(), bands.end(), [](const PlacedBand &a, const PlacedBand &b) { return a.rect.top() < b.rect.top(); });
            // Nothing overlaps, nothing runs past the bottom margin, the grown footer shows both rows.
            for (qsizetype i = 0; i + 1 < bands.size(); ++i)
                QVERIFY2(bands[i].rect.bottom() <= bands[i + 1].rect.top() + 0.01, qPrintable(bandList(r)));
            QVERIFY2(bands.last().rect.bottom() <= bodyBottom + 0.01, qPrintable(bandList(r)));
            const auto grown = std::find_if(bands.begin(), bands.end(), [](const PlacedBand &b) { return b.name == QLatin1String("F"); });
            QVERIFY(grown != bands.end());
            // The subreport at the footer's top holds two rows of 20, so the footer grows from 20
            // to 40.
            QCOMPARE(grown->rect.height(), 40.0);
            // The grown footer repeats on every page, with both 产品 rows.
            QCOMPARE(texts(page, QStringLiteral("line")), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
            rows += int(texts(page, QStringLiteral("row")).size());
        }
        // 11 rows fit above the footers as they come out (12 would above the designed ones).
        QCOMPARE(texts(r.pages.first(), QStringLiteral("row")).size(), 11);
        // The body of 302.4, less 40 + 30 for the footers, leaves 232.4: eleven rows of 20 on page
        // 1 and the other nine on page 2.
        QCOMPARE(rows, 20);
    }

    void templatesOfOlderWritersPrint()
    {
        // Texts stored as Memo.Text print; a data band of height 0 with nothing on it walks no rows.
        ReportTemplate t;
        QString error;
        QVERIFY2(t.loadFromData(QStringLiteral(
                                    "<TfrxReport><TfrxReportPage Name=\"Page1\" TopMargin=\"0\">"
                                    "<TfrxMasterData Name=\"Empty\" Top=\"0\" Height=\"0\" Width=\"300\" DataSetName=\"买家\"/>"
                                    "<TfrxMasterData Name=\"M\" Top=\"40\" Height=\"20\" Width=\"300\" DataSetName=\"掌柜\">"
                                    "<TfrxMemoView Name=\"old\" Width=\"200\" Height=\"20\" "
                                    "Memo.Text=\"店主：[掌柜.&quot;旺旺&quot;]\"/></TfrxMasterData></TfrxReportPage></TfrxReport>")
                                    .toUtf8(),
                                &error),
                 qPrintable(error));
        OrderProvider provider;
        const PreparedReport r = prepareReport(t, provider);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // The empty band is not placed at all, and M starts at 0 because TopMargin is 0.
        QCOMPARE(bandList(r), QStringLiteral("1:M@0.0+20"));
        QCOMPARE(texts(r.pages.first(), QStringLiteral("old")), QStringList(QStringLiteral("店主：小店")));
        // No 买家 record was announced to the master hook.
        QVERIFY(provider.masterCalls.filter(QStringLiteral("买家")).isEmpty());
        QVERIFY(r.warnings.isEmpty());

        // A header and footer of such a band still print around its rows.
        ReportTemplate framed;
        QVERIFY(framed.loadFromData(QByteArrayLiteral(
            "<TfrxReport><TfrxReportPage Name=\"Page1\" TopMargin=\"0\">"
            "<TfrxHeader Name=\"H\" Top=\"0\" Height=\"20\" Width=\"300\"/>"
            "<TfrxMasterData Name=\"Empty\" Top=\"20\" Height=\"0\" Width=\"300\" DataSetName=\"买家\"/>"
            "<TfrxFooter Name=\"F\" Top=\"40\" Height=\"20\" Width=\"300\"/></TfrxReportPage></TfrxReport>")));
        OrderProvider rows;
        const PreparedReport walked = prepareReport(framed, rows);
        QVERIFY2(walked.error.isEmpty(), qPrintable(walked.error));
        // With a header and a footer around it, the empty band walks both 买家 records: two 0-high
        // instances at 20, then the footer at 20.
        QCOMPARE(bandList(walked), QStringLiteral("1:H@0.0+20 1:Empty@20.0+0 1:Empty@20.0+0 1:F@20.0+20"));
    }

    void pageFrameAroundTheMargins()
    {
        ReportTemplate t;
        // A 50 × 30 mm page with 5 mm margins and a frame of width 2.
        QVERIFY(t.loadFromData(QByteArray("<TfrxReport><TfrxReportPage Name=\"P\" PaperWidth=\"50\" PaperHeight=\"30\" "
                                          "LeftMargin=\"5\" RightMargin=\"5\" TopMargin=\"5\" BottomMargin=\"5\" "
                                          "Frame.Typ=\"15\" Frame.Width=\"2\"/></TfrxReport>")));
        MemoryDataProvider provider;
        const PreparedReport r = prepareReport(t, provider);
        QCOMPARE(r.pages.size(), 1);
        const QImage page = renderReportPage(r.pages.first());
        const double mm = ReportUnitsPerMm;
        // Positions in mm become pixels through ReportUnitsPerMm, since the default render puts
        // one pixel per unit; a gray level under 100 counts as dark.
        auto dark = [&](double x, double y) { return qGray(page.pixel(qRound(x * mm), qRound(y * mm))) < 100; };
        QVERIFY(dark(25, 5));   // top line
        QVERIFY(dark(45, 15));  // right line
        QVERIFY(dark(25, 25));  // bottom line
        QVERIFY(!dark(25, 15)); // inside
        QVERIFY(!dark(2, 15));  // margin
    }

    void hookReplacesPicture()
    {
        ReportTemplate t;
        QVERIFY(t.loadFromData(bandTemplate()));
        QImage logo(20, 10, QImage::Format_RGB32);
        logo.fill(Qt::blue);
        OrderProvider provider;
        // Replaces OrderProvider's own hook, so child3 and the logo's visibility stay as the
        // template has them.
        provider.beforeObjectPrintHook = [&](ReportObjectPrint &o, ReportBandSwitches &) {
            if (o.name == QStringLiteral("logo"))
                o.picture = logo;
        };
        const PreparedReport r = prepareReport(t, provider);
        const PlacedItem *placed = item(r.pages.first(), QStringLiteral("logo"));
        QVERIFY(placed);
        // The placed item keeps the hook's picture at its own size, not the 40 × 40 box.
        QCOMPARE(placed->picture.size(), QSize(20, 10));
        // The template itself is not changed by a run.
        QVERIFY(t.findObject(QStringLiteral("logo")).picture().isNull());
        const QImage page = renderReportPage(r.pages.first());
        // 794 × 1123 is A4 at one pixel per unit: 210 and 297 mm times about 3.78.
        QCOMPARE(page.size(), QSize(794, 1123));
        // The logo (40x40 box, 2:1 picture) is painted blue at its place.
        QCOMPARE(page.pixelColor(qRound(37.7953 + 400 + 5), qRound(57.7953 + 5)), QColor(Qt::blue));
    }

    void picturesFromTemplateAndFields()
    {
        // Encodes a plain 8 × 4 picture as PNG, so both the template and a field can carry real
        // image bytes.
        auto png = [](const QColor &colour) {
            QImage img(8, 4, QImage::Format_RGB32);
            img.fill(colour);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            img.save(&buffer, "PNG");
            return bytes;
        };
        // The designer's own form: the "Data" property stream around the class name and the file.
        const QByteArray graphic = QByteArray("\x09TPngImage") + png(Qt::blue);
        // Four length bytes follow, copied from the in-memory form of the graphic's size.
        QByteArray wrapped = QByteArray("\x04" "Data" "\x0A", 6);
        const quint32 length = quint32(graphic.size());
        wrapped += QByteArray(reinterpret_cast<const char *>(&length), 4) + graphic;
        // A 14-byte stream that names a metafile class and holds no picture the loader can read.
        const QByteArray metafile = QByteArray("\x09TMetafile\x01\x00\x00\x00", 14);
        ReportTemplate t;
        // Picture.PropData takes both streams as hex text.
        QVERIFY(t.loadFromData(QStringLiteral(
                                   "<TfrxReport><TfrxReportPage Name=\"P\" LeftMargin=\"0\" TopMargin=\"0\">"
                                   "<TfrxMasterData Name=\"M\" Height=\"50\" Width=\"500\" DataSetName=\"买家\">"
                                   "<TfrxPictureView Name=\"form\" Left=\"0\" Width=\"40\" Height=\"20\" Picture.PropData=\"%1\"/>"
                                   "<TfrxPictureView Name=\"photo\" Left=\"100\" Width=\"40\" Height=\"20\" DataSetName=\"买家\" DataField=\"图片\"/>"
                                   "<TfrxPictureView Name=\"emf\" Left=\"200\" Width=\"40\" Height=\"20\" Picture.PropData=\"%2\"/>"
                                   "</TfrxMasterData></TfrxReportPage></TfrxReport>")
                                   .arg(QString::fromLatin1(wrapped.toHex()), QString::fromLatin1(metafile.toHex()))
                                   .toUtf8()));
        MemoryDataProvider provider;
        // The three records hold PNG bytes, a text that is not picture data, and empty bytes.
        provider.datasets[QStringLiteral("买家")] = {
            {{QStringLiteral("图片"), png(Qt::green)}},
            {{QStringLiteral("图片"), QStringLiteral("https://img.example.com/1.jpg")}},
            {{QStringLiteral("图片"), QByteArray()}},
        };
        const PreparedReport r = prepareReport(t, provider);
        QCOMPARE(r.pages.size(), 1);
        QList<QSize> photos;
        for (const PlacedItem &i : r.pages.first().items)
            if (i.name == QStringLiteral("photo"))
                photos.append(i.picture.size());
        // Only the first record yields a picture; the other two are placed with empty ones.
        QCOMPARE(photos, (QList<QSize>{QSize(8, 4), QSize(0, 0), QSize(0, 0)}));
        const PlacedItem *form = item(r.pages.first(), QStringLiteral("form"));
        const PlacedItem *emf = item(r.pages.first(), QStringLiteral("emf"));
        QVERIFY(form && emf);
        QCOMPARE(form->picture.size(), QSize(8, 4));
        // The unreadable metafile is placed without a picture rather than failing the run.
        QVERIFY(emf->picture.isNull());
        // Drawn in place: the form picture blue at the top left, the first record's photo green.
        const QImage page = renderReportPage(r.pages.first());
        // Margins are 0, so (20, 10) lies in the form's 40 × 20 box and (120, 10) in the first
        // photo's box at Left 100.
        QCOMPARE(page.pixelColor(20, 10), QColor(Qt::blue));
        QCOMPARE(page.pixelColor(120, 10), QColor(Qt::green));
        // What could not be drawn is said, once each.
        QCOMPARE(r.warnings, (QStringList{QStringLiteral("emf：图片数据无法识别（不是 PNG、JPEG、BMP 或 GIF），没有打印"),
                                          QStringLiteral("photo：字段“图片”的值不是图片数据，没有打印")}));
    }

    void backgroundPicture_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<bool>("printable");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("painted");
        // A printable back picture is painted; a screen-only one only when forceBackground is set.
        QTest::newRow("96 dpi, printable") << 96.0 << true << false << true;
        QTest::newRow("96 dpi, screen only") << 96.0 << false << false << false;
        QTest::newRow("96 dpi, screen only, forced") << 96.0 << false << true << true;
        QTest::newRow("200 dpi, printable") << 200.0 << true << false << true;
        QTest::newRow("72 dpi, forced") << 72.0 << false << true << true;
    }
    void backgroundPicture()
    {
        QFETCH(double, dpi);
        QFETCH(bool, printable);
        QFETCH(bool, force);
        QFETCH(bool, painted);
        // A 50 x 30 mm page whose form picture is red on the left half and blue on the right.
        ReportTemplate t;
        QVERIFY(t.loadFromData(QStringLiteral("<TfrxReport><TfrxReportPage Name=\"P\" PaperWidth=\"50\" "
                                              "PaperHeight=\"30\" BackPicturePrintable=\"%1\"/></TfrxReport>")
                                   .arg(printable ? QStringLiteral("True") : QStringLiteral("False"))
                                   .toUtf8()));
        // 189 × 113 pixels is about 50 × 30 mm at one pixel per unit, and the left 94 columns are
        // red.
        QImage form(189, 113, QImage::Format_RGB32);
        form.fill(Qt::blue);
        for (int y = 0; y < form.height(); ++y)
            for (int x = 0; x < 94; ++x)
                form.setPixel(x, y, qRgb(255, 0, 0));
        t.firstReportPage().setBackPicture(form);
        MemoryDataProvider provider;
        const PreparedReport r = prepareReport(t, provider);
        ReportPaintOptions options;
        options.forceBackground = force;
        // Twice: the second page image must come out the same as the first.
        for (int round = 0; round < 2; ++round) {
            // At every dpi, the image is the size reportPagePixelSize gives, so the picture is
            // scaled to the page.
            const QImage page = renderReportPage(r.pages.first(), dpi, options);
            QCOMPARE(page.size(), reportPagePixelSize(r.pages.first(), dpi));
            const QColor left = page.pixelColor(page.width() / 4, page.height() / 2);
            const QColor right = page.pixelColor(page.width() * 3 / 4, page.height() - 2);
            QCOMPARE(left, painted ? QColor(Qt::red) : QColor(Qt::white));
            QCOMPARE(right, painted ? QColor(Qt::blue) : QColor(Qt::white));
            // The picture reaches the page's right edge and its last whole pixel row.
            QCOMPARE(page.pixelColor(page.width() - 1, page.height() - 2), painted ? QColor(Qt::blue) : QColor(Qt::white));
        }
    }

    void printingToUnknownPrinterFails()
    {
        ReportTemplate t;
        QVERIFY(t.loadFromData(bandTemplate()));
        OrderProvider provider;
        ReportPrintRequest request;
        request.printerName = QStringLiteral("no-such-printer-here");
        // The unknown printer fails the job before any data is read: no master record is announced
        // and nothing is counted as printed.
        const ReportPrintResult result = printReport(t, provider, request);
        QVERIFY(!result.printed);
        QVERIFY(!result.cancelled);
        QVERIFY(result.error.contains(QStringLiteral("no-such-printer-here")));
        QCOMPARE(provider.printedCount, 0);
        QVERIFY(provider.masterCalls.isEmpty());

        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            return; // the "no printer at all" case needs a machine without printers
        request.printerName.clear();
        // On a machine with no printers, an empty name also fails, with a reason.
        const ReportPrintResult none = printReport(t, provider, request);
        QVERIFY(!none.printed);
        QVERIFY(!none.error.isEmpty());
        QCOMPARE(provider.printedCount, 0);
    }

    void runawayRunsEndWithAnError_data()
    {
        QTest::addColumn<QString>("change"); // what happens to the loaded template
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("error");
        // The child band names itself as its own child.
        QTest::newRow("changed into a loop") << QStringLiteral("loop") << 2 << QStringLiteral("child3：子栏循环引用");
        QTest::newRow("changed to no number") << QStringLiteral("text") << 2 << QStringLiteral("name：Width“wide”不是数字");
        // With StartNewPage, MaxPages + 1 records need one page each, one more than the bound
        // allows.
        QTest::newRow("too many pages") << QStringLiteral("new page") << ReportLimits::MaxPages + 1
                                        << QStringLiteral("报表超过 20000 页");
    }
    void runawayRunsEndWithAnError()
    {
        QFETCH(QString, change);
        QFETCH(int, rows);
        QFETCH(QString, error);
        ReportTemplate t;
        // StartNewPage puts each record on a page of its own, which the page-count row relies on.
        QVERIFY(t.loadFromData(bandTemplate(QStringLiteral("True"), QStringLiteral("StartNewPage=\"True\""))));
        if (change == QLatin1String("loop"))
            t.findBand(QStringLiteral("child3")).setAttribute(QStringLiteral("Child"), QStringLiteral("child3"));
        else if (change == QLatin1String("text"))
            t.findObject(QStringLiteral("name")).setAttribute(QStringLiteral("Width"), QStringLiteral("wide"));
        // No 产品 lines; the 买家 rows are filled up below to the row's count.
        OrderProvider provider(0, 0);
        QList<ReportRow> &buyers = provider.datasets[QStringLiteral("买家")];
        // OrderProvider already has two buyers, so a count of 2 adds none.
        while (buyers.size() < rows)
            buyers.append({{QStringLiteral("姓名"), QStringLiteral("张三")}});
        const PreparedReport r = prepareReport(t, provider);
        QVERIFY2(r.error.startsWith(error), qPrintable(r.error));
        QVERIFY(r.pages.isEmpty());
        if (change != QLatin1String("new page"))
            QVERIFY(provider.masterCalls.isEmpty()); // refused before any data was asked for
        // Every way out says why and produces nothing.
        QTemporaryDir dir;
        QString why;
        // The PDF writer returns the run's error as its reason and leaves no file.
        QVERIFY(!writeReportPdf(r, dir.filePath(QStringLiteral("r.pdf")), &why));
        QCOMPARE(why, r.error);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("r.pdf"))));
        // Printing the failed run gives back the same error.
        QCOMPARE(printPreparedReport(r, {}).error, r.error);
    }

    void longTextsAreCut()
    {
        // Megabytes of text in a stretching object: cut, so the band is measured and painted at once.
        ReportTemplate t;
        QVERIFY(t.loadFromData(QStringLiteral("<TfrxReport><TfrxReportPage Name=\"P\" PaperHeight=\"2000\">"
                                              "<TfrxMasterData Name=\"M\" Height=\"20\" Width=\"500\" RowCount=\"1\" Stretched=\"True\">"
                                              "<TfrxMemoView Name=\"m\" Width=\"400\" Height=\"20\" StretchMode=\"smActualHeight\" "
                                              "Text=\"[清单列表]\"/></TfrxMasterData></TfrxReportPage></TfrxReport>")
                                   .toUtf8()));
        MemoryDataProvider provider;
        // Millions of characters, far past MaxTextLength.
        provider.variables[QStringLiteral("清单列表")] = QStringLiteral("保温杯 1 件\r\n").repeated(400000);
        const PreparedReport r = prepareReport(t, provider);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        const PlacedItem *memo = item(r.pages.first(), QStringLiteral("m"));
        QVERIFY(memo);
        // The text is cut to exactly MaxTextLength characters.
        QCOMPARE(memo->text.size(), ReportLimits::MaxTextLength);
        // The cut text still stretches the memo far past its designed 20 units.
        QVERIFY(memo->rect.height() > 1000);
    }

    // Every text is cut, and so is their product: rows times long texts end in an error, not in
    // gigabytes. Run in a child process, bounded in time and memory.
    void allTextsTogetherAreBounded()
    {
        QByteArray data = "<TfrxReport><TfrxReportPage Name=\"P\" PaperHeight=\"2000\">"
                          "<TfrxMasterData Name=\"M\" Height=\"20\" Width=\"500\" RowCount=\"1000\">";
        // Each text is 16,000 characters before [Line#] is evaluated; 100 memos over 1000 rows
        // come to about 1.6 billion, far past the bound of 33,554,432 in the expected error.
        const QByteArray text = QByteArray(15993, 'x') + "[Line#]";
        for (int i = 0; i < 100; ++i)
            data += "<TfrxMemoView Name=\"m" + QByteArray::number(i) + "\" Width=\"400\" Height=\"20\" Text=\"" + text + "\"/>";
        data += "</TfrxMasterData></TfrxReportPage></TfrxReport>";
        const ChildRun run = runInChild(
            [&] {
                ReportTemplate t;
                if (!t.loadFromData(data))
                    return QByteArray("not loaded");
                MemoryDataProvider provider;
                const PreparedReport r = prepareReport(t, provider);
                // Any pages here would mean the bound did not stop the run.
                return r.pages.isEmpty() ? r.error.toUtf8() : QByteArray("pages");
            },
            120000);
        QVERIFY(run.finished);
        QVERIFY(!run.crashed);
        QCOMPARE(QString::fromUtf8(run.output), QStringLiteral("报表文字超过 33554432 个字符"));
        if (ChildRun::measuresMemory)
            QVERIFY2(run.peakGrowthBytes < 400LL << 20, qPrintable(QString::number(run.peakGrowthBytes >> 20)));
    }

    void warnsAboutMissingData_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("all there") << QStringLiteral("[买家.\"姓名\"] [掌柜.\"姓名\"] [清单列表]") << QStringList();
        // A field missing from the dataset is named together with the object that asked for it.
        QTest::newRow("unknown field")
            << QStringLiteral("[买家.\"姓名1\"]") << QStringList(QStringLiteral("m：数据集“买家”中没有字段“姓名1”"));
        // A dataset the provider has no rows for is reported as empty or missing.
        QTest::newRow("unknown dataset")
            << QStringLiteral("[pbuyer.\"姓名\"]")
            << QStringList(QStringLiteral("m：数据集“pbuyer”没有记录（为空或不存在）"));
        // Repeats of one missing field give one warning; each other field gets its own, in order
        // of first use.
        QTest::newRow("each once") << QStringLiteral("[买家.\"x\"][买家.\"x\"][买家.\"y\"]")
                                   << QStringList{QStringLiteral("m：数据集“买家”中没有字段“x”"),
                                                  QStringLiteral("m：数据集“买家”中没有字段“y”")};
    }
    void warnsAboutMissingData()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, warnings);
        ReportTemplate t;
        QVERIFY(t.loadFromData(QStringLiteral("<TfrxReport><TfrxReportPage Name=\"P\">"
                                              "<TfrxMasterData Name=\"M\" Height=\"50\" Width=\"500\" DataSetName=\"买家\">"
                                              "<TfrxMemoView Name=\"m\" Width=\"400\" Height=\"40\"/>"
                                              "</TfrxMasterData></TfrxReportPage></TfrxReport>")
                                   .toUtf8()));
        t.findObject(QStringLiteral("m")).setAttribute(QStringLiteral("Text"), text);
        MemoryDataProvider provider;
        // Two records, yet each warning is still given only once.
        provider.datasets[QStringLiteral("买家")] = {{{QStringLiteral("姓名"), QStringLiteral("王五")}},
                                                      {{QStringLiteral("姓名"), QStringLiteral("赵六")}}};
        provider.datasets[QStringLiteral("掌柜")] = {{{QStringLiteral("姓名"), QStringLiteral("店主")}}};
        provider.variables[QStringLiteral("清单列表")] = QStringLiteral("商品A");
        const PreparedReport r = prepareReport(t, provider);
        QCOMPARE(r.pages.size(), 1);
        QCOMPARE(r.warnings, warnings);
    }

    void onePictureInManyPages_data()
    {
        QTest::addColumn<bool>("fromHook");
        QTest::newRow("stored in the template") << false;
        QTest::newRow("a fresh copy from the hook for every page") << true;
    }
    void onePictureInManyPages()
    {
        QFETCH(bool, fromHook);
        ReportTemplate t;
        QVERIFY(t.loadFromData(bandTemplate(QStringLiteral("True"), QStringLiteral("StartNewPage=\"True\""))));
        // StartNewPage and 60 buyers give 60 pages, each with the logo.
        QImage logo(300, 132, QImage::Format_RGB32);
        logo.fill(QColor(200, 40, 40));
        if (!fromHook) {
            t.findObject(QStringLiteral("logo")).setPicture(logo);
            // A save and reload stores the picture in the form a saved file holds.
            QVERIFY(t.loadFromData(t.toData())); // as a saved file holds it
        }
        OrderProvider provider(0, 0);
        QList<ReportRow> &buyers = provider.datasets[QStringLiteral("买家")];
        while (buyers.size() < 60)
            buyers.append({{QStringLiteral("姓名"), QStringLiteral("张三")}});
        provider.beforeObjectPrintHook = [&](ReportObjectPrint &o, ReportBandSwitches &) {
            if (fromHook && o.name == QStringLiteral("logo")) {
                QImage copy = logo.copy(); // loaded afresh for every waybill, as a file would be
                o.picture = copy;
            }
        };
        const PreparedReport r = prepareReport(t, provider);
        QCOMPARE(r.pages.size(), 60);
        const PlacedItem *first = item(r.pages.first(), QStringLiteral("logo"));
        const PlacedItem *last = item(r.pages.last(), QStringLiteral("logo"));
        QVERIFY(first && last);
        // Equal cache keys mean the first and last pages share one image, even when the hook gave
        // a fresh copy each time.
        QCOMPARE(last->picture.cacheKey(), first->picture.cacheKey());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("many.pdf"));
        QVERIFY(writeReportPdf(r, path));
        QFile pdf(path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // The PDF holds that shared picture as a single image object.
        QCOMPARE(pdf.readAll().count("/Subtype /Image"), 1);
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
