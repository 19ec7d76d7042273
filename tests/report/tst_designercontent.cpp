/*
 * Exercises the report designer's editing commands, editors and property table on a
 * DesignerDocument, then checks that each edit reaches the stored template, the prepared report
 * and the printed output. Each slot builds its own document, either blank or the barcode template
 * written to a temporary file. It edits that document through DesignerEdits functions or widgets
 * and compares attributes, template bytes or placed texts. Many slots end by undoing and comparing
 * the serialised template with bytes taken before the edit, which proves the edit was a single
 * undo step. Printing goes through prepareReport with a MemoryDataProvider; some checks also
 * render to PDF and read it back with pdftotext, pdftoppm and zbarimg, and skip when those tools
 * are absent.
 */
#include "report/ReportLayout.h"
#include "report/ReportOutput.h"
#include "report/ReportBarcode.h"
#include "report/designer/DesignerBarcodeEditor.h"
#include "report/designer/DesignerCanvas.h"
#include "report/designer/DesignerDocument.h"
#include "report/designer/DesignerEdits.h"
#include "report/designer/DesignerPropertyTable.h"
#include "report/designer/DesignerTextEditor.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUndoStack>
#include <QtTest>

#include <zint.h>

using namespace DesignerEdits;

namespace {

// Datasets with their fields, plus two user variables; the editors' field trees follow this order,
// so tests that index tree items depend on it.
DesignerContext contractContext()
{
    DesignerContext c;
    c.datasets = {{QStringLiteral("买家"), {QStringLiteral("订单号"), QStringLiteral("姓名"), QStringLiteral("手机")}},
                  {QStringLiteral("产品"), {QStringLiteral("商品名称"), QStringLiteral("数量")}},
                  {QStringLiteral("掌柜"), {QStringLiteral("姓名")}}};
    c.variables = {QStringLiteral("清单列表"), QStringLiteral("留言和备注")};
    return c;
}

// Builds one data row from field/value pairs; the literals are UTF-8 bytes, so fromUtf8 is needed,
// since fromLatin1 would mangle the Chinese text.
ReportRow row(std::initializer_list<std::pair<const char *, const char *>> fields)
{
    ReportRow r;
    for (const auto &[k, v] : fields)
        r.insert(QString::fromUtf8(k), QString::fromUtf8(v));
    return r;
}

// One order of 张三 with two lines.
MemoryDataProvider orderData()
{
    // 买家 has one row and 产品 two, so a master band over 产品 prints two rows and one over 买家 prints
    // one.
    MemoryDataProvider p;
    p.datasets.insert(QStringLiteral("买家"), {row({{"姓名", "张三"}, {"订单号", "880001"}})});
    p.datasets.insert(QStringLiteral("产品"), {row({{"商品名称", "保温杯"}, {"数量", "1"}}),
                                             row({{"商品名称", "茶叶罐"}, {"数量", "2"}})});
    return p;
}

// The centre of a band of the page on show, on the paper.
QPointF inside(const DesignerDocument &doc, const ReportElement &band)
{
    // Returns a point 4 units right of and below the band's top-left corner, so a click there
    // lands inside the band; an object inserted there ends up at Top 4 relative to the band.
    return doc.geometry().rectOf(band).topLeft() + QPointF(4, 4);
}

QStringList placedTexts(const PreparedReport &r)
{
    // Collects the text of every text item, page by page and in item order; pictures, lines and
    // barcodes add nothing.
    QStringList out;
    for (const PreparedPage &p : r.pages)
        for (const PlacedItem &i : p.items)
            if (i.kind == ReportElementKind::Text)
                out.append(i.text);
    return out;
}

QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // The '-' argument sends the text to standard output; a run that does not finish within 60 s
    // gives an empty string, so any contains() check on it fails instead of hanging.
    return p.waitForFinished(60000) ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

QByteArray pngBytes(const QImage &image)
{
    // Encodes the image as PNG in memory so tests can write real picture bytes to disk, or pad
    // them afterwards.
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // True only when the file opens and every byte is written; an empty array writes zero bytes
    // and still counts as success, which is how the empty picture file is made.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A one-band template: a master band over 买家 (alias pbuyer) holding a Code 128 barcode bound to
// the order-number field, plus a Vendor attribute that the designer gives no meaning. Inside the
// XML attribute, the field's quotes are written as &quot;.
const char *const kBarcodeTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.0">
  <Datasets>
    <item DataSet="pbuyer" DataSetName="买家"/>
  </Datasets>
  <TfrxDataPage Name="Data" Height="1000" Width="1000"/>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
    <TfrxMasterData Name="MasterData1" Top="20" Width="700" Height="100" DataSet="pbuyer" DataSetName="买家">
      <TfrxBarCodeView Name="BarCode1" Left="10" Top="10" Width="200" Height="50" BarType="bcCode128" Expression="[买家.&quot;订单号&quot;]" Rotation="0" Zoom="1" Vendor="kept"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)";

// The barcode template opened from a file of its own.
struct BarcodeTemplate
{
    // Declared before doc, so the directory exists when the document opens the file, and is
    // destroyed after the document because members are destroyed in reverse order.
    QTemporaryDir dir;
    DesignerDocument doc;
    bool ok = false;
    BarcodeTemplate()
    {
        const QString path = dir.filePath(QStringLiteral("t.fr3"));
        // The && skips open when the write failed; ok stays false if either step fails, and every
        // user checks ok first.
        ok = writeFile(path, kBarcodeTemplate) && doc.open(path);
    }
};

// What a scanner reads from a picture: each symbol's data, in the order zbarimg finds them.
QStringList scanned(const QString &png)
{
    QProcess p;
    // --raw prints only each symbol's data without its type, and -q drops the summary, so the
    // output splits straight into one value per line.
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    // A scan that does not end within 60 s yields an empty list, failing any comparison with
    // expected data.
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The report's first page as the PDF prints it, at 300 dpi: a PNG in dir; empty when it failed.
QString printedPage(const PreparedReport &report, const QTemporaryDir &dir)
{
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    // An unwritable PDF gives an empty path, as does a failed or hung pdftoppm; callers test for
    // empty.
    if (!writeReportPdf(report, pdf))
        return {};
    QProcess raster;
    // -singlefile rasterises only the first page and names the output as the prefix plus .png,
    // which is why page.png is returned.
    raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    if (!raster.waitForFinished(60000) || raster.exitCode() != 0)
        return {};
    return dir.filePath(QStringLiteral("page.png"));
}

// Answers the font and colour choosers as the test tells it, and records notices.
struct ChooserPrompts : DesignerPrompts
{
    // Called with the current font; returning std::nullopt acts as a cancelled chooser. It must be
    // set before anything opens the font chooser, because calling an empty std::function throws.
    std::function<std::optional<QFont>(const QFont &)> font;
    // Returned for every colour request, whatever the initial colour.
    QColor color;
    // Each notice text in order; tests count these to see that a refused edit told the user
    // exactly once.
    QStringList notices;
    void notice(QWidget *, const QString &text, const QString &) override { notices.append(text); }
    // Declines every yes/no question and returns empty file names, so nothing can save or open a
    // file through these prompts.
    bool yesNo(QWidget *, const QString &, const QString &) override { return false; }
    QString openFileName(QWidget *, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &) override { return {}; }
    std::optional<QFont> chooseFont(QWidget *, const QFont &initial, const QString &) override { return font(initial); }
    QColor chooseColor(QWidget *, const QColor &, const QString &) override { return color; }
};

} // namespace

// Each private slot is one QtTest case, run in declaration order, and each builds its own
// document, so no case relies on another's state.
class TestDesignerContent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insertedObjectsTakeNamesAndPageFont()
    {
        DesignerDocument doc;
        const ReportElement page = doc.page();
        // Positions are given relative to the margin rectangle's corner: a click 10 right of and
        // 20 below it becomes Left 10, Top 20 on the page.
        const QPointF at = doc.geometry().marginRect().topLeft() + QPointF(10, 20);
        const ReportElement memo1 = insertObject(doc, ObjectKind::Text, at);
        const ReportElement memo2 = insertObject(doc, ObjectKind::Text, at);
        const ReportElement picture = insertObject(doc, ObjectKind::Picture, at);
        const ReportElement line = insertObject(doc, ObjectKind::Line, at);
        // Names count per kind: the two texts get Memo1 and Memo2, while the first picture and the
        // first line still get number 1.
        QCOMPARE(memo1.name(), QStringLiteral("Memo1"));
        QCOMPARE(memo2.name(), QStringLiteral("Memo2"));
        QCOMPARE(picture.name(), QStringLiteral("Picture1"));
        QCOMPARE(line.name(), QStringLiteral("Line1"));
        QCOMPARE(memo1.parent(), page);
        QCOMPARE(memo1.left(), 10.0);
        QCOMPARE(memo1.top(), 20.0);
        // New texts take the page font; a Font.Height of -13 is what the property table later
        // shows as 10 pt.
        QCOMPARE(memo1.attribute(QStringLiteral("Font.Name")), QStringLiteral("宋体"));
        QCOMPARE(memo1.attribute(QStringLiteral("Font.Height")), QStringLiteral("-13"));
        // A line is inserted flat, with zero height, while texts and pictures get a positive size.
        QCOMPARE(line.height(), 0.0);
        QVERIFY(memo1.width() > 0 && picture.height() > 0);
        // Insertion selects only the newest object, replacing the earlier selection.
        QCOMPARE(doc.selection(), QList<ReportElement>{line});
        // Into the band under the click, relative to it.
        const ReportElement band = addBand(doc, contractContext(), ReportBandType::ReportTitle);
        // Clicked inside the band, the object is parented to the band with Top relative to it:
        // inside() adds 4, so Top is 4.0. The text counter carries across parents to Memo3.
        const ReportElement inBand = insertObject(doc, ObjectKind::Text, inside(doc, band));
        QCOMPARE(inBand.parent(), band);
        QCOMPARE(inBand.top(), 4.0);
        QCOMPARE(inBand.name(), QStringLiteral("Memo3"));
    }

    void pickedFieldPrintsItsValue()
    {
        QTemporaryDir dir;
        DesignerDocument doc;
        const DesignerContext context = contractContext();
        const ReportElement master = addBand(doc, context, ReportBandType::MasterData, QStringLiteral("买家"));
        const ReportElement memo = insertObject(doc, ObjectKind::Text, inside(doc, master));
        // fieldExpression and variableExpression give the editor's form of a reference; the system
        // variable Date is written the same way as a user variable.
        const QString typed = QStringLiteral("收货人：") + fieldExpression(QStringLiteral("买家"), QStringLiteral("姓名"))
                              + QStringLiteral("\n") + variableExpression(QStringLiteral("清单列表"))
                              + QStringLiteral(" ") + variableExpression(QStringLiteral("Date"));
        QVERIFY(setText(doc, context, memo, typed));
        // Stored text uses [dataset."field"] references and CRLF line breaks: the typed \n becomes
        // \r\n, and editorText turns it back, so the round trip is exact.
        QCOMPARE(memo.text(), QStringLiteral("收货人：[买家.\"姓名\"]\r\n[清单列表] [Date]"));
        QCOMPARE(editorText(memo), typed);
        // Referring to 买家 registers exactly that dataset, under the alias pbuyer.
        QCOMPARE(doc.reportTemplate().datasetNames(),
                 (QList<std::pair<QString, QString>>{{QStringLiteral("pbuyer"), QStringLiteral("买家")}}));

        MemoryDataProvider data = orderData();
        const PreparedReport r = prepareReport(doc.reportTemplate(), data);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // The placed text joins the literal prefix with the row's 姓名 value; the join with | only
        // lets contains() search all texts at once.
        QVERIFY(placedTexts(r).join(QLatin1Char('|')).contains(QStringLiteral("收货人：张三")));
        // The checks above have already run when this skips; only the PDF half needs the external
        // tool.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed; scripts/setup-deps installs it");
        const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
        QVERIFY(writeReportPdf(r, pdf));
        // Finding the name in pdftotext's output shows the CJK text can be extracted from the PDF.
        QVERIFY(pdfText(pdf).contains(QStringLiteral("张三")));
    }

    void editorPicksFieldsAtTheCursorAndWritesChangesOnly()
    {
        DesignerDocument doc;
        const DesignerContext context = contractContext();
        const ReportElement memo = insertObject(doc, ObjectKind::Text, doc.geometry().marginRect().topLeft());
        QVERIFY(setText(doc, context, memo, QStringLiteral("收货人：\n电话")));
        // Snapshot taken before the editor opens; the final undo must restore these exact bytes,
        // which proves apply() made a single undo step.
        const QByteArray before = doc.reportTemplate().toData();
        DesignerTextEditor editor(&doc, context, memo);
        QCOMPARE(editor.textEdit()->toPlainText(), QStringLiteral("收货人：\n电话"));
        QTreeWidget *tree = editor.fieldTree();
        QTreeWidgetItem *buyer = tree->topLevelItem(0);
        QCOMPARE(buyer->text(0), QStringLiteral("买家"));
        QStringList groups;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            groups.append(tree->topLevelItem(i)->text(0));
        // Top-level groups: the context's datasets in the given order, then the variables group
        // and the system group.
        QCOMPARE(groups, (QStringList{QStringLiteral("买家"), QStringLiteral("产品"), QStringLiteral("掌柜"),
                                      QStringLiteral("变量"), QStringLiteral("系统")}));
        QCOMPARE(tree->topLevelItem(4)->childCount(), 4);
        QTextCursor cursor = editor.textEdit()->textCursor();
        // Positions count UTF-16 units; each of the four characters is a single unit, so the
        // cursor sits just before the line break.
        cursor.setPosition(4); // after "收货人："
        editor.textEdit()->setTextCursor(cursor);
        // child(1) is 姓名, because the tree keeps the context's field order: 订单号, 姓名, 手机.
        tree->setCurrentItem(buyer->child(1));
        // The pick is inserted at the cursor, not appended, as the expected text below confirms.
        editor.insertPicked();
        editor.findChild<QDoubleSpinBox *>(QStringLiteral("sizeBox"))->setValue(12);
        editor.findChild<QCheckBox *>(QStringLiteral("boldBox"))->setChecked(true);
        // apply() writes the text and the font together; 12 pt bold is stored as Font.Height -16
        // and Font.Style 1.
        QVERIFY(editor.apply());
        QCOMPARE(memo.text(), QStringLiteral("收货人：[买家.\"姓名\"]\r\n电话"));
        QCOMPARE(memo.attribute(QStringLiteral("Font.Height")), QStringLiteral("-16"));
        QCOMPARE(memo.attribute(QStringLiteral("Font.Style")), QStringLiteral("1"));
        // Format fields left alone are not written.
        QVERIFY(!memo.node()->hasAttribute(QStringLiteral("HAlign")));
        QVERIFY(!memo.node()->hasAttribute(QStringLiteral("Frame.Typ")));
        // One undo reverts both the text change and the font change.
        doc.undoStack()->undo();
        QCOMPARE(doc.reportTemplate().toData(), before);
    }

    void missingDatasetIsAddedAlone()
    {
        BarcodeTemplate opened;
        QVERIFY(opened.ok);
        DesignerDocument &doc = opened.doc;
        const DesignerContext context = contractContext();
        // The memo goes into MasterData1 of the opened template, which already lists 买家 as pbuyer.
        const ReportElement memo = insertObject(doc, ObjectKind::Text,
                                                inside(doc, doc.reportTemplate().findBand(QStringLiteral("MasterData1"))));
        const QByteArray before = doc.reportTemplate().toData();
        // Three references: 产品 is known but not yet listed, 买家 is already listed, and 无此 is not in
        // the context at all.
        QVERIFY(setText(doc, context,  memo, fieldExpression(QStringLiteral("产品"), QStringLiteral("商品名称"))
                                                + fieldExpression(QStringLiteral("买家"), QStringLiteral("姓名"))
                                                + fieldExpression(QStringLiteral("无此"), QStringLiteral("x"))));
        // Only the missing known dataset is appended, after the existing entry; the unknown name
        // adds nothing, and the listed one is not duplicated.
        QCOMPARE(doc.reportTemplate().datasetNames(),
                 (QList<std::pair<QString, QString>>{{QStringLiteral("pbuyer"), QStringLiteral("买家")},
                                                     {QStringLiteral("plist"), QStringLiteral("产品")}}));
        // One step: undo takes the text and the item back together.
        doc.undoStack()->undo();
        QCOMPARE(doc.reportTemplate().toData(), before);
        // A template without any Datasets list gets one.
        DesignerDocument fresh;
        const ReportElement m = insertObject(fresh, ObjectKind::Text, fresh.geometry().marginRect().topLeft());
        QVERIFY(setText(fresh, context, m, fieldExpression(QStringLiteral("掌柜"), QStringLiteral("姓名"))));
        QCOMPARE(fresh.reportTemplate().datasetNames(),
                 (QList<std::pair<QString, QString>>{{QStringLiteral("pseller"), QStringLiteral("掌柜")}}));
        ReportTemplate reloaded;
        // Loading the serialised bytes into a separate template shows the created list is written
        // out, with exactly one entry.
        QVERIFY(reloaded.loadFromData(fresh.reportTemplate().toData()));
        QCOMPARE(reloaded.datasetNames().size(), 1);
    }

    void fontAndFormatInEngineForms()
    {
        DesignerDocument doc;
        const ReportElement memo = insertObject(doc, ObjectKind::Text, doc.geometry().marginRect().topLeft());
        // Only the fields set on the TextStyle are applied; the memo keeps the rest as it was.
        TextStyle style;
        style.points = 12;
        style.fontStyle = Bold;
        QVERIFY(setTextStyle(doc, {memo}, style));
        // 12 pt becomes Font.Height -16 and bold becomes Font.Style 1; font() and fontPoints()
        // read those attributes back as a bold 12 pt font.
        QCOMPARE(memo.attribute(QStringLiteral("Font.Height")), QStringLiteral("-16"));
        QCOMPARE(memo.attribute(QStringLiteral("Font.Style")), QStringLiteral("1"));
        QCOMPARE(memo.font().bold(), true);
        QCOMPARE(fontPoints(memo), 12.0);
        // One undo puts both attributes back to their inserted values, -13 and 0.
        doc.undoStack()->undo();
        QCOMPARE(memo.attribute(QStringLiteral("Font.Height")), QStringLiteral("-13"));
        QCOMPARE(memo.attribute(QStringLiteral("Font.Style")), QStringLiteral("0"));

        TextStyle more;
        more.color = QColor(255, 0, 0);
        more.fill = QColor(0, 0, 255);
        more.hAlign = QStringLiteral("haCenter");
        more.vAlign = QStringLiteral("vaBottom");
        more.wordWrap = false;
        // Left and bottom together are stored as Frame.Typ 9.
        more.frameLines = FrameLeft | FrameBottom;
        more.frameWidth = 2;
        QVERIFY(setTextStyle(doc, {memo}, more));
        // Colours are stored as one integer with red in the low byte and blue in the high byte:
        // red (255,0,0) gives 255, and blue (0,0,255) gives 255 × 65536 = 16711680.
        QCOMPARE(memo.attribute(QStringLiteral("Font.Color")), QStringLiteral("255"));
        QCOMPARE(memo.attribute(QStringLiteral("Color")), QStringLiteral("16711680"));
        QCOMPARE(memo.attribute(QStringLiteral("Frame.Typ")), QStringLiteral("9"));
        QCOMPARE(memo.attribute(QStringLiteral("Frame.Width")), QStringLiteral("2"));
        // Booleans are stored as the words True and False; here word wrap was switched off.
        QCOMPARE(memo.attribute(QStringLiteral("WordWrap")), QStringLiteral("False"));
        QCOMPARE(memo.fontColor(), QColor(255, 0, 0));
        QVERIFY(!setTextStyle(doc, {memo}, more)); // nothing left to change
    }

    void dataBandsLayOutTheirRows()
    {
        DesignerDocument doc;
        const DesignerContext context = contractContext();
        // A master band over 产品 gets the class TfrxMasterData and stores both the dataset's
        // display name and its alias plist.
        const ReportElement master = addBand(doc, context, ReportBandType::MasterData, QStringLiteral("产品"));
        QCOMPARE(master.className(), QStringLiteral("TfrxMasterData"));
        QCOMPARE(master.dataSetName(), QStringLiteral("产品"));
        QCOMPARE(master.attribute(QStringLiteral("DataSet")), QStringLiteral("plist"));
        const ReportElement memo = insertObject(doc, ObjectKind::Text, inside(doc, master));
        QVERIFY(setText(doc, context, memo, fieldExpression(QStringLiteral("产品"), QStringLiteral("商品名称"))));
        MemoryDataProvider data = orderData();
        const PreparedReport r = prepareReport(doc.reportTemplate(), data);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // The two product rows give two placed texts in row order; no band names 买家, so its row
        // prints nothing.
        QCOMPARE(placedTexts(r), (QStringList{QStringLiteral("保温杯"), QStringLiteral("茶叶罐")}));
        // addBand returns a null element, which tests false, when a data band has no dataset name.
        QVERIFY(!addBand(doc, context, ReportBandType::DetailData)); // a data band needs its dataset
    }

    void childBandFollowsItsParent()
    {
        DesignerDocument doc;
        const DesignerContext context = contractContext();
        const ReportElement master = addBand(doc, context, ReportBandType::MasterData, QStringLiteral("买家"));
        QVERIFY(!addBand(doc, context, ReportBandType::Child)); // no parent band
        const ReportElement child = addBand(doc, context, ReportBandType::Child, {}, master);
        // Renaming the child also rewrites the parent's link to it, read back through
        // childBandName.
        QVERIFY(doc.rename(child, QStringLiteral("child3")));
        QCOMPARE(master.childBandName(), QStringLiteral("child3"));
        const ReportElement logo = insertObject(doc, ObjectKind::Picture, inside(doc, child));
        QVERIFY(doc.rename(logo, QStringLiteral("logo")));

        // Prepares a fresh report on each call and lists the band names of the first page;
        // value(0) gives an empty page, and so an empty list, when nothing was prepared.
        auto bandNames = [&](bool logoPresent) {
            MemoryDataProvider data = orderData();
            // As the program's print does: no logo, no logo band.
            data.beforeObjectPrintHook = [logoPresent](ReportObjectPrint &o, ReportBandSwitches &bands) {
                // The hook runs for each object about to print; meeting logo when the logo is
                // meant to be absent, it switches child3 off for this run only.
                if (o.name == QLatin1String("logo") && !logoPresent)
                    bands.setBandVisible(QStringLiteral("child3"), false);
            };
            QStringList names;
            for (const PlacedBand &b : prepareReport(doc.reportTemplate(), data).pages.value(0).bands)
                names.append(b.name);
            return names;
        };
        QCOMPARE(bandNames(true), (QStringList{QStringLiteral("MasterData1"), QStringLiteral("child3")}));
        QCOMPARE(bandNames(false), QStringList{QStringLiteral("MasterData1")});

        // Deleting the child band takes its objects and the parent's link.
        QVERIFY(DesignerEdits::removeElements(doc, {child}));
        QVERIFY(!doc.reportTemplate().findObject(QStringLiteral("logo")));
        QVERIFY(!master.node()->hasAttribute(QStringLiteral("Child")));
        doc.undoStack()->undo();
        QCOMPARE(master.childBandName(), QStringLiteral("child3"));
        QVERIFY(doc.reportTemplate().findObject(QStringLiteral("logo")));
    }

    void pictureFilesLoadAndSurviveASave()
    {
        QTemporaryDir dir;
        // The one red pixel makes the comparison after the round trip check pixel placement, not
        // only the fill colour.
        QImage image(16, 8, QImage::Format_ARGB32);
        image.fill(QColor(10, 200, 30));
        image.setPixelColor(3, 2, Qt::red);
        const QString png = dir.filePath(QStringLiteral("logo.png"));
        QVERIFY(writeFile(png, pngBytes(image)));

        DesignerDocument doc;
        const ReportElement picture = insertObject(doc, ObjectKind::Picture, doc.geometry().marginRect().topLeft());
        QImage loaded;
        QString error;
        // loadPictureFile reports failure through its return value and fills error, which QVERIFY2
        // prints on failure.
        QVERIFY2(loadPictureFile(png, &loaded, &error), qPrintable(error));
        QVERIFY(setPicture(doc, picture, loaded));
        // KeepAspectRatio is switched off so the reload can show that a False flag is saved.
        QVERIFY(setFlag(doc, {picture}, QStringLiteral("KeepAspectRatio"), false));
        const QString path = dir.filePath(QStringLiteral("t.fr3"));
        QVERIFY(doc.saveAs(path));
        DesignerDocument again;
        QVERIFY(again.open(path));
        const ReportElement back = again.reportTemplate().findObject(QStringLiteral("Picture1"));
        // Converting to ARGB32 makes the comparison independent of the format the stored picture
        // decodes to.
        QCOMPARE(back.picture().convertToFormat(QImage::Format_ARGB32), image);
        QCOMPARE(back.attribute(QStringLiteral("KeepAspectRatio")), QStringLiteral("False"));
        // Setting a null image clears the picture by removing the Picture.PropData attribute
        // entirely.
        QVERIFY(setPicture(again, back, {}));
        QVERIFY(!back.node()->hasAttribute(QStringLiteral("Picture.PropData")));

        const QString empty = dir.filePath(QStringLiteral("empty.png"));
        const QString text = dir.filePath(QStringLiteral("notes.png"));
        const QString big = dir.filePath(QStringLiteral("big.png"));
        QVERIFY(writeFile(empty, {}));
        QVERIFY(writeFile(text, "not a picture"));
        QVERIFY(writeFile(big, pngBytes(image)));
        // The big file starts as a valid PNG and is padded to one byte over MaxPictureBytes, so
        // only the size limit can reject it.
        QVERIFY(QFile::resize(big, MaxPictureBytes + 1));
        // Four rejections: zero bytes, bytes that are no image, a file over the limit, and a path
        // that does not exist; each must fail and leave an explanation in error.
        for (const QString &bad : {empty, text, big, dir.filePath(QStringLiteral("missing.png"))}) {
            error.clear();
            QVERIFY2(!loadPictureFile(bad, &loaded, &error), qPrintable(bad));
            QVERIFY(!error.isEmpty());
        }
    }

    void pageSetupReachesFileAndPdf()
    {
        QTemporaryDir dir;
        DesignerDocument doc;
        PageSetup s;
        s.widthMm = 230;
        s.heightMm = 127;
        s.landscape = true;
        // With all four margins at zero, the margin rectangle starts at the paper's corner.
        s.leftMm = s.topMm = s.rightMm = s.bottomMm = 0;
        QVERIFY(setPageSetup(doc, doc.page(), s));
        insertObject(doc, ObjectKind::Line, doc.geometry().marginRect().topLeft());
        const QString path = dir.filePath(QStringLiteral("t.fr3"));
        QVERIFY(doc.saveAs(path));
        ReportTemplate saved;
        QVERIFY(saved.load(path));
        const ReportElement page = saved.firstReportPage();
        QCOMPARE(page.attribute(QStringLiteral("PaperWidth")), QStringLiteral("230"));
        QCOMPARE(page.attribute(QStringLiteral("PaperHeight")), QStringLiteral("127"));
        // The 230 × 127 mm size is expected to store PaperSize 256, alongside the explicit
        // millimetre sizes.
        QCOMPARE(page.attribute(QStringLiteral("PaperSize")), QStringLiteral("256"));
        QCOMPARE(page.attribute(QStringLiteral("Orientation")), QStringLiteral("poLandscape"));
        QCOMPARE(page.attribute(QStringLiteral("LeftMargin")), QStringLiteral("0"));

        MemoryDataProvider data;
        const PreparedReport r = prepareReport(saved, data);
        // The prepared page takes its paper size and orientation straight from the saved template.
        QCOMPARE(r.pages.value(0).paperSizeMm, QSizeF(230, 127));
        QVERIFY(r.pages.value(0).landscape);
        const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
        QVERIFY(writeReportPdf(r, pdf));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // PDF page sizes are in points, 72 per inch: 230 mm gives 230 / 25.4 × 72 ≈ 652 and 127 mm
        // gives ≈ 360, checked within 1.5 points. Only the first MediaBox in the file is read.
        const QRegularExpressionMatch box =
            QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]")).match(QString::fromLatin1(f.readAll()));
        QVERIFY(box.hasMatch());
        QVERIFY(qAbs(box.captured(1).toDouble() - 230 / 25.4 * 72) < 1.5);
        QVERIFY(qAbs(box.captured(2).toDouble() - 127 / 25.4 * 72) < 1.5);

        // A preset comes back with its paper code; sizes beyond a sheet are refused.
        PageSetup a5;
        a5.widthMm = 148;
        a5.heightMm = 210;
        QVERIFY(setPageSetup(doc, doc.page(), a5));
        // 148 × 210 mm matches a preset and is stored as PaperSize 11.
        QCOMPARE(doc.page().attribute(QStringLiteral("PaperSize")), QStringLiteral("11"));
        a5.widthMm = 0;
        // A zero width is refused.
        QVERIFY(!setPageSetup(doc, doc.page(), a5));
    }

    void pagesAddAndNeverTheLastGoes()
    {
        DesignerDocument doc;
        const ReportElement first = doc.page();
        // The only page can never be removed.
        QVERIFY(!removePage(doc, first));
        // The new page is numbered after the first and becomes the page on show, at index 1.
        const ReportElement second = addPage(doc);
        QCOMPARE(second.name(), QStringLiteral("Page2"));
        QCOMPARE(doc.pageIndex(), 1);
        QCOMPARE(doc.pages().size(), 2);
        // With two pages the first may go; the second is then the last page and is refused in
        // turn.
        QVERIFY(removePage(doc, first));
        QCOMPARE(doc.pages(), QList<ReportElement>{second});
        QVERIFY(!removePage(doc, second));
        QImage back(4, 4, QImage::Format_RGB32);
        back.fill(Qt::white);
        // setFlag accepts a page as well as objects, here to switch off printing of the back
        // picture.
        QVERIFY(setBackPicture(doc, second, back));
        QVERIFY(!second.backPicture().isNull());
        QVERIFY(setFlag(doc, {second}, QStringLiteral("BackPicturePrintable"), false));
        QVERIFY(!second.backPicturePrintable());
    }

    void previewPrintsMarkNothing()
    {
        // The provider moves into the preview wrapper; seen keeps a raw pointer to it, valid only
        // while preview lives.
        auto inner = std::make_unique<MemoryDataProvider>(orderData());
        MemoryDataProvider *seen = inner.get();
        DesignerPreviewData preview(std::move(inner));
        DesignerDocument doc;
        const DesignerContext context = contractContext();
        const ReportElement master = addBand(doc, context, ReportBandType::MasterData, QStringLiteral("买家"));
        const ReportElement memo = insertObject(doc, ObjectKind::Text, inside(doc, master));
        QVERIFY(setText(doc, context, memo, fieldExpression(QStringLiteral("买家"), QStringLiteral("姓名"))));
        // Unsaved edits preview with the provider's data.
        QCOMPARE(placedTexts(prepareReport(doc.reportTemplate(), preview)), QStringList{QStringLiteral("张三")});
        // Telling the wrapper that the report printed must not reach the wrapped provider, so its
        // printed count stays 0.
        preview.reportPrinted();
        QCOMPARE(seen->printedCount, 0);
    }

    void barcodeBoundToAFieldPrintsTheOrderNumber()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("zbarimg (zbar-tools) or pdftoppm is not installed; scripts/setup-deps installs them");
        QTemporaryDir dir;
        DesignerDocument doc;
        const DesignerContext context = contractContext();
        const ReportElement master = addBand(doc, context, ReportBandType::MasterData, QStringLiteral("买家"));
        // The band is made 30 mm high so the inserted barcode, 15 mm high by default, fits inside
        // it.
        QVERIFY(doc.setFieldMm({master}, QStringLiteral("Height"), 30));
        const ReportElement barcode = insertObject(doc, ObjectKind::Barcode, inside(doc, master));
        QCOMPARE(barcode.name(), QStringLiteral("BarCode1"));
        QCOMPARE(barcode.attribute(QStringLiteral("BarType")), QStringLiteral("bcCode128"));
        QVERIFY(barcode.flag(QStringLiteral("ShowText"), false));
        // mmText formats millimetres with two decimals, hence 15.00.
        QCOMPARE(DesignerUnits::mmText(barcode.height()), QStringLiteral("15.00"));

        // The field comes from the text editor's picker; Code 128 is offered first.
        DesignerBarcodeEditor editor(&doc, context, barcode);
        // Code 128 is both the current type and the first entry in the type box.
        QCOMPARE(editor.barTypeBox()->currentData().toString(), QStringLiteral("bcCode128"));
        QCOMPARE(editor.barTypeBox()->itemData(0).toString(), QStringLiteral("bcCode128"));
        QTreeWidgetItem *buyer = editor.fieldTree()->topLevelItem(0);
        editor.fieldTree()->setCurrentItem(buyer->child(0)); // 订单号
        // pickField puts the picked field into the expression in angle brackets, unlike the square
        // brackets the text editor stores.
        editor.pickField();
        QCOMPARE(editor.expressionEdit()->text(), QStringLiteral("<买家.\"订单号\">"));
        const QByteArray before = doc.reportTemplate().toData();
        QVERIFY(editor.apply());
        QCOMPARE(barcode.attribute(QStringLiteral("Expression")), QStringLiteral("<买家.\"订单号\">"));
        // After applying, the template lists exactly one dataset, 买家 as pbuyer.
        QCOMPARE(doc.reportTemplate().datasetNames(),
                 (QList<std::pair<QString, QString>>{{QStringLiteral("pbuyer"), QStringLiteral("买家")}}));
        QVERIFY(!editor.apply()); // nothing left to change
        doc.undoStack()->undo();
        QCOMPARE(doc.reportTemplate().toData(), before);
        // Redo restores the new expression so the rest of the test works on it.
        doc.undoStack()->redo();

        // The canvas draws the print's bars (over sample data) where the barcode lies.
        DesignerCanvas canvas(&doc);
        // The image is three times the barcode's scene size, and the render maps the barcode's
        // rectangle onto the whole image, so the bars are enlarged for the scanner.
        QImage shown(doc.geometry().rectOf(barcode).size().toSize() * 3, QImage::Format_RGB32);
        shown.fill(Qt::white);
        {
            QPainter p(&shown);
            canvas.scene()->render(&p, QRectF(QPointF(0, 0), shown.size()), doc.geometry().rectOf(barcode));
        }
        const QString canvasPng = dir.filePath(QStringLiteral("canvas.png"));
        QVERIFY(shown.save(canvasPng));
        // The canvas bars decode to barcodeSample's value for Code 128, not to any field value.
        QCOMPARE(scanned(canvasPng), QStringList{barcodeSample(QStringLiteral("bcCode128"))});

        // Saved, opened again and printed to PDF, the bars carry the order's number.
        const QString path = dir.filePath(QStringLiteral("barcode.fr3"));
        QVERIFY(doc.saveAs(path));
        DesignerDocument reopened;
        QVERIFY(reopened.open(path));
        MemoryDataProvider data;
        // A 19-digit order number, which the scanner must read back unchanged after the save, the
        // reopen, the preparation and the rasterised PDF.
        data.datasets.insert(QStringLiteral("买家"), {row({{"订单号", "3912345678901234567"}})});
        const PreparedReport r = prepareReport(reopened.reportTemplate(), data);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        const QString png = printedPage(r, dir);
        QVERIFY(!png.isEmpty());
        QCOMPARE(scanned(png), QStringList{QStringLiteral("3912345678901234567")});
    }

    void everyOfferedBarcodeTypePrints()
    {
        // Every type the editor offers must encode its own sample; a failure is labelled with the
        // type's display label.
        for (const auto &[type, label] : barcodeTypes()) {
            QVERIFY2(encodeBarcode(type, barcodeSample(type)).ok, qPrintable(label));
            QCOMPARE(barcodeTypeName(type), type); // offered as the file format spells it
        }
    }

    // Each kind a template can name prints as its own symbology: what a scanner reads back from
    // the PDF or, where zbarimg reads no such symbology, the one handed to libzint. A kind the
    // engine cannot draw prints no bars and is named in the report's warning.
    void everyBarcodeKindPrintsAsItself()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("zbarimg (zbar-tools) or pdftoppm is not installed; scripts/setup-deps installs them");
        // One template spelling with sample data, the text zbarimg reports as type:data, and the
        // libzint symbology the spelling must map to; 0 means the engine has no symbology for it.
        struct Kind
        {
            const char *barType;
            const char *data;
            const char *read; // what zbarimg reads; nullptr: it cannot read the symbology
            int symbology;
        };
        // EAN and UPC data omit the check digit and the read text includes it: 12 digits go in for
        // EAN-13 and 13 are read back. Older and upper-case spellings must map like the current
        // ones.
        const Kind kinds[] = {
            {"bcCode128", "1280", "CODE-128:1280", BARCODE_CODE128},
            {"bcCode128A", "1281", "CODE-128:1281", BARCODE_CODE128},
            {"bcCode128B", "1282", "CODE-128:1282", BARCODE_CODE128B},
            {"bcCode128C", "1283", "CODE-128:1283", BARCODE_CODE128},
            {"bcCode39", "390", "CODE-39:390", BARCODE_CODE39},
            {"bcCode39Extended", "391", "CODE-39:391", BARCODE_EXCODE39},
            {"bcCode93", "930", "CODE-93:930", BARCODE_CODE93},
            {"bcCode93Extended", "931", "CODE-93:931", BARCODE_CODE93},
            {"bcCodeEAN13", "690123456789", "EAN-13:6901234567892", BARCODE_EANX},
            {"bcCodeEAN8", "1234567", "EAN-8:12345670", BARCODE_EANX},
            {"bcCodeUPC_A", "01234567890", "UPC-A:012345678905", BARCODE_UPCA},
            {"bcCodeUPC_E0", "123456", "UPC-E:01234565", BARCODE_UPCE},
            {"bcCodeUPC_E1", "123456", nullptr, BARCODE_UPCE},
            {"bcCodeUPC_Supp2", "12", "EAN-2:12", BARCODE_EANX},
            {"bcCodeUPC_Supp5", "12345", "EAN-5:12345", BARCODE_EANX},
            {"bcCodeEAN128", "(01)06901234567892", "CODE-128 GS1:0106901234567892", BARCODE_GS1_128},
            {"bcCodeEAN128A", "(10)A1", "CODE-128 GS1:10A1", BARCODE_GS1_128},
            {"bcCodeEAN128B", "(10)B1", "CODE-128 GS1:10B1", BARCODE_GS1_128},
            {"bcCodeEAN128C", "(10)C1", "CODE-128 GS1:10C1", BARCODE_GS1_128},
            {"bcCode_2_5_interleaved", "25000000", "I2/5:25000000", BARCODE_C25INTER},
            {"bcCode2_5_interleaved", "25000001", "I2/5:25000001", BARCODE_C25INTER}, // the older spelling
            {"BCCODE_2_5_INTERLEAVED", "25000002", "I2/5:25000002", BARCODE_C25INTER},
            {"bcCode_2_5_industrial", "25", nullptr, BARCODE_C25IND},
            {"bcCode2_5_industrial", "25", nullptr, BARCODE_C25IND},
            {"bcCode_2_5_matrix", "25", nullptr, BARCODE_C25STANDARD},
            {"bcCode2_5_matrix", "25", nullptr, BARCODE_C25STANDARD},
            {"bcCodeCodabar", "A250B", "Codabar:A250B", BARCODE_CODABAR},
            {"bcCodeMSI", "1", nullptr, BARCODE_MSI_PLESSEY},
            {"bcCodePostNet", "1", nullptr, BARCODE_POSTNET},
            {"bcCodeQR", "QR1", "QR-Code:QR1", BARCODE_QRCODE},
            {"bcCodePDF417", "1", nullptr, BARCODE_PDF417},
            {"bcCodeDataMatrix", "1", nullptr, BARCODE_DATAMATRIX},
            {"bcCodeAztec", "AZ1", nullptr, 0}, // no kind of the engine: no bars, a warning
        };
        QString objects;
        QStringList expected;
        int n = 0;
        // Every kind is checked for its symbology and whether it encodes; only the kinds zbarimg
        // can read, plus the unencodable Aztec, go onto the page.
        for (const Kind &k : kinds) {
            const QString type = QString::fromLatin1(k.barType);
            QVERIFY2(barcodeSymbology(type) == k.symbology, k.barType);
            QCOMPARE(encodeBarcode(type, QString::fromLatin1(k.data)).ok, k.symbology != 0);
            // Encodable kinds zbarimg cannot read are left off the page; their checks end with the
            // two above.
            if (!k.read && k.symbology)
                continue;
            // Each barcode is 40 high and sits 60 below the previous one. The first .arg
            // increments n before the second reads it, because a chained call's object is
            // evaluated before its argument in C++17, so BarCode1 sits at Top 10 and BarCode2 at
            // 70.
            objects += QStringLiteral("<TfrxBarCodeView Name=\"BarCode%1\" Left=\"10\" Top=\"%2\" Width=\"300\""
                                      " Height=\"40\" BarType=\"%3\" Text=\"%4\"/>\n")
                           .arg(++n)
                           .arg(10 + 60 * (n - 1))
                           .arg(type, QString::fromLatin1(k.data));
            // Aztec has no read text, so it puts a barcode on the page but adds nothing to the
            // expected scan.
            if (k.read)
                expected << QString::fromLatin1(k.read);
        }
        // libzint sees the same symbology for UPC-E of number systems 0 and 1: the bars differ.
        QVERIFY(encodeBarcode(QStringLiteral("bcCodeUPC_E1"), QStringLiteral("123456")).bars
                != encodeBarcode(QStringLiteral("bcCodeUPC_E0"), QStringLiteral("123456")).bars);

        // A band height of 60 × n + 20 leaves room below the last barcode, which ends at 10 + 60 ×
        // (n − 1) + 40 = 60 × n − 10; the 500 mm page holds the whole band.
        const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"4.0\">"
                                           "<Datasets><item DataSet=\"pbuyer\" DataSetName=\"买家\"/></Datasets>"
                                           "<TfrxDataPage Name=\"Data\" Height=\"1000\" Width=\"1000\"/>"
                                           "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"500\">"
                                           "<TfrxMasterData Name=\"MasterData1\" Top=\"20\" Width=\"700\" Height=\"%1\""
                                           " DataSet=\"pbuyer\" DataSetName=\"买家\">%2</TfrxMasterData>"
                                           "</TfrxReportPage></TfrxReport>")
                                .arg(60 * n + 20)
                                .arg(objects);
        ReportTemplate tpl;
        QString error;
        QVERIFY2(tpl.loadFromData(xml.toUtf8(), &error), qPrintable(error));
        MemoryDataProvider data;
        data.datasets.insert(QStringLiteral("买家"), {row({{"订单号", "1"}})});
        const PreparedReport r = prepareReport(tpl, data);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // Aztec comes last in the table, so its object is BarCode n, and it is the only kind named
        // in the single warning.
        QCOMPARE(r.warnings, QStringList{QStringLiteral("以下条码的类型无法打印，未打印条码：BarCode%1（bcCodeAztec）").arg(n)});

        QTemporaryDir dir;
        const QString png = printedPage(r, dir);
        QVERIFY(!png.isEmpty());
        QProcess scan;
        // --xml reports each symbol's type, attributes and data; the -S options enable the UPC-A,
        // UPC-E, EAN-2 and EAN-5 decoders that the expected list relies on.
        scan.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--xml"), QStringLiteral("-Supca.enable"),
                                               QStringLiteral("-Supce.enable"), QStringLiteral("-Sean2.enable"),
                                               QStringLiteral("-Sean5.enable"), png});
        QVERIFY(scan.waitForFinished(60000));
        // Captures the type, the remaining attributes (searched for a GS1 modifier) and the CDATA
        // data; the lazy .*? stops at the first ]]>, so each symbol is matched on its own.
        static const QRegularExpression symbol(
            QStringLiteral("<symbol type='([^']+)'([^>]*)><data><!\\[CDATA\\[(.*?)\\]\\]></data>"));
        QStringList read;
        for (auto it = symbol.globalMatch(QString::fromUtf8(scan.readAllStandardOutput())); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const bool gs1 = m.captured(2).contains(QStringLiteral("modifiers='GS1'"));
            // Rebuilds the expected form: type, an optional " GS1", a colon, then the data; a GS1
            // Code 128, for example, becomes CODE-128 GS1:0106901234567892.
            read << m.captured(1) + (gs1 ? QStringLiteral(" GS1") : QString()) + QLatin1Char(':') + m.captured(3);
        }
        // Both lists are sorted because zbarimg reports symbols in the order it finds them, not in
        // placement order.
        read.sort();
        expected.sort();
        QCOMPARE(read.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n'))); // a failure shows both lists
    }

    // An older spelling opens as its kind; the editor writes the file format's spelling back.
    void barcodeEditorWritesTheFormatsSpelling()
    {
        BarcodeTemplate opened;
        QVERIFY(opened.ok);
        ReportElement barcode = opened.doc.reportTemplate().findObject(QStringLiteral("BarCode1"));
        // setAttribute changes the element directly, outside the undo stack, as though the file
        // had been written with the older spelling.
        barcode.setAttribute(QStringLiteral("BarType"), QStringLiteral("bcCode2_5_interleaved"));
        DesignerBarcodeEditor editor(&opened.doc, contractContext(), barcode);
        QCOMPARE(editor.barTypeBox()->currentText(), QStringLiteral("交叉25码"));
        // The older spelling selects the same entry as bcCode_2_5_interleaved, so the box holds
        // exactly the offered types.
        QCOMPARE(editor.barTypeBox()->count(), int(barcodeTypes().size())); // no entry of its own
        // Apply succeeds because replacing the stored spelling with the current one is itself a
        // change.
        QVERIFY(editor.apply());
        QCOMPARE(barcode.attribute(QStringLiteral("BarType")), QStringLiteral("bcCode_2_5_interleaved"));

        // A kind the engine does not know stays as it is, offered under its own name.
        barcode.setAttribute(QStringLiteral("BarType"), QStringLiteral("bcCodeAztec"));
        DesignerBarcodeEditor other(&opened.doc, contractContext(), barcode);
        // An unknown kind appears as an extra entry whose data is its own spelling.
        QCOMPARE(other.barTypeBox()->currentData().toString(), QStringLiteral("bcCodeAztec"));
        // Nothing differs from the stored value, so apply returns false and the type is kept.
        QVERIFY(!other.apply());
        QCOMPARE(barcode.attribute(QStringLiteral("BarType")), QStringLiteral("bcCodeAztec"));
    }

    void propertyTableShowsFontColourAndMillimetres()
    {
        DesignerDocument doc;
        const ReportElement memo = insertObject(doc, ObjectKind::Text, doc.geometry().marginRect().topLeft());
        ChooserPrompts prompts;
        DesignerPropertyTable table(&doc, &prompts);
        doc.setSelection({memo});
        QTableWidget *grid = table.table();
        // The font's raw attributes read as one row.
        for (const char *raw : {"Font.Height", "Font.Style", "Font.Name"})
            QCOMPARE(table.rowOf(QString::fromLatin1(raw)), -1);
        QVERIFY(table.rowOf(DesignerPropertyTable::FontRow) >= 0);
        auto *fontButton = grid->findChild<QPushButton *>(QStringLiteral("fontButton"));
        QVERIFY(fontButton);
        // The button label joins family and points; Font.Height -13 reads as 10 pt.
        QCOMPARE(fontButton->text(), QStringLiteral("宋体 10 pt"));

        struct FontCase
        {
            const char *family; // empty: as offered
            double points;
            bool bold, italic, underline;
            const char *height, *style, *name, *shown;
        };
        // Font.Style adds up bits: bold with italic gives 3 and underline alone gives 4; 12 pt is
        // stored as -16 and 9 pt as -12.
        const FontCase cases[] = {
            {"", 12, true, true, false, "-16", "3", "宋体", "宋体 12 pt 粗体 斜体"},
            {"", 9, false, false, true, "-12", "4", "宋体", "宋体 9 pt 下划线"},
            {"Noto Sans CJK SC", 9, false, false, true, "-12", "4", "Noto Sans CJK SC", "Noto Sans CJK SC 9 pt 下划线"},
        };
        for (const FontCase &c : cases) {
            // The scripted chooser starts from the font it is handed, so an empty family keeps the
            // memo's current family.
            prompts.font = [&c](QFont f) -> std::optional<QFont> {
                if (*c.family)
                    f.setFamily(QString::fromUtf8(c.family));
                f.setPointSizeF(c.points);
                f.setBold(c.bold);
                f.setItalic(c.italic);
                f.setUnderline(c.underline);
                return f;
            };
            // Clicking the button opens the chooser through the prompts and writes its answer to
            // the memo.
            fontButton->click();
            QCOMPARE(memo.attribute(QStringLiteral("Font.Height")), QString::fromLatin1(c.height));
            QCOMPARE(memo.attribute(QStringLiteral("Font.Style")), QString::fromLatin1(c.style));
            QCOMPARE(memo.attribute(QStringLiteral("Font.Name")), QString::fromUtf8(c.name));
            QCOMPARE(fontButton->text(), QString::fromUtf8(c.shown));
        }
        // A cancelled chooser changes nothing; one undo step takes a choice back.
        const QByteArray chosen = doc.reportTemplate().toData();
        prompts.font = [](const QFont &) { return std::nullopt; };
        // chooseFont returns false when the chooser is cancelled, and the template bytes stay
        // identical.
        QVERIFY(!table.chooseFont());
        QCOMPARE(doc.reportTemplate().toData(), chosen);
        // Undo takes back only the last choice, the third case's family change, so the name
        // returns to 宋体 while the second case's underline stays.
        doc.undoStack()->undo();
        QCOMPARE(memo.attribute(QStringLiteral("Font.Name")), QStringLiteral("宋体"));

        // The real chooser holds whole points: a text at 8.5 pt comes back at 9 when the seller
        // only looked, and stays as it was; a size the seller did pick is taken.
        QVERIFY(doc.changeAttributes({{memo, QStringLiteral("Font.Height"), QStringLiteral("-11")}}, QStringLiteral("x")));
        QCOMPARE(fontButton->text(), QStringLiteral("宋体 8.5 pt 下划线"));
        const QByteArray looked = doc.reportTemplate().toData();
        // Answering 9 pt counts as only looking, so nothing changes and the call returns false;
        // answering 10 pt is a real pick, written as -13, and returns true.
        for (const int points : {9, 10}) {
            prompts.font = [points](QFont f) -> std::optional<QFont> {
                f.setPointSize(points);
                return f;
            };
            QCOMPARE(table.chooseFont(), points == 10);
        }
        QCOMPARE(memo.attribute(QStringLiteral("Font.Height")), QStringLiteral("-13"));
        doc.undoStack()->undo();
        // One undo from the 10 pt pick lands back on the 8.5 pt bytes, so the 9 pt answer left the
        // template untouched.
        QCOMPARE(doc.reportTemplate().toData(), looked);

        prompts.color = QColor(255, 0, 0);
        // Colour buttons are found by the object name color: plus the attribute; red is stored as
        // 255, as in the style test.
        grid->findChild<QPushButton *>(QStringLiteral("color:Font.Color"))->click();
        QCOMPARE(memo.attribute(QStringLiteral("Font.Color")), QStringLiteral("255"));
        QCOMPARE(memo.fontColor(), QColor(255, 0, 0));

        // Positions and sizes in millimetres; what is not one is refused.
        const int left = table.rowOf(QStringLiteral("Left"));
        // Position cells show millimetres through mmText rather than the stored units.
        QCOMPARE(grid->item(left, 1)->text(), DesignerUnits::mmText(memo.left()));
        // Editing the cell commits at once: 10 mm is stored as 10 / 25.4 × 96 = 37.7953 units, and
        // the cell is reformatted to 10.00.
        grid->item(left, 1)->setText(QStringLiteral("10"));
        QCOMPARE(memo.attribute(QStringLiteral("Left")), QStringLiteral("37.7953"));
        QCOMPARE(grid->item(left, 1)->text(), QStringLiteral("10.00"));
        // Text that is no number is refused with a single notice, and the cell goes back to the
        // current width, 25.00 mm.
        grid->item(table.rowOf(QStringLiteral("Width")), 1)->setText(QStringLiteral("宽"));
        QCOMPARE(prompts.notices.size(), 1);
        QCOMPARE(grid->item(table.rowOf(QStringLiteral("Width")), 1)->text(), QStringLiteral("25.00"));
    }

    void propertyTableEditsOneAttribute()
    {
        BarcodeTemplate opened;
        QVERIFY(opened.ok);
        DesignerDocument &doc = opened.doc;
        const ReportElement barcode = doc.reportTemplate().findObject(QStringLiteral("BarCode1"));
        // A local prompt object that only records the notice texts.
        struct Notices : DesignerPrompts
        {
            QStringList texts;
            void notice(QWidget *, const QString &text, const QString &) override { texts.append(text); }
            bool yesNo(QWidget *, const QString &, const QString &) override { return false; }
            QString openFileName(QWidget *, const QString &, const QString &) override { return {}; }
            QString saveFileName(QWidget *, const QString &, const QString &) override { return {}; }
        } notices;
        DesignerPropertyTable table(&doc, &notices);
        doc.setSelection({barcode});
        QTableWidget *grid = table.table();
        // Scans every row's label for Vendor, an attribute with no meaning to the designer; the
        // value column shows it exactly as stored.
        int row = -1;
        for (int i = 0; i < grid->rowCount(); ++i)
            if (grid->item(i, 0)->text() == QLatin1String("Vendor"))
                row = i;
        QVERIFY(row >= 0); // unknown attributes are shown
        QCOMPARE(grid->item(row, 1)->text(), QStringLiteral("kept"));
        const QByteArray before = doc.reportTemplate().toData();
        int zoomRow = -1;
        for (int i = 0; i < grid->rowCount(); ++i)
            if (grid->item(i, 0)->text() == QLatin1String("Zoom"))
                zoomRow = i;
        // Editing the Zoom cell writes only that attribute: the result must match the original
        // bytes with Zoom alone changed, loaded and edited separately.
        grid->item(zoomRow, 1)->setText(QStringLiteral("2"));
        ReportTemplate expected;
        QVERIFY(expected.loadFromData(before));
        expected.findObject(QStringLiteral("BarCode1")).setAttribute(QStringLiteral("Zoom"), QStringLiteral("2"));
        QCOMPARE(doc.reportTemplate().toData(), expected.toData());
        doc.undoStack()->undo();
        QCOMPARE(doc.reportTemplate().toData(), before);
        // A name in use elsewhere is refused.
        const int nameRow = 0;
        QCOMPARE(grid->item(nameRow, 0)->text(), QStringLiteral("Name"));
        // masterdata1 differs from the band's name MasterData1 only in case and is still refused:
        // the name stays, the cell shows it again, and one notice is given.
        grid->item(nameRow, 1)->setText(QStringLiteral("masterdata1"));
        QCOMPARE(barcode.name(), QStringLiteral("BarCode1"));
        QCOMPARE(grid->item(nameRow, 1)->text(), QStringLiteral("BarCode1"));
        QCOMPARE(notices.texts.size(), 1);
    }
};

// Creates the application object the widgets need and runs every slot; the moc include below
// supplies the Q_OBJECT code for a class defined in this .cpp file.
QTEST_MAIN(TestDesignerContent)
#include "tst_designercontent.moc"
