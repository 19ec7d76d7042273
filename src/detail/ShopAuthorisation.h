#pragma once

#include "core/uweb/Top.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class HttpClient;
class Settings;

// The shop authorisation behind the settings window's "店铺授权" page, and the two gateway
// calls that check it: the API test (apply_api) and filling the profile from the shop's
// default delivery address ("自动获取店铺信息").
//
// The session key reaches the program in one of two ways: the operator pastes it (copied from
// the container's page), or pastes the authorisation code of the shop back office, which is
// exchanged at the container for the key. A key is stored (sealed) only when it is longer than
// 50 characters. Keys, secrets and authorisation codes are never logged; request addresses
// carry them and are never shown (transport errors name scheme, host and path only).
//
// No widgets: the page hands in what its controls hold. Messages go through Prompts, requests
// through the given client (the data hub's by default), the signing state is uweb's.
class ShopAuthorisation
{
public:
    enum class Page {
        Container,  // "在线订购应用激活": the container's page, which shows the session key
        BackOffice, // "商家后台应用激活": the back office's page, which gives an authorisation code
    };

    explicit ShopAuthorisation(Settings &settings);
    ShopAuthorisation(Settings &settings, HttpClient &http);

    // How authorisation pages are opened (tests record instead); the desktop's browser by default.
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_openUrl = std::move(opener); }

    // The address of an authorisation page for an application key (percent-encoded).
    static QString pageAddress(Page page, const QString &appKey);
    // Opens the page; a key shorter than 6 characters opens nothing and says so. True when opened.
    bool openPage(Page page, const QString &appKey);

    // "激活参数" with the memo's text: an authorisation code (authcode true) or a pasted key.
    // Returns true when a session key was stored: the memo is then to be emptied. The clipboard
    // is emptied after an exchanged code, and after a pasted key when it still holds that key.
    // Then, when the key in force is longer than 50 characters, runs the API test.
    bool act(const QString &memoText, bool authcode);

    // The API test: the default delivery address with the current shop's key, secret and
    // session; stores the sender's district id when the address names one.
    void apply_api();
    // Fills the current shop's profile from its default delivery address and its shop id.
    // Changes nothing unless both replies are good.
    void fillProfile();

    // The current shop's application key and secret as stored (the secret empty when none is
    // stored or it cannot be opened this run).
    struct Credentials
    {
        QString appKey;
        QString appSecret;
    };
    Credentials credentials() const;
    // "参数保存": stores the key, and the secret only when the operator typed one (nothing
    // typed keeps the stored secret, also one that cannot be opened this run). False with a
    // message when there is no current shop. Throws SqlError, SecretStore::Error.
    bool saveCredentials(const QString &appKey, const std::optional<QString> &typedSecret);

    // The session key in force as the page shows it: masked.
    static QString sessionKeyShown();

private:
    bool exchangeAuthcode(const QString &authcode);
    bool storeSessionKey(const QString &key);
    bool haveShop();
    // A signed gateway call; false (the operator told) when it did not bring a whole reply.
    bool callGateway(const uweb::TopParams &params, QString &reply);
    // An error reply's code is shown and true returned.
    static bool errorReply(const QString &reply);

    Settings &m_settings;
    HttpClient &m_http;
    std::function<bool(const QUrl &)> m_openUrl;
};
