#pragma once

#include "support/LoopbackHttpServer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

// A stand-in for the marketplace's authorisation container at "/container" on a loopback
// server: it exchanges a shop back office's authorisation code (query "authcode") for the
// shop's session key. A code given with grant() is answered once, as plain text
//   top_appkey=<key>&top_parameters=<…>&top_session=<session>&top_sign=<…>
// and is spent then, as a real code is; any other code gets an HTML error page whose title
// says why (setErrorTitle). Single requests are spoiled with
// server.injectFault("/container", …).
//
// Once shops are given (showShops), it also serves the two pages a seller's browser opens to
// authorise the application, as HTML for the seller to copy from:
//   "/container?appkey=<key>"            every shop's session key (online-order activation)
//   "/auth/authorize.htm?appkey=<key>"   a fresh authorisation code per shop, granted for one
//                                        exchange (back-office activation)
// A wrong or missing app key gets an error page.
class FakeTopContainer
{
public:
    explicit FakeTopContainer(LoopbackHttpServer &server, const QString &appKey = QStringLiteral("12345678"));
    ~FakeTopContainer();

    QString host() const; // what Endpoints::TopContainer (and TopAuthorize) is set to
    void grant(const QString &authcode, const QString &session);
    void setErrorTitle(const QString &title);
    QStringList codesSeen() const; // the codes of every request that was answered, in order

    // The shops whose keys the browser pages show: nick and session key.
    void showShops(const QList<std::pair<QString, QString>> &shops);

    struct State;

private:
    std::shared_ptr<State> s;
    QString host_;
};
