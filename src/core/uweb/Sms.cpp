/*
 * Talks to the SMS gateway through one proxy-free HttpClient with a short read time-out.
 * smssendResult checks its inputs in a fixed order and builds the form body. It posts the body on
 * a fresh connection and sorts the result into not sent, no connection, unknown or replied;
 * smssend keeps only the reply body. smsbalance posts just the account fields, and smserr maps
 * gateway codes to messages.
 */
#include "core/uweb/Sms.h"

#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/text/Reply.h"
#include "core/text/Text.h"
#include "core/uweb/Top.h"

#include <QRegularExpression>

#include <exception>

namespace uweb {

namespace {
constexpr int smsReadTimeoutMs = 1000;

// The account travels in the body like the other fields: encoded, so that no text typed into
// it can add a field. Plain account names (letters, digits, "-", ".", "_") keep their bytes.
QByteArray accountField(const QString &account) { return urlencode(account.toUtf8(), true).toLatin1(); }

// The gateway gets only the lower-case hex MD5 of the password's GBK bytes, through the text form
// of md5string.
QByteArray passwordDigest(const QString &password) { return md5string(password).toLatin1(); }

// Phone and send time go into the body unencoded, so only texts that cannot carry a "&" or
// "=" pass: 1 to 100 mobile numbers joined by ",", and an empty or 14-digit time.
bool phoneAllowed(const QString &phone)
{
    // The first number plus up to 99 repeats gives the cap of 100; only digits and commas can
    // pass.
    static const QRegularExpression numbers(QStringLiteral("^1[0-9]{10}(,1[0-9]{10}){0,99}$"));
    return numbers.match(phone).hasMatch();
}

bool sendTimeAllowed(const QString &sendTime)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{14}$"));
    return sendTime.isEmpty() || digits.match(sendTime).hasMatch();
}

bool wholeNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,9}$"));
    // At most nine digits, so response.toInt() in accepted() always fits an int.
    return number.match(text).hasMatch();
}

QString gatewayUrl(const char *path) { return Endpoints::smsGateway() + QLatin1String(path); }
} // namespace

HttpClient &smsHttp()
{
    static HttpClient client(smsReadTimeoutMs, HttpLimits::smsReply);
    // The static initializer turns the proxy off once, on the first call.
    [[maybe_unused]] static const bool direct = (client.setUseProxy(false), true);
    return client;
}

SmsSendResult smssendResult(const QString &account, const QString &password, const QString &phone,
                            const QString &content, const QString &sendTime)
{
    SmsSendResult result;
    // The length check below applies to the encoded text: one ASCII letter is 1 character and is
    // refused, while one CJK character encodes to nine characters and passes.
    const QString text = urlencode(delphiTrim(content).toUtf8(), true);
    // Only the first failing field is recorded, in this order.
    if (account.size() < 3)
        result.refused = SmsSendResult::Account;
    else if (password.size() < 3)
        result.refused = SmsSendResult::Password;
    else if (!phoneAllowed(phone))
        result.refused = SmsSendResult::Phone;
    else if (text.size() < 2)
        result.refused = SmsSendResult::Content;
    else if (!sendTimeAllowed(sendTime))
        result.refused = SmsSendResult::SendTime;
    if (result.refused != SmsSendResult::None)
        return result;

    // After validation, phone and sendTime are plain ASCII, so toLatin1 keeps them intact; the
    // text is already encoded.
    const QByteArray body = "Account=" + accountField(account) + "&Password=" + passwordDigest(password)
                            + "&Phone=" + phone.toLatin1() + "&SendTime=" + sendTime.toLatin1()
                            + "&Content=" + text.toLatin1();
    HttpResponse reply;
    try {
        // A reused connection that turns out dead would make libcurl send the text again.
        reply = smsHttp().postFresh(gatewayUrl("/http/SendSms"), body);
    } catch (const HttpError &e) {
        // A transport error after the request went out cannot rule out delivery, so it becomes
        // Unknown rather than NoConnection.
        result.outcome = e.requestSent() ? SmsSendResult::Unknown : SmsSendResult::NoConnection;
        result.error = e.message();
        return result;
    } catch (const std::exception &) {
        result.outcome = SmsSendResult::NoConnection;
        result.error = QStringLiteral("短信请求未能发出");
        return result;
    }

    // From here on the request has left, so any reply that is not recognised stays Unknown.
    result.outcome = SmsSendResult::Unknown;
    if (!reply.ok()) {
        result.error = QStringLiteral("短信平台返回 HTTP %1").arg(reply.status);
        return result;
    }
    result.reply = QString::fromUtf8(reply.body);
    // A reply that the shared checker flags keeps the outcome Unknown, with replyRefusal's wording
    // as the error; result.reply still holds the body.
    if (const QString problem = replyProblem(QByteArrayView(reply.body)); !problem.isEmpty()) {
        result.error = replyRefusal(problem);
        return result;
    }
    try {
        const QString response = delphiTrim(getxml(QStringLiteral("response"), result.reply));
        // Replied needs a whole XML document and a whole-number response. A getxml exception falls
        // through to the unrecognised case.
        if (wholeXml(reply.body) && wholeNumber(response)) {
            result.outcome = SmsSendResult::Replied;
            result.response = response;
            result.smsID = getxml(QStringLiteral("smsID"), result.reply);
            return result;
        }
    } catch (const std::exception &) {
    }
    result.error = QStringLiteral("短信平台的回复无法识别");
    return result;
}

QString smssend(const QString &account, const QString &password, const QString &phone, const QString &content,
                const QString &sendTime)
{
    return smssendResult(account, password, phone, content, sendTime).reply;
}

QString smsbalance(const QString &account, const QString &password)
{
    QString result;
    // Two characters are enough here, one fewer than a send needs.
    if (account.size() < 2 || password.size() < 2)
        return result;
    const QByteArray body = "Account=" + accountField(account) + "&Password=" + passwordDigest(password);
    try {
        // Unlike a send, this uses post rather than postFresh. Any failure or non-2xx reply leaves
        // the result empty.
        const HttpResponse reply = smsHttp().post(gatewayUrl("/http/GetBalance"), body);
        if (reply.ok())
            result = QString::fromUtf8(reply.body);
    } catch (const std::exception &) {
    }
    return result;
}

QString smserr(const QString &code)
{
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("-1"), QStringLiteral("帐号不存在，请检查用户名或者密码是否正确")},
        {QStringLiteral("-2"), QStringLiteral("账户余额不足")},
        {QStringLiteral("-3"), QStringLiteral("此帐号被禁用")},
        {QStringLiteral("-4"), QStringLiteral("ip鉴权失败（需要ip校验的场合）")},
        {QStringLiteral("-8"), QStringLiteral("缺少请求参数或参数不正确（请检查用户名，密码，下发号码，下发内容是否为空，"
                                              "或者下发号码数量是否大于100个）")},
        {QStringLiteral("-9"), QStringLiteral("内容不合法（含有非法内容，请检查下发内容）")},
        {QStringLiteral("-10"), QStringLiteral("账户当日发送短信量已经超过允许的每日最大发送量（账户被限制每日发送短信数量的"
                                               "情况有用）")},
    };
    // The match is on the exact text, so " -1" or "-5" falls through to the default message.
    for (const auto &row : table)
        if (row.first == code)
            return row.second;
    return QStringLiteral("网络连接超时");
}

} // namespace uweb
