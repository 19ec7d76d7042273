#include "support/FakeTopContainer.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

struct FakeTopContainer::State
{
    QMutex mutex;
    QString appKey;
    QString errorTitle = QStringLiteral("授权码无效或已过期");
    QHash<QString, QString> sessions; // authcode -> session, until used
    QStringList seen;

    LoopbackReply answer(const LoopbackRequest &req)
    {
        const QString code = req.params().value(QStringLiteral("authcode"));
        QMutexLocker lock(&mutex);
        seen.append(code);
        const QString session = sessions.take(code);
        if (session.isEmpty()) {
            LoopbackReply page = LoopbackReply::text((QStringLiteral("<html><head><title>") + errorTitle
                                                      + QStringLiteral("</title></head><body><p>") + errorTitle
                                                      + QStringLiteral("</p></body></html>"))
                                                         .toUtf8());
            page.contentType = "text/html; charset=utf-8";
            return page;
        }
        return LoopbackReply::text((QStringLiteral("top_appkey=") + appKey
                                    + QStringLiteral("&top_parameters=dmlzaXRvcl9pZD0x&top_session=") + session
                                    + QStringLiteral("&top_sign=c2lnbg%3D%3D"))
                                       .toUtf8());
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
}

FakeTopContainer::~FakeTopContainer() = default;

QString FakeTopContainer::host() const { return host_; }

void FakeTopContainer::grant(const QString &authcode, const QString &session)
{
    QMutexLocker lock(&s->mutex);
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
