/*
 * Checks the main window shell: scaling of the window and of named controls to the screen height,
 * the fifteen-day purge of the print log, and the caption, shortcut, hint, place and effect of
 * each listed menu, tray-menu and toolbar action. It also covers the check-item print options,
 * showing and hiding through the tray, the copy command that follows the focus, and the
 * single-instance wake-up over a local socket. Each test builds its own MainWindow and finds
 * actions by object name through action(). Effects are observed by swapping in routes, a URL
 * opener and scripted prompts that append to a list. Each data-driven check pairs a _data slot
 * that adds rows with a slot that fetches them.
 */
#include "core/shell/MainWindow.h"
#include "core/data/PrintLogPurge.h"
#include "core/shell/ScreenScaling.h"
#include "core/shell/SingleInstance.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataDir.h"

#include <QClipboard>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QUuid>
#include <QtTest>

class TestShell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a screen height, the expected window size for the design size, and the
    // heights that controls designed at 21 and 27 pixels should get. The as-designed row shows
    // that 1050 is the height at which nothing changes, so sizes scale by screen/1050.
    void scaling_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("control21"); // a control 21 pixels high
        QTest::addColumn<int>("control27");
        QTest::newRow("as designed") << 1050 << QSize(1130, 753) << 21 << 27;
        // Ratio 1200/1050: 1130 → 1291.4 and 753 → 860.6 round to 1291 × 861, 21 → 24 and 27 →
        // 30.9 → 31.
        QTest::newRow("taller screen") << 1200 << QSize(1291, 861) << 24 << 31;
        // At 768 the ratio would give about 826 × 551, but the window stays at 860 × 600 while the
        // controls still shrink: 21 → 15.4 → 15 and 27 → 19.7 → 20.
        QTest::newRow("small screen keeps the floor") << 768 << QSize(860, 600) << 15 << 20;
        // 753 × 1225 / 1050 = 878.5 and 21 → 24.5 go down to the even neighbour, 27 → 31.5 up.
        QTest::newRow("exact halves") << 1225 << QSize(1318, 878) << 24 << 32;
    }
    // The window size comes from MainWindow::kDesignSize and the control heights from scaled(),
    // checked apart from any widget so a failing row points at the arithmetic alone.
    void scaling()
    {
        QFETCH(int, screen);
        QFETCH(QSize, window);
        QFETCH(int, control21);
        QFETCH(int, control27);
        QCOMPARE(ScreenScaling::windowSize(MainWindow::kDesignSize, screen), window);
        QCOMPARE(ScreenScaling::scaled(21, screen), control21);
        QCOMPARE(ScreenScaling::scaled(27, screen), control27);
    }

    // The controls are children of the pages widget known only by object name, so
    // applyScreenScaling must reach them by name. At 1225 they follow the exact-halves row: 21 →
    // 24, 27 → 32 and 100 → 116.7 → 117. Panel2 keeps its 40, and Panel25 ends as the sum of the
    // scaled area0, Panel2, prname and 5 (32 + 40 + 117 + 5 = 194) rather than a scaled 10, so it
    // is sized after the others.
    void scalingReachesTheNamedControls()
    {
        MainWindow w;
        // Parented to the pages widget, each control is owned and deleted by the window.
        auto fixed = [&](const char *name, int h) {
            auto *c = new QWidget(w.pages());
            c->setObjectName(QString::fromLatin1(name));
            c->setFixedHeight(h);
            return c;
        };
        QWidget *tq2 = fixed("tq2", 21);
        QWidget *area0 = fixed("area0", 27);
        QWidget *prname = fixed("prname", 100);
        QWidget *panel2 = fixed("Panel2", 40); // not scaled itself
        QWidget *panel25 = fixed("Panel25", 10);
        w.applyScreenScaling(1225);
        QCOMPARE(w.size(), QSize(1318, 878));
        QCOMPARE(tq2->height(), 24);
        QCOMPARE(area0->height(), 32);
        QCOMPARE(prname->height(), 117);
        QCOMPARE(panel2->height(), 40);
        QCOMPARE(panel25->height(), 32 + 40 + 117 + 5);
    }

    // Its own in-memory SQLite connection named purge keeps the default connection out of it, and
    // a fixed today keeps the cut-off from moving with the real clock.
    void purgeKeepsFifteenDays()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("purge"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("create table tradeslog(id integer, intime text)")));
        const QDate today(2024, 3, 10);
        // The cut-off is by day: the row exactly fifteen days back at midnight stays, while one
        // sixteen days back at 23:59:59 goes, as does a row from the year before; rows with an
        // empty or NULL time have no age and stay.
        const QList<QPair<int, QVariant>> rows = {
            {1, today.addDays(-15).toString(u"yyyy-MM-dd") + QStringLiteral(" 00:00:00")},
            {2, today.addDays(-16).toString(u"yyyy-MM-dd") + QStringLiteral(" 23:59:59")},
            {3, QStringLiteral("2023-12-31 12:00:00")},
            {4, today.toString(u"yyyy-MM-dd") + QStringLiteral(" 08:30:00")},
            {5, QString()},                    // no time: no age, kept
            {6, QVariant(QMetaType(QMetaType::QString))}, // NULL
        };
        // Bound values let the last row go in as a real NULL rather than text.
        q.prepare(QStringLiteral("insert into tradeslog values(?, ?)"));
        for (const auto &[id, intime] : rows) {
            q.addBindValue(id);
            q.addBindValue(intime);
            QVERIFY(q.exec());
        }
        // An empty string means the purge ran without error; an error comes back as text.
        QCOMPARE(purgeOldPrintLog(db, today), QString());
        QVERIFY(q.exec(QStringLiteral("select id from tradeslog order by id")));
        QList<int> kept;
        while (q.next())
            kept << q.value(0).toInt();
        // The braces sit inside parentheses because their commas would otherwise split the
        // QCOMPARE macro's arguments.
        QCOMPARE(kept, (QList<int>{1, 4, 5, 6}));

        // A missing table is reported, a closed database is left alone.
        QVERIFY(q.exec(QStringLiteral("drop table tradeslog")));
        // With the table gone the delete fails and the returned text is not empty.
        QVERIFY(!purgeOldPrintLog(db, today).isEmpty());
        db.close();
        // A closed database is passed over and reported as no error.
        QCOMPARE(purgeOldPrintLog(db, today), QString());
    }

    // Every entry of the menus, the tray menu and the toolbar: where it sits, its caption,
    // shortcut and hint, and where it leads.
    void entries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("leadsTo");
        // The lambda takes leadsTo before hint and shortcut, which default to empty, but streams
        // them in column order, so a row names a hint or shortcut only when it has one.
        auto row = [](const char *name, const char *where, const char *caption, const char *leadsTo,
                      const char *hint = "", const char *shortcut = "") {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(where) << QString::fromUtf8(caption)
                                << QString::fromLatin1(shortcut) << QString::fromUtf8(hint)
                                << QString::fromUtf8(leadsTo);
        };
        // An empty leadsTo means triggering records nothing: no route, prompt, URL or closed
        // signal.
        row("User1", "文件(&F)", "用户(&User)", "");
        row("N10", "文件(&F)", "下载订单", "download");
        row("N14", "文件(&F)", "导入订单", "import");
        row("Books1", "文件(&F)", "打印预览(&Prview)", "");
        row("X1", "文件(&F)", "退出(&X)", "closed");
        row("xt2", "设置(&Set)", "店铺授权设置(&G)", "settings 2");
        row("xt1", "设置(&Set)", "常用设置(&Const)", "settings 1");
        row("xt6", "设置(&Set)", "打印设置(&Printer)", "settings 6");
        row("xt4", "设置(&Set)", "短信设置(&Msg)", "settings 4");
        row("xt0", "设置(&Set)", "订单过滤规则(&Insert)", "settings 0");
        row("Fix1", "工具(&T)", "数据库维护(&Fix)", "maintenance", "压缩修复数据库");
        row("Sms1", "工具(&T)", "短信任务管理(&Sms)", "sms jobs");
        row("mylz", "工具(&T)", "已发货订单查询", "tracking");
        row("Search1", "工具(&T)", "派送范围查询(&Search)", "delivery areas");
        // The test's data folder holds no help file, so F1 shows a notice prompt naming the
        // missing file.
        row("F11", "帮助(&Help)", "使用说明", "notice 找不到帮助文件 vantorel.chm", "", "F1");
        row("Web1", "帮助(&Help)", "官方网站(&Web)", "url https://www.vantorel.com/");
        row("Update1", "帮助(&Help)", "检查升级(&Update)", "update check");
        row("A1", "帮助(&Help)", "关于(&A)", "about");
        row("Query1", "PopupMenu2", "下载订单数据", "download");
        row("X2", "PopupMenu2", "手机短信(&Sms)", "sms jobs");
        row("Min1", "PopupMenu2", "快递派送范围查询", "delivery areas");
        row("Nxt1", "PopupMenu2", "系统设置", "settings 1");
        row("Nxt4", "PopupMenu2", "短信服务设置", "settings 4");
        row("Exit1", "PopupMenu2", "退出(&Exit)", "closed");
        // Toolbar captions hold a newline, which is part of the action text compared below.
        row("SpeedButton5", "ToolBar1", "订单\n体检", "health check", "保存当前记录");
        row("SpeedButton3", "ToolBar1", "删除", "delete");
        row("SpeedButton2", "ToolBar1", "打印", "print", "打印单张快递单");
        row("SpeedButton6", "ToolBar1", "派送\n范围", "delivery areas", "在线下单派送区域查询");
        row("csv", "ToolBar1", "导入\n订单", "import", "导入EXCEL表格数据");
        // The button on Panel6 goes to startDownload, a route apart from the menu's
        // downloadOrders.
        row("SpeedButton9", "Panel6", "下载订单", "start download", "搜索淘宝订单");
        // The copy action sits on the main window itself, whose object name is TForm1, and carries
        // only its shortcut.
        row("EditCopy1", "TForm1", "复制", "", "", "Ctrl+C");
    }
    void entries()
    {
        QFETCH(QString, name);
        QFETCH(QString, where);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(QString, hint);
        QFETCH(QString, leadsTo);

        // TempDataDir gives an empty data folder, and ScriptedPrompts keeps each prompt the window
        // shows as a kind and a text.
        TempDataDir data; // no help file in it
        ScriptedPrompts scripted;
        MainWindow w;
        QStringList led;
        // Every route the window can call is replaced by a recorder that appends a label to led,
        // so the joined list shows where an action led.
        ShellRoutes r;
        // to() returns a closure holding the literal's pointer, which stays valid because string
        // literals have static storage.
        auto to = [&led](const char *what) { return [&led, what] { led << QString::fromUtf8(what); }; };
        r.downloadOrders = to("download");
        r.startDownload = to("start download");
        r.importOrders = to("import");
        r.openSettings = [&led](int page) { led << QStringLiteral("settings %1").arg(page); };
        r.maintenance = to("maintenance");
        r.smsJobs = to("sms jobs");
        r.tracking = to("tracking");
        r.deliveryAreas = to("delivery areas");
        r.updateCheck = to("update check");
        r.healthCheck = to("health check");
        r.deleteOrders = to("delete");
        r.printWaybills = to("print");
        r.about = to("about");
        w.setRoutes(r);
        // The URL opener records the address instead of opening it.
        w.setUrlOpener([&led](const QUrl &url) {
            led << QStringLiteral("url ") + url.toString();
            return true;
        });
        connect(&w, &MainWindow::closed, this, [&led] { led << QStringLiteral("closed"); });

        QAction *a = w.action(name);
        QVERIFY(a);
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->shortcut().toString(), shortcut);
        QCOMPARE(a->statusTip(), hint);
        QStringList places;
        // An action's associated objects are the menus, toolbars and widgets it was added to. A
        // menu is named by its object name when it has one, such as PopupMenu2, and by its title
        // otherwise; anything else by its object name, such as ToolBar1, Panel6 or TForm1.
        for (QObject *o : a->associatedObjects()) {
            if (auto *m = qobject_cast<QMenu *>(o))
                places << (m->objectName().isEmpty() ? m->title() : m->objectName());
            else
                places << o->objectName();
        }
        // On failure the message lists every place found.
        QVERIFY2(places.contains(where), qPrintable(places.join(u',')));

        // Route effects land in led during the trigger and prompts are appended after it; the
        // joined result must equal the row exactly, so an extra or missing effect fails the row.
        a->trigger();
        for (const ScriptedPrompts::Shown &s : scripted.shown)
            led << s.kind + QLatin1Char(' ') + s.text.trimmed();
        QCOMPARE(led.join(u';'), leadsTo);
    }

    void printOptionsAreCheckItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("caption");
        auto row = [](const char *name, const char *where, const char *caption) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(where) << QString::fromUtf8(caption);
        };
        row("ao", "工具(&T)", "快递单联想(&Auto express)");
        row("grid1", "工具(&T)", "表格背景与旗帜同色");
        row("grid2", "工具(&T)", "表格背景灰白间隔");
        row("poneall", "打印选项(&P)", "一键打印(One&All)");
        row("Prview", "打印选项(&P)", "打印前预览(&Prview)");
        row("Dialog", "打印选项(&P)", "打印机对话框(&Dialog)");
        row("kdlist", "打印选项(&P)", "订单明细打印(&Sku)");
        row("ptitle", "快递单订单明细打印选项", "商品标题");
        row("psku", "快递单订单明细打印选项", "销售属性");
        row("pout", "快递单订单明细打印选项", "商家编码");
        row("psout", "快递单订单明细打印选项", "商家子编码");
        row("pprice", "快递单订单明细打印选项", "商品价格");
        row("pnum", "快递单订单明细打印选项", "数量");
    }
    void printOptionsAreCheckItems()
    {
        QFETCH(QString, name);
        QFETCH(QString, where);
        QFETCH(QString, caption);
        MainWindow w;
        QAction *a = w.action(name);
        QVERIFY(a);
        QCOMPARE(a->text(), caption);
        // Triggering a checkable action toggles it, so being checked afterwards shows that each of
        // these starts unchecked.
        QVERIFY(a->isCheckable());
        // value(0) yields a null pointer when the action was added nowhere, so the QVERIFY fails
        // instead of dereferencing it; only the first associated object is checked.
        auto *menu = qobject_cast<QMenu *>(a->associatedObjects().value(0));
        QVERIFY(menu);
        QCOMPARE(menu->title(), where);
        a->trigger();
        QVERIFY(a->isChecked());
    }

    // The tray shares the window title as its tooltip, and Timer1 must already be running with a
    // 60000 ms, one-minute, interval.
    void shellLooks()
    {
        MainWindow w;
        QCOMPARE(w.objectName(), QStringLiteral("TForm1"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Kestrune软件"));
        QCOMPARE(w.trayIcon()->toolTip(), QStringLiteral("Kestrune软件"));
        QCOMPARE(w.trayIcon()->contextMenu(), w.trayMenu());
        QCOMPARE(w.pages()->objectName(), QStringLiteral("address"));
        auto *timer = w.findChild<QTimer *>(QStringLiteral("Timer1"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 60000);
    }

    // toggleVisible hides a shown window and shows a hidden one, as a tray double click would;
    // wakeUp shows a hidden window and takes it out of the minimised state.
    void wakeUpBringsBackAHiddenWindow()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.toggleVisible(); // tray double click on a shown window
        QVERIFY(!w.isVisible());
        w.toggleVisible();
        QVERIFY(w.isVisible());
        w.hide();
        w.wakeUp();
        QVERIFY(w.isVisible());
        QVERIFY(!w.isMinimized());
    }

    void minimisingWithoutATrayKeepsTheWindow()
    {
        MainWindow w;
        // Where the tray icon is not visible, minimising must not hide the window, which would
        // leave no way back to it.
        QVERIFY(!w.trayIcon()->isVisible()); // no tray on this platform
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.showMinimized();
        // Lets the minimise take effect before visibility is checked.
        QCoreApplication::processEvents();
        QVERIFY(w.isVisible()); // still on the task bar, never lost
        w.wakeUp();
        QVERIFY(!w.isMinimized());
    }

    // The copy command copies from a control that can copy and quietly passes over one that
    // cannot (a grid copies by its own keys).
    void copyCommandFollowsTheFocus()
    {
        TempDataDir data;
        MainWindow w;
        auto *edit = new QLineEdit(QStringLiteral("SF1234567890"));
        auto *grid = new QTableView;
        w.pages()->addTab(edit, QStringLiteral("edit"));
        w.pages()->addTab(grid, QStringLiteral("grid"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Any warning matching invokeMethod now fails the test, so the last trigger passes only if
        // the grid is passed over without such a warning.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("invokeMethod")));

        // Cleared first, so the text found afterwards can only come from this trigger.
        QGuiApplication::clipboard()->clear();
        edit->selectAll();
        edit->setFocus();
        // Focus arrives through events, so QTRY_COMPARE waits for it before the command reads the
        // focus widget.
        QTRY_COMPARE(w.focusWidget(), edit);
        w.action(QStringLiteral("EditCopy1"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("SF1234567890"));

        w.pages()->setCurrentWidget(grid);
        grid->setFocus();
        QTRY_COMPARE(w.focusWidget(), grid);
        // No check follows: the test passes if this trigger on the grid raises no invokeMethod
        // warning.
        w.action(QStringLiteral("EditCopy1"))->trigger();
    }

    void secondInstanceWakesTheFirst()
    {
        // A random key keeps this server apart from any other run.
        const QString key = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128);
        SingleInstance first(key);
        QVERIFY(first.claim());
        QSignalSpy woken(&first, &SingleInstance::wakeUpRequested);
        SingleInstance second(key);
        // The second instance fails to claim the key and sends the wake-up to the first; the spy
        // must see exactly one.
        QVERIFY(!second.claim());
        QVERIFY(woken.wait(5000));
        QCOMPARE(woken.size(), 1);
    }

    void onlyTheExactTokenWakes_data()
    {
        QTest::addColumn<QByteArray>("sent");
        // Rows that are not the token: other text, the token's first five bytes, and the token
        // sent twice over.
        QTest::newRow("other text") << QByteArray("hello there, show yourself\n");
        QTest::newRow("token cut short") << SingleInstance::token().left(5);
        QTest::newRow("token with more") << SingleInstance::token() + SingleInstance::token();
    }
    void onlyTheExactTokenWakes()
    {
        QFETCH(QByteArray, sent);
        const QString key = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128);
        SingleInstance first(key);
        QVERIFY(first.claim());
        QSignalSpy woken(&first, &SingleInstance::wakeUpRequested);

        // A raw client talks to the first instance's server directly, sending bytes other than the
        // token.
        QLocalSocket client;
        client.connectToServer(SingleInstance::serverName(key));
        QVERIFY(client.waitForConnected(2000));
        QSignalSpy gone(&client, &QLocalSocket::disconnected);
        client.write(sent);
        QVERIFY(client.waitForBytesWritten(2000));
        // A short message would leave the server waiting for the rest, so the client hangs up
        // itself; a full-length or longer one is expected to be refused by the server hanging up.
        if (sent.size() < SingleInstance::token().size())
            client.disconnectFromServer();
        // disconnected may already have fired while writing or disconnecting, so the spy is
        // checked before waiting.
        QVERIFY(!gone.isEmpty() || gone.wait(5000)); // refused, or hung up by the client

        // A proper wake-up after it is the only one.
        SingleInstance second(key);
        // A real second instance then wakes the first once, showing the earlier bytes neither woke
        // it nor stopped the server.
        QVERIFY(!second.claim());
        QVERIFY(woken.wait(5000));
        // A short wait gives any late extra signal the chance to arrive before the count is
        // checked.
        QTest::qWait(50);
        QCOMPARE(woken.size(), 1);
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed because
// the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
