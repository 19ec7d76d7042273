/*
 * Serves the fake authorisation container and the back-office authorise page from one State
 * guarded by a mutex. The routes hold only a weak_ptr to State, so once the FakeTopContainer is
 * destroyed they answer not found. Codes enter the sessions map through grant() or through each
 * visit to the authorise page, which mints a fresh random code per shown shop. "/container" with
 * an authcode takes that code out of the map, so a second exchange of the same code gets the error
 * page. "/container" with an appkey and no authcode lists the shops' session keys instead.
 */
#include "support/FakeTopContainer.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <optional>

namespace {
// Used for every text put into the HTML: titles, nicks, codes and the echoed app key.
QString escaped(const QString &text) { return text.toHtmlEscaped(); }

LoopbackReply page(const QString &title, const QString &body)
{
    // The body is inserted unescaped; callers pass markup they built with escaped().
    LoopbackReply reply = LoopbackReply::text(
        (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + escaped(title)
         + QStringLiteral("</title></head><body>") + body + QStringLiteral("</body></html>"))
            .toUtf8());
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

// An authorisation code: long, of letters and digits, as a back office hands them out.
QString newCode()
{
    // 36 characters, and bounded(36) gives an index from 0 to 35, so the terminating null is never
    // picked.
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString code;
    for (int i = 0; i < 32; ++i)
        code += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
    return code;
}
} // namespace

struct FakeTopContainer::State
{
    QMutex mutex;
    QString appKey;
    QString errorTitle = QStringLiteral("授权码无效或已过期");
    QHash<QString, QString> sessions; // authcode -> session, until used
    // Every authcode that reached "/container", known or not, in arrival order.
    QStringList seen;
    QList<std::pair<QString, QString>> shops; // nick, session: what the browser pages show

    LoopbackReply answer(const LoopbackRequest &req)
    {
        const QMap<QString, QString> params = req.params();
        // Any request that carries an authcode is an exchange, even when it also has an appkey.
        if (!params.contains(QStringLiteral("authcode")) && params.contains(QStringLiteral("appkey")))
            return sessionPage(params.value(QStringLiteral("appkey")));
        const QString code = params.value(QStringLiteral("authcode"));
        QMutexLocker lock(&mutex);
        seen.append(code);
        // take() removes the entry, so a code is spent by its first exchange; an unknown code
        // finds no session and gets the error page.
        const QString session = sessions.take(code);
        if (session.isEmpty())
            return page(errorTitle, QStringLiteral("<p>") + escaped(errorTitle) + QStringLiteral("</p>"));
        // The app key in the reply is the container's own, not the request's; top_parameters and
        // top_sign are fixed texts.
        return LoopbackReply::text((QStringLiteral("top_appkey=") + appKey
                                    + QStringLiteral("&top_parameters=dmlzaXRvcl9pZD0x&top_session=") + session
                                    + QStringLiteral("&top_sign=c2lnbg%3D%3D"))
                                       .toUtf8());
    }

    // Rows of shop nick and a value to copy, under a heading and a hint.
    static QString table(const QString &heading, const QString &hint, const QList<std::pair<QString, QString>> &rows)
    {
        QString html = QStringLiteral("<h2>") + escaped(heading) + QStringLiteral("</h2><p>") + escaped(hint)
                       + QStringLiteral("</p><table border=\"1\" cellpadding=\"6\">");
        for (const auto &[nick, value] : rows)
            html += QStringLiteral("<tr><td>") + escaped(nick) + QStringLiteral("</td><td><code>") + escaped(value)
                    + QStringLiteral("</code></td></tr>");
        return html + QStringLiteral("</table>");
    }

    std::optional<LoopbackReply> wrongKey(const QString &key)
    {
        // A request without an appkey parameter is refused whatever appKey holds.
        if (key.isEmpty() || key != appKey)
            return page(QStringLiteral("应用不存在"), QStringLiteral("<p>App_Key ") + escaped(key)
                                                         + QStringLiteral(" 不存在，请检查参数。</p>"));
        return std::nullopt;
    }

    LoopbackReply sessionPage(const QString &key)
    {
        QMutexLocker lock(&mutex);
        // Called under the lock because wrongKey reads appKey.
        if (auto refused = wrongKey(key))
            return *refused;
        return page(QStringLiteral("应用授权"),
                    table(QStringLiteral("授权成功"),
                          QStringLiteral("复制店铺的 SessionKey，粘贴到“应用激活”框内，点击“激活参数”。"), shops));
    }

    LoopbackReply authorizePage(const LoopbackRequest &req)
    {
        const QString key = req.params().value(QStringLiteral("appkey"));
        QMutexLocker lock(&mutex);
        if (auto refused = wrongKey(key))
            return *refused;
        QList<std::pair<QString, QString>> codes;
        // Each visit mints new codes for every shop, and the earlier ones stay in sessions until
        // used, so reloading the page leaves several live codes per shop.
        for (const auto &[nick, session] : shops) {
            const QString code = newCode();
            sessions.insert(code, session);
            codes.append({nick, code});
        }
        return page(QStringLiteral("商家后台授权"),
                    table(QStringLiteral("授权码"),
                          QStringLiteral("选择“商家后台应用激活”，复制店铺的授权码粘贴到“应用激活”框内，点击“激活参数”。"
                                         "每个授权码只能使用一次。"),
                          codes));
    }
};

FakeTopContainer::FakeTopContainer(LoopbackHttpServer &server, const QString &appKey)
    : s(std::make_shared<State>()), host_(server.baseUrl())
{
    s->appKey = appKey;
    std::weak_ptr<State> weak = s;
    server.route(QStringLiteral("/container"), [weak](const LoopbackRequest &req) {
        const auto state = weak.lock();
        return state ? state->answer(req) : LoopbackReply::notFound();
    });
    server.route(QStringLiteral("/auth/authorize.htm"), [weak](const LoopbackRequest &req) {
        const auto state = weak.lock();
        return state ? state->authorizePage(req) : LoopbackReply::notFound();
    });
}

FakeTopContainer::~FakeTopContainer() = default;

QString FakeTopContainer::host() const { return host_; }

void FakeTopContainer::grant(const QString &authcode, const QString &session)
{
    QMutexLocker lock(&s->mutex);
    // Granting an existing code replaces its session.
    s->sessions.insert(authcode, session);
}

void FakeTopContainer::setErrorTitle(const QString &title)
{
    QMutexLocker lock(&s->mutex);
    s->errorTitle = title;
}

QStringList FakeTopContainer::codesSeen() const
{
    QMutexLocker lock(&s->mutex);
    return s->seen;
}

void FakeTopContainer::showShops(const QList<std::pair<QString, QString>> &shops)
{
    QMutexLocker lock(&s->mutex);
    // Replaces the list; codes already minted from the old list keep their sessions.
    s->shops = shops;
}
