// The gateway's delivery partners per target area (see FakeTopGateway.h).
#include "support/FakeTopGateway.h"

#include <QMutex>
#include <QMutexLocker>

struct FakeTopGateway::PartnerService
{
    mutable QMutex mutex;
    // An area set here answers instead of the defaults, even when its list is empty.
    QHash<QString, QList<Partner>> byArea; // set lists, by target area

    QByteArray partnersGet(const Call &call)
    {
        const QString target = call.value(QStringLiteral("target_id"));
        // All three arguments are required, and the error names all three whichever one is
        // missing.
        if (call.value(QStringLiteral("service_type")).isEmpty() || call.value(QStringLiteral("source_id")).isEmpty()
            || target.isEmpty())
            return errorResponse(40, QStringLiteral("Missing Required Arguments"),
                                 QStringLiteral("client-error:Missing required arguments:service_type,source_id,target_id"));
        QMutexLocker lock(&mutex);
        const auto it = byArea.constFind(target);
        // Areas without a set list get defaultPartners for the requested target.
        return partnersReply(it != byArea.constEnd() ? *it : defaultPartners(target));
    }
};

QList<FakeTopGateway::Partner> FakeTopGateway::defaultPartners(const QString &targetArea)
{
    QList<Partner> out;
    // Takes the first four sample companies, or fewer if the sample has fewer. The target area is
    // written into each cover remark.
    for (const SampleCompany &c : SampleOrders::companies().mid(0, 4))
        out.append({c.code, c.name, c.shortName + QStringLiteral("：") + targetArea + QStringLiteral(" 全境派送"),
                    c.shortName + QStringLiteral("：偏远乡镇不送")});
    return out;
}

QByteArray FakeTopGateway::partnersReply(const QList<Partner> &partners)
{
    QString list;
    for (const Partner &p : partners)
        list += QStringLiteral("<logistics_partner>") + cdata(QStringLiteral("cover_remark"), p.cover)
                + QStringLiteral("<partner>") + element(QStringLiteral("company_code"), p.code)
                + element(QStringLiteral("company_name"), p.name) + QStringLiteral("</partner>")
                + cdata(QStringLiteral("uncover_remark"), p.uncover) + QStringLiteral("</logistics_partner>");
    return response(QStringLiteral("taobao.logistics.partners.get"), listElement(QStringLiteral("logistics_partners"), list));
}

FakeTopGateway::PartnerService &FakeTopGateway::partnerService()
{
    // Created once; the handler is registered at creation and keeps the service alive through its
    // shared pointer.
    if (!partners_) {
        partners_ = std::make_shared<PartnerService>();
        const std::shared_ptr<PartnerService> service = partners_;
        handle(QStringLiteral("taobao.logistics.partners.get"),
               [service](const Call &c) { return service->partnersGet(c); }, false);
    }
    return *partners_;
}

// Only makes sure the partner handler is registered.
void FakeTopGateway::servePartners() { partnerService(); }

void FakeTopGateway::setPartners(const QString &targetArea, const QList<Partner> &partners)
{
    PartnerService &service = partnerService();
    QMutexLocker lock(&service.mutex);
    // Replaces any list set earlier for that area.
    service.byArea.insert(targetArea, partners);
}
