/*
 * Supplies the template designer with what it needs: the field names of the three datasets, two
 * variable names, a preview data source and a note about the shop logo. Each preview creates a
 * HubPreview, which reads the hub's buyer rows once. When there are buyer rows, it serves hub data
 * and forwards the record, variable and before-print hooks to DataHub. When there are none, it
 * serves one sample record per dataset and sample variable texts instead. logoNote tells the
 * designer whether the logo will print and, when a file is expected, where it goes.
 */
#include "detail/TemplatePreview.h"

#include "core/data/DataHub.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <memory>

namespace {
// The order matters: index 0 is served from the hub's addr rows, 1 from product and 2 from
// seller's current row.
const QStringList Datasets{QStringLiteral("买家"), QStringLiteral("产品"), QStringLiteral("掌柜")};
const QStringList Variables{QStringLiteral("清单列表"), QStringLiteral("留言和备注")};

// Opens a closed dataset first; if that fails, the result is an empty list.
QList<QVariantMap> rowsOf(HubDataset *dataset)
{
    QList<QVariantMap> out;
    if (!dataset->isOpen() && !dataset->open())
        return out;
    for (int r = 0; r < dataset->rowCount(); ++r)
        out.append(dataset->rowValues(r));
    return out;
}

// One made-up record per dataset, with values as long as real ones get (a 19-digit order number,
// the longest city and district names), so that the preview shows whether they fit and a barcode
// bound to a field draws its bars. A field without a sample shows its own name.
const QHash<QString, QHash<QString, QString>> &samples()
{
    // Built once, on the first call, by C++ static local initialisation.
    static const QHash<QString, QHash<QString, QString>> values = [] {
        auto table = [](std::initializer_list<std::pair<const char *, const char *>> pairs) {
            QHash<QString, QString> out;
            for (const auto &[alias, value] : pairs)
                out.insert(QString::fromUtf8(alias), QString::fromUtf8(value));
            return out;
        };
        QHash<QString, QHash<QString, QString>> out;
        out.insert(QStringLiteral("买家"),
                   table({{"序号", "1"}, {"订单号", "3912345678901234567"}, {"数量", "2"}, {"旺旺", "买家旺旺名"},
                          {"付款时间", "2024-03-05 10:00:00"}, {"应付金额", "59.7"}, {"运费", "10"},
                          {"实付", "69.7"}, {"姓名", "欧阳小明"}, {"省", "甘肃省"}, {"市", "临夏回族自治州"},
                          {"区", "积石山保安族东乡族撒拉族自治县"}, {"地址", "吹麻滩镇建设路118号3单元502室"},
                          {"邮编", "731700"}, {"手机", "13800138000"}, {"电话", "0930-8888666"},
                          {"留言", "请周末送货"}, {"备注", "送小样"}, {"货品", "保温杯"}}));
        out.insert(QStringLiteral("产品"),
                   table({{"订单号", "3912345678901234567"}, {"旺旺", "买家旺旺名"}, {"商品名称", "不锈钢保温杯 500毫升"},
                          {"价格", "29.9"}, {"数量", "2"}, {"应付金额", "59.8"}, {"实付金额", "59.7"},
                          {"付款时间", "2024-03-05 10:00:00"}, {"商家编码", "BWB-500"}, {"SKU子编码", "BWB-500-R"},
                          {"套餐值", "标准装"}, {"商品属性", "颜色分类:红色;容量:500ml"}, {"图片", ""}}));
        out.insert(QStringLiteral("掌柜"),
                   table({{"姓名", "王掌柜"}, {"省份", "浙江省"}, {"城市", "杭州市"}, {"地区", "西湖区"},
                          {"邮编", "310000"}, {"详细地址", "文三路100号"}, {"单位", "小而美商行"},
                          {"手机", "13700000007"}, {"电话", "0571-88886666"}, {"旺旺", "掌柜旺旺名"},
                          {"网址", "shop.example.com"}, {"清单标题", "发货清单"}, {"温馨提醒", "感谢惠顾"}}));
        return out;
    }();
    return values;
}

ReportRow sampleRow(const QString &dataset)
{
    // An unknown dataset yields an empty sample table, so every field then shows its own alias.
    const QHash<QString, QString> values = samples().value(dataset);
    ReportRow row;
    for (const auto &[alias, column] : DataHub::aliases(dataset))
        row.insert(alias, values.value(alias, alias));
    return row;
}

std::optional<QString> sampleVariable(const QString &name)
{
    // Each variable's sample matches values in the sample records, such as the order number and
    // the buyer's message.
    if (name == Variables[0])
        return QStringLiteral("不锈钢保温杯/颜色分类:红色　2\r\n共计2件");
    if (name == Variables[1])
        return QStringLiteral("订单3912345678901234567:买家留言：请周末送货　卖家备注：送小样\r\n");
    // Names other than the two variables get no value.
    return std::nullopt;
}

// The hub's report data without its after-print step (that step marks the job's orders).
class HubPreview : public ReportDataProvider
{
public:
    // The buyer rows are read once, so the rows served and the indexes later given to masterRecord
    // refer to the same list.
    explicit HubPreview(DataHub &hub) : m_hub(hub) { m_buyers = rowsOf(hub.addr); }

    QList<ReportRow> rows(const QString &dataset) override
    {
        QList<ReportRow> out;
        // With no buyers, every known dataset gets its single sample row and any other dataset
        // gets none.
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
        // An index outside the buyer snapshot is ignored, as is any dataset other than buyers.
        if (dataset == Datasets[0] && index >= 0 && index < m_buyers.size())
            m_hub.pbuyerNext(m_buyers.at(index));
    }

    std::optional<QString> variable(const QString &name) override
    {
        if (m_buyers.isEmpty())
            return sampleVariable(name);
        // With real buyers, variables come from the hub as they would in a real print.
        return m_hub.frxReport1GetValue(name);
    }

    void beforeObjectPrint(ReportObjectPrint &object, ReportBandSwitches &bands) override
    {
        // Forwarded unchanged, so the preview hides and shows objects and bands as the hub's print
        // does.
        m_hub.frxReport1BeforePrint(object, bands);
    }

private:
    DataHub &m_hub;
    QList<QVariantMap> m_buyers;
};
// The print shows the logo band only when the current shop's logo file is there (DataHub's
// before-print event); the designer says so, and where the file goes.
QString logoNote(const DataHub &hub, const ReportTemplate &tpl)
{
    // Templates without a picture object named logo get no note.
    if (tpl.findObject(QStringLiteral("logo")).kind() != ReportElementKind::Picture)
        return {};
    // The wording depends on whether the template has the child3 band, since either the band or
    // only the picture is left out.
    const QString hidden = tpl.findBand(QStringLiteral("child3")) ? QStringLiteral("打印和预览都不印标志区 child3")
                                                                  : QStringLiteral("打印和预览都不印标志图片 logo");
    const QString file = hub.logoFile();
    // An empty path splits two cases: no seller nick at all, or a nick from which no file name
    // could be made.
    if (file.isEmpty()) {
        const QString nick = hub.seller->currentValue(QStringLiteral("seller_nick")).toString();
        if (nick.isEmpty())
            return QStringLiteral("没有选定店铺，") + hidden + QStringLiteral("。");
        return QStringLiteral("店铺名“%1”不能用作标志图片的文件名，%2。").arg(nick, hidden);
    }
    // The path is shown with the platform's own separators.
    const QString shown = QDir::toNativeSeparators(file);
    if (!QFileInfo(file).isFile())
        return QStringLiteral("没有店铺标志图片，%1。要印出标志，请把标志图片存为：%2").arg(hidden, shown);
    // An existing file that Qt cannot read as an image gets its own message.
    if (!QImageReader(file).canRead())
        return QStringLiteral("店铺标志图片 %1 无法读取，%2。请换一张 JPEG 图片。").arg(shown, hidden);
    return QStringLiteral("店铺标志图片：%1").arg(shown);
}

} // namespace

DesignerContext templateDesignerContext(DataHub &hub)
{
    DesignerContext context;
    // Each dataset's fields are its alias names, the same names that sampleRow and aliasedRow use.
    for (const QString &name : Datasets) {
        DesignerDataset d{name, {}};
        for (const auto &[alias, column] : DataHub::aliases(name))
            d.fields.append(alias);
        context.datasets.append(d);
    }
    context.variables = Variables;
    // The callbacks hold a plain pointer, so the hub must outlive every use of the returned
    // context.
    DataHub *h = &hub;
    // Each preview gets a new provider, so it reads the buyer rows fresh.
    context.previewData = [h] { return std::unique_ptr<ReportDataProvider>(std::make_unique<HubPreview>(*h)); };
    context.printNote = [h](const ReportTemplate &tpl) { return logoNote(*h, tpl); };
    return context;
}
