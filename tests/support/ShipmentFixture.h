#pragma once

#include "support/FakeTopGateway.h"

#include <QHash>
#include <QList>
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

// A soak of the shipment road on the fake gateway: one call in three of the state query and
// of both sends meets a fault, from a fixed seed, of every kind a single call can meet (wire
// faults before and after the work, a malformed reply, the gateway's error reply). The
// driver confirms the seeded orders again and again until each is settled, then verify().
class ShipmentSoak
{
public:
    // lostDelayMs: how long a lost reply is held; longer than the client waits.
    ShipmentSoak(FakeTopGateway &gateway, quint32 seed, int lostDelayMs);

    // count orders "S0001".. with template "soak" (company "YTO"); returns their tids.
    QStringList seedOrders(int count) const;
    // Calls that arrived, and those of them that met a fault.
    int calls() const;
    int faultsMet() const;

    // Every order shipped once on the fake and recorded as shipped with the number the fake
    // got, no confirmation left in doubt. Empty when so, else what is wrong.
    QString verify(const QStringList &tids) const;

private:
    static const QStringList &methods();
    FakeTopGateway &m_gateway;
    QHash<QString, QList<int>> m_planned; // arrivals that meet a fault, per method
};
