// The try-out of tools/README.md, step by step: the built vantorel-fakes in a process of its own
// points a fresh data folder at itself, and the program as built (its windows offscreen) goes
// through a seller's first day with what the fakes printed. Each step must end in its success.
#include "BuildPaths.h"
#include "app/AppWindows.h"
#include "core/Paths.h"
#include "core/data/DataHub.h"
#include "core/data/HubDataset.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/settings/Settings.h"
#include "core/shell/MainWindow.h"
#include "desk/BatchEditDialog.h"
#include "desk/BatchPrinter.h"
#include "desk/OrderDesk.h"
#include "desk/ShippingPage.h"
#include "desk/ShippingQueue.h"
#include "detail/CoverageSync.h"
#include "detail/OrderDetailDialog.h"
#include "detail/SettingsWindow.h"
#include "report/ReportOutput.h"
#include "support/RequireChild.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataDir.h"
#include "support/TempSecretStore.h"
#include "sync/OrderDownloadWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

namespace {

// Path of the fakes binary in the build tree. If it has not been built, waitForStarted fails and
// the test prints the process error string.
QString fakesProgram() { return QStringLiteral(VANTOREL_BINARY_DIR "/tools/fakeservices/vantorel-fakes"); }

QString value(const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q;
    q.prepare(sql);
    for (const QVariant &b : binds)
        q.addBindValue(b);
    return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
}

// What the fakes print for the seller to copy.
struct Printed
{
    // Filled by printed() from the lines that start with "App key:" and "App secret:".
    QString appKey, appSecret;
    // Holds one entry per matching "Shop ..." line, in printed order. The test uses the first as
    // the first shop and at(1) as the second.
    QList<std::pair<QString, QString>> shops; // nick, session key
    // Every line of the output so far, including a last line that may not be complete yet.
    QStringList lines;
};

// Clicking emits clicked at once, so whatever the button runs, including prompts, has happened
// when this returns.
void click(const QObject *window, const QString &name) { requireChild<QAbstractButton>(window, name)->click(); }

// Like value() but collects the first column of every row. The list is empty when the query fails
// or matches nothing.
QStringList column(const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q;
    q.prepare(sql);
    for (const QVariant &b : binds)
        q.addBindValue(b);
    QStringList out;
    if (q.exec())
        while (q.next())
            out << q.value(0).toString();
    return out;
}

} // namespace

// Keeps the fakes process across the whole test function, so cleanup() can stop it on every exit
// path.
class TestTryOut : public QObject
{
    Q_OBJECT

    QProcess fakes;
    // All standard output of the fakes read so far. waitForLine and the end of the test append to
    // it, and printed() parses it.
    QByteArray output;

    // Reads the fakes' output until a line that starts so has come, or the time is up.
    bool waitForLine(const QString &start, int ms)
    {
        // Checks what was already read before each wait, so a line that came earlier returns true
        // at once.
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            for (const QString &line : QString::fromUtf8(output).split(QLatin1Char('\n')))
                if (line.startsWith(start))
                    return true;
            // Returns false if the fakes exit before the line appears, instead of waiting out the
            // whole deadline.
            if (fakes.state() != QProcess::Running)
                return false;
            // Waits at most 500 ms per round, so the loop rechecks the process state and the
            // deadline often.
            fakes.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 500)));
            output += fakes.readAllStandardOutput();
        }
        return false;
    }

    Printed printed() const
    {
        Printed p;
        // Captures the nick (everything before ": session key") and the key, which runs up to the
        // first blank. For "Shop A: session key k1, SMS account ..." this gives ("A", "k1").
        static const QRegularExpression shop(QStringLiteral("^Shop (.+): session key (\\S+), SMS account"));
        for (const QString &line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
            p.lines << line;
            // mid(8) and mid(11) skip the lengths of "App key:" and "App secret:". trimmed() then
            // drops the blank after the colon.
            if (line.startsWith(QLatin1String("App key:")))
                p.appKey = line.mid(8).trimmed();
            else if (line.startsWith(QLatin1String("App secret:")))
                p.appSecret = line.mid(11).trimmed();
            else if (const auto m = shop.match(line); m.hasMatch())
                p.shops.append({m.captured(1), m.captured(2)});
        }
        return p;
    }

private Q_SLOTS:
    // Runs after every test function, also after a failure or an early return. On the normal path
    // the fakes have already finished, so no kill happens.
    void cleanup()
    {
        if (fakes.state() != QProcess::NotRunning) {
            fakes.kill();
            fakes.waitForFinished();
        }
        Endpoints::clearOverrides();
    }

    void aSellersFirstDayAgainstTheFakes()
    {
        // These are created before either AppWindows block, so the data folder, secret store and
        // prompt recorder outlive both runs of the program.
        TempDataDir data;
        TempSecretStore keys;
        ScriptedPrompts scripted;
        // Gives the text of the latest recorded prompt, or an empty string when none was shown.
        // The checks below use it as their failure message.
        const auto lastText = [&] { return scripted.shown.isEmpty() ? QString() : scripted.shown.last().text; };

        // 1. The fakes, on ports of the system's choice, point the data folder at themselves.
        fakes.setProcessChannelMode(QProcess::SeparateChannels);
        // Port 0 lets the system choose free ports. --shops 2 and --orders 60 produce what steps
        // 10 and 6 need. --configure writes the fakes' addresses into the fresh data folder.
        fakes.start(fakesProgram(), {QStringLiteral("--gateway-port"), QStringLiteral("0"), QStringLiteral("--sms-port"),
                                     QStringLiteral("0"), QStringLiteral("--maker-port"), QStringLiteral("0"),
                                     QStringLiteral("--orders"), QStringLiteral("60"), QStringLiteral("--shops"),
                                     QStringLiteral("2"), QStringLiteral("--configure"), data.path()});
        // With separate channels, standard error stays apart and is read only to explain a failed
        // wait.
        QVERIFY2(fakes.waitForStarted(), qPrintable(fakes.errorString()));
        // Waits up to 60 s for the "Serving;" line. By then the keys and shops parsed below have
        // been printed.
        QVERIFY2(waitForLine(QStringLiteral("Serving;"), 60000),
                 qPrintable(QString::fromUtf8(output + fakes.readAllStandardError())));
        const Printed p = printed();
        QCOMPARE(p.shops.size(), 2);
        QVERIFY(!p.appKey.isEmpty() && !p.appSecret.isEmpty());
        QVERIFY(Endpoints::topGateway().startsWith(QLatin1String("http://127.0.0.1:")));
        QVERIFY(Endpoints::makerServer().startsWith(QLatin1String("http://127.0.0.1:")));
        QVERIFY(Endpoints::topContainer().startsWith(QLatin1String("http://127.0.0.1:")));
        // These bind to the first shop inside p, which lives until the end of the test.
        const auto &[nick, session] = p.shops.first();

        {
            // The windows live in their own block, so they are destroyed before the restart in
            // step 11 builds them again over the same folder.
            AppWindows w;
            QVERIFY(w.dataHub->isOpen());
            SettingsWindow *settings = w.settings.get();

            // 2. 添加用户 with the shop's 旺旺, 参数保存.
            settings->open(1);
            // SpeedButton1 adds a user and SpeedButton2 saves it. The two comparisons then check
            // that the new nick became the current one in the settings and in the user combo box.
            click(settings, QStringLiteral("SpeedButton1"));
            requireChild<QLineEdit>(settings, QStringLiteral("seller_nick"))->setText(nick);
            click(settings, QStringLiteral("SpeedButton2"));
            QCOMPARE(w.liveSettings->currentNick(), nick);
            QCOMPARE(requireChild<QComboBox>(settings, QStringLiteral("ComboBox2"))->currentText(), nick);

            // 3. Key and secret, 参数保存; the session key pasted, 激活参数: the API test runs.
            const auto authorise = [&](const QString &shop, const QString &key) {
                // Page 2 must name the shop being authorised. Otherwise the key and secret would
                // be saved for another shop.
                settings->open(2);
                QCOMPARE(requireChild<QLabel>(settings, QStringLiteral("shopName"))->text(), shop);
                requireChild<QLineEdit>(settings, QStringLiteral("app_key"))->setText(p.appKey);
                auto *secret = requireChild<QLineEdit>(settings, QStringLiteral("app_sercet"));
                // The secret is cleared and then typed key by key, as a seller would enter it.
                secret->clear();
                QTest::keyClicks(secret, p.appSecret);
                click(settings, QStringLiteral("SpeedButton8"));
                requireChild<QRadioButton>(settings, QStringLiteral("RadioButton1"))->setChecked(true);
                requireChild<QPlainTextEdit>(settings, QStringLiteral("Memo2"))->setPlainText(key);
                // Earlier prompts are cleared, so the comparison below requires exactly one
                // prompt, the success box.
                scripted.shown.clear();
                click(settings, QStringLiteral("act"));
                QCOMPARE(scripted.texts(),
                         QStringList{Prompts::msgokText(QStringLiteral("API参数测试成功，环境参数均能正常使用！"))});
            };
            // A failed QCOMPARE inside the lambda returns only from the lambda. The
            // currentTestFailed check is what stops the test function.
            authorise(nick, session);
            if (QTest::currentTestFailed())
                return;
            // The sender's district of the shop's default address (杭州市西湖区).
            QCOMPARE(value(QStringLiteral("select area_id from sellerini where seller_nick=?"), {nick}),
                     value(QStringLiteral("select area_id from areacn where area_name='西湖区' and parent_name='杭州市'")));

            // 4. 系统模板 on both template pages, then 添加 on the first entry of each.
            for (const auto &[page, kind] : {std::pair{6, 'p'}, std::pair{7, 'l'}}) {
                // Page 6 with "sysp" and "add1" handles waybill templates; page 7 with "sysl" and
                // "add0" handles packing lists. Each download must show no prompt, and each add
                // must show only its success box.
                settings->open(page);
                scripted.shown.clear();
                click(settings, QStringLiteral("sys") + QLatin1Char(kind));
                QVERIFY2(scripted.shown.isEmpty(), qPrintable(lastText())); // not "数据传输异常，请稍后再试"
                click(settings, kind == 'p' ? QStringLiteral("add1") : QStringLiteral("add0"));
                QCOMPARE(scripted.texts(),
                         QStringList{Prompts::msgokText(kind == 'p' ? QStringLiteral("系统内置模板下载成功")
                                                                    : QStringLiteral("系统内置发货单模板下载成功"))});
            }
            // The catalogue from the fakes yields six entries with lb=1 and two with lb=0.
            QCOMPARE(value(QStringLiteral("select count(*) from sysmoudle where lb=1")).toInt(), 6);
            QCOMPARE(value(QStringLiteral("select count(*) from sysmoudle where lb=0")).toInt(), 2);
            // The selected template's name and company code. The order checks in step 6 and the
            // coverage check in step 5 use them.
            const QString waybill = value(QStringLiteral("select printmoudle from prmoudle where sel=1"));
            const QString code = value(QStringLiteral("select company_code from prmoudle where sel=1"));
            // The added template's file, named by its path with ".fr3", must exist under the
            // template folder.
            QVERIFY(QFileInfo(Paths::templateDir() + QLatin1Char('/')
                              + value(QStringLiteral("select path from prmoudle")) + QStringLiteral(".fr3"))
                        .isFile());
            QVERIFY(QFileInfo(Paths::templateOrderDir() + QLatin1Char('/')
                              + value(QStringLiteral("select path from mplist")) + QStringLiteral(".fr3"))
                        .isFile());

            // 5. 网点同步: the probe, then the download tick (not waited for: it comes every 10 s)
            // and the store ticks.
            settings->open(6);
            scripted.shown.clear();
            // SpeedButton5 starts the probe. Calling Timer1Timer directly runs the download tick
            // without waiting 10 s. The wait of up to 60 s then lets the store ticks finish.
            click(settings, QStringLiteral("SpeedButton5"));
            auto *sync = settings->findChild<CoverageSync *>();
            QVERIFY(sync);
            QVERIFY2(sync->isRunning(), qPrintable(lastText()));
            sync->Timer1Timer();
            QTRY_VERIFY_WITH_TIMEOUT(!sync->isRunning(), 60000);
            // The whole sync must end with exactly one prompt, its completion message.
            QCOMPARE(scripted.texts().size(), 1);
            QVERIFY2(lastText().startsWith(QStringLiteral("快递全国范围派送网点已经同步更新")), qPrintable(lastText()));
            // The sync must have stored coverage text for the selected template's company.
            QVERIFY(value(QStringLiteral("select count(*) from kdarea where code=? and cover<>''"), {code}).toInt() > 0);

            // 6. The orders of the download window's default range.
            scripted.shown.clear();
            // The success text is matched exactly, including its padding of 21 ideographic spaces.
            w.orderDownload->SpeedButton1Click();
            QVERIFY2(scripted.texts().contains(Prompts::msgokText(QStringLiteral("订单已经成功下载") + QString(21, QChar(0x3000)))),
                     qPrintable(scripted.texts().join(QLatin1Char('|'))));
            const int paid = value(QStringLiteral("select count(*) from trades where status='买家已付款' and seller_nick=?"),
                                   {nick})
                                 .toInt();
            // With 60 generated orders, more than five must arrive as paid for the first shop.
            QVERIFY(paid > 5);
            // The memos come by polled tasks, then the after-download steps give each paid order its template.
            QTRY_COMPARE_WITH_TIMEOUT(
                value(QStringLiteral("select count(*) from trades where status='买家已付款' and printmoudle=?"), {waybill})
                    .toInt(),
                paid, 60000);

            // 7. One waybill, with 打印机对话框 on, printed to a PDF file chosen in the dialog.
            w.liveSettings->setFlag(Settings::Prview, false);
            // With the preview off and the dialog on, printing goes through the printer dialog
            // path. The hook records whether that dialog was asked for and answers it by pointing
            // the printer at a PDF file in the data folder.
            w.liveSettings->setFlag(Settings::Dialog, true);
            const QString pdf = data.file(QStringLiteral("waybill.pdf"));
            bool dialogShown = false;
            w.dataHub->printOutput = [&](const PreparedReport &report, const ReportPrintRequest &request) {
                ReportPrintRequest chosen = request;
                dialogShown = request.showPrintDialog;
                // Returning true accepts the printer as the dialog would, so printing continues to
                // the PDF file instead of a real printer.
                chosen.choosePrinter = [&](QPrinter &printer, const QString &) {
                    printer.setOutputFormat(QPrinter::PdfFormat);
                    printer.setOutputFileName(pdf);
                    return true;
                };
                return printPreparedReport(report, chosen);
            };
            // Three orders of the paid queue that ship without trouble: paid, unmerged, checked.
            QList<qint64> orders;
            // Takes the first three ids in id order. mid(0, 3) yields fewer when fewer qualify,
            // which the count check then catches.
            for (const QString &id : column(QStringLiteral("select id from trades where alprintstatus=0"
                                                           " and status='买家已付款' and mgcell='0' and faq=0 order by id"))
                                         .mid(0, 3))
                orders << id.toLongLong();
            QCOMPARE(orders.size(), 3);
            // Ticked in the 打印 column.
            QSqlQuery tick;
            // printstatus=1 is the tick in the 打印 column. The refresh makes the in-memory table
            // used for printing see the ticks.
            QVERIFY(tick.prepare(QStringLiteral("update trades set printstatus=1 where id in (?,?,?)")));
            for (const qint64 id : std::as_const(orders))
                tick.addBindValue(id);
            QVERIFY(tick.exec());
            w.dataHub->MemTableEh1->refresh();
            scripted.shown.clear();
            // On failure, every prompt shown during the batch is listed.
            QVERIFY2(w.batchPrinter->waybillBatch({}), qPrintable(scripted.texts().join(QLatin1Char('|'))));
            QVERIFY(dialogShown);
            QFile file(pdf);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The file must begin with the PDF header, which shows the printer really wrote a PDF.
            QCOMPARE(file.read(5), QByteArray("%PDF-"));
            // All three orders become printed, and tradeslog gets one row per printed order, three
            // in all.
            QCOMPARE(column(QStringLiteral("select alprintstatus from trades where id in (?,?,?)"),
                            {orders[0], orders[1], orders[2]}),
                     (QStringList{"1", "1", "1"}));
            QCOMPARE(value(QStringLiteral("select count(*) from tradeslog")), QStringLiteral("3"));

            // 8. 已打印未发货订单: 全选, 批量生成快递单号 from a number of the template's form (圆通: YT
            // and 13 digits; none was used before, so none is suggested), then 批量发货, one order a tick.
            w.orderDesk->Label6Click();
            // Label6Click shows the printed-but-unshipped page. Its select-all box marks exactly
            // the three printed orders with sends=1.
            requireChild<QCheckBox>(w.mainWindow.get(), QStringLiteral("CheckBox1"))->click();
            QCOMPARE(value(QStringLiteral("select count(*) from trades where sends=1")), QStringLiteral("3"));
            w.batchEdit->prepare(BatchEditDialog::NumberPage);
            // Choosing the first template and running mprClick fills no suggestion, because no
            // number was used before.
            requireChild<QComboBox>(w.batchEdit.get(), QStringLiteral("mpr"))->setCurrentIndex(0);
            w.batchEdit->mprClick();
            auto *prnum = requireChild<QLineEdit>(w.batchEdit.get(), QStringLiteral("prnum"));
            QCOMPARE(prnum->text(), QString());
            const QString start = QStringLiteral("YT8800000000001");
            prnum->setText(start);
            // The template's own pattern, anchored at both ends, must match the whole start
            // number.
            const QRegularExpression rule(QLatin1Char('^') + value(QStringLiteral("select reg from prmoudle where sel=1"))
                                          + QLatin1Char('$'));
            QVERIFY2(rule.match(start).hasMatch(), qPrintable(start + QLatin1Char(' ') + rule.pattern()));
            scripted.shown.clear();
            // Generating numbers must raise no prompt. The results, sorted, must start at the
            // typed number, be three distinct values, and each fit the pattern.
            w.batchEdit->SpeedButton3Click();
            QVERIFY2(scripted.shown.isEmpty(), qPrintable(lastText()));
            const QStringList numbers = column(QStringLiteral("select prnum from trades where sends=1 order by prnum"));
            QCOMPARE(numbers.size(), 3);
            QCOMPARE(numbers.first(), start);
            QCOMPARE(QSet<QString>(numbers.cbegin(), numbers.cend()).size(), 3);
            for (const QString &n : numbers)
                QVERIFY2(rule.match(n).hasMatch(), qPrintable(n));
            ShippingQueue &queue = w.shippingPage->queue();
            // A zero retry pause lets each manual tick act at once. Twenty ticks are far more than
            // three orders need and bound a queue that never stops.
            queue.setRetryPause(0, 0);
            w.shippingPage->Label12Click();
            QVERIFY(queue.isRunning());
            for (int tick = 0; tick < 20 && queue.isRunning(); ++tick)
                queue.tick();
            QVERIFY(!queue.isRunning());
            QVERIFY2(scripted.shown.isEmpty(), qPrintable(lastText()));
            QCOMPARE(column(QStringLiteral("select status from trades where id in (?,?,?)"),
                            {orders[0], orders[1], orders[2]}),
                     (QStringList{"已发货", "已发货", "已发货"}));

            // 9. Searching the order number of one of them on 全部订单.
            const QString shippedTid = value(QStringLiteral("select tid from trades where id=?"), {orders[1]});
            // Label7Click shows all orders. Return in Edit1 runs the search, which must narrow the
            // grid to the one order.
            w.orderDesk->Label7Click();
            auto *keyword = requireChild<QLineEdit>(w.mainWindow.get(), QStringLiteral("Edit1"));
            keyword->setText(shippedTid);
            QTest::keyClick(keyword, Qt::Key_Return);
            QCOMPARE(w.dataHub->trades->rowCount(), 1);
            QCOMPARE(w.dataHub->trades->value(0, QStringLiteral("tid")).toString(), shippedTid);

            // 10. A second shop, with its own keys, and its orders beside the first shop's: the
            // question before the download is answered No. 文件 → 用户 switches back.
            const auto &[nick2, session2] = p.shops.at(1);
            // The second shop is added and authorised the same way as the first, with its own
            // session key.
            settings->open(1);
            click(settings, QStringLiteral("SpeedButton1"));
            requireChild<QLineEdit>(settings, QStringLiteral("seller_nick"))->setText(nick2);
            click(settings, QStringLiteral("SpeedButton2"));
            QCOMPARE(w.liveSettings->currentNick(), nick2);
            authorise(nick2, session2);
            if (QTest::currentTestFailed())
                return;
            // The first shop's order count is kept to show that answering No leaves those orders
            // in place.
            const QString firstShopOrders =
                value(QStringLiteral("select count(*) from trades where seller_nick=?"), {nick});
            scripted.shown.clear();
            w.orderDownload->SpeedButton1Click();
            // The download must have asked the yes/no question about clearing orders. Otherwise
            // every prompt text is listed.
            QVERIFY2(std::any_of(scripted.shown.cbegin(), scripted.shown.cend(),
                                 [](const ScriptedPrompts::Shown &box) {
                                     return box.kind == QLatin1String("yesno")
                                            && box.text.startsWith(QStringLiteral("下载订单前是否清除已有订单？"));
                                 }),
                     qPrintable(scripted.texts().join(QLatin1Char('|'))));
            // Retried for up to 60 s until the second shop has more than five paid orders.
            QTRY_VERIFY_WITH_TIMEOUT(
                value(QStringLiteral("select count(*) from trades where status='买家已付款' and seller_nick=?"), {nick2})
                        .toInt()
                    > 5,
                60000);
            QCOMPARE(value(QStringLiteral("select count(*) from trades where seller_nick=?"), {nick}), firstShopOrders);
            // The mu0 action switches back to the first user. Settings page 2 must then name that
            // shop again.
            QAction *firstShop = settings->findChild<QAction *>(QStringLiteral("mu0"));
            QVERIFY(firstShop);
            firstShop->trigger();
            QCOMPARE(w.liveSettings->currentNick(), nick);
            settings->open(2);
            QCOMPARE(requireChild<QLabel>(settings, QStringLiteral("shopName"))->text(), nick);
        }

        // 11. After a restart the order dialog offers the shops and the template added in the first run.
        {
            // A new program run over the same data folder. It must offer one waybill template and
            // list both shops in the order they were added.
            AppWindows again;
            auto *mkd = requireChild<QComboBox>(again.orderDetail.get(), QStringLiteral("mkd"));
            auto *pseller = requireChild<QComboBox>(again.orderDetail.get(), QStringLiteral("pseller"));
            QCOMPARE(mkd->count(), 1);
            QCOMPARE(pseller->findText(nick), 0);
            QCOMPARE(pseller->findText(p.shops.at(1).first), 1);
        }

        // The fakes said what each call was and how it went.
        ::kill(pid_t(fakes.processId()), SIGTERM);
        // Waits up to 30 s for the fakes to exit on SIGTERM, then reads their remaining output,
        // where the call log is checked.
        QVERIFY(fakes.waitForFinished(30000));
        output += fakes.readAllStandardOutput();
        const QString log = QString::fromUtf8(output);
        // Each line must appear in the fakes' log. Three shipment confirmations match the three
        // orders shipped in step 8.
        for (const char *line : {"gateway taobao.logistics.address.search: ok", "maker GET /myapi/getmb.php?prmoudle=down: ok",
                                 "gateway taobao.trades.sold.get page 1: ok, total_results",
                                 "Shipment confirmations: 3"})
            QVERIFY2(log.contains(QLatin1String(line)), line);
        // What shipped stays shipped for this data folder when the fakes start again.
        QFile kept(data.file(QStringLiteral("config/vantorel-fakes-shipped.txt")));
        // The fakes keep one non-empty line per shipped order in this file inside the data
        // folder's config directory.
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(kept.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 3);
    }
};

// Creates the application object and runs the test function, with cleanup() after it.
QTEST_MAIN(TestTryOut)
#include "tst_tryout.moc"
