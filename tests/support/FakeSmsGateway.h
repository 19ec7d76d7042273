#pragma once

#include "support/CallFaults.h"
#include "support/LoopbackHttpServer.h"

#include <QStringList>

#include <memory>

// A stand-in for the SMS gateway on a loopback server: form posts to "/http/SendSms" and
// "/http/GetBalance". It reads the body itself and checks the field order, the account and
// the MD5 digest of its password (lower-case hex of the GBK bytes), and answers as the
// gateway does:
//   <?xml version="1.0" encoding="utf-8"?><result><response>1</response><smsID>…</smsID></result>
//   <?xml version="1.0" encoding="utf-8"?><result><response>1</response><sms>120</sms></result>
//   <?xml version="1.0" encoding="utf-8"?><result><response>-8</response></result>
// Codes of its own checks: -1 unknown account or wrong digest, -2 balance below the numbers
// of the send, -3 account disabled, -8 a field missing, out of order or malformed, more than
// 100 numbers, -9 a banned word in the text, -10 the account's daily limit passed. Any code
// (-4 too) can be scripted on single calls with codeReply().
//
//   LoopbackHttpServer server;
//   FakeSmsGateway sms(server);
//   sms.addAccount("shop01", "secret");
//   Endpoints::set(Endpoints::SmsGateway, sms.url());
//   sms.injectFault(FakeSmsGateway::sendPath, LoopbackReply::Fault::DropAfter);
//   ... then sms.count(phone, text) against sms.attempts(FakeSmsGateway::sendPath)
class FakeSmsGateway
{
public:
    static const QString sendPath;    // "/http/SendSms"
    static const QString balancePath; // "/http/GetBalance"

    // One accepted send.
    struct Message
    {
        QString account;
        QStringList phones;
        QString content; // decoded from the form's UTF-8
        QString sendTime;
        int sequence = 0; // from 1, in the order of acceptance
        QString smsID;
    };

    // Routes both paths on the server (POST only); the server must outlive the gateway's use.
    explicit FakeSmsGateway(LoopbackHttpServer &server);
    ~FakeSmsGateway();

    QString url() const; // the address to put into Endpoints::SmsGateway

    // An account the gateway knows, with its balance of messages.
    void addAccount(const QString &account, const QString &password, int balance = 120);
    void setDisabled(const QString &account, bool disabled);
    // Messages (numbers sent to) the account may have accepted over the fake's life; 0: no limit.
    void setDailyLimit(const QString &account, int messages);
    int balance(const QString &account) const;
    void banWord(const QString &word);

    QList<Message> messages() const; // accepted sends, in order
    // Accepted sends of this text that went to this number.
    int count(const QString &phone, const QString &content) const;

    // --- faults on single calls, by path (see LoopbackHttpServer::injectFault) ---
    //   Status500, StallBefore, DropBefore   nothing recorded
    //   ReplyLost, DropAfter, CutBody,       the send recorded, then its reply held back,
    //   Malformed                            dropped or spoiled
    //   codeReply(-4)                        that code answered, nothing recorded
    void injectFault(const QString &path, const CallFault &fault, int count = 1,
                     const QMap<QString, QString> &match = {});
    void injectFaultAt(const QString &path, int arrival, const CallFault &fault);
    int attempts(const QString &path) const; // every arrival, faults included
    static CallFault codeReply(int code);
    // The next `count` accepted sends are recorded and answered with a response that is not a
    // number.
    void answerUnreadable(int count = 1);

    static QByteArray sendReply(const QString &smsID);
    static QByteArray balanceReply(int messages);
    static QByteArray codeReplyBody(int code);

    struct State;

private:
    LoopbackHttpServer &m_server;
    std::shared_ptr<State> s;
};
