/*
 * Tests Settings against a copy of the seed database: flag lists kept as '|'-joined text in
 * config, yes/no options stored as integers, per-shop options in sellerini.sys_ini, and which shop
 * is current. Each Fixture::start() builds a fresh Settings and loads it, so checking the same
 * values after a second start shows that they were really stored. Settings hands the current
 * shop's app key, secret and session to three strings, which the tests read to follow shop
 * switches and deletions. Other tests check that secrets reach the database file only in sealed
 * form, printer and template lists, and SettingsBinding, which keeps window boxes, menu actions
 * and the stored value in step.
 */
#include "core/settings/SecretStore.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsBinding.h"
#include "core/settings/SmsAccount.h"
#include "core/uweb/Top.h"
#include "support/TestDatabase.h"
#include "support/TempSecretStore.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QtTest>

#include <memory>

namespace {
// Reads count flags starting at first and returns them as '1'/'0' text, which relies on each
// group's flags being numbered one after another. Example: bits(s, Reg1, 5) reads Reg1 to Reg1+4
// and gives "10100" when the first and third are on.
QString bits(const Settings &s, Settings::Flag first, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += s.flag(Settings::Flag(first + i)) ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// A copy of the seed database with neutral settings, a private key file and the
// gateway state; start() runs a program start (a second call is a restart).
struct Fixture
{
    TestDatabase database;
    TempSecretStore keys;
    // Settings writes the current shop's gateway values into these three strings; tests compare
    // them after each start, switch or delete.
    QString appkey, secret, session;
    // Held by pointer so start() can destroy one Settings and build the next on the same database.
    std::unique_ptr<Settings> settings;

    explicit Fixture(bool neutral = true)
    {
        // Without the seed copy no test can run, so the whole run stops here.
        if (!database.isOpen())
            qFatal("no seed database: %s", qPrintable(database.error()));
        // Clears printers, the three flag lists and the yes/no columns so each test starts from
        // known empty values; loadsTheShippedSettings passes false to read the seed's own values.
        if (neutral)
            TestDatabase::run(QStringLiteral("update config set lpt1='', lpt2='', reg='', filter='', tj='', grid1=0,"
                                             " grid2=0, allone=0, ao=0, prview=0, dialog=0"));
    }
    // Destroys Settings while the database and key store it was built on still exist.
    ~Fixture() { settings.reset(); }
    Settings &start()
    {
        // The old Settings goes before the strings are cleared, so whatever they hold afterwards
        // comes from this load alone.
        settings.reset();
        appkey.clear();
        secret.clear();
        session.clear();
        settings = std::make_unique<Settings>(GatewayState{appkey, secret, session});
        // P1 and P2 are the printers the printers test treats as installed; a stored name outside
        // this list counts as gone.
        settings->setInstalledPrinters({QStringLiteral("P1"), QStringLiteral("P2")});
        settings->load();
        return *settings;
    }
    static int addShop(const QString &nick, const QString &sysIni = {}, bool sel = false,
                       const QString &appKey = {}, const QString &appSecret = {})
    {
        // sel marks the current shop; app_sercet is the app secret column as named in the schema.
        TestDatabase::run(QStringLiteral("insert into sellerini (seller_nick, sys_ini, sel, app_key, app_sercet)"
                                         " values (?, ?, ?, ?, ?)"),
                          {nick, sysIni, sel, appKey, appSecret});
        // The new row has the highest id, which becomes the shop's id for the test.
        return TestDatabase::value(QStringLiteral("select max(id) from sellerini")).toInt();
    }
    static QString sysIni(int id)
    {
        return TestDatabase::value(QStringLiteral("select sys_ini from sellerini where id=?"), {id}).toString();
    }
    QByteArray rawFile() const
    {
        // Reads the database file's raw bytes, or returns empty if it cannot be opened, so secret
        // tests can search for text written in clear.
        QFile f(database.file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsFlagLists_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // After load each list is written back in full, padded to its length with False/0 items.
        QTest::addColumn<QString>("restored"); // what the load writes back
        QTest::newRow("reg 1|0|1|0|0") << "reg" << "1|0|1|0|0" << "10100" << "1|0|1|0|0";
        // A one-item list fills all five flags with its last value, and the load stores the padded
        // form.
        QTest::newRow("reg short list repeats its last flag") << "reg" << "1" << "11111" << "1|1|1|1|1";
        QTest::newRow("reg 1|0 repeats 0") << "reg" << "1|0" << "10000" << "1|0|0|0|0";
        // An empty list stays empty in the table rather than being padded.
        QTest::newRow("reg empty") << "reg" << "" << "00000" << "";
        // Only the exact text "1" checks a reg flag; "1 " counts as 0 and is stored back as 0.
        QTest::newRow("reg '1 ' item is not checked") << "reg" << "1 |1|1|0|1" << "01101" << "0|1|1|0|1";
        QTest::newRow("filter first and last") << "filter" << "True|False|False|False|False|True" << "100001"
                                               << "True|False|False|False|False|True";
        // Only "True" checks a filter flag; the third item is the last, so flags four to six
        // repeat it.
        QTest::newRow("filter exact text only") << "filter" << "true|TRUE|True" << "001111"
                                                << "False|False|True|True|True|True";
        QTest::newRow("tj second") << "tj" << "False|True|False" << "010" << "False|True|False";
        // The tj flags act as one choice: when several are True only the last one stays on.
        QTest::newRow("tj two True: the last holds") << "tj" << "True|True|False" << "010" << "False|True|False";
        QTest::newRow("tj all True") << "tj" << "True|True|True" << "001" << "False|False|True";
        QTest::newRow("tj none") << "tj" << "False|False|False" << "000" << "False|False|False";
    }
    void readsFlagLists()
    {
        QFETCH(QString, column);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QFETCH(QString, restored);
        Fixture fx;
        TestDatabase::run(QStringLiteral("update config set %1=? where id=1").arg(column), {stored});
        Settings &s = fx.start();
        // Maps the column under test to the first flag of its group.
        const Settings::Flag first = column == QLatin1String("reg")      ? Settings::Reg1
                                     : column == QLatin1String("filter") ? Settings::Ord1
                                                                         : Settings::Tj1;
        QCOMPARE(bits(s, first, int(expected.size())), expected);
        QCOMPARE(TestDatabase::value(QStringLiteral("select %1 from config").arg(column)).toString(), restored);
        // What was stored back reads the same.
        QCOMPARE(bits(fx.start(), first, int(expected.size())), expected);
    }

    void loadsTheShippedSettings()
    {
        Fixture fx(false);
        Settings &s = fx.start();
        QCOMPARE(bits(s, Settings::Reg1, 5), QStringLiteral("11111"));
        QCOMPARE(bits(s, Settings::Ord1, 6), QStringLiteral("111111"));
        QCOMPARE(bits(s, Settings::Tj1, 3), QStringLiteral("010"));
        // Compared in the order allone, prview, dialog, ao, grid1, grid2, which must match the
        // Flag enum from Allone onward.
        QCOMPARE(bits(s, Settings::Allone, 6), QStringLiteral("000101")); // allone prview dialog ao grid1 grid2
        QCOMPARE(s.printerName(Settings::WaybillPrinter), QString());
        QCOMPARE(s.currentShopId(), 0);
        // The seed has no shop, so the gateway receives empty values.
        QVERIFY(fx.appkey.isEmpty() && fx.secret.isEmpty() && fx.session.isEmpty());
        // No shop yet: its options have nowhere to be stored, so a click is refused and the
        // box and the menu check go back.
        QCheckBox box;
        box.setObjectName(QStringLiteral("kdlist"));
        QAction menu;
        SettingsBinding::bind(&s, Settings::Kdlist, &box);
        SettingsBinding::bind(&s, Settings::Aosms, &menu);
        box.click();
        menu.trigger();
        QVERIFY(!s.flag(Settings::Kdlist) && !box.isChecked());
        QVERIFY(!s.flag(Settings::Aosms) && !menu.isChecked());
        // Setting a shop flag in code with no current shop leaves it off without throwing.
        s.setFlag(Settings::Sku, true);
        QVERIFY(!s.flag(Settings::Sku));
    }

    void storesFlagLists_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        QTest::newRow("reg2 after reg1") << QStringList{"reg1", "reg2"} << "reg" << "1|1|0|0|0";
        // A leading '-' in a click name sets that flag off instead of on.
        QTest::newRow("reg1 off again") << QStringList{"reg1", "reg5", "-reg1"} << "reg" << "0|0|0|0|1";
        QTest::newRow("ord6") << QStringList{"ord6"} << "filter" << "False|False|False|False|False|True";
        QTest::newRow("tj2") << QStringList{"tj2"} << "tj" << "False|True|False";
        // Turning on tj3 after tj1 leaves only tj3 on in the stored list.
        QTest::newRow("tj1 then tj3") << QStringList{"tj1", "tj3"} << "tj" << "False|False|True";
    }
    void storesFlagLists()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        Fixture fx;
        Settings &s = fx.start();
        for (const QString &click : clicks) {
            const bool off = click.startsWith(QLatin1Char('-'));
            // flagByName takes the lowercase names used in the rows, such as "reg5" or "tj2".
            s.setFlag(Settings::Flag(Settings::flagByName(off ? click.mid(1) : click)), !off);
        }
        QCOMPARE(TestDatabase::value(QStringLiteral("select %1 from config").arg(column)).toString(), expected);

        // Covers every flag from Reg1 to Tj3, so a restart must bring back all three lists, not
        // only the column written.
        const QString before = bits(s, Settings::Reg1, Settings::Tj3 - Settings::Reg1 + 1);
        Settings &again = fx.start();
        QCOMPARE(bits(again, Settings::Reg1, Settings::Tj3 - Settings::Reg1 + 1), before);
    }

    void yesNoOptionsAndRefuse()
    {
        Fixture fx;
        Settings &s = fx.start();
        // Refuse is on after a neutral load even though no config column was set for it.
        QVERIFY(s.flag(Settings::Refuse));
        const QList<Settings::Flag> options{Settings::Allone, Settings::Prview, Settings::Dialog,
                                            Settings::Ao, Settings::Grid1, Settings::Grid2};
        for (Settings::Flag f : options) {
            QVERIFY(!s.flag(f));
            s.setFlag(f, true);
            const QString column = Settings::flagName(f);
            // typeof makes the check fail if the value were stored as text '1' instead of integer
            // 1.
            QCOMPARE(TestDatabase::value(QStringLiteral("select typeof(%1) || ':' || %1 from config").arg(column))
                         .toString(),
                     QStringLiteral("integer:1"));
        }
        s.setFlag(Settings::Prview, false);
        s.setFlag(Settings::Refuse, false);

        Settings &again = fx.start();
        for (Settings::Flag f : options)
            QCOMPARE(again.flag(f), f != Settings::Prview);
        QVERIFY(again.flag(Settings::Refuse)); // on at every start, never stored
    }

    void failedStoreKeepsTheValue()
    {
        Fixture fx;
        Settings &s = fx.start();
        QSignalSpy changed(&s, &Settings::flagChanged);
        // Dropping the table makes the next store fail inside setFlag.
        TestDatabase::run(QStringLiteral("drop table config"));
        QVERIFY_THROWS_EXCEPTION(Settings::Error, s.setFlag(Settings::Grid1, true));
        // The flag keeps its old value and flagChanged stays silent, because the value changes
        // only after the store succeeds.
        QVERIFY(!s.flag(Settings::Grid1));
        QCOMPARE(changed.count(), 0);
    }

    void appliesShopOptions_data()
    {
        QTest::addColumn<QString>("sysIni");
        // sys_ini is comma-separated key=value text; send maps to Aosms and kdlist2 lists the
        // checked columns, each followed by '+'.
        QTest::addColumn<QString>("checked"); // aosms kdlist title sku outiid outerid price num
        QTest::addColumn<QString>("storedAfter");
        // Row 1: sku and num are checked from kdlist2, and the text is already in fixed order, so
        // it is stored back unchanged.
        QTest::newRow("send, kdlist, two columns")
            << "send=True,kdlist=True,kdlist2=sku+num+" << "11010001" << "send=True,kdlist=True,kdlist2=sku+num+";
        QTest::newRow("columns rewritten in the fixed order")
            << "kdlist2=num+sku+" << "00010001" << "kdlist2=sku+num+";
        // "outerid" must not also check outiid, and the three columns are rewritten as title,
        // outerid, price.
        QTest::newRow("outiid and outerid kept apart")
            << "kdlist2=price+outerid+title+" << "00100110" << "kdlist2=title+outerid+price+";
        // Only the exact value True checks an option, and text that checks nothing is left as
        // stored.
        QTest::newRow("exact True only") << "send=true,kdlist=1" << "00000000" << "send=true,kdlist=1";
        QTest::newRow("no options") << "" << "00000000" << "";
    }
    void appliesShopOptions()
    {
        QFETCH(QString, sysIni);
        QFETCH(QString, checked);
        QFETCH(QString, storedAfter);
        Fixture fx;
        const int id = fx.addShop(QStringLiteral("shop"), sysIni, true);
        Settings &s = fx.start();
        const QList<Settings::Flag> order{Settings::Aosms,  Settings::Kdlist,  Settings::Title,
                                          Settings::Sku,    Settings::Outiid,  Settings::Outerid,
                                          Settings::Price,  Settings::Num};
        QString got;
        for (Settings::Flag f : order)
            got += s.flag(f) ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, checked);
        // Shows whether loading rewrote the shop's sys_ini.
        QCOMPARE(fx.sysIni(id), storedAfter);
    }

    void shopOptionsSurviveRestart()
    {
        Fixture fx;
        // other=x is unknown to Settings but must survive every rewrite of alpha's options.
        const int a = fx.addShop(QStringLiteral("alpha"), QStringLiteral("other=x"), true);
        const int b = fx.addShop(QStringLiteral("beta"));
        Settings &s = fx.start();
        QCOMPARE(s.currentShopId(), a);
        s.setFlag(Settings::Num, true);
        s.setFlag(Settings::Kdlist, true);
        s.setFlag(Settings::Sku, true);
        s.setFlag(Settings::Aosms, true);
        // Num was set before Sku, but kdlist2 is always written in the fixed column order.
        QCOMPARE(s.shopOption(QStringLiteral("kdlist2")), QStringLiteral("sku+num+"));
        // Changing options touches only the current shop's row.
        QCOMPARE(fx.sysIni(b), QString());

        Settings &again = fx.start();
        QCOMPARE(again.currentShopId(), a);
        QVERIFY(again.flag(Settings::Num) && again.flag(Settings::Sku) && again.flag(Settings::Kdlist)
                && again.flag(Settings::Aosms));
        QVERIFY(!again.flag(Settings::Title));

        // Unchecking the last column removes kdlist2; the send option goes when unchecked.
        again.setFlag(Settings::Sku, false);
        again.setFlag(Settings::Num, false);
        again.setFlag(Settings::Aosms, false);
        // The order shows that unknown options stay first and kdlist=True stays after them.
        QCOMPARE(again.shopOptions(), (QStringList{"other=x", "kdlist=True"}));

        // A shop without kdlist2 leaves the six columns as they were.
        again.setFlag(Settings::Price, true);
        // Shop b has no kdlist2, so Price keeps its value across the switch while Kdlist comes
        // from b's empty options.
        QVERIFY(again.switchShop(b));
        QVERIFY(again.flag(Settings::Price));
        QVERIFY(!again.flag(Settings::Kdlist));
        // A switch only reads the new shop's options and does not write them.
        QCOMPARE(fx.sysIni(b), QString());
    }

    void shopSwitchMatchesNickExactly()
    {
        Fixture fx;
        const int abcd = fx.addShop(QStringLiteral("abcd"), QStringLiteral("kdlist=True"), true);
        const int abc = fx.addShop(QStringLiteral("abc"));
        Settings &s = fx.start();
        QCOMPARE(s.currentNick(), QStringLiteral("abcd"));
        QVERIFY(s.flag(Settings::Kdlist));

        // Nicks match without regard to case but in full, so "ABC" selects abc and not abcd.
        QVERIFY(s.switchShopByNick(QStringLiteral("ABC")));
        QCOMPARE(s.currentShopId(), abc);
        QVERIFY(!s.flag(Settings::Kdlist));
        // After the switch only abc has sel set in the table.
        QCOMPARE(TestDatabase::value(QStringLiteral("select group_concat(id) from sellerini where sel")).toString(),
                 QString::number(abc));

        s.setFlag(Settings::Aosms, true);
        // send=True goes to the new current shop, while abcd's options stay as they were.
        QCOMPARE(fx.sysIni(abc), QStringLiteral("send=True"));
        QCOMPARE(fx.sysIni(abcd), QStringLiteral("kdlist=True"));

        QVERIFY(!s.switchShopByNick(QStringLiteral("ab")));
        // "ab" matches no whole nick, and "%" is not treated as a wildcard.
        QVERIFY(!s.switchShopByNick(QStringLiteral("%")));
        QCOMPARE(s.currentShopId(), abc);

        QCOMPARE(fx.start().currentShopId(), abc); // the choice survives a restart
    }

    void shopSwitchLoadsGatewayState()
    {
        Fixture fx;
        const QString sessionA = QString(60, QLatin1Char('s'));
        // The session goes into sys_ini under top_session and the app secret into app_sercet, both
        // sealed by the test's secret store.
        const int a = fx.addShop(QStringLiteral("A"), QStringLiteral("top_session=") + secrets().seal(sessionA),
                                 true, QStringLiteral("keyA"), secrets().seal(QStringLiteral("secretA")));
        const int b = fx.addShop(QStringLiteral("B"), QStringLiteral("send=True"), false,
                                 QStringLiteral("keyB"), secrets().seal(QStringLiteral("secretB")));
        Settings &s = fx.start();
        QCOMPARE(fx.appkey, QStringLiteral("keyA"));
        QCOMPARE(fx.secret, QStringLiteral("secretA"));
        QCOMPARE(fx.session, sessionA);

        QSignalSpy switched(&s, &Settings::currentShopChanged);
        QVERIFY(s.switchShop(b));
        QCOMPARE(switched.count(), 1);
        QCOMPARE(fx.appkey, QStringLiteral("keyB"));
        QCOMPARE(fx.secret, QStringLiteral("secretB"));
        QCOMPARE(fx.session, QString()); // never shop A's session for shop B
        QVERIFY(s.flag(Settings::Aosms));

        QVERIFY(s.switchShop(a));
        QCOMPARE(fx.session, sessionA);
        // An unknown id returns false and keeps the current shop.
        QVERIFY(!s.switchShop(999));
        QCOMPARE(s.currentShopId(), a);

        // Deleting the current profile makes the last remaining one current, with its keys;
        // with none left nothing is current and nothing can be signed.
        const int c = fx.addShop(QStringLiteral("C"), {}, false, QStringLiteral("keyC"),
                                 secrets().seal(QStringLiteral("secretC")));
        // reloadShops() picks up shop c, which was inserted directly, without changing the current
        // shop.
        s.reloadShops();
        QCOMPARE(s.currentShopId(), a);
        s.deleteShop(a);
        QCOMPARE(s.shops().size(), 2);
        // With a deleted, b and c remain, and c, the last one, becomes current with its key and
        // secret.
        QCOMPARE(s.currentShopId(), c);
        QCOMPARE(fx.appkey, QStringLiteral("keyC"));
        QCOMPARE(fx.secret, QStringLiteral("secretC"));
        // c has no top_session, so no session is left over from a.
        QCOMPARE(fx.session, QString());
        QCOMPARE(TestDatabase::value(QStringLiteral("select group_concat(id) from sellerini where sel")).toString(),
                 QString::number(c));
        s.deleteShop(c);
        // Deleting c leaves b as the only shop, so it becomes current.
        QCOMPARE(s.currentShopId(), b);
        s.deleteShop(b);
        QCOMPARE(s.currentShopId(), 0);
        QVERIFY(s.shops().isEmpty());
        QVERIFY(fx.appkey.isEmpty() && fx.secret.isEmpty() && fx.session.isEmpty());
        // With no shop left, a restart also finds no current shop.
        QCOMPARE(fx.start().currentShopId(), 0);

        // A current profile removed behind the settings' back leaves nothing to sign with.
        const int d = fx.addShop(QStringLiteral("D"), {}, true, QStringLiteral("keyD"));
        QCOMPARE(fx.start().currentShopId(), d);
        // The row is deleted directly, without going through Settings.
        TestDatabase::run(QStringLiteral("delete from sellerini where id=?"), {d});
        fx.settings->reloadShops();
        // reloadShops() notices the current row is gone, so no shop is current and the gateway key
        // is cleared.
        QCOMPARE(fx.settings->currentShopId(), 0);
        QVERIFY(fx.appkey.isEmpty());
    }

    void drivesTheGatewayClient()
    {
        Fixture fx;
        fx.addShop(QStringLiteral("shop"), QStringLiteral("top_session=") + secrets().seal(QStringLiteral("sess")),
                   true, QStringLiteral("key"), secrets().seal(QStringLiteral("secret")));
        uweb::topsession = QStringLiteral("stale");
        // Built without GatewayState, Settings writes into the uweb globals, replacing the stale
        // session, and registers itself as instance().
        Settings s;
        s.load();
        QCOMPARE(uweb::topappkey, QStringLiteral("key"));
        QCOMPARE(uweb::topsecret, QStringLiteral("secret"));
        QCOMPARE(uweb::topsession, QStringLiteral("sess"));
        QCOMPARE(Settings::instance(), &s);
    }

    void secretsNeverStoredInClear()
    {
        Fixture fx;
        const QString appSecret = QStringLiteral("APPSECRET-7f3a9c1e5b");
        const QString sessionKey = QStringLiteral("6102SESSIONKEY") + QString(50, QLatin1Char('q'));
        const QString smsPassword = QStringLiteral("SMSPASSWORD-k2j4");
        const int id = fx.addShop(QStringLiteral("shop"), QString(), true);
        Settings &s = fx.start();
        s.storeAppCredentials(id, QStringLiteral("12345678"), appSecret);
        s.storeSessionKey(sessionKey);
        SmsAccount::store(QStringLiteral("shop"), QStringLiteral("user"), smsPassword);
        QCOMPARE(fx.secret, appSecret);
        QCOMPARE(fx.session, sessionKey);

        const QByteArray raw = fx.rawFile();
        // The app key is stored in clear, so finding it proves that rawFile() reads the file
        // written to.
        QVERIFY(raw.contains("12345678")); // the file is the one written
        QVERIFY(!raw.contains(appSecret.toUtf8()));
        QVERIFY(!raw.contains(sessionKey.toUtf8()));
        QVERIFY(!raw.contains(smsPassword.toUtf8()));

        fx.start();
        QCOMPARE(fx.secret, appSecret);
        QCOMPARE(fx.session, sessionKey);
        QCOMPARE(fx.settings->appSecret(id), appSecret);
        // The lookup with "SHOP" finds the account stored under "shop", so nicks match without
        // regard to case.
        QCOMPARE(SmsAccount::read(QStringLiteral("SHOP")).password, smsPassword);
    }

    void clearSecretsOfAnOlderFileAreSealedOnWrite()
    {
        Fixture fx;
        const QString appSecret = QStringLiteral("LEGACYSECRET-11aa");
        const QString sessionKey = QStringLiteral("LEGACYSESSION-") + QString(50, QLatin1Char('z'));
        const QString smsPassword = QStringLiteral("LEGACYPWD-99");
        // Legacy rows hold the session and app secret in clear, which load reads as they are.
        const int id = fx.addShop(QStringLiteral("old"), QStringLiteral("top_session=") + sessionKey, true,
                                  QStringLiteral("key"), appSecret);
        // Spaces around the user and after the password are removed on read.
        TestDatabase::run(QStringLiteral("insert into sms (seller_nick, msguser, msgpwd) values ('old', ' u ', ?)"),
                          {smsPassword + QLatin1Char(' ')});
        Settings &s = fx.start();
        QCOMPARE(fx.secret, appSecret);
        QCOMPARE(fx.session, sessionKey);
        const SmsAccount account = SmsAccount::read(QStringLiteral("old"));
        QCOMPARE(account.user, QStringLiteral("u"));
        QCOMPARE(account.password, smsPassword);

        s.setFlag(Settings::Kdlist, true); // any write of the options seals the session key
        // Writing back the same secret is what replaces its clear form with a sealed one.
        s.storeAppCredentials(id, QStringLiteral("key"), s.appSecret(id));
        SmsAccount::store(QStringLiteral("old"), account.user, account.password);
        // Storing the same shop again replaces its sms row instead of adding one.
        QCOMPARE(TestDatabase::value(QStringLiteral("select count(*) from sms")).toInt(), 1);

        const QByteArray raw = fx.rawFile();
        QVERIFY(!raw.contains(appSecret.toUtf8()));
        QVERIFY(!raw.contains(sessionKey.toUtf8()));
        QVERIFY(!raw.contains(smsPassword.toUtf8()));
        fx.start();
        QCOMPARE(fx.secret, appSecret);
        QCOMPARE(fx.session, sessionKey);
    }

    void printers()
    {
        Fixture fx;
        TestDatabase::run(QStringLiteral("update config set lpt1='P2', lpt2='Gone'"));
        Settings &s = fx.start();
        // lpt1 holds the waybill printer and lpt2 the packing list printer.
        QCOMPARE(s.printerName(Settings::WaybillPrinter), QStringLiteral("P2"));
        // A printer no longer installed: the default printer, the stored name stays.
        QCOMPARE(s.printerText(Settings::PackingListPrinter), Settings::printerPlaceholder());
        QCOMPARE(s.printerName(Settings::PackingListPrinter), QString());

        s.choosePrinter(Settings::PackingListPrinter, QStringLiteral("P1"));
        s.typePrinter(Settings::WaybillPrinter, QStringLiteral("Typed"));
        QCOMPARE(s.printerName(Settings::WaybillPrinter), QStringLiteral("Typed"));
        s.typePrinter(Settings::WaybillPrinter, QString());
        QCOMPARE(s.printerText(Settings::WaybillPrinter), Settings::printerPlaceholder());
        s.choosePrinter(Settings::WaybillPrinter, Settings::printerPlaceholder());
        // Choosing P1 stored it in lpt2, while after typing, clearing and choosing the placeholder
        // lpt1 still reads P2.
        QCOMPARE(TestDatabase::value(QStringLiteral("select lpt1 || '/' || lpt2 from config")).toString(),
                 QStringLiteral("P2/P1"));
    }

    void templateLists()
    {
        Fixture fx;
        // Listed as the template table is kept: highest priority first, equal ones as stored.
        TestDatabase::run(QStringLiteral("insert into prmoudle (printmoudle, prnum, sel) values "
                                         "('EMS', 1, 0), ('SF', 5, 1), ('YT', 1, 0), ('ZT', 3, 0)"));
        // The mplist row with flag 1 is the current packing list.
        TestDatabase::run(QStringLiteral("insert into mplist (mlist, flag) values ('A4', 0), ('pos58', 1)"));
        Settings &s = fx.start();
        QStringList names;
        for (const Muser &t : s.waybillTemplates())
            names << t.name;
        // SF has prnum 5 and ZT 3; EMS and YT both have 1 and keep their insert order.
        QCOMPARE(names, (QStringList{"SF", "ZT", "EMS", "YT"}));
        // The default template is the one whose sel is set.
        QCOMPARE(s.defaultTemplateName(), QStringLiteral("SF"));
        QCOMPARE(s.defaultTemplateId(), s.waybillTemplates().at(0).id);
        QCOMPARE(s.packingLists(), (QStringList{"A4", "pos58"}));
        QCOMPARE(s.currentPackingList(), QStringLiteral("pos58"));
    }

    void bindingKeepsBoxAndMenuEqual()
    {
        Fixture fx;
        fx.addShop(QStringLiteral("shop"), QString(), true);
        Settings &s = fx.start();
        // The triggers add one row to writes per updated row, so writes() counts stores to config
        // and sellerini.
        TestDatabase::run(QStringLiteral("create table writes (what text)"));
        TestDatabase::run(
            QStringLiteral("create trigger w1 after update on config begin insert into writes values ('config'); end"));
        TestDatabase::run(QStringLiteral(
            "create trigger w2 after update on sellerini begin insert into writes values ('shop'); end"));
        auto writes = [&] { return TestDatabase::value(QStringLiteral("select count(*) from writes")).toInt(); };

        QWidget window;
        auto *prview = new QCheckBox(&window);
        prview->setObjectName(QStringLiteral("prview"));
        auto *sku = new QCheckBox(&window);
        sku->setObjectName(QStringLiteral("sku"));
        // Three radio buttons with the same parent are exclusive, so clicking one unchecks the
        // others.
        QRadioButton *tj[3];
        for (int i = 0; i < 3; ++i) {
            tj[i] = new QRadioButton(&window);
            tj[i]->setObjectName(QStringLiteral("tj%1").arg(i + 1));
        }
        QObject menus;
        auto *menuPrview = new QAction(&menus);
        menuPrview->setObjectName(QStringLiteral("Prview"));
        auto *menuSku = new QAction(&menus);
        menuSku->setObjectName(QStringLiteral("psku"));
        // Five buttons are bound by object name: prview, sku and tj1 to tj3.
        QCOMPARE(SettingsBinding::bindButtons(&s, &window), 5);
        // The actions are matched by their names "Prview" and "psku", giving two.
        QCOMPARE(SettingsBinding::bindMenuItems(&s, &menus), 2);

        prview->click(); // the window's box: stored once, the menu follows
        QVERIFY(menuPrview->isChecked());
        QCOMPARE(TestDatabase::value(QStringLiteral("select prview from config")).toInt(), 1);
        QCOMPARE(writes(), 1);

        menuPrview->trigger(); // the menu: stored once, the box follows
        QVERIFY(!prview->isChecked());
        QCOMPARE(TestDatabase::value(QStringLiteral("select prview from config")).toInt(), 0);
        QCOMPARE(writes(), 2);

        // Sku is a shop column, so the menu writes kdlist2 in sellerini and the box follows.
        menuSku->trigger();
        QVERIFY(sku->isChecked());
        QCOMPARE(s.shopOption(QStringLiteral("kdlist2")), QStringLiteral("sku+"));
        QCOMPARE(writes(), 3);

        s.setFlag(Settings::Prview, true); // a change from code: both follow, one store
        QVERIFY(prview->isChecked() && menuPrview->isChecked());
        QCOMPARE(writes(), 4);

        tj[1]->click();
        QCOMPARE(TestDatabase::value(QStringLiteral("select tj from config")).toString(),
                 QStringLiteral("False|True|False"));
        tj[2]->click();
        QVERIFY(!tj[1]->isChecked());
        QCOMPARE(TestDatabase::value(QStringLiteral("select tj from config")).toString(),
                 QStringLiteral("False|False|True"));
        // Each radio click is one store; the button unchecked by the group adds no write, giving 4
        // + 2.
        QCOMPARE(writes(), 6);

        // A store that fails puts the box back.
        TestDatabase::run(QStringLiteral("drop table config"));
        // The store error escapes from click(), and the box and menu go back to checked, the value
        // set before.
        QVERIFY_THROWS_EXCEPTION(Settings::Error, prview->click());
        QVERIFY(prview->isChecked() && menuPrview->isChecked());
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
