#include "report/ReportTemplate.h"

#include <QTemporaryDir>
#include <QtTest>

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
    QString out = QString(depth * 2, QLatin1Char(' ')) + QString::number(int(n.kind())) + QLatin1Char(' ')
                  + n.name() + QLatin1Char('|') + n.text();
    for (const auto &a : n.attributes())
        out += QLatin1Char(' ') + a.first + QLatin1Char('=') + a.second;
    out += QLatin1Char('\n');
    for (int i = 0; i < n.childCount(); ++i)
        out += dump(*n.child(i), depth + 1);
    return out;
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
        QVERIFY(before.contains(QStringLiteral("ShowMessage('x < y');\r\n")));
        QVERIFY(before.contains(QStringLiteral("kept as it was")));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.fr3"));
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
        memo1.setLiteralText(QStringLiteral("张三 [not an expression]"));
        memo1.setRect(QRectF(1, 2, 3, 4.5));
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
        QCOMPARE(again.report().attribute(QStringLiteral("OnStartReport")),
                 QStringLiteral("frxReportOnStartReport"));
        QVERIFY(again.findObject(QStringLiteral("Cross1")));
        QCOMPARE(again.findObject(QStringLiteral("Cross1")).kind(), ReportElementKind::Other);
    }

    void lookups()
    {
        ReportTemplate t;
        QVERIFY(t.loadFromData(foreignTemplate));
        QCOMPARE(t.reportPages().size(), 1);
        QCOMPARE(t.firstReportPage().paperSizeMm(), QSizeF(230, 127));
        QVERIFY(!t.firstReportPage().backPicturePrintable());
        QCOMPARE(t.findObject(QStringLiteral("memo2")).text(), QStringLiteral("第一行\r\n第二行 & more"));
        QCOMPARE(t.findObject(QStringLiteral("memo1")).font().family(), QStringLiteral("Noto Serif CJK SC"));
        QCOMPARE(t.findObject(QStringLiteral("memo1")).font().pointSizeF(), 12.0);
        QVERIFY(t.findObject(QStringLiteral("memo1")).font().bold());
        QCOMPARE(t.findBand(QStringLiteral("child3")).bandType(), ReportBandType::Child);
        QVERIFY(!t.findBand(QStringLiteral("memo1")));
        QVERIFY(!t.findObject(QStringLiteral("memo9")));
        QCOMPARE(t.findBand(QStringLiteral("MasterData1")).dataSetName(), QStringLiteral("买家"));
        QCOMPARE(t.datasetNames().size(), 2);
        QVERIFY(t.backPicture().isNull());
    }

    void movesTextObjectsOfPageOne()
    {
        ReportTemplate t;
        QVERIFY(t.loadFromData(foreignTemplate));
        const int dx = ReportTemplate::mmToUnitsCeil(5);
        const int dy = ReportTemplate::mmToUnitsCeil(-3);
        QCOMPARE(dx, 19);
        QCOMPARE(dy, -11);
        t.moveTextObjects(dx, dy);
        QCOMPARE(t.findObject(QStringLiteral("memo1")).rect().topLeft(), QPointF(75.5906 + 19, 37.7953 - 11));
        QCOMPARE(t.findObject(QStringLiteral("memo3")).rect().topLeft(), QPointF(5.5 + 19, 6.25 - 11));
        // Pictures, other objects and bands stay.
        QCOMPARE(t.findObject(QStringLiteral("pic")).rect().topLeft(), QPointF(10, 10));
        QCOMPARE(t.findObject(QStringLiteral("Cross1")).rect().topLeft(), QPointF(1, 2));
        QCOMPARE(t.findBand(QStringLiteral("MasterData1")).top(), 18.89765);
    }

    void mmToUnits_data()
    {
        QTest::addColumn<double>("mm");
        QTest::addColumn<int>("units");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("2") << 2.0 << 8;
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
        QTest::newRow("external entity")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                          "<TfrxReport Name=\"&x;\"/>");
        QTest::newRow("internal entity")
            << QByteArray("<!DOCTYPE r [<!ENTITY a \"aaaa\">]><TfrxReport Name=\"&a;\"/>");
        QTest::newRow("not a report") << QByteArray("<html/>");
        QTest::newRow("broken") << QByteArray("<TfrxReport><TfrxReportPage></TfrxReport>");
        QTest::newRow("empty") << QByteArray();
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
        QVERIFY(t.isNull());
    }

    void pictureData()
    {
        QImage img(7, 5, QImage::Format_RGB32);
        img.fill(Qt::red);
        const QString hex = encodePictureData(img);
        QCOMPARE(decodePictureData(hex).size(), QSize(7, 5));
        // Other writers put a class name and a length word before the stream.
        QByteArray png = QByteArray::fromHex(hex.toLatin1()).mid(10);
        const QByteArray withLength = QByteArray("\x0BTJPEGImage", 11) + QByteArray("\x10\x00\x00\x00", 4) + png;
        QCOMPARE(decodePictureData(QString::fromLatin1(withLength.toHex())).size(), QSize(7, 5));
        QVERIFY(decodePictureData(QStringLiteral("0A54504E47496D616765")).isNull());
        QVERIFY(decodePictureData(QStringLiteral("zz")).isNull());
    }

    void defaultsForNewTemplates()
    {
        ReportTemplate t = ReportTemplate::createDefault();
        const ReportElement page = t.firstReportPage();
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
        QTest::newRow("宋体") << QStringLiteral("宋体") << QStringLiteral("Noto Serif CJK SC");
        QTest::newRow("SimSun") << QStringLiteral("SimSun") << QStringLiteral("Noto Serif CJK SC");
        QTest::newRow("黑体") << QStringLiteral("黑体") << QStringLiteral("Noto Sans CJK SC");
        QTest::newRow("SimHei") << QStringLiteral("SimHei") << QStringLiteral("Noto Sans CJK SC");
        QTest::newRow("微软雅黑") << QStringLiteral("微软雅黑") << QStringLiteral("Noto Sans CJK SC");
        QTest::newRow("Arial") << QStringLiteral("Arial") << QStringLiteral("Arial");
    }
    void fontSubstitution()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QCOMPARE(substituteFontFamily(name), family);
    }
};

QTEST_MAIN(TestTemplate)
#include "tst_template.moc"
