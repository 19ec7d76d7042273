/*
 * Qt Test cases for report output: direct printing, the preview dialog, the print dialog, output
 * to a PDF file and the paper options given to a print queue. Each case builds a fresh Job, fills
 * in a ReportPrintRequest and calls printReport, or calls prepareReport and opens a
 * ReportPreviewDialog itself. printReport blocks in modal dialogs, so a case first queues a step
 * with whenModal that reads the dialog's state and then closes it, letting printReport return.
 * Printer choices go through toFile callbacks, which log the problem text they are handed.
 * initTestCase starts a LocalCupsd for all cases and records why cases needing a machine without
 * printers must skip.
 */
#include "report/ReportOutput.h"
#include "report/ReportPreview.h"
#include "support/LocalCupsd.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// A landscape page of 150 x 100 mm with one text per order.
const char *kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<TfrxReport><TfrxDataPage Name="Data"/>
<TfrxReportPage Name="Page1" PaperWidth="150" PaperHeight="100">
<TfrxMasterData Name="MasterData1" Top="0" Height="300" Width="500" DataSetName="买家" StartNewPage="True">
<TfrxMemoView Name="memo1" Left="10" Top="40" Width="200" Height="20" Text="[买家.&quot;姓名&quot;]"/>
</TfrxMasterData></TfrxReportPage></TfrxReport>)";

// Two buyer rows with StartNewPage give exactly two pages, which the preview and page-number cases
// rely on; each case makes its own Job so template edits and printedCount stay local to that case.
struct Job
{
    ReportTemplate tpl;
    MemoryDataProvider provider;
    Job()
    {
        tpl.loadFromData(QByteArray(kTemplate));
        provider.datasets.insert(QStringLiteral("买家"), {{{QStringLiteral("姓名"), QStringLiteral("张三")}},
                                                         {{QStringLiteral("姓名"), QStringLiteral("李四")}}});
    }
};

// Runs once the next modal window is up.
void whenModal(std::function<void(QWidget *)> step)
{
    // A zero timer fires only once the event loop runs, which is the modal dialog's own loop
    // inside printReport, so activeModalWidget is then that dialog; if nothing modal is up the
    // step gets null and its qobject_cast returns early.
    QTimer::singleShot(0, qApp, [step] { step(QApplication::activeModalWidget()); });
}

// A print dialog that sends the job to a PDF file, or is cancelled when the file name is empty.
std::function<bool(QPrinter &, const QString &)> toFile(const QString &file, QStringList *problems)
{
    // The problem is logged even when the dialog cancels, so each case can check the chooser was
    // asked exactly once; problems must outlive the request that holds this callback.
    return [file, problems](QPrinter &printer, const QString &problem) {
        problems->append(problem);
        if (file.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return true;
    };
}
} // namespace

class TestOutput : public QObject
{
    Q_OBJECT
    // The tests' own print system, without a queue: the machine's queues stay out of the cases.
    std::unique_ptr<LocalCupsd> m_cupsd;
    // Why the cases about a machine without printers cannot run here; empty when they can.
    QString m_queuesInTheWay;

private Q_SLOTS:
    void initTestCase()
    {
        // The queue list is read only after the local print system starts, so any names left are
        // queues it did not hide, and skipReason says why.
        m_cupsd = std::make_unique<LocalCupsd>();
        const QStringList queues = QPrinterInfo::availablePrinterNames();
        if (!queues.isEmpty())
            m_queuesInTheWay = QStringLiteral("this machine has print queues (%1) and the tests' own print system does"
                                              " not run: %2")
                                   .arg(queues.join(QStringLiteral(", ")), m_cupsd->skipReason());
    }
    // Stops the local print system once every case has run.
    void cleanupTestCase() { m_cupsd.reset(); }

    void previewOpensWithoutAPrinter_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::newRow("no printer at all") << QString();
        QTest::newRow("stored printer gone") << QStringLiteral("Lpt-gone");
    }
    void previewOpensWithoutAPrinter()
    {
        QFETCH(QString, printer);
        // Only the row without any printer depends on an empty queue list; a stored name that
        // matches no queue fails the same way on any machine.
        if (printer.isEmpty() && !m_queuesInTheWay.isEmpty())
            QSKIP(qPrintable(m_queuesInTheWay));
        Job job;
        ReportPrintRequest request;
        request.printerName = printer;
        request.preview = true;
        QStringList problems;
        // An empty file name makes the chooser cancel, so the print action falls back to the open
        // preview.
        request.choosePrinter = toFile(QString(), &problems);
        QSizeF paper;
        int pages = 0;
        bool stillOpen = false;
        whenModal([&](QWidget *w) {
            auto *preview = qobject_cast<ReportPreviewDialog *>(w);
            if (!preview)
                return;
            // Lays out the pages now so pageCount and the preview printer's layout are current
            // when read.
            preview->view()->updatePreview();
            pages = preview->view()->pageCount();
            // The template's PaperWidth 150 and PaperHeight 100 should come through as a 150 x 100
            // mm page, rounded to whole millimetres.
            paper = preview->previewPrinter()->pageLayout().fullRect(QPageLayout::Millimeter).size();
            // Printing asks for a printer; cancelling that goes back to the preview.
            preview->printAction()->trigger();
            stillOpen = preview->isVisible();
            // Closing the preview lets printReport return; with nothing printed the result must be
            // a cancel, not an error.
            preview->reject();
        });
        const ReportPrintResult result = printReport(job.tpl, job.provider, request);
        QCOMPARE(pages, 2);
        QCOMPARE(qRound(paper.width()), 150);
        QCOMPARE(qRound(paper.height()), 100);
        QVERIFY(stillOpen);
        QCOMPARE(problems.size(), 1);
        // The logged problem names the missing printer, or says that no printer is available when
        // none was stored.
        QVERIFY(problems.first().contains(printer.isEmpty() ? QStringLiteral("没有可用的打印机") : printer));
        QVERIFY(result.cancelled && !result.printed && result.error.isEmpty());
        QCOMPARE(job.provider.printedCount, 0);
    }

    // Without a printer the print dialog's title says so, and the dialog is wide enough for a
    // title bar to show that title whole, beside the program's name, the icon and the buttons.
    void printDialogTitleNamesTheMissingPrinter()
    {
        Job job;
        ReportPrintRequest request;
        request.showPrintDialog = true;
        QString title;
        int width = 0;
        int needed = 0;
        whenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QPrintDialog *>(w);
            if (!dialog)
                return;
            title = dialog->windowTitle();
            width = dialog->width();
            // The width needed is the title, a dash separator and the application's display name
            // in the dialog's font, plus a fixed 96 pixels.
            needed = dialog->fontMetrics().horizontalAdvance(title + QStringLiteral(" — ")
                                                             + QGuiApplication::applicationDisplayName())
                     + 96;
            dialog->reject();
        });
        const ReportPrintResult result = printReport(job.tpl, job.provider, request);
        QCOMPARE(title, QStringLiteral("系统中没有可用的打印机，请选择打印机"));
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
        QVERIFY(result.cancelled && !result.printed && result.error.isEmpty());
        QCOMPARE(job.provider.printedCount, 0);
    }

    void previewNamesWhatDidNotPrint()
    {
        Job job;
        // Frac(1.5) cannot be evaluated; preparation still succeeds and prints it empty, and the
        // preview's warning strip lists the expression.
        job.tpl.findObject(QStringLiteral("memo1")).setText(QStringLiteral("[买家.\"姓名\"][Frac(1.5)]"));
        const PreparedReport report = prepareReport(job.tpl, job.provider);
        ReportPreviewDialog preview(report);
        auto *strip = preview.findChild<QLabel *>(QStringLiteral("reportWarnings"));
        QVERIFY(strip);
        QVERIFY(!strip->isHidden());
        QCOMPARE(strip->text(), QStringLiteral("注意：以下表达式无法计算，打印为空：[Frac(1.5)]"));

        // With only the field reference left nothing fails, so the strip of a second preview stays
        // hidden.
        job.tpl.findObject(QStringLiteral("memo1")).setText(QStringLiteral("[买家.\"姓名\"]"));
        const PreparedReport clean = prepareReport(job.tpl, job.provider);
        ReportPreviewDialog quiet(clean);
        QVERIFY(quiet.findChild<QLabel *>(QStringLiteral("reportWarnings"))->isHidden());
    }

    void pageNumberFollowsThePageShown()
    {
        Job job;
        const PreparedReport report = prepareReport(job.tpl, job.provider);
        ReportPreviewDialog preview(report);
        // The dialog is shown and laid out before the page label is read, so the label reflects
        // the page on screen.
        preview.show();
        preview.view()->updatePreview();
        auto *number = preview.findChild<QLabel *>(QStringLiteral("pageNumber"));
        auto *next = preview.findChild<QAction *>(QStringLiteral("nextPage"));
        auto *previous = preview.findChild<QAction *>(QStringLiteral("previousPage"));
        QVERIFY(number && next && previous);
        QCOMPARE(number->text().trimmed(), QStringLiteral("第 1 / 2 页"));
        next->trigger();
        QCOMPARE(preview.view()->currentPage(), 2);
        QCOMPARE(number->text().trimmed(), QStringLiteral("第 2 / 2 页"));
        // The label still reads 2 of 2 after a further next.
        next->trigger(); // past the last page nothing moves
        QCOMPARE(number->text().trimmed(), QStringLiteral("第 2 / 2 页"));
        previous->trigger();
        QCOMPARE(number->text().trimmed(), QStringLiteral("第 1 / 2 页"));
    }

    void outputToAFileCountsAsPrinted_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("from the preview") << true << false;
        QTest::newRow("through the print dialog") << false << false;
        QTest::newRow("print dialog cancelled") << false << true;
    }
    void outputToAFileCountsAsPrinted()
    {
        QFETCH(bool, preview);
        QFETCH(bool, cancel);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("waybills.pdf"));
        Job job;
        ReportPrintRequest request;
        request.preview = preview;
        // Exactly one of the two paths is taken: from the preview the print action asks for a
        // printer, otherwise the print dialog step does.
        request.showPrintDialog = !preview;
        QStringList problems;
        // A cancel row passes an empty file name, so the chooser returns false and nothing is
        // written.
        request.choosePrinter = toFile(cancel ? QString() : pdf, &problems);
        if (preview)
            whenModal([](QWidget *w) {
                if (auto *p = qobject_cast<ReportPreviewDialog *>(w))
                    p->printAction()->trigger();
            });
        const ReportPrintResult result = printReport(job.tpl, job.provider, request);
        QCOMPARE(problems.size(), 1);
        QCOMPARE(result.printed, !cancel);
        QCOMPARE(result.cancelled, cancel);
        QVERIFY(result.error.isEmpty());
        QCOMPARE(job.provider.printedCount, cancel ? 0 : 1);
        // A printed result carries the PDF path; a cancelled one has no file and leaves the
        // provider's printedCount at 0.
        QCOMPARE(result.file, cancel ? QString() : pdf);
        QFile out(pdf);
        // The file exists only when printing went ahead, and then it starts with the PDF header
        // bytes.
        QCOMPARE(out.open(QIODevice::ReadOnly), !cancel);
        if (!cancel)
            QVERIFY(out.read(5) == "%PDF-");
    }

    void printingStraightAwayNeedsThePrinter()
    {
        Job job;
        ReportPrintRequest request;
        request.printerName = QStringLiteral("Lpt-gone");
        // With neither preview nor dialog requested, a stored printer that is gone ends as an
        // error naming it, not as a cancel, and nothing is printed.
        const ReportPrintResult result = printReport(job.tpl, job.provider, request);
        QVERIFY(!result.printed && !result.cancelled);
        QVERIFY(result.error.contains(QStringLiteral("Lpt-gone")));
        QCOMPARE(job.provider.printedCount, 0);
    }

    // What a print queue is told about the paper: a form by its own size as designed, office
    // paper by its name, turned when the report is wide.
    void mediaOfAPrintJob_data()
    {
        QTest::addColumn<QSizeF>("paper");
        QTest::addColumn<QString>("options");
        // A size that is not office paper goes out as Custom width x height in mm, keeping a
        // fractional part such as 150.5; A4 goes by name, and A4 wider than tall adds an
        // orientation option.
        QTest::newRow("wide waybill form") << QSizeF(230, 127) << "media=Custom.230x127mm";
        QTest::newRow("tall label") << QSizeF(100, 150.5) << "media=Custom.100x150.5mm";
        QTest::newRow("A4") << QSizeF(210, 297) << "media=A4";
        QTest::newRow("A4 wide") << QSizeF(297, 210) << "media=A4 orientation-requested=4";
    }
    void mediaOfAPrintJob()
    {
        QFETCH(QSizeF, paper);
        QFETCH(QString, options);
        PreparedPage page;
        page.paperSizeMm = paper;
        QStringList shown;
        // Each option is a name and value pair joined with an equals sign, then the pairs are
        // joined with spaces for one comparison.
        for (const auto &[name, value] : reportMediaOptions(page))
            shown << QString::fromUtf8(name + '=' + value);
        QCOMPARE(shown.join(QLatin1Char(' ')), options);
    }
};

// Supplies main, creating the application object the dialogs need before running every slot of
// TestOutput.
QTEST_MAIN(TestOutput)
#include "tst_output.moc"
