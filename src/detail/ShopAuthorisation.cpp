/*
 * Carries out the shop authorisation steps for the settings page: opening the authorisation pages,
 * storing a pasted or exchanged session key, and two signed gateway calls on the shop's default
 * delivery address. act stores a key and then runs apply_api whenever the key in force is long
 * enough. apply_api and fillProfile both go through callGateway and errorReply, which tell the
 * operator of a failure and end the step. Address elements map to profile columns through
 * addressColumns, and results are written with SellerProfiles::writeProfile for the current shop
 * only.
 */
#include "detail/ShopAuthorisation.h"

#include "core/Prompts.h"
#include "core/shell/BrowserLink.h"
#include "core/data/SqlRun.h"
#include "core/net/Endpoints.h"
#include "core/net/FailureReason.h"
#include "core/net/HttpClient.h"
#include "core/settings/SecretStore.h"
#include "core/settings/Settings.h"
#include "core/text/CommaText.h"
#include "core/data/Lookup.h"
#include "core/text/Reply.h"
#include "core/text/Text.h"
#include "detail/DetailLog.h"
#include "detail/SellerProfiles.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHash>
#include <QVariant>

#include <array>

namespace {
const QString remind = QStringLiteral("授权提醒");
const QString apiOk = QStringLiteral("API应用正常");
const QString apiFault = QStringLiteral("API应用异常");
const QString noAddress = QStringLiteral("API参数测试成功，貌似默认发货地址未设置？！");

// The default delivery address's elements and the profile columns they fill.
constexpr std::array<std::pair<const char *, const char *>, 9> addressColumns{{
    {"contact_name", "seller_name"},
    {"province", "seller_state"},
    {"city", "seller_city"},
    {"country", "seller_district"},
    {"addr", "seller_address"},
    {"mobile_phone", "seller_mobile"},
    {"zip_code", "seller_zip"},
    {"phone", "seller_phone"},
    {"seller_company", "seller_unit"},
}};

uweb::TopParams addressParams()
{
    return {{QStringLiteral("method"), QStringLiteral("taobao.logistics.address.search")},
            {QStringLiteral("rdef"), QStringLiteral("get_def")}};
}

// The first element of that name in the text, entities decoded; empty when there is none.
QString firstHit(const QString &tag, const QString &text)
{
    return uweb::xmldecode(uweb::getxmlList(tag, text).value(0));
}

// The default address of an address reply by element name; nothing when it holds none.
std::optional<QHash<QString, QString>> readAddress(const QString &reply)
{
    QString record = uweb::getxmlList(QStringLiteral("address_result"), reply).value(0);
    // A reply without an address_result element but with a contact_name is read whole as one bare
    // address record.
    if (record.isEmpty() && !uweb::getxmlList(QStringLiteral("contact_name"), reply).isEmpty())
        record = reply;
    if (record.isEmpty())
        return std::nullopt;
    QHash<QString, QString> address;
    for (const auto &[element, column] : addressColumns)
        address.insert(QLatin1String(element), firstHit(QLatin1String(element), record));
    return address;
}

void clearClipboardIf(const std::function<bool(const QString &)> &holds)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard && holds(clipboard->text()))
        clipboard->clear();
}
} // namespace

ShopAuthorisation::ShopAuthorisation(Settings &settings) : ShopAuthorisation(settings, hubHttp()) {}

ShopAuthorisation::ShopAuthorisation(Settings &settings, HttpClient &http)
    : m_settings(settings), m_http(http), m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

QString ShopAuthorisation::pageAddress(Page page, const QString &appKey)
{
    const QString base = page == Page::Container
                             ? Endpoints::topContainer() + QStringLiteral("/container?appkey=")
                             : Endpoints::topAuthorize() + QStringLiteral("/auth/authorize.htm?appkey=");
    // The key is percent-encoded, so a key holding & or spaces stays one query value.
    return base + uweb::urlencode(appKey, false);
}

bool ShopAuthorisation::openPage(Page page, const QString &appKey)
{
    // A key under 6 characters, an empty one included, opens nothing.
    if (appKey.size() < 6) {
        prompts().plain(QStringLiteral("缺少需要授权App_Key参数！"));
        return false;
    }
    return openInBrowser(m_openUrl, QUrl(pageAddress(page, appKey)), QStringLiteral("应用激活"));
}

bool ShopAuthorisation::haveShop()
{
    if (m_settings.currentShopId() != 0)
        return true;
    prompts().msgok(QStringLiteral("请先添加或选择用户！"), remind);
    return false;
}

bool ShopAuthorisation::act(const QString &memoText, bool authcode)
{
    const QString text = uweb::delphiTrim(memoText);
    // haveShop, with its message, runs only when the text qualifies: a code of any length is
    // tried, a pasted key only when longer than 50 characters.
    bool stored = false;
    // A pasted text of 50 characters or fewer is no key: nothing happens.
    if ((authcode || text.size() > 50) && haveShop()) {
        try {
            stored = authcode ? exchangeAuthcode(text) : storeSessionKey(text);
        } catch (const HttpError &e) {
            logFailure(lcDetail(), QStringLiteral("shop authorisation: code exchange:"), e);
            prompts().msgok(QStringLiteral("数据保存出现异常错误，请从新获取授权，生成SessionKey！"), remind);
        } catch (const std::exception &) {
            // The message may name the database or the key file, never the key.
            prompts().msgok(QStringLiteral("数据保存出现异常错误，请从新获取授权，生成SessionKey！"), remind);
        }
    }
    // The key must not stay where any program can read it.
    if (stored)
        clearClipboardIf([&](const QString &held) { return authcode || uweb::delphiTrim(held) == text; });
    // Runs even when nothing was stored this time, as long as an earlier key longer than 50
    // characters is in force.
    if (uweb::topsession.size() > 50)
        apply_api();
    return stored;
}

bool ShopAuthorisation::exchangeAuthcode(const QString &authcode)
{
    const QString reply = QString::fromUtf8(
        m_http.fetch(Endpoints::topContainer() + QStringLiteral("/container?authcode=") + uweb::urlencode(authcode, false)));
    const QStringList titles = uweb::getxmlList(QStringLiteral("title"), reply);
    // Any title element marks an HTML error page, whose first title is shown.
    if (!titles.isEmpty()) { // an error page
        prompts().msgok(QStringLiteral("错误：") + titles.first() + QStringLiteral("TOP_session未能提取成功，请稍后再试！"),
                        QStringLiteral("获取授权失败"));
        return false;
    }
    // The reply is split at each & and the top_session value is taken from the pieces.
    const QString session = uweb::commaValue(reply.split(QLatin1Char('&')), QStringLiteral("top_session"));
    if (session.size() > 50)
        return storeSessionKey(session);
    // Also an empty reply: the code is spent either way, the operator must fetch a new one.
    prompts().msgok(QStringLiteral("获取失败，请从新获取验证码，生成SessionKey！"), remind);
    return false;
}

bool ShopAuthorisation::storeSessionKey(const QString &key)
{
    // A failing store throws, and act catches it; true is returned only when it went through.
    m_settings.storeSessionKey(key);
    return true;
}

bool ShopAuthorisation::callGateway(const uweb::TopParams &params, QString &reply)
{
    QByteArray body;
    try {
        body = m_http.fetch(uweb::topurl(params));
    } catch (const HttpError &e) {
        QString method;
        // Only the method name goes to the log, so the signed address with its keys stays out of
        // it.
        for (const auto &[name, value] : params)
            if (name == QLatin1String("method"))
                method = value;
        logFailure(lcDetail(), QStringLiteral("shop authorisation: %1:").arg(method), e);
        prompts().msgok(QStringLiteral("错误：网络请求没有完成（") + failureReason(e) + QStringLiteral("），请稍后再试！"),
                        apiFault);
        return false;
    }
    // A refusal the gateway signals in the body is shown through replyRefusal before the XML is
    // checked for completeness.
    if (const QString problem = uweb::replyProblem(QByteArrayView(body)); !problem.isEmpty()) {
        prompts().msgok(uweb::replyRefusal(problem), apiFault);
        return false;
    }
    // A reply cut anywhere (a lost connection the length did not reveal, a spoiled body) is
    // not whole; only a whole reply is read.
    if (!uweb::wholeXml(body)) {
        prompts().msgok(QStringLiteral("错误：返回的数据不完整，请稍后再试！"), apiFault);
        return false;
    }
    reply = QString::fromUtf8(body);
    return true;
}

bool ShopAuthorisation::errorReply(const QString &reply)
{
    const QString code = uweb::getxml(QStringLiteral("code"), reply);
    if (code.isEmpty())
        return false;
    prompts().msgok(QStringLiteral("错误：") + code + QStringLiteral(" 请确认API参数设置正确！"), apiFault);
    return true;
}

void ShopAuthorisation::apply_api()
{
    // The current shop's keys are loaded first, so the call below is signed with them.
    m_settings.loadGatewayKeys();
    QString reply;
    if (!callGateway(addressParams(), reply))
        return;
    if (errorReply(reply)) {
        uweb::topappkey.clear(); // until the key is loaded again
        return;
    }
    const auto address = readAddress(reply);
    // A missing address gives an empty district, which skips the lookup and ends in the noAddress
    // message.
    const QString district = address ? address->value(QStringLiteral("country")) : QString();
    // An empty district would match every district of the city.
    QString areaId;
    if (!district.isEmpty())
        areaId = uweb::getvalue(
            QStringLiteral("select area_id from areacn where area_name like ? and parent_name like ?"),
            {QLatin1Char('%') + district + QLatin1Char('%'),
             QLatin1Char('%') + address->value(QStringLiteral("city")) + QLatin1Char('%')});
    const int shop = m_settings.currentShopId();
    // An area id of 3 characters or fewer, an empty result included, or no current shop stores
    // nothing and ends in the noAddress message, though the call itself succeeded.
    if (areaId.size() > 3 && shop != 0) {
        SellerProfiles::writeProfile(shop, {{QStringLiteral("area_id"), areaId}});
        prompts().msgok(QStringLiteral("API参数测试成功，环境参数均能正常使用！"), apiOk);
    } else {
        prompts().msgok(noAddress, apiOk);
    }
}

void ShopAuthorisation::fillProfile()
{
    QString reply;
    // A failed call or an error code ends the step here; the operator has already been told.
    if (!callGateway(addressParams(), reply) || errorReply(reply))
        return;
    const auto address = readAddress(reply);
    if (!address) { // nothing to fill in: the profile stays as it is
        prompts().msgok(noAddress, apiOk);
        return;
    }
    QString shopReply;
    // The second call asks for only the sid of the shop with the current nick.
    if (!callGateway({{QStringLiteral("method"), QStringLiteral("taobao.shop.get")},
                      {QStringLiteral("fields"), QStringLiteral("sid")},
                      {QStringLiteral("nick"), m_settings.currentNick()}},
                     shopReply)
        || errorReply(shopReply))
        return;

    QVariantMap values;
    // All nine columns are filled, an element absent from the reply with an empty string.
    for (const auto &[element, column] : addressColumns)
        values.insert(QLatin1String(column), address->value(QLatin1String(element)));
    const QString sid = firstHit(QStringLiteral("sid"), shopReply);
    // Without a sid no seller_web value is written.
    if (!sid.isEmpty())
        values.insert(QStringLiteral("seller_web"), QStringLiteral("shop") + sid + Endpoints::shopDomain());
    // With no current shop both replies are read but nothing is written.
    if (const int shop = m_settings.currentShopId())
        SellerProfiles::writeProfile(shop, values);
}

ShopAuthorisation::Credentials ShopAuthorisation::credentials() const
{
    const int shop = m_settings.currentShopId();
    if (shop == 0)
        return {};
    QSqlQuery q = sqlRun(QStringLiteral("select app_key from sellerini where id=?"), {shop});
    const QString key = q.next() ? q.value(0).toString() : QString();
    return {key, m_settings.appSecret(shop)};
}

bool ShopAuthorisation::saveCredentials(const QString &appKey, const std::optional<QString> &typedSecret)
{
    if (!haveShop())
        return false;
    const int shop = m_settings.currentShopId();
    // An empty typed string is still passed on as a secret; only nullopt keeps the stored one.
    if (typedSecret)
        m_settings.storeAppCredentials(shop, appKey, *typedSecret);
    else
        m_settings.storeAppKey(shop, appKey);
    return true;
}

// Only the masked form of the global session key is returned, never the key itself.
QString ShopAuthorisation::sessionKeyShown() { return SecretStore::masked(uweb::topsession); }
