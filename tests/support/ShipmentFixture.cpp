#include "support/ShipmentFixture.h"

#include "support/TestDatabase.h"

#include <QHash>
#include <QMutexLocker>

void addShipOrder(const ShipOrder &o)
{
    TestDatabase::run(QStringLiteral("insert into trades (tid, printmoudle, prnum, receiver_mobile, receiver_name,"
                                     " seller_nick, buyer_nick, status, alprintstatus, printtime)"
                                     " values (?, ?, ?, ?, ?, ?, ?, '买家已付款', 1, '2024-01-01 10:00:00')"),
                      {o.tid, o.printmoudle, o.prnum, o.mobile, o.receiverName, o.sellerNick, o.buyerNick});
    for (const char *title : {"T恤", "短裤"})
        TestDatabase::run(QStringLiteral("insert into tradelist (tid, title, status) values (?, ?, '买家已付款')"),
                          {o.tid, QString::fromUtf8(title)});
    TestDatabase::run(QStringLiteral("insert into tradeslog select * from trades where tid=?"), {o.tid});
}

void addWaybillTemplate(const QString &printmoudle, const QString &pname2, const QString &companyCode)
{
    TestDatabase::run(QStringLiteral("insert into prmoudle (printmoudle, pname1, pname2, company_code, prnum, path)"
                                     " values (?, ?, ?, ?, 1, 'yto')"),
                      {printmoudle, printmoudle, pname2, companyCode});
}

ShipmentSoak::ShipmentSoak(LoopbackHttpServer &server, FakeTopGateway &gateway, quint32 seed, int delayMs)
    : m_server(server), m_gateway(gateway), m_delayMs(delayMs), m_rng(seed)
{
    m_gateway.handle(QStringLiteral("taobao.trade.fullinfo.get"),
                     [this](const FakeTopGateway::Call &call) { return stateReply(call); });
}

bool ShipmentSoak::chance(int outOf)
{
    QMutexLocker lock(&m_mutex);
    return m_rng.bounded(outOf) == 0;
}

void ShipmentSoak::maybeFault()
{
    using Fault = LoopbackHttpServer::Fault;
    static const Fault kinds[] = {Fault::Status500, Fault::Stall, Fault::Delay, Fault::Drop, Fault::CutBody};
    QMutexLocker lock(&m_mutex);
    if (m_rng.bounded(3) != 0)
        return;
    const Fault f = kinds[m_rng.bounded(int(std::size(kinds)))];
    m_server.setFault(f, 1, f == Fault::Delay ? m_delayMs : 0);
    ++m_armed;
}

int ShipmentSoak::faultsArmed() const
{
    QMutexLocker lock(&m_mutex);
    return m_armed;
}

QByteArray ShipmentSoak::stateReply(const FakeTopGateway::Call &call)
{
    // Faults the server cannot make: the gateway's own refusal, a reply cut inside an element.
    if (chance(12)) {
        QMutexLocker lock(&m_mutex);
        ++m_armed;
        return FakeTopGateway::errorResponse(7, QStringLiteral("App Call Limited"),
                                             QStringLiteral("This ban will last for 1 more seconds"));
    }
    const QString status = m_gateway.tradeStatus(call.value(QStringLiteral("tid")));
    const QString trade = QStringLiteral("<trade>") + FakeTopGateway::element(QStringLiteral("status"), status)
                          + QStringLiteral("</trade>");
    const QByteArray reply = FakeTopGateway::response(call.method, trade);
    if (chance(12)) {
        QMutexLocker lock(&m_mutex);
        ++m_armed;
        return reply.left(reply.indexOf("<status>") + 10);
    }
    if (status == QLatin1String("WAIT_SELLER_SEND_GOODS"))
        maybeFault(); // the send that follows
    return reply;
}

QStringList ShipmentSoak::seedOrders(int count) const
{
    addWaybillTemplate(QStringLiteral("soak"), QStringLiteral("圆通速递"), QStringLiteral("YTO"));
    QStringList tids;
    for (int i = 1; i <= count; ++i) {
        ShipOrder o;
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
    const int left = TestDatabase::value(QStringLiteral("select count(*) from sendjournal")).toInt();
    if (left != 0)
        return QStringLiteral("%1 confirmations left in doubt").arg(left);
    for (const QString &tid : tids) {
        const auto sent = byTid.value(tid);
        if (sent.size() != 1)
            return QStringLiteral("%1 was sent %2 times").arg(tid).arg(sent.size());
        if (TestDatabase::value(QStringLiteral("select sendstaus from trades where tid=?"), {tid}).toInt() != 1)
            return QStringLiteral("%1 is not recorded as shipped").arg(tid);
        const QString logged =
            TestDatabase::value(QStringLiteral("select prnum from tradeslog where tid=?"), {tid}).toString();
        if (logged != sent.first().outSid)
            return QStringLiteral("%1 recorded with %2, the gateway got %3").arg(tid, logged, sent.first().outSid);
    }
    return {};
}
