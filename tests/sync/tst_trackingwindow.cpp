// The tracking window offscreen: its controls, keyword and status filters, marks, deleting
// orders, the trace shown for a clicked order, logistics SMS jobs, and the road a seller
// walks from downloading shipped orders to texts arriving at the fake SMS gateway.
#include "core/Clock.h"
#include "core/net/Endpoints.h"
#include "core/settings/Settings.h"
#include "core/settings/SmsAccount.h"
#include "core/text/Text.h"
#include "core/uweb/Top.h"
#include "desk/OrderGrid.h"
#include "support/FakeSmsGateway.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/SampleOrders.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"
#include "sync/LogisticsSmsJobs.h"
#include "sync/SmsJobManager.h"
#include "sync/TracePoll.h"
#include "sync/TrackingOrders.h"
#include "sync/TrackingWindow.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// The fixed instant every clock read returns. The default date range is derived from it: the start
// is ten days earlier at 00:00:01 and the end is the same day at 23:59:59.
const QDateTime fixedNow(QDate(2024, 5, 20), QTime(12, 0, 0));
// The current shop's nick. The fixture seeds it in sellerini with sel=1, and it is the default
// seller of every Order.
const QString shop = QStringLiteral("示例小店");
// The caption that every prompt raised by adding logistics SMS jobs is expected to carry.
const QString smsCaption = QStringLiteral("批量生成短信任务");
// The password mixes ASCII and Chinese. It is stored for the shop's SMS account and registered
// with the fake SMS gateway, so a send only succeeds if it comes back unchanged.
const QString smsPassword = QStringLiteral("pass密码");

// Installed in initTestCase so that the window, the job builder and the sender all see fixedNow as
// the current time.
class FixedClock : public Clock
{
public:
    QDateTime now() const override { return fixedNow; }
};

// Runs a scalar query with optional bound values and returns the first value as an int; used for
// row counts.
int count(const QString &sql, const QVariantList &binds = {}) { return TestDatabase::value(sql, binds).toInt(); }

// One row for the orders table. The defaults describe an unmarked order from the current shop,
// shipped by 圆通, so each test names only the fields its case depends on.
struct Order
{
    QString tid, buyer, receiver, mobile;
    QString company = QStringLiteral("圆通速递");
    QString outSid = QStringLiteral("YT100");
    QString status = QStringLiteral("卖家已发货");
    QString city = QStringLiteral("杭州市");
    QString seller = shop;
    bool sel = false;
};
// Inserts the row with bound values, so quotes and percent signs in the strings reach the table as
// typed. The province is always 浙江省.
void addOrder(const Order &o)
{
    TestDatabase::run(QStringLiteral("insert into orders (tid, buyer_nick, receiver_name, receiver_mobile, company_name,"
                                     " out_sid, status, state, city, seller_nick, sel)"
                                     " values (?, ?, ?, ?, ?, ?, ?, '浙江省', ?, ?, ?)"),
                      {o.tid, o.buyer, o.receiver, o.mobile, o.company, o.outSid, o.status, o.city, o.seller, o.sel});
}

// The current shop with its SMS account, the hub, the job manager and the window; rows go
// in before start().
struct Fixture
{
    // Owns the hub and the test database; the database is usable before start(), which is what
    // lets rows be inserted ahead of it.
    TestHub base;
    TempSecretStore keys;
    // These are declared before settings because members are initialised in declaration order and
    // settings is built from them.
    QString appkey, secret, session;
    Settings settings{GatewayState{appkey, secret, session}};
    // Created in start(); the window receives a pointer to it. Since members are destroyed in
    // reverse order, the window goes before the manager it points to.
    std::unique_ptr<SmsJobManager> jobs;
    std::unique_ptr<TrackingWindow> window;

    // Seeds the current shop and its SMS account before any test row, so that both exist when
    // start() loads the settings.
    Fixture()
    {
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, seller_web, sel) values (?, ?, 1)"),
                          {shop, QStringLiteral("shop.example")});
        SmsAccount::store(shop, QStringLiteral("shop01"), smsPassword);
    }
    // The order matters: the hub starts, the settings load, then the job manager is built on them,
    // and last the window, which needs both.
    void start()
    {
        base.start();
        settings.setInstalledPrinters({});
        settings.load();
        jobs = std::make_unique<SmsJobManager>(settings, base.hub.get());
        window = std::make_unique<TrackingWindow>(settings, base.hub.get(), jobs.get());
    }
    // Only updates an existing sms row, so it cannot give a template to a shop that has none; the
    // other-shop case inserts its row instead.
    static void setTemplate(const QString &text, const QString &nick = shop)
    {
        TestDatabase::run(QStringLiteral("update sms set sms4=? where seller_nick=?"), {text, nick});
    }

    ScriptedPrompts &prompts() { return base.scripted; }
    HubDataset &orders() { return *base.hub->orders; }
    OrderGrid &grid() { return *window->grid(); }
    // Finds a child widget by object name. It returns null when none matches, so callers check
    // before using the result where a name may be wrong.
    template <typename T> T *control(const char *name) { return window->findChild<T *>(QString::fromLatin1(name)); }

    // The tids the grid shows, in its order.
    QStringList shownTids()
    {
        QStringList out;
        for (int r = 0; r < orders().rowCount(); ++r)
            out << orders().value(r, QStringLiteral("tid")).toString();
        return out;
    }
    // Gives -1 when the tid is not among the shown rows.
    int rowOf(const QString &tid) { return int(shownTids().indexOf(tid)); }
    // Selects whole rows; these shaded rows are what N1, N2 and the delete button act on, as
    // distinct from the stored sel marks.
    void select(const QStringList &tids)
    {
        grid().clearSelection();
        for (const QString &tid : tids)
            grid().selectionModel()->select(grid().model()->index(rowOf(tid), 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Types into the keyword edit and presses 开始查找, as a user would.
    void search(const QString &text)
    {
        control<QLineEdit>("Edit1")->setText(text);
        window->SpeedButton6Click();
    }
    // Reads the marks straight from the table and sorts them by tid, so a check covers what is
    // stored and not what the grid caches.
    QStringList marked()
    {
        QStringList out;
        QSqlQuery q(QStringLiteral("select tid from orders where sel=1 order by tid"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
};
} // namespace

class TestTrackingWindow : public QObject
{
    Q_OBJECT
    FixedClock clock;

private Q_SLOTS:
    // Every test sees the fixed time; cleanupTestCase removes the clock again.
    void initTestCase() { Clock::install(&clock); }
    void cleanupTestCase() { Clock::install(nullptr); }

    void controls()
    {
        Fixture f;
        f.start();
        TrackingWindow &w = *f.window;
        QCOMPARE(w.objectName(), QStringLiteral("Tlz"));
        QCOMPARE(w.windowTitle(), QStringLiteral("已发货订单查询"));
        QCOMPARE(w.size(), QSize(941, 608));
        QVERIFY(!w.isModal());

        // Each entry gives an object name, the expected caption and the expected tooltip; an empty
        // tooltip means none is set.
        const QList<std::tuple<const char *, QString, QString>> buttons{
            {"SpeedButton3", QStringLiteral("删除订单"), QStringLiteral("删除选中订单")},
            {"SpeedButton2", QStringLiteral("添加短信"), QStringLiteral("物流流转模块短信批量添加")},
            {"SpeedButton4", QStringLiteral("立即发送"), QString()},
            {"SpeedButton5", QStringLiteral("短信管理"), QString()},
            {"SpeedButton1", QStringLiteral("搜索订单"), QString()},
            {"SpeedButton6", QStringLiteral("开始查找"), QString()}};
        for (const auto &[name, text, hint] : buttons) {
            const QToolButton *b = f.control<QToolButton>(name);
            // Stops the test before the null pointer would be dereferenced if a button is missing.
            QVERIFY2(b, name);
            QCOMPARE(b->text(), text);
            QCOMPARE(b->toolTip(), hint);
        }
        QCOMPARE(f.control<QLineEdit>("buyer_nick")->toolTip(), QStringLiteral("淘宝会员旺旺"));
        QCOMPARE(f.control<QLineEdit>("re_name")->toolTip(), QStringLiteral("收货人名称"));
        const QDateTimeEdit *start = f.control<QDateTimeEdit>("start_created");
        const QDateTimeEdit *end = f.control<QDateTimeEdit>("end_created");
        QCOMPARE(start->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(start->dateTime(), QDateTime(QDate(2024, 5, 10), QTime(0, 0, 1)));
        QCOMPARE(end->dateTime(), QDateTime(QDate(2024, 5, 20), QTime(23, 59, 59)));
        // The placeholder is real text in the edit, not Qt's placeholderText; the search treats
        // that exact text as an empty query.
        QCOMPARE(f.control<QLineEdit>("Edit1")->text(), QStringLiteral("查询订单"));
        QCOMPARE(f.control<QComboBox>("status")->placeholderText(), QStringLiteral("已发货订单物流状态"));
        QCOMPARE(f.control<QPlainTextEdit>("RichEdit1")->toPlainText(), QStringLiteral("物流流转信息"));
        QVERIFY(f.control<QPlainTextEdit>("RichEdit1")->isReadOnly());

        const OrderGrid &g = f.grid();
        QCOMPARE(g.objectName(), QStringLiteral("DBGridEh1"));
        QStringList titles, sortable;
        // Collects field=title for every column in order, and separately the fields whose titles
        // sort.
        for (const GridColumn &c : g.columns()) {
            titles << c.field + QLatin1Char('=') + c.title;
            if (c.sortable)
                sortable << c.field;
        }
        QCOMPARE(titles, (QStringList{"sel=选择", "buyer_nick=买家旺旺", "receiver_name=收货人", "receiver_mobile=手机",
                                      "created=发货时间", "company_name=快递公司", "out_sid=快递单号", "status=物流状态",
                                      "receiver_phone=电话", "state=省/市", "city=城市", "district=区镇", "address=地址",
                                      "item_title=商品名称", "zip=邮编", "order_code=物流订单号", "tid=商品订单号",
                                      "seller_nick=卖家旺旺", "intime=下载时间"}));
        // Only these seven columns sort on a title click; searchAndStatus relies on tid not being
        // among them.
        QCOMPARE(sortable, (QStringList{"buyer_nick", "receiver_name", "receiver_mobile", "created", "company_name",
                                        "out_sid", "status"}));
        // The first column is an editable check box bound to sel.
        QCOMPARE(g.columns().first().kind, GridColumn::Check);
        QVERIFY(!g.columns().first().readOnly);
        QVERIFY(g.multiSelect() && g.rowSelect() && g.footerVisible());
        QVERIFY(g.horizontalHeader()->font().bold());
        QCOMPARE(g.dataset(), f.base.hub->orders);

        QStringList items;
        // Separators are written as "-", and hidden actions are tagged so that the hidden N7 entry
        // is checked too.
        for (const QAction *a : w.popupMenu()->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + QLatin1Char('=') + a->text())
                         + (a->isVisible() ? QString() : QStringLiteral(" hidden"));
        // N7 is hidden from the menu, yet the tests call N7Click directly to reload the status
        // list.
        QCOMPARE(items, (QStringList{"N3=全选", "N1=选择阴影行", "N2=取消阴影行", "N4=取消全选", "-",
                                     "N6=物流流转信息更新", "N7=物流状态 hidden"}));
    }

    // The keyword search's filter text: the eight alternatives in order, the text as a literal.
    void searchFilterText()
    {
        TestDatabase database;
        // The quote in O'Neil is doubled inside the literal, and the text is wrapped in % so that
        // it matches anywhere in the field.
        const QString like = QStringLiteral(" like '%O''Neil%'");
        QStringList parts;
        for (const char *field : {"receiver_name", "buyer_nick", "company_name", "out_sid", "order_code",
                                  "receiver_mobile", "state", "city"})
            parts << QString::fromLatin1(field) + like;
        // The eight LIKE tests are joined with " or ", and the whole filter ends with one space.
        QCOMPARE(TrackingOrders::searchFilter(QStringLiteral("O'Neil")), parts.join(QStringLiteral(" or ")) + QLatin1Char(' '));
        // An empty text and the placeholder both give an empty filter, so nothing is filtered out.
        QCOMPARE(TrackingOrders::searchFilter(QString()), QString());
        QCOMPARE(TrackingOrders::searchFilter(QStringLiteral("查询订单")), QString());
    }

    void searchAndStatus()
    {
        Fixture f;
        // The lowercase buyer nick still matches the search for O'Neil, because LIKE ignores case
        // here.
        addOrder({.tid = "T1", .buyer = "o'neil", .receiver = "张三", .mobile = "13800000001"});
        addOrder({.tid = "T2", .buyer = "b_2", .receiver = "O'Neil", .mobile = "13800000002",
                  .status = QStringLiteral("已签收")});
        // This buyer nick holds a literal %, which the "b%3" case matches through the wildcard.
        addOrder({.tid = "T3", .buyer = "b%3", .receiver = "李四", .mobile = "13900000003", .city = "宁波市"});
        addOrder({.tid = "T4", .buyer = "bx4", .receiver = "王五", .mobile = "13900000004",
                  .status = QStringLiteral("对方拒签")});
        f.start();
        const QStringList all{"T1", "T2", "T3", "T4"};

        // Loads each distinct status in the order shown, with nothing chosen yet.
        f.window->N7Click();
        const QComboBox *status = f.control<QComboBox>("status");
        QStringList items;
        for (int i = 0; i < status->count(); ++i)
            items << status->itemText(i);
        QCOMPARE(items, (QStringList{"卖家已发货", "已签收", "对方拒签"}));
        QCOMPARE(status->currentIndex(), -1);

        // For "b_": T2 (b_2), T3 (b%3) and T4 (bx4) each have a b followed by one character. For
        // "b%3", only T3 has a b followed later by a 3.
        const QList<std::pair<QString, QStringList>> cases{
            {QStringLiteral("O'Neil"), {"T1", "T2"}}, // a quote is a quote; the case is ignored
            {QStringLiteral("%"), all},
            {QStringLiteral("b_"), {"T2", "T3", "T4"}}, // "_" is any one character
            {QStringLiteral("b%3"), {"T3"}},
            {QStringLiteral("宁波"), {"T3"}},
            {QStringLiteral("1390"), {"T3", "T4"}},
            {QStringLiteral("') or 1=1 or ('"), {}},
            {QString(), all},
            {QStringLiteral("查询订单"), all},
        };
        for (const auto &[text, tids] : cases) {
            f.search(text);
            // The dataset must stay open for every text, which shows that no input breaks the
            // query.
            QVERIFY2(f.orders().isOpen(), qPrintable(text));
            QCOMPARE(f.shownTids(), tids);
        }

        // Enter in the edit searches; a status choice drops the search, a search the choice.
        QLineEdit *edit = f.control<QLineEdit>("Edit1");
        edit->setText(QStringLiteral("张三"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.shownTids(), QStringList{"T1"});
        // The slot takes the item's index; choosing 对方拒签 leaves only T4 and puts the placeholder
        // back in the edit.
        f.window->statusClick(int(items.indexOf(QStringLiteral("对方拒签"))));
        QCOMPARE(f.shownTids(), QStringList{"T4"});
        QCOMPARE(edit->text(), QStringLiteral("查询订单"));
        // A reload refills the list but keeps the chosen status as the current text.
        f.window->N7Click(); // a reload keeps the choice shown
        QCOMPARE(status->currentText(), QStringLiteral("对方拒签"));
        f.search(QStringLiteral("O'Neil"));
        QCOMPARE(f.shownTids(), (QStringList{"T1", "T2"}));
        QCOMPARE(status->currentIndex(), -1);

        // The placeholder goes when the edit is entered and comes back when it is left empty.
        edit->setText(QStringLiteral("查询订单"));
        // Entering the edit clears only the exact placeholder, and leaving it restores the
        // placeholder only when the edit is empty; the "x" case stays as typed.
        f.window->Edit1Click();
        QCOMPARE(edit->text(), QString());
        f.window->Edit1Exit();
        QCOMPARE(edit->text(), QStringLiteral("查询订单"));
        edit->setText(QStringLiteral("x"));
        f.window->Edit1Click();
        f.window->Edit1Exit();
        QCOMPARE(edit->text(), QStringLiteral("x"));

        // Titles sort the list: ascending first, then descending.
        f.search(QString());
        const int mobile = f.grid().columnOf(QStringLiteral("receiver_mobile"));
        // The mobiles run 13800000001, 13800000002, 13900000003, 13900000004, so ascending order
        // is T1 to T4 and the second click reverses it.
        f.grid().clickTitle(mobile);
        QCOMPARE(f.shownTids(), all);
        f.grid().clickTitle(mobile);
        QCOMPARE(f.shownTids(), (QStringList{"T4", "T3", "T2", "T1"}));
        f.grid().clickTitle(f.grid().columnOf(QStringLiteral("tid"))); // not a title button
        QCOMPARE(f.shownTids(), (QStringList{"T4", "T3", "T2", "T1"}));
    }

    void marks()
    {
        Fixture f;
        for (const char *tid : {"T1", "T2", "T3", "T4"})
            addOrder({.tid = tid, .receiver = "张三"});
        f.start();
        // N3 marks every order in the table, even while the search shows none of them.
        f.search(QStringLiteral("no such order"));
        f.window->N3Click(); // every order, whatever the filter
        QCOMPARE(f.marked(), (QStringList{"T1", "T2", "T3", "T4"}));
        f.search(QString());
        f.window->N4Click();
        QCOMPARE(f.marked(), QStringList());

        f.select({"T2", "T4"});
        // Marks the shaded rows in the table and in the dataset row as well, as the next check of
        // sel shows.
        f.window->N1Click();
        QCOMPARE(f.marked(), (QStringList{"T2", "T4"}));
        QCOMPARE(f.orders().value(f.rowOf("T2"), QStringLiteral("sel")).toInt(), 1);
        f.select({"T4"});
        f.window->N2Click();
        QCOMPARE(f.marked(), QStringList{"T2"});
        // Toggling the check in column 0 returns true and writes sel to the table without any
        // further step.
        QVERIFY(f.grid().toggleCheck(f.rowOf("T3"), 0)); // a click on the check is stored at once
        QCOMPARE(f.marked(), (QStringList{"T2", "T3"}));
        QVERIFY(f.prompts().shown.isEmpty());
    }

    void deleteOrders()
    {
        Fixture f;
        // Only T2 is signed for, so after T2 is deleted a single distinct status is left; the
        // final check relies on this.
        for (const char *tid : {"T1", "T2", "T3"})
            addOrder({.tid = tid, .receiver = "张三", .status = tid == QLatin1String("T2") ? "已签收" : "卖家已发货"});
        // Rows for T2 in tradelist and lz survive the delete: only the orders row is removed.
        TestDatabase::run(QStringLiteral("insert into tradelist (tid, title) values ('T2', '商品')"));
        TestDatabase::run(QStringLiteral("insert into lz (tid, msg) values ('T2', 'x')"));
        f.start();
        // The question ends with six ideographic spaces (U+3000).
        const QString question = QStringLiteral("订单删除后如需查询请从新下载订单，确定删除订单？") + QString(6, QChar(0x3000));

        f.window->SpeedButton3Click(); // no shaded row: no question, nothing deleted
        QVERIFY(f.prompts().shown.isEmpty());
        f.select({"T2"});
        // The first question is declined, so all three rows remain; the next delete raises the
        // second question.
        f.prompts().answers = {false};
        f.window->SpeedButton3Click();
        QCOMPARE(count(QStringLiteral("select count(*) from orders")), 3);

        f.select({"T2"});
        f.prompts().answers = {true};
        f.window->SpeedButton3Click();
        QCOMPARE(f.prompts().shown.size(), 2);
        QCOMPARE(f.prompts().shown.last().text, question);
        QCOMPARE(f.prompts().shown.last().caption, QStringLiteral("订单删除提醒"));
        QCOMPARE(f.shownTids(), (QStringList{"T1", "T3"}));
        QCOMPARE(count(QStringLiteral("select count(*) from tradelist where tid='T2'")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from lz where tid='T2'")), 1);
        QCOMPARE(f.control<QComboBox>("status")->count(), 1); // the status list reloaded
    }

    void traceOfClickedOrder()
    {
        Fixture f;
        addOrder({.tid = "T1", .receiver = "张三"});
        addOrder({.tid = "T2", .receiver = "李四", .company = "中通快递", .outSid = "ZT200"});
        // The lz row stores the trace as XML steps, each with a time and a description.
        TestDatabase::run(QStringLiteral("insert into lz (tid, msg) values ('T2', ?)"),
                          {QStringLiteral("<transit_step_info><status_time>2024-05-19 10:00:00</status_time>"
                                          "<status_desc>已签收</status_desc></transit_step_info>")});
        f.start();
        f.window->DBGridEh1CellClick(f.rowOf("T2"));
        // A rule of 32 dashes.
        const QString rule(32, QLatin1Char('-'));
        // The text is built as the company and waybill number, a rule, then the step's time and
        // description on separate lines, then a closing rule.
        QCOMPARE(f.control<QPlainTextEdit>("RichEdit1")->toPlainText(),
                 QStringList({QStringLiteral("中通快递 运单号：ZT200"), rule, QStringLiteral("2024-05-19 10:00:00"),
                              QStringLiteral("已签收"), rule})
                     .join('\n'));
    }

    void logisticsSmsJobs_data()
    {
        // Each row carries a check that fills its own Fixture, so each case gets fresh rows and a
        // fresh window.
        QTest::addColumn<std::function<void(Fixture &)>>("check");
        // [买家姓名] is filled with the receiver's name, not the buyer nick; [快递单号] appears twice and
        // both are replaced; [掌柜旺旺] takes the order's seller, and [日期] becomes month-day.
        const QString tmpl = QStringLiteral("[买家姓名]您好，[快递类型][快递单号]已发出，单号[快递单号]，[掌柜旺旺]"
                                            " [店铺网址] [日期]");
        QTest::newRow("one job per valid, new number; fields and placeholders")
            << std::function<void(Fixture &)>([tmpl](Fixture &f) {
                   Fixture::setTemplate(tmpl);
                   // The spaces are trimmed before the number is checked, so this becomes
                   // 13800000001.
                   addOrder({.tid = "T1", .buyer = "b1", .receiver = "张三", .mobile = " 13800000001 ", .sel = true});
                   // T2 has the same number as T1 after trimming, so only T1 gets a job.
                   addOrder({.tid = "T2", .buyer = "b2", .receiver = "张三", .mobile = "13800000001", .sel = true});
                   // This number starts with +86, not 1, so it is not valid and T3 gets no job.
                   addOrder({.tid = "T3", .buyer = "b3", .receiver = "李四", .mobile = "+8613800000003", .sel = true});
                   // Only the first 11 digits, 13800000004, are kept. The job's seller_nick is the
                   // current shop, while [掌柜旺旺] still reads 旧店铺.
                   addOrder({.tid = "T4", .buyer = "b4", .receiver = "王五", .mobile = "138000000045转1",
                             .seller = "旧店铺", .sel = true});
                   addOrder({.tid = "T5", .buyer = "b5", .receiver = "赵六", .mobile = "13800000005"}); // not marked
                   addOrder({.tid = "T6", .buyer = "b6", .receiver = "孙七", .mobile = "13800000006", .sel = true});
                   // A job for T6's number already exists, so no new job is added for it. This row
                   // has no smstype, which keeps it out of the query below.
                   TestDatabase::run(QStringLiteral("insert into smslog (sendmobil, send) values ('13800000006', 0)"));
                   f.start();
                   f.window->SpeedButton2Click();
                   QCOMPARE(f.prompts().texts(), QStringList{Prompts::msgokText(QStringLiteral("物流流转信息短信任务已添加成功！"))});
                   QCOMPARE(f.prompts().shown.first().caption, smsCaption);
                   QSqlQuery q(QStringLiteral("select sel, buyer_nick, seller_nick, intime, msgalert, sendmobil, num,"
                                              " smstype, send from smslog where smstype=2 order by id"));
                   QStringList rows;
                   while (q.next()) {
                       QStringList cells;
                       for (int i = 0; i < 9; ++i)
                           cells << q.value(i).toString();
                       rows << cells.join('|');
                   }
                   // Each job has sel=1, the fixed time as intime, num=1, smstype=2 and send=0.
                   QCOMPARE(rows, (QStringList{
                                      "1|b1|示例小店|2024-05-20 12:00:00|张三您好，圆通速递YT100已发出，单号YT100，示例小店"
                                      " shop.example 05-20|13800000001|1|2|0",
                                      "1|b4|示例小店|2024-05-20 12:00:00|王五您好，圆通速递YT100已发出，单号YT100，旧店铺"
                                      " shop.example 05-20|13800000004|1|2|0"}));
               });
        QTest::newRow("a template of 10 bytes is not set")
            << std::function<void(Fixture &)>([](Fixture &f) {
                   Fixture::setTemplate(QStringLiteral("快递[日期]"));
                   // 快递 takes 4 bytes and [日期] takes 6 bytes in GBK. A template of 10 bytes still
                   // counts as unset.
                   QCOMPARE(uweb::gbkLength(QStringLiteral("快递[日期]")), 10);
                   addOrder({.tid = "T1", .receiver = "张三", .mobile = "13800000001", .sel = true});
                   f.start();
                   f.window->SpeedButton2Click();
                   QCOMPARE(f.prompts().texts(), QStringList{Prompts::msgokText(QStringLiteral("物流流转信息短信提醒模板未设置？"))});
                   QCOMPARE(f.prompts().shown.first().caption, smsCaption);
                   QCOMPARE(count(QStringLiteral("select count(*) from smslog")), 0);
               });
        QTest::newRow("another shop's template is not used")
            << std::function<void(Fixture &)>([tmpl](Fixture &f) {
                   TestDatabase::run(QStringLiteral("insert into sms (seller_nick, sms4) values ('别的店', ?)"), {tmpl});
                   addOrder({.tid = "T1", .receiver = "张三", .mobile = "13800000001", .sel = true});
                   f.start();
                   // Called directly, with null as the third argument and the fixed time, so that
                   // the outcome code can be read.
                   QCOMPARE(addLogisticsSmsJobs(f.settings, f.prompts(), nullptr, fixedNow).outcome,
                            LogisticsSmsResult::NoTemplate);
                   QCOMPARE(count(QStringLiteral("select count(*) from smslog")), 0);
               });
        QTest::newRow("no marked order")
            << std::function<void(Fixture &)>([tmpl](Fixture &f) {
                   Fixture::setTemplate(tmpl);
                   addOrder({.tid = "T1", .receiver = "张三", .mobile = "13800000001"});
                   f.start();
                   f.window->SpeedButton2Click();
                   QCOMPARE(f.prompts().texts(), QStringList{Prompts::msgokText(QStringLiteral("请选择订单进行操作！"))});
                   QCOMPARE(f.prompts().shown.first().caption, smsCaption);
               });
        QTest::newRow("a failing insert adds none and claims no success")
            << std::function<void(Fixture &)>([tmpl](Fixture &f) {
                   Fixture::setTemplate(tmpl);
                   addOrder({.tid = "T1", .receiver = "张三", .mobile = "13800000001", .sel = true});
                   addOrder({.tid = "T2", .receiver = "李四", .mobile = "13800000002", .sel = true});
                   // The trigger lets the first insert through and aborts the second. A count of 0
                   // afterwards shows that the first insert was undone as well.
                   TestDatabase::run(QStringLiteral("create trigger smslog_full before insert on smslog"
                                                    " when (select count(*) from smslog) >= 1"
                                                    " begin select raise(abort, 'disk is full'); end"));
                   f.start();
                   const LogisticsSmsResult r = addLogisticsSmsJobs(f.settings, f.prompts(), nullptr, fixedNow);
                   QCOMPARE(r.outcome, LogisticsSmsResult::Failed);
                   QCOMPARE(count(QStringLiteral("select count(*) from smslog")), 0);
                   QCOMPARE(f.prompts().shown.size(), 1);
                   // The one prompt carries the database's error text and no claim of success.
                   QVERIFY(f.prompts().shown.first().text.contains(QStringLiteral("disk is full")));
                   QVERIFY(!f.prompts().shown.first().text.contains(QStringLiteral("成功")));
               });
    }
    void logisticsSmsJobs()
    {
        // Each data row runs its check on a new fixture.
        QFETCH(std::function<void(Fixture &)>, check);
        Fixture f;
        check(f);
    }

    // Download the sample's shipped orders, mark them all, add the jobs and send them now:
    // each valid number is texted once; "短信管理" then shows the job manager on its first view.
    void downloadMarkAndText()
    {
        Fixture f;
        // Both fake gateways are served from one loopback server.
        LoopbackHttpServer server;
        FakeTopGateway gateway(server);
        FakeSmsGateway sms(server);
        // The fixed seed makes the sample repeatable: 64 orders spread over 8 days, with areas
        // taken from the test database.
        const SampleOrders sample({.seed = 7, .orders = 64, .now = fixedNow, .spanDays = 8, .paidPercent = 0,
                                   .areas = f.base.database.db()});
        gateway.serveOrders(sample);
        sms.addAccount(QStringLiteral("shop01"), smsPassword);
        // Both gateways are redirected to the fakes. The scope guard clears the overrides on every
        // exit, including a failed check returning early.
        Endpoints::set(Endpoints::TopGateway, gateway.url());
        Endpoints::set(Endpoints::SmsGateway, sms.url());
        const auto restore = qScopeGuard([] { Endpoints::clearOverrides(); });
        Fixture::setTemplate(QStringLiteral("[买家姓名]，您的包裹[快递单号]已发出"));
        f.start();
        // The TOP credentials are set after start(), and the session is the one the sample issues
        // for this shop.
        uweb::topappkey = QStringLiteral("12345678");
        uweb::topsecret = QStringLiteral("secret");
        uweb::topsession = sample.sessionOf(shop);

        f.prompts().answers = {true, false}; // empty the list first; no trace now
        // Enter in the receiver-name edit starts the download; the two answers are consumed by its
        // questions.
        QTest::keyClick(f.control<QLineEdit>("re_name"), Qt::Key_Return);
        QVERIFY(f.orders().rowCount() > 10);
        QVERIFY(f.control<QComboBox>("status")->count() > 1);
        QVERIFY(!f.window->poll().isActive());

        // The expected numbers are derived the same way the jobs are: trim, then take the first 11
        // digits starting with 1. The set drops repeats.
        QSet<QString> numbers;
        const QRegularExpression valid(QStringLiteral("^1[0-9]{10}"));
        for (int r = 0; r < f.orders().rowCount(); ++r) {
            const QRegularExpressionMatch m =
                valid.match(uweb::delphiTrim(f.orders().value(r, QStringLiteral("receiver_mobile")).toString()));
            if (m.hasMatch())
                numbers.insert(m.captured());
        }
        QVERIFY(numbers.size() > 1);
        QVERIFY(numbers.size() < f.orders().rowCount()); // shared and invalid numbers are among them

        f.window->N3Click();
        f.window->SpeedButton2Click();
        // Exactly one marked type-2 job is expected for each distinct valid number.
        QCOMPARE(count(QStringLiteral("select count(*) from smslog where smstype=2 and sel=1")), numbers.size());

        f.prompts().answers = {false};
        // Declining the question leaves the sender stopped.
        f.window->SpeedButton4Click();
        QVERIFY(!f.jobs->sender().isRunning());
        f.prompts().answers = {true};
        f.window->SpeedButton4Click();
        // The question ends with sixteen ideographic spaces.
        QCOMPARE(f.prompts().shown.last().text, QStringLiteral("立即发送短信任务？") + QString(16, QChar(0x3000)));
        QCOMPARE(f.prompts().shown.last().caption, QStringLiteral("发送短信任务"));
        QVERIFY(f.jobs->sender().isRunning());
        int steps = 0;
        // Each call sends one job and reports Accepted until no job is left to send.
        while (f.jobs->sender().mysend() == SmsStep::Accepted)
            ++steps;
        QCOMPARE(steps, numbers.size());
        QSet<QString> texted;
        for (const FakeSmsGateway::Message &m : sms.messages())
            for (const QString &phone : m.phones)
                texted.insert(phone);
        QCOMPARE(texted, numbers);
        // Sends equal numbers on the send path show that each number was attempted only once.
        QCOMPARE(sms.attempts(FakeSmsGateway::sendPath), numbers.size());

        f.window->show();
        // The manager is moved to another view first, so the check below shows that 短信管理 resets it
        // to view 1.
        f.jobs->nav1Click(3);
        f.window->SpeedButton5Click();
        QVERIFY(f.jobs->isVisible());
        QCOMPARE(f.jobs->view(), 1);
        // Opening the manager hides the tracking window.
        QVERIFY(!f.window->isVisible());
    }

    // Closing hides the window; the trace poll goes on by its timer.
    void closingKeepsThePoll()
    {
        Fixture f;
        addOrder({.tid = "T1", .receiver = "张三"});
        f.start();
        f.window->show();
        // The poll is started by hand, so the test does not depend on the download's question.
        f.window->poll().start();
        // close() reports success, but the window is only hidden.
        QVERIFY(f.window->close());
        QVERIFY(!f.window->isVisible());
        const QTimer *timer = f.window->findChild<QTimer *>(QStringLiteral("Timer1"));
        QVERIFY(timer && timer->isActive());
        // QTimer intervals are in milliseconds.
        QCOMPARE(timer->interval(), 30);
        // Asking for a trace update while the poll runs leaves the timer going.
        f.window->N6Click();
        QVERIFY(timer->isActive());
    }
};

QTEST_MAIN(TestTrackingWindow)
#include "tst_trackingwindow.moc"
