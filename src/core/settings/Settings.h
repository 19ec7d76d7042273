#pragma once

// src/core/settings holds the live settings object, its bindings to check boxes and menu items, the
// SMS account, and the secret store that seals keys and passwords in the database.

#include "core/data/SqlRun.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

struct PrintOptions;

// Where a shop switch puts the current shop's credentials: the gateway client's state.
struct GatewayState
{
    QString &topappkey;
    QString &topsecret;
    QString &topsession;
};

// One entry of the shop or template lists: the row id and the name shown.
struct Muser
{
    int id = 0;
    QString name;
};

// The live settings of the program. Created once after the database is open and before
// any window; every window reads the settings from here and binds its check boxes and
// menu items to it (SettingsBinding.h). Every setter stores at once, updates the live
// value and emits a change signal; there is no OK or Cancel.
//
// Stored where the operator expects them across restarts: the general row of `config`
// (printers, flag lists, yes/no options) and the current shop's options text
// `sellerini.sys_ini` (item-list printing, automatic shipping SMS, session key).
class Settings : public QObject
{
    Q_OBJECT
public:
    // Every on/off setting. The names (flagName) are the object names of the settings
    // window's check boxes and radio buttons.
    enum Flag {
        Allone, Prview, Dialog, Ao, Grid1, Grid2,           // yes/no columns of config
        Kdlist, Title, Sku, Outiid, Outerid, Price, Num,    // sys_ini kdlist, kdlist2
        Aosms,                                              // sys_ini send
        Refuse,                                             // not stored: on at every start
        Reg1, Reg2, Reg3, Reg4, Reg5,                       // config.reg
        Ord1, Ord2, Ord3, Ord4, Ord5, Ord6,                 // config.filter
        Tj1, Tj2, Tj3,                                      // config.tj, one of three
        FlagCount
    };
    Q_ENUM(Flag)

    enum PrinterRole { WaybillPrinter, PackingListPrinter };
    Q_ENUM(PrinterRole)

    // The printer combo's placeholder; it stands for the system's default printer.
    static QString printerPlaceholder();

    // A statement that could not store a setting. The live value keeps its old state.
    using Error = SqlError;

    // Works on Qt's default database connection and the gateway client's own state
    // (uweb::topappkey, topsecret, topsession).
    explicit Settings(QObject *parent = nullptr);
    // The same with another gateway state, written by every shop switch; it must outlive
    // this object.
    explicit Settings(GatewayState gateway, QObject *parent = nullptr);
    ~Settings() override;

    // The one live object of the program (the last one created that still lives).
    static Settings *instance();
    // The print menu's options of that object; PrintOptions' defaults when there is none. The
    // first settings object installs it as the data hub's live source of print options.
    static PrintOptions printOptions();

    // Reads every stored setting: templates, shops, config row, printers, flags, then
    // applies the current shop's options and loads its key and secret. A short or irregular
    // stored flag list is written back in its full form. Throws Error.
    void load();

    // --- on/off settings
    bool flag(Flag f) const { return m_flags[f]; }
    // Stores, updates and signals; nothing happens when the value does not change.
    // Turning a tj radio on turns the other two off. A shop's option (kdlist, the item-list
    // columns, aosms) with no shop current is refused: the value stays as it is.
    void setFlag(Flag f, bool on);
    static QString flagName(Flag f);     // "allone", "prview", ..., "tj3"
    static QString menuName(Flag f);     // the mirroring menu item ("poneall", ...), or empty
    static int flagByName(const QString &name); // -1 for an unknown name

    // --- printers
    // The installed printers in the system's order, read by load(); tests may replace them.
    QStringList installedPrinters() const { return m_installedPrinters; }
    void setInstalledPrinters(const QStringList &names)
    {
        m_installedPrinters = names;
        m_printersGiven = true;
    }
    // What the printer combo shows: a printer name or the placeholder.
    QString printerText(PrinterRole role) const;
    // The printer to print on; empty for the system's default printer.
    QString printerName(PrinterRole role) const;
    // A printer chosen from the list: used and stored. The placeholder is used, not stored.
    void choosePrinter(PrinterRole role, const QString &name);
    // A name typed into the combo: used by this run's prints, not stored. An empty text
    // puts the placeholder back and keeps the stored name.
    void typePrinter(PrinterRole role, const QString &text);

    // --- shops
    // The entry points of the profile pages: after a profile was saved as new, reloadShops()
    // then switchShop() with the new id; "删除用户" is deleteShop(); the shop combo and the
    // shop menu call switchShop(). Each making a shop current also puts the data hub's seller
    // dataset (report dataset 掌柜, the logo) on its row, and emits currentShopChanged.
    QList<Muser> shops() const { return m_shops; }   // in table order
    int currentShopId() const { return m_currentShop.id; }
    QString currentNick() const { return m_currentShop.name; }
    // Rereads the shop list (after a profile was added or renamed); keeps the current shop
    // when its row still exists, else no shop is current.
    void reloadShops();
    // Makes a shop current: marks its row, applies its options, loads its key, secret and
    // session key into the gateway state. A shop without a stored session key gets none
    // (never the previous shop's). False when there is no such shop.
    bool switchShop(int shopId);
    // Deletes a profile (its sellerini row; its SMS account and orders stay), rereads the
    // list and makes the last remaining profile current as switchShop() does; when none
    // remains no shop is current and the gateway state is empty. Throws Error.
    void deleteShop(int shopId);
    // The same for a nick, matched exactly with letter case ignored.
    bool switchShopByNick(const QString &nick);
    // Loads the current shop's key and secret into the gateway state again.
    void loadGatewayKeys();

    // The current shop's options text as name=value items, and one value of it.
    QStringList shopOptions() const;
    QString shopOption(const QString &name) const;
    // Sets one option of the current shop (an empty value removes the name). With no shop
    // current nothing is stored, and setFlag() refuses the options kept here.
    void setShopOption(const QString &name, const QString &value);

    // Stores the current shop's session key (sealed) and puts it in force. Empty removes it.
    void storeSessionKey(const QString &sessionKey);
    // Stores a shop's application key and secret (the secret sealed); when the shop is the
    // current one the gateway state follows.
    void storeAppCredentials(int shopId, const QString &appKey, const QString &appSecret);
    // Stores a shop's application key only; its stored secret stays as it is, also when it
    // cannot be opened this run. When the shop is the current one the gateway key follows.
    void storeAppKey(int shopId, const QString &appKey);
    // A shop's application secret in clear (empty when none or when it cannot be opened).
    QString appSecret(int shopId) const;

    // --- templates (written by the template pages; read here for every window)
    // Highest priority (prnum) first, as the data hub keeps the table.
    QList<Muser> waybillTemplates() const { return m_waybillTemplates; }
    int defaultTemplateId() const { return m_defaultTemplate.id; }      // 0 when none
    QString defaultTemplateName() const { return m_defaultTemplate.name; }
    QStringList packingLists() const { return m_packingLists; }
    QString currentPackingList() const { return m_currentPackingList; } // empty when none
    void reloadTemplates();

Q_SIGNALS:
    void flagChanged(Settings::Flag flag, bool on);
    void printerChanged(Settings::PrinterRole role);
    void shopsChanged();
    void currentShopChanged();
    void templatesChanged();

private:
    void storeFlag(Flag f, const std::array<bool, FlagCount> &next);
    void changeFlags(const std::array<bool, FlagCount> &next);
    QString readShopOptionsText(int shopId) const;
    void writeShopOptions(int shopId, const QStringList &items);
    void applyShopOptions();
    void loadConfig();
    static QList<Muser> readShops();
    void makeCurrent(const Muser &shop);
    void followInHub();

    GatewayState m_gateway;
    std::array<bool, FlagCount> m_flags{};
    QStringList m_installedPrinters;
    std::array<QString, 2> m_printerText;
    QList<Muser> m_shops;
    Muser m_currentShop;
    QList<Muser> m_waybillTemplates;
    Muser m_defaultTemplate;
    QStringList m_packingLists;
    QString m_currentPackingList;
    bool m_printersGiven = false;
};
