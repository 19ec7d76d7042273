/*
 * Exercises the settings window's seller-profile and shop-authorisation pages from start to
 * finish, the way an operator would use them. Each test seeds profile rows into the sellerini
 * table, then calls start() to build the data hub, settings, main window and settings window
 * against one loopback server that plays the API gateway, the authorisation container and the
 * authorisation pages. Widgets are driven by object name through the Fixture helpers. The tests
 * then check four things: the table rows, the shop combo and menu, the process-wide uweb key,
 * secret and session, and the prompts and gateway calls that were collected. The Fixture
 * constructor points the endpoints at loopback before start(), and its destructor tears the
 * windows down before it clears the overrides and the global credentials.
 */
#include "core/data/DataHub.h"
#include "core/net/Endpoints.h"
#include "core/settings/SecretCheck.h"
#include "core/settings/SecretStore.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsBinding.h"
#include "core/shell/MainWindow.h"
#include "core/text/CommaText.h"
#include "core/uweb/Top.h"
#include "detail/SellerProfilePage.h"
#include "detail/SettingsWindow.h"
#include "detail/ShopAuthorisationPage.h"
#include "support/DeclaredEntities.h"
#include "support/FakeTopContainer.h"
#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/SettingsWindowFixture.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Two sets of credentials. The gateway is built with shop A's set. Tests that switch shops install
// B's set with setCredentials before B's calls.
const QString appKeyA = QStringLiteral("21000001");
const QString secretA = QStringLiteral("secret-of-shop-a");
const QString appKeyB = QStringLiteral("21000002");
const QString secretB = QStringLiteral("secret-of-shop-b");

// Builds a string of length copies of fill, so session keys of an exact length can be made. In
// pastedKey, "6100" + key(43) + "9Z9Z" comes to 4 + 43 + 4 = 51 characters.
QString key(int length, QChar fill = QLatin1Char('k')) { return QString(length, fill); }

// The default shipping address the fake gateway hands back. fillProfile expects contactName in
// seller_name, province in seller_state, city in seller_city, country in seller_district and addr
// in seller_address. It expects mobilePhone in seller_mobile, zipCode in seller_zip, phone in
// seller_phone and sellerCompany in seller_unit.
FakeTopGateway::Address hangzhou()
{
    FakeTopGateway::Address a;
    a.contactName = QStringLiteral("王掌柜");
    a.province = QStringLiteral("浙江省");
    a.city = QStringLiteral("杭州市");
    // The district is carried in country. apiTest clears it to get the empty-district reply.
    a.country = QStringLiteral("西湖区");
    // The ampersand must come back unchanged after the round trip through the gateway reply and
    // the table.
    a.addr = QStringLiteral("文三路 1 号 & 2 号");
    a.zipCode = QStringLiteral("310012");
    a.phone = QStringLiteral("0571-88888888");
    a.mobilePhone = QStringLiteral("13700000007");
    a.sellerCompany = QStringLiteral("小而美商行");
    return a;
}

// The seed database with shops added by the test, the data hub, the live settings on the
// gateway client's own state, the main window and the settings window; the gateway, the
// authorisation container and the authorisation pages on loopback.
struct Fixture : SettingsWindowFixture
{
    // Declared first, so it is built before the gateway and container that take it by reference,
    // and destroyed after them.
    LoopbackHttpServer server;
    // The gateway checks calls against app key A and secret A until setCredentials changes them.
    FakeTopGateway gateway{server, appKeyA, secretA};
    // Grants sessions for authorisation codes and records the codes it is sent. The codes are read
    // back through codesSeen().
    FakeTopContainer container{server, appKeyA};
    // Owned here so that each start() can replace it with a fresh hub.
    std::unique_ptr<DataHub> hub;
    // Collects the URLs handed to the pages' URL openers in place of a browser. authorisationPages
    // compares them.
    QList<QUrl> opened;

    // The endpoints must point at loopback before any start(), since the pages take their
    // addresses from Endpoints. The clipboard is emptied because pastedKey and authcode compare
    // its text afterwards.
    Fixture()
    {
        Endpoints::set(Endpoints::TopGateway, gateway.url());
        Endpoints::set(Endpoints::TopContainer, container.host());
        Endpoints::set(Endpoints::TopAuthorize, server.baseUrl());
        clearGateway();
        QGuiApplication::clipboard()->clear();
    }
    // The settings window was built on settings and main, so it goes first. The shared endpoint
    // overrides and the uweb globals are reset last, so the next test starts without them.
    ~Fixture()
    {
        window.reset();
        main.reset();
        settings.reset();
        hub.reset();
        Endpoints::clearOverrides();
        clearGateway();
    }
    // The uweb key, secret and session are process-wide. Left set, one test's credentials would
    // show up in the next.
    static void clearGateway()
    {
        uweb::topappkey.clear();
        uweb::topsecret.clear();
        uweb::topsession.clear();
    }
    // A profile row as an older start left it: key, sealed secret and sealed session key.
    static int addShop(const QString &nick, bool current, const QString &appKey = {}, const QString &secret = {},
                       const QString &session = {})
    {
        // A session goes into sys_ini as the comma-text entry top_session=<sealed value>. With no
        // session, sys_ini is left empty. The secret is passed through seal() whatever its value.
        const QString options =
            session.isEmpty() ? QString() : QStringLiteral("top_session=") + secrets().seal(session);
        // sel marks the current profile. A start makes current the row that has sel set.
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel, app_key, app_sercet, sys_ini)"
                                         " values (?, ?, ?, ?, ?)"),
                          {nick, current, appKey, secrets().seal(secret), options});
        // The new row's id is read back as the largest id. Tests pass it to column() and compare
        // it with currentShopId().
        return TestDatabase::value(QStringLiteral("select max(id) from sellerini")).toInt();
    }
    // A program start.
    void start()
    {
        // Tears down in the same order as the destructor, so calling start() a second time acts
        // like a fresh program start.
        window.reset();
        main.reset();
        settings.reset();
        hub = std::make_unique<DataHub>();
        settings = std::make_unique<Settings>();
        // The printer list is fixed as empty before load(), so loading sees the same printers on
        // every machine.
        settings->setInstalledPrinters({});
        settings->load();
        main = std::make_unique<MainWindow>();
        // Builds the shop menu items named mu0, mu1, …, which menu() and menuItem() read.
        SettingsBinding::bindMenuItems(settings.get(), main.get());
        window = std::make_unique<SettingsWindow>(settings.get(), main.get());
        // Returning true tells the page the URL was opened. authorisationPageWithoutABrowser swaps
        // in openers that return false.
        const auto record = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        // Each page has its own authorisation object, so both get the recording opener.
        profilePage()->authorisation().setUrlOpener(record);
        authPage()->authorisation().setUrlOpener(record);
        // Shows page 1, the profile page. pageOneControls checks that it is the page open after a
        // start.
        window->open(1);
    }
    SellerProfilePage *profilePage() const { return window->findChild<SellerProfilePage *>(); }
    ShopAuthorisationPage *authPage() const { return window->findChild<ShopAuthorisationPage *>(); }
    // ComboBox2 is the shop selector that holds one item per profile.
    QComboBox *shops() const { return child<QComboBox>(QStringLiteral("ComboBox2")); }
    void click(const QString &button) const { child<QAbstractButton>(button)->click(); }
    void type(const QString &edit, const QString &text) const
    {
        // A line edit is cleared with select-all and Backspace, then sent the whole text as one
        // key event. Empty text leaves it cleared.
        if (auto *line = qobject_cast<QLineEdit *>(child(edit))) {
            line->selectAll();
            QTest::keyClick(line, Qt::Key_Backspace);
            if (!text.isEmpty()) // as one key press carrying the text, Chinese included
                QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, text, Qt::NoModifier);
        } else {
            // Plain-text edits such as Memo2 get their text set directly.
            child<QPlainTextEdit>(edit)->setPlainText(text);
        }
    }
    QString edit(const QString &name) const
    {
        // Reads whichever kind of edit carries the name, so tests can compare any profile column
        // the same way.
        if (auto *line = qobject_cast<QLineEdit *>(child(name)))
            return line->text();
        return child<QPlainTextEdit>(name)->toPlainText();
    }
    QStringList comboItems() const
    {
        QStringList out;
        for (int i = 0; i < shops()->count(); ++i)
            out << shops()->itemText(i);
        return out;
    }
    // The shop menu as "caption*" for the checked item.
    QString menu() const
    {
        // Renders each action as objectName=text, with * when checked, joined by spaces. Two shops
        // with the first current give "mu0=alpha* mu1=zeta". An empty menu gives "".
        QStringList out;
        for (QAction *a : main->userMenu()->actions())
            out << a->objectName() + QLatin1Char('=') + a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
        return out.join(QLatin1Char(' '));
    }
    // Looks up the action named mu<i> from the settings window. For example, mu1 is the second
    // shop.
    QAction *menuItem(int i) const { return window->findChild<QAction *>(QStringLiteral("mu%1").arg(i)); }
    static QString column(int id, const QString &name)
    {
        // A NULL column reads back as an empty string, which shopMenuAndCombo relies on for b's
        // seller_name.
        return TestDatabase::value(QStringLiteral("select %1 from sellerini where id=?").arg(name), {id}).toString();
    }
    static QString storedSession(int id)
    {
        // Picks the top_session entry out of the comma-split sys_ini. The value stays sealed, and
        // it is empty when there is no entry.
        return uweb::commaValue(uweb::commaSplit(column(id, QStringLiteral("sys_ini"))), QStringLiteral("top_session"));
    }
    static int rows() { return TestDatabase::value(QStringLiteral("select count(*) from sellerini")).toInt(); }
    // The method names of all logged gateway calls, in the order they were made.
    QStringList methodsCalled() const
    {
        QStringList out;
        for (const FakeTopGateway::Call &c : gateway.calls())
            out << c.method;
        return out;
    }
};

} // namespace

// Each test slot builds its own Fixture, so the endpoint overrides and the uweb globals are reset
// between slots.
class TestShopProfiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Checks where the first page's controls sit and what they say: the combo and every profile
    // column's edit are on page 1, and Memo2 is on page 2.
    void pageOneControls()
    {
        Fixture f;
        Fixture::addShop(QStringLiteral("alpha"), true);
        f.start();
        QCOMPARE(f.window->page(), 1);
        QVERIFY(f.window->page(1)->isAncestorOf(f.shops()));
        QCOMPARE(f.shops()->placeholderText(), QStringLiteral("选择用户"));
        for (const auto &[name, text] : {std::pair{"SpeedButton1", "添加用户"}, std::pair{"SpeedButton2", "参数保存"},
                                         std::pair{"SpeedButton3", "删除用户"}})
            QCOMPARE(f.child<QPushButton>(QLatin1String(name))->text(), QString::fromUtf8(text));
        QVERIFY(f.child<QLabel>(QStringLiteral("Label5"))->text().contains(QStringLiteral("自动获取店铺信息")));
        // Each name in SellerProfiles::columns() is also the object name of its edit, which is how
        // edit() and type() reach the fields.
        for (const QString &column : SellerProfiles::columns())
            QVERIFY2(f.window->page(1)->isAncestorOf(f.child(column)), qPrintable(column));
        QVERIFY(f.window->page(2)->isAncestorOf(f.child(QStringLiteral("Memo2"))));
        // The secret is shown with password echo. twoShopsEachWithItsOwnCredentials therefore
        // treats non-Normal echo edits as not on screen.
        QCOMPARE(f.child<QLineEdit>(QStringLiteral("app_sercet"))->echoMode(), QLineEdit::Password);
        QCOMPARE(f.child<QPushButton>(QStringLiteral("SpeedButton8"))->toolTip(), QStringLiteral("打开链接网站复制SESSION"));
        QCOMPARE(f.child<QPlainTextEdit>(QStringLiteral("Memo2"))->placeholderText(),
                 QStringLiteral("双击此处粘贴授权后 点击激活参数"));
    }

    // Saving, adding, renaming and deleting, one step after the other as an operator would.
    void profileLifecycle()
    {
        Fixture f;
        const int alpha = Fixture::addShop(QStringLiteral("alpha"), true, appKeyA, secretA);
        // alpha gets a name so that the loading of the current row into the page can be seen.
        TestDatabase::run(QStringLiteral("update sellerini set seller_name='老王', seller_note=NULL where id=?"), {alpha});
        Fixture::addShop(QStringLiteral("zeta"), false);
        f.start();
        QCOMPARE(f.comboItems(), (QStringList{"alpha", "zeta"}));
        QCOMPARE(f.shops()->currentText(), QStringLiteral("alpha"));
        QCOMPARE(f.edit(QStringLiteral("seller_name")), QStringLiteral("老王"));
        QCOMPARE(f.menu(), QStringLiteral("mu0=alpha* mu1=zeta"));
        // rebuilt counts list rebuilds and switched counts changes of the current shop. A save
        // under the same nick must cause neither.
        QSignalSpy rebuilt(f.settings.get(), &Settings::shopsChanged);
        QSignalSpy switched(f.settings.get(), &Settings::currentShopChanged);

        // No nick: nothing stored.
        f.type(QStringLiteral("seller_nick"), QString());
        // The name is changed as well, to show that a refused save stores none of the fields.
        f.type(QStringLiteral("seller_name"), QStringLiteral("改了"));
        f.click(QStringLiteral("SpeedButton2"));
        QCOMPARE(f.scripted.texts(), QStringList{"缺少旺旺！"});
        QCOMPARE(Fixture::column(alpha, QStringLiteral("seller_nick")), QStringLiteral("alpha"));
        QCOMPARE(Fixture::column(alpha, QStringLiteral("seller_name")), QStringLiteral("老王"));

        // The same nick: stored, no rebuild, no switch.
        f.type(QStringLiteral("seller_nick"), QStringLiteral("alpha"));
        // A two-line address must reach the row with its newline unchanged.
        f.type(QStringLiteral("seller_address"), QStringLiteral("第一行\n第二行"));
        f.click(QStringLiteral("SpeedButton2"));
        QCOMPARE(Fixture::column(alpha, QStringLiteral("seller_name")), QStringLiteral("改了"));
        QCOMPARE(Fixture::column(alpha, QStringLiteral("seller_address")), QStringLiteral("第一行\n第二行"));
        // The hub's seller dataset sees the saved value without a restart.
        QCOMPARE(f.hub->seller->currentValue(QStringLiteral("seller_name")).toString(), QStringLiteral("改了"));
        QCOMPARE(rebuilt.count(), 0);
        QCOMPARE(switched.count(), 0);

        // A new profile: listed last, checked in the menu, current.
        f.click(QStringLiteral("SpeedButton1"));
        // "Add" only clears the edits. The row is written on the first save.
        QCOMPARE(f.edit(QStringLiteral("seller_name")), QString());
        QCOMPARE(f.edit(QStringLiteral("seller_address")), QString());
        QCOMPARE(Fixture::rows(), 2); // no row until it is saved
        f.type(QStringLiteral("seller_nick"), QStringLiteral("new"));
        f.type(QStringLiteral("seller_mobile"), QStringLiteral("13900000000"));
        f.click(QStringLiteral("SpeedButton2"));
        QCOMPARE(Fixture::rows(), 3);
        QCOMPARE(f.comboItems(), (QStringList{"alpha", "zeta", "new"}));
        QCOMPARE(f.shops()->currentText(), QStringLiteral("new"));
        QCOMPARE(f.settings->currentNick(), QStringLiteral("new"));
        QCOMPARE(f.menu(), QStringLiteral("mu0=alpha mu1=zeta mu2=new*"));
        QCOMPARE(f.edit(QStringLiteral("seller_mobile")), QStringLiteral("13900000000"));
        QCOMPARE(f.edit(QStringLiteral("seller_name")), QString()); // not the previous shop's
        QCOMPARE(uweb::topappkey, QString());                        // nor its key
        // group_concat over the rows with sel set must give exactly this id. With two such rows,
        // "3,1" would not convert and toInt() would give 0.
        const int created = f.settings->currentShopId();
        QCOMPARE(TestDatabase::value(QStringLiteral("select group_concat(id) from sellerini where sel")).toInt(), created);

        // A nick another profile has, letter case ignored: refused, for a new one and a rename.
        f.click(QStringLiteral("SpeedButton1"));
        // The upper-case nick still clashes with alpha, because case is ignored.
        f.type(QStringLiteral("seller_nick"), QStringLiteral("ALPHA"));
        f.click(QStringLiteral("SpeedButton2"));
        f.window->pageButton(1)->click(); // back on the current profile, the new one dropped
        // A rename of the current profile, "new", to a nick zeta already has.
        f.type(QStringLiteral("seller_nick"), QStringLiteral("Zeta"));
        f.click(QStringLiteral("SpeedButton2"));
        // mid(1) skips the earlier missing-nick prompt. Both refusals give the duplicate prompt.
        QCOMPARE(f.scripted.texts().mid(1), (QStringList{"旺旺已存在，请勿重复添加！", "旺旺已存在，请勿重复添加！"}));
        QCOMPARE(Fixture::rows(), 3);
        QCOMPARE(Fixture::column(created, QStringLiteral("seller_nick")), QStringLiteral("new"));

        // A rename: rebuilt, and the last profile in table order is current.
        Q_EMIT f.shops()->activated(0);
        QCOMPARE(f.settings->currentShopId(), alpha);
        QCOMPARE(f.edit(QStringLiteral("seller_nick")), QStringLiteral("alpha"));
        f.type(QStringLiteral("seller_nick"), QStringLiteral("alpha2"));
        f.click(QStringLiteral("SpeedButton2"));
        QCOMPARE(f.comboItems(), (QStringList{"alpha2", "zeta", "new"}));
        // After the rebuild, the last row in table order, created, is current again rather than
        // the renamed alpha.
        QCOMPARE(f.settings->currentShopId(), created);
        QCOMPARE(f.menu(), QStringLiteral("mu0=alpha2 mu1=zeta mu2=new*"));

        // Deleting: at once, the last profile current; the last one leaves no shop.
        f.click(QStringLiteral("SpeedButton3"));
        QCOMPARE(f.comboItems(), (QStringList{"alpha2", "zeta"}));
        QCOMPARE(f.shops()->currentText(), QStringLiteral("zeta"));
        QCOMPARE(f.edit(QStringLiteral("seller_nick")), QStringLiteral("zeta"));
        Q_EMIT f.shops()->activated(0);
        // Switching to alpha2 loads its app key into the process-wide key.
        QCOMPARE(uweb::topappkey, appKeyA);
        // The first press deletes alpha2. The second deletes zeta, which had become current,
        // leaving the table empty.
        f.click(QStringLiteral("SpeedButton3"));
        f.click(QStringLiteral("SpeedButton3"));
        QCOMPARE(Fixture::rows(), 0);
        // With no profile, the combo has no selection, the menu is empty, the current id is 0,
        // every edit is blank and the uweb credentials are cleared.
        QCOMPARE(f.shops()->currentIndex(), -1);
        QCOMPARE(f.menu(), QString());
        QCOMPARE(f.settings->currentShopId(), 0);
        for (const QString &column : SellerProfiles::columns())
            QCOMPARE(f.edit(column), QString());
        QVERIFY(uweb::topappkey.isEmpty() && uweb::topsecret.isEmpty() && uweb::topsession.isEmpty());
        // Three prompts in all: the missing nick and the two duplicates. None of the deletes asked
        // anything.
        QCOMPARE(f.scripted.shown.size(), 3);

        // With no profile left the edits make the first one.
        f.type(QStringLiteral("seller_nick"), QStringLiteral("first"));
        f.click(QStringLiteral("SpeedButton2"));
        QCOMPARE(f.comboItems(), QStringList{"first"});
        QCOMPARE(f.menu(), QStringLiteral("mu0=first*"));
    }

    // Dropping an unsaved new profile with "删除用户" deletes nothing.
    void deleteWhileAdding()
    {
        Fixture f;
        const int a = Fixture::addShop(QStringLiteral("a"), true);
        const int b = Fixture::addShop(QStringLiteral("b"), false);
        f.start();
        f.click(QStringLiteral("SpeedButton1"));
        f.type(QStringLiteral("seller_nick"), QStringLiteral("draft"));
        // The draft is dropped and nothing is deleted. The last row, b, becomes current even
        // though a was current before.
        f.click(QStringLiteral("SpeedButton3"));
        QCOMPARE(Fixture::rows(), 2);
        QCOMPARE(f.settings->currentShopId(), b);
        QCOMPARE(f.edit(QStringLiteral("seller_nick")), QStringLiteral("b"));
        QVERIFY(a != b);
    }

    void shopMenuAndCombo()
    {
        Fixture f;
        const int a = Fixture::addShop(QStringLiteral("a"), true, appKeyA, secretA);
        const int b = Fixture::addShop(QStringLiteral("b"), false, appKeyB, secretB);
        // Only a has a name, so switching to b must clear the field rather than keep a's.
        TestDatabase::run(QStringLiteral("update sellerini set seller_name='甲' where id=?"), {a});
        f.start();
        QSignalSpy switched(f.settings.get(), &Settings::currentShopChanged);

        // The checked item clicked again: still the only one checked, and the switch runs.
        f.menuItem(0)->trigger();
        // Triggering the already-checked item leaves it the only checked one and still counts as
        // one switch.
        QCOMPARE(f.menu(), QStringLiteral("mu0=a* mu1=b"));
        QCOMPARE(switched.count(), 1);

        // A menu switch moves the combo, the page edits and the process-wide secret to b.
        f.menuItem(1)->trigger();
        QCOMPARE(f.menu(), QStringLiteral("mu0=a mu1=b*"));
        QCOMPARE(f.settings->currentShopId(), b);
        QCOMPARE(f.shops()->currentText(), QStringLiteral("b"));
        QCOMPARE(f.edit(QStringLiteral("app_key")), appKeyB);
        QCOMPARE(f.edit(QStringLiteral("app_sercet")), secretB);
        QCOMPARE(f.edit(QStringLiteral("seller_name")), QString()); // NULL in b's row
        // The global holds b's secret opened from its sealed value, not the sealed text.
        QCOMPARE(uweb::topsecret, secretB);

        // A combo switch updates the menu check marks as well.
        Q_EMIT f.shops()->activated(0);
        QCOMPARE(f.settings->currentShopId(), a);
        QCOMPARE(f.menu(), QStringLiteral("mu0=a* mu1=b"));
        QCOMPARE(f.edit(QStringLiteral("app_key")), appKeyA);
        QCOMPARE(f.edit(QStringLiteral("seller_nick")), QStringLiteral("a"));

        // Printing moves the seller dataset; opening the page puts it back on the current shop.
        QVERIFY(f.hub->seller->locate(QStringLiteral("seller_nick"), QStringLiteral("b")));
        // The page's edits follow the hub's seller dataset, so moving the dataset to b's row shows
        // b on the page.
        QCOMPARE(f.edit(QStringLiteral("seller_nick")), QStringLiteral("b"));
        f.window->pageButton(1)->click();
        QCOMPARE(f.edit(QStringLiteral("seller_nick")), QStringLiteral("a"));
    }

    // A 5-character key is refused with a prompt, while a 6-character one opens the container
    // page. The back-office page percent-encodes the key: space becomes %20 and & becomes %26.
    void authorisationPages_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("appKey");
        QTest::addColumn<QString>("address"); // after the host; empty: nothing opened
        QTest::newRow("key of 5") << "RadioButton1" << "12345" << "";
        QTest::newRow("container") << "RadioButton1" << "123456" << "/container?appkey=123456";
        QTest::newRow("back office, encoded") << "RadioButton2" << "12 3&45" << "/auth/authorize.htm?appkey=12%203%2645";
    }
    void authorisationPages()
    {
        QFETCH(QString, radio);
        QFETCH(QString, appKey);
        QFETCH(QString, address);
        Fixture f;
        Fixture::addShop(QStringLiteral("a"), true);
        f.start();
        f.type(QStringLiteral("app_key"), appKey);
        // Clicking a radio button opens the page at once, through the recording opener.
        f.click(radio);
        if (address.isEmpty()) {
            QVERIFY(f.opened.isEmpty());
            QCOMPARE(f.scripted.texts(), QStringList{"缺少需要授权App_Key参数！"});
        } else {
            QCOMPARE(f.opened.size(), 1);
            // FullyEncoded keeps the percent-encoding, so the encoded query can be compared as
            // text.
            QCOMPARE(f.opened.first().toString(QUrl::FullyEncoded), f.server.baseUrl() + address);
            QVERIFY(f.scripted.shown.isEmpty());
        }
    }

    // Without a browser the seller is told, with the address on the clipboard and in the text.
    void authorisationPageWithoutABrowser()
    {
        Fixture f;
        Fixture::addShop(QStringLiteral("a"), true);
        f.start();
        // Openers that return false stand for a machine with no browser.
        f.profilePage()->authorisation().setUrlOpener([](const QUrl &) { return false; });
        f.authPage()->authorisation().setUrlOpener([](const QUrl &) { return false; });
        f.type(QStringLiteral("app_key"), QStringLiteral("123456"));
        f.click(QStringLiteral("RadioButton1"));
        const QString address = f.server.baseUrl() + QStringLiteral("/container?appkey=123456");
        // One prompt with the activation caption. Its text starts with the no-browser notice and
        // ends with the address, which is also put on the clipboard.
        QCOMPARE(f.scripted.shown.size(), 1);
        QCOMPARE(f.scripted.shown.first().caption, QStringLiteral("应用激活"));
        QVERIFY(f.scripted.shown.first().text.startsWith(QStringLiteral("没有找到可以打开网页的浏览器")));
        QVERIFY(f.scripted.shown.first().text.endsWith(address));
        QCOMPARE(QGuiApplication::clipboard()->text(), address);
    }

    // A pasted session key: stored only above 50 characters, sealed, shown masked; the memo
    // and the clipboard let go of it, and the API test runs with it.
    void pastedKey_data()
    {
        // 50 and 51 characters sit on either side of the length a pasted key must exceed to be
        // kept.
        QTest::addColumn<int>("length");
        QTest::newRow("50") << 50;
        QTest::newRow("51") << 51;
    }
    void pastedKey()
    {
        QFETCH(int, length);
        Fixture f;
        const int shop = Fixture::addShop(QStringLiteral("a"), true, appKeyA, secretA);
        // The key is length characters long: 4 + (length - 8) + 4. The masked form keeps its first
        // and last four characters.
        const QString pasted = QStringLiteral("6100") + key(length - 8) + QStringLiteral("9Z9Z");
        // The gateway knows shop a under this session, so the address search after activation
        // succeeds.
        f.gateway.addShop(QStringLiteral("a"), pasted);
        f.gateway.setDefaultAddress(QStringLiteral("a"), hangzhou());
        f.start();
        f.window->open(2);
        // The surrounding spaces and newline show that a double-click pastes the clipboard
        // verbatim, while the stored key is trimmed.
        QGuiApplication::clipboard()->setText(QStringLiteral("  ") + pasted + QStringLiteral("\n"));
        QTest::mouseDClick(f.child<QPlainTextEdit>(QStringLiteral("Memo2"))->viewport(), Qt::LeftButton);
        QCOMPARE(f.edit(QStringLiteral("Memo2")), QStringLiteral("  ") + pasted + QStringLiteral("\n"));
        // "act" activates the memo's content as a session key.
        f.click(QStringLiteral("act"));

        auto *sk = f.child<QLabel>(QStringLiteral("sk"));
        if (length == 50) {
            // At 50 characters nothing is stored, prompted or called, and the memo keeps the text.
            QCOMPARE(Fixture::storedSession(shop), QString());
            QVERIFY(f.scripted.shown.isEmpty());
            QVERIFY(f.gateway.calls().isEmpty());
            QCOMPARE(sk->text(), QString());
            QVERIFY(!f.edit(QStringLiteral("Memo2")).isEmpty());
            return;
        }
        const QString stored = Fixture::storedSession(shop);
        QVERIFY(SecretStore::isSealed(stored));
        QCOMPARE(secrets().open(stored), std::optional<QString>(pasted));
        // The global session holds the opened key, while the row keeps it sealed.
        QCOMPARE(uweb::topsession, pasted);
        QCOMPARE(sk->text(), QStringLiteral("6100********9Z9Z"));
        QCOMPARE(f.edit(QStringLiteral("Memo2")), QString());
        // The clipboard is emptied because it held exactly the pasted key.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        QCOMPARE(f.methodsCalled(), QStringList{"taobao.logistics.address.search"});
        QCOMPARE(f.gateway.calls().first().shop, QStringLiteral("a"));
        QCOMPARE(f.scripted.shown.size(), 1);
        QCOMPARE(f.scripted.shown.first().text.trimmed(), QStringLiteral("API参数测试成功，环境参数均能正常使用！"));
        // area_id is filled from the default address the search returned.
        QCOMPARE(Fixture::column(shop, QStringLiteral("area_id")), QStringLiteral("330106"));

        // Another text in the clipboard is left alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        f.type(QStringLiteral("Memo2"), pasted);
        f.click(QStringLiteral("act"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("something else"));
    }

    // An authorisation code exchanged at the container, and what the exchange can meet.
    void authcode_data()
    {
        // 60 characters is granted. 50 is granted by the container but too short to keep. 0 means
        // the container has no grant for the code, and the exchange finds no session.
        QTest::addColumn<int>("sessionLength"); // granted for the code; 0: not granted
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::newRow("granted") << 60 << "" << "API参数测试成功，环境参数均能正常使用！" << "API应用正常";
        QTest::newRow("top_session of 50") << 50 << "" << "获取失败，请从新获取验证码，生成SessionKey！" << "授权提醒";
        QTest::newRow("title page") << 0 << ""
                                    << "错误：授权码无效或已过期TOP_session未能提取成功，请稍后再试！"
                                    << "获取授权失败";
        // Points the container at port 1 on the loopback address, where the connection is meant to
        // fail.
        QTest::newRow("server down") << 60 << "down" << "数据保存出现异常错误，请从新获取授权，生成SessionKey！"
                                     << "授权提醒";
        QTest::newRow("status 500") << 60 << "500" << "数据保存出现异常错误，请从新获取授权，生成SessionKey！"
                                    << "授权提醒";
        QTest::newRow("cut reply") << 60 << "cut" << "数据保存出现异常错误，请从新获取授权，生成SessionKey！"
                                   << "授权提醒";
    }
    void authcode()
    {
        QFETCH(int, sessionLength);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        Fixture f;
        const int shop = Fixture::addShop(QStringLiteral("a"), true, appKeyA, secretA);
        // With sessionLength 0, this is an empty string and no grant is made.
        const QString session = key(sessionLength, QLatin1Char('s'));
        if (sessionLength > 0)
            f.container.grant(QStringLiteral("code+1/A"), session);
        f.gateway.addShop(QStringLiteral("a"), session);
        f.gateway.setDefaultAddress(QStringLiteral("a"), hangzhou());
        if (fault == QLatin1String("down"))
            Endpoints::set(Endpoints::TopContainer, QStringLiteral("http://127.0.0.1:1"));
        else if (fault == QLatin1String("500"))
            f.server.injectFault(QStringLiteral("/container"), LoopbackReply::Fault::Status500);
        else if (fault == QLatin1String("cut"))
            f.server.injectFault(QStringLiteral("/container"), LoopbackReply::Fault::CutBody);
        f.start();
        QGuiApplication::clipboard()->setText(QStringLiteral("code+1/A"));
        // RadioButton2 checked makes "act" treat the memo text as an authorisation code.
        f.child<QRadioButton>(QStringLiteral("RadioButton2"))->setChecked(true);
        // The surrounding spaces and newline are trimmed before the exchange, as codesSeen()
        // shows.
        f.type(QStringLiteral("Memo2"), QStringLiteral(" code+1/A \n"));
        f.click(QStringLiteral("act"));

        QCOMPARE(f.scripted.shown.size(), 1);
        QCOMPARE(f.scripted.shown.first().text.trimmed(), message);
        QCOMPARE(f.scripted.shown.first().caption, caption);
        if (fault.isEmpty())
            QCOMPARE(f.container.codesSeen(), QStringList{"code+1/A"});
        // Only a session of more than 50 characters with no fault is kept. A session of 60 with no
        // fault gives true, and 50 gives false.
        const bool granted = sessionLength > 50 && fault.isEmpty();
        QCOMPARE(!Fixture::storedSession(shop).isEmpty(), granted);
        QCOMPARE(uweb::topsession, granted ? session : QString());
        QCOMPARE(f.edit(QStringLiteral("Memo2")).isEmpty(), granted);
        QCOMPARE(QGuiApplication::clipboard()->text().isEmpty(), granted);
        QCOMPARE(f.methodsCalled(), granted ? QStringList{"taobao.logistics.address.search"} : QStringList());
        if (granted)
            QCOMPARE(f.child<QLabel>(QStringLiteral("sk"))->text(), QStringLiteral("ssss********ssss"));
    }

    void apiTest_data()
    {
        QTest::addColumn<QString>("reply"); // address, empty district, none, error, 500, malformed, entities
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("areaId");
        QTest::newRow("district found") << "address" << "API参数测试成功，环境参数均能正常使用！" << "API应用正常" << "330106";
        QTest::newRow("empty district") << "empty district" << "API参数测试成功，貌似默认发货地址未设置？！"
                                        << "API应用正常" << "";
        QTest::newRow("no default address") << "none" << "API参数测试成功，貌似默认发货地址未设置？！" << "API应用正常"
                                            << "";
        // The gateway's error code appears in the prompt. Error 27 is shown as "错误：27 …".
        QTest::newRow("error_response") << "error" << "错误：27 请确认API参数设置正确！" << "API应用异常" << "";
        QTest::newRow("status 500") << "500" << "错误：网络请求没有完成（服务器错误），请稍后再试！" << "API应用异常" << "";
        QTest::newRow("dropped") << "dropped" << "错误：网络请求没有完成（连接被断开），请稍后再试！" << "API应用异常"
                                 << "";
        QTest::newRow("malformed") << "malformed" << "错误：返回的数据不完整，请稍后再试！" << "API应用异常" << "";
        QTest::newRow("declared entities") << "entities" << "返回数据异常：不接受文档类型声明（DTD）" << "API应用异常" << "";
    }
    // Each row prepares one reply for the address search, then runs the API test and checks the
    // prompt, the stored area_id and the app key.
    void apiTest()
    {
        QFETCH(QString, reply);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QFETCH(QString, areaId);
        Fixture f;
        const QString session = key(60, QLatin1Char('s'));
        // The session is stored sealed in sys_ini, so the API test reads it from the row and needs
        // no activation.
        const int shop = Fixture::addShop(QStringLiteral("a"), true, appKeyA, secretA, session);
        f.gateway.addShop(QStringLiteral("a"), session);
        FakeTopGateway::Address address = hangzhou();
        // Clearing country gives an address whose district is empty. The test still passes, with
        // the no-default-address notice.
        if (reply == QLatin1String("empty district"))
            address.country.clear();
        if (reply == QLatin1String("none"))
            f.gateway.clearDefaultAddress(QStringLiteral("a"));
        else
            f.gateway.setDefaultAddress(QStringLiteral("a"), address);
        const QString method = QStringLiteral("taobao.logistics.address.search");
        if (reply == QLatin1String("error"))
            f.gateway.injectFault(method, FakeTopGateway::errorReply(27, QStringLiteral("Invalid Session")));
        else if (reply == QLatin1String("500"))
            f.gateway.injectFault(method, LoopbackReply::Fault::Status500);
        else if (reply == QLatin1String("dropped"))
            f.gateway.injectFault(method, LoopbackReply::Fault::DropBefore, 2);
        else if (reply == QLatin1String("malformed"))
            f.gateway.injectFault(method, LoopbackReply::Fault::Malformed);
        else if (reply == QLatin1String("entities"))
            f.gateway.injectFault(method, CallFault::answering(declaredEntities(
                                              "<logistics_address_search_response><addresses><address_result><country>", "<a/>",
                                              1000, 3000, "</country></address_result></addresses></logistics_address_search_response>")));
        f.start();
        // Runs the API test directly, without going through a button.
        f.authPage()->authorisation().apply_api();

        QCOMPARE(f.scripted.shown.size(), 1);
        QVERIFY2(f.scripted.shown.first().text.trimmed().startsWith(message), qPrintable(f.scripted.shown.first().text));
        QCOMPARE(f.scripted.shown.first().caption, caption);
        // The session must not appear in the prompt text.
        QVERIFY(!f.scripted.shown.first().text.contains(session));
        QCOMPARE(Fixture::column(shop, QStringLiteral("area_id")), areaId);
        // Only an error reply makes the API test forget the app key. Network and parse faults keep
        // it.
        QCOMPARE(uweb::topappkey, reply == QLatin1String("error") ? QString() : appKeyA);
    }

    void fillProfile_data()
    {
        QTest::addColumn<QString>("fault"); // on the address search or the shop call
        QTest::addColumn<QString>("message");
        QTest::newRow("address and sid") << "" << "";
        QTest::newRow("address error reply") << "address error" << "错误：27 请确认API参数设置正确！";
        QTest::newRow("no default address") << "no address" << "API参数测试成功，貌似默认发货地址未设置？！";
        // Without a shop id, the fake gateway answers taobao.shop.get with error 560, which
        // appears in the prompt.
        QTest::newRow("shop error reply") << "unknown shop" << "错误：560 请确认API参数设置正确！";
        QTest::newRow("shop reply cut") << "shop cut" << "错误：网络请求没有完成（连接被断开），请稍后再试！";
    }
    void fillProfile()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        Fixture f;
        const QString session = key(60, QLatin1Char('s'));
        const int shop = Fixture::addShop(QStringLiteral("a"), true, appKeyA, secretA, session);
        // Old values in two columns, to show that a failed fill leaves the row untouched.
        TestDatabase::run(QStringLiteral("update sellerini set seller_name='旧名', seller_web='old' where id=?"), {shop});
        f.gateway.addShop(QStringLiteral("a"), session);
        if (fault != QLatin1String("no address"))
            f.gateway.setDefaultAddress(QStringLiteral("a"), hangzhou());
        if (fault != QLatin1String("unknown shop"))
            f.gateway.setShopId(QStringLiteral("a"), QStringLiteral("35711"));
        if (fault == QLatin1String("address error"))
            f.gateway.injectFault(QStringLiteral("taobao.logistics.address.search"),
                                  FakeTopGateway::errorReply(27, QStringLiteral("Invalid Session")));
        if (fault == QLatin1String("shop cut"))
            f.gateway.injectFault(QStringLiteral("taobao.shop.get"), LoopbackReply::Fault::CutBody);
        f.start();
        // Clicking Label5 runs the fill: the address search, then taobao.shop.get for the sid.
        QTest::mouseClick(f.child<QLabel>(QStringLiteral("Label5")), Qt::LeftButton);

        if (message.isEmpty()) {
            QVERIFY(f.scripted.shown.isEmpty());
            // seller_web is built from the sid: 35711 becomes shop35711.taobao.com.
            const QList<std::pair<QString, QString>> expected{
                {"seller_name", "王掌柜"},          {"seller_state", "浙江省"},   {"seller_city", "杭州市"},
                {"seller_district", "西湖区"},      {"seller_address", "文三路 1 号 & 2 号"},
                {"seller_mobile", "13700000007"},   {"seller_zip", "310012"},     {"seller_phone", "0571-88888888"},
                {"seller_unit", "小而美商行"},      {"seller_web", "shop35711.taobao.com"},
            };
            for (const auto &[column, value] : expected) {
                QCOMPARE(Fixture::column(shop, column), value);
                QCOMPARE(f.edit(column), value); // the page shows it at once
            }
            // The last call is the shop lookup by nick, asking only for the sid field.
            const FakeTopGateway::Call shopCall = f.gateway.calls().last();
            QCOMPARE(shopCall.method, QStringLiteral("taobao.shop.get"));
            QCOMPARE(shopCall.value(QStringLiteral("nick")), QStringLiteral("a"));
            QCOMPARE(shopCall.value(QStringLiteral("fields")), QStringLiteral("sid"));
            return;
        }
        QCOMPARE(f.scripted.shown.size(), 1);
        QVERIFY2(f.scripted.shown.first().text.trimmed().startsWith(message), qPrintable(f.scripted.shown.first().text));
        // Any fault, including the missing default address, writes none of the columns.
        QCOMPARE(Fixture::column(shop, QStringLiteral("seller_name")), QStringLiteral("旧名"));
        QCOMPARE(Fixture::column(shop, QStringLiteral("seller_web")), QStringLiteral("old"));
        QCOMPARE(Fixture::column(shop, QStringLiteral("seller_state")), QString());
        QCOMPARE(uweb::topappkey, appKeyA); // only the API test forgets the key
    }

    // The key file is gone: the sealed secret and session key read as empty this run, and
    // no save may put that emptiness over them; only what the operator types is sealed.
    void lockedStoreKeepsSealedSecrets()
    {
        Fixture f;
        const QString session = key(60, QLatin1Char('s'));
        const int shop = Fixture::addShop(QStringLiteral("a"), true, appKeyA, secretA, session);
        const QString sealedSecret = Fixture::column(shop, QStringLiteral("app_sercet"));
        const QString options = Fixture::column(shop, QStringLiteral("sys_ini"));
        // With the key file removed, a store opened on the same path cannot open the existing
        // sealed values.
        QVERIFY(QFile::remove(f.keys.keyFile()));
        SecretStore fresh(f.keys.keyFile());
        SecretStore::install(&fresh);
        // Puts the fixture's store back when the test returns, including an early return from a
        // failed check.
        const auto restore = qScopeGuard([&f] { SecretStore::install(&f.keys.store); });
        // checkStoredSecrets reports problems for the sealed values the new store cannot open, and
        // the store reports itself locked.
        QVERIFY(!checkStoredSecrets(fresh).isEmpty());
        QVERIFY(fresh.isLocked());
        f.start();
        QCOMPARE(f.edit(QStringLiteral("app_sercet")), QString());
        QCOMPARE(f.child<QLabel>(QStringLiteral("sk"))->text(), QString());

        // A new app key is saved from page 2 while the secret edit is still empty.
        f.window->open(2);
        f.type(QStringLiteral("app_key"), appKeyB);
        f.click(QStringLiteral("SpeedButton8"));
        f.window->open(1);
        f.type(QStringLiteral("seller_name"), QStringLiteral("新名字"));
        f.click(QStringLiteral("SpeedButton2"));
        f.menuItem(0)->trigger();
        QCOMPARE(Fixture::column(shop, QStringLiteral("app_key")), appKeyB);
        QCOMPARE(Fixture::column(shop, QStringLiteral("seller_name")), QStringLiteral("新名字"));
        // Neither save nor the menu switch replaced the sealed secret or the sys_ini with empty
        // values, and no prompt was shown.
        QCOMPARE(Fixture::column(shop, QStringLiteral("app_sercet")), sealedSecret);
        QCOMPARE(Fixture::column(shop, QStringLiteral("sys_ini")), options);
        QVERIFY(f.scripted.shown.isEmpty());

        // A secret typed by the operator is sealed (with a new key file) and used.
        f.type(QStringLiteral("app_sercet"), secretB);
        f.click(QStringLiteral("SpeedButton8"));
        const QString resealed = Fixture::column(shop, QStringLiteral("app_sercet"));
        QVERIFY(SecretStore::isSealed(resealed) && resealed != sealedSecret);
        QCOMPARE(fresh.open(resealed), std::optional<QString>(secretB));
        QCOMPARE(uweb::topsecret, secretB);
        // The sealed session in sys_ini is left as it was, since nothing new was pasted.
        QCOMPARE(Fixture::column(shop, QStringLiteral("sys_ini")), options);
    }

    // Two shops, one authorised by a pasted key and one by a code, switched from the menu and
    // the combo: every request carries the current shop's key, signature and session, and no
    // secret is ever on screen or in the database file in clear.
    void twoShopsEachWithItsOwnCredentials()
    {
        Fixture f;
        const int a = Fixture::addShop(QStringLiteral("shopA"), true);
        const int b = Fixture::addShop(QStringLiteral("shopB"), false);
        // Session A is 4 + 1 + 50 + 4 = 59 characters and B is 64, both over the 50-character
        // limit.
        const QString sessionA = QStringLiteral("6100a") + key(50, QLatin1Char('a')) + QStringLiteral("tail");
        const QString sessionB = QStringLiteral("6100b") + key(55, QLatin1Char('b')) + QStringLiteral("tail");
        f.gateway.addShop(QStringLiteral("shopA"), sessionA);
        f.gateway.addShop(QStringLiteral("shopB"), sessionB);
        f.gateway.setDefaultAddress(QStringLiteral("shopA"), hangzhou());
        f.gateway.setDefaultAddress(QStringLiteral("shopB"), hangzhou());
        f.gateway.setShopId(QStringLiteral("shopA"), QStringLiteral("1001"));
        f.gateway.setShopId(QStringLiteral("shopB"), QStringLiteral("1002"));
        // The container grants session B for codeB, so B is authorised through the code path.
        f.container.grant(QStringLiteral("codeB"), sessionB);
        f.start();
        f.window->open(2);

        // Shop A: its key and secret, then a pasted session key.
        f.type(QStringLiteral("app_key"), appKeyA);
        f.type(QStringLiteral("app_sercet"), secretA);
        // SpeedButton8 saves the typed app key and secret for the current shop.
        f.click(QStringLiteral("SpeedButton8"));
        f.type(QStringLiteral("Memo2"), sessionA);
        // Activating session A runs the first address search, as shop A.
        f.click(QStringLiteral("act"));

        // Shop B from the menu: its own key and secret, then an authorisation code.
        f.menuItem(1)->trigger();
        // Shop B has no key yet, and its page must not show anything left over from A.
        QCOMPARE(f.edit(QStringLiteral("app_key")), QString());
        QCOMPARE(f.child<QLabel>(QStringLiteral("sk"))->text(), QString()); // never shop A's
        // From here the gateway checks calls against B's credentials.
        f.gateway.setCredentials(appKeyB, secretB);
        f.type(QStringLiteral("app_key"), appKeyB);
        f.type(QStringLiteral("app_sercet"), secretB);
        f.click(QStringLiteral("SpeedButton8"));
        f.child<QRadioButton>(QStringLiteral("RadioButton2"))->setChecked(true);
        f.type(QStringLiteral("Memo2"), QStringLiteral("codeB"));
        // The code exchange for B is followed by its address search.
        f.click(QStringLiteral("act"));
        f.window->open(1);
        // The fill for B makes B's second address search and its shop lookup.
        QTest::mouseClick(f.child<QLabel>(QStringLiteral("Label5")), Qt::LeftButton);

        // Back to shop A from the combo.
        f.gateway.setCredentials(appKeyA, secretA);
        // Switching back through the combo restores A's masked session label. The API test and the
        // fill then run as A.
        Q_EMIT f.shops()->activated(0);
        QCOMPARE(f.child<QLabel>(QStringLiteral("sk"))->text(), SecretStore::masked(sessionA));
        f.authPage()->authorisation().apply_api();
        QTest::mouseClick(f.child<QLabel>(QStringLiteral("Label5")), Qt::LeftButton);

        // No call was signed with credentials the gateway did not expect at that moment.
        QCOMPARE(f.gateway.rejectedCount(), 0);
        QStringList seen;
        for (const FakeTopGateway::Call &c : f.gateway.calls())
            seen << c.shop + QLatin1Char(':') + c.value(QStringLiteral("app_key")) + QLatin1Char(':') + c.method;
        // The shop.get calls carry no session shop, so they are told apart by their nick parameter
        // instead.
        QCOMPARE(seen, (QStringList{
                           "shopA:" + appKeyA + ":taobao.logistics.address.search",
                           "shopB:" + appKeyB + ":taobao.logistics.address.search",
                           "shopB:" + appKeyB + ":taobao.logistics.address.search",
                           ":" + appKeyB + ":taobao.shop.get",
                           "shopA:" + appKeyA + ":taobao.logistics.address.search",
                           "shopA:" + appKeyA + ":taobao.logistics.address.search",
                           ":" + appKeyA + ":taobao.shop.get",
                       }));
        QCOMPARE(f.gateway.calls().at(3).value(QStringLiteral("nick")), QStringLiteral("shopB"));
        QCOMPARE(Fixture::column(a, QStringLiteral("seller_web")), QStringLiteral("shop1001.taobao.com"));
        QCOMPARE(Fixture::column(b, QStringLiteral("seller_web")), QStringLiteral("shop1002.taobao.com"));
        for (const ScriptedPrompts::Shown &s : f.scripted.shown)
            QCOMPARE(s.text.trimmed(), QStringLiteral("API参数测试成功，环境参数均能正常使用！"));
        // Three prompts, all success notices: A's pasted key, B's code and A's API test. A
        // successful fill prompts nothing.
        QCOMPARE(f.scripted.shown.size(), 3);

        // Nothing on screen in clear.
        for (QWidget *w : f.window->findChildren<QWidget *>()) {
            QString shown;
            if (auto *l = qobject_cast<QLabel *>(w))
                shown = l->text();
            else if (auto *e = qobject_cast<QLineEdit *>(w))
                shown = e->echoMode() == QLineEdit::Normal ? e->text() : QString();
            else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
                shown = m->toPlainText();
            for (const QString &secret : {secretA, secretB, sessionA, sessionB})
                QVERIFY2(!shown.contains(secret), qPrintable(w->objectName()));
        }
        // Nor in the database file.
        f.window.reset();
        f.hub.reset();
        f.settings.reset();
        QSqlDatabase::database().close();
        QFile file(f.database.file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        for (const QString &secret : {secretA, secretB, sessionA, sessionB})
            QVERIFY(!raw.contains(secret.toUtf8()));
        // The app key is stored in clear, which shows the raw scan does find plain text. This
        // makes the absence of the secrets meaningful.
        QVERIFY(raw.contains(appKeyA.toUtf8()));
    }
};

// Generates main() for the test class, which is needed because the tests create widgets and use
// the clipboard.
QTEST_MAIN(TestShopProfiles)
#include "tst_shopprofiles.moc"
