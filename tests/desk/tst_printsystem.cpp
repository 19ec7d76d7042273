#include "BuildPaths.h"
#include "core/Paths.h"
#include "core/data/DataHub.h"
#include "core/data/PrintErrorBox.h"
#include "core/settings/Settings.h"
#include "core/shell/Application.h"
#include "desk/BatchPrinter.h"
#include "desk/BaseFilters.h"
#include "desk/ManualWaybill.h"
#include "support/LocalCupsd.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// Printing through a real print scheduler that the test starts: an order counts as printed only
// when the print system took the job, and the job carries the form's own page size.

namespace {

const QString Queue = QStringLiteral("PDF");
const QString Paid = QStringLiteral("买家已付款");

QString sampleTemplate(const QString &name)
{
    return QStringLiteral(VANTOREL_SOURCE_DIR "/data/templates/") + name + QStringLiteral(".fr3");
}

// The seed database with the express type A (template yto: the 230 x 127 mm sample waybill),
// the packing list packing_a4 in use, one shop, the waybill and list printers set to the
// scheduler's queue and straight printing (no preview, no dialog).
struct Printing : TestHub
{
    LocalCupsd cupsd;
    TempSecretStore keys;
    QString appkey, secret, session;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<BatchPrinter> printer;

    Printing()
    {
        if (!cupsd.skipReason().isEmpty())
            return;
        QVERIFY2(cupsd.addQueue(Queue), qPrintable(cupsd.log()));
        TestDatabase::run(QStringLiteral("insert into prmoudle (printmoudle, company_code, prnum, path)"
                                         " values ('A', 'YTO', 1, 'yto')"));
        TestDatabase::run(QStringLiteral("insert into mplist (mlist, path, flag) values ('A4', 'packing_a4', 1)"));
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, seller_name, sel) values ('shop1', '一号店', 1)"));
        TestDatabase::run(QStringLiteral("insert into kdarea (area_id, code, num) values ('110101', 'YTO', 0)"));
        for (const char *dir : {"config/Template", "config/Templateorder"})
            QDir().mkpath(Paths::file(QString::fromLatin1(dir)));
        QFile::copy(sampleTemplate(QStringLiteral("waybill_sample")), Paths::templateDir() + QStringLiteral("/yto.fr3"));
        QFile::copy(sampleTemplate(QStringLiteral("packing_a4")),
                    Paths::templateOrderDir() + QStringLiteral("/packing_a4.fr3"));
        for (const char *tid : {"T1", "T2"}) {
            TestDatabase::run(QStringLiteral("insert into trades (tid, printmoudle, status, mgcell, printstatus, sprlist,"
                                             " seller_nick, area_id, buyer_nick, receiver_name, prnum)"
                                             " values (?, 'A', ?, '0', 1, 1, 'shop1', '110101', ?, ?, ?)"),
                              {QString::fromLatin1(tid), Paid, QStringLiteral("买家") + QString::fromLatin1(tid),
                               QStringLiteral("收件人") + QString::fromLatin1(tid), QStringLiteral("YT") + QString::fromLatin1(tid)});
            TestDatabase::run(QStringLiteral("insert into tradelist (tid, title, num, status, mgcell) values (?, '商品', 1, ?, '0')"),
                              {QString::fromLatin1(tid), Paid});
        }

        DataHub &h = start();
        settings = std::make_unique<Settings>(GatewayState{appkey, secret, session});
        settings->load();
        QVERIFY2(settings->installedPrinters().contains(Queue), "Qt's printer list shows the scheduler's queue");
        settings->choosePrinter(Settings::WaybillPrinter, Queue);
        settings->choosePrinter(Settings::PackingListPrinter, Queue);
        h.printOptions = [] {
            PrintOptions o;
            o.preview = false;
            o.dialog = false;
            return o;
        };
        printer = std::make_unique<BatchPrinter>(h, settings.get());
        h.MemTableEh1->setFilter(BaseFilters::ts1);
        QVERIFY(h.MemTableEh1->open());
        QVERIFY(h.trades->open());
    }
    ~Printing()
    {
        printer.reset();
        settings.reset();
    }

    static QString column(const QString &sql)
    {
        QStringList out;
        QSqlQuery q(sql);
        while (q.next())
            out << q.value(0).toString();
        return out.join(QLatin1Char(','));
    }
    static QString printedWaybills() { return column(QStringLiteral("select tid from trades where alprintstatus=1 order by id")); }
    static QString printedLists() { return column(QStringLiteral("select tid from trades where prlist=1 order by id")); }
    static QString logged() { return column(QStringLiteral("select tid from tradeslog order by tid")); }
    static QString counter() { return column(QStringLiteral("select num from kdarea")); }
    // The boxes shown, each as "caption: text".
    QString messages() const
    {
        QStringList out;
        for (const ScriptedPrompts::Shown &s : scripted.shown)
            out << s.caption + QStringLiteral(": ") + s.text;
        return out.join(QLatin1Char('\n'));
    }

    // Runs a print command as the toolbar does: a print error in its box, anything else in the
    // program's error box.
    bool run(const std::function<bool()> &command)
    {
        bool done = false;
        guarded([&] { showingPrintErrors([&] { done = command(); }); });
        return done;
    }
};

// Skips without a scheduler. A set-up that failed has reported its check; the case ends there
// instead of printing with what was never made.
#define REQUIRE_PRINTING(f)                                                                                            \
    if (!(f).cupsd.skipReason().isEmpty())                                                                             \
        QSKIP(qPrintable((f).cupsd.skipReason()));                                                                     \
    if (QTest::currentTestFailed())                                                                                    \
        return;

} // namespace

class TestPrintSystem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The queue took the job: both orders are marked and logged, and the job is one PDF of two
    // pages on the form's own paper, 230 x 127 mm, not turned.
    void acceptedJobMarksOrders()
    {
        Printing f;
        REQUIRE_PRINTING(f);
        QVERIFY2(f.run([&] { return f.printer->waybillBatch({}); }), qPrintable(f.messages()));
        QCOMPARE(f.messages(), QString());
        QCOMPARE(Printing::printedWaybills(), QStringLiteral("T1,T2"));
        QCOMPARE(Printing::logged(), QStringLiteral("T1,T2"));
        QCOMPARE(Printing::counter(), QStringLiteral("2"));

        QCOMPARE(f.cupsd.endedJobs(Queue), 1);
        QString error;
        const QList<PdfPage> pages = pdfPages(f.cupsd.output(Queue), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error + f.cupsd.log()));
        QCOMPARE(pages.size(), 2);
        for (const PdfPage &page : pages) {
            // 230 x 127 mm is 651.97 x 360 points; the driver rounds to whole points.
            QVERIFY2(qAbs(page.points.width() - 651.97) < 2 && qAbs(page.points.height() - 360) < 2,
                     qPrintable(QStringLiteral("%1 x %2").arg(page.points.width()).arg(page.points.height())));
            QCOMPARE(page.rotation, 0);
        }
    }

    // A queue that rejects jobs or is stopped: the seller is told why, with the reason the queue
    // holds, nothing is marked or logged, and the print system holds no job.
    void refusedQueue_data()
    {
        QTest::addColumn<QStringList>("command"); // the queue's name follows
        QTest::addColumn<bool>("waybill");        // else the packing list
        QTest::addColumn<QString>("message");
        QTest::newRow("rejecting, waybills") << QStringList{"cupsreject"} << true << "打印出错啦: 打印机“PDF”不接受打印任务";
        QTest::newRow("rejecting, packing lists") << QStringList{"cupsreject"} << false
                                                  << "打印出错啦: 打印机“PDF”不接受打印任务";
        QTest::newRow("rejecting with a reason") << QStringList{"cupsreject", "-r", "out of forms"} << true
                                                 << "打印出错啦: 打印机“PDF”不接受打印任务：out of forms";
        QTest::newRow("stopped, waybills") << QStringList{"cupsdisable"} << true << "打印出错啦: 打印机“PDF”已暂停";
        QTest::newRow("stopped with a reason") << QStringList{"cupsdisable", "-r", "卡纸"} << false
                                               << "打印出错啦: 打印机“PDF”已暂停：卡纸";
    }
    void refusedQueue()
    {
        QFETCH(QStringList, command);
        QFETCH(bool, waybill);
        QFETCH(QString, message);
        Printing f;
        REQUIRE_PRINTING(f);
        QVERIFY(f.cupsd.admin(command.first(), command.mid(1) << Queue));

        QVERIFY(!f.run([&] { return waybill ? f.printer->waybillBatch({}) : f.printer->packingListBatch(); }));
        QCOMPARE(f.messages(), message);
        QCOMPARE(Printing::printedWaybills(), QString());
        QCOMPARE(Printing::printedLists(), QString());
        QCOMPARE(Printing::logged(), QString());
        QCOMPARE(Printing::counter(), QStringLiteral("0"));
        QCOMPARE(f.cupsd.endedJobs(Queue), 0);
    }

    // With the scheduler gone the printer cannot be found: the same message as for an unknown
    // printer, and nothing marked.
    void stoppedScheduler()
    {
        Printing f;
        REQUIRE_PRINTING(f);
        f.cupsd.stop();
        QVERIFY(!f.run([&] { return f.printer->waybillBatch({}); }));
        QCOMPARE(f.messages(), QStringLiteral("打印出错啦: 找不到打印机“PDF”"));
        QCOMPARE(Printing::printedWaybills(), QString());
        QCOMPARE(Printing::logged(), QString());
    }

    // With queues installed but none made the default, a print on the default printer says so,
    // and where to choose a printer.
    void noDefaultPrinter()
    {
        Printing f;
        REQUIRE_PRINTING(f);
        f.settings->choosePrinter(Settings::WaybillPrinter, QString());
        QVERIFY(!f.run([&] { return f.printer->waybillBatch({}); }));
        QCOMPARE(f.messages(), QStringLiteral("打印出错啦: 系统中没有设置默认打印机。\n"
                                              "请在 设置 → 常用设置 → 个性化选项 中选择打印机，或在系统中设置默认打印机。"));
        QCOMPARE(Printing::printedWaybills(), QString());

        // Made the default, the same queue prints.
        QVERIFY(f.cupsd.admin(QStringLiteral("lpadmin"), {QStringLiteral("-d"), Queue}));
        f.scripted.shown.clear();
        QVERIFY2(f.run([&] { return f.printer->waybillBatch({}); }), qPrintable(f.messages()));
        QCOMPARE(Printing::printedWaybills(), QStringLiteral("T1,T2"));
    }

    // The hand-filled waybill says why it did not print.
    void manualWaybillRefused()
    {
        Printing f;
        REQUIRE_PRINTING(f);
        QVERIFY(f.cupsd.admin(QStringLiteral("cupsreject"), {Queue}));
        ManualWaybill waybill(*f.hub);
        QVERIFY(!f.run([&] { return waybill.prmemo(Paths::templateDir() + QStringLiteral("/yto.fr3"), Queue); }));
        QVERIFY2(f.messages().startsWith(QStringLiteral("打印出错啦: 打印机“PDF”不接受打印任务")), qPrintable(f.messages()));

        QVERIFY(f.cupsd.admin(QStringLiteral("cupsaccept"), {Queue}));
        f.scripted.shown.clear();
        QVERIFY(f.run([&] { return waybill.prmemo(Paths::templateDir() + QStringLiteral("/yto.fr3"), Queue); }));
        QCOMPARE(f.messages(), QString());
        QCOMPARE(f.cupsd.endedJobs(Queue), 1);
    }
};

QTEST_MAIN(TestPrintSystem)
#include "tst_printsystem.moc"
