#pragma once

#include <QString>

// Addresses of the outside services. Each is a setting in config/vantorel.ini, group
// [endpoints], with an https default; a value set here for the running process wins
// over the file (tests point them at loopback fakes). Addresses carry no secrets, but
// request addresses built on them do: never log those.
class Endpoints
{
public:
    enum Key {
        TopGateway,        // the marketplace's REST gateway, full address up to "/router/rest"
        MakerPrimaryRoot,  // the maker's update root, ending in "/"
        MakerFallbackRoot, // used when the primary root does not answer, ending in "/"
        MakerServer,       // templates, coverage files, time probe: scheme and host, no trailing "/"
        SmsGateway,        // the SMS gateway: scheme and host, no trailing "/"
        UpdatePublicKey,   // key that signs update files (base64); empty until deployed
        TopContainer,      // the shop authorisation container (authcode exchange): scheme and host
        TopAuthorize,      // the shop back office's authorisation page: scheme and host
        ShopDomain,        // what follows "shop" + shop id in a shop's web address (".taobao.com")
        ItemHost,          // the marketplace's item pages ("/item.htm?id="): scheme and host
    };

    static QString value(Key key);
    // For this process only; an empty text goes back to the file or the default.
    static void set(Key key, const QString &value);
    static void clearOverrides();

    static QString settingName(Key key);  // the INI key inside [endpoints]
    static QString defaultValue(Key key);
    static QString iniFile();             // Paths::configFile("vantorel.ini")

    static QString topGateway() { return value(TopGateway); }
    static QString makerPrimaryRoot() { return value(MakerPrimaryRoot); }
    static QString makerFallbackRoot() { return value(MakerFallbackRoot); }
    static QString makerServer() { return value(MakerServer); }
    static QString smsGateway() { return value(SmsGateway); }
    static QString updatePublicKey() { return value(UpdatePublicKey); }
    static QString topContainer() { return value(TopContainer); }
    static QString topAuthorize() { return value(TopAuthorize); }
    static QString shopDomain() { return value(ShopDomain); }
    static QString itemHost() { return value(ItemHost); }
};
