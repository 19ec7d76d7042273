/*
 * Fakes the SMS gateway's two form endpoints over one State, shared by the routes and the test
 * setters and guarded by one mutex. The constructor routes each path to a lambda that holds a
 * shared_ptr to State, so the handlers keep State alive after the FakeSmsGateway itself is gone. A
 * send passes its checks in a fixed order: form and field order, account and digest, numbers, time
 * and text, banned words, balance, then daily limit. Only after every check passes does it charge
 * the account and record a Message. Each failing check answers with its code in the gateway's XML,
 * and balance requests go through the same form and account checks.
 */
#include "support/FakeSmsGateway.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringEncoder>

const QString FakeSmsGateway::sendPath = QStringLiteral("/http/SendSms");
const QString FakeSmsGateway::balancePath = QStringLiteral("/http/GetBalance");

namespace {
const QByteArray xmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// The gateway's own digest of a password it knows, computed here and not by the client's code.
QByteArray digestOf(const QString &password)
{
    // The password is encoded as GBK before hashing, so a non-ASCII password gives a different
    // digest than its UTF-8 bytes would. toHex yields lower-case hex, which authenticate compares
    // byte for byte with the posted Password field.
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(password);
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

using Fields = QList<QPair<QByteArray, QByteArray>>;

// The form's fields when their names are exactly `names` in that order.
bool fieldsInOrder(const Fields &fields, const QList<QByteArray> &names)
{
    // A different count fails at once, so an extra or missing field is refused before any name is
    // compared; a balance body with a third field fails here.
    if (fields.size() != names.size())
        return false;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (fields.at(i).first != names.at(i))
            return false;
    return true;
}
} // namespace

// Reached from the server's threads through the routes and from the test through the setters, so
// accounts, banned, messages and unreadable are only touched with mutex held.
struct FakeSmsGateway::State
{
    struct Account
    {
        QByteArray digest;
        int balance = 0;
        bool disabled = false;
        // 0 means no limit. sentToday counts numbers, not sends, and nothing here resets it.
        int dailyLimit = 0;
        int sentToday = 0;
    };

    mutable QMutex mutex;
    // Keyed by account name. setDisabled and setDailyLimit use operator[], so they create an entry
    // for an account not yet added.
    QHash<QString, Account> accounts;
    QStringList banned;
    QList<Message> messages;
    // How many of the next accepted sends get the non-numeric reply; set by answerUnreadable,
    // counted down in send.
    int unreadable = 0;

    // The account's code after the body's first two fields, or 0 when it may go on.
    int authenticate(const Fields &fields, Account **account)
    {
        // The caller holds the mutex and has checked the field order, so fields 0 and 1 are
        // Account and Password. Disabled is checked only after the digest matches, so a wrong
        // password on a disabled account still gives -1.
        const auto it = accounts.find(QString::fromUtf8(fields.at(0).second));
        if (it == accounts.end() || fields.at(1).second != it->digest)
            return -1;
        if (it->disabled)
            return -3;
        *account = &it.value();
        return 0;
    }

    static bool isForm(const LoopbackRequest &req)
    {
        return req.header("Content-Type").startsWith("application/x-www-form-urlencoded");
    }

    LoopbackReply send(const LoopbackRequest &req)
    {
        static const QRegularExpression mobile(QStringLiteral("^[0-9]{11}$"));
        static const QRegularExpression time(QStringLiteral("^([0-9]{14})?$"));
        const Fields fields = LoopbackRequest::formPairs(req.body);
        // Content-Type and field order are checked before the mutex is taken, so a malformed post
        // never blocks the others.
        if (!isForm(req)
            || !fieldsInOrder(fields, {"Account", "Password", "Phone", "SendTime", "Content"}))
            return LoopbackReply::xml(codeReplyBody(-8));

        QMutexLocker lock(&mutex);
        Account *account = nullptr;
        if (const int code = authenticate(fields, &account))
            return LoopbackReply::xml(codeReplyBody(code));
        // Numbers are split on commas. A stray comma leaves an empty entry, which fails the
        // eleven-digit pattern and gives -8.
        const QStringList phones = QString::fromUtf8(fields.at(2).second).split(QLatin1Char(','));
        const QString sendTime = QString::fromUtf8(fields.at(3).second);
        const QString content = QString::fromUtf8(fields.at(4).second);
        // At most 100 numbers per send; 101 gives -8 even when each of them is valid.
        bool numbersOk = phones.size() <= 100;
        for (const QString &phone : phones)
            numbersOk = numbersOk && mobile.match(phone).hasMatch();
        if (!numbersOk || content.isEmpty() || !time.match(sendTime).hasMatch())
            return LoopbackReply::xml(codeReplyBody(-8));
        // Banned words are matched as case-sensitive substrings, in the order they were added.
        for (const QString &word : std::as_const(banned))
            if (content.contains(word))
                return LoopbackReply::xml(codeReplyBody(-9));
        // The balance is charged per number: a send to 3 numbers with a balance of 2 gets -2, and
        // nothing is charged.
        if (account->balance < phones.size())
            return LoopbackReply::xml(codeReplyBody(-2));
        // Example: limit 5, sentToday 4, a send to two numbers: 4 + 2 = 6 > 5, so -10.
        if (account->dailyLimit > 0 && account->sentToday + phones.size() > account->dailyLimit)
            return LoopbackReply::xml(codeReplyBody(-10));

        // The account changes only here, after every check has passed, so a refused send leaves
        // balance and sentToday untouched.
        account->balance -= int(phones.size());
        account->sentToday += int(phones.size());
        Message m;
        m.account = QString::fromUtf8(fields.at(0).second);
        m.phones = phones;
        m.content = content;
        m.sendTime = sendTime;
        m.sequence = int(messages.size()) + 1;
        // The sequence comes from the count of accepted sends; the 7th gives "SMS000007".
        m.smsID = QStringLiteral("SMS%1").arg(m.sequence, 6, 10, QLatin1Char('0'));
        messages.append(m);
        // The send is already charged and recorded; only its reply carries "OK" where a number is
        // expected.
        if (unreadable > 0) {
            --unreadable;
            return LoopbackReply::xml(xmlHead + "<result><response>OK</response><smsID>" + m.smsID.toLatin1()
                                      + "</smsID></result>");
        }
        return LoopbackReply::xml(sendReply(m.smsID));
    }

    LoopbackReply balance(const LoopbackRequest &req)
    {
        const Fields fields = LoopbackRequest::formPairs(req.body);
        if (!isForm(req) || !fieldsInOrder(fields, {"Account", "Password"}))
            return LoopbackReply::xml(codeReplyBody(-8));
        QMutexLocker lock(&mutex);
        Account *account = nullptr;
        if (const int code = authenticate(fields, &account))
            return LoopbackReply::xml(codeReplyBody(code));
        return LoopbackReply::xml(balanceReply(account->balance));
    }
};

FakeSmsGateway::FakeSmsGateway(LoopbackHttpServer &server) : m_server(server), s(std::make_shared<State>())
{
    const std::shared_ptr<State> state = s;
    server.route(sendPath, [state](const LoopbackRequest &req) { return state->send(req); }, "POST");
    server.route(balancePath, [state](const LoopbackRequest &req) { return state->balance(req); }, "POST");
}

FakeSmsGateway::~FakeSmsGateway() = default;

QString FakeSmsGateway::url() const { return m_server.baseUrl(); }

void FakeSmsGateway::addAccount(const QString &account, const QString &password, int balance)
{
    QMutexLocker lock(&s->mutex);
    // For an existing account only the digest and balance are replaced; disabled, dailyLimit and
    // sentToday are kept.
    State::Account &a = s->accounts[account];
    a.digest = digestOf(password);
    a.balance = balance;
}

void FakeSmsGateway::setDisabled(const QString &account, bool disabled)
{
    QMutexLocker lock(&s->mutex);
    s->accounts[account].disabled = disabled;
}

void FakeSmsGateway::setDailyLimit(const QString &account, int messages)
{
    QMutexLocker lock(&s->mutex);
    s->accounts[account].dailyLimit = messages;
}

int FakeSmsGateway::balance(const QString &account) const
{
    QMutexLocker lock(&s->mutex);
    // value() of an unknown account returns a default Account, so its balance reads 0.
    return s->accounts.value(account).balance;
}

void FakeSmsGateway::banWord(const QString &word)
{
    QMutexLocker lock(&s->mutex);
    s->banned.append(word);
}

QList<FakeSmsGateway::Message> FakeSmsGateway::messages() const
{
    QMutexLocker lock(&s->mutex);
    return s->messages;
}

int FakeSmsGateway::count(const QString &phone, const QString &content) const
{
    QMutexLocker lock(&s->mutex);
    int n = 0;
    // Sums the occurrences of the number across every send whose text is exactly this one, so a
    // number listed twice in one send counts twice.
    for (const Message &m : std::as_const(s->messages))
        if (m.content == content)
            n += int(m.phones.count(phone));
    return n;
}

void FakeSmsGateway::injectFault(const QString &path, const CallFault &fault, int count,
                                 const QMap<QString, QString> &match)
{
    // The fault is handed to the server, which meets it by path around the route; State's records
    // see only the calls that reach send or balance.
    m_server.injectFault(path, fault, count, match);
}

void FakeSmsGateway::injectFaultAt(const QString &path, int arrival, const CallFault &fault)
{
    m_server.injectFaultAt(path, arrival, fault);
}

int FakeSmsGateway::attempts(const QString &path) const { return m_server.attempts(path); }

// The body is answered in place of the handler, so nothing is charged or recorded.
CallFault FakeSmsGateway::codeReply(int code) { return CallFault::answering(codeReplyBody(code)); }

void FakeSmsGateway::answerUnreadable(int count)
{
    QMutexLocker lock(&s->mutex);
    // Replaces any count still pending instead of adding to it.
    s->unreadable = count;
}

QByteArray FakeSmsGateway::sendReply(const QString &smsID)
{
    return xmlHead + "<result><response>1</response><smsID>" + smsID.toUtf8() + "</smsID></result>";
}

QByteArray FakeSmsGateway::balanceReply(int messages)
{
    return xmlHead + "<result><response>1</response><sms>" + QByteArray::number(messages) + "</sms></result>";
}

QByteArray FakeSmsGateway::codeReplyBody(int code)
{
    return xmlHead + "<result><response>" + QByteArray::number(code) + "</response></result>";
}
