/*
 * Tests MemoWriteBack, MemoEditor and the order dialog's memo and item page parts against a seeded
 * test database and a fake gateway on loopback that records every call. Shop seeds one shop; its
 * start() loads settings and points the gateway endpoint and uweb session at the fake. Fixture
 * adds a single order and calls the write-back directly, while DialogFixture adds a merged group
 * and builds OrderDetailDialog over the hub. Tests then compare the gateway's calls, the stored
 * trade columns and the prompts recorded by ScriptedPrompts. Shop's destructor clears the endpoint
 * overrides and the uweb globals so no session carries into the next test.
 */
#include "core/Prompts.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/settings/Settings.h"
#include "core/uweb/Top.h"
#include "detail/ItemPage.h"
#include "detail/ItemPageView.h"
#include "detail/MemoEditor.h"
#include "detail/MemoWriteBack.h"
#include "detail/OrderDetailDialog.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Key and secret given both to the seeded shop row and to the fake gateway.
const QString appKey = QStringLiteral("21000077");
const QString appSecret = QStringLiteral("secret-of-the-shop");
const QString session = QStringLiteral("6100a0b0c0d0e0f0session");
const QString tid = QStringLiteral("3001002003004005");
const QString memoCaption = QStringLiteral("备注修改");
// A master order and two orders merged into it; in DialogFixture the merged ones name master in
// mgcell.
const QString master = QStringLiteral("3001000000000001");
const QString merged1 = QStringLiteral("3001000000000002");
const QString merged2 = QStringLiteral("3001000000000003");

// The seed database with one shop (key and sealed secret) and scripted prompts; start() brings up
// the live settings on the gateway client's state and the gateway on loopback serving the memo
// methods, once the test has stored its orders.
struct Shop
{
    TempSecretStore keys;
    TestHub t;
    LoopbackHttpServer server;
    // gateway is built over server, so server must be declared before it.
    FakeTopGateway gateway{server, appKey, appSecret};
    std::unique_ptr<Settings> settings;

    Shop()
    {
        // The shop row is marked with sel=1 and stores its secret sealed, in the column spelled
        // app_sercet.
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel, app_key, app_sercet) values (?, 1, ?, ?)"),
                          {QStringLiteral("小店"), appKey, secrets().seal(appSecret)});
    }
    ~Shop()
    {
        // Undoes the process-wide state that start() set, so the next test starts with no
        // overrides, key or session.
        settings.reset();
        Endpoints::clearOverrides();
        uweb::topappkey.clear();
        uweb::topsecret.clear();
        uweb::topsession.clear();
    }
    void start()
    {
        // Settings load from the database, so start() runs after the test's rows are inserted; no
        // installed printers are reported.
        settings = std::make_unique<Settings>();
        settings->setInstalledPrinters({});
        settings->load();
        gateway.setSession(session);
        gateway.serveMemos();
        Endpoints::set(Endpoints::TopGateway, gateway.url());
        uweb::topsession = session;
        uweb::topappkey = QStringLiteral("another shop's key"); // the write-back loads its own
    }
};

// One order with a flag and a memo, written back without a window.
struct Fixture : Shop
{
    // The hub's scripted prompts, which record each message shown and its caption.
    ScriptedPrompts &scripted = t.scripted;
    HttpClient http{800};
    // Database id of the order, passed to write together with tid.
    qint64 rowId = 0;

    Fixture(const QString &flag, const QString &memo)
    {
        TestDatabase::run(QStringLiteral("insert into trades (tid, seller_flag, seller_memo) values (?, ?, ?)"),
                          {tid, flag, memo});
        rowId = TestDatabase::value(QStringLiteral("select id from trades where tid=?"), {tid}).toLongLong();
        start();
    }

    MemoWriteBack::Outcome write(const QString &text, const QString &flag)
    {
        // A fresh MemoWriteBack is built for each write over the same settings, client and
        // prompts, so no state carries between writes.
        MemoWriteBack back(settings.get(), http, scripted);
        return back.write(rowId, tid, text, flag);
    }
    QString stored(const char *column) const
    {
        // Reads one column of the order by its row id; the column name is pasted into the SQL.
        return TestDatabase::value(QStringLiteral("select %1 from trades where id=?").arg(QLatin1String(column)), {rowId})
            .toString();
    }
    // Method names of the calls the gateway saw, in order.
    QStringList methods() const
    {
        QStringList out;
        for (const FakeTopGateway::Call &c : gateway.calls())
            out << c.method;
        return out;
    }
};

// An order with two merged orders (one line refunded, one title with markup, a buyer message with
// quotes), one shop, the data hub, the live settings and the dialog over them; the gateway on
// loopback serving the memo methods.
struct DialogFixture : Shop
{
    std::unique_ptr<OrderDetailDialog> dialog;

    DialogFixture()
    {
        // Inserts an order with flag 0 and an empty memo; mgcell 0 marks the master, and a master
        // tid marks a merged order.
        const auto order = [](const QString &tid, const QString &mgcell, const QString &message) {
            TestDatabase::run(QStringLiteral("insert into trades (tid, mgcell, buyer_nick, seller_nick, status, buyer_message,"
                                             " seller_flag, seller_memo) values (?, ?, '买家', '小店', '买家已付款', ?, '0', '')"),
                              {tid, mgcell, message});
        };
        order(master, QStringLiteral("0"), QString());
        order(merged1, master, QStringLiteral("要\"大号\""));
        order(merged2, master, QString());
        const auto line = [](const QString &tid, const QString &title, bool refuse) {
            TestDatabase::run(QStringLiteral("insert into tradelist (tid, title, price, num, payment, pay_time, status, refuse)"
                                             " values (?, ?, 19.9, 1, 19.9, '2026-12-13 09:30:00', '买家已付款', ?)"),
                              {tid, title, refuse});
        };
        // One line per order: the master's title has markup and merged1's line is refunded.
        line(master, QStringLiteral("<b>a&b</b>"), false);
        line(merged1, QStringLiteral("二号"), true);
        line(merged2, QStringLiteral("三号"), false);

        // The hub starts before settings and the dialog, so the dialog sees the stored group.
        t.start();
        start();
        settings->setFlag(Settings::Refuse, false); // refunded lines stay in the group's list
        dialog = std::make_unique<OrderDetailDialog>(*t.hub, settings.get());
    }
    // The dialog goes first, before Shop's destructor drops the settings it was given.
    ~DialogFixture() { dialog.reset(); }
    template<typename T>
    T *child(const QString &name) const
    {
        // Finds a dialog child by object name and aborts the run if it is absent, so a renamed
        // widget fails at once instead of being dereferenced as null.
        T *w = dialog->findChild<T *>(name);
        if (!w)
            qFatal("no %s", qPrintable(name));
        return w;
    }
    // The editor's buttons are labels that react to mouse clicks, so clicks are simulated on the
    // label.
    void click(const QString &label) { QTest::mouseClick(child<QLabel>(label), Qt::LeftButton); }
    QString stored(const char *column) const
    {
        return TestDatabase::value(QStringLiteral("select %1 from trades where tid=?").arg(QLatin1String(column)), {master})
            .toString();
    }
};

} // namespace

class TestMemoWriteBack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What is sent and stored for each choice in the editor.
    void sentAndStored_data()
    {
        QTest::addColumn<QString>("storedFlag");
        QTest::addColumn<QString>("storedMemo");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QStringList>("methods");
        // Expected parameters of the last call, written as name=value, or as -name for one that
        // must be absent.
        QTest::addColumn<QStringList>("updateParams"); // name=value of the update; "-name" for absent
        QTest::addColumn<QString>("newFlag");
        QTest::addColumn<QString>("newMemo");

        const QString add = QStringLiteral("taobao.trade.memo.add");
        const QString update = QStringLiteral("taobao.trade.memo.update");
        // Blank text with a flag, on an order with no memo: the add goes first, then the update
        // sends the flag with memo 345 and reset=true; the stored memo stays empty.
        QTest::newRow("flag only, order without flag and memo")
            << "0" << "" << " \n" << "3" << QStringList{add, update}
            << QStringList{"flag=3", "memo=345", "reset=true"} << "3" << "";
        // An empty stored flag takes the same path as 0.
        QTest::newRow("flag only, empty stored flag") << "" << "" << "" << "1" << QStringList{add, update}
                                                      << QStringList{"flag=1", "memo=345", "reset=true"} << "1" << "";
        // Without a flag the update omits flag and reset, and the stored flag becomes empty
        // although it was 2. The leading spaces and the trailing CR LF are dropped, but the
        // trailing ideographic space stays.
        QTest::newRow("memo, no button") << "2" << "旧备注" << "  新备注　\r\n" << "" << QStringList{update}
                                         << QStringList{"-flag", "memo=新备注　", "-reset"} << "" << "新备注　";
        // With both a memo and a flag, a single update carries them, and the ampersand goes
        // through as it is.
        QTest::newRow("memo and flag") << "0" << "" << "发顺丰 & 加急" << "5" << QStringList{update}
                                       << QStringList{"flag=5", "memo=发顺丰 & 加急", "-reset"} << "5" << "发顺丰 & 加急";
        // With a memo already stored, clearing it needs no add: a single update with reset.
        QTest::newRow("empty memo, flag chosen, memo stored")
            << "1" << "旧备注" << "" << "4" << QStringList{update} << QStringList{"flag=4", "memo=345", "reset=true"}
            << "4" << "";
    }
    void sentAndStored()
    {
        QFETCH(QString, storedFlag);
        QFETCH(QString, storedMemo);
        QFETCH(QString, text);
        QFETCH(QString, flag);
        QFETCH(QStringList, methods);
        QFETCH(QStringList, updateParams);
        QFETCH(QString, newFlag);
        QFETCH(QString, newMemo);

        Fixture f(storedFlag, storedMemo);
        QCOMPARE(f.write(text, flag), MemoWriteBack::Outcome::Done);
        QCOMPARE(f.methods(), methods);
        // Only the two-call rows have an add: it sends the memo ok, the chosen flag and the
        // order's tid.
        if (methods.size() == 2) {
            const FakeTopGateway::Call first = f.gateway.calls().first();
            QCOMPARE(first.value("memo"), QStringLiteral("ok"));
            QCOMPARE(first.value("flag"), flag);
            QCOMPARE(first.value("tid"), tid);
        }
        const FakeTopGateway::Call last = f.gateway.calls().last();
        QCOMPARE(last.value("tid"), tid);
        for (const QString &p : updateParams) {
            if (p.startsWith(QLatin1Char('-')))
                QVERIFY2(!last.params.contains(p.mid(1)), qPrintable(p));
            else
                QCOMPARE(last.value(p.section(QLatin1Char('='), 0, 0)), p.section(QLatin1Char('='), 1));
        }
        QCOMPARE(f.stored("seller_flag"), newFlag);
        QCOMPARE(f.stored("seller_memo"), newMemo);
        // The gateway's own record of the memo matches what was stored locally.
        QCOMPARE(f.gateway.memoOf(tid).memo, newMemo);
        // Exactly one prompt is shown, the success message with its own caption.
        QCOMPARE(f.scripted.shown.size(), 1);
        QCOMPARE(f.scripted.shown.first().text, Prompts::msgokText(QStringLiteral("备注内容已经添加修改成功！")));
        QCOMPARE(f.scripted.shown.first().caption, QStringLiteral("备注修改成功"));
    }

    void nothingToWriteIsRefused()
    {
        // Text that is blank once trimmed, and no flag: nothing is sent, the refusal uses the 备注修改
        // caption and the old memo stays.
        Fixture f(QStringLiteral("0"), QStringLiteral("旧备注"));
        QCOMPARE(f.write(QStringLiteral(" \r\n "), QString()), MemoWriteBack::Outcome::NoContent);
        QCOMPARE(f.gateway.attempts(QStringLiteral("taobao.trade.memo.update")), 0);
        QCOMPARE(f.scripted.texts(), QStringList{Prompts::msgokText(QStringLiteral("备注没有内容，无需修改添加备注！"))});
        QCOMPARE(f.scripted.shown.first().caption, memoCaption);
        QCOMPARE(f.stored("seller_memo"), QStringLiteral("旧备注"));
    }

    // Every way the update can go wrong: the operator is told, the order keeps what it had and
    // nothing is sent twice.
    void failuresStoreNothing_data()
    {
        // kind picks the fault set up below. The expected prompt is the general failure text,
        // except for an error reply, whose message is shown as it is, and a failed store, which
        // gets the network message.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("reply names another order") << 0 << "添加备注内容失败！";
        QTest::newRow("error reply") << 1 << "Invalid arguments:memo";
        QTest::newRow("update times out") << 2 << "添加备注内容失败！";
        QTest::newRow("status 500") << 3 << "添加备注内容失败！";
        QTest::newRow("cut reply") << 4 << "添加备注内容失败！";
        QTest::newRow("dropped connection") << 5 << "添加备注内容失败！";
        QTest::newRow("storing fails") << 6 << "网络异常，请稍后再试！";
    }
    void failuresStoreNothing()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        Fixture f(QStringLiteral("1"), QStringLiteral("旧备注"));
        const QString update = QStringLiteral("taobao.trade.memo.update");
        switch (kind) {
        // The reply is well formed but names another tid, which counts as a failure.
        case 0: f.gateway.setMemoReplyTid(tid, QStringLiteral("3001002003009999")); break;
        case 1: f.gateway.injectFault(update, FakeTopGateway::errorReply(41, QStringLiteral("Invalid arguments:memo"))); break;
        // The reply never comes, so the client gives up waiting.
        case 2: f.gateway.injectFault(update, CallFault(LoopbackReply::Fault::ReplyLost, 4000)); break;
        case 3: f.gateway.injectFault(update, LoopbackReply::Fault::Status500); break;
        case 4: f.gateway.injectFault(update, LoopbackReply::Fault::CutBody); break;
        case 5: f.gateway.injectFault(update, LoopbackReply::Fault::DropAfter); break;
        case 6:
            // A trigger aborts every update on trades: the gateway accepts the update, but storing
            // it locally fails and the old values stay.
            TestDatabase::run(QStringLiteral("create trigger refuse_writes before update on trades"
                                             " begin select raise(abort, 'read-only'); end"));
            break;
        }
        QCOMPARE(f.write(QStringLiteral("新备注"), QStringLiteral("2")), MemoWriteBack::Outcome::Failed);
        // Every fault leaves exactly one update attempt, so nothing is retried.
        QCOMPARE(f.gateway.attempts(update), 1);
        QCOMPARE(f.scripted.texts(), QStringList{Prompts::msgokText(message)});
        QCOMPARE(f.scripted.shown.first().caption, memoCaption);
        QCOMPARE(f.stored("seller_flag"), QStringLiteral("1"));
        QCOMPARE(f.stored("seller_memo"), QStringLiteral("旧备注"));
    }

    // A memo add that does not get through ends the write-back before the update; one that is
    // refused by the marketplace does not matter.
    void memoAddFailure()
    {
        {
            Fixture f(QStringLiteral("0"), QString());
            // A server error on the add stops before the update, shows its own message and stores
            // no flag.
            f.gateway.injectFault(QStringLiteral("taobao.trade.memo.add"), LoopbackReply::Fault::Status500);
            QCOMPARE(f.write(QString(), QStringLiteral("3")), MemoWriteBack::Outcome::Failed);
            QCOMPARE(f.gateway.attempts(QStringLiteral("taobao.trade.memo.update")), 0);
            QCOMPARE(f.scripted.texts(), QStringList{Prompts::msgokText(QStringLiteral("添加备注内容失败（服务器错误）"))});
            QCOMPARE(f.stored("seller_flag"), QStringLiteral("0"));
        }
        {
            Fixture f(QStringLiteral("0"), QString());
            // An error reply to the add is ignored: the update still runs and the flag is stored.
            f.gateway.injectFault(QStringLiteral("taobao.trade.memo.add"),
                                  FakeTopGateway::errorReply(15, QStringLiteral("Remote service error")));
            QCOMPARE(f.write(QString(), QStringLiteral("3")), MemoWriteBack::Outcome::Done);
            QCOMPARE(f.stored("seller_flag"), QStringLiteral("3"));
        }
    }

    // The editor's panels: the flag loaded from the order, the confirmation over the editor, and
    // "取消" leaving nothing behind.
    void editorPanels()
    {
        QWidget host;
        // The editor works on the panel and the confirmation frame it is given; the panel starts
        // hidden.
        auto *panel7 = new QFrame(&host);
        auto *editor = new MemoEditor(panel7, new QFrame(panel7));
        host.show();
        QVERIFY(panel7->isHidden());
        const auto flagButton = [&](int n) { return panel7->findChild<QRadioButton *>(QStringLiteral("fg%1").arg(n)); };
        // Pairs of a stored flag and the button expected to be checked: 3 and 5 check their
        // buttons, while 0, empty, 7 and 05 check none and leave chosenFlag empty.
        const std::pair<const char *, int> cases[] = {{"3", 3}, {"0", 0}, {"", 0}, {"7", 0}, {"5", 5}, {"05", 0}};
        for (const auto &[stored, checked] : cases) {
            editor->load(QStringLiteral("发顺丰"), QLatin1String(stored));
            for (int n = 1; n <= 5; ++n)
                QCOMPARE(flagButton(n)->isChecked(), n == checked);
            QCOMPARE(editor->chosenFlag(), checked ? QString::number(checked) : QString());
        }
        QCOMPARE(editor->memoText(), QStringLiteral("发顺丰"));

        // Opening shows the panel but not the confirmation.
        editor->openEditor();
        QVERIFY(panel7->isVisible());
        QVERIFY(!editor->confirmPanel()->isVisible());
        // The cc label brings up the confirmation, whose Label14 reads 确定.
        QTest::mouseClick(panel7->findChild<QLabel *>(QStringLiteral("cc")), Qt::LeftButton);
        QVERIFY(editor->confirmPanel()->isVisible());
        QCOMPARE(panel7->findChild<QLabel *>(QStringLiteral("Label14"))->text(), QStringLiteral("确定"));
        QSignalSpy write(editor, &MemoEditor::writeRequested);
        QTest::mouseClick(panel7->findChild<QLabel *>(QStringLiteral("Label14")), Qt::LeftButton);
        QCOMPARE(write.size(), 1);
        QVERIFY(panel7->isVisible()); // stays open until the write-back succeeds

        // Label15 cancels: both panels hide and the memo text and flag are cleared.
        QTest::mouseClick(panel7->findChild<QLabel *>(QStringLiteral("Label15")), Qt::LeftButton);
        QVERIFY(panel7->isHidden());
        QVERIFY(editor->confirmPanel()->isHidden());
        QVERIFY(editor->memoText().isEmpty());
        QVERIFY(editor->chosenFlag().isEmpty());
    }

    // The group's item page is shown with its texts as text, and list.htm holds the same page.
    void itemPageOfMergedGroup()
    {
        DialogFixture f;
        // Showing the master loads the whole merged group into the item page.
        QVERIFY(f.dialog->showOrder(TestDatabase::orderRow(master)));
        auto *web = f.child<ItemPageView>(QStringLiteral("Web"));
        // The item page's tab is the current one.
        QCOMPARE(f.child<QTabWidget>(QStringLiteral("plist"))->currentWidget(), web->parentWidget());
        const QString page = web->page();
        // One header for each of the three orders in the group, and the refunded line is marked.
        QCOMPARE(page.count(QStringLiteral("订单编号：")), 3);
        QVERIFY(page.contains(QStringLiteral("买家已付款 退款中")));
        // The markup in the title shows as literal text in the view.
        QVERIFY(web->toPlainText().contains(QStringLiteral("<b>a&b</b>")));
        QVERIFY(page.contains(QStringLiteral("&quot;大号&quot;")));
        // The view's tooltip is the dialog's note text.
        QCOMPARE(web->toolTip(), f.dialog->detail().noteText());

        // The saved file matches the shown page once line ends are folded.
        QFile file(ItemPage::file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringDecoder gbk("GBK");
        QString decoded = gbk.decode(file.readAll());
        QVERIFY(!gbk.hasError());
        QString shown = page;
        QCOMPARE(decoded.replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                 shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + QLatin1Char('\n'));
    }

    // Flag only, memo only and clearing, from the dialog's memo editor.
    void writeBackFromTheDialog()
    {
        DialogFixture f;
        QVERIFY(f.dialog->showOrder(TestDatabase::orderRow(master)));
        auto *memoup = f.child<QToolButton>(QStringLiteral("memoup"));
        auto *panel7 = f.child<QFrame>(QStringLiteral("Panel7"));
        auto *memo = f.child<QPlainTextEdit>(QStringLiteral("Memo1"));
        f.dialog->show();
        // With no memo stored, the memo button shows the hint text.
        QCOMPARE(memoup->toolTip(), QStringLiteral("没有备注内容！"));
        QVERIFY(panel7->isHidden());

        // Flag only: the placeholder memo first, then the update clearing it.
        memoup->click();
        QVERIFY(panel7->isVisible());
        f.child<QRadioButton>(QStringLiteral("fg3"))->setChecked(true);
        // cc opens the Panel8 confirmation, and Label14 then sends.
        f.click(QStringLiteral("cc"));
        QVERIFY(f.child<QFrame>(QStringLiteral("Panel8"))->isVisible());
        f.click(QStringLiteral("Label14"));
        QCOMPARE(f.gateway.calls().size(), 2);
        QCOMPARE(f.gateway.calls().at(0).method, QStringLiteral("taobao.trade.memo.add"));
        QCOMPARE(f.gateway.calls().at(1).value("reset"), QStringLiteral("true"));
        QCOMPARE(f.stored("seller_flag"), QStringLiteral("3"));
        // After a successful write the editor panel closes.
        QVERIFY(panel7->isHidden());
        QCOMPARE(f.t.scripted.shown.last().caption, QStringLiteral("备注修改成功"));

        // Memo only (after "取消" cleared the buttons): no flag goes and none is kept.
        memoup->click();
        f.click(QStringLiteral("cc"));
        f.click(QStringLiteral("Label15"));
        QVERIFY(panel7->isHidden());
        // Cancelling sends nothing.
        QCOMPARE(f.gateway.calls().size(), 2);
        memoup->click();
        memo->setPlainText(QStringLiteral("发顺丰"));
        f.click(QStringLiteral("cc"));
        // While the success message is up the dialog already shows the new memo.
        QString fieldWhileTold;
        bool editorOpenWhileTold = true;
        // whileOpen runs while the success prompt is up; it records the memo field and whether the
        // editor is still open.
        f.t.scripted.whileOpen = [&](const ScriptedPrompts::Shown &) {
            fieldWhileTold = f.child<QPlainTextEdit>(QStringLiteral("DBMemo4"))->toPlainText();
            editorOpenWhileTold = panel7->isVisible();
        };
        f.click(QStringLiteral("Label14"));
        f.t.scripted.whileOpen = {};
        QCOMPARE(fieldWhileTold, QStringLiteral("发顺丰"));
        QVERIFY(!editorOpenWhileTold);
        QCOMPARE(f.gateway.calls().size(), 3);
        // The memo-only update carries no flag, and the stored flag is emptied.
        QVERIFY(!f.gateway.calls().last().params.contains(QStringLiteral("flag")));
        QCOMPARE(f.stored("seller_memo"), QStringLiteral("发顺丰"));
        QCOMPARE(f.stored("seller_flag"), QString());
        QCOMPARE(memoup->toolTip(), QStringLiteral("发顺丰"));
        QCOMPARE(f.child<QPlainTextEdit>(QStringLiteral("DBMemo4"))->toPlainText(), QStringLiteral("发顺丰"));

        // Clearing with a flag: the memo is reset on the marketplace and here.
        memoup->click();
        memo->clear();
        f.child<QRadioButton>(QStringLiteral("fg2"))->setChecked(true);
        f.click(QStringLiteral("cc"));
        f.click(QStringLiteral("Label14"));
        // Clearing sends the memo 345 with reset, and the memo is emptied locally as well.
        QCOMPARE(f.gateway.calls().last().value("memo"), QStringLiteral("345"));
        QCOMPARE(f.stored("seller_memo"), QString());
        QCOMPARE(f.stored("seller_flag"), QStringLiteral("2"));
        // With the memo gone, the button's tooltip falls back to the hint.
        QCOMPARE(memoup->toolTip(), QStringLiteral("没有备注内容！"));

        // A failure keeps the editor open; reopening the order reloads it.
        memoup->click();
        memo->setPlainText(QStringLiteral("再改"));
        // The next update answers with status 500.
        f.gateway.injectFault(QStringLiteral("taobao.trade.memo.update"), LoopbackReply::Fault::Status500);
        f.click(QStringLiteral("cc"));
        f.click(QStringLiteral("Label14"));
        // A failed write leaves the editor open with the failure prompt.
        QVERIFY(panel7->isVisible());
        QCOMPARE(f.t.scripted.shown.last().text, Prompts::msgokText(QStringLiteral("添加备注内容失败！")));
        // Showing the order again hides the editor, empties the memo box and checks fg2 from the
        // stored flag 2.
        QVERIFY(f.dialog->showOrder(TestDatabase::orderRow(master)));
        QVERIFY(panel7->isHidden());
        QVERIFY(memo->toPlainText().isEmpty());
        QVERIFY(f.child<QRadioButton>(QStringLiteral("fg2"))->isChecked());
    }

    void hint()
    {
        // An empty memo gives the hint text; any other memo is returned as it is.
        QCOMPARE(MemoWriteBack::hintFor(QString()), QStringLiteral("没有备注内容！"));
        QCOMPARE(MemoWriteBack::hintFor(QStringLiteral("发顺丰")), QStringLiteral("发顺丰"));
    }
};

QTEST_MAIN(TestMemoWriteBack)
#include "tst_memowriteback.moc"
