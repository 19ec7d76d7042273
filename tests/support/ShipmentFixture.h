#pragma once

#include "support/FakeTopGateway.h"
#include "support/LoopbackHttpServer.h"

#include <QMutex>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// A printed, unshipped order as the shipping road finds it: a trades row, two order lines and
// its print-log copy, on the waybill template `printmoudle`.
struct ShipOrder
{
    QString tid;
    QString printmoudle = QStringLiteral("圆通");
    QString prnum = QStringLiteral("YT0001");
    QString mobile = QStringLiteral("13800138000");
    QString receiverName = QStringLiteral("张三");
    QString sellerNick = QStringLiteral("店铺B");
    QString buyerNick = QStringLiteral("买家一");
};
// Adds the order to the open test database (statements that fail end the test program).
void addShipOrder(const ShipOrder &order);
// Adds a waybill template (prmoudle row).
void addWaybillTemplate(const QString &printmoudle, const QString &pname2, const QString &companyCode);

// Faults for a soak of the shipment road on the fake gateway: each gateway call meets a fault
// with a probability of one in three, from a fixed seed. The driver arms the first call of
// each attempt with maybeFault(); the soak arms the send that follows a state query itself,
// and answers some state queries with an error reply or a cut one. Server faults: 500, stall,
// reply delayed past the client's time-out (the work is done), dropped connection, cut body.
class ShipmentSoak
{
public:
    // delayMs: how long a delayed reply waits; make it longer than the client gives up after.
    ShipmentSoak(LoopbackHttpServer &server, FakeTopGateway &gateway, quint32 seed, int delayMs);

    // count orders "S0001".. with template "soak" (company "YTO"); returns their tids.
    QStringList seedOrders(int count) const;
    // One time in three, arms a server fault for the next request.
    void maybeFault();
    int faultsArmed() const;

    // Every order shipped once on the fake and recorded as shipped with the number the fake
    // got, no confirmation left in doubt. Empty when so, else what is wrong.
    QString verify(const QStringList &tids) const;

private:
    QByteArray stateReply(const FakeTopGateway::Call &call);
    bool chance(int outOf);

    LoopbackHttpServer &m_server;
    FakeTopGateway &m_gateway;
    int m_delayMs;
    mutable QMutex m_mutex; // the rng and the count are used by the server's thread too
    QRandomGenerator m_rng;
    int m_armed = 0;
};
