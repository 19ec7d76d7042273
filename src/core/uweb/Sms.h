#pragma once

#include <QString>

class HttpClient;

// The SMS gateway client: form posts to the gateway (Endpoints::smsGateway()) with the
// account, the MD5 digest of the password and, for a send, the numbers and the text. The
// password itself never leaves this unit, and neither it nor a request body is logged.
// GUI thread only.
namespace uweb {

// The gateway's own client: form posts, read time-out 1000 ms, cookies kept, no proxy.
HttpClient &smsHttp();

// What became of one send, told apart so that a message is never texted twice: only a
// NotSent or NoConnection send may go out again; an Unknown one may have reached the phone.
struct SmsSendResult
{
    enum Outcome {
        NotSent,      // refused here before any request (see `refused`)
        NoConnection, // the request never left (no connection to the gateway)
        Unknown,      // the request left and no readable reply came back: it may have been sent
        Replied,      // the gateway answered: `response` > 0 accepted, else an smserr() code
    };
    // Which input kept a NotSent send back: too short, or not what the gateway may be given.
    enum Field { None, Account, Password, Phone, Content, SendTime };

    Outcome outcome = NotSent;
    Field refused = None;
    QString reply;    // the reply body of a 2xx answer (also an unreadable one), else empty
    QString response; // Replied: the status code, a whole number
    QString smsID;    // Replied: the gateway's id of the job (empty on a refusal)
    QString error;    // NoConnection, Unknown: why, in words (no secrets, no body)

    bool accepted() const { return outcome == Replied && response.toInt() > 0; }
};

// Sends one job: the text trimmed and sent as percent-encoded UTF-8; phone one 11-digit
// number starting with 1, or up to 100 joined by ","; sendTime empty (at once) or 14 digits
// "yyyyMMddHHmmss". Sent only when account and password have 3 characters or more and the
// encoded text 2 or more. Each send goes on a fresh connection. Never throws.
SmsSendResult smssendResult(const QString &account, const QString &password, const QString &phone,
                            const QString &content, const QString &sendTime);
// The same send, giving only the reply body: empty when nothing was sent or no 2xx reply
// came back.
QString smssend(const QString &account, const QString &password, const QString &phone, const QString &content,
                const QString &sendTime);
// The balance reply (<sms> the messages left, or <response> an error code); empty when the
// account or password is shorter than 2 characters or the request failed. Never throws.
QString smsbalance(const QString &account, const QString &password);
// The message of a gateway code, compared as exact text; any other text reads "网络连接超时".
QString smserr(const QString &code);

} // namespace uweb
