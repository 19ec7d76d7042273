/*
 * Fakes the marketplace's REST router at "/router/rest". Each request first meets CallFaults,
 * keyed by its method name, which may answer in the handler's place or spoil the handler's reply.
 * serve() then checks the protocol parameters in a fixed order, counting each refusal in rejected
 * and answering with the gateway's error XML. A request that passes is recorded as a Call and
 * handed to the method's handler. The constructor registers the two shipping methods and the
 * full-info method over one trade-status table, where a shipment confirmation sets the status at
 * once or, under a Late fault, lands at a later clock time and is applied at the next read.
 */
#include "support/FakeTopGateway.h"

#include "core/Clock.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {
// Parameters sorted by name, names and non-empty values concatenated between the secret.
QByteArray expectedSign(QList<QPair<QByteArray, QByteArray>> params, const QByteArray &secret)
{
    // Example: app_key=K, method=m, v=2.0 and sign=X sign "secret" + "app_keyK" + "methodm" +
    // "v2.0" + "secret". sign and empty values are left out, and the MD5 is compared in upper-case
    // hex.
    std::sort(params.begin(), params.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray text = secret;
    for (const auto &p : params)
        if (p.first != "sign" && !p.second.isEmpty())
            text += p.first + p.second;
    text += secret;
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper();
}
} // namespace

struct FakeTopGateway::State
{
    // mutable so that const readers such as calls() and tradeStatus() can lock it.
    mutable QMutex mutex;
    QString appKey, secret, session;
    int timestampWindow = defaultTimestampWindow; // seconds; 0: any age
    // When non-empty, only these sessions are accepted and each call is tagged with its shop; when
    // empty, session alone decides.
    QHash<QString, QString> shopBySession; // session key -> shop nick
    CallFaults faults;                     // locks itself
    struct Method
    {
        Handler handler;
        bool needsSession = true;
    };
    QHash<QString, Method> methods;
    QList<Call> calls;
    int rejected = 0;
    QList<Shipment> shipments;
    QHash<QString, QByteArray> shipReplies;
    QHash<QString, QString> shipSuccess;
    QHash<QString, QString> tradeStatus;
    QHash<QString, QDateTime> landsAt; // confirmations applied late, by tid
    // -1 means a successful confirmation changes the status at once.
    int callLate = -1; // the fault of the call being served applies it this late (server thread only)

    static QString waiting() { return QStringLiteral("WAIT_SELLER_SEND_GOODS"); }
    static QString shipped() { return QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"); }
    // Under the mutex. A late confirmation whose time has come has landed.
    QString statusOf(const QString &tid)
    {
        // A due late confirmation is applied on read, so the status flips at the first read after
        // its time. A tid never set reads as waiting.
        const auto late = landsAt.constFind(tid);
        if (late != landsAt.constEnd() && *late <= clockNow()) {
            landsAt.erase(late);
            tradeStatus.insert(tid, shipped());
        }
        return tradeStatus.value(tid, waiting());
    }

    QByteArray fullinfo(const Call &call)
    {
        const QString tid = call.value(QStringLiteral("tid"));
        // Answered by the handler, so it is not counted in rejected, although the call is already
        // recorded.
        if (tid.isEmpty())
            return errorResponse(40, QStringLiteral("Missing Required Arguments"),
                                 QStringLiteral("client-error:Missing required arguments:tid"));
        QMutexLocker lock(&mutex);
        return response(call.method, QStringLiteral("<trade>") + element(QStringLiteral("status"), statusOf(tid))
                                         + QStringLiteral("</trade>"));
    }

    QByteArray reject(int code, const QString &msg, const QString &subMsg = {})
    {
        QMutexLocker lock(&mutex);
        // Counts only the protocol refusals in serve, not errors answered by handlers.
        ++rejected;
        return errorResponse(code, msg, subMsg);
    }

    LoopbackReply route(const LoopbackRequest &req)
    {
        // The gateway reads the query itself (the bytes as sent are signed), not params().
        const auto raw = LoopbackRequest::formPairs(req.query);
        // Duplicate names keep their last value here, while the signature is checked over every
        // pair in raw.
        QMap<QString, QString> params;
        for (const auto &p : raw)
            params.insert(QString::fromUtf8(p.first), QString::fromUtf8(p.second));
        // The fault is looked up before any check, so it also fires on requests that would be
        // refused.
        const CallFault fault = faults.arrive(params.value(QStringLiteral("method")), params);
        if (!fault.runsHandler())
            return fault.instead();
        // Set around serve so that ship, running on this thread, sees the fault's lateSeconds;
        // reset so the next call applies at once.
        callLate = fault.lateSeconds;
        const QByteArray body = serve(raw, params);
        callLate = -1;
        return fault.applyTo(LoopbackReply::xml(body));
    }

    QByteArray serve(const QList<QPair<QByteArray, QByteArray>> &raw, const QMap<QString, QString> &params)
    {
        // Copied under the lock, then checked without it, because reject() takes the same
        // non-recursive mutex.
        QString key, sec, wantSession;
        QHash<QString, QString> shops;
        Method method;
        int window = 0;
        {
            QMutexLocker lock(&mutex);
            key = appKey;
            sec = secret;
            wantSession = session;
            window = timestampWindow;
            shops = shopBySession;
            method = methods.value(params.value(QStringLiteral("method")));
        }
        static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
        // The checks run in this order, and the first failure answers: a request with both a wrong
        // app key and a bad signature gets 29.
        if (!params.contains(QStringLiteral("method")))
            return reject(21, QStringLiteral("Missing Method"));
        if (!params.contains(QStringLiteral("app_key")) || params.value(QStringLiteral("app_key")).isEmpty())
            return reject(28, QStringLiteral("Missing App Key"));
        if (params.value(QStringLiteral("app_key")) != key)
            return reject(29, QStringLiteral("Invalid App Key"));
        if (!params.contains(QStringLiteral("sign")))
            return reject(24, QStringLiteral("Missing Signature"));
        if (!params.contains(QStringLiteral("timestamp")))
            return reject(30, QStringLiteral("Missing Timestamp"));
        if (!stamp.match(params.value(QStringLiteral("timestamp"))).hasMatch())
            return reject(31, QStringLiteral("Invalid Timestamp"));
        // The request's age on arrival, by the clock the program signs with.
        const QDateTime signedAt =
            QDateTime::fromString(params.value(QStringLiteral("timestamp")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Example: window 300, signed at 10:00:00, clock at 10:05:01: 301000 ms > 300000, so 31. A
        // timestamp ahead of the clock has a negative age and passes.
        if (window > 0 && (!signedAt.isValid() || signedAt.msecsTo(clockNow()) > qint64(window) * 1000))
            return reject(31, QStringLiteral("Invalid Timestamp"),
                          QStringLiteral("isv.invalid-timestamp:timestamp is out of the allowed window"));
        if (!params.contains(QStringLiteral("v")))
            return reject(32, QStringLiteral("Missing Version"));
        if (params.value(QStringLiteral("v")) != QLatin1String("2.0"))
            return reject(33, QStringLiteral("Invalid Version"));
        if (params.value(QStringLiteral("format")) != QLatin1String("xml"))
            return reject(23, QStringLiteral("Invalid Format"));
        if (params.value(QStringLiteral("sign_method")) != QLatin1String("md5"))
            return reject(25, QStringLiteral("Invalid Signature"), QStringLiteral("unsupported sign_method"));
        // The signature is compared exactly, so a lower-case hex signature is refused.
        if (params.value(QStringLiteral("sign")).toLatin1() != expectedSign(raw, sec.toUtf8()))
            return reject(25, QStringLiteral("Invalid Signature"));
        // The method is looked up only after the signature, so a badly signed call to an unknown
        // method gets 25, not 22.
        if (!method.handler)
            return reject(22, QStringLiteral("Invalid Method"));
        QString shop;
        if (method.needsSession) {
            const QString got = params.value(QStringLiteral("session"));
            if (got.isEmpty())
                return reject(26, QStringLiteral("Missing Session"));
            // With shops registered, the session must be one of theirs. Otherwise it must equal
            // session when one was set, and any non-empty session passes when none was; the shop
            // is then empty.
            if (!shops.isEmpty() ? !shops.contains(got) : !wantSession.isEmpty() && got != wantSession)
                return reject(27, QStringLiteral("Invalid Session"));
            shop = shops.value(got);
        }
        Call call{params.value(QStringLiteral("method")), params, shop};
        {
            QMutexLocker lock(&mutex);
            // Only calls that passed every check are recorded.
            calls.append(call);
        }
        return method.handler(call);
    }

    QByteArray ship(const Call &call)
    {
        // A missing field is answered before the shipment is recorded.
        for (const char *name : {"company_code", "out_sid", "tid"})
            if (call.value(QLatin1String(name)).isEmpty())
                return errorResponse(40, QStringLiteral("Missing Required Arguments"),
                                     QStringLiteral("client-error:Missing required arguments:") + QLatin1String(name));
        const QString tid = call.value(QStringLiteral("tid"));
        QMutexLocker lock(&mutex);
        // Every call with the three fields is recorded, even when it then fails; the last member
        // is true for the online method.
        shipments.append({tid, call.value(QStringLiteral("out_sid")), call.value(QStringLiteral("company_code")),
                          call.method == QLatin1String("taobao.logistics.online.send")});
        // A scripted reply wins over everything else and changes no status.
        const QByteArray scripted = shipReplies.value(tid);
        if (!scripted.isEmpty())
            return scripted;
        QString success;
        // While an earlier confirmation is pending, the status still reads waiting, yet this one
        // fails as if the order were already shipped.
        if (landsAt.contains(tid)) {
            // An earlier confirmation is still being applied: it lands first, this one fails.
            return errorResponse(15, QStringLiteral("Remote service error"),
                                 QStringLiteral("isv.logistics-send-error:trade status is ") + shipped());
        } else if (shipSuccess.contains(tid)) {
            // A scripted is_success skips the status check; only "true" goes on to change the
            // status.
            success = shipSuccess.value(tid);
        } else if (statusOf(tid) != waiting()) {
            return errorResponse(15, QStringLiteral("Remote service error"),
                                 QStringLiteral("isv.logistics-send-error:trade status is ") + statusOf(tid));
        } else {
            success = QStringLiteral("true");
        }
        if (success == QLatin1String("true")) {
            // Example: Late30 puts the landing 30 seconds ahead, and fullinfo answers waiting
            // until then.
            if (callLate >= 0)
                landsAt.insert(tid, clockNow().addSecs(callLate));
            else
                tradeStatus.insert(tid, shipped());
        }
        return response(call.method, QStringLiteral("<shipping>") + element(QStringLiteral("is_success"), success)
                                         + QStringLiteral("</shipping>"));
    }
};

FakeTopGateway::FakeTopGateway(LoopbackHttpServer &server, const QString &appKey, const QString &secret)
    : s(std::make_shared<State>())
{
    s->appKey = appKey;
    s->secret = secret;
    std::weak_ptr<State> weak = s;
    // Holds only a weak_ptr, so after the gateway is destroyed the path answers not found.
    server.route(QStringLiteral("/router/rest"), [weak](const LoopbackRequest &req) {
        const auto state = weak.lock();
        if (!state)
            return LoopbackReply::notFound();
        return state->route(req);
    });
    url_ = server.url(QStringLiteral("/router/rest"));
    State *st = s.get();
    // The handlers are stored in State's own methods map, so they live no longer than the State
    // they point to.
    for (const char *m : {"taobao.logistics.online.send", "taobao.logistics.offline.send"})
        handle(QLatin1String(m), [st](const Call &c) { return st->ship(c); });
    handle(QStringLiteral("taobao.trade.fullinfo.get"), [st](const Call &c) { return st->fullinfo(c); });
}

FakeTopGateway::~FakeTopGateway() = default;

QString FakeTopGateway::url() const { return url_; }

void FakeTopGateway::setCredentials(const QString &appKey, const QString &secret)
{
    QMutexLocker lock(&s->mutex);
    s->appKey = appKey;
    s->secret = secret;
}

void FakeTopGateway::setTimestampWindow(int seconds)
{
    QMutexLocker lock(&s->mutex);
    s->timestampWindow = seconds;
}

void FakeTopGateway::setSession(const QString &session)
{
    QMutexLocker lock(&s->mutex);
    s->session = session;
}

void FakeTopGateway::handle(const QString &method, Handler handler, bool needsSession)
{
    QMutexLocker lock(&s->mutex);
    // Registering a name again replaces its handler, so a test can take over a built-in method.
    s->methods.insert(method, {std::move(handler), needsSession});
}

QStringList FakeTopGateway::methods() const
{
    QMutexLocker lock(&s->mutex);
    QStringList names = s->methods.keys();
    names.sort();
    return names;
}

void FakeTopGateway::addShop(const QString &nick, const QString &session)
{
    QMutexLocker lock(&s->mutex);
    // Keyed by session, so the same session added twice maps to the last nick.
    s->shopBySession.insert(session, nick);
}

void FakeTopGateway::injectFault(const QString &method, const CallFault &fault, int count,
                                 const QMap<QString, QString> &match)
{
    s->faults.inject(method, fault, count, match);
}

void FakeTopGateway::injectFaultAt(const QString &method, int arrival, const CallFault &fault)
{
    s->faults.injectAt(method, arrival, fault);
}

void FakeTopGateway::clearFaults() { s->faults.clear(); }

CallFault FakeTopGateway::errorReply(int code, const QString &msg, const QString &subMsg)
{
    return CallFault::answering(errorResponse(code, msg, subMsg));
}

int FakeTopGateway::attempts(const QString &method) const { return s->faults.attempts(method); }

QList<FakeTopGateway::Call> FakeTopGateway::calls() const
{
    QMutexLocker lock(&s->mutex);
    return s->calls;
}

int FakeTopGateway::rejectedCount() const
{
    QMutexLocker lock(&s->mutex);
    return s->rejected;
}

QList<FakeTopGateway::Shipment> FakeTopGateway::shipments() const
{
    QMutexLocker lock(&s->mutex);
    return s->shipments;
}

void FakeTopGateway::setShipSuccess(const QString &tid, const QString &isSuccess)
{
    QMutexLocker lock(&s->mutex);
    // The scripted reply is removed because it would otherwise win over is_success in ship.
    s->shipReplies.remove(tid);
    s->shipSuccess.insert(tid, isSuccess);
}

void FakeTopGateway::setShipReply(const QString &tid, const QByteArray &reply)
{
    QMutexLocker lock(&s->mutex);
    s->shipReplies.insert(tid, reply);
}

void FakeTopGateway::setTradeStatus(const QString &tid, const QString &status) { setStatusIn(*s, tid, status); }

void FakeTopGateway::setStatusIn(State &state, const QString &tid, const QString &status)
{
    QMutexLocker lock(&state.mutex);
    // landsAt is left alone, so a pending late confirmation still lands over this status when its
    // time comes.
    state.tradeStatus.insert(tid, status);
}

QString FakeTopGateway::tradeStatus(const QString &tid) const
{
    QMutexLocker lock(&s->mutex);
    return s->statusOf(tid);
}

QString FakeTopGateway::escape(const QString &text)
{
    QString t = text;
    // & is replaced first so that the entities added after it are not escaped again.
    t.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    t.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    t.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    t.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return t;
}

QString FakeTopGateway::element(const QString &name, const QString &text)
{
    return QLatin1Char('<') + name + QLatin1Char('>') + escape(text) + QStringLiteral("</") + name + QLatin1Char('>');
}

QString FakeTopGateway::cdata(const QString &name, const QString &text)
{
    QString t = text;
    // Each "]]>" in the text is split across two CDATA sections, so the section cannot end early.
    t.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    return QLatin1Char('<') + name + QStringLiteral("><![CDATA[") + t + QStringLiteral("]]></") + name
           + QLatin1Char('>');
}

QString FakeTopGateway::listElement(const QString &name, const QString &innerXml)
{
    return QLatin1Char('<') + name + QStringLiteral(" list=\"true\">") + innerXml + QStringLiteral("</") + name
           + QLatin1Char('>');
}

QByteArray FakeTopGateway::response(const QString &method, const QString &innerXml)
{
    QString root = method;
    // Example: "taobao.trade.fullinfo.get" gives the root "trade_fullinfo_get_response".
    if (root.startsWith(QLatin1String("taobao.")))
        root = root.mid(7);
    root.replace(QLatin1Char('.'), QLatin1Char('_'));
    root += QStringLiteral("_response");
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><") + root + QLatin1Char('>') + innerXml
            + QStringLiteral("</") + root + QLatin1Char('>'))
        .toUtf8();
}

QByteArray FakeTopGateway::errorResponse(int code, const QString &msg, const QString &subMsg)
{
    return errorResponse(QString::number(code), msg, subMsg);
}

QByteArray FakeTopGateway::errorResponse(const QString &code, const QString &msg, const QString &subMsg)
{
    QString inner = element(QStringLiteral("code"), code) + element(QStringLiteral("msg"), msg);
    // sub_msg is omitted when empty, as the two-argument calls of reject rely on.
    if (!subMsg.isEmpty())
        inner += element(QStringLiteral("sub_msg"), subMsg);
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response>") + inner
            + QStringLiteral("</error_response>"))
        .toUtf8();
}
