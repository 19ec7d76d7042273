#include "detail/TemplatePreview.h"

#include "core/data/DataHub.h"

#include <memory>

namespace {
const QStringList Datasets{QStringLiteral("买家"), QStringLiteral("产品"), QStringLiteral("掌柜")};
const QStringList Variables{QStringLiteral("清单列表"), QStringLiteral("留言和备注")};

QList<QVariantMap> rowsOf(HubDataset *dataset)
{
    QList<QVariantMap> out;
    if (!dataset->isOpen() && !dataset->open())
        return out;
    for (int r = 0; r < dataset->rowCount(); ++r)
        out.append(dataset->rowValues(r));
    return out;
}

ReportRow sampleRow(const QString &dataset)
{
    ReportRow row;
    for (const auto &[alias, column] : DataHub::aliases(dataset))
        row.insert(alias, alias);
    return row;
}

// The hub's report data without its after-print step (that step marks the job's orders).
class HubPreview : public ReportDataProvider
{
public:
    explicit HubPreview(DataHub &hub) : m_hub(hub) { m_buyers = rowsOf(hub.addr); }

    QList<ReportRow> rows(const QString &dataset) override
    {
        QList<ReportRow> out;
        if (m_buyers.isEmpty()) {
            if (Datasets.contains(dataset))
                out.append(sampleRow(dataset));
            return out;
        }
        QList<QVariantMap> raw;
        if (dataset == Datasets[0])
            raw = m_buyers;
        else if (dataset == Datasets[1])
            raw = rowsOf(m_hub.product);
        else if (dataset == Datasets[2] && m_hub.seller->isOpen() && m_hub.seller->currentRow() >= 0)
            raw.append(m_hub.seller->rowValues(m_hub.seller->currentRow()));
        for (const QVariantMap &row : raw)
            out.append(DataHub::aliasedRow(dataset, row));
        return out;
    }

    void masterRecord(const QString &dataset, int index, const ReportRow &) override
    {
        if (dataset == Datasets[0] && index >= 0 && index < m_buyers.size())
            m_hub.pbuyerNext(m_buyers.at(index));
    }

    std::optional<QString> variable(const QString &name) override
    {
        if (m_buyers.isEmpty())
            return Variables.contains(name) ? std::optional<QString>(name) : std::nullopt;
        return m_hub.frxReport1GetValue(name);
    }

    void beforeObjectPrint(ReportObjectPrint &object, ReportBandSwitches &bands) override
    {
        m_hub.frxReport1BeforePrint(object, bands);
    }

private:
    DataHub &m_hub;
    QList<QVariantMap> m_buyers;
};
} // namespace

DesignerContext templateDesignerContext(DataHub &hub)
{
    DesignerContext context;
    for (const QString &name : Datasets) {
        DesignerDataset d{name, {}};
        for (const auto &[alias, column] : DataHub::aliases(name))
            d.fields.append(alias);
        context.datasets.append(d);
    }
    context.variables = Variables;
    DataHub *h = &hub;
    context.previewData = [h] { return std::unique_ptr<ReportDataProvider>(std::make_unique<HubPreview>(*h)); };
    return context;
}
