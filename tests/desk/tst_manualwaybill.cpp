/*
 * Exercises the manual waybill: its static parsers for pasted addresses and template expressions,
 * the per-template field plan that ManualWaybill keeps, printing a typed waybill through the hub's
 * replaceable print hooks, and the ManualWaybillPage widgets driven through OrderDesk.
 * writeTemplate writes each template as .fr3 XML into the template folder before it is loaded.
 * Database rows are inserted with TestDatabase::run before TestHub::start, so the hub's datasets
 * see them. Each test builds its own TestHub, so no state carries from one test to the next.
 */
#include "core/Paths.h"
#include "core/data/DataHub.h"
#include "core/settings/Settings.h"
#include "core/shell/MainWindow.h"
#include "desk/BatchPrinter.h"
#include "desk/ManualWaybill.h"
#include "desk/ManualWaybillPage.h"
#include "desk/OrderDesk.h"
#include "report/ReportOutput.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QToolButton>
#include <QLabel>
#include <QtTest>

#include <memory>

namespace {

using Fields = QList<std::pair<int, QString>>; // memo number, object text ("@" first: a picture)
using Values = QHash<QString, QString>;

// The ideographic space U+3000. The data rows expect it, not an empty string, wherever the pasted
// text gave no value for a receiver field.
const QString Blank(QChar(0x3000));

// A waybill template in the template folder: each memo i at Left 10 i + 0.4, Top 20 i, 100 x 20.4.
QString writeTemplate(const QString &path, const Fields &fields)
{
    // Each memo's geometry comes from its number alone. For memo 4 the attributes read Left="40.4"
    // Top="80" Width="100" Height="20.4", and the plan test later expects QRect(41, 80, 100, 21)
    // for it.
    QString objects;
    for (const auto &[i, text] : fields) {
        const QString geometry = QStringLiteral("Name=\"memo%1\" Left=\"%2.4\" Top=\"%3\" Width=\"100\" Height=\"20.4\"")
                                     .arg(i)
                                     .arg(10 * i)
                                     .arg(20 * i);
        // A text starting with "@" becomes a picture view with no Text attribute. Other texts are
        // HTML-escaped, so the quotes inside an expression such as [买家."姓名"] stay valid inside the
        // XML attribute.
        if (text.startsWith(QLatin1Char('@')))
            objects += QStringLiteral("<TfrxPictureView %1/>").arg(geometry);
        else
            objects += QStringLiteral("<TfrxMemoView %1 Text=\"%2\"/>").arg(geometry, text.toHtmlEscaped());
    }
    // Two dataset aliases are declared, pbuyer shown as 买家 and pseller as 掌柜. Every object sits in
    // one master-data band bound to pbuyer.
    const QString xml = QStringLiteral(
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TfrxReport Version=\"4.0\"><Datasets>"
                            "<item DataSet=\"pbuyer\" DataSetName=\"买家\"/><item DataSet=\"pseller\" DataSetName=\"掌柜\"/>"
                            "</Datasets><TfrxDataPage Name=\"Data\" Height=\"1000\" Width=\"1000\"/>"
                            "<TfrxReportPage Name=\"Page1\" PaperWidth=\"230\" PaperHeight=\"127\">"
                            "<TfrxMasterData Name=\"MasterData1\" Top=\"0\" Width=\"860\" Height=\"470\" DataSet=\"pbuyer\""
                            " DataSetName=\"买家\">%1</TfrxMasterData></TfrxReportPage></TfrxReport>")
                            .arg(objects);
    QDir().mkpath(Paths::templateDir());
    const QString file = Paths::templateDir() + QLatin1Char('/') + path + QStringLiteral(".fr3");
    QFile f(file);
    // A failed open or write aborts the whole run, since every check after it would read a
    // template that is not there.
    if (!f.open(QIODevice::WriteOnly) || f.write(xml.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(file));
    // Returns the full path that callers hand to setmemo and prmemo; writing the same name twice
    // replaces the earlier file.
    return file;
}

// Builds a bracketed field expression: expr("买家", "地址") gives [买家."地址"], the shape that fieldName
// and the field plans take apart.
QString expr(const QString &dataset, const QString &name)
{
    return QLatin1Char('[') + dataset + QStringLiteral(".\"") + name + QStringLiteral("\"]");
}
QString buyer(const QString &name) { return expr(QStringLiteral("买家"), name); }
QString seller(const QString &name) { return expr(QStringLiteral("掌柜"), name); }

// Every table's rows, to see that a print changed nothing but what it may (the row counter of an
// insert aside).
QString databaseText(const QString &skipWhere)
{
    QStringList tables;
    QSqlQuery t(QStringLiteral("select name from sqlite_master where type='table' and name<>'sqlite_sequence' order by name"));
    while (t.next())
        tables << t.value(0).toString();
    QString out;
    for (const QString &table : std::as_const(tables)) {
        out += table + QLatin1Char(':');
        // Only trades gets the skipWhere clause, so a caller can leave out rows a print may write
        // there. Every other table is dumped whole, each value followed by '|' and each table
        // ending in a newline.
        QSqlQuery q(QStringLiteral("select * from ") + table
                    + (table == QLatin1String("trades") ? QStringLiteral(" where ") + skipWhere : QString()));
        while (q.next())
            for (int c = 0; c < q.record().count(); ++c)
                out += q.value(c).toString() + QLatin1Char('|');
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace

// Each _data slot feeds rows to the slot of the same name without the suffix, and QFETCH reads
// them back.
class TestManualWaybill : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addressPaste_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("values"); // 姓名, 邮编, 地址, 手机, 电话

        // Four pieces read as address, zip, name, numbers. Pieces are trimmed of spaces and the
        // trailing CRLF, and the last piece's dashed landline and mobile go to 电话 and 手机.
        QTest::newRow("four ASCII pieces, phone and mobile")
            << QStringLiteral(" 浙江省 杭州市 文三路1号 ,310000,张三,0571-88886666 13800138000\r\n")
            << QStringList{"张三", "310000", "浙江省 杭州市 文三路1号", "13800138000", "0571-88886666"};
        // Five pieces read as name, mobile, landline, address, zip, split on full-width commas
        // too. Here the empty landline piece gives Blank.
        QTest::newRow("five full-width pieces, third empty")
            << QStringLiteral("李四，13900139000，，北京市朝阳区建国路2号，100020")
            << QStringList{"李四", "100020", "北京市朝阳区建国路2号", "13900139000", Blank};
        QTest::newRow("four pieces, one number last")
            << QStringLiteral("上海市 南京路3号，200001，王五， 13700137000 ")
            << QStringList{"王五", "200001", "上海市 南京路3号", "13700137000", Blank};
        // With three pieces nothing is split out: they are rejoined as the address with full-width
        // commas, even where the input used an ASCII one.
        QTest::newRow("three pieces: all address")
            << QStringLiteral("广州市,天河区，体育西路")
            << QStringList{Blank, Blank, "广州市，天河区，体育西路", Blank, Blank};
        // The one-letter piece in the mobile position is not taken, so 手机 stays Blank while the
        // landline and zip still fill.
        QTest::newRow("five pieces, one-letter mobile")
            << QStringLiteral("赵六，a，021-12345678，上海市，200002")
            << QStringList{"赵六", "200002", "上海市", Blank, "021-12345678"};
        // The trim applied to pieces leaves a leading U+3000 in place, so the address keeps it.
        QTest::newRow("U+3000 survives the trim")
            << QStringLiteral("　深圳市，518000，钱七，13600136000")
            << QStringList{"钱七", "518000", "　深圳市", "13600136000", Blank};
    }
    void addressPaste()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, values);
        const Values v = ManualWaybill::addressValues(text);
        // The extra parentheses keep the braced list, with its commas, a single QCOMPARE argument.
        QCOMPARE((QStringList{v["姓名"], v["邮编"], v["地址"], v["手机"], v["电话"]}), values);
    }

    void splitAndNames()
    {
        // splitlist keeps empty pieces: an empty string gives one empty piece, and "，a，，b，" with
        // four separators gives five pieces, the first and last empty.
        QCOMPARE(ManualWaybill::splitlist(QString(), QStringLiteral("，")), QStringList{QString()});
        QCOMPARE(ManualWaybill::splitlist(QStringLiteral("，a，，b，"), QStringLiteral("，")),
                 (QStringList{"", "a", "", "b", ""}));
        // fieldName trims the cell and yields the quoted name inside the dataset expression; a
        // bracket with no dataset part yields an empty string.
        QCOMPARE(ManualWaybill::fieldName(QStringLiteral(" [买家.\"姓名\"] ")), QStringLiteral("姓名"));
        QCOMPARE(ManualWaybill::fieldName(QStringLiteral("[清单列表]")), QString());
        // Text before the bracket changes the result: this case expects 买家."订单号, not the bare
        // name.
        QCOMPARE(ManualWaybill::fieldName(QStringLiteral("订单号：[买家.\"订单号\"]")), QStringLiteral("买家.\"订单号"));
    }

    // Field plans and fills over templates built here.
    void templatePlans()
    {
        TestHub t;
        // The seller row goes in before start, so the hub's seller dataset holds it when
        // fillSender reads it below.
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, seller_name, seller_mobile, seller_web)"
                                         " values ('shop1', '一号店', '13000000000', 'shop1.example')"));
        DataHub &hub = t.start();
        ManualWaybill w(hub);
        // Collects the 1-based memo numbers of visible fields, the same numbers given to
        // writeTemplate.
        auto visible = [&w] {
            QList<int> out;
            for (int i = 0; i < ManualWaybill::FieldCount; ++i)
                if (w.fields().at(i).visible)
                    out << i + 1;
            return out;
        };

        // Ten data fields, a fixed text, the item list, a picture named memo14, no memo3.
        Fields ten;
        for (int i : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11})
            ten.append({i, buyer(QStringLiteral("留言"))});
        ten[0].second = buyer(QStringLiteral("地址"));
        ten.append({12, QStringLiteral("寄件人")});
        ten.append({13, QStringLiteral("[清单列表]")});
        ten.append({14, QStringLiteral("@")});
        const QString tenFile = writeTemplate(QStringLiteral("ten"), ten);
        w.setmemo(tenFile);
        // Only memos holding a dataset expression show. The fixed text (memo 12), the item list
        // (13), the picture (14) and the absent memo 3 stay hidden.
        QCOMPARE(visible(), (QList<int>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
        // Index 3 is memo 4: Left 40.4 and Height 20.4 round up to 41 and 21.
        QCOMPARE(w.fields().at(3).geometry, QRect(41, 80, 100, 21)); // memo4, rounded up
        QVERIFY(w.fields().at(0).address);
        QVERIFY(!w.fields().at(1).address);
        QCOMPARE(w.fields().at(12).hint, QStringLiteral("[清单列表]"));
        // Every field, hidden or not, gets a distinct text, so the switches below can show which
        // texts survive.
        for (int i = 0; i < ManualWaybill::FieldCount; ++i)
            w.setText(i, QStringLiteral("t%1").arg(i + 1));

        // Six fields: the shared ones keep their texts, the others hide; the address moved.
        Fields six{{1, seller(QStringLiteral("姓名"))}, {2, seller(QStringLiteral("旺旺"))},
                   {3, seller(QStringLiteral("说明"))}, {4, seller(QStringLiteral("网址"))},
                   {5, buyer(QStringLiteral("地址"))}, {7, buyer(QStringLiteral("省"))}};
        // Memo 3 is now a data field and shows, and the address flag moves from index 0 to index 4
        // (memo 5).
        w.setmemo(writeTemplate(QStringLiteral("six"), six));
        QCOMPARE(visible(), (QList<int>{1, 2, 3, 4, 5, 7}));
        QCOMPARE(w.fields().at(0).text, QStringLiteral("t1"));
        QVERIFY(!w.fields().at(0).address);
        QVERIFY(w.fields().at(4).address);

        // The sender fill: only sender fields; an unknown name keeps its text and the later
        // fields still fill.
        QVERIFY(hub.seller->locate(QStringLiteral("seller_nick"), QStringLiteral("shop1")));
        // 姓名 takes seller_name, 旺旺 the nick and 网址 seller_web. 说明 finds no value and keeps t3, and
        // the receiver fields keep t5 and t7.
        w.fillSender(hub.seller->rowValues(hub.seller->currentRow()));
        QStringList texts;
        for (int i : {0, 1, 2, 3, 4, 6})
            texts << w.fields().at(i).text;
        QCOMPARE(texts, (QStringList{"一号店", "shop1", "t3", "shop1.example", "t5", "t7"}));

        // The paste: the address field, and a receiver field outside the five is emptied.
        w.pasteAddress(QStringLiteral("杭州市文三路1号,310000,张三,13800138000"));
        QCOMPARE(w.fields().at(4).text, QStringLiteral("杭州市文三路1号"));
        QCOMPARE(w.fields().at(6).text, QString());
        QCOMPARE(w.fields().at(0).text, QStringLiteral("一号店"));

        // Back to the first template: hidden fields kept what was typed; clearing empties only
        // the visible ones.
        w.setmemo(tenFile);
        QCOMPARE(w.fields().at(9).text, QStringLiteral("t10"));
        w.clear();
        QCOMPARE(w.fields().at(9).text, QString());
        QCOMPARE(w.fields().at(2).text, QStringLiteral("t3"));

        // A file that is not there hides every field.
        w.setmemo(Paths::templateDir() + QStringLiteral("/gone.fr3"));
        QVERIFY(visible().isEmpty());
    }

    void printTyped()
    {
        TestHub t;
        TestDatabase::run(QStringLiteral("insert into trades (tid, receiver_name) values ('T1', '某人')"));
        DataHub &hub = t.start();
        const QString pdf = t.database.dataDir().path() + QStringLiteral("/out.pdf");
        QList<QHash<QString, QString>> printed;
        ReportPrintRequest asked;
        // Preview off and dialog on: the request checked below must carry both choices.
        hub.printOptions = [] {
            PrintOptions o;
            o.preview = false;
            o.dialog = true;
            return o;
        };
        // Replaces the printer output. It records the request, collects each placed item's text
        // under its object name, and writes a real PDF so the report also renders.
        hub.printOutput = [&](const PreparedReport &r, const ReportPrintRequest &request) {
            asked = request;
            QHash<QString, QString> texts;
            for (const PreparedPage &page : r.pages)
                for (const PlacedItem &item : page.items)
                    texts.insert(item.name, item.text);
            printed << texts;
            ReportPrintResult result;
            QString error;
            result.printed = writeReportPdf(r, pdf, &error);
            result.error = error;
            return result;
        };

        const QString file = writeTemplate(QStringLiteral("yto"), {{1, buyer(QStringLiteral("姓名"))},
                                                                  {2, buyer(QStringLiteral("地址"))},
                                                                  {3, QStringLiteral("[清单列表]")},
                                                                  {4, QStringLiteral("寄件")},
                                                                  {5, buyer(QStringLiteral("订单号"))}});
        // The snapshot leaves out the demo row, which printing may create.
        const QString before = databaseText(QStringLiteral("tid<>'demo'"));
        ManualWaybill w(hub);
        w.setmemo(file);
        w.setText(0, QStringLiteral("张三"));
        // Brackets in typed text print literally and are not evaluated.
        w.setText(1, QStringLiteral("[x] 路"));
        // Index 2 is the hidden item-list field, so this text must not reach the print.
        w.setText(2, QStringLiteral("hidden, not printed"));
        QVERIFY(w.prmemo(file, QStringLiteral("P1")));
        // Printing twice still leaves exactly one demo row, checked below.
        QVERIFY(w.prmemo(file, QStringLiteral("P1")));

        QCOMPARE(printed.size(), 2);
        const QHash<QString, QString> &texts = printed.first();
        QCOMPARE(texts.value("memo1"), QStringLiteral("张三"));
        QCOMPARE(texts.value("memo2"), QStringLiteral("[x] 路"));
        QCOMPARE(texts.value("memo3"), QString());
        QCOMPARE(texts.value("memo4"), QStringLiteral("寄件"));
        QVERIFY(QFileInfo(pdf).size() > 0);
        QCOMPARE(asked.printerName, QStringLiteral("P1"));
        QVERIFY(asked.showPrintDialog && !asked.preview);
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from trades where tid='demo'")).toInt(), 1);
        QCOMPARE(databaseText(QStringLiteral("tid<>'demo'")), before);
        QVERIFY(!hub.printJob());

        // A template that is gone or a path that is not a plain name prints nothing, silently.
        QVERIFY(!w.prmemo(Paths::templateDir() + QStringLiteral("/gone.fr3"), QString()));
        // Given "../yto", templateFile yields a path that prmemo refuses. Neither call reaches
        // printOutput, and no message is shown.
        QVERIFY(!w.prmemo(BatchPrinter::templateFile(Paths::templateDir(), QStringLiteral("../yto")), QString()));
        QCOMPARE(printed.size(), 2);
        QVERIFY(t.scripted.texts().isEmpty());
    }

    void page()
    {
        TestHub t;
        TempSecretStore keys;
        // No .fr3 is written for C, and B is marked sel=1, so the page opens on B.
        TestDatabase::run(QStringLiteral("insert into prmoudle (printmoudle, company_code, prnum, path, sel) values"
                                         " ('A', 'YTO', 2, 'yto', 0), ('B', 'STO', 1, 'sto', 1), ('C', 'ZTO', 0, 'zto', 0)"));
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, seller_name, seller_phone, sel) values"
                                         " ('shop1', '一号店', '0571-1', 1), ('shop2', '二号店', '0571-2', 0)"));
        writeTemplate(QStringLiteral("yto"), {{1, buyer(QStringLiteral("姓名"))}});
        writeTemplate(QStringLiteral("sto"), {{1, seller(QStringLiteral("姓名"))}, {2, seller(QStringLiteral("电话"))},
                                              {3, buyer(QStringLiteral("姓名"))}, {4, buyer(QStringLiteral("地址"))}});
        DataHub &hub = t.start();
        QString appkey, secret, session;
        Settings settings(GatewayState{appkey, secret, session});
        settings.load();
        MainWindow main;
        OrderDesk desk(main, hub, &settings);
        desk.start();
        ManualWaybillPage page(desk, hub, &settings);
        QStringList printed;
        // Every print here reports a cancelled preview; only the first page's item texts are kept.
        hub.printOutput = [&](const PreparedReport &r, const ReportPrintRequest &) {
            for (const PlacedItem &item : r.pages.value(0).items)
                printed << item.text;
            ReportPrintResult result;
            result.cancelled = true; // the preview closed
            return result;
        };

        QPlainTextEdit *m12 = page.field(12);
        QVERIFY(m12->isHidden());
        QCOMPARE(m12->geometry(), QRect(280 + 150, 15 + 60, 120, 21));
        QCOMPARE(m12->contextMenuPolicy(), Qt::PreventContextMenu);

        // The page opens on the default template (B, sto).
        desk.Label9Click();
        QCOMPARE(desk.currentPage(), int(QueueRules::ManualPage));
        for (int i = 1; i <= 4; ++i)
            QVERIFY(!page.field(i)->isHidden());
        // Memo 1 of sto: Left 10.4 rounds up to 11, Top 20, and Height 20.4 rounds up to 21.
        QCOMPARE(page.field(1)->geometry(), QRect(11, 20, 100, 21));
        QCOMPARE(page.field(4)->contextMenuPolicy(), Qt::CustomContextMenu);
        // The hint over the form picture: red and bold in its own colour, not the light one of
        // the dark scroll box, and whole on its panel.
        auto *hint = main.findChild<QLabel *>(QStringLiteral("Label1"));
        QVERIFY(hint);
        QCOMPARE(hint->palette().color(hint->foregroundRole()), QColor(Qt::red));
        QVERIFY(hint->font().bold());
        QVERIFY(hint->parentWidget()->rect().contains(hint->geometry()));

        // A sender chosen fills the sender fields only.
        auto *senders = main.findChild<QComboBox *>(QStringLiteral("senders"));
        QVERIFY(senders);
        QCOMPARE(senders->currentText(), QStringLiteral("发件方一键填写"));
        // A receiver value is typed first to show that the sender fill leaves it alone.
        page.field(3)->setPlainText(QStringLiteral("收件人"));
        senders->setCurrentIndex(senders->findText(QStringLiteral("shop2")));
        QCOMPARE(page.field(1)->toPlainText(), QStringLiteral("二号店"));
        QCOMPARE(page.field(2)->toPlainText(), QStringLiteral("0571-2"));
        QCOMPARE(page.field(3)->toPlainText(), QStringLiteral("收件人"));

        // Ctrl+V in the address field is the address paste, and the clipboard is emptied.
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("杭州市文三路1号,310000,张三,13800138000"));
        page.field(4)->setFocus();
        // The page treats this key as an address paste, so the name piece also fills receiver
        // field 3.
        QTest::keyClick(page.field(4), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(page.field(4)->toPlainText(), QStringLiteral("杭州市文三路1号"));
        QCOMPARE(page.field(3)->toPlainText(), QStringLiteral("张三"));
        QVERIFY(clipboard->text().isEmpty());
        // With nothing on the clipboard the key does nothing.
        QTest::keyClick(page.field(4), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(page.field(4)->toPlainText(), QStringLiteral("杭州市文三路1号"));

        // A missing template file: the message, and the fields stay.
        QVERIFY(hub.prmoudle->locate(QStringLiteral("printmoudle"), QStringLiteral("C")));
        // C's file was never written: one message appears and the current plan and texts stay.
        page.kdexpressClick();
        QCOMPARE(t.scripted.texts(),
                 QStringList{Prompts::msgokText(QStringLiteral("模板文件不存在无法打开，联系我们下载快递模板"))});
        QVERIFY(!page.field(4)->isHidden());

        // The print of the chosen template (B) carries the typed texts.
        QVERIFY(hub.prmoudle->locate(QStringLiteral("printmoudle"), QStringLiteral("B")));
        page.print(QString());
        QVERIFY(printed.contains(QStringLiteral("二号店")));
        QVERIFY(printed.contains(QStringLiteral("杭州市文三路1号")));

        // Another template takes the paste back from the old address field; 从新填写 empties.
        QVERIFY(hub.prmoudle->locate(QStringLiteral("printmoudle"), QStringLiteral("A")));
        // Template A has only memo 1, so field 4 hides and loses its custom menu.
        page.kdexpressClick();
        QVERIFY(page.field(4)->isHidden());
        QCOMPARE(page.field(4)->contextMenuPolicy(), Qt::PreventContextMenu);
        // Only visible fields are emptied: field 1 clears while field 2, hidden under A, keeps the
        // shop2 phone.
        main.findChild<QToolButton *>(QStringLiteral("SpeedButton7"))->click();
        QCOMPARE(page.field(1)->toPlainText(), QString());
        QCOMPARE(page.field(2)->toPlainText(), QStringLiteral("0571-2"));
    }
};

QTEST_MAIN(TestManualWaybill)
#include "tst_manualwaybill.moc"
