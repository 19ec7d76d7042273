/*
 * Tests the where texts built by the QueueFilter functions and the desk's filter controls that use
 * them. whereTexts_data compares each builder's output with the exact expected SQL fragment. The
 * other tests store orders with addOrder, then build a window, an OrderDesk and its
 * QueueFilterColumns through the Filters fixture. They drive the controls by object name and read
 * back the sorted tids of the paid-page dataset MemTableEh1 or of the trades dataset. Orders must
 * be stored before build(), and the lists and check tree fill only after show(). Scene stores nine
 * fixed orders and opens the window in its constructor.
 */
#include "core/data/DataHub.h"
#include "core/shell/MainWindow.h"
#include "desk/BaseFilters.h"
#include "desk/OrderDesk.h"
#include "desk/OrderGrid.h"
#include "desk/QueueFilter.h"
#include "desk/QueueFilterColumns.h"
#include "desk/RadioGroup.h"
#include "support/TestHub.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSqlQuery>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace QueueFilter;

namespace {

// Status of the paid queue; addOrder also copies the order's status onto each of its lines.
const QString Paid = QStringLiteral("买家已付款");

// One order with two lines; fields not given keep the table's defaults (an order of the paid
// queue when its status is paid).
void addOrder(const QString &tid, const QVariantMap &fields, const QStringList &lineCodes = {})
{
    // Defaults first, so every order is paid and has the distinct nick "买家" plus its tid; the loop
    // below overwrites any default the caller names, including status.
    QVariantMap values{{QStringLiteral("tid"), tid}, {QStringLiteral("status"), Paid},
                       {QStringLiteral("buyer_nick"), QStringLiteral("买家") + tid}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        values.insert(it.key(), it.value());
    // One "?" per column. QVariantMap yields keys() and values() in the same sorted key order, so
    // columns and bound values line up: the defaults alone give "insert into trades
    // (buyer_nick,status,tid) values (?,?,?)".
    QStringList marks;
    for (int i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    TestDatabase::run(QStringLiteral("insert into trades (") + values.keys().join(QLatin1Char(',')) + QStringLiteral(") values (")
                          + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                      values.values());
    // Without given codes an order gets two lines, e.g. A1 gets A-A1 and B-A1. Each line takes the
    // order's status, so a closed order has closed lines.
    const QStringList codes = lineCodes.isEmpty() ? QStringList{QStringLiteral("A-") + tid, QStringLiteral("B-") + tid} : lineCodes;
    for (const QString &code : codes)
        TestDatabase::run(QStringLiteral("insert into tradelist (tid, title, outer_iid, status) values (?,?,?,?)"),
                          {tid, QStringLiteral("商品") + code, code, values.value(QStringLiteral("status"))});
}

// Sorted so comparisons do not depend on the grid's row order.
QStringList shownTids(const HubDataset *d)
{
    QStringList out;
    for (int r = 0; r < d->rowCount(); ++r)
        out << d->value(r, QStringLiteral("tid")).toString();
    out.sort();
    return out;
}

// Only top-level texts; children such as the state nodes under the root are not read.
QStringList nodes(const QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

// The desk with its filter columns over the orders a test stored before start().
struct Filters : TestHub
{
    // Built in build() and released in reverse order in the destructor.
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<OrderDesk> desk;
    std::unique_ptr<QueueFilterColumns> filters;

    // As the program starts: the desk started while its window is still hidden.
    void build()
    {
        start();
        main = std::make_unique<MainWindow>();
        // The desk takes the window and the hub by reference and a null third argument.
        desk = std::make_unique<OrderDesk>(*main, *hub, nullptr);
        // The filter columns work on the desk and the hub, so they are created after it.
        filters = std::make_unique<QueueFilterColumns>(*desk, *hub);
        desk->start();
    }
    void show()
    {
        main->show();
        // A window that is never exposed ends the run, since every later check needs painted
        // controls.
        if (!QTest::qWaitForWindowExposed(main.get()))
            qFatal("main window not shown");
        QCoreApplication::processEvents(); // the lists and the check tree follow the first frame
    }
    void open()
    {
        build();
        show();
    }
    // Destroys in the reverse of creation order: the columns are built on the desk, and the desk
    // on the window.
    ~Filters()
    {
        filters.reset();
        desk.reset();
        main.reset();
    }

    template <typename T>
    T *find(const char *name) const
    {
        // Looks up by object name anywhere under the window. A missing control stops the run with
        // the name instead of failing later on a null pointer.
        T *found = main->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    // Labels act as buttons here, so a mouse click on the label runs its action.
    void click(const char *label) const { QTest::mouseClick(find<QLabel>(label), Qt::LeftButton); }
    // A choice in a drop-down list, as the operator makes it.
    void choose(const char *combo, int index) const
    {
        // setCurrentIndex alone does not emit activated, which Qt emits only for user choices, so
        // the signal is emitted by hand.
        auto *box = find<QComboBox>(combo);
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }
    void pick(const char *group, const QString &item) const
    {
        // The button index is the item's position in items(). With repeated entries such as
        // NoTemplate, indexOf picks the first.
        auto *g = find<RadioGroup>(group);
        g->button(int(g->items().indexOf(item)))->click();
    }
    void clickNode(const char *tree, const QString &text) const
    {
        auto *t = find<QTreeWidget>(tree);
        // Recursive matching also finds child nodes under a root. Scrolling first keeps the item's
        // rectangle inside the viewport, so the click at its center hits it.
        const QList<QTreeWidgetItem *> found = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty())
            qFatal("no node %s", qPrintable(text));
        t->scrollToItem(found.first());
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(found.first()).center());
    }
    void checkProvince(const QString &province, bool on) const
    {
        // Changes the check state directly; the grid is expected to follow the change with no
        // further call.
        find<QListWidget>("area0")->findItems(province, Qt::MatchExactly).first()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    void search(int item, const QString &text) const
    {
        // Text, then the field choice, then the search button, as the operator does it.
        find<QLineEdit>("sqlkey")->setText(text);
        choose("sqlfield", item);
        find<QToolButton>("SpeedButton8")->click();
    }
    // paid() reads the paid page's dataset and orders() the trades dataset behind the list and all
    // pages.
    QStringList paid() const { return shownTids(hub->MemTableEh1); }
    QStringList orders() const { return shownTids(hub->trades); }
};

// The orders of the filter scenes. Paid queue: A1 A2 (浙江省), B1 B2 (广东省), N1 (no province);
// set aside by the order check: S1, S2; printed: P1 (page 2 with its time, page 4); closed: X1.
struct Scene : Filters
{
    // Paid is the default status, so every order below is paid unless a field says otherwise.
    Scene()
    {
        const QString zj = QStringLiteral("浙江省"), gd = QStringLiteral("广东省");
        // A1's line X1-red lets a 商家编码 search for "X1" find it; the second line Y matches nothing
        // used here.
        addOrder(QStringLiteral("A1"), {{"receiver_state", zj}, {"seller_flag", "1"}, {"printmoudle", "圆通"}},
                 {QStringLiteral("X1-red"), QStringLiteral("Y")});
        addOrder(QStringLiteral("A2"), {{"receiver_state", zj}, {"seller_flag", "0"}, {"buyer_message", "请尽快"}});
        // B1's one-character template is not empty, and B2's is null. Neither matches
        // printmoudle='', which tells them apart from A2's default.
        addOrder(QStringLiteral("B1"), {{"receiver_state", gd}, {"seller_flag", "1"}, {"printmoudle", "圆"}});
        addOrder(QStringLiteral("B2"), {{"receiver_state", gd}, {"seller_flag", "2"}, {"printmoudle", QVariant()},
                                        {"seller_memo", "送小样"}});
        // N1 has an empty nick and no province, so it is the only hit for a nick search left at
        // its hint.
        addOrder(QStringLiteral("N1"), {{"buyer_nick", ""}, {"printmoudle", "申通"}});
        // A nonzero faq with a prlog message keeps S1 and S2 out of the paid queue and puts their
        // messages in the check tree.
        addOrder(QStringLiteral("S1"), {{"receiver_state", gd}, {"faq", 2}, {"prlog", "同一买家多个地址"}});
        addOrder(QStringLiteral("S2"), {{"receiver_state", gd}, {"faq", 3}, {"prlog", "地址不全"}});
        // P1 is printed, shares A1's template and has a print time, so it appears only on the list
        // and all pages.
        addOrder(QStringLiteral("P1"), {{"receiver_state", zj}, {"alprintstatus", 1}, {"printmoudle", "圆通"},
                                        {"printtime", "2024-05-02 09:30:00"}},
                 {QStringLiteral("X1-blue")});
        // Closed and in a province no paid order has, so its province and template appear in no
        // paid-page list.
        addOrder(QStringLiteral("X1"), {{"status", "交易关闭"}, {"printmoudle", "韵达"}, {"receiver_state", "四川省"}});
        // Opens after all orders are stored, because the lists are read from them at start and
        // first show.
        open();
    }
};

} // namespace

class TestQueueFilters : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void whereTexts_data()
    {
        // Kept alive for the whole function, since fieldSearch quotes through the open connection.
        const TestDatabase database; // the texts quote with the driver's own escaping
        QTest::addColumn<QString>("text"); // "-" where the command filters nothing
        QTest::addColumn<QString>("expected");
        // b is the paid-page base and b2 the printed-page base. The expected texts keep the
        // builders' exact spacing, e.g. expressType appends "and" with no blank.
        const QString b = BaseFilters::ts1, b2 = BaseFilters::ts2;
        const QString none = QStringLiteral("-");
        // Turns an empty optional into "-", so rows where the builder filters nothing compare as
        // data.
        auto opt = [&](const std::optional<QString> &t) { return t.value_or(none); };
        // checkMessage ignores any page base and always starts from this text.
        const QString setAside = QStringLiteral("alprintstatus=false and status='买家已付款' and mgcell='0'");

        // The text is trimmed: " X1 " becomes '%X1%'. Item 1 matches through a subquery on the
        // order lines' outer_iid.
        QTest::newRow("field, order lines") << *fieldSearch(b, 1, QStringLiteral(" X1 "))
                                            << b + " and (tid in (select tid from tradelist where outer_iid like '%X1%'))";
        // Item 0 is the line title. Empty text gives like '' with no wildcards, so it matches only
        // empty titles.
        QTest::newRow("field, lines, empty text") << *fieldSearch(b, 0, QString())
                                                  << b + " and (tid in (select tid from tradelist where title like ''))";
        // The hint text counts as empty, so item 7 matches only empty buyer nicks.
        QTest::newRow("field, placeholder as text") << *fieldSearch(b, 7, SearchPlaceholder) << b + " and (buyer_nick like '')";
        QTest::newRow("field, item 5 ignores the text") << *fieldSearch(b, 5, QStringLiteral("abc"))
                                                        << b + " and (buyer_message like '' and seller_memo like '')";
        // The quote is doubled and the user's % stays inside the wildcards: O'Brien% becomes
        // '%O''Brien%%'.
        QTest::newRow("field, quote stays data") << *fieldSearch(b, 3, QStringLiteral("O'Brien%"))
                                                 << b + " and (buyer_message like '%O''Brien%%')";
        QTest::newRow("field, none chosen") << opt(fieldSearch(b, -1, QStringLiteral("x"))) << none;
        // Two blanks after "and" are part of the builder's output.
        QTest::newRow("flag") << *flag(b, 1, false) << b + " and  seller_flag='1'";
        QTest::newRow("flag, excluded") << *flag(b, 5, true) << b + " and  seller_flag<>'5'";
        QTest::newRow("flag, none chosen") << opt(flag(b, -1, true)) << none;
        QTest::newRow("express type") << expressType(b, QStringLiteral("圆通")) << b + "and printmoudle='圆通'";
        // NoTemplate maps to the empty template on either base.
        QTest::newRow("express type, none, page 0") << expressType(b, NoTemplate) << b + "and printmoudle=''";
        QTest::newRow("express type, none, page 2") << expressType(b2, NoTemplate)
                                                     << "prlist=false and status='买家已付款' and mgcell='0'and printmoudle=''";
        QTest::newRow("provinces") << provinces(b, {QStringLiteral("浙江省"), QStringLiteral("广东省")})
                                   << b + " and ( receiver_state='浙江省' or receiver_state='广东省' )";
        // No provinces returns the base unchanged rather than an empty group.
        QTest::newRow("provinces, none") << provinces(b, {}) << b;
        QTest::newRow("check message") << checkMessage(QStringLiteral("地址不全")) << setAside + " and prlog='地址不全'";
        // An empty message drops the prlog clause and keeps the set-aside filter.
        QTest::newRow("check message, none selected") << checkMessage(QString()) << setAside;
        // True and false keep the builder's own spelling.
        QTest::newRow("waybill printed") << waybillPrinted(b2, true) << b2 + " and alprintstatus=True";
        QTest::newRow("waybill not printed") << waybillPrinted(b2, false) << b2 + " and alprintstatus=false";
        QTest::newRow("print time") << printTime(b2, QStringLiteral("2024-05-02 09:30:00"))
                                    << b2 + " and printtime='2024-05-02 09:30:00'";
        // AllTimes returns the base alone, while the all-page form below returns an empty string.
        QTest::newRow("print time 全部") << printTime(b2, AllTimes) << b2;
        // The root node matches any status and an empty node text matches only an empty status.
        QTest::newRow("state root") << tradeState(StateRoot) << "status<>''";
        QTest::newRow("state child") << tradeState(QStringLiteral("交易关闭")) << "status='交易关闭'";
        QTest::newRow("state, no node") << tradeState(QString()) << "status=''";
        QTest::newRow("all, express type") << expressTypeAll(QStringLiteral("申通")) << "printmoudle='申通'";
        QTest::newRow("all, express type none, page 4") << expressTypeAll(NoTemplate) << "printmoudle=''";
        QTest::newRow("all, print time") << printTimeAll(QStringLiteral("2024-05-02 09:30:00"))
                                         << "printtime='2024-05-02 09:30:00'";
        QTest::newRow("all, print time 全部") << printTimeAll(AllTimes) << "";
        // Only blank-only text is rejected, so the leading blank stays in the pattern. Eleven
        // fields are or-ed, tid last.
        QTest::newRow("keyword, blanks kept")
            << *keyword(QStringLiteral(" 杭州"))
            << "(buyer_nick like '% 杭州%') or (receiver_name like '% 杭州%') or (receiver_state like '% 杭州%')"
               " or (printmoudle like '% 杭州%') or (prnum like '% 杭州%') or (buyer_message like '% 杭州%')"
               " or (seller_memo like '% 杭州%') or (receiver_city like '% 杭州%') or (receiver_district like '% 杭州%')"
               " or (receiver_address like '% 杭州%') or (tid like '% 杭州%')";
        // Blank-only text and the hint both give no filter.
        QTest::newRow("keyword, blank") << opt(keyword(QStringLiteral("  "))) << none;
        QTest::newRow("keyword, placeholder") << opt(keyword(KeywordPlaceholder)) << none;
    }
    void whereTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // The first frame shows the queue alone: the lists and the check tree, which read every paid
    // order, come right after it.
    void listsFollowTheFirstFrame()
    {
        // Orders are stored after the fixture exists and before build() starts the desk.
        Filters f;
        addOrder(QStringLiteral("A1"), {{"receiver_state", QStringLiteral("浙江省")}, {"printmoudle", "圆通"}});
        addOrder(QStringLiteral("S1"), {{"faq", 3}, {"prlog", "地址不全"}});
        f.build();
        // S1 is set aside by its faq, so A1 alone is queued.
        QCOMPARE(f.paid(), QStringList{QStringLiteral("A1")});
        QCOMPARE(f.find<QListWidget>("area0")->count(), 0);
        QCOMPARE(f.find<QTreeWidget>("Tin")->topLevelItemCount(), 0);
        f.show();
        // Two provinces: A1's, and the empty one of S1, which is still a paid order.
        QCOMPARE(f.find<QListWidget>("area0")->count(), 2);
        QCOMPARE(nodes(f.find<QTreeWidget>("Tin")), QStringList{QStringLiteral("地址不全")});
        // One entry per distinct template among A1 and S1.
        QCOMPARE(f.find<RadioGroup>("prname")->items().size(), 2);
    }

    void listsComeFromThePaidOrders()
    {
        Scene s;
        auto *area0 = s.find<QListWidget>("area0");
        QStringList provinces;
        for (int i = 0; i < area0->count(); ++i) {
            provinces << area0->item(i)->text();
            QCOMPARE(area0->item(i)->checkState(), Qt::Unchecked);
        }
        // Ascending as the engine sorts text; the closed order's province is not listed.
        QCOMPARE(provinces, (QStringList{"", "广东省", "浙江省"}));
        // Null and '' each, and the one-character name, stand for orders without a template.
        const QStringList types{NoTemplate, NoTemplate, NoTemplate, "圆通", "申通"};
        // All three express groups hold the same entries with none chosen.
        for (const char *group : {"prname", "prname1", "tq2"}) {
            QCOMPARE(s.find<RadioGroup>(group)->items(), types);
            QCOMPARE(s.find<RadioGroup>(group)->itemIndex(), -1);
        }
        // The check tree lists its messages in reverse.
        QCOMPARE(nodes(s.filters->checkTree()), (QStringList{"地址不全", "同一买家多个地址"}));
    }

    void paidPageControlsReplaceEachOther()
    {
        Scene s;
        const QStringList queue{"A1", "A2", "B1", "B2", "N1"};
        // S1 and S2 are set aside, P1 printed and X1 closed, so five orders remain.
        QCOMPARE(s.paid(), queue);
        // A province, then a flag: the flag's orders of every province.
        s.checkProvince(QStringLiteral("浙江省"), true);
        QCOMPARE(s.paid(), (QStringList{"A1", "A2"}));
        // The flag replaces the province filter: A1 and B1 have flag 1 in both provinces.
        s.choose("flags", 1);
        QCOMPARE(s.paid(), (QStringList{"A1", "B1"}));
        // Excluding flag 1 leaves A2 (0), B2 (2) and N1 (default).
        QTest::mouseClick(s.find<QCheckBox>("flagc"), Qt::LeftButton); // 排除
        QCOMPARE(s.paid(), (QStringList{"A2", "B2", "N1"}));
        // Two provinces show either; none of them the whole queue.
        s.checkProvince(QStringLiteral("广东省"), true);
        // Ticking a province replaces the flag filter again, and the two ticked provinces are
        // or-ed.
        QCOMPARE(s.paid(), (QStringList{"A1", "A2", "B1", "B2"}));
        s.checkProvince(QStringLiteral("浙江省"), false);
        s.checkProvince(QStringLiteral("广东省"), false);
        QCOMPARE(s.paid(), queue);

        // Express types: the placeholder item finds the orders whose template is empty.
        s.pick("prname", QStringLiteral("圆通"));
        // P1 also uses 圆通 but is printed, so it is not in the queue.
        QCOMPARE(s.paid(), QStringList{"A1"});
        s.pick("prname", NoTemplate);
        QCOMPARE(s.paid(), (QStringList{"A2"})); // B1's one-character name is not empty, B2's is null

        // A check message shows the orders the check set aside.
        s.clickNode("Tin", QStringLiteral("地址不全"));
        // The check message filter leaves the queue base, so set-aside S2 appears; S1's message
        // differs.
        QCOMPARE(s.paid(), QStringList{"S2"});

        // Field searches: the search box left at its hint finds empty nicks; item 5 whatever the text.
        s.search(7, SearchPlaceholder);
        QCOMPARE(s.paid(), QStringList{"N1"});
        s.search(5, QStringLiteral("随便"));
        // Item 5 ignores the text: A2 has a buyer message and B2 a seller memo.
        QCOMPARE(s.paid(), (QStringList{"A1", "B1", "N1"}));
        // 商家编码 "X1": the printed order P1 has a matching line but is not in the queue.
        s.search(1, QStringLiteral("X1"));
        // P1's line X1-blue matches too, but the queue base keeps only A1.
        QCOMPARE(s.paid(), QStringList{"A1"});
        s.search(0, QStringLiteral("没有这种商品"));
        QVERIFY(s.paid().isEmpty());
        // No search above raised a message to the operator.
        QVERIFY(s.scripted.shown.isEmpty());

        // The clear: every control empty, the queue whole; the remembered field stays.
        QCOMPARE(s.find<QLabel>("Label8")->toolTip(), QStringLiteral("title"));
        s.click("ts1");
        QCOMPARE(s.paid(), queue);
        // The clear sets the base alone, without its surrounding blanks.
        QCOMPARE(s.hub->MemTableEh1->filter(), BaseFilters::ts1.trimmed());
        QCOMPARE(s.find<QComboBox>("sqlfield")->currentIndex(), -1);
        QCOMPARE(s.find<QComboBox>("flags")->currentIndex(), -1);
        QVERIFY(!s.find<QCheckBox>("flagc")->isChecked());
        QCOMPARE(s.find<QLineEdit>("sqlkey")->text(), SearchPlaceholder);
        QCOMPARE(s.find<RadioGroup>("prname")->itemIndex(), -1);
        QCOMPARE(s.find<QLabel>("Label8")->toolTip(), QStringLiteral("title"));
        // With no field chosen a search does nothing.
        s.find<QLineEdit>("sqlkey")->setText(QStringLiteral("A"));
        s.find<QToolButton>("SpeedButton8")->click();
        QCOMPARE(s.paid(), queue);
    }

    void showingThePaidPageClearsAndRefillsTheTree()
    {
        Scene s;
        s.checkProvince(QStringLiteral("浙江省"), true);
        QCOMPARE(s.paid().size(), 2);
        // B2 becomes set aside with a new message while the paid page still shows the old tree.
        TestDatabase::run(QStringLiteral("update trades set prlog='重复订单', faq=1 where tid='B2'"));
        // Leaving for the all page and coming back rereads the queue and drops the province
        // filter.
        s.click("Label7");
        s.click("Label2");
        QCOMPARE(s.paid(), (QStringList{"A1", "A2", "B1", "N1"}));
        // Item 2 is 浙江省 in the sorted list "", 广东省, 浙江省.
        QCOMPARE(s.find<QListWidget>("area0")->item(2)->checkState(), Qt::Unchecked);
        // The new message comes first, in reverse order.
        QCOMPARE(nodes(s.filters->checkTree()), (QStringList{"重复订单", "地址不全", "同一买家多个地址"}));
        QVERIFY(s.filters->checkTree()->selectedItems().isEmpty());
        // Without any message the tree keeps its nodes; the download's clear empties it.
        TestDatabase::run(QStringLiteral("update trades set prlog=''"));
        s.click("Label2");
        QCOMPARE(nodes(s.filters->checkTree()).size(), 3);
        // Only this explicit clear empties the tree.
        s.filters->clearCheckTree();
        QCOMPARE(s.filters->checkTree()->topLevelItemCount(), 0);

        // No grid of the paid page shows trades: its rows wait until a grid on it shows, or a
        // click on page 0 looks an order up in it (any order, with the empty filter).
        HubDataset *trades = s.hub->trades;
        QVERIFY(trades->isBehind());
        QVERIFY(trades->filter().isEmpty());
        s.main->pages()->setCurrentWidget(s.desk->page(QueueRules::AllPage));
        // Showing the all page refreshes trades: nine rows, closed X1 included.
        QTRY_VERIFY(!trades->isBehind());
        QCOMPARE(trades->rowCount(), 9);
        s.click("Label4");
        // Returning to the paid page puts trades behind again.
        s.click("Label2");
        QVERIFY(trades->isBehind());
        // A lookup refreshes it before searching, and finds even closed X1.
        QVERIFY(trades->locate(QStringLiteral("tid"), QStringLiteral("X1")));
        QVERIFY(!trades->isBehind());
    }

    void listAndAllPages()
    {
        Scene s;
        s.click("Label4");
        const QStringList list{"A1", "A2", "B1", "B2", "N1", "P1", "S1", "S2"};
        // The list page shows every order but closed X1.
        QCOMPARE(s.orders(), list);
        QTest::mouseClick(s.find<QRadioButton>("RadioButton1"), Qt::LeftButton);
        // RadioButton1 shows only the printed P1.
        QCOMPARE(s.orders(), QStringList{"P1"});
        QTest::mouseClick(s.find<QRadioButton>("RadioButton2"), Qt::LeftButton);
        QCOMPARE(s.orders(), (QStringList{"A1", "A2", "B1", "B2", "N1", "S1", "S2"}));
        s.pick("prname1", QStringLiteral("圆通"));
        // The template filter replaces the printed choice, so printed P1 appears with A1.
        QCOMPARE(s.orders(), (QStringList{"A1", "P1"}));
        s.clickNode("mylisttime", QStringLiteral("2024-05-02 09:30:00"));
        // The time node replaces the template filter in turn.
        QCOMPARE(s.orders(), QStringList{"P1"});
        s.clickNode("mylisttime", AllTimes);
        QCOMPARE(s.orders(), list);
        s.pick("prname1", NoTemplate);
        // The clear after choosing NoTemplate gives the whole list again.
        s.click("ts2");
        QCOMPARE(s.orders(), list);
        // Showing the page again resets the filter, the radio buttons keep their choice.
        s.pick("prname1", QStringLiteral("申通"));
        // Showing the page again drops the 申通 choice.
        s.click("Label4");
        QCOMPARE(s.orders(), list);
        QVERIFY(s.find<QRadioButton>("RadioButton2")->isChecked());

        s.click("Label7");
        s.clickNode("tq1", QStringLiteral("交易关闭"));
        // On the all page, the closed-state node finds X1.
        QCOMPARE(s.orders(), QStringList{"X1"});
        s.clickNode("tq1", StateRoot);
        QCOMPARE(s.orders().size(), 9);
        s.pick("tq2", QStringLiteral("申通"));
        // Only N1 has 申通; X1 uses 韵达.
        QCOMPARE(s.orders(), QStringList{"N1"});
        s.clickNode("tq3", QStringLiteral("2024-05-02 09:30:00"));
        QCOMPARE(s.orders(), QStringList{"P1"});
        s.clickNode("tq3", AllTimes);
        // AllTimes on this page leaves no filter at all.
        QCOMPARE(s.hub->trades->filter(), QString());
        s.pick("tq2", NoTemplate);
        // Only empty templates match: B2's null and B1's one character do not, and X1 has a
        // template.
        QCOMPARE(s.orders(), (QStringList{"A2", "S1", "S2"}));
        s.click("Label15");
        QCOMPARE(s.orders().size(), 9);
    }

    void keywordSearchesTenFields_data()
    {
        QTest::addColumn<QString>("field");
        for (const char *field : {"buyer_nick", "receiver_name", "receiver_state", "printmoudle", "prnum", "buyer_message",
                                  "seller_memo", "receiver_city", "receiver_district", "receiver_address"})
            QTest::newRow(field) << QString::fromLatin1(field);
    }
    void keywordSearchesTenFields()
    {
        QFETCH(QString, field);
        Filters f;
        // Closed with a status other than paid, K and Z show only on the all page. K holds the
        // keyword inside a longer text in the one field under test.
        addOrder(QStringLiteral("K"), {{field, QStringLiteral("西湖边关键词")}, {"status", "交易成功"}});
        addOrder(QStringLiteral("Z"), {{"status", "交易成功"}});
        f.open();
        f.click("Label7");
        auto *edit = f.find<QLineEdit>("Edit1");
        edit->setText(QStringLiteral("关键"));
        // Return runs the keyword search; Z has the keyword in no field.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.orders(), QStringList{"K"});
    }

    void searchBoxesAndTheirHints()
    {
        Scene s;
        s.click("Label7");
        auto *edit = s.find<QLineEdit>("Edit1");
        const QString before = s.hub->trades->filter();
        // The hint searches nothing; a blank text brings the hint back. The hint is grey, what
        // the seller types is not.
        QCOMPARE(edit->text(), KeywordPlaceholder);
        // Taken while the hint shows, to compare with the typed text's color.
        const QColor hint = edit->palette().color(QPalette::Text);
        // Image7 runs the keyword search; with the hint in the box the filter stays as it was.
        QTest::mouseClick(s.find<QLabel>("Image7"), Qt::LeftButton);
        QCOMPARE(s.hub->trades->filter(), before);
        // A click into the box removes the hint.
        QTest::mouseClick(edit, Qt::LeftButton);
        QVERIFY(edit->text().isEmpty());
        QTest::keyClicks(edit, QStringLiteral("YT1"));
        // Typed text uses the application palette's text color.
        QCOMPARE(edit->palette().color(QPalette::Text), QApplication::palette(edit).color(QPalette::Text));
        QVERIFY(edit->palette().color(QPalette::Text) != hint);
        // Blank text brings the hint back on search and leaves the filter.
        edit->setText(QStringLiteral("   "));
        QTest::mouseClick(s.find<QLabel>("Image7"), Qt::LeftButton);
        QCOMPARE(edit->text(), KeywordPlaceholder);
        QCOMPARE(s.hub->trades->filter(), before);

        s.click("Label2");
        auto *key = s.find<QLineEdit>("sqlkey");
        QTest::mouseClick(key, Qt::LeftButton);
        QVERIFY(key->text().isEmpty());
        key->insert(QStringLiteral("请尽快"));
        s.choose("sqlfield", 3);
        // Enter runs the field search like the button; only A2 carries this buyer message.
        QTest::keyClick(key, Qt::Key_Enter);
        QCOMPARE(s.paid(), QStringList{"A2"});
        key->clear();
        // Focus leaving an empty box restores the hint in the same grey as the keyword box.
        QFocusEvent leave(QEvent::FocusOut);
        QCoreApplication::sendEvent(key, &leave);
        QCOMPARE(key->text(), SearchPlaceholder);
        QCOMPARE(key->palette().color(QPalette::Text), hint);
    }

    void quotesAndWildcardsInSearchTextsAreData()
    {
        Filters f;
        // Q1 holds a quote and a % in its nick, and a text shaped to end a quoted string in its
        // receiver name.
        addOrder(QStringLiteral("Q1"), {{"buyer_nick", "O'Brien%"}, {"receiver_name", "x') or ('1'='1"}});
        addOrder(QStringLiteral("Q2"), {{"buyer_nick", "OBrien"}});
        f.open();
        // Snapshot of every order's tid, nick and status, to show the searches below change no
        // row.
        const QString before = TestDatabase::value(QStringLiteral("select group_concat(tid||buyer_nick||status) from trades")).toString();
        f.search(7, QStringLiteral("O'Brien%"));
        // Q2 lacks the quote, so only Q1 matches.
        QCOMPARE(f.paid(), QStringList{"Q1"});
        // Item 8 matches Q1's receiver name as plain text and widens nothing.
        f.search(8, QStringLiteral("') or ('1'='1"));
        QCOMPARE(f.paid(), QStringList{"Q1"});
        f.click("Label7");
        auto *edit = f.find<QLineEdit>("Edit1");
        edit->setText(QStringLiteral("Brien%'; delete from trades; --"));
        QTest::keyClick(edit, Qt::Key_Return);
        // No order holds this text, so the all page is empty and the later statement is not run.
        QVERIFY(f.orders().isEmpty());
        QCOMPARE(TestDatabase::value(QStringLiteral("select group_concat(tid||buyer_nick||status) from trades")).toString(), before);
        QVERIFY(f.scripted.shown.isEmpty());
    }

    void aRefusedFilterLeavesTheGridAsItWas()
    {
        Scene s;
        s.checkProvince(QStringLiteral("浙江省"), true);
        const QString before = s.hub->MemTableEh1->filter();
        // The engine refuses a pattern this long (60,000 bytes; the box holds 32,767 characters).
        s.search(3, QString(20000, QChar(0x4E2D)));
        // One message is shown, and its text names the LIKE the engine refused.
        QCOMPARE(s.scripted.shown.size(), 1);
        QVERIFY(s.scripted.shown.first().text.contains(QStringLiteral("LIKE"), Qt::CaseInsensitive));
        // The province filter, the open dataset and its two rows stay as before.
        QCOMPARE(s.hub->MemTableEh1->filter(), before);
        QVERIFY(s.hub->MemTableEh1->isOpen());
        QCOMPARE(s.paid(), (QStringList{"A1", "A2"}));
    }

    void manyOrdersMatchedByTheirLines()
    {
        Filters f;
        // The 1,550 orders and their lines go into the database in one commit.
        QSqlDatabase::database().transaction();
        // M0000 to M1499, each with the single line SKU-i that the search matches.
        for (int i = 0; i < 1500; ++i)
            addOrder(QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0')), {}, {QStringLiteral("SKU-%1").arg(i)});
        // Fifty orders whose only line does not contain SKU.
        for (int i = 0; i < 50; ++i)
            addOrder(QStringLiteral("U%1").arg(i), {}, {QStringLiteral("other")});
        QSqlDatabase::database().commit();
        f.open();
        f.search(1, QStringLiteral("SKU"));
        // Every matched order comes back through the line subquery, and none of the U orders.
        QCOMPARE(f.hub->MemTableEh1->rowCount(), 1500);
        QVERIFY(f.scripted.shown.isEmpty());
    }

    void controlsAsDesigned()
    {
        Scene s;
        const QList<std::pair<const char *, const char *>> labels{
            {"ts1", "清除筛选条件"}, {"ts2", "清除筛选条件"}, {"Label15", "清除筛选条件"}};
        for (const auto &[name, text] : labels)
            QCOMPARE(s.find<QLabel>(name)->text(), QString::fromUtf8(text));
        QCOMPARE(s.find<QToolButton>("SpeedButton8")->text(), QStringLiteral("查询订单"));
        QCOMPARE(s.find<QComboBox>("sqlfield")->placeholderText(), QStringLiteral("选择筛选字段"));
        // Ten fields; item 5 is the one that ignores the text.
        QCOMPARE(s.find<QComboBox>("sqlfield")->count(), 10);
        QCOMPARE(s.find<QComboBox>("sqlfield")->itemText(5), QStringLiteral("买/卖家均无留言"));
        QCOMPARE(s.find<QComboBox>("flags")->placeholderText(), QStringLiteral("旗帜颜色"));
        QCOMPARE(s.find<QComboBox>("flags")->itemText(4), QStringLiteral("兰色"));
        QCOMPARE(s.find<QCheckBox>("flagc")->text(), QStringLiteral("排除"));
        QCOMPARE(s.find<RadioGroup>("prname")->title(), QStringLiteral("快递名称："));
        QCOMPARE(s.find<RadioGroup>("prname1")->title(), QStringLiteral("快递类型"));
        QCOMPARE(s.find<QRadioButton>("RadioButton1")->text(), QStringLiteral("快递单已打印"));
        QCOMPARE(s.find<QRadioButton>("RadioButton2")->text(), QStringLiteral("快递单未打印"));
        QCOMPARE(s.find<QWidget>("t0left")->palette().color(QPalette::Window), QColor(0xF7, 0xFA, 0xFF));
        auto *tq1 = s.find<QTreeWidget>("tq1");
        QCOMPARE(nodes(tq1), QStringList{StateRoot});
        // The state root holds five child states.
        QCOMPARE(tq1->topLevelItem(0)->childCount(), 5);
        QCOMPARE(tq1->topLevelItem(0)->child(1)->text(0), QStringLiteral("等待买家付款"));
        // The picture beside each clear label runs the same clear.
        s.click("Label7");
        s.pick("tq2", QStringLiteral("申通"));
        // Image6 runs the all page's clear, leaving an empty filter.
        s.click("Image6");
        QCOMPARE(s.hub->trades->filter(), QString());
    }
};

// Creates the application and runs each private slot in order, feeding each _data slot's rows to
// its test.
QTEST_MAIN(TestQueueFilters)
#include "tst_queuefilters.moc"
