// The SMS job manager window over a test database and the loopback SMS gateway: its controls,
// the four views with their label colours, the type and error filters, the popup commands, and
// the send loop started and stopped from the window.
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/CallWait.h"
#include "core/net/Endpoints.h"
#include "core/settings/Settings.h"
#include "core/settings/SmsAccount.h"
#include "core/uweb/Sms.h"
#include "desk/OrderGrid.h"
#include "sync/SmsJobFilters.h"
#include "sync/SmsJobManager.h"
#include "support/FakeSmsGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualStepTimer.h"
#include "support/RequireChild.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"

#include <QAction>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include <memory>


namespace {

// Credentials stored for the shop and registered with the fake gateway under the same account. The
// password mixes ASCII and CJK characters, so the sends in the run tests only succeed if it
// reaches the gateway intact.
const QString account = QStringLiteral("shop01");
const QString password = QStringLiteral("pass密码");
// r1's refusal text. errorTreeAndTypeFilters expects exactly one tree node with this text, and
// clicking that node must narrow the list to r1 alone.
const QString balanceText = QStringLiteral("账户余额不足");

// One job row in a given state.
struct Job
{
    // name is written to msgalert by add(). It is the key in Fixture::ids and the value shown()
    // returns, so every test refers to jobs by it.
    const char *name;
    bool sel, send, faq;
    // An empty QVariant stores NULL. The refused view requires ctfaq not null, which keeps w1 and
    // w2 out of it.
    QVariant ctfaq;
    // num feeds the grid footer sum. Over all six jobs it is 1+3+1+1+1+1 = 8, and deleting w2
    // leaves 5.
    int type, num;
};

// Jobs in every state: two waiting (one selected), one accepted, two refused, and one the loop set
// aside because its reply was lost (stored as refused with the text of an unreadable reply).
const QList<Job> &jobs()
{
    // Built once and shared by every Fixture. Selected jobs are w1, a1, r2 and d1. Sent jobs are
    // a1, r1, r2 and d1. Jobs with faq=false and ctfaq set are r1, r2 and d1.
    static const QList<Job> all{
        {"w1", true, false, false, {}, 1, 1},
        {"w2", false, false, false, {}, 2, 3},
        {"a1", true, true, true, QString(""), 1, 1},
        {"r1", false, true, false, balanceText, 2, 1},
        {"r2", true, true, false, uweb::smserr(QStringLiteral("-9")), 4, 1},
        {"d1", true, true, false, uweb::smserr(QString()), 1, 1},
    };
    return all;
}

// The constructor first writes the seller, credentials, endpoint and job rows. Only then does it
// start the hub and open the window, so the rows already exist when the window opens on view 1.
struct Fixture
{
    TestHub t;
    TempSecretStore keys;
    // Members are built in declaration order. server must come before sms, which is constructed
    // from *server. In reverse order sms is destroyed first.
    std::unique_ptr<LoopbackHttpServer> server = std::make_unique<LoopbackHttpServer>();
    std::unique_ptr<FakeSmsGateway> sms = std::make_unique<FakeSmsGateway>(*server);
    // These three are declared before settings because settings' initializer reads them.
    QString appkey, secret, session;
    Settings settings{GatewayState{appkey, secret, session}};
    // Passed to the window as its step timer. Tests advance the send loop explicitly with fire()
    // or runOut() instead of waiting on real time.
    ManualStepTimer timer;
    QMainWindow main;
    // Held by pointer so ~Fixture can destroy the window while the gateway endpoint override is
    // still set.
    std::unique_ptr<SmsJobManager> window;
    QHash<QString, qint64> ids; // job name -> id

    // Pass false for an empty smslog, used by tests that check only the controls or insert their
    // own rows.
    explicit Fixture(bool withJobs = true)
    {
        // The seller nick matches the one add() writes into every job row.
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel) values ('店铺A', 1)"));
        SmsAccount::store(QStringLiteral("店铺A"), account, password);
        settings.setInstalledPrinters({});
        settings.load();
        sms->addAccount(account, password);
        // Every gateway call from the window goes to the loopback fake until ~Fixture clears the
        // override.
        Endpoints::set(Endpoints::SmsGateway, sms->url());
        if (withJobs)
            for (const Job &j : jobs())
                ids.insert(QString::fromUtf8(j.name), add(j));
        t.start();
        main.resize(1400, 900);
        main.show();
        window = std::make_unique<SmsJobManager>(settings, t.hub.get(), &main, &timer);
        window->show();
        // Every fixture starts on the waiting view, and hoverColours relies on nav1 being the
        // active label.
        window->nav1Click(1);
        // Later mouse and key events need a shown window. qFatal aborts the whole run instead of
        // continuing with a hidden one.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the window did not show");
    }
    ~Fixture()
    {
        window.reset();
        Endpoints::clearOverrides();
    }

    // All jobs share the seller and creation time. The default phone is the same for all of them,
    // and runAndStop passes distinct phones. The id comes from lastInsertId of the insert.
    static qint64 add(const Job &j, const QString &phone = QStringLiteral("13800138000"))
    {
        return sqlRun(QStringLiteral("insert into smslog (sel, send, faq, ctfaq, smstype, num, sendmobil, msgalert,"
                                     " seller_nick, intime) values (?, ?, ?, ?, ?, ?, ?, ?, '店铺A',"
                                     " '2024-05-06 07:00:00')"),
                      {j.sel, j.send, j.faq, j.ctfaq, j.type, j.num, phone, QString::fromUtf8(j.name)})
            .lastInsertId()
            .toLongLong();
    }

    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        return requireChild<T>(window.get(), name);
    }
    // The job grid is looked up by its object name under the window.
    OrderGrid *grid() const { return child<OrderGrid>(QStringLiteral("DBsms")); }
    HubDataset *list() const { return t.hub->smslogs; }
    // The job names the list shows, sorted.
    QStringList shown() const
    {
        QStringList out;
        for (int r = 0; r < list()->rowCount(); ++r)
            out << list()->value(r, QStringLiteral("msgalert")).toString();
        out.sort();
        return out;
    }
    // Clears first so only the named jobs end up selected. Each name maps through ids to a row in
    // the dataset, and the Rows flag selects the whole row.
    void selectRows(const QStringList &names) const
    {
        grid()->clearSelection();
        for (const QString &name : names)
            grid()->selectionModel()->select(grid()->model()->index(list()->rowOfId(ids.value(name)), 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Reads the column straight from the database, not the dataset, so it shows what the window
    // actually wrote.
    bool stored(const QString &name, const char *field) const
    {
        return TestDatabase::value(QStringLiteral("select %1 from smslog where id=?").arg(QLatin1String(field)),
                                   {ids.value(name)})
            .toBool();
    }
    // where is appended as raw SQL. "1=1" counts every row.
    int count(const QString &where) const
    {
        return TestDatabase::value(QStringLiteral("select count(*) from smslog where ") + where).toInt();
    }
    void trigger(const char *name) const { child<QAction>(QString::fromLatin1(name))->trigger(); }
};

// Splits on single blanks. SkipEmptyParts drops the empty pieces left by doubled blanks.
QStringList names(const char *list) { return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

} // namespace

class TestSmsJobManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty fixture is enough to check the window's fixed properties and its widgets.
    void controls()
    {
        Fixture f(false);
        SmsJobManager &w = *f.window;
        QCOMPARE(w.objectName(), QStringLiteral("TForm13"));
        QCOMPARE(w.windowTitle(), QStringLiteral("短信任务管理"));
        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        // The manager opens centred on the main window.
        QCOMPARE(w.frameGeometry().center(), f.main.frameGeometry().center());

        // Each row gives an action's object name, text and status tip.
        const QList<QStringList> tools{
            {"sms1", "执行任务", "选中需要执行的任务，开启任务发送"},
            {"sms2", "定时发送", "定制短信发送时间按时发送，设置后需执行任务"},
            {"sms3", "添加短信", "手工添加短信发送任务"},
            {"SpeedButton1", "导入文本", "导入手机号码文本，批量生成短信任务"},
            {"SpeedButton2", "中止任务", "中止正在执行的短信任务"},
        };
        for (const QStringList &t : tools) {
            const QAction *a = f.child<QAction>(t.at(0));
            QCOMPARE(a->text(), t.at(1));
            QCOMPARE(a->statusTip(), t.at(2));
        }
        const QStringList views{"未发送短信任务", "已发送短信任务", "发送失败短信任务", "全部短信任务"};
        for (int i = 0; i < 4; ++i) {
            const QLabel *nav = f.child<QLabel>(QStringLiteral("nav%1").arg(i + 1));
            QCOMPARE(nav->text(), views.at(i));
            QCOMPARE(nav->statusTip(), views.at(i));
        }
        // Hints show in the status bar.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        // The enter event is sent directly, with no real mouse move. The status bar must then show
        // nav3's tip.
        QCoreApplication::sendEvent(f.child<QLabel>(QStringLiteral("nav3")), &enter);
        QCOMPARE(f.child<QStatusBar>(QStringLiteral("StatusBar1"))->currentMessage(), views.at(2));

        const QComboBox *type = f.child<QComboBox>(QStringLiteral("smstype"));
        // The combo is editable and its current text is not one of the items. This is what lets
        // errorTreeAndTypeFilters type arbitrary text into it.
        QVERIFY(type->isEditable());
        QCOMPARE(type->currentText(), QStringLiteral("短信发送任务类型"));
        QStringList items;
        for (int i = 0; i < type->count(); ++i)
            items << type->itemText(i);
        // Index order matters. Index 1 is the item the filter test picks, and it must yield
        // smstype=2.
        QCOMPARE(items, (QStringList{"发货提醒", "物流提醒", "未付款提醒", "个性营销", "群发营销"}));
        QVERIFY(w.findChild<QTreeWidget *>(QStringLiteral("faq")));

        const OrderGrid *grid = f.grid();
        QStringList titles;
        for (const GridColumn &c : grid->columns())
            titles << c.field + QLatin1Char('=') + c.title;
        // Columns are checked as field=title pairs in grid order.
        QCOMPARE(titles, (QStringList{"sel=选中", "id=序号", "sendmobil=任务手机", "num=任务量", "msgalert=任务内容",
                                      "sendtime=发送时间", "intime=创建时间", "dotime=处理时间", "faq=发送成功",
                                      "ctfaq=问题描述", "send=发送状态"}));
        QCOMPARE(grid->statusTip(), QStringLiteral("短信任务"));
        QCOMPARE(grid->rowHeight(), 22);
        QVERIFY(grid->multiSelect() && grid->rowSelect());
        QCOMPARE(grid->footerText(grid->columnOf(QStringLiteral("sendmobil"))), QStringLiteral("短信条数："));
        QStringList popup;
        // Separators are recorded as "-". Only the first six entries are compared, so later menu
        // entries are free to change.
        for (const QAction *a : f.child<QMenu>(QStringLiteral("PopupMenu1"))->actions())
            popup << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(popup.mid(0, 6), (QStringList{"选中短信任务", "全选短信任务", "取消全选任务", "-", "删除当前行(&Del)",
                                                "全部删除选中行(&Delete All)"}));
    }

    void views_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // Filters are compared as exact strings, including the trailing blank of the refused view.
        QTest::newRow("waiting") << 1 << "send=false" << names("w1 w2");
        QTest::newRow("sent") << 2 << "send=True" << names("a1 d1 r1 r2");
        QTest::newRow("refused") << 3 << "faq=false and ctfaq is not null " << names("d1 r1 r2");
        QTest::newRow("all") << 4 << "" << names("a1 d1 r1 r2 w1 w2");
    }
    void views()
    {
        QFETCH(int, view);
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        Fixture f;
        // Starts from a different view so that the click below really changes the view: view 1
        // starts from 4, the others from 1.
        f.window->nav1Click(view == 1 ? 4 : 1); // from another view
        QLabel *label = f.child<QLabel>(QStringLiteral("nav%1").arg(view));
        // A real mouse click on the label, not a direct call to nav1Click.
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(f.window->view(), view);
        QCOMPARE(f.window->filter(), filter);
        QCOMPARE(f.shown(), expected);
        // Exactly one label, the chosen one, carries the active colour. The other three carry the
        // normal colour.
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(f.child<QLabel>(QStringLiteral("nav%1").arg(i))->palette().color(QPalette::Window),
                     i == view ? SmsJobManager::navActiveColour() : SmsJobManager::navNormalColour());
        // The error tree is filled only in the refused view, with one node for each of d1, r1 and
        // r2.
        QCOMPARE(f.child<QTreeWidget>(QStringLiteral("faq"))->topLevelItemCount(), view == 3 ? 3 : 0);
    }

    void hoverColours()
    {
        Fixture f(false);
        QLabel *active = f.child<QLabel>(QStringLiteral("nav1"));
        QLabel *other = f.child<QLabel>(QStringLiteral("nav2"));
        const auto colour = [](const QLabel *l) { return l->palette().color(QPalette::Window); };
        // Sends either an enter or a leave event to the label, with no real pointer movement.
        const auto hover = [](QLabel *l, bool in) {
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(l, in ? static_cast<QEvent *>(&enter) : &leave);
        };
        hover(other, true);
        QCOMPARE(colour(other), SmsJobManager::navHoverColour());
        hover(other, false);
        QCOMPARE(colour(other), SmsJobManager::navNormalColour());
        // Hovering over or leaving the active label never changes its colour.
        hover(active, true);
        QCOMPARE(colour(active), SmsJobManager::navActiveColour());
        hover(active, false);
        QCOMPARE(colour(active), SmsJobManager::navActiveColour());
        QCOMPARE(QColor(0xFF, 0x80, 0x40), SmsJobManager::navActiveColour()); // TColor 0x4080FF
        QCOMPARE(QColor(0xFF, 0x80, 0x80), SmsJobManager::navHoverColour());  // TColor 0x8080FF
    }

    void errorTreeAndTypeFilters()
    {
        Fixture f;
        f.window->nav1Click(3);
        QTreeWidget *tree = f.child<QTreeWidget>(QStringLiteral("faq"));
        QStringList read; // the texts in the order the database gives them, each put on top
        // Prepending reverses the query order. Rows X, Y, Z become the list Z, Y, X, and the tree
        // must list its nodes the same way.
        for (QSqlQuery q = sqlRun(smsErrorListSql()); q.next();)
            read.prepend(q.value(0).toString());
        QStringList nodes;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            nodes << tree->topLevelItem(i)->text(0);
        QCOMPARE(nodes, read);

        // MatchFixedString finds the node whose text equals balanceText.
        const QList<QTreeWidgetItem *> balance = tree->findItems(balanceText, Qt::MatchFixedString);
        QCOMPARE(balance.size(), 1);
        // Clicking the node filters on that error text, and only r1 carries it.
        f.window->faqClick(balance.first());
        QCOMPARE(f.shown(), names("r1"));

        // The type keeps the view's first condition only (its blanks are kept as cut, so compare
        // the words): waiting jobs of that type show too.
        QComboBox *type = f.child<QComboBox>(QStringLiteral("smstype"));
        type->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user
        // choice would.
        Q_EMIT type->activated(1);
        // The ctfaq condition is dropped, so w2 (faq false, type 2) shows beside r1. r2 (type 4)
        // and the type-1 jobs drop out.
        QCOMPARE(f.window->filter().simplified(), QStringLiteral("faq=false and smstype=2"));
        QCOMPARE(f.shown(), names("r1 w2"));
        // Typing a text that is not an item filters on type 0: nothing.
        type->lineEdit()->clear();
        // Each character is sent as its own key event carrying that character as text.
        for (const QChar c : QStringLiteral("发货")) // keyClicks takes Latin-1 only
            QTest::sendKeyEvent(QTest::Click, type->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        // Types in the jobs are 1, 2 and 4, so a filter on type 0 matches no row.
        QCOMPARE(f.window->filter().simplified(), QStringLiteral("faq=false and smstype=0"));
        QCOMPARE(f.list()->rowCount(), 0);
    }

    void selectCommands()
    {
        Fixture f;
        // "选中短信任务" on the rows selected in the grid.
        f.window->nav1Click(4);
        // N1 sets sel in the database and in the dataset for the rows selected in the grid.
        f.selectRows(names("w2 r1"));
        f.trigger("N1");
        QVERIFY(f.stored(QStringLiteral("w2"), "sel") && f.stored(QStringLiteral("r1"), "sel"));
        QCOMPARE(f.list()->value(f.list()->rowOfId(f.ids.value(QStringLiteral("w2"))), QStringLiteral("sel")).toBool(),
                 true);

        // "取消全选任务" and "全选短信任务" on the waiting view touch waiting jobs only.
        f.window->nav1Click(4);
        // N3 on the all view clears sel everywhere.
        f.trigger("N3");
        QCOMPARE(f.count(QStringLiteral("sel=1")), 0);
        f.window->nav1Click(1);
        // N2 on the waiting view selects only w1 and w2. The two counts show both are selected and
        // both are still unsent.
        f.trigger("N2");
        QCOMPARE(f.count(QStringLiteral("sel=1")), 2);
        QCOMPARE(f.count(QStringLiteral("sel=1 and send=0")), 2);

        // On every job, sent ones included; a run then sends only the two waiting ones, and
        // neither the refused jobs nor the one set aside go out again.
        f.window->nav1Click(4);
        // N2 on the all view marks all six jobs, sent ones too.
        f.trigger("N2");
        QCOMPARE(f.count(QStringLiteral("sel=1")), 6);
        // runOut drains the send loop. Only the two waiting jobs reach the gateway, nothing is
        // sent for d1 to the default phone, and afterwards no row has send=0.
        f.trigger("sms1");
        QVERIFY(f.timer.runOut() >= 0);
        QCOMPARE(f.sms->attempts(FakeSmsGateway::sendPath), 2);
        QCOMPARE(f.sms->count(QStringLiteral("13800138000"), QStringLiteral("d1")), 0);
        QCOMPARE(f.count(QStringLiteral("send=0")), 0);
    }

    void deleteCurrentJob()
    {
        Fixture f;
        f.window->nav1Click(4);
        const int num = f.grid()->columnOf(QStringLiteral("num"));
        // The footer sums num over the shown rows: 8 for all six jobs.
        QCOMPARE(f.grid()->footerText(num), QStringLiteral("8"));
        // Makes w2 the current row, which is the row Del1 deletes.
        QVERIFY(f.list()->locate(QStringLiteral("id"), f.ids.value(QStringLiteral("w2"))));
        f.trigger("Del1"); // answered No
        QCOMPARE(f.count(QStringLiteral("1=1")), 6);
        const ScriptedPrompts::Shown &asked = f.t.scripted.shown.last();
        QCOMPARE(asked.kind, QStringLiteral("yesno"));
        QCOMPARE(asked.text, QStringLiteral("  \u3000确定删除当前行短信任务？\u3000\u3000\u3000\u3000"));
        QCOMPARE(asked.caption, QStringLiteral("数据管理"));

        // Queues a Yes answer for the next prompt, so this Del1 deletes w2.
        f.t.scripted.answers << true;
        f.trigger("Del1");
        QCOMPARE(f.count(QStringLiteral("1=1")), 5);
        QCOMPARE(f.count(QStringLiteral("id=") + QString::number(f.ids.value(QStringLiteral("w2")))), 0);
        QCOMPARE(f.shown(), names("a1 d1 r1 r2 w1"));
        // 8 minus w2's num of 3 leaves 5.
        QCOMPARE(f.grid()->footerText(num), QStringLiteral("5"));
    }

    void deleteSelectedSentJobs()
    {
        Fixture f;
        // On the sent view, DeleteAll1 removes only rows that are both shown and selected: a1, r2
        // and d1.
        f.window->nav1Click(2);
        f.trigger("DeleteAll1"); // answered No
        QCOMPARE(f.count(QStringLiteral("1=1")), 6);
        QCOMPARE(f.t.scripted.shown.last().text, QStringLiteral("确定删除查询到的所有任务？\u3000\u3000\u3000\u3000\u3000\u3000"));
        QCOMPARE(f.t.scripted.shown.last().caption, QStringLiteral("数据管理"));

        f.t.scripted.answers << true;
        f.trigger("DeleteAll1");
        // The selected sent jobs went; the unselected sent one and the selected waiting one stay.
        f.window->nav1Click(4);
        // r1 is sent but not selected, w1 is selected but waiting, and w2 is neither. All three
        // stay.
        QCOMPARE(f.shown(), names("r1 w1 w2"));
        QCOMPARE(f.t.hub->smslog->rowCount(), 3);
    }

    void titleSort()
    {
        Fixture f;
        f.window->nav1Click(4);
        const int id = f.grid()->columnOf(QStringLiteral("id"));
        // The first click on a title sorts ascending, the second descending.
        f.grid()->clickTitle(id);
        QCOMPARE(f.list()->sort(), QStringLiteral("id"));
        f.grid()->clickTitle(id);
        QCOMPARE(f.list()->sort(), QStringLiteral("id DESC"));
        // d1 was inserted last, so it has the largest id and comes first in descending order.
        QCOMPARE(f.list()->value(0, QStringLiteral("id")).toLongLong(), f.ids.value(QStringLiteral("d1")));
    }

    // "执行任务" sends the selected waiting jobs and the list shows their results; "中止任务"
    // stops a running loop between two jobs.
    void runAndStop()
    {
        Fixture f(false);
        // Two selected waiting jobs with distinct phones, so each send can be told apart.
        const qint64 first = Fixture::add({"第一条", true, false, false, {}, 1, 1}, QStringLiteral("13900139001"));
        const qint64 second = Fixture::add({"第二条", true, false, false, {}, 1, 1}, QStringLiteral("13900139002"));
        f.window->nav1Click(4);
        QLabel *running = f.child<QLabel>(QStringLiteral("running"));

        f.trigger("sms1");
        // Starting the loop shows text in the running label. One fire() sends the first job.
        QVERIFY(f.window->sender().isRunning());
        QVERIFY(!running->text().isEmpty());
        QVERIFY(f.timer.fire());
        // Aborting between jobs stops the loop and clears the label. fire() then has no further
        // step to run.
        f.trigger("SpeedButton2");
        QVERIFY(!f.window->sender().isRunning());
        QVERIFY(running->text().isEmpty());
        QVERIFY(!f.timer.fire());
        // Only the first job reached the gateway and was recorded as sent and successful. The
        // second is still waiting.
        QCOMPARE(f.sms->attempts(FakeSmsGateway::sendPath), 1);
        const int row = f.list()->rowOfId(first);
        QVERIFY(f.list()->value(row, QStringLiteral("send")).toBool());
        QVERIFY(f.list()->value(row, QStringLiteral("faq")).toBool());
        QVERIFY(!f.list()->value(f.list()->rowOfId(second), QStringLiteral("send")).toBool());

        // A new run picks up the remaining selected waiting job, bringing the gateway to two
        // attempts.
        f.trigger("sms1");
        QVERIFY(f.timer.runOut() >= 0);
        QCOMPARE(f.sms->attempts(FakeSmsGateway::sendPath), 2);
        QVERIFY(f.list()->value(f.list()->rowOfId(second), QStringLiteral("faq")).toBool());
    }

    // "中止任务" in the middle of a send whose reply trickles in: the click is taken and ends the
    // call, the loop stops and the job, whose text may have gone out, is set aside as in doubt,
    // never counted as sent nor sent again; "执行任务" clicked meanwhile does nothing.
    void abortInTheMiddleOfASend()
    {
        Fixture f(false);
        const qint64 first = Fixture::add({"第一条", true, false, false, {}, 1, 1}, QStringLiteral("13900139001"));
        const qint64 second = Fixture::add({"第二条", true, false, false, {}, 1, 1}, QStringLiteral("13900139002"));
        f.window->nav1Click(4);
        // The gateway's send reply trickles in, keeping the call under way long enough for the
        // clicker to act.
        f.sms->injectFault(FakeSmsGateway::sendPath, CallFault(LoopbackReply::Fault::Trickle, 60000));
        QString error;
        // Wraps the real gateway call to capture the error text of the result, which is checked
        // after the abort.
        f.window->sender().setGateway([&](const QString &a, const QString &p, const QString &phone, const QString &text,
                                          const QString &time) {
            const uweb::SmsSendResult r = uweb::smssendResult(a, p, phone, text, time);
            error = r.error;
            return r;
        });
        auto *tools = f.child<QToolBar>(QStringLiteral("ToolBar1"));
        QWidget *run = tools->widgetForAction(f.child<QAction>(QStringLiteral("sms1")));
        QWidget *abort = tools->widgetForAction(f.child<QAction>(QStringLiteral("SpeedButton2")));
        bool clicked = false;
        // Polls every 20 ms while fire() is inside the send. It acts once, only after a wait is
        // under way and the gateway has seen the attempt, and then clicks run and abort through
        // the toolbar widgets.
        QTimer clicker;
        clicker.setInterval(20);
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (clicked || !CallWait::underWay() || f.sms->attempts(FakeSmsGateway::sendPath) < 1)
                return;
            clicked = true;
            QTest::mouseClick(run, Qt::LeftButton);
            QTest::mouseClick(abort, Qt::LeftButton);
        });
        clicker.start();
        f.trigger("sms1");
        QVERIFY(f.timer.fire());
        clicker.stop();
        // clicked is checked after fire() returns, so both clicks must have landed while the send
        // was still in progress.
        QVERIFY(clicked);
        QVERIFY2(error.contains(QLatin1String("cancelled")), qPrintable(error)); // not the send's deadline
        QVERIFY(!f.window->sender().isRunning());
        // No further step is pending and the gateway saw one attempt. The first job is marked sent
        // but not successful, with the in-doubt text. The second job was never sent.
        QVERIFY(!f.timer.fire());
        QCOMPARE(f.sms->attempts(FakeSmsGateway::sendPath), 1);
        const int row = f.list()->rowOfId(first);
        QVERIFY(f.list()->value(row, QStringLiteral("send")).toBool());
        QVERIFY(!f.list()->value(row, QStringLiteral("faq")).toBool());
        QCOMPARE(f.list()->value(row, QStringLiteral("ctfaq")).toString(), SmsSender::inDoubtText());
        QVERIFY(!f.list()->value(f.list()->rowOfId(second), QStringLiteral("send")).toBool());
    }
};

// Creates the application and runs each private slot in turn. views runs once per row of
// views_data, each row with its own Fixture.
QTEST_MAIN(TestSmsJobManager)
#include "tst_smsjobmanager.moc"
