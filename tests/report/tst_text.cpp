#include "report/ReportLayout.h"
#include "report/ReportPainter.h"
#include "report/ReportStyle.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

namespace {

// One text object on a page without margins, at the top left.
struct OneText
{
    ReportTemplate tpl;
    PreparedReport report;
    const PlacedItem *item = nullptr;

    explicit OneText(const QString &attributes, const QString &text)
    {
        const QString xml = QStringLiteral("<TfrxReport><TfrxReportPage Name=\"P\" PaperWidth=\"100\" PaperHeight=\"100\" "
                                           "LeftMargin=\"0\" TopMargin=\"0\"><TfrxReportTitle Name=\"T\" Height=\"300\" Width=\"378\">"
                                           "<TfrxMemoView Name=\"m\" %1/></TfrxReportTitle></TfrxReportPage></TfrxReport>")
                                .arg(attributes);
        if (!tpl.loadFromData(xml.toUtf8()))
            return;
        tpl.findObject(QStringLiteral("m")).setText(text);
        MemoryDataProvider provider;
        report = prepareReport(tpl, provider);
        if (report.pages.isEmpty())
            return;
        for (const PlacedItem &i : std::as_const(report.pages.first().items))
            if (i.name == QStringLiteral("m"))
                item = &i;
    }
    ReportTextLayout layout() const
    {
        const ReportTextStyle &style = item->style->text;
        return style.layout(item->text, style.textRect(item->rect));
    }
    QStringList lines() const
    {
        QStringList out;
        for (const ReportTextLine &l : layout().lines)
            out.append(l.text);
        return out;
    }
    QList<double> baselines() const
    {
        QList<double> out;
        for (const ReportTextLine &l : layout().lines)
            out.append(std::round(l.origin.y() * 100) / 100);
        return out;
    }
};

// Rows of the page image that hold ink between x0 and x1.
QList<int> inkedRows(const QImage &page, int x0, int x1)
{
    QList<int> rows;
    for (int y = 0; y < page.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (qGray(page.pixel(x, y)) < 160) {
                rows.append(y);
                break;
            }
    return rows;
}

} // namespace

class TestText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void songtiLinesWhereTheDesignerPutThem()
    {
        // 宋体 at 12 pt is 16 px to the em: ideographs a whole em wide, digits half an em, lines
        // 16 px apart plus the text's line spacing of 2. The room of 112 px (116 less the two
        // gaps of 2) takes seven ideographs; the box of 56 px holds three lines (1 + 3 x 18 + 1).
        const OneText t(QStringLiteral("Left=\"10\" Top=\"10\" Width=\"116\" Height=\"56\" Font.Name=\"宋体\" Font.Height=\"-16\""),
                        QStringLiteral("海南省昌江黎族自治县石碌镇人民北路12号"));
        QVERIFY(t.item);
        QCOMPARE(t.lines(), (QStringList{QStringLiteral("海南省昌江黎族"), QStringLiteral("自治县石碌镇人"),
                                         QStringLiteral("民北路12号")}));
        // Baselines at the top gap plus 宋体's ascent (220/256 em) and one line apart.
        QCOMPARE(t.baselines(), (QList<double>{24.75, 42.75, 60.75}));
        const ReportTextLayout layout = t.layout();
        QCOMPARE(layout.lineHeight, 18.0);
        QVERIFY(!layout.overflows);
        QCOMPARE(t.item->style->text.neededHeight(t.item->text, 116), 56.0);
        // On the page the third line is inked inside the box and nothing below it.
        const QImage page = renderReportPage(t.report.pages.first());
        const QList<int> rows = inkedRows(page, 12, 124);
        QVERIFY(!rows.isEmpty());
        QVERIFY2(rows.last() < 66 && rows.last() > 60 - 16, qPrintable(QString::number(rows.last())));
        QVERIFY(rows.first() >= 11);
    }

    void halfWidthCharactersInSongti()
    {
        // Eight narrow characters take four ems: exactly the room, so one line.
        const OneText fits(QStringLiteral("Width=\"68\" Height=\"20\" Font.Name=\"SimSun\" Font.Height=\"-16\""),
                           QStringLiteral("AB12cd34"));
        QCOMPARE(fits.lines(), QStringList(QStringLiteral("AB12cd34")));
        // Words break at blanks; a word longer than a line breaks between its characters.
        const OneText words(QStringLiteral("Width=\"68\" Height=\"80\" Font.Name=\"宋体\" Font.Height=\"-16\""),
                            QStringLiteral("SF 1234567890 顺丰"));
        QCOMPARE(words.lines(), (QStringList{QStringLiteral("SF"), QStringLiteral("12345678"), QStringLiteral("90 顺丰")}));
        // Line breaks in the text stay, empty lines too.
        const OneText breaks(QStringLiteral("Width=\"200\" Height=\"80\" Font.Name=\"宋体\" Font.Height=\"-16\""),
                             QStringLiteral("收件人\r\n\r\n电话"));
        QCOMPARE(breaks.lines(), (QStringList{QStringLiteral("收件人"), QString(), QStringLiteral("电话")}));
    }

    void linesBreakWhereUnicodeAllows_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // 宋体 at 16 px sets Cyrillic a whole em wide and blanks half an em: ten letters to a line of
        // 160 px, and the words stay whole.
        const QString songti = QStringLiteral("Width=\"164\" Height=\"200\" Font.Name=\"宋体\" Font.Height=\"-16\"");
        QTest::newRow("Cyrillic in 宋体") << songti << QStringLiteral("Директор разрешил выдачу товара")
                                        << QStringList{QStringLiteral("Директор"), QStringLiteral("разрешил"),
                                                       QStringLiteral("выдачу"), QStringLiteral("товара")};
        QTest::newRow("Greek in 宋体") << songti << QStringLiteral("Παραλήπτης Αθήνα")
                                     << QStringList{QStringLiteral("Παραλήπτης"), QStringLiteral("Αθήνα")};
        // Ideographs still break anywhere, also right before a Latin word and a full-width comma.
        QTest::newRow("ideographs and a word") << songti << QStringLiteral("收件人地址请写清楚Moscow，谢谢")
                                               << QStringList{QStringLiteral("收件人地址请写清楚"),
                                                              QStringLiteral("Moscow，谢谢")};
        // A word longer than a line still breaks between its letters.
        QTest::newRow("word longer than a line") << songti << QStringLiteral("Достопримечательность")
                                                 << QStringList{QStringLiteral("Достоприме"), QStringLiteral("чательност"),
                                                                QStringLiteral("ь")};
        // Arial at 10 pt: after a hyphen, never inside a number with a unit joined by a no-break space.
        const QString arial = QStringLiteral("Width=\"64\" Height=\"200\" Font.Name=\"Arial\"");
        QTest::newRow("after a hyphen") << arial << QStringLiteral("well-known goods")
                                        << QStringList{QStringLiteral("well-"), QStringLiteral("known"), QStringLiteral("goods")};
        QTest::newRow("no-break space") << arial << QStringLiteral("weight 100\u00A0kg")
                                        << QStringList{QStringLiteral("weight"), QStringLiteral("100\u00A0kg")};
    }
    void linesBreakWhereUnicodeAllows()
    {
        QFETCH(QString, attributes);
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        const OneText t(attributes, text);
        QVERIFY(t.item);
        QCOMPARE(t.lines(), lines);
    }

    void textWithoutFontPrintsInTheReportDefault()
    {
        // A text that stores no font, on a page and band that store none, is Arial 10 pt: the
        // label fits its box on one line as in Arial, where 宋体's half-em digits and letters would
        // push "No.: 12" onto a line of its own.
        const QString box = QStringLiteral("Width=\"88\" Height=\"40\"");
        const OneText plain(box, QStringLiteral("Table No.: 12"));
        const OneText arial(box + QStringLiteral(" Font.Name=\"Arial\" Font.Height=\"-13\""), QStringLiteral("Table No.: 12"));
        QVERIFY(plain.item && arial.item);
        QCOMPARE(plain.lines(), QStringList(QStringLiteral("Table No.: 12")));
        QCOMPARE(plain.baselines(), arial.baselines());
        QCOMPARE(renderReportPage(plain.report.pages.first()), renderReportPage(arial.report.pages.first()));
        const QFont font = plain.item->style->text.font;
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(font.pointSizeF(), 10.0);
        // Ideographs in it come from 宋体's stand-in, as Chinese systems link Arial to 宋体.
        QCOMPARE(font.families(), (QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Noto Serif CJK SC")}));
        QTextLayout chinese(QStringLiteral("收件人"), font);
        chinese.beginLayout();
        chinese.createLine();
        chinese.endLayout();
        const QList<QGlyphRun> runs = chinese.glyphRuns();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().rawFont().familyName(), QStringLiteral("Noto Serif CJK SC"));
    }

    void calibriIsDrawnInItsMetricTwin()
    {
        const OneText t(QStringLiteral("Width=\"300\" Height=\"40\" Font.Name=\"Calibri\" Font.Height=\"-16\""),
                        QStringLiteral("Invoice total"));
        QVERIFY(t.item);
        const QFont drawn = t.item->style->text.font;
        QCOMPARE(QFontInfo(drawn).family(), QStringLiteral("Carlito"));
        // Carlito has Calibri's advance widths: 12 pt "Invoice total" is 80.6 px as Calibri sets it,
        // where the wider fall-back face would take some 99.
        const double width = t.layout().lines.first().drawnWidth;
        QVERIFY2(qAbs(width - 80.6) < 0.5, qPrintable(QString::number(width)));
        QImage device(1, 1, QImage::Format_ARGB32);
        device.setDotsPerMeterX(3780);
        device.setDotsPerMeterY(3780);
        QFont fallback(QStringLiteral("DejaVu Sans"));
        fallback.setPointSizeF(12);
        QVERIFY(QFontMetricsF(fallback, &device).horizontalAdvance(QStringLiteral("Invoice total")) > width * 1.15);
        QVERIFY(t.report.warnings.isEmpty());
    }

    void fontsWithoutStandInAreNamed_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<bool>("named");
        QTest::newRow("no font") << QString() << false;
        QTest::newRow("Arial") << QStringLiteral("Arial") << false;
        QTest::newRow("Cambria") << QStringLiteral("Cambria") << false;
        QTest::newRow("宋体") << QStringLiteral("宋体") << false;
        QTest::newRow("installed here") << QStringLiteral("DejaVu Sans") << false;
        QTest::newRow("Segoe UI") << QStringLiteral("Segoe UI") << true;
        QTest::newRow("Tahoma") << QStringLiteral("Tahoma") << true;
    }
    void fontsWithoutStandInAreNamed()
    {
        QFETCH(QString, font);
        QFETCH(bool, named);
        const QString attributes = QStringLiteral("Width=\"300\" Height=\"40\"")
                                   + (font.isEmpty() ? QString() : QStringLiteral(" Font.Name=\"%1\"").arg(font));
        const OneText t(attributes, QStringLiteral("Total"));
        QVERIFY(t.item);
        if (!named) {
            QCOMPARE(t.report.warnings, QStringList());
            return;
        }
        QCOMPARE(t.report.warnings.size(), 1);
        const QString warning = t.report.warnings.first();
        QVERIFY2(warning.startsWith(QStringLiteral("字体“%1”本机没有，也没有字宽相同的替代字体，改用“").arg(font)),
                 qPrintable(warning));
        QVERIFY(warning.contains(QFontInfo(QFont(font)).family()));
    }

    void oneLineOfAWaybillIsNotCut()
    {
        // A district in 宋体 at 19 px in a box one line high, as the program's waybills have it.
        const OneText t(QStringLiteral("Width=\"150\" Height=\"22.68\" Font.Name=\"宋体\" Font.Height=\"-19\""),
                        QStringLiteral("昌江黎族自治县"));
        QCOMPARE(t.lines(), QStringList(QStringLiteral("昌江黎族自治县")));
        QVERIFY(!t.layout().overflows);
    }

    void lineHeightsOfNamedFonts_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<double>("perEm"); // line height per em, without the line spacing
        QTest::newRow("宋体") << QStringLiteral("宋体") << 1.0;
        QTest::newRow("黑体") << QStringLiteral("黑体") << 1.0;
        QTest::newRow("微软雅黑") << QStringLiteral("微软雅黑") << 2703.0 / 2048;
        QTest::newRow("Arial") << QStringLiteral("Arial") << 2288.0 / 2048;
        QTest::newRow("Times New Roman") << QStringLiteral("Times New Roman") << 2268.0 / 2048;
        QTest::newRow("Courier New") << QStringLiteral("Courier New") << 2320.0 / 2048;
        QTest::newRow("Calibri") << QStringLiteral("Calibri") << 2500.0 / 2048;
        QTest::newRow("Cambria") << QStringLiteral("Cambria") << 1300.0 / 1000;
    }
    void lineHeightsOfNamedFonts()
    {
        QFETCH(QString, font);
        QFETCH(double, perEm);
        // 11 px is 8 pt, whose em is 32/3 px.
        const OneText t(QStringLiteral("Width=\"300\" Height=\"100\" Font.Name=\"%1\" Font.Height=\"-11\"").arg(font),
                        QStringLiteral("第一行\r\n第二行"));
        const QList<double> at = t.baselines();
        QCOMPARE(at.size(), 2);
        QVERIFY2(qAbs(at[1] - at[0] - (perEm * 32 / 3 + 2)) < 0.02, qPrintable(QString::number(at[1] - at[0])));
    }

    void alignmentAndSqueeze()
    {
        const OneText right(QStringLiteral("Width=\"200\" Height=\"20\" Font.Name=\"Arial\" HAlign=\"haRight\""), QStringLiteral("59.70"));
        const ReportTextLine line = right.layout().lines.first();
        QCOMPARE(line.origin.x() + line.drawnWidth, 200.0 - 2);
        // A line the substitute draws wider than its room is drawn narrower, not cut.
        const OneText narrow(QStringLiteral("Width=\"18\" Height=\"20\" Font.Name=\"宋体\" Font.Height=\"-16\""), QStringLiteral("顺"));
        const ReportTextLine one = narrow.layout().lines.first();
        QVERIFY(one.squeeze < 1);
        QVERIFY(qAbs(one.drawnWidth * one.squeeze - 14) < 0.01);
    }

    void metricCompatibleFontsAreThere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::newRow("Arial") << QStringLiteral("Arial") << QStringLiteral("Liberation Sans");
        QTest::newRow("Times New Roman") << QStringLiteral("Times New Roman") << QStringLiteral("Liberation Serif");
        QTest::newRow("Courier New") << QStringLiteral("Courier New") << QStringLiteral("Liberation Mono");
        QTest::newRow("Calibri") << QStringLiteral("Calibri") << QStringLiteral("Carlito");
        QTest::newRow("Cambria") << QStringLiteral("Cambria") << QStringLiteral("Caladea");
    }
    void metricCompatibleFontsAreThere()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        const QFont font(substituteFontFamily(name));
        QCOMPARE(font.family(), family);
        // Installed by scripts/setup-deps: the font drawn is the one asked for.
        QCOMPARE(QFontInfo(font).family(), family);
    }
};

QTEST_MAIN(TestText)
#include "tst_text.moc"
