// The gateway's shop data methods: default delivery address and shop id (see FakeTopGateway.h).
#include "support/FakeTopGateway.h"

#include <QMutex>
#include <QMutexLocker>

struct FakeTopGateway::ShopService
{
    mutable QMutex mutex;
    // The default address is keyed by the calling shop, taken from call.shop.
    QHash<QString, Address> addresses; // by shop nick
    // Shop ids are keyed by the nick argument of the call, not by the calling shop.
    QHash<QString, QString> sids;      // by shop nick

    QByteArray addressSearch(const Call &call)
    {
        if (call.value(QStringLiteral("rdef")).isEmpty())
            return errorResponse(40, QStringLiteral("Missing Required Arguments"),
                                 QStringLiteral("client-error:Missing required arguments:rdef"));
        QMutexLocker lock(&mutex);
        // A shop without a default address gets an empty addresses list rather than an error.
        const auto it = addresses.constFind(call.shop);
        QString inner;
        if (it != addresses.constEnd()) {
            const Address &a = *it;
            // contact_id is always "1" and get_def always "true"; the other values come from the
            // stored address, written even when empty.
            const std::pair<const char *, QString> fields[] = {
                {"contact_id", QStringLiteral("1")}, {"contact_name", a.contactName}, {"province", a.province},
                {"city", a.city},   {"country", a.country},          {"addr", a.addr},
                {"zip_code", a.zipCode}, {"phone", a.phone},         {"mobile_phone", a.mobilePhone},
                {"seller_company", a.sellerCompany}, {"get_def", QStringLiteral("true")},
            };
            QString record;
            for (const auto &[name, value] : fields)
                record += element(QLatin1String(name), value);
            inner = QStringLiteral("<address_result>") + record + QStringLiteral("</address_result>");
        }
        return response(call.method, listElement(QStringLiteral("addresses"), inner));
    }

    QByteArray shopGet(const Call &call)
    {
        const QString nick = call.value(QStringLiteral("nick"));
        if (nick.isEmpty() || call.value(QStringLiteral("fields")).isEmpty())
            return errorResponse(40, QStringLiteral("Missing Required Arguments"),
                                 QStringLiteral("client-error:Missing required arguments:nick,fields"));
        QMutexLocker lock(&mutex);
        // A nick without a set id gets the 560 shop-not-found error.
        const auto it = sids.constFind(nick);
        if (it == sids.constEnd())
            return errorResponse(560, QStringLiteral("Shop not found"), QStringLiteral("isv.shop-not-exist:invalid-nick"));
        return response(call.method, QStringLiteral("<shop>") + element(QStringLiteral("sid"), *it)
                                         + element(QStringLiteral("nick"), nick) + QStringLiteral("</shop>"));
    }
};

FakeTopGateway::ShopService &FakeTopGateway::shopService()
{
    // Both handlers are registered once, when the service is first created.
    if (!shops_) {
        shops_ = std::make_shared<ShopService>();
        const std::shared_ptr<ShopService> service = shops_;
        handle(QStringLiteral("taobao.logistics.address.search"),
               [service](const Call &c) { return service->addressSearch(c); });
        handle(QStringLiteral("taobao.shop.get"), [service](const Call &c) { return service->shopGet(c); }, false);
    }
    return *shops_;
}

void FakeTopGateway::setDefaultAddress(const QString &shop, const Address &address)
{
    ShopService &service = shopService();
    QMutexLocker lock(&service.mutex);
    // Replaces any address set before for that shop.
    service.addresses.insert(shop, address);
}

void FakeTopGateway::clearDefaultAddress(const QString &shop)
{
    ShopService &service = shopService();
    QMutexLocker lock(&service.mutex);
    // Afterwards that shop's address search returns an empty list.
    service.addresses.remove(shop);
}

void FakeTopGateway::setShopId(const QString &nick, const QString &sid)
{
    ShopService &service = shopService();
    QMutexLocker lock(&service.mutex);
    // Replaces any id set before for that nick.
    service.sids.insert(nick, sid);
}
