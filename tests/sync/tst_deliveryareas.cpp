// Delivery-area lookup: the stored coverage of the chosen order's area, the partner refresh
// from the fake gateway (matching, storing, faults) and the window that shows both.
#include "core/data/DataHub.h"
#include "core/data/SqlFilter.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/settings/Settings.h"
#include "core/uweb/Top.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempSecretStore.h"
#include "support/TestHub.h"
#include "sync/DeliveryAreaLookup.h"
#include "sync/DeliveryAreaReport.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <tuple>

using Wire = LoopbackReply::Fault;
using View = DeliveryAreaLookup::View;

namespace {
// The partner-query method whose calls the fake gateway counts in attempts.
const QString method = QStringLiteral("taobao.logistics.partners.get");
const QString sellerArea = QStringLiteral("330106");
const QString orderArea = QStringLiteral("110105");
const QString tid = QStringLiteral("9001");
// The expected label: "地址：" followed by state, city, district and street from the fixture order,
// separated by spaces.
const QString label = QStringLiteral("地址： 北京 北京市 朝阳区 建国路 8 号");
const QString reportCaption = QStringLiteral("快递派送范围查询");
const QString failedCaption = QStringLiteral("查询失败");
const QString pickOrder = QStringLiteral("请点击需要查询的订单后再试！");
const QString failedText = QStringLiteral("派送范围查询失败，请稍后再试！");
const QString unknownText = QStringLiteral("地址不详，补充收件市区资料后从新再试！");
// The separator line of 93 dashes that opens the report and closes each block.
const QString rule = QString(93, QLatin1Char('-'));

// One template's five-line block: heading, coverage, a single-space line, uncovered areas,
// separator.
QStringList coverage(const QString &name, const QString &cover, const QString &uncover)
{
    return {name + QStringLiteral(" 派送查询结果"), QStringLiteral("派送范围：  ") + cover, QStringLiteral(" "),
            QStringLiteral("不送范围：  ") + uncover, rule};
}
// The three-line block for a template whose company code has no matching partner.
QStringList unsupported(const QString &name)
{
    return {name + QStringLiteral(" 派送查询结果"), QStringLiteral("在线下单暂不支持"), rule};
}

// (code, cover, uncover, num) of the area's rows, by code.
QList<QStringList> storedRows(const QString &area = orderArea)
{
    QList<QStringList> rows;
    // Ordered by code so comparisons do not depend on the order rows were stored in.
    QSqlQuery q(QStringLiteral("select code, cover, uncover, num from kdarea where area_id=? order by code"));
    q.addBindValue(area);
    q.exec();
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return rows;
}

// A seed database with one shop (its area sellerArea), four templates (圆通 twice, 中通, EMS), one
// order of orderArea chosen in the queue, and the fake gateway answering partners.
struct Fixture
{
    TestHub base;
    TempSecretStore keys;
    // Declared before gateway, which is built over *server.
    std::unique_ptr<LoopbackHttpServer> server = std::make_unique<LoopbackHttpServer>();
    FakeTopGateway gateway{*server};
    HttpClient http{300}; // fresh: a dropped reply is not sent again on a reused connection
    QString appkey, secret, session;
    Settings settings{GatewayState{appkey, secret, session}};
    std::unique_ptr<DeliveryAreaLookup> lookup;

    Fixture()
    {
        // The selected shop (sel=1); its area is sent as the source area of the query.
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel, area_id) values ('示例小店', 1, ?)"),
                          {sellerArea});
        // Inserted out of prnum order; the refresh reports templates by prnum: 圆通快递单 1, 中通快递单 2,
        // EMS快递单 3, 圆通二联 4. 圆通二联 comes first in table order.
        const QList<std::tuple<QString, QString, int>> templates{
            {QStringLiteral("圆通二联"), QStringLiteral("YTO"), 4},
            {QStringLiteral("圆通快递单"), QStringLiteral("YTO"), 1},
            {QStringLiteral("EMS快递单"), QStringLiteral("EMS"), 3},
            {QStringLiteral("中通快递单"), QStringLiteral("ZTO"), 2},
        };
        for (const auto &[name, code, prnum] : templates)
            TestDatabase::run(QStringLiteral("insert into prmoudle (printmoudle, company_code, prnum) values (?, ?, ?)"),
                              {name, code, prnum});
        TestDatabase::run(QStringLiteral("insert into trades (tid, area_id, receiver_state, receiver_city, "
                                         "receiver_district, receiver_address) values (?, ?, '北京', '北京市', '朝阳区', "
                                         "'建国路 8 号')"),
                          {tid, orderArea});
        // The hub is built after the rows exist, so its datasets open on them.
        base.start();
        settings.setInstalledPrinters({});
        settings.load();
        uweb::topappkey = QStringLiteral("12345678");
        uweb::topsecret = QStringLiteral("secret");
        uweb::topsession.clear();
        // Points the gateway endpoint at the loopback fake; the destructor drops the override
        // again.
        Endpoints::set(Endpoints::TopGateway, gateway.url());
        gateway.servePartners();
        lookup = std::make_unique<DeliveryAreaLookup>(settings, *base.hub, http, base.scripted, folder());
        // Starts every test with the fixture order chosen and filtered to its area.
        choose(orderArea);
    }
    ~Fixture() { Endpoints::clearOverrides(); }

    QString folder() const { return base.database.dataDir().path(); }
    ScriptedPrompts &prompts() { return base.scripted; }
    QString workingFile(const QString &area = orderArea) const { return folder() + QLatin1Char('/') + area + ".xml"; }

    // What a click on the order in a queue does: the area filter and the current order.
    void choose(const QString &area)
    {
        TestDatabase::run(QStringLiteral("update trades set area_id=? where tid=?"), {area, tid});
        // The trades dataset is reloaded so it sees the changed area before the order is located
        // by tid.
        base.hub->trades->refresh();
        QVERIFY(base.hub->trades->locate(QStringLiteral("tid"), tid));
        // QVERIFY ends this helper early on failure, and the test is then marked failed.
        QVERIFY(base.hub->area->setFilter(sqlFilter(QStringLiteral("area_id=?"), {area})));
    }
    void store(const QString &code, const QString &cover, const QString &uncover, int num)
    {
        // Stored rows always belong to orderArea; num is the use count the report sorts by.
        TestDatabase::run(QStringLiteral("insert into kdarea (area_id, code, cover, uncover, num) values (?, ?, ?, ?, ?)"),
                          {orderArea, code, cover, uncover, num});
    }
};

// The refresh over the default partners (YTO, ZTO, STO, SF), templates by priority.
QStringList defaultRefreshLines()
{
    // Of the default partners, only YTO (p[0]) and ZTO (p[1]) have templates. EMS gets an
    // "unsupported" block, and YTO appears twice because two templates share its code.
    const auto p = FakeTopGateway::defaultPartners(orderArea);
    return QStringList{rule} + coverage(QStringLiteral("圆通快递单"), p[0].cover, p[0].uncover)
           + coverage(QStringLiteral("中通快递单"), p[1].cover, p[1].uncover) + unsupported(QStringLiteral("EMS快递单"))
           + coverage(QStringLiteral("圆通二联"), p[0].cover, p[0].uncover);
}
} // namespace

class TestDeliveryAreas : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A company is named by its first template in table order, as the coverage grid names it.
    void storedRowsShowMostUsedFirstWithoutAskingTheGateway()
    {
        // Coverage is already stored, so the report needs no gateway call.
        Fixture f;
        f.store(QStringLiteral("YTO"), QStringLiteral("全境"), QStringLiteral("无"), 2);
        f.store(QStringLiteral("ZTO"), QStringLiteral("城区"), QStringLiteral("郊县"), 7);
        const View v = f.lookup->report();
        QVERIFY(v.show && v.filled);
        QCOMPARE(v.label, label);
        // ZTO (used 7 times) comes before YTO (used 2). YTO is named 圆通二联, the first YTO template
        // inserted.
        QCOMPARE(v.lines, QStringList{rule} + coverage(QStringLiteral("中通快递单"), QStringLiteral("城区"), QStringLiteral("郊县"))
                              + coverage(QStringLiteral("圆通二联"), QStringLiteral("全境"), QStringLiteral("无")));
        QCOMPARE(f.gateway.attempts(method), 0);
        QVERIFY(f.prompts().shown.isEmpty());
    }

    // Orders imported under one order number, or none: the label is the address of the row shown.
    void reportShowsTheRowChosen_data() { TestDatabase::sharedOrderNumbers(); }
    void reportShowsTheRowChosen()
    {
        QFETCH(QString, tid);
        Fixture f;
        // Adds three more rows under the same order number, each with its own street.
        for (const char *street : {"一号", "二号", "三号"})
            TestDatabase::run(QStringLiteral("insert into trades (tid, area_id, receiver_state, receiver_city, "
                                             "receiver_district, receiver_address) values (?, ?, '北京', '北京市',"
                                             " '朝阳区', ?)"),
                              {tid, orderArea, QString::fromUtf8(street)});
        f.base.hub->trades->refresh();
        const qint64 second = TestDatabase::value(QStringLiteral("select id from trades where receiver_address='二号'")).toLongLong();
        // Chooses the second of them by row id, so the label must come from that row and not from
        // the first row with the number.
        QVERIFY(f.base.hub->trades->locate(QStringLiteral("id"), second));
        f.store(QStringLiteral("YTO"), QStringLiteral("全境"), QStringLiteral("无"), 2);
        QCOMPARE(f.lookup->report().label, QStringLiteral("地址： 北京 北京市 朝阳区 二号"));
    }

    // What the report does before it has anything to show.
    void reportWithoutRowsToShow()
    {
        struct Case
        {
            const char *name;
            QString filter, area; // filter empty: the start-up placeholder
            QString text, caption;
            bool show;
        };
        // With no order chosen, the pick-order prompt appears and no window. A four-character area
        // gives nothing at all. An area with no known district gives the unknown-address prompt
        // under the application's name, and the window still opens.
        const QList<Case> cases{
            {"no order chosen yet", {}, orderArea, Prompts::msgokText(pickOrder), reportCaption, false},
            {"area not six characters: nothing", QStringLiteral("1101"), QStringLiteral("1101"), {}, {}, false},
            {"unknown area: told, window opens", QStringLiteral("888888"), QStringLiteral("888888"), unknownText,
             QGuiApplication::applicationDisplayName(), true},
        };
        for (const Case &c : cases) {
            Fixture f;
            // An empty filter stands for the start-up placeholder filter, applied directly instead
            // of choosing an order.
            if (c.filter.isEmpty())
                QVERIFY(f.base.hub->area->setFilter(QStringLiteral("area_id=110")));
            else
                f.choose(c.area);
            const View v = f.lookup->report();
            QVERIFY2(v.show == c.show && !v.filled, c.name);
            QCOMPARE(f.prompts().shown.size(), c.text.isEmpty() ? 0 : 1);
            if (!c.text.isEmpty()) {
                QCOMPARE(f.prompts().shown.first().text, c.text);
                QCOMPARE(f.prompts().shown.first().caption, c.caption);
            }
            // None of these cases reaches the gateway.
            QCOMPARE(f.gateway.attempts(method), 0);
        }
    }

    void refreshStoresEachTemplatesPartnerAndUpdatesLater()
    {
        Fixture f;
        const View v = f.lookup->report(); // nothing stored: asks the gateway
        QVERIFY(v.show && v.filled);
        QCOMPARE(v.label, label);
        QCOMPARE(v.lines, defaultRefreshLines());
        QVERIFY(f.prompts().shown.isEmpty());
        const QList<FakeTopGateway::Call> calls = f.gateway.calls();
        QCOMPARE(calls.size(), 1);
        // The single call asks for the online service from the shop's area to the order's area.
        QCOMPARE(calls.first().value(QStringLiteral("service_type")), QStringLiteral("online"));
        QCOMPARE(calls.first().value(QStringLiteral("source_id")), sellerArea);
        QCOMPARE(calls.first().value(QStringLiteral("target_id")), orderArea);
        // The working file of the reply is removed once it has been read.
        QVERIFY(!QFile::exists(f.workingFile()));
        const auto p = FakeTopGateway::defaultPartners(orderArea);
        // Only partners whose code has a template are stored. New rows start with a use count of
        // 0.
        QCOMPARE(storedRows(), (QList<QStringList>{{"YTO", p[0].cover, p[0].uncover, "0"},
                                                    {"ZTO", p[1].cover, p[1].uncover, "0"}}));
        // The coverage grid is refreshed too and now shows the two rows.
        QCOMPARE(f.base.hub->area->rowCount(), 2); // the grid follows

        // A second look reads the stored rows.
        QVERIFY(f.lookup->report().filled);
        // Still one attempt: the second report came from the stored rows.
        QCOMPARE(f.gateway.attempts(method), 1);

        // A refresh with other coverage updates the rows in place and keeps their use counts.
        TestDatabase::run(QStringLiteral("update kdarea set num=5 where code='YTO'"));
        // Now only YTO is a partner. The ZTO row stays with its old coverage, but the ZTO template
        // is reported as unsupported.
        f.gateway.setPartners(orderArea, {{"YTO", "圆通", "新范围", "新不送"}});
        const View again = f.lookup->refresh();
        QCOMPARE(again.lines, QStringList{rule} + coverage(QStringLiteral("圆通快递单"), QStringLiteral("新范围"), QStringLiteral("新不送"))
                                  + unsupported(QStringLiteral("中通快递单")) + unsupported(QStringLiteral("EMS快递单"))
                                  + coverage(QStringLiteral("圆通二联"), QStringLiteral("新范围"), QStringLiteral("新不送")));
        QCOMPARE(storedRows(), (QList<QStringList>{{"YTO", "新范围", "新不送", "5"}, {"ZTO", p[1].cover, p[1].uncover, "0"}}));
    }

    // Only a partner of the template's very code counts, and coverage texts are stored as sent.
    void partnersMatchByWholeCodeAndTextsStoreAsSent()
    {
        Fixture f;
        // Single and double quotes must reach the table unchanged.
        const QString quoted = QStringLiteral("朝阳区'全境' \"含\"乡镇 EMS");
        // "EMSKD" contains "EMS" but is not equal to it, so the EMS template stays unsupported.
        f.gateway.setPartners(orderArea, {{"YTO", "圆通", quoted, "无"},
                                          {"EMSKD", "快递EMS", QStringLiteral("EMS 全境"), QStringLiteral("无")}});
        const View v = f.lookup->refresh();
        QCOMPARE(v.lines, QStringList{rule} + coverage(QStringLiteral("圆通快递单"), quoted, QStringLiteral("无"))
                              + unsupported(QStringLiteral("中通快递单")) + unsupported(QStringLiteral("EMS快递单"))
                              + coverage(QStringLiteral("圆通二联"), quoted, QStringLiteral("无")));
        QCOMPARE(storedRows(), (QList<QStringList>{{"YTO", quoted, "无", "0"}}));
        QVERIFY(f.prompts().shown.isEmpty());
    }

    void aWorkingFileLeftBehindIsReadInsteadOfFetching()
    {
        Fixture f;
        // A partner reply already sitting in the area's working file is used instead of a gateway
        // call, then deleted.
        QFile left(f.workingFile());
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.write(FakeTopGateway::partnersReply({{"ZTO", "中通", "旧文件范围", "旧文件不送"}}));
        left.close();
        const View v = f.lookup->refresh();
        QVERIFY(v.filled);
        QCOMPARE(f.gateway.attempts(method), 0);
        QVERIFY(!QFile::exists(f.workingFile()));
        QCOMPARE(storedRows(), (QList<QStringList>{{"ZTO", "旧文件范围", "旧文件不送", "0"}}));
    }

    // Every fault of the call: one clear message, nothing stored, no file left, and the next
    // refresh works.
    void faultsStoreNothingAndTheNextRefreshWorks()
    {
        const QString errorText = QStringLiteral("错误：11 查询失败，请检查Open API参数是否已应用成功！");
        // A gateway error reply gives a message carrying its code. Each transport or parse fault,
        // and a reply for another method, gives the general failure text.
        const QList<std::tuple<const char *, CallFault, QString>> cases{
            {"error reply", FakeTopGateway::errorReply(11, QStringLiteral("Insufficient isv permissions")), errorText},
            {"500", Wire::Status500, failedText},
            {"time-out", Wire::StallBefore, failedText},
            {"dropped after", Wire::DropAfter, failedText},
            {"cut reply", Wire::CutBody, failedText},
            {"malformed", Wire::Malformed, failedText},
            {"not a partner reply", CallFault::answering(FakeTopGateway::response(QStringLiteral("taobao.shop.get"), "<shop/>")),
             failedText},
        };
        for (const auto &[name, fault, text] : cases) {
            // Each case gets a fresh fixture, so stored rows and injected faults do not carry
            // over.
            Fixture f;
            f.gateway.injectFault(method, fault);
            const View v = f.lookup->report();
            QVERIFY2(v.show && !v.filled, name);
            QCOMPARE(f.prompts().shown.size(), 1);
            QCOMPARE(f.prompts().shown.first().text, text);
            QCOMPARE(f.prompts().shown.first().caption, failedCaption);
            QVERIFY2(storedRows().isEmpty(), name);
            QVERIFY2(!QFile::exists(f.workingFile()), name);

            // After the fault, the next refresh is expected to succeed with the default partners
            // and no prompt.
            f.prompts().shown.clear();
            QCOMPARE(f.lookup->refresh().lines, defaultRefreshLines());
            QVERIFY2(f.prompts().shown.isEmpty(), name);
            QCOMPARE(storedRows().size(), 2);
        }
    }

    // Refresh on its own (the window's button) checks the order's area before anything leaves.
    void refreshRefusesAreasThatAreNotDistrictCodes()
    {
        // 888888 is six digits but no known district. The path-like value and the five-digit value
        // are refused with the pick-order prompt.
        const QList<std::pair<QString, QString>> cases{
            {QStringLiteral("888888"), unknownText},
            {QStringLiteral("../x1"), Prompts::msgokText(pickOrder)},
            {QStringLiteral("11010"), Prompts::msgokText(pickOrder)},
        };
        for (const auto &[area, text] : cases) {
            Fixture f;
            f.choose(area);
            QVERIFY(!f.lookup->refresh().filled);
            QCOMPARE(f.prompts().texts(), QStringList{text});
            // The gateway is never asked in any of these cases.
            QCOMPARE(f.gateway.attempts(method), 0);
        }
    }

    void windowShowsTheReportAndKeepsItWhenTheAddressIsUnknown()
    {
        Fixture f;
        f.store(QStringLiteral("ZTO"), QStringLiteral("城区"), QStringLiteral("郊县"), 1);
        // The window is given a parent; it stays on top and is not modal.
        QWidget main;
        DeliveryAreaReport window(f.settings, *f.base.hub, &main);
        // Before any order is shown, the label holds only "地址：".
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("地址："));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        window.showForCurrentOrder();
        QVERIFY(window.isVisible() && !window.isModal());
        const QString shown = (QStringList{rule} + coverage(QStringLiteral("中通快递单"), QStringLiteral("城区"),
                                                            QStringLiteral("郊县")))
                                  .join(QLatin1Char('\n'));
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("Label1"))->text(), label);
        QCOMPARE(window.findChild<QPlainTextEdit *>(QStringLiteral("memo1"))->toPlainText(), shown);
        // Button1 closes the window.
        window.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        QVERIFY(!window.isVisible());

        // For an unknown area, the prompt appears and the open window keeps the previous report
        // unchanged.
        f.choose(QStringLiteral("888888"));
        window.showForCurrentOrder();
        QCOMPARE(f.prompts().texts(), QStringList{unknownText});
        QVERIFY(window.isVisible());
        QCOMPARE(window.findChild<QPlainTextEdit *>(QStringLiteral("memo1"))->toPlainText(), shown);
    }
};

QTEST_MAIN(TestDeliveryAreas)
#include "tst_deliveryareas.moc"
