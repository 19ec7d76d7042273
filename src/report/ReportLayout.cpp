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

// One grouping level around a data band: consecutive rows whose condition has the same value
// form one group, printed between the header and the footer.
struct GroupLevel
{
    ReportElement header;
    ReportElement footer;
    QString condition;
};

// A data band with the header, footer, groups and nested data bands that belong to it.
struct DataSection
{
    ReportElement band;
    ReportElement header;
    ReportElement footer;
    std::vector<GroupLevel> groups; // outermost first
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

// Where the layout stood when a group that keeps together began, to lay the group out again
// from the top of a new page when it ran over a page break.
struct KeepTogetherMark
{
    qsizetype page = 0;
    qsizetype bands = 0;
    qsizetype items = 0;
    double y = 0;
    bool pageHadContent = false;
    size_t journal = 0;
    qsizetype openGroups = 0;
};

QString conditionText(const ReportElement &groupHeader)
{
    QString c = groupHeader.attribute(QStringLiteral("Condition")).trimmed();
    // The designer also stores the condition in square brackets, like a text expression.
    if (c.size() >= 2 && c.startsWith(QLatin1Char('[')) && c.endsWith(QLatin1Char(']')))
        c = c.mid(1, c.size() - 2);
    return c;
}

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
        placeInstance(*inst);
        // Child chains stop at a sane depth so that a band naming itself cannot loop.
        const QString child = band.childBandName();
        if (!child.isEmpty() && childDepth < 32)
            placeBand(m_bandsByName.value(child), childDepth + 1);
        return true;
    }

    void placeInstance(const BandInstance &inst)
    {
        if (inst.band.startNewPage() && m_pageHasContent)
            newPage();
        if (m_y + inst.height > m_bottomLimit + 0.01 && m_pageHasContent)
            newPage();
        commit(inst, m_y);
        if (!m_keepMarks.isEmpty())
            m_journal.push_back(inst);
        m_y += inst.height;
        m_pageHasContent = true;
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
        placeFixedBand(m_columnHeader, m_y);
        // Groups still running carry their header over when they ask for it. These headers do
        // not count as content, so a band too tall for any page cannot make pages forever.
        for (const ReportElement &header : std::as_const(m_openGroups))
            if (header && header.flag(QStringLiteral("ReprintOnNewPage"), false))
                placeFixedBand(header, m_y);
    }

    void finishPage()
    {
        placeFixedBand(m_columnFooter, m_bottomLimit);
        placeFixedBand(m_pageFooter, m_pageFooterTop);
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
        const int levels = int(section.groups.size());
        QStringList values;   // group condition values of the current row
        int openFrom = 0;     // the first group level that starts at the current row
        int lineBase = 0;     // [Line#] counts rows within the innermost group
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
            if (levels > 0) {
                if (i == 0)
                    values = groupValues(section);
                if (openFrom < levels)
                    lineBase = i;
                for (int k = openFrom; k < levels; ++k)
                    openGroup(section.groups[size_t(k)]);
            }
            m_line = i + 1 - lineBase;
            placeBand(band);
            for (const auto &detail : section.details)
                runSection(*detail);
            if (levels > 0) {
                // Look at the next row before moving to it, so that footers still show the
                // values of their group's last row.
                int closeFrom = 0;
                if (i + 1 < rows.size()) {
                    if (!ds.isEmpty())
                        m_current.insert(ds, rows[i + 1]);
                    const QStringList next = groupValues(section);
                    if (!ds.isEmpty())
                        m_current.insert(ds, rows[i]);
                    closeFrom = 0;
                    while (closeFrom < levels && next[closeFrom] == values[closeFrom])
                        ++closeFrom;
                    values = next;
                }
                for (int k = levels - 1; k >= closeFrom; --k)
                    closeGroup(section.groups[size_t(k)]);
                openFrom = closeFrom;
            }
        }
        m_walking.removeLast();
        m_line = savedLine;
        placeBand(section.footer);
    }

    QStringList groupValues(const DataSection &section)
    {
        QStringList out;
        for (const GroupLevel &g : section.groups)
            out.append(g.condition.isEmpty() ? QString() : evaluate(g.condition));
        return out;
    }

    void openGroup(const GroupLevel &group)
    {
        if (group.header.flag(QStringLiteral("KeepTogether"), false) || group.footer.flag(QStringLiteral("KeepTogether"), false)) {
            const PreparedPage &page = m_pages.last();
            m_keepMarks.append({m_pages.size() - 1, page.bands.size(), page.items.size(), m_y, m_pageHasContent,
                                m_journal.size(), m_openGroups.size()});
            m_keepGroups.append(&group);
        }
        placeBand(group.header);
        m_openGroups.append(group.header);
        // A header that went to a new page of its own already starts the group at the top.
        if (!m_keepGroups.isEmpty() && m_keepGroups.last() == &group && m_keepMarks.last().page < m_pages.size() - 1) {
            KeepTogetherMark &mark = m_keepMarks.last();
            mark.page = m_pages.size() - 1;
            mark.pageHadContent = false;
        }
    }

    void closeGroup(const GroupLevel &group)
    {
        placeBand(group.footer);
        m_openGroups.removeLast();
        if (m_keepGroups.isEmpty() || m_keepGroups.last() != &group)
            return;
        m_keepGroups.removeLast();
        const KeepTogetherMark mark = m_keepMarks.takeLast();
        if (m_pages.size() - 1 > mark.page && mark.pageHadContent) {
            // The group ran over a page break although it did not start at the top of a page:
            // take it off and lay it out again from the top of the next page.
            std::vector<BandInstance> tail(m_journal.begin() + qsizetype(mark.journal), m_journal.end());
            m_journal.resize(mark.journal);
            m_pages.resize(mark.page + 1);
            PreparedPage &page = m_pages.last();
            page.bands.resize(mark.bands);
            page.items.resize(mark.items);
            m_y = mark.y;
            m_pageHasContent = mark.pageHadContent;
            m_pageOpen = true;
            m_openGroups.resize(mark.openGroups);
            newPage();
            // The group's own header is on the new page from here on, so later page breaks
            // inside the group may repeat it.
            m_openGroups.append(group.header);
            for (const BandInstance &inst : tail)
                placeInstance(inst);
            m_openGroups.removeLast();
        }
        if (m_keepMarks.isEmpty())
            m_journal.clear();
    }

    void layoutPage(const ReportElement &page)
    {
        m_page = page;
        m_bandsByName.clear();
        m_pageObjects.clear();
        m_title = m_summary = m_pageHeader = m_pageFooter = m_columnHeader = m_columnFooter = ReportElement();
        m_openGroups.clear();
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
                case ReportBandType::ColumnHeader:
                    if (!m_columnHeader)
                        m_columnHeader = e;
                    break;
                case ReportBandType::ColumnFooter:
                    if (!m_columnFooter)
                        m_columnFooter = e;
                    break;
                case ReportBandType::GroupHeader:
                case ReportBandType::GroupFooter:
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
        std::vector<GroupLevel> pendingGroups; // group headers above the next data band
        for (const ReportElement &e : flow) {
            const int level = dataLevel(e.bandType());
            if (e.bandType() == ReportBandType::Header) {
                pendingHeader = e;
            } else if (e.bandType() == ReportBandType::GroupHeader) {
                pendingGroups.push_back({e, ReportElement(), conditionText(e)});
            } else if (e.bandType() == ReportBandType::GroupFooter) {
                // Footers below a data band close its groups innermost first; a data band whose
                // groups are all closed is done, so the footer belongs further out.
                while (!open.isEmpty()) {
                    auto &groups = open.last()->groups;
                    auto it = std::find_if(groups.rbegin(), groups.rend(),
                                           [](const GroupLevel &g) { return !g.footer; });
                    if (it != groups.rend()) {
                        it->footer = e;
                        break;
                    }
                    open.removeLast();
                }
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
                section->groups = std::move(pendingGroups);
                pendingHeader = ReportElement();
                pendingGroups.clear();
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
        m_pageFooterTop = (paper.height() - page.bottomMarginMm()) * unitsPerMm
                          - (m_pageFooter ? m_pageFooter.height() : 0);
        m_bottomLimit = m_pageFooterTop - (m_columnFooter ? m_columnFooter.height() : 0);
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

    ReportElement m_page, m_title, m_summary, m_pageHeader, m_pageFooter, m_columnHeader, m_columnFooter;
    QList<ReportElement> m_openGroups;        // headers of the groups running, outermost first
    QList<KeepTogetherMark> m_keepMarks;      // groups that keep together, outermost first
    QList<const GroupLevel *> m_keepGroups;
    std::vector<BandInstance> m_journal;      // flow bands placed since the outermost mark
    QHash<QString, ReportElement> m_bandsByName;
    QList<ReportElement> m_pageObjects;
    QImage m_background;
    double m_leftMargin = 0, m_topMargin = 0, m_bottomLimit = 0, m_pageFooterTop = 0, m_y = 0;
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
