/*
 * Tests ReportTemplate, which reads .fr3 XML into a node tree, finds pages, bands and objects,
 * edits them, checks their numbers and limits, and writes the tree back. It also tests the helpers
 * it uses for pictures, fonts, bounded integers and the XmlBounds pre-scan. Most cases build XML
 * in memory from foreignTemplate or smallTemplate and load it with loadFromData. Round trips are
 * judged by comparing dump output of the two trees and the bytes of toData. Refusals are judged by
 * an error that begins with the offending object's name and a full-width colon. Inputs large
 * enough to cost real time or memory are loaded in a child process through runInChild.
 */
#include "../support/ChildRun.h"
#include "report/ReportStyle.h"
#include "report/ReportTemplate.h"
#include "report/XmlBounds.h"

#include <QBuffer>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// A template as another tool writes it: script text, events, unknown elements and attributes,
// a comment and CDATA, text with CR LF, entities in attribute values.
const char *foreignTemplate = R"XML(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<!-- written elsewhere -->
<TfrxReport Version="4.9.35" DotMatrixReport="False" IniFile="\Software\Reports" PreviewOptions.Buttons="4095" ScriptLanguage="PascalScript" ScriptText.Text="begin&#13;&#10;  ShowMessage('x &lt; y');&#13;&#10;end." OnStartReport="frxReportOnStartReport">
  <Datasets>
    <item DataSet="pbuyer" DataSetName="买家"/>
    <item DataSet="pseller" DataSetName="掌柜"/>
  </Datasets>
  <Variables>
    <item Name=" 分类"/>
    <item Name="清单列表" Value="''"/>
  </Variables>
  <TfrxDataPage Name="Data" Height="1000" Width="1000"/>
  <TfrxReportPage Name="Page1" PaperWidth="230" PaperHeight="127" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0" ColumnWidth="0" ColumnPositions.Text="" HGuides.Text="" VGuides.Text="" BackPicturePrintable="False">
    <TfrxMasterData Name="MasterData1" Height="400" Left="0" Top="18.89765" Width="869.29" ColumnWidth="0" ColumnGap="0" DataSet="pbuyer" DataSetName="买家" RowCount="0" OnBeforePrint="MasterData1OnBeforePrint">
      <TfrxMemoView Name="memo1" Left="75.5906" Top="37.7953" Width="120.94496" Height="22.67718" ShowHint="False" Font.Charset="134" Font.Color="0" Font.Height="-16" Font.Name="宋体" Font.Style="1" ParentFont="False" Text="[买家.&#34;姓名&#34;]"/>
      <TfrxMemoView Name="memo2" Left="75.5906" Top="64" Width="300" Height="60" Text="第一行&#13;&#10;第二行 &amp; more" HAlign="haCenter"/>
      <TfrxPictureView Name="pic" Left="10" Top="10" Width="40" Height="40" Picture.PropData="0A54504E47496D616765"/>
      <TfrxCrossView Name="Cross1" Left="1" Top="2" Width="3" Height="4" RowLevels="1"><Cells><item Value="x"/></Cells></TfrxCrossView>
    </TfrxMasterData>
    <TfrxChild Name="child3" Height="30" Top="450" Width="869.29" Visible="False"><![CDATA[kept as it was]]></TfrxChild>
    <TfrxMemoView Name="memo3" Left="5.5" Top="6.25" Width="50" Height="20" Text="on the page"/>
  </TfrxReportPage>
</TfrxReport>
)XML";

// Element tree as text, for comparing two trees in meaning.
QString dump(const ReportNode &n, int depth = 0)
{
    // One line per node: two spaces of indent per level, the kind as a number, the name, '|' and
    // the text, then every attribute in stored order. Two dumps therefore match only when content,
    // attribute order and nesting all match.
    QString out = QString(depth * 2, QLatin1Char(' ')) + QString::number(int(n.kind())) + QLatin1Char(' ')
                  + n.name() + QLatin1Char('|') + n.text();
    for (const auto &a : n.attributes())
        out += QLatin1Char(' ') + a.first + QLatin1Char('=') + a.second;
    out += QLatin1Char('\n');
    // Children follow the parent's line, depth first.
    for (int i = 0; i < n.childCount(); ++i)
        out += dump(*n.child(i), depth + 1);
    return out;
}

// A one-page template with a master band and a memo; the attributes given go onto the page, the
// band and the memo.
QByteArray smallTemplate(const QString &page = QString(),
                         const QString &band = QStringLiteral("Height=\"40\" DataSetName=\"买家\""),
                         const QString &memo = QStringLiteral("Width=\"100\" Height=\"20\""))
{
    // The three arguments fill the page, band and memo attributes in that order. A caller that
    // passes its own band string loses the default Height and DataSetName and must supply Height
    // itself, as numbersMustBeNumbers does.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport><TfrxReportPage Name=\"Page1\" %1>"
                          "<TfrxMasterData Name=\"MasterData1\" Width=\"500\" %2>"
                          "<TfrxMemoView Name=\"memo1\" Text=\"x\" %3/>"
                          "</TfrxMasterData></TfrxReportPage></TfrxReport>")
        .arg(page, band, memo)
        .toUtf8();
}

} // namespace

class TestTemplate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTripKeepsEverything()
    {
        ReportTemplate t;
        QString error;
        QVERIFY2(t.loadFromData(foreignTemplate, &error), qPrintable(error));
        const QString before = dump(*t.document());
        // The character references in ScriptText.Text are decoded on load: &lt; becomes < and
        // &#13;&#10; becomes CR LF.
        QVERIFY(before.contains(QStringLiteral("ShowMessage('x < y');\r\n")));
        // The CDATA inside child3 is kept as node text.
        QVERIFY(before.contains(QStringLiteral("kept as it was")));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.fr3"));
        // Saving to a file and loading it back must give an identical tree, and toData of both
        // must agree byte for byte.
        QVERIFY2(t.save(path, &error), qPrintable(error));
        ReportTemplate again;
        QVERIFY2(again.load(path, &error), qPrintable(error));
        QCOMPARE(dump(*again.document()), before);
        // A second save writes the same bytes.
        QCOMPARE(again.toData(), t.toData());
    }

    void editsKeepUnknownContent()
    {
        ReportTemplate t;
        QVERIFY(t.loadFromData(foreignTemplate));
        ReportElement memo1 = t.findObject(QStringLiteral("memo1"));
        QVERIFY(memo1);
        // setLiteralText stores the brackets as plain text, which shows after the reload as
        // allowExpressions() being false.
        memo1.setLiteralText(QStringLiteral("张三 [not an expression]"));
        // The new rectangle survives the reload. ShowHint is kept, and Left stays second, right
        // after Name.
        memo1.setRect(QRectF(1, 2, 3, 4.5));
        // The band's Visible="False" becomes true and must be written back that way.
        t.findBand(QStringLiteral("child3")).setVisible(true);

        ReportTemplate again;
        QVERIFY(again.loadFromData(t.toData()));
        ReportElement m = again.findObject(QStringLiteral("memo1"));
        QCOMPARE(m.text(), QStringLiteral("张三 [not an expression]"));
        QVERIFY(!m.allowExpressions());
        QCOMPARE(m.rect(), QRectF(1, 2, 3, 4.5));
        QCOMPARE(m.attribute(QStringLiteral("ShowHint")), QStringLiteral("False"));
        // The attribute keeps its place among the others.
        QCOMPARE(m.node()->attributes().at(1).first, QStringLiteral("Left"));
        QVERIFY(again.findBand(QStringLiteral("child3")).visible());
        // Report-level event names are kept even though nothing here runs them.
        QCOMPARE(again.report().attribute(QStringLiteral("OnStartReport")),
                 QStringLiteral("frxReportOnStartReport"));
        QVERIFY(again.findObject(QStringLiteral("Cross1")));
        // An element type the code does not model loads as kind Other and is still found by name.
        QCOMPARE(again.findObject(QStringLiteral("Cross1")).kind(), ReportElementKind::Other);
    }

    void lookups()
    {
        ReportTemplate t;
        QVERIFY(t.loadFromData(foreignTemplate));
        QCOMPARE(t.reportPages().size(), 1);
        // PaperWidth and PaperHeight are read as millimetres: 230 × 127.
        QCOMPARE(t.firstReportPage().paperSizeMm(), QSizeF(230, 127));
        QVERIFY(!t.firstReportPage().backPicturePrintable());
        // Entities in the attribute decode to CR LF and &; text() gives the template text
        // unevaluated.
        QCOMPARE(t.findObject(QStringLiteral("memo2")).text(), QStringLiteral("第一行\r\n第二行 & more"));
        // 宋体 is replaced by its substitute family. Font.Height -16 gives 12 pt (16 × 0.75), and
        // Font.Style 1 sets bold.
        QCOMPARE(t.findObject(QStringLiteral("memo1")).font().family(), QStringLiteral("Noto Serif CJK SC"));
        QCOMPARE(t.findObject(QStringLiteral("memo1")).font().pointSizeF(), 12.0);
        QVERIFY(t.findObject(QStringLiteral("memo1")).font().bold());
        QCOMPARE(t.findBand(QStringLiteral("child3")).bandType(), ReportBandType::Child);
        // Lookups are typed: asking findBand for an object's name, or asking for a name absent
        // from the template, gives a null element.
        QVERIFY(!t.findBand(QStringLiteral("memo1")));
        QVERIFY(!t.findObject(QStringLiteral("memo9")));
        QCOMPARE(t.findBand(QStringLiteral("MasterData1")).dataSetName(), QStringLiteral("买家"));
        // The two names come from the Datasets list.
        QCOMPARE(t.datasetNames().size(), 2);
        // The page has no BackPicture.PropData, so the back picture is null.
        QVERIFY(t.backPicture().isNull());
    }

    void movesTextObjectsOfPageOne()
    {
        ReportTemplate t;
        QVERIFY(t.loadFromData(foreignTemplate));
        // mmToUnitsCeil converts at 96 units per inch, about 3.7795 per millimetre, rounding up.
        // So 5 mm is 18.90 and becomes 19; −3 mm is −11.34 and becomes −11.
        const int dx = ReportTemplate::mmToUnitsCeil(5);
        const int dy = ReportTemplate::mmToUnitsCeil(-3);
        QCOMPARE(dx, 19);
        QCOMPARE(dy, -11);
        // The offset applies to text objects on the first report page, whether inside a band
        // (memo1) or directly on the page (memo3).
        t.moveTextObjects(dx, dy);
        QCOMPARE(t.findObject(QStringLiteral("memo1")).rect().topLeft(), QPointF(75.5906 + 19, 37.7953 - 11));
        QCOMPARE(t.findObject(QStringLiteral("memo3")).rect().topLeft(), QPointF(5.5 + 19, 6.25 - 11));
        // Pictures, other objects and bands stay.
        QCOMPARE(t.findObject(QStringLiteral("pic")).rect().topLeft(), QPointF(10, 10));
        QCOMPARE(t.findObject(QStringLiteral("Cross1")).rect().topLeft(), QPointF(1, 2));
        // The band's top is unchanged: bands are not shifted.
        QCOMPARE(t.findBand(QStringLiteral("MasterData1")).top(), 18.89765);
    }

    void mmToUnits_data()
    {
        QTest::addColumn<double>("mm");
        QTest::addColumn<int>("units");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("2") << 2.0 << 8;
        // Rounding is toward positive infinity, not away from zero: 2 mm (7.56) gives 8, but −2 mm
        // (−7.56) gives −7.
        QTest::newRow("-2") << -2.0 << -7;
        QTest::newRow("5") << 5.0 << 19;
        QTest::newRow("-3") << -3.0 << -11;
    }
    void mmToUnits()
    {
        QFETCH(double, mm);
        QFETCH(int, units);
        QCOMPARE(ReportTemplate::mmToUnitsCeil(mm), units);
    }

    void rejectsBadFiles_data()
    {
        QTest::addColumn<QByteArray>("data");
        // A document type declaration is refused whatever its entities contain, before any entity
        // is expanded.
        QTest::newRow("external entity")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                          "<TfrxReport Name=\"&x;\"/>");
        QTest::newRow("internal entity")
            << QByteArray("<!DOCTYPE r [<!ENTITY a \"aaaa\">]><TfrxReport Name=\"&a;\"/>");
        // A well-formed document whose root is not TfrxReport is not a template.
        QTest::newRow("not a report") << QByteArray("<html/>");
        // The page element is never closed, so the XML is malformed.
        QTest::newRow("broken") << QByteArray("<TfrxReport><TfrxReportPage></TfrxReport>");
        QTest::newRow("empty") << QByteArray();
        // MaxFileSize bytes of text plus the surrounding markup make a file just over the limit.
        QTest::newRow("too large")
            << (QByteArray("<TfrxReport Text=\"") + QByteArray(ReportTemplate::MaxFileSize, 'a') + "\"/>");
    }
    void rejectsBadFiles()
    {
        QFETCH(QByteArray, data);
        ReportTemplate t;
        QString error;
        QVERIFY(!t.loadFromData(data, &error));
        QVERIFY(!error.isEmpty());
        // A failed load leaves the template null, keeping no part of the document.
        QVERIFY(t.isNull());
    }

    void pictureData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QSize>("size"); // 0 x 0: no picture
        // A 7 × 5 red image saved in each format. Every readable row must decode to that size,
        // with red at (3, 2).
        QImage img(7, 5, QImage::Format_RGB32);
        img.fill(Qt::red);
        auto file = [&](const char *format) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            img.save(&buffer, format);
            return bytes;
        };
        // The length is the first four bytes of n as it lies in memory.
        auto le32 = [](qsizetype n) { return QByteArray(reinterpret_cast<const char *>(&n), 4); };
        // A graphic is a one-byte class-name length, the class name, an optional four-byte image
        // length (present here for the bitmap and JPEG classes) and then the image file.
        auto graphic = [&](const char *cls, const QByteArray &image, bool sized) {
            return char(qstrlen(cls)) + QByteArray(cls) + (sized ? le32(image.size()) : QByteArray()) + image;
        };
        // The designer's property stream: "Data", a value type, a length, then the graphic.
        auto wrapped = [&](const QByteArray &g) { return QByteArray("\x04" "Data" "\x0A", 6) + le32(g.size()) + g; };
        const QByteArray png = file("PNG"), bmp = file("BMP"), jpeg = file("JPEG");
        // The rows vary the wrapping: property stream plus graphic, graphic alone, and the bare
        // file. Each must yield the 7 × 5 picture.
        QTest::newRow("wrapped PNG") << wrapped(graphic("TPngImage", png, false)) << QSize(7, 5);
        QTest::newRow("wrapped BMP") << wrapped(graphic("TBitmap", bmp, true)) << QSize(7, 5);
        QTest::newRow("wrapped JPEG") << wrapped(graphic("TJPEGImage", jpeg, true)) << QSize(7, 5);
        QTest::newRow("wrapped PNG, older class name") << wrapped(graphic("TPNGObject", png, false)) << QSize(7, 5);
        QTest::newRow("unwrapped PNG") << graphic("TPngImage", png, false) << QSize(7, 5);
        QTest::newRow("unwrapped JPEG") << graphic("TJPEGImage", jpeg, true) << QSize(7, 5);
        QTest::newRow("bare PNG") << png << QSize(7, 5);
        // A length word beyond the data is not trusted.
        QTest::newRow("wrapper with a wrong length")
            << QByteArray("\x04" "Data" "\x0A\xFF\xFF\xFF\x7F", 10) + graphic("TPngImage", png, false) << QSize(7, 5);
        // A metafile class is not decoded, so no picture results.
        QTest::newRow("metafile") << wrapped(graphic("TMetafile", QByteArray("\x01\x00\x00\x00\x6C\x00", 6), false))
                                  << QSize(0, 0);
        // A class name with no image after it, and a wrapper of length zero, give no picture.
        QTest::newRow("class name only") << QByteArray("\x0ATPngImage") << QSize(0, 0);
        QTest::newRow("wrapper only") << QByteArray("\x04" "Data" "\x0A\x00\x00\x00\x00", 10) << QSize(0, 0);
    }
    void pictureData()
    {
        QFETCH(QByteArray, data);
        QFETCH(QSize, size);
        // The data is passed as upper-case hex, the form PropData takes in a template.
        const QString hex = QString::fromLatin1(data.toHex().toUpper());
        const QImage image = decodePictureData(hex);
        QCOMPARE(image.size(), size);
        // pictureDataLooksReadable must agree with decoding: true exactly when a picture came out.
        QCOMPARE(pictureDataLooksReadable(hex), !size.isEmpty());
        // A tolerance of 8 per channel leaves room for JPEG's lossy coding.
        if (!size.isEmpty())
            QVERIFY(qAbs(image.pixelColor(3, 2).red() - 255) < 8 && image.pixelColor(3, 2).green() < 8);
        // On a picture and as the page's form picture alike.
        ReportTemplate t;
        // %1 appears twice, so the same hex goes into the page's BackPicture.PropData and the
        // picture's Picture.PropData.
        QVERIFY(t.loadFromData(QStringLiteral("<TfrxReport><TfrxReportPage Name=\"P\" BackPicture.PropData=\"%1\">"
                                              "<TfrxPictureView Name=\"pic\" Width=\"40\" Height=\"40\" Picture.PropData=\"%1\"/>"
                                              "</TfrxReportPage></TfrxReport>")
                                   .arg(hex)
                                   .toUtf8()));
        QCOMPARE(t.findObject(QStringLiteral("pic")).picture().size(), size);
        QCOMPARE(t.backPicture().size(), size);
    }

    void picturesAreWrittenAsTheDesignerWritesThem()
    {
        QImage img(7, 5, QImage::Format_RGB32);
        img.fill(Qt::blue);
        // encodePictureData returns hex, which is turned back into bytes here to inspect the
        // layout.
        const QByteArray bytes = QByteArray::fromHex(encodePictureData(img).toLatin1());
        QVERIFY(bytes.startsWith(QByteArray("\x04" "Data" "\x0A", 6)));
        // Bytes 6 to 9 are a little-endian length: b6 + b7·256 + b8·65536 + b9·16777216.
        const quint32 length = quint32(uchar(bytes[6])) | quint32(uchar(bytes[7])) << 8 | quint32(uchar(bytes[8])) << 16
                               | quint32(uchar(bytes[9])) << 24;
        // The length covers everything after the 10-byte header made of the name length, "Data",
        // the type byte and the length itself.
        QCOMPARE(qsizetype(length), bytes.size() - 10);
        // The graphic starts with class-name length 9 and TPngImage, with no image length after
        // it, as for PNG in pictureData_data.
        QCOMPARE(bytes.mid(10, 10), QByteArray("\x09TPngImage"));
        // The original is converted to the decoded image's format before comparing, so only the
        // pixels are compared.
        QCOMPARE(decodePictureBytes(bytes), img.convertToFormat(decodePictureBytes(bytes).format()));
    }

    void defaultsForNewTemplates()
    {
        ReportTemplate t = ReportTemplate::createDefault();
        const ReportElement page = t.firstReportPage();
        // A new template is A4 portrait with 10 mm margins and 宋体 at 10 pt, and its bytes load
        // again.
        QCOMPARE(page.paperSizeMm(), QSizeF(210, 297));
        QVERIFY(!page.landscape());
        QCOMPARE(page.leftMarginMm(), 10.0);
        QCOMPARE(page.bottomMarginMm(), 10.0);
        QCOMPARE(page.attribute(QStringLiteral("Font.Name")), QStringLiteral("宋体"));
        QCOMPARE(page.font().pointSizeF(), 10.0);
        ReportTemplate copy;
        QVERIFY(copy.loadFromData(t.toData()));
    }

    void fontSubstitution_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        // Windows Chinese serif names map to Noto Serif CJK SC, and the sans and UI names map to
        // Noto Sans CJK SC. Office Latin fonts map to their metric-compatible open counterparts.
        QTest::newRow("宋体") << QStringLiteral("宋体") << QStringLiteral("Noto Serif CJK SC");
        QTest::newRow("SimSun") << QStringLiteral("SimSun") << QStringLiteral("Noto Serif CJK SC");
        QTest::newRow("黑体") << QStringLiteral("黑体") << QStringLiteral("Noto Sans CJK SC");
        QTest::newRow("SimHei") << QStringLiteral("SimHei") << QStringLiteral("Noto Sans CJK SC");
        QTest::newRow("微软雅黑") << QStringLiteral("微软雅黑") << QStringLiteral("Noto Sans CJK SC");
        QTest::newRow("Arial") << QStringLiteral("Arial") << QStringLiteral("Liberation Sans");
        QTest::newRow("Calibri") << QStringLiteral("Calibri") << QStringLiteral("Carlito");
        QTest::newRow("Cambria") << QStringLiteral("Cambria") << QStringLiteral("Caladea");
        // A name without a substitute is returned as given.
        QTest::newRow("Tahoma") << QStringLiteral("Tahoma") << QStringLiteral("Tahoma");
    }

    void fontComesFromTheParentWhenNotStored_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("band");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");
        // songti gives the page a name and a height of 12 pt; heiti gives the band a name and bold
        // but no size.
        const QString songti = QStringLiteral("Font.Name=\"宋体\" Font.Height=\"-16\"");
        const QString heiti = QStringLiteral("Font.Name=\"黑体\" Font.Style=\"1\"");
        // With nothing stored anywhere the font is Arial at 10 pt, not bold.
        QTest::newRow("none stored: the report's default") << QString() << QString() << QString()
                                                           << QStringLiteral("Arial") << 10.0 << false;
        QTest::newRow("the page's") << songti << QString() << QString() << QStringLiteral("宋体") << 12.0 << false;
        // Each font attribute is looked up on its own: the name and style come from the band, the
        // size from the page.
        QTest::newRow("the band's, its size the page's") << songti << heiti << QString() << QStringLiteral("黑体") << 12.0 << true;
        QTest::newRow("its own") << songti << heiti << QStringLiteral("Font.Name=\"Arial\" Font.Height=\"-13\" Font.Style=\"0\"")
                                 << QStringLiteral("Arial") << 10.0 << false;
        // Font.Size is read directly as points, so 9 gives 9 pt; everything else comes from the
        // band.
        QTest::newRow("its own size, the rest the band's") << songti << heiti << QStringLiteral("Font.Size=\"9\"")
                                                           << QStringLiteral("黑体") << 9.0 << true;
        // With ParentFont True the memo's own font attributes are ignored and everything comes
        // from the band and the page.
        QTest::newRow("ParentFont set: its own is not used")
            << songti << heiti << QStringLiteral("ParentFont=\"True\" Font.Name=\"Arial\" Font.Height=\"-20\"")
            << QStringLiteral("黑体") << 12.0 << true;
        // With ParentFont False the memo's own name is used, but size and style still come from
        // above because the memo stores none.
        QTest::newRow("ParentFont cleared") << songti << heiti << QStringLiteral("ParentFont=\"False\" Font.Name=\"Arial\"")
                                            << QStringLiteral("Arial") << 12.0 << true;
    }
    void fontComesFromTheParentWhenNotStored()
    {
        QFETCH(QString, page);
        QFETCH(QString, band);
        QFETCH(QString, memo);
        QFETCH(QString, name);
        QFETCH(double, points);
        QFETCH(bool, bold);
        ReportTemplate t;
        QString error;
        QVERIFY2(t.loadFromData(QStringLiteral("<TfrxReport><TfrxReportPage Name=\"Page1\" %1>"
                                               "<TfrxReportTitle Name=\"T\" Height=\"40\" Width=\"300\" %2>"
                                               "<TfrxMemoView Name=\"m\" Width=\"100\" Height=\"20\" Text=\"x\" %3/>"
                                               "</TfrxReportTitle></TfrxReportPage></TfrxReport>")
                                    .arg(page, band, memo)
                                    .toUtf8(),
                                &error),
                 qPrintable(error));
        const ReportElement m = t.findObject(QStringLiteral("m"));
        // fontAttribute returns the stored name before substitution; font() applies
        // substituteFontFamily to it.
        QCOMPARE(m.fontAttribute(QStringLiteral("Font.Name")), name);
        const QFont font = m.font();
        QCOMPARE(font.families().first(), substituteFontFamily(name));
        QCOMPARE(font.pointSizeF(), points);
        QCOMPARE(font.bold(), bold);
    }

    void olderWritersTextIsReadAndWrittenBack()
    {
        // Older writers store a text as Memo.Text: it is the text, and an edit goes back there.
        ReportTemplate t;
        QVERIFY(t.loadFromData(QByteArrayLiteral(
            "<TfrxReport><TfrxReportPage Name=\"Page1\"><TfrxReportTitle Name=\"T\" Height=\"40\" Width=\"300\">"
            "<TfrxMemoView Name=\"old\" Width=\"100\" Height=\"20\" Memo.Text=\"收件人&#13;&#10;[买家.&#34;姓名&#34;]\"/>"
            "<TfrxMemoView Name=\"both\" Width=\"100\" Height=\"20\" Text=\"新\" Memo.Text=\"旧\"/>"
            "</TfrxReportTitle></TfrxReportPage></TfrxReport>")));
        ReportElement old = t.findObject(QStringLiteral("old"));
        // Memo.Text is read when there is no Text, with its entities decoded.
        QCOMPARE(old.text(), QStringLiteral("收件人\r\n[买家.\"姓名\"]"));
        // When both are present, Text wins.
        QCOMPARE(t.findObject(QStringLiteral("both")).text(), QStringLiteral("新"));
        ReportTemplate same;
        QVERIFY(same.loadFromData(t.toData()));
        // Loading and saving an old-style template without edits changes nothing.
        QCOMPARE(same.toData(), t.toData());
        old.setText(QStringLiteral("发件人"));
        // The edit goes back into Memo.Text, and no Text attribute is added beside it.
        QVERIFY(!old.node()->hasAttribute(QStringLiteral("Text")));
        ReportTemplate again;
        QVERIFY(again.loadFromData(t.toData()));
        const ReportElement back = again.findObject(QStringLiteral("old"));
        QCOMPARE(back.attribute(QStringLiteral("Memo.Text")), QStringLiteral("发件人"));
        QCOMPARE(back.text(), QStringLiteral("发件人"));
    }
    void fontSubstitution()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QCOMPARE(substituteFontFamily(name), family);
    }

    void roundTripsExtraContent_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Default and prefixed namespaces, with prefixed elements and attributes, on the root and
        // on a page.
        QTest::newRow("namespaces") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport xmlns=\"urn:r\" xmlns:x=\"urn:x\" x:Mark=\"1\">\n"
            "  <x:Extra x:Kind=\"a\"/>\n  <TfrxReportPage Name=\"Page1\" xmlns:y=\"urn:y\" y:Note=\"n\"/>\n</TfrxReport>\n");
        QTest::newRow("comments") << QByteArray(
            "<?xml version=\"1.0\"?>\n<!-- before -->\n<TfrxReport>\n  <!-- inside -->\n"
            "  <TfrxReportPage Name=\"Page1\"><!--on the page--></TfrxReportPage>\n</TfrxReport>\n<!-- after -->\n");
        QTest::newRow("processing instructions") << QByteArray(
            "<?xml version=\"1.0\"?>\n<?designer zoom=\"2\"?>\n<TfrxReport>\n  <?keep this?>\n"
            "  <TfrxReportPage Name=\"Page1\"/>\n</TfrxReport>\n");
        // Tabs, whitespace-only text, an entity, a character reference followed by a raw newline,
        // and CDATA must all come back as written.
        QTest::newRow("text, CDATA and odd whitespace") << QByteArray(
            "<TfrxReport>\n\t\t<TfrxReportPage Name=\"Page1\">   </TfrxReportPage><Notes>a &amp; b&#13;\nc</Notes>"
            "<Code><![CDATA[if a < b then]]></Code>\n</TfrxReport>");
    }
    void roundTripsExtraContent()
    {
        QFETCH(QByteArray, data);
        ReportTemplate t;
        QString error;
        QVERIFY2(t.loadFromData(data, &error), qPrintable(error));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.fr3"));
        QVERIFY2(t.save(path, &error), qPrintable(error));
        ReportTemplate again;
        QVERIFY2(again.load(path, &error), qPrintable(error));
        // The tree read from the saved file must equal the one loaded from memory, and saving
        // again must give the same bytes.
        QCOMPARE(dump(*again.document()), dump(*t.document()));
        QCOMPARE(again.toData(), t.toData());
        // Whitespace is kept, not re-indented: the file does not grow beyond its new declaration.
        QVERIFY2(t.toData().size() <= data.size() + 40, t.toData().constData());
    }

    void numbersMustBeNumbers_data()
    {
        QTest::addColumn<QString>("where"); // page, band or memo
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("loads");
        // Eleven values that must not load wherever a number is read. They are words, non-finite
        // values, a thousands separator, hex, an empty value, an out-of-range 1e30, a bare sign, a
        // dangling exponent and more than one comma.
        const QStringList bad{QStringLiteral("abc"), QStringLiteral("NaN"), QStringLiteral("inf"), QStringLiteral("1.000,5"),
                              QStringLiteral("0x10"), QString(), QStringLiteral("1e30"), QStringLiteral("-"),
                              QStringLiteral("1e"), QStringLiteral("1,5,6"), QStringLiteral(",")};
        const QList<std::pair<QString, QString>> attributes{
            {QStringLiteral("memo"), QStringLiteral("Left")},       {QStringLiteral("memo"), QStringLiteral("Width")},
            {QStringLiteral("band"), QStringLiteral("Height")},     {QStringLiteral("memo"), QStringLiteral("Font.Height")},
            {QStringLiteral("memo"), QStringLiteral("Font.Style")}, {QStringLiteral("memo"), QStringLiteral("Frame.Typ")},
            {QStringLiteral("memo"), QStringLiteral("Frame.Width")}, {QStringLiteral("memo"), QStringLiteral("Rotation")},
            {QStringLiteral("memo"), QStringLiteral("GapX")},       {QStringLiteral("band"), QStringLiteral("RowCount")},
            {QStringLiteral("page"), QStringLiteral("PaperWidth")}, {QStringLiteral("page"), QStringLiteral("TopMargin")},
        };
        // 12 attributes × 11 values give 132 rows that must fail.
        for (const auto &[where, attribute] : attributes)
            for (const QString &value : bad)
                QTest::addRow("%s %s \"%s\"", qPrintable(where), qPrintable(attribute), qPrintable(value))
                    << where << attribute << value << false;
        // What template writers put there.
        for (const QString &value : {QStringLiteral("-13"), QStringLiteral("75.5906"), QStringLiteral("1E-5"), QStringLiteral("+3"),
                                     QStringLiteral("-13,5"), QStringLiteral("1,5E1")})
            QTest::addRow("memo Font.Height \"%s\"", qPrintable(value))
                << QStringLiteral("memo") << QStringLiteral("Font.Height") << value << true;
        QTest::newRow("band Height 1E2") << QStringLiteral("band") << QStringLiteral("Height") << QStringLiteral("1E2") << true;
        // Colours also accept $-prefixed hex and named colours, and lengths accept a comma as the
        // decimal mark.
        QTest::newRow("memo Font.Color $00FF00") << QStringLiteral("memo") << QStringLiteral("Font.Color")
                                                << QStringLiteral("$00FF00") << true;
        QTest::newRow("memo Frame.Color clNone") << QStringLiteral("memo") << QStringLiteral("Frame.Color")
                                                << QStringLiteral("clNone") << true;
        QTest::newRow("memo Width 718,1107") << QStringLiteral("memo") << QStringLiteral("Width")
                                             << QStringLiteral("718,1107") << true;
        QTest::newRow("page LeftMargin 5,29166666666667") << QStringLiteral("page") << QStringLiteral("LeftMargin")
                                                          << QStringLiteral("5,29166666666667") << true;
        // A colour is a whole number, so a decimal comma is refused there, and so is an 11-digit
        // value.
        QTest::newRow("memo Font.Color 1,5") << QStringLiteral("memo") << QStringLiteral("Font.Color")
                                            << QStringLiteral("1,5") << false;
        QTest::newRow("memo Color 99999999999") << QStringLiteral("memo") << QStringLiteral("Color")
                                               << QStringLiteral("99999999999") << false;
    }
    void numbersMustBeNumbers()
    {
        QFETCH(QString, where);
        QFETCH(QString, attribute);
        QFETCH(QString, value);
        QFETCH(bool, loads);
        // The value is escaped so that it appears in the attribute exactly as listed.
        const QString extra = QStringLiteral("%1=\"%2\"").arg(attribute, value.toHtmlEscaped());
        const QString band = where == QLatin1String("band") ? extra : QString();
        const QString memo = where == QLatin1String("memo") ? extra : QString();
        // When the tested attribute is the band's Height or the memo's Width, the default of that
        // name is left out, so no element carries an attribute twice. The band has no DataSetName
        // in these cases.
        const QByteArray data = smallTemplate(where == QLatin1String("page") ? extra : QString(),
                                              band.contains(QLatin1String("Height=")) ? band : band + QStringLiteral(" Height=\"40\""),
                                              memo.contains(QLatin1String("Width=")) ? memo : memo + QStringLiteral(" Width=\"100\""));
        ReportTemplate t;
        QString error;
        QCOMPARE(t.loadFromData(data, &error), loads);
        if (!loads) {
            // The message names the object and the attribute, so the template can be mended.
            const QString object = where == QLatin1String("page") ? QStringLiteral("Page1")
                                   : where == QLatin1String("band") ? QStringLiteral("MasterData1") : QStringLiteral("memo1");
            // The message starts with the object's name and a full-width colon, then names the
            // attribute.
            QVERIFY2(error.startsWith(object + QStringLiteral("：")) && error.contains(attribute), qPrintable(error));
        }
    }

    void commaDecimalsReadAsNumbers()
    {
        // As a designer under a comma-decimal locale saves a page and a memo.
        ReportTemplate t;
        QString error;
        // Comma decimals on the page, the band and the memo, including a negative memo height.
        QVERIFY2(t.loadFromData(smallTemplate(QStringLiteral("PaperWidth=\"210\" LeftMargin=\"5,29166666666667\""),
                                              QStringLiteral("Height=\"37,7953\" DataSetName=\"买家\""),
                                              QStringLiteral("Left=\"18,89765\" Width=\"718,1107\" Height=\"-0,5\"")),
                                &error),
                 qPrintable(error));
        const ReportElement memo = t.findObject(QStringLiteral("memo1"));
        QCOMPARE(memo.left(), 18.89765);
        QCOMPARE(memo.width(), 718.1107);
        QCOMPARE(memo.height(), -0.5);
        QCOMPARE(t.findBand(QStringLiteral("MasterData1")).height(), 37.7953);
        // LeftMargin is read in millimetres with all fourteen decimals.
        QCOMPARE(t.firstReportPage().leftMarginMm(), 5.29166666666667);
        // Untouched numbers are written back as they were read.
        QVERIFY(t.toData().contains("Width=\"718,1107\""));
    }

    void refusesRunawayTemplates_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error"); // empty: loads
        // 2000 mm is accepted as a paper side; 2001 and 0 are refused.
        QTest::newRow("paper of 2 m") << smallTemplate(QStringLiteral("PaperWidth=\"2000\" PaperHeight=\"2000\"")) << QString();
        QTest::newRow("paper beyond 2 m") << smallTemplate(QStringLiteral("PaperHeight=\"2001\"")) << QStringLiteral("Page1：PaperHeight");
        QTest::newRow("paper of 0") << smallTemplate(QStringLiteral("PaperWidth=\"0\"")) << QStringLiteral("Page1：PaperWidth");
        // Without a dataset RowCount is checked: 2147483647 is refused and 1000 loads. Beside a
        // dataset RowCount is not checked.
        QTest::newRow("rows without a dataset")
            << smallTemplate({}, QStringLiteral("Height=\"40\" RowCount=\"2147483647\"")) << QStringLiteral("MasterData1：RowCount");
        QTest::newRow("some rows without a dataset")
            << smallTemplate({}, QStringLiteral("Height=\"40\" RowCount=\"1000\"")) << QString();
        QTest::newRow("RowCount beside a dataset is not used")
            << smallTemplate({}, QStringLiteral("Height=\"40\" DataSetName=\"买家\" RowCount=\"5000\"")) << QString();
        // A visible data band of height 0 with a dataset is refused, unless it has nothing on it
        // and nothing under it.
        QTest::newRow("data band of height 0")
            << smallTemplate({}, QStringLiteral("Height=\"0\" DataSetName=\"买家\"")) << QStringLiteral("MasterData1：数据栏的高度");
        // A master band of height 0 followed by a detail band; %1 is the detail band's height and
        // %2 its visibility.
        const QString driving = QStringLiteral(
            "<TfrxReport><TfrxReportPage Name=\"Page1\">"
            "<TfrxMasterData Name=\"MasterData1\" Top=\"0\" Height=\"0\" Width=\"500\" DataSetName=\"买家\">"
            "<TfrxMemoView Name=\"a\" Width=\"100\" Height=\"20\" Text=\"a\"/></TfrxMasterData>"
            "<TfrxDetailData Name=\"DetailData1\" Top=\"20\" Height=\"%1\" Width=\"500\" DataSetName=\"产品\" Visible=\"%2\">"
            "<TfrxMemoView Name=\"b\" Width=\"100\" Height=\"20\" Text=\"b\"/></TfrxDetailData>"
            "</TfrxReportPage></TfrxReport>");
        // A visible detail band of height 20 under it makes the height-0 master acceptable. A
        // hidden one does not, and a detail band of height 0 is itself refused.
        QTest::newRow("data band of height 0 over a detail band")
            << driving.arg(QStringLiteral("20"), QStringLiteral("True")).toUtf8() << QString();
        QTest::newRow("data band of height 0 over a hidden detail band")
            << driving.arg(QStringLiteral("20"), QStringLiteral("False")).toUtf8() << QStringLiteral("MasterData1：数据栏的高度");
        QTest::newRow("detail band of height 0 under one")
            << driving.arg(QStringLiteral("0"), QStringLiteral("True")).toUtf8() << QStringLiteral("DetailData1：数据栏的高度");
        // A hidden band of height 0 is not checked.
        QTest::newRow("hidden data band of height 0")
            << smallTemplate({}, QStringLiteral("Height=\"0\" DataSetName=\"买家\" Visible=\"False\"")) << QString();
        // With nothing on it and nothing under it, a band of height 0 prints nothing for any row.
        const QString bare = QStringLiteral("<TfrxReport><TfrxReportPage Name=\"Page1\">"
                                            "<TfrxMasterData Name=\"MasterData1\" Height=\"0\" Width=\"500\" DataSetName=\"买家\" %1/>"
                                            "<TfrxChild Name=\"C\" Height=\"20\" Width=\"500\"/></TfrxReportPage></TfrxReport>");
        QTest::newRow("empty data band of height 0") << bare.arg(QString()).toUtf8() << QString();
        // Naming a child band counts as something under the band, so the same empty band is then
        // refused.
        QTest::newRow("data band of height 0 with a child band")
            << bare.arg(QStringLiteral("Child=\"C\"")).toUtf8() << QStringLiteral("MasterData1：数据栏的高度");
        // M names A as its child, A names B, and B names %3; an empty name ends the chain.
        const QString chain = QStringLiteral(
            "<TfrxReport><TfrxReportPage Name=\"Page1\">"
            "<TfrxMasterData Name=\"M\" Height=\"10\" Width=\"100\" Child=\"%1\"/>"
            "<TfrxChild Name=\"A\" Height=\"10\" Width=\"100\" Child=\"%2\"/>"
            "<TfrxChild Name=\"B\" Height=\"10\" Width=\"100\" Child=\"%3\"/></TfrxReportPage></TfrxReport>");
        QTest::newRow("child chain") << chain.arg(QStringLiteral("A"), QStringLiteral("B"), QString()).toUtf8() << QString();
        // The message starts with the first band of the loop and lists the path back to it: M → M,
        // or A → B → A.
        QTest::newRow("child names itself") << chain.arg(QStringLiteral("M"), QString(), QString()).toUtf8()
                                            << QStringLiteral("M：子栏循环引用（M → M）");
        QTest::newRow("child loop") << chain.arg(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")).toUtf8()
                                    << QStringLiteral("A：子栏循环引用（A → B → A）");
    }
    void refusesRunawayTemplates()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        ReportTemplate t;
        QString why;
        // Loading succeeds exactly when no error is expected. Since startsWith of an empty string
        // is always true, loadable rows only check the result.
        QCOMPARE(t.loadFromData(data, &why), error.isEmpty());
        QVERIFY2(why.startsWith(error), qPrintable(why));
    }

    void encodings_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error"); // empty: loads and reads 张三丰
        const QString body = QStringLiteral("<TfrxReport><TfrxReportPage Name=\"张三丰\"/></TfrxReport>");
        auto declared = [&](const char *encoding) {
            return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(QLatin1String(encoding)) + body;
        };
        auto gbk = [](const QString &text) {
            QStringEncoder encoder("GBK");
            return QByteArray(encoder.encode(text));
        };
        QTest::newRow("utf-8 as utf-8") << declared("utf-8").toUtf8() << QString();
        QTest::newRow("utf-8, undeclared") << body.toUtf8() << QString();
        // A UTF-8 byte order mark before the declaration is accepted.
        QTest::newRow("utf-8 with a byte order mark") << QByteArray("\xEF\xBB\xBF") + declared("utf-8").toUtf8() << QString();
        QTest::newRow("gbk as gbk") << gbk(declared("gbk")) << QString();
        // GBK bytes declared as GB2312 must still yield the page name.
        QTest::newRow("gbk as GB2312") << gbk(declared("GB2312")) << QString();
        // FF FE is the UTF-16 little-endian byte order mark, followed by the text's UTF-16 code
        // units.
        QTest::newRow("utf-16 with a byte order mark")
            << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(declared("utf-16").utf16()), declared("utf-16").size() * 2)
            << QString();
        // A declaration that contradicts UTF-8 content is refused, and the message names both.
        QTest::newRow("utf-8 declared as gbk") << declared("gbk").toUtf8() << QStringLiteral("声明的编码是“gbk”，内容却是 UTF-8");
        // Read as stray bytes in the sellers' code page (with a warning, see strayBytesReadInTheCodePage).
        QTest::newRow("gbk declared as utf-8") << gbk(declared("utf-8")) << QString();
        // Undeclared GBK bytes are not valid UTF-8 and are read in the code page.
        QTest::newRow("gbk, undeclared") << gbk(body) << QString();
        // An encoding name the reader does not know is refused, and the message quotes it.
        QTest::newRow("unknown encoding") << declared("klingon").toUtf8() << QStringLiteral("未知的编码“klingon”");
    }
    void encodings()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        ReportTemplate t;
        QString why;
        QCOMPARE(t.loadFromData(data, &why), error.isEmpty());
        // Every loadable row must read the page name written in body.
        if (error.isEmpty())
            QCOMPARE(t.firstReportPage().name(), QStringLiteral("张三丰"));
        else
            QVERIFY2(why.contains(error, Qt::CaseInsensitive), qPrintable(why));
    }

    void strayBytesReadInTheCodePage_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("printer"); // PrintOptions.Printer as read
        QTest::addColumn<QString>("warning"); // empty: none
        auto encode = [](const char *codec, const QString &text) {
            QStringEncoder encoder(codec);
            return QByteArray(encoder.encode(text));
        };
        // The texts that print are UTF-8; the printer name was saved in the Windows code page.
        auto file = [](const QByteArray &printer, const QByteArray &charset, const QByteArray &declaration) {
            // Only PrintOptions.Printer holds the row's bytes. The report name and the memo text
            // are UTF-8 and must stay as written.
            return declaration + "<TfrxReport PrintOptions.Printer=\"" + printer + "\" ReportOptions.Name=\"运单\">"
                   + "<TfrxReportPage Name=\"Page1\"><TfrxMemoView Name=\"memo1\" Width=\"100\" Height=\"20\" "
                   + "Font.Charset=\"" + charset + "\" Text=\"收件人：张三丰\"/></TfrxReportPage></TfrxReport>";
        };
        const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
        // Font.Charset 134 on the memo leads to GBK, and the warning names the attribute and the
        // code page used.
        QTest::newRow("GBK printer name") << file(encode("GBK", QStringLiteral("\\\\前台\\得力打印机")), "134", utf8)
                                          << QStringLiteral("\\\\前台\\得力打印机")
                                          << QStringLiteral("文件声明为 UTF-8，但 PrintOptions.Printer 中有不是 UTF-8 的字节，已按 GBK 读取");
        // "印" alone is a valid UTF-8 pair in GBK (D3 A1): the whole non-ASCII run goes to GBK.
        QTest::newRow("GBK run starting with a valid UTF-8 pair")
            << file(encode("GBK", QStringLiteral("HP 印打机")), "134", utf8) << QStringLiteral("HP 印打机")
            << QStringLiteral("PrintOptions.Printer");
        // The ASCII prefix is valid UTF-8, yet the GBK bytes after it still make the whole value
        // be read in the code page.
        QTest::newRow("ASCII start, GBK rest")
            << file("HP LaserJet " + encode("GBK", QStringLiteral("前台打印机")), "134", utf8)
            << QStringLiteral("HP LaserJet 前台打印机") << QStringLiteral("PrintOptions.Printer");
        // Charset 204 on the fonts selects windows-1251.
        QTest::newRow("Cyrillic fonts: windows-1251")
            << file(encode("windows-1251", QStringLiteral("Принтер")), "204", utf8) << QStringLiteral("Принтер")
            << QStringLiteral("已按 windows-1251 读取");
        // With only charset 0 and no declaration, the code page falls back to GBK.
        QTest::newRow("Western fonts only: the sellers' GBK")
            << file(encode("GBK", QStringLiteral("打印机")), "0", QByteArray()) << QStringLiteral("打印机")
            << QStringLiteral("已按 GBK 读取");
        // Valid UTF-8 throughout gives no warning.
        QTest::newRow("clean UTF-8") << file(QStringLiteral("打印机").toUtf8(), "134", utf8) << QStringLiteral("打印机")
                                     << QString();
    }
    void strayBytesReadInTheCodePage()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, printer);
        QFETCH(QString, warning);
        ReportTemplate t;
        QString error;
        QVERIFY2(t.loadFromData(data, &error), qPrintable(error));
        QCOMPARE(t.report().attribute(QStringLiteral("PrintOptions.Printer")), printer);
        // What prints stays as the file wrote it.
        QCOMPARE(t.findObject(QStringLiteral("memo1")).text(), QStringLiteral("收件人：张三丰"));
        QCOMPARE(t.report().attribute(QStringLiteral("ReportOptions.Name")), QStringLiteral("运单"));
        if (warning.isEmpty()) {
            QVERIFY(t.loadWarnings().isEmpty());
        } else {
            // One warning per file, for the one attribute that holds stray bytes.
            QCOMPARE(t.loadWarnings().size(), 1);
            QVERIFY2(t.loadWarnings().first().contains(warning), qPrintable(t.loadWarnings().first()));
        }
        // Saved, it is plain UTF-8 and loads without a warning.
        ReportTemplate again;
        // The saved data is UTF-8, so reloading it gives the same printer name and no warning.
        QVERIFY(again.loadFromData(t.toData()));
        QVERIFY(again.loadWarnings().isEmpty());
        QCOMPARE(again.report().attribute(QStringLiteral("PrintOptions.Printer")), printer);
    }

    void inheritedTemplateNamesItsParent_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");
        // An inherited root and a report with ParentReport both fail, and the message names the
        // parent file when there is one.
        QTest::newRow("inherited root") << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<inherited "
                                                      "ParentReport=\"waybill_base.fr3\"><TfrxReportPage Name=\"Page1\"/></inherited>")
                                        << QStringLiteral("这是继承模板，需要父模板“waybill_base.fr3”");
        QTest::newRow("report with a parent") << QByteArray("<TfrxReport ParentReport=\"base.fr3\"/>")
                                              << QStringLiteral("需要父模板“base.fr3”");
        QTest::newRow("inherited root without a parent") << QByteArray("<inherited/>") << QStringLiteral("这是继承模板");
    }
    void inheritedTemplateNamesItsParent()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        ReportTemplate t;
        QString why;
        QVERIFY(!t.loadFromData(data, &why));
        QVERIFY2(why.contains(error), qPrintable(why));
    }

    void manyAttributes()
    {
        // Hundreds of attributes on one object, looked up, changed and removed through the index.
        const int n = 999;
        // 999 A attributes plus Name make 1000 on one element, which loads, while the
        // 50,000-attribute case below is refused for going beyond 1000.
        QByteArray data("<TfrxReport><TfrxReportPage Name=\"Page1\"><TfrxMemoView Name=\"memo1\"");
        for (int i = 0; i < n; ++i)
            data += " A" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + '"';
        data += "/></TfrxReportPage></TfrxReport>";
        ReportTemplate t;
        QString error;
        QVERIFY2(t.loadFromData(data, &error), qPrintable(error));
        ReportElement memo = t.findObject(QStringLiteral("memo1"));
        QCOMPARE(memo.node()->attributes().size(), n + 1);
        QCOMPARE(memo.attribute(QStringLiteral("A0")), QStringLiteral("0"));
        QCOMPARE(memo.attribute(QStringLiteral("A998")), QStringLiteral("998"));
        // Removing A100 must not disturb lookups of the attributes after it.
        memo.node()->removeAttribute(QStringLiteral("A100"));
        // Setting an existing attribute changes it in place; a new one is appended at the end.
        memo.setAttribute(QStringLiteral("A998"), QStringLiteral("last"));
        memo.setAttribute(QStringLiteral("Z"), QStringLiteral("new"));
        QVERIFY(!memo.node()->hasAttribute(QStringLiteral("A100")));
        QCOMPARE(memo.attribute(QStringLiteral("A101")), QStringLiteral("101"));
        QCOMPARE(memo.attribute(QStringLiteral("A998")), QStringLiteral("last"));
        QCOMPARE(memo.node()->attributes().last().first, QStringLiteral("Z"));
        ReportTemplate again;
        QVERIFY(again.loadFromData(t.toData()));
        // The edited tree survives a save and reload unchanged.
        QCOMPARE(dump(*again.document()), dump(*t.document()));
    }

    // Small files that would make the XML reader take minutes or gigabytes are refused before it
    // builds anything; each is read in a child process, bounded in time and memory.
    void hostileFilesInBoundedTimeAndMemory_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error"); // empty: loads
        const QByteArray head = "<TfrxReport><TfrxReportPage Name=\"Page1\"><TfrxMemoView Name=\"memo1\"";
        const QByteArray tail = "/></TfrxReportPage></TfrxReport>";
        // 50,000 attributes on one memo, far beyond 1000.
        QByteArray attributes = head;
        for (int i = 0; i < 50000; ++i)
            attributes += " A" + QByteArray::number(i) + "=\"1\"";
        QTest::newRow("50,000 attributes on one object") << attributes + tail << QStringLiteral("一个元素的属性超过 1000 个");
        QByteArray comments = "<TfrxReport>";
        // Empty comments of 7 bytes each fill the file to just under MaxFileSize, so the file
        // passes the size check and is refused on node count.
        while (comments.size() < ReportTemplate::MaxFileSize - 64)
            comments += "<!---->";
        QTest::newRow("32 MB of comments") << comments + "</TfrxReport>" << QStringLiteral("超过 500000 个");
        // 5,000,000 open elements, never closed; the file is refused for its depth, not as
        // malformed.
        QTest::newRow("nested 5 million deep")
            << QByteArray("<TfrxReport>") + QByteArray("<a>").repeated(5000000) << QStringLiteral("元素嵌套超过 200 层");
        QByteArray objects = "<TfrxReport><TfrxReportPage Name=\"Page1\">";
        // Small memos with distinct names fill the file to just under the limit and exceed 500000
        // nodes.
        for (int i = 0; objects.size() < ReportTemplate::MaxFileSize - 256; ++i)
            objects += "<TfrxMemoView Name=\"m" + QByteArray::number(i) + "\" a=\"1\" b=\"2\" c=\"3\"/>";
        QTest::newRow("32 MB of small objects") << objects + "</TfrxReportPage></TfrxReport>"
                                                << QStringLiteral("超过 500000 个");
        // A single 30 MiB comment inside a valid template loads, so one long token alone is not
        // refused.
        QTest::newRow("one comment of 30 MB") << smallTemplate() + "<!--" + QByteArray(30 << 20, 'x') + "-->" << QString();
    }
    void hostileFilesInBoundedTimeAndMemory()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        // The lambda runs in the child, and its result, "loaded" or the error text, comes back as
        // the child's output.
        const ChildRun run = runInChild(
            [&] {
                ReportTemplate t;
                QString why;
                return t.loadFromData(data, &why) ? QByteArray("loaded") : why.toUtf8();
            },
            120000);
        // The child must finish within the given time and must not crash.
        QVERIFY(run.finished);
        QVERIFY(!run.crashed);
        const QString got = QString::fromUtf8(run.output);
        QVERIFY2(error.isEmpty() ? got == QLatin1String("loaded") : got.contains(error), qPrintable(got));
        // Where ChildRun can measure memory, peak growth must stay below 400 MiB (400 << 20
        // bytes).
        if (ChildRun::measuresMemory)
            QVERIFY2(run.peakGrowthBytes < 400LL << 20, qPrintable(QString::number(run.peakGrowthBytes >> 20)));
    }

    void xmlBounds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("problem");
        using P = XmlBounds::Problem;
        // With depth 3, 2 attributes, 6 nodes and 12-unit tokens: two levels, two attributes on a,
        // and four nodes (comment, a, b, CDATA) all fit.
        QTest::newRow("within") << QStringLiteral("<!-- c --><a x=\"1\" y='2'><b/><![CDATA[<c>]]></a>")
                                << int(P::None);
        // Four nested elements exceed depth 3.
        QTest::newRow("depth") << QStringLiteral("<a><b><c><d/></c></b></a>") << int(P::Depth);
        // Siblings close before the next one opens, so the depth never exceeds 3.
        QTest::newRow("closed elements free their depth") << QStringLiteral("<a><b></b><b/><b><c/></b></a>") << int(P::None);
        // Three attributes exceed the limit of 2.
        QTest::newRow("attributes") << QStringLiteral("<a x=\"1\" y=\"2\" z=\"3\"/>") << int(P::Attributes);
        // A > or /> inside a quoted value does not end the tag.
        QTest::newRow("quotes inside a value") << QStringLiteral("<a x=\"'>'\" y='\"/>\"'/>") << int(P::None);
        // a, two texts, a comment, a processing instruction and two more elements make 7 nodes,
        // one over 6.
        QTest::newRow("nodes") << QStringLiteral("<a>t<!--c--><?p?><b/>u<c/></a>") << int(P::Nodes);
        // 16 characters exceed the 12-unit limit, whether as text, a comment or an attribute
        // value.
        QTest::newRow("long text") << QStringLiteral("<a>0123456789abcdef</a>") << int(P::Token);
        QTest::newRow("long comment") << QStringLiteral("<a><!--0123456789abcdef--></a>") << int(P::Token);
        QTest::newRow("long value") << QStringLiteral("<a x=\"0123456789abcdef\"/>") << int(P::Token);
        // <b> inside CDATA or a comment is not an element, so neither depth nor node count grows.
        QTest::newRow("markup inside CDATA and comments is text")
            << QStringLiteral("<a><![CDATA[<b>]]><!--<b><b>--></a>") << int(P::None);
        // Any document type, with or without an internal subset, and any markup declaration met
        // later, counts as a Declaration problem.
        QTest::newRow("a document type with entities")
            << QStringLiteral("<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>") << int(P::Declaration);
        QTest::newRow("a document type without a subset") << QStringLiteral("<!DOCTYPE a SYSTEM \"a.dtd\"><a/>")
                                                          << int(P::Declaration);
        QTest::newRow("a declaration after the root") << QStringLiteral("<a><!ENTITY e \"x\"></a>") << int(P::Declaration);
    }
    // The counting itself, with bounds of depth 3, 2 attributes, 6 nodes and tokens of 12 units.
    void xmlBounds()
    {
        QFETCH(QString, text);
        QFETCH(int, problem);
        // The limits are given in the order depth, attributes, nodes, token length.
        const XmlBounds::Limits limits{3, 2, 6, 12};
        XmlBounds whole(limits);
        whole.feed(QStringView(text));
        // Fed byte by byte it counts the same.
        XmlBounds pieces(limits);
        const QByteArray bytes = text.toUtf8();
        // Each UTF-8 byte is fed alone, so characters and tokens split across calls must be
        // counted as in one call; the counter's state carries between feed calls.
        for (const char c : bytes)
            pieces.feed(QByteArrayView(&c, 1));
        QCOMPARE(int(whole.problem()), problem);
        QCOMPARE(int(pieces.problem()), problem);
        // errorText is empty exactly when there is no problem.
        QCOMPARE(whole.errorText().isEmpty(), problem == int(XmlBounds::Problem::None));
    }

    void savesOnlyWhatLoads_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("not a number") << QStringLiteral("Left") << QStringLiteral("abc") << QStringLiteral("memo1：Left");
        // U+0001 cannot be written in an XML file.
        QTest::newRow("control character") << QStringLiteral("Text") << QStringLiteral("a\u0001b")
                                           << QStringLiteral("XML 文件无法保存的字符");
        // U+5F20 takes 3 bytes in UTF-8, so MaxFileSize / 3 + 1 of them exceed MaxFileSize before
        // any markup is counted.
        QTest::newRow("too large") << QStringLiteral("Text") << QString(ReportTemplate::MaxFileSize / 3 + 1, QChar(0x5F20))
                                   << QStringLiteral("文件大于");
    }
    void savesOnlyWhatLoads()
    {
        QFETCH(QString, attribute);
        QFETCH(QString, value);
        QFETCH(QString, error);
        ReportTemplate t;
        QVERIFY(t.loadFromData(smallTemplate()));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.fr3"));
        // A first good save puts a known file on disk.
        QVERIFY(t.save(path));
        const QByteArray before = t.toData();
        t.findObject(QStringLiteral("memo1")).setAttribute(attribute, value);
        QString why;
        // save refuses what loading would refuse, and reports why.
        QVERIFY(!t.save(path, &why));
        QVERIFY2(why.contains(error), qPrintable(why));
        // The file on disk is the last one that was good.
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The refused save leaves the earlier file untouched.
        QCOMPARE(saved.readAll(), before);
    }

    void numbersWithoutOverflow_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<double>("value");
        // 6 attributes × 5 values make 30 rows, every value outside the 32-bit int range.
        for (const char *attribute : {"Font.Height", "Font.Size", "Font.Style", "Frame.Typ", "Frame.Width", "Rotation"})
            for (const double value : {1e30, -1e30, 2147483648.0, -2147483649.0, 1e300})
                QTest::addRow("%s %g", attribute, value) << QString::fromLatin1(attribute) << value;
    }
    void numbersWithoutOverflow()
    {
        // Values put in after loading (as the designer or a hook may) are read without overflow and
        // stop the report from being prepared, with the object named.
        QFETCH(QString, attribute);
        QFETCH(double, value);
        ReportTemplate t;
        QVERIFY(t.loadFromData(smallTemplate()));
        ReportElement memo = t.findObject(QStringLiteral("memo1"));
        // setNumber stores the value after loading, where the load-time checks no longer apply.
        memo.setNumber(attribute, value);
        const QFont font = memo.font();
        QVERIFY(font.pointSizeF() > 0 && font.pointSizeF() <= ReportLimits::MaxFontHeight);
        const ReportObjectStyle style = ReportObjectStyle::of(memo);
        QVERIFY(style.frameLines >= 0 && style.frameLines <= 15);
        QVERIFY(style.rotation >= 0 && style.rotation < 360);
        QVERIFY(std::isfinite(style.pen.widthF()));
        QString error;
        // check() still refuses the template, naming memo1 and the attribute.
        QVERIFY(!t.check(&error));
        QVERIFY2(error.startsWith(QStringLiteral("memo1：") + attribute), qPrintable(error));
        // Values that are not finite are not stored at all.
        memo.setNumber(QStringLiteral("Left"), std::nan(""));
        memo.setNumber(QStringLiteral("Top"), INFINITY);
        QVERIFY(!memo.node()->hasAttribute(QStringLiteral("Left")));
        QVERIFY(!memo.node()->hasAttribute(QStringLiteral("Top")));
        // boundedInt clamps to the range: 1e30 gives 5 and −1e30 gives −5.
        QCOMPARE(boundedInt(value, -5, 5), value > 0 ? 5 : -5);
        // NaN gives the lower bound.
        QCOMPARE(boundedInt(std::nan(""), -5, 5), -5);
    }
};

QTEST_MAIN(TestTemplate)
#include "tst_template.moc"
