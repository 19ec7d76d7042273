#pragma once

#include "support/LoopbackHttpServer.h"

#include <QHash>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>

// A stand-in for the marketplace's REST gateway at "/router/rest" on a loopback server.
// It reads the query itself, checks the system parameters, the app key, the session
// and the MD5 signature with its own code (not the client's), and hands good calls to a
// handler per method. Replies have the gateway's shape: UTF-8 XML on one line, list
// elements marked list="true", errors as error_response with code, msg, sub_msg.
class FakeTopGateway
{
public:
    // One accepted call: every parameter (system ones too) decoded from UTF-8.
    struct Call
    {
        QString method;
        QMap<QString, QString> params;
        QString value(const QString &name) const { return params.value(name); }
    };
    // Returns the whole reply body (build it with response() or errorResponse()).
    using Handler = std::function<QByteArray(const Call &)>;

    // Routes "/router/rest" on the server; the server must outlive the gateway's use.
    explicit FakeTopGateway(LoopbackHttpServer &server, const QString &appKey = QStringLiteral("12345678"),
                            const QString &secret = QStringLiteral("secret"));
    ~FakeTopGateway();

    QString url() const; // the address to put into Endpoints::TopGateway
    void setCredentials(const QString &appKey, const QString &secret);
    // The session key that session-bound methods must carry; empty accepts any non-empty one.
    void setSession(const QString &session);

    // Adds or replaces the handler of a method. needsSession: the call must carry a session.
    void handle(const QString &method, Handler handler, bool needsSession = true);

    QList<Call> calls() const; // accepted calls, in order
    int rejectedCount() const; // calls answered with an error_response by the checks

    // --- reply builders ---
    // "<?xml ...?><taobao_x_y_response>" + inner + "</...>" for method "taobao.x.y".
    static QByteArray response(const QString &method, const QString &innerXml);
    static QByteArray errorResponse(int code, const QString &msg, const QString &subMsg = {});
    static QString element(const QString &name, const QString &text); // text escaped
    static QString listElement(const QString &name, const QString &innerXml);
    static QString escape(const QString &text);

    // --- shipment confirmation (online and offline logistics) ---
    struct Shipment
    {
        QString tid, outSid, companyCode;
        bool online = false;
    };
    QList<Shipment> shipments() const;
    // What the next confirmations of this order answer: the is_success text, or a whole
    // reply when one is given. Unset orders answer is_success "true".
    void setShipSuccess(const QString &tid, const QString &isSuccess);
    void setShipReply(const QString &tid, const QByteArray &reply);

    struct State;

private:
    std::shared_ptr<State> s;
    QString url_;
};
