// The express assignment per district on the settings window's page 9: the province and keyword
// filters, "全选", marking highlighted rows, "指定快递" on the marked rows the filter shows, the
// template names offered in Edit1 and the province lists the page buttons fill.
#include "core/data/DataHub.h"
#include "desk/OrderGrid.h"
#include "detail/AreaExpress.h"
#include "detail/AreaExpressPage.h"
#include "support/SettingsWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

namespace {
// Builds on SettingsWindowFixture and adds the DataHub whose cn model the district page filters
// and marks.
struct Fixture : SettingsWindowFixture
{
    std::unique_ptr<DataHub> hub;

    // The window is reset before the hub, the reverse of the order in which startAll creates them.
    ~Fixture()
    {
        window.reset();
        hub.reset();
    }
    // Template rows go into prmoudle before the hub and window start, so the page sees them when
    // it fills Edit1. An empty list leaves no template to offer.
    void startAll(const QStringList &templates = {QStringLiteral("圆通"), QStringLiteral("申通")})
    {
        for (const QString &name : templates)
            TestDatabase::run(QStringLiteral("insert into prmoudle(printmoudle,pname2,company_code,path,prnum,sel)"
                                             " values(?,?,'YTO','yto',0,0)"),
                              {name, name});
        hub = std::make_unique<DataHub>();
        start();
    }
    // Counts areacn rows in the database directly, so checks see what was written rather than what
    // the grid shows.
    static int count(const QString &where)
    {
        return TestDatabase::value(QStringLiteral("select count(*) from areacn where ") + where).toInt();
    }
    // setCurrentIndex does not emit activated, which fires only for user choices, so it is emitted
    // here to run the page's province filter.
    void chooseProvince(const QString &province) const
    {
        auto *state = child<QComboBox>(QStringLiteral("state"));
        const int i = state->findText(province);
        QVERIFY(i >= 0);
        state->setCurrentIndex(i);
        Q_EMIT state->activated(i);
    }
    void clickEdit1() const { QTest::mouseClick(child<QLineEdit>(QStringLiteral("Edit1")), Qt::LeftButton); }
    // Label41 applies Edit1's text to the marked rows that the filter shows.
    void assign(const QString &text) const
    {
        child<QLineEdit>(QStringLiteral("Edit1"))->setText(text);
        child<QToolButton>(QStringLiteral("Label41"))->click();
    }
};
} // namespace

class TestAreaExpress : public QObject
{
    Q_OBJECT

private slots:
    void provinceMarkAllAndAssign()
    {
        Fixture f;
        f.startAll();
        f.window->open(6);
        const int zhejiang = Fixture::count(QStringLiteral("state='浙江省'"));
        // More than 50 rows ensures the province filter narrows a sizeable set.
        QVERIFY(zhejiang > 50);
        f.chooseProvince(QStringLiteral("浙江省"));
        QCOMPARE(f.hub->cn->rowCount(), zhejiang);

        // CheckBox1 marks every row the filter shows, and no others.
        f.child<QCheckBox>(QStringLiteral("CheckBox1"))->click();
        QCOMPARE(Fixture::count(QStringLiteral("sel=1")), zhejiang);
        QCOMPARE(Fixture::count(QStringLiteral("sel=1 and state='浙江省'")), zhejiang);
        // Leading and trailing blanks are trimmed before the list is stored.
        f.assign(QStringLiteral("  圆通,申通 "));
        QCOMPARE(Fixture::count(QStringLiteral("express='圆通,申通'")), zhejiang);
        QCOMPARE(Fixture::count(QStringLiteral("express<>'' and state<>'浙江省'")), 0);
        QCOMPARE(f.hub->cn->value(0, QStringLiteral("express")).toString(), QStringLiteral("圆通,申通"));

        // Unchecking takes the marks off the same rows; a blank text assigns nothing.
        f.child<QCheckBox>(QStringLiteral("CheckBox1"))->click();
        QCOMPARE(Fixture::count(QStringLiteral("sel=1")), 0);
        f.assign(QStringLiteral("   "));
        QCOMPARE(Fixture::count(QStringLiteral("express='圆通,申通'")), zhejiang);

        // Any other text in the combo shows every district again.
        f.child<QComboBox>(QStringLiteral("state"))->setEditText(QStringLiteral("浙江"));
        QCOMPARE(f.hub->cn->filter(), QString());
    }

    void keywordFilterLeavesMarkedRowsOutsideAlone()
    {
        Fixture f;
        f.startAll();
        f.window->open(6);
        // The Beijing rows are marked beforehand but hidden by the keyword filter. They must keep
        // their mark and get no express.
        TestDatabase::run(QStringLiteral("update areacn set sel=1 where state='北京'"));
        const int beijing = Fixture::count(QStringLiteral("state='北京'"));
        // The keyword matches the parent, district or province name anywhere in the text.
        const int hangzhou = Fixture::count(QStringLiteral("parent_name like '%杭州%' or area_name like '%杭州%'"
                                                           " or state like '%杭州%'"));
        QVERIFY(hangzhou > 0);
        f.type(QStringLiteral("qarea"), QStringLiteral("杭州"));
        QCOMPARE(f.hub->cn->rowCount(), hangzhou);
        f.child<QCheckBox>(QStringLiteral("CheckBox1"))->click();
        f.assign(QStringLiteral("圆通"));
        QCOMPARE(Fixture::count(QStringLiteral("express='圆通'")), hangzhou);
        QCOMPARE(Fixture::count(QStringLiteral("sel=1 and state='北京'")), beijing);
        QCOMPARE(Fixture::count(QStringLiteral("express<>'' and state='北京'")), 0);

        // The keyword is matched as typed; the placeholder and blanks show every district.
        f.type(QStringLiteral("qarea"), QStringLiteral("%"));
        // "%" is taken literally, not as a LIKE wildcard, so no district matches.
        QCOMPARE(f.hub->cn->rowCount(), 0);
        f.type(QStringLiteral("qarea"), QStringLiteral("  "));
        QCOMPARE(f.hub->cn->filter(), QString());
        QCOMPARE(AreaExpress::keywordFilter(AreaExpress::keywordPlaceholder()), QString());
    }

    void highlightedRowsAreMarkedAndUnmarked()
    {
        Fixture f;
        f.startAll();
        f.window->open(6);
        f.chooseProvince(QStringLiteral("北京"));
        auto *grid = f.child<OrderGrid>(QStringLiteral("DBGridEh2"));
        QItemSelectionModel *selection = grid->selectionModel();
        // Highlights rows 1 and 3 of the Beijing list. N1 then marks exactly those two, and N2
        // unmarks them.
        for (int row : {1, 3})
            selection->select(grid->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QStringList ids = {f.hub->cn->value(1, QStringLiteral("area_id")).toString(),
                                 f.hub->cn->value(3, QStringLiteral("area_id")).toString()};
        auto *popup = f.child<QMenu>(QStringLiteral("PopupMenu1"));
        popup->findChild<QAction *>(QStringLiteral("N1"))->trigger();
        QCOMPARE(Fixture::count(QStringLiteral("sel=1")), 2);
        QCOMPARE(Fixture::count(QStringLiteral("sel=1 and area_id in ('%1','%2')").arg(ids.at(0), ids.at(1))), 2);
        popup->findChild<QAction *>(QStringLiteral("N2"))->trigger();
        QCOMPARE(Fixture::count(QStringLiteral("sel=1")), 0);

        // A second click on the same title turns the sort from ascending to DESC.
        grid->clickTitle(grid->columnOf(QStringLiteral("area_name")));
        QCOMPARE(f.hub->cn->sort(), QStringLiteral("area_name"));
        grid->clickTitle(grid->columnOf(QStringLiteral("area_name")));
        QCOMPARE(f.hub->cn->sort(), QStringLiteral("area_name DESC"));
    }

    void edit1OffersTheTemplateNames_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        const QStringList two = {QStringLiteral("圆通"), QStringLiteral("申通")};
        // A placeholder or empty Edit1 is replaced by the template names joined with commas.
        // Anything typed is kept, and with no names the placeholder stays.
        QTest::newRow("placeholder") << AreaExpress::expressPlaceholder() << two << QStringLiteral("圆通,申通");
        QTest::newRow("empty") << QString() << two << QStringLiteral("圆通,申通");
        QTest::newRow("typed list kept") << QStringLiteral("韵达, 中通") << two << QStringLiteral("韵达, 中通");
        QTest::newRow("no template") << AreaExpress::expressPlaceholder() << QStringList()
                                     << AreaExpress::expressPlaceholder();
    }
    void edit1OffersTheTemplateNames()
    {
        QFETCH(QString, current);
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        QCOMPARE(AreaExpress::edit1Text(current, names), expected);
    }

    void pageButtonsFillTheEditAndTheProvincesOnce()
    {
        Fixture f;
        f.startAll();
        auto *edit1 = f.child<QLineEdit>(QStringLiteral("Edit1"));
        auto *state = f.child<QComboBox>(QStringLiteral("state"));
        QCOMPARE(edit1->text(), AreaExpress::expressPlaceholder());
        // A filter left on the model beforehand is cleared when the page opens.
        f.hub->cn->setFilter(QStringLiteral("state='北京'"));
        f.window->open(6);
        QCOMPARE(f.hub->cn->filter(), QString());
        QStringList names;
        for (const Muser &t : f.settings->waybillTemplates())
            names << t.name;
        QCOMPARE(edit1->text(), names.join(QLatin1Char(',')));
        // The combo holds 31 provinces while showing "省份".
        QCOMPARE(state->count(), 31);
        QCOMPARE(state->currentText(), QStringLiteral("省份"));

        // A list the operator typed stays, also when the page buttons run the click again.
        f.type(QStringLiteral("Edit1"), QStringLiteral("yunda,zto"));
        f.clickEdit1();
        // Opening another page runs the Edit1 click again. The typed list must stay, and the
        // province list must not be filled a second time.
        f.window->open(0);
        QCOMPARE(edit1->text(), QStringLiteral("yunda,zto"));
        QCOMPARE(state->count(), 31);
    }

    void checksButtonFillsTheProvincesInIdOrder()
    {
        Fixture f;
        // No templates are inserted, so there are no names to offer.
        f.startAll({});
        f.window->open(0);
        auto *state = f.child<QComboBox>(QStringLiteral("state"));
        // The list is filled in id order, so 北京 comes first, and 海外 is left out.
        QCOMPARE(state->itemText(0), QStringLiteral("北京"));
        QCOMPARE(state->findText(QStringLiteral("海外")), -1);
        // The combo's size must match the list that provinces(true) gives.
        QCOMPARE(state->count(), AreaExpress::provinces(true).size());
        QVERIFY(state->count() >= 31);
        // No template to offer: Edit1 keeps its hint.
        QCOMPARE(f.child<QLineEdit>(QStringLiteral("Edit1"))->text(), AreaExpress::expressPlaceholder());
    }
};

QTEST_MAIN(TestAreaExpress)
#include "tst_areaexpress.moc"
