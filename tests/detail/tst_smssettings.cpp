// The SMS pages of the settings window: each shop's own account and templates, the password
// sealed and never written back unless typed, the memo limit, the automatic shipping notice and
// the balance query against the loopback SMS gateway.
#include "detail/SmsSettings.h"

#include "core/net/Endpoints.h"
#include "core/settings/SecretStore.h"
#include "core/settings/Settings.h"
#include "support/DeclaredEntities.h"
#include "support/FakeSmsGateway.h"
#include "support/LoopbackHttpServer.h"
#include "support/SettingsWindowFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using Wire = LoopbackReply::Fault;

namespace {

// The seed database with the shops given (the first one current); start() builds the program.
struct Fixture : SettingsWindowFixture
{
    // Seeds one sellerini row per nick and flags only the first as current (sel true), so alpha is
    // the current shop by default. An empty list inserts nothing and leaves the program with no
    // shop at all.
    explicit Fixture(const QStringList &shops = {QStringLiteral("alpha"), QStringLiteral("beta")})
    {
        for (const QString &nick : shops)
            TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sel) values (?, ?)"),
                              {nick, nick == shops.value(0)});
    }
    // A shop switch that fails is recorded as a test failure through QVERIFY, which returns from
    // this helper only.
    void switchTo(const QString &nick) const { QVERIFY(settings->switchShopByNick(nick)); }
    // The "sms" button on page 4 saves the account fields.
    void save() const { child<QPushButton>(QStringLiteral("sms"))->click(); }
    // The balance query is started by a mouse click on a QLabel, not on a button, so a plain
    // click() call would not reach it.
    void queryBalance() const { QTest::mouseClick(child<QLabel>(QStringLiteral("Label30")), Qt::LeftButton); }
    QString shown(const QString &edit) const { return child<QLineEdit>(edit)->text(); }
    QString memo(const QString &name) const { return child<QPlainTextEdit>(name)->toPlainText(); }

    // Writes the stored columns directly, bypassing the settings logic, so storedPassword lands
    // exactly as given. A clear-text value such as "b-clear" is later shown back unchanged.
    static void addRow(const QString &nick, const QString &user, const QString &storedPassword,
                       const QString &alert = QString(), const QString &logistics = QString())
    {
        TestDatabase::run(QStringLiteral("insert into sms (seller_nick, msguser, msgpwd, msgalert, sms4) values (?, ?, ?, ?, ?)"),
                          {nick, user, storedPassword, alert, logistics});
    }
    // A shop's rows exactly as stored, for byte comparisons.
    static QString rowBytes(const QString &nick)
    {
        // Hex-encodes every column and prefixes the rowid, joining rows with '/'. Any changed
        // byte, a delete and re-insert, or an extra row for the shop changes the string. A shop
        // with no rows yields an empty string.
        return TestDatabase::value(QStringLiteral("select group_concat(rowid || ':' || hex(seller_nick) || ':' || "
                                                  "hex(msguser) || ':' || hex(msgpwd) || ':' || hex(msgalert) || ':' || "
                                                  "hex(sms4), '/') from sms where seller_nick=?"),
                                   {nick})
            .toString();
    }
    // The column name is pasted into the SQL text, so only literal column names from these tests
    // belong here.
    static QString column(const QString &nick, const char *column)
    {
        return TestDatabase::value(QStringLiteral("select %1 from sms where seller_nick=?").arg(QLatin1String(column)),
                                   {nick})
            .toString();
    }
    // Counts the shop's rows, which lets a save be checked to create exactly one row rather than a
    // duplicate.
    static int rows(const QString &nick)
    {
        return TestDatabase::value(QStringLiteral("select count(*) from sms where seller_nick=?"), {nick}).toInt();
    }
    // Reads the most recent prompt recorded by the scripted prompter. With nothing shown, it
    // returns an empty string instead of touching an empty list.
    QString lastText() const { return scripted.shown.isEmpty() ? QString() : scripted.shown.last().text; }
    QString lastCaption() const { return scripted.shown.isEmpty() ? QString() : scripted.shown.last().caption; }
};

// Concatenates the database file with its -wal and -journal companions, so a value that sits only
// in the write-ahead log is still found. Files that cannot be opened are skipped rather than
// treated as an error.
QByteArray rawDatabase(const TestDatabase &db)
{
    QByteArray bytes;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        QFile f(db.file() + suffix);
        if (f.open(QIODevice::ReadOnly))
            bytes += f.readAll();
    }
    return bytes;
}

// The only account the fake gateway is given in the balance tests. Its password holds non-ASCII
// characters that must survive the request intact.
const QString gatewayAccount = QStringLiteral("shop01");
const QString gatewayPassword = QStringLiteral("pass密码");

using GatewaySetup = std::function<void(FakeSmsGateway &)>;

} // namespace

// Registers the std::function type so QTest data columns can carry per-row gateway setup.
Q_DECLARE_METATYPE(GatewaySetup)

class TestSmsSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // findChild searches each page recursively, so a control nested inside a frame on the right
    // page still passes, while one placed on the other page fails with its name in the message.
    void pagesCarryTheirControls()
    {
        Fixture f;
        f.start();
        const QList<std::pair<int, QStringList>> pages = {
            {4, {"smsuser", "smspwd", "sms", "Label30"}},
            {5, {"aosms", "msgalert", "sms4", "SpeedButton4"}},
        };
        for (const auto &[page, names] : pages)
            for (const QString &name : names)
                QVERIFY2(f.window->page(page)->findChild<QWidget *>(name), qPrintable(name));
        QCOMPARE(f.child<QLineEdit>(QStringLiteral("smspwd"))->echoMode(), QLineEdit::Password);
        // The account save on page 4 and the template save on page 5 share one caption.
        QCOMPARE(f.child<QPushButton>(QStringLiteral("sms"))->text(), QStringLiteral("帐号保存"));
        QCOMPARE(f.child<QPushButton>(QStringLiteral("SpeedButton4"))->text(), QStringLiteral("帐号保存"));
        QCOMPARE(f.child<QCheckBox>(QStringLiteral("aosms"))->text(), QStringLiteral("启用发货自动短信提醒"));
    }

    // Two shops, each edited, saved and shown back after a switch and after a restart; the first
    // save of a shop without a row creates its own row and leaves the other shop's as it was.
    void eachShopKeepsItsOwnRow()
    {
        Fixture f;
        Fixture::addRow(QStringLiteral("beta"), QStringLiteral("b-user"), QStringLiteral("b-clear"),
                        QStringLiteral("b alert"), QStringLiteral("b trace"));
        // Snapshotted before start() so that anything the program does to beta's row at load time
        // would also show up as a difference.
        const QString betaBefore = Fixture::rowBytes(QStringLiteral("beta"));
        f.start();
        f.window->open(4);
        // Alpha is current and has no row, so any value shown here would have come from beta's
        // row.
        QCOMPARE(f.shown(QStringLiteral("smsuser")), QString()); // alpha has no row: nothing of beta's
        QCOMPARE(f.memo(QStringLiteral("msgalert")), QString());

        f.type(QStringLiteral("smsuser"), QStringLiteral("a-user"));
        f.type(QStringLiteral("smspwd"), QStringLiteral("pw123456"));
        f.child<QPlainTextEdit>(QStringLiteral("msgalert"))->setPlainText(QStringLiteral("[买家姓名]您好，[快递类型][快递单号]"));
        f.child<QPlainTextEdit>(QStringLiteral("sms4"))->setPlainText(QStringLiteral("包裹已到[日期]"));
        // The template save button also writes the account fields typed on page 4, which is why
        // msguser is checked below.
        f.child<QPushButton>(QStringLiteral("SpeedButton4"))->click();
        // Prompts::msgokText wraps the raw message, so the comparison covers the exact final text
        // the operator sees.
        QCOMPARE(f.lastText(), Prompts::msgokText(QStringLiteral("短信模板已经修改成功！")));
        QCOMPARE(f.lastCaption(), QStringLiteral("短信模板"));

        // Exactly one row means the first save inserted a row for alpha rather than updating
        // beta's or adding two.
        QCOMPARE(Fixture::rows(QStringLiteral("alpha")), 1);
        QCOMPARE(Fixture::column(QStringLiteral("alpha"), "seller_nick"), QStringLiteral("alpha"));
        QCOMPARE(Fixture::column(QStringLiteral("alpha"), "msguser"), QStringLiteral("a-user"));
        QCOMPARE(Fixture::column(QStringLiteral("alpha"), "sms4"), QStringLiteral("包裹已到[日期]"));
        QCOMPARE(Fixture::rowBytes(QStringLiteral("beta")), betaBefore);
        const QByteArray raw = rawDatabase(f.database);
        QVERIFY(!raw.contains("pw123456"));
        // Also searches for the UTF-16 form, where 8 characters take 16 bytes, so a password
        // stored as a wide string is caught as well.
        QVERIFY(!raw.contains(QByteArray(reinterpret_cast<const char *>(u"pw123456"), 16)));

        f.switchTo(QStringLiteral("beta"));
        QCOMPARE(f.shown(QStringLiteral("smsuser")), QStringLiteral("b-user"));
        // Beta's password was stored as clear text by addRow and is shown as it is.
        QCOMPARE(f.shown(QStringLiteral("smspwd")), QStringLiteral("b-clear"));
        QCOMPARE(f.memo(QStringLiteral("sms4")), QStringLiteral("b trace"));

        // Switching back first makes alpha the current shop for the fresh start(), so the reload
        // shows what was persisted for alpha.
        f.switchTo(QStringLiteral("alpha"));
        f.start();
        f.window->open(4);
        QCOMPARE(f.shown(QStringLiteral("smsuser")), QStringLiteral("a-user"));
        // The password sealed at save time opens again with this run's key after the restart.
        QCOMPARE(f.shown(QStringLiteral("smspwd")), QStringLiteral("pw123456"));
        QCOMPARE(f.memo(QStringLiteral("msgalert")), QStringLiteral("[买家姓名]您好，[快递类型][快递单号]"));
    }

    // The pages follow a shop switch while open, so what is saved next goes to the new shop.
    void switchWhileOpenSavesTheNewShop()
    {
        Fixture f;
        Fixture::addRow(QStringLiteral("alpha"), QStringLiteral("a-user"), QString(), QStringLiteral("a alert"));
        Fixture::addRow(QStringLiteral("beta"), QStringLiteral("b-user"), QString(), QStringLiteral("b alert"));
        const QString alphaBefore = Fixture::rowBytes(QStringLiteral("alpha"));
        f.start();
        f.window->open(4);
        // This typed text is never saved. The switch replaces it, and alpha's row must stay
        // byte-identical.
        f.type(QStringLiteral("smsuser"), QStringLiteral("typed for alpha"));

        f.switchTo(QStringLiteral("beta"));
        QCOMPARE(f.shown(QStringLiteral("smsuser")), QStringLiteral("b-user"));
        QCOMPARE(f.memo(QStringLiteral("msgalert")), QStringLiteral("b alert"));
        f.type(QStringLiteral("smsuser"), QStringLiteral("b-new"));
        f.save();
        QCOMPARE(Fixture::column(QStringLiteral("beta"), "msguser"), QStringLiteral("b-new"));
        // Saving account fields leaves beta's template as it was loaded after the switch.
        QCOMPARE(Fixture::column(QStringLiteral("beta"), "msgalert"), QStringLiteral("b alert"));
        QCOMPARE(Fixture::rowBytes(QStringLiteral("alpha")), alphaBefore);
    }

    // A password the key of this run cannot open reads as empty; saving without typing one
    // keeps the stored value, typing one seals the new password.
    void untypedPasswordIsNeverWrittenBack()
    {
        QTemporaryDir otherKeys;
        // Sealed with a key file from another directory, so the key of this run cannot open the
        // value.
        const QString lost = SecretStore(otherKeys.filePath(QStringLiteral("secret.key"))).seal(QStringLiteral("old-pw"));
        Fixture f;
        Fixture::addRow(QStringLiteral("alpha"), QStringLiteral("a-user"), lost, QStringLiteral("a alert"));
        QVERIFY(!f.keys.store.check({lost}).isEmpty());
        // The store reports itself locked once it has met a value it cannot open.
        QVERIFY(f.keys.store.isLocked());
        f.start();
        f.window->open(4);
        QCOMPARE(f.shown(QStringLiteral("smspwd")), QString());

        f.child<QPlainTextEdit>(QStringLiteral("msgalert"))->setPlainText(QStringLiteral("new alert"));
        f.save();
        QCOMPARE(Fixture::column(QStringLiteral("alpha"), "msgalert"), QStringLiteral("new alert"));
        // The save wrote the new template but left the unreadable sealed password untouched,
        // because no password was typed.
        QCOMPARE(Fixture::column(QStringLiteral("alpha"), "msgpwd"), lost);
        // A save without a typed password creates no key file.
        QVERIFY(!QFile::exists(f.keys.keyFile())); // nothing sealed behind the operator's back

        f.type(QStringLiteral("smspwd"), QStringLiteral("new-pw"));
        f.save();
        const QString stored = Fixture::column(QStringLiteral("alpha"), "msgpwd");
        // A typed password is stored sealed, and the run's key opens it back to exactly the typed
        // text.
        QVERIFY(SecretStore::isSealed(stored));
        QCOMPARE(secrets().open(stored), std::optional<QString>(QStringLiteral("new-pw")));
        QCOMPARE(f.shown(QStringLiteral("smspwd")), QStringLiteral("new-pw"));
    }

    void noShopStoresNothing()
    {
        // No shops are seeded, so there is no current shop for the logic to write under.
        Fixture f(QStringList{});
        f.start();
        SmsSettings logic(*f.settings, f.scripted);
        // save returns false and writes no sms row, and the prompt it leaves carries no success
        // wording.
        QVERIFY(!logic.save(QStringLiteral("u"), QStringLiteral("pw"), QString(), QString()));
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from sms")).toInt(), 0);
        QVERIFY(!f.lastText().contains(QStringLiteral("成功")));
    }

    // edit: "type" keys at the end, or "paste" a text at a position of a full memo.
    void templatesStopAtTheLimit_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("after");
        // 130 characters fills a memo to the limit.
        const QString full = QString(130, QLatin1Char('a'));
        QTest::newRow("131 typed") << QString() << -1 << QString(131, QLatin1Char('x')) << QString(130, QLatin1Char('x'));
        // A 128-character memo has room for 2 more characters, so only "XY" goes in at position
        // 10: 10 + 2 + 118 = 130.
        QTest::newRow("paste into a memo of 128") << QString(128, QLatin1Char('a')) << 10 << QStringLiteral("XYZ")
                                                  << QString(10, QLatin1Char('a')) + QStringLiteral("XY")
                + QString(118, QLatin1Char('a'));
        QTest::newRow("full memo takes nothing") << full << 0 << QStringLiteral("快") << full;
        // The emoji is a surrogate pair of two UTF-16 units. With one unit of room left, neither
        // half is inserted and the memo stays at 129.
        QTest::newRow("no half pair") << QString(129, QLatin1Char('a')) << 129 << QStringLiteral("😀")
                                      << QString(129, QLatin1Char('a'));
    }
    void templatesStopAtTheLimit()
    {
        QFETCH(QString, before);
        QFETCH(int, position);
        QFETCH(QString, input);
        QFETCH(QString, after);
        Fixture f;
        f.start();
        f.window->open(5);
        QPlainTextEdit *memo = f.child<QPlainTextEdit>(QStringLiteral("msgalert"));
        memo->setPlainText(before);
        // A negative position means typing key by key at the end. Otherwise the text is inserted
        // at the cursor in one call, as a paste would be.
        if (position < 0) {
            memo->moveCursor(QTextCursor::End);
            QTest::keyClicks(memo, input);
        } else {
            QTextCursor c = memo->textCursor();
            c.setPosition(position);
            memo->setTextCursor(c);
            memo->insertPlainText(input);
        }
        QCOMPARE(memo->toPlainText(), after);
        f.child<QPushButton>(QStringLiteral("SpeedButton4"))->click();
        // What is saved equals the capped text shown, so the limit holds in the database and not
        // just in the widget.
        QCOMPARE(Fixture::column(QStringLiteral("alpha"), "msgalert"), after);
    }

    void savedTemplatesAreCut()
    {
        Fixture f;
        f.start();
        SmsSettings logic(*f.settings, f.scripted);
        // Calls the logic directly with a 200-character template and no typed password (nullopt).
        // The cut to 130 is therefore applied on save, not only by the memo widget.
        QVERIFY(logic.save(QString(), std::nullopt, QString(200, QLatin1Char('m')), QStringLiteral("短")));
        QCOMPARE(Fixture::column(QStringLiteral("alpha"), "msgalert"), QString(130, QLatin1Char('m')));
        QCOMPARE(Fixture::column(QStringLiteral("alpha"), "sms4"), QStringLiteral("短"));
    }

    void automaticNoticeIsAShopOption()
    {
        Fixture f;
        // The notice option lives in the shop's sys_ini string next to unrelated entries such as
        // kdlist.
        TestDatabase::run(QStringLiteral("update sellerini set sys_ini='kdlist=True,send=True' where seller_nick='alpha'"));
        f.start();
        QCheckBox *aosms = f.child<QCheckBox>(QStringLiteral("aosms"));
        QVERIFY(aosms->isChecked());
        const auto sysIni = [] {
            return TestDatabase::value(QStringLiteral("select sys_ini from sellerini where seller_nick='alpha'")).toString();
        };
        aosms->click();
        // Unchecking removes only the send entry and keeps the other entries as they were.
        QCOMPARE(sysIni(), QStringLiteral("kdlist=True"));
        aosms->click();
        // Checking again appends send=True after the entries already there.
        QCOMPARE(sysIni(), QStringLiteral("kdlist=True,send=True"));
        f.switchTo(QStringLiteral("beta"));
        // Beta has no sys_ini, so the box follows the switch and shows unchecked.
        QVERIFY(!aosms->isChecked());
    }

    void balance_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<GatewaySetup>("setup");
        // A requests value of -1 means the attempt count is not compared for that row.
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("message");
        const GatewaySetup none = [](FakeSmsGateway &) {};
        const QString incomplete = QStringLiteral("系统无法完成操作，请确保SMS 帐号完整！");
        // The account and password carry surrounding blanks, yet the gateway answers with the
        // balance, so they are trimmed before the request.
        QTest::newRow("balance 120, blanks around")
            << " shop01 " << gatewayPassword + QLatin1Char(' ') << none << 1
            << QStringLiteral("到目前为止，您的SMS 帐户余额为 120 条！");
        QTest::newRow("unknown account") << gatewayAccount << QStringLiteral("wrong") << none << 1
                                         << QStringLiteral("当前操作状态返回: 帐号不存在，请检查用户名或者密码是否正确");
        // A one-character account is refused before any request is sent: zero attempts.
        QTest::newRow("one-character account") << "a" << gatewayPassword << none << 0 << incomplete;
        QTest::newRow("HTTP 500") << gatewayAccount << gatewayPassword
                                  << GatewaySetup([](FakeSmsGateway &g) {
                                         g.injectFault(FakeSmsGateway::balancePath, Wire::Status500);
                                     })
                                  << 1 << incomplete;
        QTest::newRow("dropped") << gatewayAccount << gatewayPassword
                                 << GatewaySetup([](FakeSmsGateway &g) {
                                        g.injectFault(FakeSmsGateway::balancePath, Wire::DropBefore, -1);
                                    })
                                 << -1 << incomplete;
        // A malformed reply is reported with the gateway status text rather than the
        // incomplete-account message.
        QTest::newRow("malformed") << gatewayAccount << gatewayPassword
                                   << GatewaySetup([](FakeSmsGateway &g) {
                                          g.injectFault(FakeSmsGateway::balancePath, Wire::Malformed);
                                      })
                                   << 1 << QStringLiteral("当前操作状态返回: 网络连接超时");
        // A reply that declares entities in a document type declaration is refused with its own
        // message.
        QTest::newRow("a declared entity") << gatewayAccount << gatewayPassword
                                           << GatewaySetup([](FakeSmsGateway &g) {
                                                  g.injectFault(FakeSmsGateway::balancePath,
                                                                CallFault::answering(declaredEntities("<sms>", "9", 4, 2, "</sms>")));
                                              })
                                           << 1 << QStringLiteral("返回数据异常：不接受文档类型声明（DTD）");
    }
    void balance()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(GatewaySetup, setup);
        QFETCH(int, requests);
        QFETCH(QString, message);
        LoopbackHttpServer server;
        FakeSmsGateway gateway(server);
        gateway.addAccount(gatewayAccount, gatewayPassword, 120);
        // Faults are installed before the endpoint override and start(), so the first request
        // already meets them.
        setup(gateway);
        Endpoints::set(Endpoints::SmsGateway, gateway.url());
        Fixture f;
        f.start();
        f.window->open(4);
        f.type(QStringLiteral("smsuser"), user);
        f.type(QStringLiteral("smspwd"), password);
        f.queryBalance();
        // Overrides are cleared before any comparison, so a failing QCOMPARE cannot leave the
        // gateway URL set for later tests.
        Endpoints::clearOverrides();

        QCOMPARE(f.lastText(), Prompts::msgokText(message));
        QCOMPARE(f.lastCaption(), QStringLiteral("余额查询"));
        if (requests >= 0)
            QCOMPARE(gateway.attempts(FakeSmsGateway::balancePath), requests);
        // Only a successful balance answer becomes the save button's tooltip. Every failure leaves
        // it empty.
        const bool told = message.startsWith(QStringLiteral("到目前为止"));
        QCOMPARE(f.child<QPushButton>(QStringLiteral("sms"))->toolTip(), told ? message : QString());
        // The balance is still 120 after the query.
        QCOMPARE(gateway.balance(gatewayAccount), 120); // asking costs nothing
    }

    void gatewayDown()
    {
        QString url;
        {
            LoopbackHttpServer gone;
            // The server is destroyed at the end of this block, so the URL points at a loopback
            // port that no longer answers.
            url = FakeSmsGateway(gone).url();
        }
        Endpoints::set(Endpoints::SmsGateway, url);
        Fixture f;
        f.start();
        SmsSettings logic(*f.settings, f.scripted);
        // A failed query returns an empty string and prompts the incomplete-account message.
        QCOMPARE(logic.balance(gatewayAccount, gatewayPassword), QString());
        Endpoints::clearOverrides();
        QCOMPARE(f.lastText(), Prompts::msgokText(QStringLiteral("系统无法完成操作，请确保SMS 帐号完整！")));
    }

    // Another shop's balance is no hint for this one.
    void hintFollowsTheShop()
    {
        LoopbackHttpServer server;
        FakeSmsGateway gateway(server);
        gateway.addAccount(gatewayAccount, gatewayPassword, 7);
        Endpoints::set(Endpoints::SmsGateway, gateway.url());
        Fixture f;
        // The stored row supplies the account and password, so the query works without typing
        // anything.
        Fixture::addRow(QStringLiteral("alpha"), gatewayAccount, gatewayPassword);
        f.start();
        f.window->open(4);
        f.queryBalance();
        Endpoints::clearOverrides();
        QCOMPARE(f.child<QPushButton>(QStringLiteral("sms"))->toolTip(), QStringLiteral("到目前为止，您的SMS 帐户余额为 7 条！"));
        // Reopening the page keeps the hint for the same shop.
        f.window->open(4);
        QVERIFY(!f.child<QPushButton>(QStringLiteral("sms"))->toolTip().isEmpty());
        f.switchTo(QStringLiteral("beta"));
        // Switching shops clears the hint, because beta's balance was never asked for.
        QCOMPARE(f.child<QPushButton>(QStringLiteral("sms"))->toolTip(), QString());
    }
};

// Builds a main() that runs every private slot of TestSmsSettings, each data-driven slot once per
// row.
QTEST_MAIN(TestSmsSettings)
#include "tst_smssettings.moc"
