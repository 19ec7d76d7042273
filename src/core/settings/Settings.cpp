/*
 * Keeps the program's live settings in memory and writes each change straight to the database:
 * general options go to the config row with id 1, a shop's options to its sellerini.sys_ini comma
 * text, and its credentials to sellerini columns. load() reads everything, and every shop change
 * goes through makeCurrent(), which reapplies the shop's options, refills the referenced
 * GatewayState and moves the data hub's seller dataset to the shop's row. Flag setters build a
 * copy of the flag array, store it, and only then let changeFlags() swap it in and signal, so a
 * store that throws leaves the live flags and signals untouched. Secrets are sealed through
 * SecretStore when written and opened when read, and read as empty when they cannot be opened.
 */
#include "core/settings/Settings.h"

#include "core/data/DataHub.h"
#include "core/data/Database.h"
#include "core/settings/SecretStore.h"
#include "core/data/SqlRun.h"
#include "core/text/CommaText.h"
#include "core/uweb/Top.h"

#include <QPrinterInfo>
#include <QSqlError>
#include <QVariant>

namespace {
// Each constructor points this at the newest object, and a destructor clears it only while it
// still points at the object being destroyed.
Settings *&theInstance()
{
    static Settings *s = nullptr;
    return s;
}

// Indexed by a Flag's value, so flagInfo must list the flags in the enum's order; an empty menu
// name means no menu item mirrors the flag.
struct FlagInfo
{
    const char *name; // the settings window's control
    const char *menu; // the main window's mirroring menu item
};

// flagName, menuName and flagByName all read this table by position; an entry out of place would
// bind a control to the wrong flag.
constexpr std::array<FlagInfo, Settings::FlagCount> flagInfo{{
    {"allone", "poneall"}, {"prview", "Prview"}, {"dialog", "Dialog"}, {"ao", "ao"},
    {"grid1", "grid1"},    {"grid2", "grid2"},   {"kdlist", "kdlist"}, {"title", "ptitle"},
    {"sku", "psku"},       {"outiid", "pout"},   {"outerid", "psout"}, {"price", "pprice"},
    {"num", "pnum"},       {"aosms", ""},        {"refuse", ""},       {"reg1", ""},
    {"reg2", ""},          {"reg3", ""},         {"reg4", ""},         {"reg5", ""},
    {"ord1", ""},          {"ord2", ""},         {"ord3", ""},         {"ord4", ""},
    {"ord5", ""},          {"ord6", ""},         {"tj1", ""},          {"tj2", ""},
    {"tj3", ""},
}};

// The yes/no columns of config, by flag; the only column names a setter writes there.
constexpr std::array<const char *, 6> yesNoColumns{"allone", "prview", "dialog", "ao", "grid1", "grid2"};

// A group of flags stored as one "|" list in config.
struct FlagGroup
{
    // The first flag of the group; the group covers this flag and the count - 1 flags after it in
    // enum order.
    Settings::Flag first;
    int count;
    const char *column;
    const char *on;
    const char *off;
};
// Their order matters: loadConfig reads group k from select column 2 + k, which is reg, filter and
// tj in that order.
constexpr std::array<FlagGroup, 3> flagGroups{{
    {Settings::Reg1, 5, "reg", "1", "0"},
    {Settings::Ord1, 6, "filter", "True", "False"},
    {Settings::Tj1, 3, "tj", "True", "False"},
}};

// A group's flags as stored: one flag per control, joined by "|".
QString groupText(const FlagGroup &g, const std::array<bool, Settings::FlagCount> &flags)
{
    // For example, Reg1 and Reg3 on give "1|0|1|0|0", and Tj2 on gives "False|True|False".
    QStringList out;
    for (int i = 0; i < g.count; ++i)
        out << QLatin1String(flags[g.first + i] ? g.on : g.off);
    return uweb::flagJoin(out);
}

// The flags kept in the current shop's sys_ini rather than in config: Kdlist through Num, and
// Aosms.
bool isShopFlag(Settings::Flag f) { return f == Settings::Aosms || (f >= Settings::Kdlist && f <= Settings::Num); }

// Marks exactly one row as the current shop (none for 0).
void markCurrentRow(int shopId)
{
    // Clears every other marked row first, so at most one row carries sel=1 afterwards; callers
    // run both statements in one transaction.
    sqlRun(QStringLiteral("update sellerini set sel=0 where sel<>0 and id<>?"), {shopId});
    if (shopId != 0)
        sqlRun(QStringLiteral("update sellerini set sel=1 where id=?"), {shopId});
}

// Null for any flag outside the reg, filter and tj groups.
const FlagGroup *groupOf(Settings::Flag f)
{
    for (const FlagGroup &g : flagGroups)
        if (f >= g.first && f < g.first + g.count)
            return &g;
    return nullptr;
}

// The item-list columns in the order their words are stored in kdlist2.
constexpr std::array<std::pair<Settings::Flag, const char *>, 6> kdlist2Words{{
    {Settings::Title, "title"}, {Settings::Outiid, "outiid"}, {Settings::Outerid, "outerid"},
    {Settings::Sku, "sku"},     {Settings::Price, "price"},   {Settings::Num, "num"},
}};

const QString optSend = QStringLiteral("send");
const QString optKdlist = QStringLiteral("kdlist");
const QString optKdlist2 = QStringLiteral("kdlist2");
const QString optSession = QStringLiteral("top_session");
const QString yes = QStringLiteral("True");

// Every word is followed by "+": Title and Price on give "title+price+", and with all six off the
// text is empty.
QString kdlist2Text(const std::array<bool, Settings::FlagCount> &flags)
{
    QString text;
    for (const auto &[flag, word] : kdlist2Words)
        if (flags[flag])
            text += QLatin1String(word) + QLatin1Char('+');
    return text;
}

// Piece n (from 0) of a "|" list; a list shorter than asked gives its last piece.
QString piece(const QStringList &pieces, int n)
{
    // A list shorter than asked gives its last piece, so a stored "1|0" reads its third to fifth
    // pieces as "0"; an empty list would make last() fail, so callers check for that first.
    return n < pieces.size() ? pieces.at(n) : pieces.last();
}
} // namespace

// printerName() and typePrinter() compare against this exact text, which means the system's
// default printer.
QString Settings::printerPlaceholder() { return QStringLiteral("打印机列表"); }

Settings::Settings(QObject *parent)
    : Settings(GatewayState{uweb::topappkey, uweb::topsecret, uweb::topsession}, parent)
{
}

Settings::Settings(GatewayState gateway, QObject *parent) : QObject(parent), m_gateway(gateway)
{
    // Refuse is never read from the database, so every object starts with it on.
    m_flags[Refuse] = true;
    m_printerText.fill(printerPlaceholder());
    theInstance() = this;
    PrintOptions::setLiveSource(&Settings::printOptions);
}

Settings::~Settings()
{
    if (theInstance() == this)
        theInstance() = nullptr;
}

Settings *Settings::instance() { return theInstance(); }

// Static so that it can serve as the print options' live source; it reads whichever object
// instance() returns at call time.
PrintOptions Settings::printOptions()
{
    PrintOptions o;
    const Settings *s = instance();
    if (!s)
        return o;
    o.preview = s->flag(Prview);
    o.dialog = s->flag(Dialog);
    o.kdlist = s->flag(Kdlist);
    o.title = s->flag(Title);
    o.sku = s->flag(Sku);
    o.outiid = s->flag(Outiid);
    o.outerid = s->flag(Outerid);
    o.price = s->flag(Price);
    return o;
}

QString Settings::flagName(Flag f) { return QLatin1String(flagInfo[f].name); }
QString Settings::menuName(Flag f) { return QLatin1String(flagInfo[f].menu); }

// A linear search by exact, case-sensitive comparison with the control names.
int Settings::flagByName(const QString &name)
{
    for (int i = 0; i < FlagCount; ++i)
        if (name == QLatin1String(flagInfo[i].name))
            return i;
    return -1;
}

void Settings::load()
{
    // The shop list comes before loadConfig() because applyShopOptions() and loadGatewayKeys()
    // need m_currentShop; when several rows are marked, the last in id order wins, and with none
    // marked no shop is current.
    reloadTemplates();

    m_shops.clear();
    m_currentShop = Muser();
    QSqlQuery q = sqlRun(QStringLiteral("select id, seller_nick, sel from sellerini order by id"));
    while (q.next()) {
        const Muser shop{q.value(0).toInt(), q.value(1).toString()};
        m_shops.append(shop);
        if (q.value(2).toBool())
            m_currentShop = shop;
    }
    Q_EMIT shopsChanged();

    loadConfig();
    applyShopOptions();
    loadGatewayKeys();
    followInHub();
    Q_EMIT currentShopChanged();
}

void Settings::loadConfig()
{
    QSqlQuery q = sqlRun(QStringLiteral("select lpt1, lpt2, reg, filter, tj, allone, prview, dialog, "
                                     "ao, grid1, grid2 from config where id=1"));
    // Without a config row every text reads as empty and every yes/no flag as off.
    const bool row = q.next();
    auto text = [&](int col) { return row ? q.value(col).toString() : QString(); };

    // Tests that called setInstalledPrinters() keep their list instead of the system's.
    if (!m_printersGiven)
        m_installedPrinters = QPrinterInfo::availablePrinterNames();
    // A stored printer that is gone is not chosen: the default printer prints until
    // another is chosen, and the stored name stays.
    for (int role : {WaybillPrinter, PackingListPrinter}) {
        // The role doubles as the column index: WaybillPrinter 0 is lpt1 and PackingListPrinter 1
        // is lpt2.
        const QString stored = text(role);
        const QString shown = !stored.isEmpty() && m_installedPrinters.contains(stored)
                                  ? stored
                                  : printerPlaceholder();
        if (m_printerText[role] != shown) {
            m_printerText[role] = shown;
            Q_EMIT printerChanged(PrinterRole(role));
        }
    }

    auto next = m_flags;
    // Columns 5 to 10 are allone to grid2, the same order as Allone to Grid2 in the enum.
    for (std::size_t i = 0; i < yesNoColumns.size(); ++i)
        next[Allone + int(i)] = row && q.value(5 + int(i)).toBool();
    // The raw texts are kept so that they can be compared with their normalized form below.
    std::array<QString, flagGroups.size()> storedLists;
    for (std::size_t k = 0; k < flagGroups.size(); ++k) {
        const FlagGroup &g = flagGroups[k];
        storedLists[k] = text(2 + int(k));
        const QStringList pieces = uweb::flagSplit(storedLists[k]);
        for (int i = 0; i < g.count; ++i)
            next[g.first + i] = !pieces.isEmpty() && piece(pieces, i) == QLatin1String(g.on);
    }
    // Releases the select's result before the same connection runs the updates below.
    q.finish();
    // The tj choices are radio buttons: of several stored "True" the last one holds.
    for (int t = Tj3; t > Tj1; --t)
        if (next[t])
            for (int u = Tj1; u < t; ++u)
                next[u] = false;
    // Set after the groups are read, so no stored value can turn Refuse off.
    next[Refuse] = true;

    // A short or irregular list is stored back in its full form, as the controls now show it.
    // On a database that cannot be written the settings still load; the next start tries again.
    for (std::size_t k = 0; k < flagGroups.size(); ++k) {
        const QString full = groupText(flagGroups[k], next);
        // An empty stored list is not written back. The tj rule above is already applied, so a
        // stored "True|False|True" becomes "False|False|True".
        if (!storedLists[k].isEmpty() && storedLists[k] != full) {
            try {
                sqlRun(QStringLiteral("update config set %1=? where id=1").arg(QLatin1String(flagGroups[k].column)),
                       {full});
            } catch (const SqlError &) {
            }
        }
    }
    // Signals come only after every flag has been decided and stored.
    changeFlags(next);
}

void Settings::setFlag(Flag f, bool on)
{
    // Returns before any write, so an unchanged value emits no signal.
    if (m_flags[f] == on)
        return;
    // A shop's option with no shop current has nowhere to be stored: the change is refused,
    // so the bound controls go back to the stored state.
    if (isShopFlag(f) && m_currentShop.id == 0)
        return;
    auto next = m_flags;
    next[f] = on;
    // Turning a tj flag off leaves all three off; only turning one on clears the others.
    if (on && f >= Tj1 && f <= Tj3)
        for (int t = Tj1; t <= Tj3; ++t)
            next[t] = t == f;
    // Stored before the live array changes: when the update throws, m_flags and the controls keep
    // the old state.
    storeFlag(f, next);
    changeFlags(next);
}

void Settings::storeFlag(Flag f, const std::array<bool, FlagCount> &next)
{
    // Relies on Allone to Grid2 being values 0 to 5, which index yesNoColumns directly.
    if (f <= Grid2) {
        sqlRun(QStringLiteral("update config set %1=? where id=1").arg(QLatin1String(yesNoColumns[f])),
            {QVariant(next[f])});
    } else if (const FlagGroup *g = groupOf(f)) {
        sqlRun(QStringLiteral("update config set %1=? where id=1").arg(QLatin1String(g->column)),
            {groupText(*g, next)});
    } else if (f == Kdlist) {
        setShopOption(optKdlist, next[f] ? yes : QString());
    } else if (f == Aosms) {
        setShopOption(optSend, next[f] ? yes : QString());
    } else if (f >= Title && f <= Num) {
        // A change to any of the six columns rewrites the whole kdlist2 word list from next.
        setShopOption(optKdlist2, kdlist2Text(next));
    }
    // Refuse is never stored.
}

// The whole array is replaced before the first signal, so a slot that reads other flags sees the
// new state.
void Settings::changeFlags(const std::array<bool, FlagCount> &next)
{
    const auto before = m_flags;
    m_flags = next;
    for (int i = 0; i < FlagCount; ++i)
        if (before[i] != next[i])
            Q_EMIT flagChanged(Flag(i), next[i]);
}

// --- printers

QString Settings::printerText(PrinterRole role) const { return m_printerText[role]; }

QString Settings::printerName(PrinterRole role) const
{
    const QString &text = m_printerText[role];
    return text == printerPlaceholder() ? QString() : text;
}

void Settings::choosePrinter(PrinterRole role, const QString &name)
{
    // The placeholder and an empty name only reset what is shown; the stored lpt column keeps its
    // name.
    if (name.isEmpty() || name == printerPlaceholder()) {
        typePrinter(role, QString());
        return;
    }
    // Stored before it is shown: when the update throws, the combo text stays as it was.
    sqlRun(QStringLiteral("update config set %1=? where id=1")
            .arg(role == WaybillPrinter ? QLatin1String("lpt1") : QLatin1String("lpt2")),
        {name});
    typePrinter(role, name);
}

void Settings::typePrinter(PrinterRole role, const QString &text)
{
    // An empty text shows the placeholder; setting the same text again emits no signal.
    const QString shown = text.isEmpty() ? printerPlaceholder() : text;
    if (m_printerText[role] == shown)
        return;
    m_printerText[role] = shown;
    Q_EMIT printerChanged(role);
}

// --- shops

QList<Muser> Settings::readShops()
{
    // Static and without the sel column, so the deleteShop() transaction can also call it.
    QList<Muser> shops;
    QSqlQuery q = sqlRun(QStringLiteral("select id, seller_nick from sellerini order by id"));
    while (q.next())
        shops.append({q.value(0).toInt(), q.value(1).toString()});
    return shops;
}

void Settings::reloadShops()
{
    const QList<Muser> shops = readShops();
    m_shops = shops;
    Q_EMIT shopsChanged();

    Muser found;
    for (const Muser &s : shops)
        if (s.id == m_currentShop.id)
            found = s;
    // A rename also counts as a change, so the shop is made current again with fresh options and
    // keys; a deleted row leaves found with id 0, so no shop is current.
    if (found.id != m_currentShop.id || found.name != m_currentShop.name) {
        // A current profile deleted behind our back: nothing may be signed with its keys.
        makeCurrent(found);
    } else {
        followInHub();
    }
}

bool Settings::switchShopByNick(const QString &nick)
{
    // The first match in id order wins.
    for (const Muser &s : std::as_const(m_shops))
        if (s.name.compare(nick, Qt::CaseInsensitive) == 0)
            return switchShop(s.id);
    return false;
}

bool Settings::switchShop(int shopId)
{
    Muser shop;
    for (const Muser &s : std::as_const(m_shops))
        if (s.id == shopId)
            shop = s;
    // Unknown ids and id 0 return false before anything is written.
    if (shop.id == 0)
        return false;
    // Exactly one row marked, also when the program stops half-way.
    sqlTransaction([&] { markCurrentRow(shopId); });
    makeCurrent(shop);
    return true;
}

void Settings::deleteShop(int shopId)
{
    Muser last;
    // The row is deleted and its successor marked in one transaction, so a failure keeps the old
    // row and its mark. The successor is the last remaining row in id order; with none left,
    // markCurrentRow(0) clears every mark.
    sqlTransaction([&] {
        sqlRun(QStringLiteral("delete from sellerini where id=?"), {shopId});
        const QList<Muser> rest = readShops();
        if (!rest.isEmpty())
            last = rest.last();
        markCurrentRow(last.id);
    });
    m_shops = readShops();
    Q_EMIT shopsChanged();
    makeCurrent(last);
}

void Settings::makeCurrent(const Muser &shop)
{
    m_currentShop = shop;
    // Cleared before any step that can throw, so a failing switch does not leave the previous
    // shop's application key in force.
    m_gateway.topappkey.clear();
    applyShopOptions();
    loadGatewayKeys();
    followInHub();
    Q_EMIT currentShopChanged();
}

void Settings::followInHub()
{
    DataHub *hub = DataHub::instance();
    // Without an open data hub there is nothing to follow.
    if (!hub || !hub->isOpen())
        return;
    // Reopened, so that added, renamed and deleted profiles show; then on the current shop's row.
    QString error;
    // A failed reopen throws Error with the data hub's message.
    if (!hub->seller->open(&error))
        throw Error(error.toStdString());
    // With no shop current the dataset stays wherever open() left it.
    if (m_currentShop.id != 0)
        hub->seller->locate(QStringLiteral("id"), m_currentShop.id);
}

void Settings::loadGatewayKeys()
{
    // Both values are cleared first, so with no shop current, or with its row gone, they stay
    // empty; the session key is handled by applyShopOptions().
    m_gateway.topappkey.clear();
    m_gateway.topsecret.clear();
    if (m_currentShop.id == 0)
        return;
    QSqlQuery q = sqlRun(QStringLiteral("select app_key, app_sercet from sellerini where id=?"),
                      {m_currentShop.id});
    if (q.next()) {
        m_gateway.topappkey = q.value(0).toString();
        // A secret that cannot be opened this run reads as empty.
        m_gateway.topsecret = secrets().openOrEmpty(q.value(1).toString());
    }
}

QString Settings::readShopOptionsText(int shopId) const
{
    // No shop means no row, so nothing is queried.
    if (shopId == 0)
        return QString();
    QSqlQuery q = sqlRun(QStringLiteral("select sys_ini from sellerini where id=?"), {shopId});
    return q.next() ? q.value(0).toString() : QString();
}

void Settings::writeShopOptions(int shopId, const QStringList &items)
{
    QStringList out = items;
    // A session key stored in clear by an older version is sealed on this write, unless the
    // key file is in doubt: then nothing is sealed behind the operator's back.
    const QString session = uweb::commaValue(out, optSession);
    // seal() can throw SecretStore::Error, and then nothing is written.
    if (!session.isEmpty() && !SecretStore::isSealed(session) && !secrets().isLocked())
        uweb::commaSetValue(out, optSession, secrets().seal(session));
    sqlRun(QStringLiteral("update sellerini set sys_ini=? where id=?"), {uweb::commaJoin(out), shopId});
}

QStringList Settings::shopOptions() const
{
    // Reads the database on every call; no copy of the options is kept.
    return uweb::commaSplit(readShopOptionsText(m_currentShop.id));
}

QString Settings::shopOption(const QString &name) const
{
    return uweb::commaValue(shopOptions(), name);
}

void Settings::setShopOption(const QString &name, const QString &value)
{
    if (m_currentShop.id == 0)
        return; // no shop: nothing to store it with
    // Read, change one item, write the whole text back, so the other options stay as they are.
    QStringList items = shopOptions();
    uweb::commaSetValue(items, name, value);
    writeShopOptions(m_currentShop.id, items);
}

void Settings::applyShopOptions()
{
    // With no shop current the items are empty: Aosms and Kdlist turn off, the six columns keep
    // their state, and the session key is cleared.
    const QStringList items = shopOptions();
    auto next = m_flags;
    next[Aosms] = uweb::commaValue(items, optSend) == yes;
    next[Kdlist] = uweb::commaValue(items, optKdlist) == yes;
    const QString kdlist2 = uweb::commaValue(items, optKdlist2);
    if (!kdlist2.isEmpty()) // without it the six columns keep their state
        for (const auto &[flag, word] : kdlist2Words)
            next[flag] = kdlist2.contains(QLatin1String(word));

    // A shop without its own session key must not be signed with the previous shop's.
    const QString session = uweb::commaValue(items, optSession);
    m_gateway.topsession = session.isEmpty() ? QString() : secrets().openOrEmpty(session);

    // The item-list columns are stored back in the fixed word order.
    if (!kdlist2.isEmpty() && kdlist2 != kdlist2Text(next)) {
        QStringList stored = items;
        uweb::commaSetValue(stored, optKdlist2, kdlist2Text(next));
        writeShopOptions(m_currentShop.id, stored);
    }
    changeFlags(next);
}

void Settings::storeSessionKey(const QString &sessionKey)
{
    if (m_currentShop.id == 0)
        return;
    QStringList items = shopOptions();
    // Sealed even while the store is locked, because the operator entered this value; seal()
    // throwing leaves both the database and the gateway as they were. An empty key seals to empty
    // and is removed.
    uweb::commaSetValue(items, optSession, secrets().seal(sessionKey));
    writeShopOptions(m_currentShop.id, items);
    // The gateway gets the clear text, not the sealed one.
    m_gateway.topsession = sessionKey;
}

void Settings::storeAppCredentials(int shopId, const QString &appKey, const QString &appSecret)
{
    // Any shop's row can be written; the gateway follows only below, for the current shop.
    sqlRun(QStringLiteral("update sellerini set app_key=?, app_sercet=? where id=?"),
        {appKey, secrets().seal(appSecret), shopId});
    if (shopId == m_currentShop.id && shopId != 0) {
        m_gateway.topappkey = appKey;
        m_gateway.topsecret = appSecret;
    }
}

void Settings::storeAppKey(int shopId, const QString &appKey)
{
    sqlRun(QStringLiteral("update sellerini set app_key=? where id=?"), {appKey, shopId});
    if (shopId == m_currentShop.id && shopId != 0)
        m_gateway.topappkey = appKey;
}

QString Settings::appSecret(int shopId) const
{
    QSqlQuery q = sqlRun(QStringLiteral("select app_sercet from sellerini where id=?"), {shopId});
    // A missing row and a secret that cannot be opened both give an empty result.
    return q.next() ? secrets().openOrEmpty(q.value(0).toString()) : QString();
}

// --- templates

void Settings::reloadTemplates()
{
    m_waybillTemplates.clear();
    m_defaultTemplate = Muser();
    // In the data hub's order of the table: highest priority first.
    QSqlQuery q = sqlRun(QStringLiteral("select id, printmoudle, sel from prmoudle order by prnum desc, rowid"));
    while (q.next()) {
        const Muser t{q.value(0).toInt(), q.value(1).toString()};
        m_waybillTemplates.append(t);
        // When several rows are marked, the last in this order becomes the default.
        if (q.value(2).toBool())
            m_defaultTemplate = t;
    }
    m_packingLists.clear();
    m_currentPackingList.clear();
    q = sqlRun(QStringLiteral("select mlist, flag from mplist order by id"));
    while (q.next()) {
        m_packingLists.append(q.value(0).toString());
        // Likewise, the last flagged packing list in id order is the current one.
        if (q.value(1).toBool())
            m_currentPackingList = q.value(0).toString();
    }
    // Emitted once, after both lists have been read.
    Q_EMIT templatesChanged();
}
