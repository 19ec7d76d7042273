/*
 * Builds printed, unshipped orders and waybill templates in the test database and runs a seeded
 * fault soak against the fake gateway. The constructor plans faults per method by arrival number
 * and remembers which arrivals it planned; calls() and faultsMet() compare that plan with the
 * gateway's attempt counts. seedOrders() must run before the driver and verify() after it has
 * settled every order. verify() reads both the gateway's shipments and the database, so it only
 * means something once no send is still under way.
 */
#include "support/ShipmentFixture.h"

#include "support/TestDatabase.h"

#include <QHash>
#include <QRandomGenerator>

void addShipOrder(const ShipOrder &o)
{
    // The order is paid and marked printed (alprintstatus 1, fixed printtime) but not shipped;
    // prnum holds the waybill number the ship step is expected to send.
    TestDatabase::run(QStringLiteral("insert into trades (tid, printmoudle, prnum, receiver_mobile, receiver_name,"
                                     " seller_nick, buyer_nick, status, alprintstatus, printtime)"
                                     " values (?, ?, ?, ?, ?, ?, ?, '买家已付款', 1, '2024-01-01 10:00:00')"),
                      {o.tid, o.printmoudle, o.prnum, o.mobile, o.receiverName, o.sellerNick, o.buyerNick});
    // Every order gets exactly two lines with the same paid status as the trade.
    for (const char *title : {"T恤", "短裤"})
        TestDatabase::run(QStringLiteral("insert into tradelist (tid, title, status) values (?, ?, '买家已付款')"),
                          {o.tid, QString::fromUtf8(title)});
    // Must follow the trades insert, since it copies that row; verify() later reads prnum from
    // this copy.
    TestDatabase::run(QStringLiteral("insert into tradeslog select * from trades where tid=?"), {o.tid});
}

void addWaybillTemplate(const QString &printmoudle, const QString &pname2, const QString &companyCode)
{
    // pname1 repeats the template name; prnum 1 and path 'yto' are the same for every template
    // made here.
    TestDatabase::run(QStringLiteral("insert into prmoudle (printmoudle, pname1, pname2, company_code, prnum, path)"
                                     " values (?, ?, ?, ?, 1, 'yto')"),
                      {printmoudle, printmoudle, pname2, companyCode});
}

const QStringList &ShipmentSoak::methods()
{
    // The order of this list fixes the order of random draws in the constructor, so reordering it
    // changes the plan for a given seed.
    static const QStringList m{QStringLiteral("taobao.trade.fullinfo.get"), QStringLiteral("taobao.logistics.online.send"),
                               QStringLiteral("taobao.logistics.offline.send")};
    return m;
}

ShipmentSoak::ShipmentSoak(FakeTopGateway &gateway, quint32 seed, int lostDelayMs) : m_gateway(gateway)
{
    using Wire = LoopbackReply::Fault;
    // Lost replies carry the delay to hold them; the last kind is the gateway's error reply with
    // code 7.
    const QList<CallFault> kinds{
        Wire::Status500,  Wire::StallBefore, CallFault(Wire::ReplyLost, lostDelayMs),
        Wire::DropBefore, Wire::DropAfter,   Wire::CutBody,
        Wire::Malformed,  FakeTopGateway::errorReply(7, QStringLiteral("App Call Limited"))};
    QRandomGenerator rng(seed);
    for (const QString &method : methods()) {
        // Only arrivals 1 to 2000 can meet a planned fault; later calls of a method always go
        // through.
        for (int arrival = 1; arrival <= 2000; ++arrival) {
            // A draw of 0 out of 0..2 plans a fault, so about one arrival in three; each planned
            // arrival takes a second draw for its kind.
            if (rng.bounded(3) != 0)
                continue;
            m_gateway.injectFaultAt(method, arrival, kinds.at(rng.bounded(int(kinds.size()))));
            m_planned[method].append(arrival);
        }
    }
}

int ShipmentSoak::calls() const
{
    int n = 0;
    for (const QString &method : methods())
        n += m_gateway.attempts(method);
    return n;
}

int ShipmentSoak::faultsMet() const
{
    int n = 0;
    for (const QString &method : methods()) {
        const int arrived = m_gateway.attempts(method);
        // Planned arrivals at or below the count that arrived were met, e.g. plan {2, 5, 9} with 6
        // arrivals gives 2.
        for (int arrival : m_planned.value(method))
            n += arrival <= arrived;
    }
    return n;
}

QStringList ShipmentSoak::seedOrders(int count) const
{
    addWaybillTemplate(QStringLiteral("soak"), QStringLiteral("圆通速递"), QStringLiteral("YTO"));
    QStringList tids;
    for (int i = 1; i <= count; ++i) {
        ShipOrder o;
        // Four digits padded with zeros: i = 12 gives "S0012".
        o.tid = QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0'));
        o.printmoudle = QStringLiteral("soak");
        addShipOrder(o);
        tids << o.tid;
    }
    return tids;
}

QString ShipmentSoak::verify(const QStringList &tids) const
{
    QHash<QString, QList<FakeTopGateway::Shipment>> byTid;
    for (const FakeTopGateway::Shipment &s : m_gateway.shipments())
        byTid[s.tid].append(s);
    // Any sendjournal row is a confirmation still in doubt, and fails the soak before the
    // per-order checks.
    const int left = TestDatabase::value(QStringLiteral("select count(*) from sendjournal")).toInt();
    if (left != 0)
        return QStringLiteral("%1 confirmations left in doubt").arg(left);
    for (const QString &tid : tids) {
        const auto sent = byTid.value(tid);
        // Zero sends and duplicate sends both fail here.
        if (sent.size() != 1)
            return QStringLiteral("%1 was sent %2 times").arg(tid).arg(sent.size());
        if (TestDatabase::value(QStringLiteral("select sendstaus from trades where tid=?"), {tid}).toInt() != 1)
            return QStringLiteral("%1 is not recorded as shipped").arg(tid);
        const QString logged =
            TestDatabase::value(QStringLiteral("select prnum from tradeslog where tid=?"), {tid}).toString();
        if (logged != sent.first().outSid)
            return QStringLiteral("%1 recorded with %2, the gateway got %3").arg(tid, logged, sent.first().outSid);
    }
    // Empty text means every check passed.
    return {};
}
