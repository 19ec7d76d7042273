#include "report/ReportLayout.h"

#include "report/ReportExpression.h"
#include "report/ReportFormat.h"
#include "report/ReportText.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace {

// Page numbers are known only once a band has its page, the page count only at the end; texts
// carry these markers until then.
const QChar PageMarker(0xE000);
const QChar TotalPagesMarker(0xE001);

// A data band with the header, footer and nested data bands that belong to it.
struct DataSection
{
    ReportElement band;
    ReportElement header;
    ReportElement footer;
    std::vector<std::unique_ptr<DataSection>> details;
};

int dataLevel(ReportBandType t)
{
    switch (t) {
    case ReportBandType::MasterData:
        return 1;
    case ReportBandType::DetailData:
        return 2;
    case ReportBandType::SubdetailData:
        return 3;
    default:
        return 0;
    }
}

struct BandInstance
{
    ReportElement band;
    double height = 0;
    QList<PlacedItem> items; // rects relative to the band's top-left
};

class LayoutRun
{
public:
    LayoutRun(std::shared_ptr<const ReportTemplate> tpl, ReportDataProvider &provider,
              const ReportRunOptions &options)
        : m_tpl(std::move(tpl)), m_provider(provider), m_options(options)
    {
        for (const auto &ds : m_tpl->datasetNames())
            m_datasetUserNames.insert(ds.first, ds.second);
    }

    PreparedReport run()
    {
        PreparedReport out;
        out.source = m_tpl;
        for (const ReportElement &page : m_tpl->reportPages())
            layoutPage(page);
        const QString total = QString::number(m_pages.size());
        for (PreparedPage &p : m_pages)
            for (PlacedItem &item : p.items)
                item.text.replace(TotalPagesMarker, total);
        out.pages = std::move(m_pages);
        return out;
    }

private:
    // ---- data
    QString userName(const ReportElement &band) const
    {
        const QString name = band.dataSetName();
        if (!name.isEmpty())
            return name;
        return m_datasetUserNames.value(band.attribute(QStringLiteral("DataSet")));
    }

    QString fieldValue(const QString &dataset, const QString &field)
    {
        auto it = m_current.constFind(dataset);
        if (it == m_current.constEnd()) {
            // A dataset no band walks prints its first record.
            const QList<ReportRow> rows = m_provider.rows(dataset);
            it = m_current.insert(dataset, rows.isEmpty() ? ReportRow() : rows.first());
        }
        QString v = reportValueText(it->value(field));
        v.remove(PageMarker);
        v.remove(TotalPagesMarker);
        return v;
    }

    QString evaluate(const QString &expression)
    {
        const ReportExpression e = ReportExpression::parse(expression);
        switch (e.type) {
        case ReportExpression::Type::Field:
            return fieldValue(e.dataset, e.field);
        case ReportExpression::Type::Date:
            return m_options.now.date().toString(QStringLiteral("yyyy-MM-dd"));
        case ReportExpression::Type::Time:
            return m_options.now.time().toString(QStringLiteral("HH:mm:ss"));
        case ReportExpression::Type::Page:
            return QString(PageMarker);
        case ReportExpression::Type::TotalPages:
            return QString(TotalPagesMarker);
        case ReportExpression::Type::Line:
            return QString::number(m_line);
        case ReportExpression::Type::Literal:
            return e.name;
        case ReportExpression::Type::Name:
            if (e.name.isEmpty())
                return {};
            return m_provider.variable(e.name).value_or(QString());
        }
        return {};
    }

    QString objectText(const ReportElement &e)
    {
        const ReportDisplayFormat format{e.attribute(QStringLiteral("DisplayFormat.Kind")),
                                         e.attribute(QStringLiteral("DisplayFormat.FormatStr")),
                                         e.attribute(QStringLiteral("DisplayFormat.DecimalSeparator"))};
        const QString field = e.attribute(QStringLiteral("DataField"));
        if (!field.isEmpty()) {
            const QString ds = userName(e);
            if (!ds.isEmpty())
                return format.apply(fieldValue(ds, field));
        }
        const QString text = e.text();
        if (!e.allowExpressions())
            return text;
        QString open = QStringLiteral("[");
        QString close = QStringLiteral("]");
        const QStringList delims = e.attribute(QStringLiteral("ExpressionDelimiters")).split(QLatin1Char(','));
        if (delims.size() == 2 && !delims[0].isEmpty() && !delims[1].isEmpty()) {
            open = delims[0];
            close = delims[1];
        }
        return expandExpressions(
            text, [this, &format](const QString &x) { return format.apply(evaluate(x)); }, open, close);
    }

    QString barcodeData(const ReportElement &e)
    {
        const QString expression = e.attribute(QStringLiteral("Expression"));
        if (!expression.trimmed().isEmpty())
            return evaluate(expression);
        return objectText(e);
    }

    // ---- bands
    bool bandVisible(const ReportElement &band) const
    {
        return m_switches.bandVisible(band.name()).value_or(band.visible());
    }

    std::optional<PlacedItem> evaluateObject(const ReportElement &e, const QString &bandName)
    {
        if (!e.visible())
            return std::nullopt;
        ReportObjectPrint hook;
        hook.name = e.name();
        hook.className = e.className();
        hook.kind = e.kind();
        hook.bandName = bandName;
        hook.visible = true;
        if (hook.kind == ReportElementKind::Picture)
            hook.picture = e.picture();
        m_provider.beforeObjectPrint(hook, m_switches);
        if (!hook.visible)
            return std::nullopt;
        PlacedItem item;
        item.kind = e.kind();
        item.name = e.name();
        item.bandName = bandName;
        item.rect = e.rect();
        item.source = e;
        switch (item.kind) {
        case ReportElementKind::Text:
            item.text = objectText(e);
            break;
        case ReportElementKind::Barcode:
            item.text = barcodeData(e);
            break;
        case ReportElementKind::Picture:
            item.picture = hook.picture;
            break;
        default:
            break;
        }
        return item;
    }

    std::optional<BandInstance> evaluateBand(const ReportElement &band)
    {
        if (!bandVisible(band))
            return std::nullopt;
        BandInstance inst;
        inst.band = band;
        inst.height = qMax(0.0, band.height());
        for (const ReportElement &e : band.children())
            if (e.isObject() && e.kind() != ReportElementKind::Other)
                if (auto item = evaluateObject(e, band.name()))
                    inst.items.append(*item);
        // The hooks may have hidden this very band.
        if (!bandVisible(band))
            return std::nullopt;
        if (band.stretched())
            stretch(inst);
        return inst;
    }

    static void stretch(BandInstance &inst)
    {
        struct Growth { QRectF original; double by; };
        QList<Growth> grown;
        for (PlacedItem &item : inst.items) {
            if (item.kind != ReportElementKind::Text)
                continue;
            const QString mode = item.source.attribute(QStringLiteral("StretchMode"));
            if (mode != QLatin1String("smActualHeight") && mode != QLatin1String("smMaxHeight"))
                continue;
            const double need = ReportTextStyle::of(item.source).neededHeight(item.text, item.rect.width());
            if (need > item.rect.height()) {
                grown.append({item.rect, need - item.rect.height()});
                item.rect.setHeight(need);
            }
        }
        // Objects below a grown one move down with it.
        for (PlacedItem &item : inst.items) {
            double shift = 0;
            for (const Growth &g : grown)
                if (item.rect.top() >= g.original.bottom() - 0.01 && item.rect.left() < g.original.right()
                    && item.rect.right() > g.original.left())
                    shift = qMax(shift, g.by);
            item.rect.translate(0, shift);
        }
        double bottom = inst.height;
        for (const PlacedItem &item : inst.items)
            bottom = qMax(bottom, item.rect.bottom());
        inst.height = bottom;
        for (PlacedItem &item : inst.items)
            if (item.source.attribute(QStringLiteral("StretchMode")) == QLatin1String("smMaxHeight"))
                item.rect.setBottom(inst.height);
    }

    void commit(const BandInstance &inst, double y)
    {
        PreparedPage &page = m_pages.last();
        const double x = m_leftMargin + inst.band.left();
        page.bands.append({inst.band.name(), inst.band.bandType(), QRectF(x, y, inst.band.width(), inst.height)});
        const QString pageNumber = QString::number(m_pages.size());
        for (PlacedItem item : inst.items) {
            item.rect.translate(x, y);
            item.text.replace(PageMarker, pageNumber);
            page.items.append(std::move(item));
        }
    }

    // Places a band (and its child bands) at the current position, on a new page when it does not
    // fit; returns whether it printed.
    bool placeBand(const ReportElement &band, int childDepth = 0)
    {
        if (!band)
            return false;
        auto inst = evaluateBand(band);
        if (!inst)
            return false;
        if (band.startNewPage() && m_pageHasContent)
            newPage();
        if (m_y + inst->height > m_bottomLimit + 0.01 && m_pageHasContent)
            newPage();
        commit(*inst, m_y);
        m_y += inst->height;
        m_pageHasContent = true;
        // Child chains stop at a sane depth so that a band naming itself cannot loop.
        const QString child = band.childBandName();
        if (!child.isEmpty() && childDepth < 32)
            placeBand(m_bandsByName.value(child), childDepth + 1);
        return true;
    }

    void placeFixedBand(const ReportElement &band, double y)
    {
        if (!band)
            return;
        if (auto inst = evaluateBand(band)) {
            commit(*inst, y);
            m_y = qMax(m_y, y + inst->height);
        }
    }

    void newPage()
    {
        if (!m_pages.isEmpty() && m_pageOpen)
            finishPage();
        PreparedPage p;
        p.paperSizeMm = m_page.paperSizeMm();
        p.landscape = m_page.landscape();
        p.background = m_background;
        p.backgroundPrintable = m_page.backPicturePrintable();
        m_pages.append(p);
        m_pageOpen = true;
        m_pageHasContent = false;
        m_y = m_topMargin;
        const bool first = m_firstOfReportPage;
        m_firstOfReportPage = false;
        const bool titleFirst = m_page.flag(QStringLiteral("TitleBeforeHeader"), true);
        if (first && titleFirst)
            placeFixedBand(m_title, m_y);
        if (m_pageHeader && (!first || m_pageHeader.flag(QStringLiteral("PrintOnFirstPage"), true)))
            placeFixedBand(m_pageHeader, m_y);
        if (first && !titleFirst)
            placeFixedBand(m_title, m_y);
    }

    void finishPage()
    {
        if (m_pageFooter)
            placeFixedBand(m_pageFooter, m_bottomLimit);
        // Objects lying directly on the page print on every page, over the bands.
        PreparedPage &page = m_pages.last();
        const QString pageNumber = QString::number(m_pages.size());
        for (const ReportElement &e : m_pageObjects)
            if (auto item = evaluateObject(e, QString())) {
                item->rect.translate(m_leftMargin, m_topMargin);
                item->text.replace(PageMarker, pageNumber);
                page.items.append(*item);
            }
        m_pageOpen = false;
    }

    void runSection(const DataSection &section)
    {
        const ReportElement &band = section.band;
        const QString ds = userName(band);
        QList<ReportRow> rows;
        if (!ds.isEmpty())
            rows = m_provider.rows(ds);
        else
            rows = QList<ReportRow>(qBound(0, int(band.number(QStringLiteral("RowCount"), 0)), 100000));
        if (rows.isEmpty())
            return;
        const int savedLine = m_line;
        placeBand(section.header);
        m_walking.append(ds);
        for (int i = 0; i < rows.size(); ++i) {
            if (!ds.isEmpty()) {
                m_current.insert(ds, rows[i]);
                if (band.bandType() == ReportBandType::MasterData) {
                    m_provider.masterRecord(ds, i, rows[i]);
                    // The provider may have moved other datasets along (a detail narrowed to
                    // this record): read their records afresh.
                    m_current.removeIf([this](const auto &it) { return !m_walking.contains(it.key()); });
                }
            }
            m_line = i + 1;
            placeBand(band);
            for (const auto &detail : section.details)
                runSection(*detail);
        }
        m_walking.removeLast();
        m_line = savedLine;
        placeBand(section.footer);
    }

    void layoutPage(const ReportElement &page)
    {
        m_page = page;
        m_bandsByName.clear();
        m_pageObjects.clear();
        m_title = m_summary = m_pageHeader = m_pageFooter = ReportElement();
        m_background = page.backPicture();

        QList<ReportElement> flow;
        for (const ReportElement &e : page.children()) {
            if (e.isBand()) {
                m_bandsByName.insert(e.name(), e);
                switch (e.bandType()) {
                case ReportBandType::ReportTitle:
                    if (!m_title)
                        m_title = e;
                    break;
                case ReportBandType::ReportSummary:
                    if (!m_summary)
                        m_summary = e;
                    break;
                case ReportBandType::PageHeader:
                    if (!m_pageHeader)
                        m_pageHeader = e;
                    break;
                case ReportBandType::PageFooter:
                    if (!m_pageFooter)
                        m_pageFooter = e;
                    break;
                case ReportBandType::Header:
                case ReportBandType::Footer:
                case ReportBandType::MasterData:
                case ReportBandType::DetailData:
                case ReportBandType::SubdetailData:
                    flow.append(e);
                    break;
                default:
                    break;
                }
            } else if (e.isObject() && e.kind() != ReportElementKind::Other) {
                m_pageObjects.append(e);
            }
        }
        // The designer's vertical order tells which header and footer belong to which data band.
        std::stable_sort(flow.begin(), flow.end(),
                         [](const ReportElement &a, const ReportElement &b) { return a.top() < b.top(); });
        std::vector<std::unique_ptr<DataSection>> masters;
        QList<DataSection *> open; // innermost last
        ReportElement pendingHeader;
        for (const ReportElement &e : flow) {
            const int level = dataLevel(e.bandType());
            if (e.bandType() == ReportBandType::Header) {
                pendingHeader = e;
            } else if (e.bandType() == ReportBandType::Footer) {
                while (!open.isEmpty() && open.last()->footer)
                    open.removeLast();
                if (!open.isEmpty()) {
                    open.last()->footer = e;
                    open.removeLast();
                }
            } else if (level > 0) {
                while (!open.isEmpty() && dataLevel(open.last()->band.bandType()) >= level)
                    open.removeLast();
                auto section = std::make_unique<DataSection>();
                section->band = e;
                section->header = pendingHeader;
                pendingHeader = ReportElement();
                DataSection *raw = section.get();
                if (open.isEmpty())
                    masters.push_back(std::move(section));
                else
                    open.last()->details.push_back(std::move(section));
                open.append(raw);
            }
        }

        const double unitsPerMm = ReportUnitsPerMm;
        const QSizeF paper = page.paperSizeMm();
        m_leftMargin = page.leftMarginMm() * unitsPerMm;
        m_topMargin = page.topMarginMm() * unitsPerMm;
        m_bottomLimit = (paper.height() - page.bottomMarginMm()) * unitsPerMm
                        - (m_pageFooter ? m_pageFooter.height() : 0);
        m_firstOfReportPage = true;
        m_pageOpen = false;
        newPage();
        for (const auto &m : masters)
            runSection(*m);
        placeBand(m_summary);
        finishPage();
    }

    std::shared_ptr<const ReportTemplate> m_tpl;
    ReportDataProvider &m_provider;
    ReportRunOptions m_options;
    ReportBandSwitches m_switches;
    QHash<QString, QString> m_datasetUserNames;
    QHash<QString, ReportRow> m_current;
    QStringList m_walking; // datasets of the data bands being walked, outermost first
    QList<PreparedPage> m_pages;

    ReportElement m_page, m_title, m_summary, m_pageHeader, m_pageFooter;
    QHash<QString, ReportElement> m_bandsByName;
    QList<ReportElement> m_pageObjects;
    QImage m_background;
    double m_leftMargin = 0, m_topMargin = 0, m_bottomLimit = 0, m_y = 0;
    bool m_pageHasContent = false, m_pageOpen = false, m_firstOfReportPage = true;
    int m_line = 0;
};

} // namespace

PreparedReport prepareReport(const ReportTemplate &tpl, ReportDataProvider &provider,
                             const ReportRunOptions &options)
{
    auto copy = std::make_shared<const ReportTemplate>(tpl);
    return LayoutRun(copy, provider, options).run();
}
