/*
 * Lays out the three sample templates kept under data/templates with a fixed in-memory provider
 * and checks the output. The checks cover page counts, text that pdftotext reads back from the
 * written PDF, the position of one printed name, whether texts fit their boxes, and stable
 * load/save round trips. SampleProvider holds two buyer orders and one seller row. Its hooks
 * remember the order number of the current master row, so product lines and list variables follow
 * the order being printed. Cases that read a PDF back need pdftotext on the PATH and skip without
 * it; the rest only load or prepare templates.
 */
#include "report/ReportLayout.h"
#include "BuildPaths.h"
#include "report/ReportOutput.h"
#include "report/ReportPainter.h"
#include "report/ReportText.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString samplePath(const QString &name)
{
    // VANTOREL_SOURCE_DIR is pasted in as a string literal, so the path is fixed at build time and
    // the templates are read from the source tree.
    return QStringLiteral(VANTOREL_SOURCE_DIR "/data/templates/") + name + QStringLiteral(".fr3");
}

// Two orders of two buyers, lines per order, one seller profile: what the program's provider gives.
struct SampleProvider : MemoryDataProvider
{
    // Order number of the master row last handed to masterRecordHook. rowsHook and variableHook
    // answer for this order, so it must be set before either is asked for the product lines or the
    // list variables.
    QString tid;
    SampleProvider()
    {
        // Every order shares the province, city, district, postcode, payment time and a freight of
        // 10. The buyer id is "buyer_" plus the order number, so it differs from page to page.
        auto order = [](const char *tid, const char *name, const char *mobile, const char *address, double pay) {
            return ReportRow{{QStringLiteral("订单号"), QString::fromUtf8(tid)},
                             {QStringLiteral("姓名"), QString::fromUtf8(name)},
                             {QStringLiteral("手机"), QString::fromUtf8(mobile)},
                             {QStringLiteral("省"), QStringLiteral("浙江省")},
                             {QStringLiteral("市"), QStringLiteral("杭州市")},
                             {QStringLiteral("区"), QStringLiteral("西湖区")},
                             {QStringLiteral("地址"), QString::fromUtf8(address)},
                             {QStringLiteral("邮编"), QStringLiteral("310000")},
                             {QStringLiteral("旺旺"), QStringLiteral("buyer_") + QString::fromUtf8(tid)},
                             {QStringLiteral("付款时间"), QStringLiteral("2024-03-05 10:00:00")},
                             {QStringLiteral("运费"), 10.0},
                             {QStringLiteral("实付"), pay}};
        };
        // Two orders make two pages in every sample. 59.7 is 29.9 + 2 × 9.9 for the first order's
        // products plus the freight of 10; 25.5 is 15.5 + 10.
        datasets[QStringLiteral("买家")] = {order("880001", "张三丰", "13800000001", "文三路100号", 59.7),
                                            order("880002", "李四光", "13900000002", "天目山路8号", 25.5)};
        // A single seller row; its list title, name and company are what the samples print in
        // their headers.
        datasets[QStringLiteral("掌柜")] = {{{QStringLiteral("姓名"), QStringLiteral("王掌柜")},
                                             {QStringLiteral("手机"), QStringLiteral("13700000007")},
                                             {QStringLiteral("单位"), QStringLiteral("小而美商行")},
                                             {QStringLiteral("详细地址"), QStringLiteral("上海市浦东新区世纪大道1号")},
                                             {QStringLiteral("旺旺"), QStringLiteral("xiaomei")},
                                             {QStringLiteral("网址"), QStringLiteral("shop.example.com")},
                                             {QStringLiteral("清单标题"), QStringLiteral("小而美发货清单")},
                                             {QStringLiteral("温馨提醒"), QStringLiteral("感谢惠顾")}}};
        // Only the order number is kept from the row; the dataset name and index are ignored.
        masterRecordHook = [this](const QString &, int, const ReportRow &row) {
            tid = row.value(QStringLiteral("订单号")).toString();
        };
        // Datasets other than 产品 are read from datasets at each call, so edits made to datasets
        // after construction are seen. Product lines are chosen by tid: two for order 880001, one
        // for every other order.
        rowsHook = [this](const QString &ds) {
            if (ds != QStringLiteral("产品"))
                return datasets.value(ds);
            if (tid == QStringLiteral("880001"))
                return QList<ReportRow>{line("保温杯", "颜色:红", 1, 29.9), line("茶叶罐", "规格:大", 2, 9.9)};
            return QList<ReportRow>{line("帆布包", "颜色:蓝", 1, 15.5)};
        };
        // Only two variable names are answered, each from tid, and any other name yields
        // std::nullopt. The list separates lines with CR LF and puts an ideographic space before
        // each count.
        variableHook = [this](const QString &name) -> std::optional<QString> {
            if (name == QStringLiteral("清单列表"))
                return tid == QStringLiteral("880001") ? QStringLiteral("保温杯　1\r\n茶叶罐　2\r\n共计3件")
                                                       : QStringLiteral("帆布包　1\r\n共计1件");
            if (name == QStringLiteral("留言和备注"))
                return QStringLiteral("订单") + tid + QStringLiteral(":买家留言：周末送货　");
            return std::nullopt;
        };
    }
    // The merchant code is built from the quantity alone, so two lines with the same quantity
    // share it.
    static ReportRow line(const char *title, const char *sku, int num, double price)
    {
        return {{QStringLiteral("商品名称"), QString::fromUtf8(title)},
                {QStringLiteral("商品属性"), QString::fromUtf8(sku)},
                {QStringLiteral("商家编码"), QStringLiteral("SKU-") + QString::number(num)},
                {QStringLiteral("数量"), num},
                {QStringLiteral("价格"), price}};
    }
};

// An empty string stands for a process that failed to start, ran past 60 seconds or exited with a
// non-zero code. Every check searches for non-empty text, so such a run fails the case instead of
// passing it.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The cases that read a PDF back need pdftotext; the others run without it.
#define NEEDS_PDFTOTEXT()                                                                                              \
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())                                         \
        QSKIP("pdftotext (poppler-utils) is not installed; scripts/setup-deps installs it");

// pdftotext writes every kind of space between words as a plain space.
QString asExtracted(QString text)
{
    return text.replace(QChar(0x3000), QLatin1Char(' '));
}

} // namespace

class TestSamples : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row names a sample, its page count and the strings that must appear on page 1 (the
    // first order with the seller's data) and on page 2 (the second order).
    void rendersToPdf_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("page1");
        QTest::addColumn<QStringList>("page2");
        QTest::newRow("waybill") << QStringLiteral("waybill_sample") << 2
                                 << QStringList{QStringLiteral("张三丰"), QStringLiteral("13800000001"),
                                                QStringLiteral("文三路100号"), QStringLiteral("王掌柜"),
                                                QStringLiteral("小而美商行"), QStringLiteral("茶叶罐　2"),
                                                QStringLiteral("共计3件"), QStringLiteral("订单号：880001"),
                                                QStringLiteral("2024-03-05")}
                                 << QStringList{QStringLiteral("李四光"), QStringLiteral("帆布包　1")};
        QTest::newRow("packing list A4") << QStringLiteral("packing_a4") << 2
                                         << QStringList{QStringLiteral("小而美发货清单"), QStringLiteral("880001"),
                                                        QStringLiteral("张三丰"), QStringLiteral("保温杯"),
                                                        QStringLiteral("颜色:红"), QStringLiteral("29.9"),
                                                        QStringLiteral("实付：59.7"), QStringLiteral("周末送货"),
                                                        QStringLiteral("xiaomei"), QStringLiteral("第1"),
                                                        QStringLiteral("共2")}
                                         << QStringList{QStringLiteral("李四光"), QStringLiteral("帆布包"),
                                                        QStringLiteral("第2")};
        // The receipt-width sample prints its paid label with an ASCII colon, unlike the
        // full-width colon in the A4 list.
        QTest::newRow("pos58") << QStringLiteral("pos58") << 2
                               << QStringList{QStringLiteral("小而美发货清单"), QStringLiteral("880001"),
                                              QStringLiteral("茶叶罐"), QStringLiteral("规格:大"),
                                              QStringLiteral("实付:59.7")}
                               << QStringList{QStringLiteral("880002"), QStringLiteral("帆布包")};
    }
    void rendersToPdf()
    {
        NEEDS_PDFTOTEXT();
        QFETCH(QString, sample);
        QFETCH(int, pages);
        QFETCH(QStringList, page1);
        QFETCH(QStringList, page2);
        ReportTemplate t;
        QString error;
        QVERIFY2(t.load(samplePath(sample), &error), qPrintable(error));
        SampleProvider provider;
        ReportRunOptions options;
        // A fixed clock keeps any date or time the templates print the same on every run.
        options.now = QDateTime(QDate(2024, 3, 5), QTime(9, 30));
        const PreparedReport prepared = prepareReport(t, provider, options);
        // The page count is checked first, because the extraction below reads exactly the first
        // two pages.
        QCOMPARE(prepared.pages.size(), pages);

        QTemporaryDir tmp;
        // Set VANTOREL_SAMPLE_OUT to keep the PDFs for looking at them.
        const QString dir = qEnvironmentVariable("VANTOREL_SAMPLE_OUT", tmp.path());
        const QString pdf = dir + QLatin1Char('/') + sample + QStringLiteral(".pdf");
        QVERIFY2(writeReportPdf(prepared, pdf, &error, true), qPrintable(error));
        // Setting -f and -l both to p + 1 extracts that one page; "-" sends the text to standard
        // output.
        for (int p = 0; p < 2; ++p) {
            const QString text = run(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-f"), QString::number(p + 1), QStringLiteral("-l"),
                                      QString::number(p + 1), pdf, QStringLiteral("-")});
            // Each expected string goes through asExtracted so that its ideographic spaces match
            // the extractor's output.
            for (const QString &expected : (p == 0 ? page1 : page2))
                QVERIFY2(text.contains(asExtracted(expected)), qPrintable(QStringLiteral("page %1 lacks %2:\n%3").arg(p + 1).arg(expected, text)));
        }
        // Only the first order's data on page 1.
        const QString first = run(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
        // page2.first() belongs to the second order. Finding it on page 1 would mean the hooks did
        // not switch to the second master row.
        QVERIFY(!first.contains(page2.first()));
    }

    void searchablePdf_data()
    {
        QTest::addColumn<QString>("tid");
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("address");
        // Order numbers with letters before the digits; names and addresses with ideographs that
        // share their glyph with a radical (小 口 门 长 见 马 风 言).
        QTest::newRow("T1001") << QStringLiteral("T1001") << QStringLiteral("小明") << QStringLiteral("请放门口快递柜");
        // Order numbers of 5, 14 and 16 characters, with names and addresses built from the
        // characters listed above, so a wrong text map breaks the search.
        QTest::newRow("A2024") << QStringLiteral("A2024030500017") << QStringLiteral("长风") << QStringLiteral("马家巷见言里9号");
        QTest::newRow("digits") << QStringLiteral("3100000000007919") << QStringLiteral("黄大山") << QStringLiteral("幸福路1号");
    }
    void searchablePdf()
    {
        NEEDS_PDFTOTEXT();
        // A seller searches an exported batch for an order number and a receiver.
        QFETCH(QString, tid);
        QFETCH(QString, receiver);
        QFETCH(QString, address);
        ReportTemplate t;
        QVERIFY(t.load(samplePath(QStringLiteral("waybill_sample"))));
        SampleProvider provider;
        // The first buyer row is changed in place in datasets before the report is prepared.
        // rowsHook copies datasets at each call, so the edited row is what prints.
        ReportRow &order = provider.datasets[QStringLiteral("买家")].first();
        order[QStringLiteral("订单号")] = tid;
        order[QStringLiteral("姓名")] = receiver;
        order[QStringLiteral("地址")] = address;
        QTemporaryDir tmp;
        const QString pdf = tmp.filePath(QStringLiteral("w.pdf"));
        QVERIFY(writeReportPdf(prepareReport(t, provider), pdf));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
        // The order number is searched together with its label and full-width colon, so a number
        // split from its label or mapped to other characters fails. The seller's company shows
        // that the seller row also printed on page 1.
        for (const QString &expected : {QStringLiteral("订单号：") + tid, receiver, address, QStringLiteral("小而美商行")})
            QVERIFY2(text.contains(expected), qPrintable(QStringLiteral("no %1 in:\n%2").arg(expected, text)));
    }

    void longestPlaceNamesFit_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::newRow("waybill") << QStringLiteral("waybill_sample");
        QTest::newRow("packing list A4") << QStringLiteral("packing_a4");
        QTest::newRow("pos58") << QStringLiteral("pos58");
    }
    // Every order gets the longest names. Each laid-out text item on page 1 that holds any of them
    // must then have room for all of its lines.
    void longestPlaceNamesFit()
    {
        // The longest province, city and district names there are, each in full on the paper.
        QFETCH(QString, sample);
        const QStringList places{QStringLiteral("新疆维吾尔自治区"), QStringLiteral("克孜勒苏柯尔克孜自治州"),
                                 QStringLiteral("积石山保安族东乡族撒拉族自治县")};
        SampleProvider provider;
        for (ReportRow &order : provider.datasets[QStringLiteral("买家")]) {
            order[QStringLiteral("省")] = places[0];
            order[QStringLiteral("市")] = places[1];
            order[QStringLiteral("区")] = places[2];
            order[QStringLiteral("地址")] = QStringLiteral("吹麻滩镇建设路118号3单元502室");
        }
        ReportTemplate t;
        QVERIFY(t.load(samplePath(sample)));
        const PreparedReport prepared = prepareReport(t, provider);
        int shown = 0;
        // pages.value(0) yields an empty page if none was prepared; then no item is seen and the
        // check on shown fails.
        for (const PlacedItem &item : prepared.pages.value(0).items) {
            const auto holds = [&item](const QString &place) { return item.text.contains(place); };
            if (item.kind != ReportElementKind::Text || std::none_of(places.begin(), places.end(), holds))
                continue;
            ++shown;
            // neededHeight is computed at the item's placed width; half a unit of slack absorbs
            // rounding.
            const double needed = item.style->text.neededHeight(item.text, item.rect.width());
            QVERIFY2(needed <= item.rect.height() + 0.5,
                     qPrintable(QStringLiteral("%1 needs %2 units, has %3: %4")
                                    .arg(item.name).arg(needed).arg(item.rect.height()).arg(item.text)));
        }
        // Without at least one matching item the loop would pass while checking nothing.
        QVERIFY(shown > 0);
    }

    // Runs over the same three samples as longestPlaceNamesFit.
    void designTextsShowWhole_data() { longestPlaceNamesFit_data(); }
    void designTextsShowWhole()
    {
        // The designer's canvas writes each text as stored ([产品."数量"]): none wraps into more
        // lines than its object holds (a one-line object may be a little lower than the font's
        // line). A text that grows with what it prints is drawn at its least height.
        QFETCH(QString, sample);
        ReportTemplate t;
        QVERIFY(t.load(samplePath(sample)));
        for (const ReportElement &e : t.allObjects()) {
            // Objects that stretch to their content are skipped, since their stored height is only
            // a minimum.
            if (e.kind() != ReportElementKind::Text || e.attribute(QStringLiteral("StretchMode")) == QLatin1String("smActualHeight"))
                continue;
            const ReportTextStyle style = ReportTextStyle::of(e);
            const double needed = style.neededHeight(e.text(), e.width());
            // The room is at least one line of 国 at the object's width, so a one-line object lower
            // than the font's line still passes. For example, an object 14 units high whose single
            // line needs 16 is allowed 16.
            const double room = qMax(e.height(), style.neededHeight(QStringLiteral("国"), e.width()));
            QVERIFY2(needed <= room + 0.5, qPrintable(QStringLiteral("%1 needs %2 units, has %3: %4")
                                                                 .arg(e.name()).arg(needed).arg(e.height()).arg(e.text())));
        }
    }

    void printDialogPdfFindsEveryReceiver()
    {
        NEEDS_PDFTOTEXT();
        // A batch sent to 打印到文件(PDF) in the print dialog: the seller then searches the file for
        // each receiver. Names mix ideographs that share their glyph with a radical (司 马 小 示 长 见).
        const QStringList family{QStringLiteral("司马"), QStringLiteral("马"), QStringLiteral("小"),
                                 QStringLiteral("长孙"), QStringLiteral("黄"), QStringLiteral("言")};
        const QStringList given{QStringLiteral("丽"), QStringLiteral("示"), QStringLiteral("小明"),
                                QStringLiteral("见风"), QStringLiteral("门"), QStringLiteral("大山"),
                                QStringLiteral("长青"), QStringLiteral("马力"), QStringLiteral("文")};
        SampleProvider provider;
        QList<ReportRow> &orders = provider.datasets[QStringLiteral("买家")];
        const ReportRow first = orders.first();
        orders.clear();
        QStringList receivers;
        for (int i = 0; i < 100; ++i) {
            ReportRow order = first;
            // Receiver i is family[i % 6] + given[(i / 6) % 9], so i = 7 gives 马示 and names repeat
            // after 54 orders. Each order stays distinct through its number.
            receivers << family[i % family.size()] + given[(i / family.size()) % given.size()];
            // A 16-digit base plus i, written as long long so the constant does not overflow int.
            order[QStringLiteral("订单号")] = QString::number(3100000000000000LL + i);
            order[QStringLiteral("姓名")] = receivers.last();
            orders.append(order);
        }
        ReportTemplate t;
        QVERIFY(t.load(samplePath(QStringLiteral("waybill_sample"))));
        const PreparedReport prepared = prepareReport(t, provider);
        // One page per order is what lets page i be matched to receiver i below.
        QCOMPARE(prepared.pages.size(), 100);

        QTemporaryDir tmp;
        const QString pdf = tmp.filePath(QStringLiteral("batch.pdf"));
        ReportPrintRequest request;
        request.showPrintDialog = true;
        // The callback stands in for the dialog's choice: it turns the printer into a PDF writer
        // aimed at the temporary file.
        request.choosePrinter = [&pdf](QPrinter &printer, const QString &) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        const ReportPrintResult result = printPreparedReport(prepared, request);
        QVERIFY2(result.printed, qPrintable(result.error));
        // The result reports the file that was written, which must be the same path the callback
        // set.
        QCOMPARE(result.file, pdf);
        // pdftotext ends every page with a form feed.
        const QStringList pages = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).split(QLatin1Char('\f'));
        QStringList missing;
        // All misses are gathered first, so one run lists every page that lacks its receiver.
        for (int i = 0; i < receivers.size(); ++i)
            if (!pages.value(i).contains(receivers[i]))
                missing << QStringLiteral("page %1: %2").arg(i + 1).arg(receivers[i]);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    }

    void waybillFieldsInPlace()
    {
        NEEDS_PDFTOTEXT();
        // The receiver's name prints where the template puts memo6 (95, 222 units = 71.25, 166.5 pt).
        ReportTemplate t;
        QVERIFY(t.load(samplePath(QStringLiteral("waybill_sample"))));
        SampleProvider provider;
        QTemporaryDir tmp;
        const QString pdf = tmp.filePath(QStringLiteral("w.pdf"));
        QVERIFY(writeReportPdf(prepareReport(t, provider), pdf));
        const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-l"),
                                                              QStringLiteral("1"), pdf, QStringLiteral("-")});
        // The pattern matches either the page element, capturing width and height in groups 1 and
        // 2, or the word for the first receiver, capturing xMin and yMin in groups 3 and 4. The
        // page element comes first in the -bbox output.
        const QRegularExpression word(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|"
                                                     "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>张三丰</word>"));
        auto it = word.globalMatch(html);
        QVERIFY(it.hasNext());
        const auto page = it.next();
        // The 230 × 127 mm page is about 651.97 × 360 pt (mm / 25.4 × 72), checked to within one
        // point.
        QVERIFY(qAbs(page.captured(1).toDouble() - 230 / 25.4 * 72) < 1);
        QVERIFY(qAbs(page.captured(2).toDouble() - 127 / 25.4 * 72) < 1);
        QVERIFY(it.hasNext());
        const auto name = it.next();
        // Units convert at 0.75 pt. The expected left edge is (95 + 2) × 0.75 = 72.75 pt, within 3
        // pt; the top, checked next, is (222 + 1) × 0.75 = 167.25 pt, within 6 pt.
        QVERIFY2(qAbs(name.captured(3).toDouble() - (95 + 2) * 0.75) < 3, qPrintable(name.captured(3)));
        // The word's box is the substitute font's, which reaches higher above the line than 黑体.
        QVERIFY2(qAbs(name.captured(4).toDouble() - (222 + 1) * 0.75) < 6, qPrintable(name.captured(4)));
    }

    // Pins what waybill_sample has to keep. That is a background picture, a picture named logo
    // inside band child3, the receiver and address memos as data expressions, and memo14 referring
    // to the list. Then each sample must reproduce its own bytes after one load/save pass.
    void samplesKeepManualWaybillContract()
    {
        ReportTemplate t;
        QVERIFY(t.load(samplePath(QStringLiteral("waybill_sample"))));
        QVERIFY(!t.backPicture().isNull());
        QCOMPARE(t.findObject(QStringLiteral("logo")).kind(), ReportElementKind::Picture);
        QCOMPARE(t.findObject(QStringLiteral("logo")).parent(), t.findBand(QStringLiteral("child3")));
        QCOMPARE(t.findObject(QStringLiteral("memo6")).text(), QStringLiteral("[买家.\"姓名\"]"));
        QCOMPARE(t.findObject(QStringLiteral("memo11")).text(), QStringLiteral("[买家.\"地址\"]"));
        QVERIFY(t.findObject(QStringLiteral("memo14")).text().contains(QStringLiteral("清单")));
        // A load/save round trip of each sample is stable.
        for (const QString &s : {QStringLiteral("waybill_sample"), QStringLiteral("packing_a4"), QStringLiteral("pos58")}) {
            ReportTemplate a;
            QVERIFY(a.load(samplePath(s)));
            ReportTemplate b;
            // b loads a's output; equal bytes from b mean a second pass changes nothing.
            QVERIFY(b.loadFromData(a.toData()));
            QCOMPARE(b.toData(), a.toData());
        }
    }
};

QTEST_MAIN(TestSamples)
#include "tst_samples.moc"
