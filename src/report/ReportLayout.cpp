#include "report/ReportLayout.h"

#include "report/ReportExpression.h"
#include "report/ReportFormat.h"
#include "report/ReportText.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <unordered_map>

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

// A run stops at the first limit it reaches; the report then carries the reason instead of pages.
struct LimitReached
{
    QString why;
};

// What the layout reads of one object, from its attributes once per run.
struct ObjectInfo
{
    ReportElement element;
    QString name;
    QString className;
    ReportElementKind kind = ReportElementKind::Other;
    bool visible = true;
    QRectF rect;
    QString text; // as stored, cut at the text limit
    bool allowExpressions = true;
    QString open = QStringLiteral("[");
    QString close = QStringLiteral("]");
    ReportDisplayFormat format;
    QString dataField;
    QString dataSet; // user name of the DataField's dataset
    QString barcodeExpression;
    std::shared_ptr<const ReportObjectStyle> style;
    std::optional<QImage> picture; // decoded from the template on first use
};

// What the layout reads of one band.
struct BandInfo
{
    QString name;
    ReportBandType type = ReportBandType::None;
    bool visible = true;
    double left = 0;
    double width = 0;
    double height = 0;
    QString child;
    bool startNewPage = false;
    bool stretched = false;
    bool keepTogether = false;
    bool reprintOnNewPage = false;
    bool printOnFirstPage = true;
    QList<ObjectInfo *> objects;
};

class LayoutRun
{
public:
    LayoutRun(const ReportTemplate &tpl, ReportDataProvider &provider, const ReportRunOptions &options)
        : m_tpl(tpl), m_provider(provider), m_options(options)
    {
        for (const auto &ds : m_tpl.datasetNames())
            m_datasetUserNames.insert(ds.first, ds.second);
    }

    PreparedReport run()
    {
        PreparedReport out;
        try {
            for (const ReportElement &page : m_tpl.reportPages())
                layoutPage(page);
        } catch (const LimitReached &stop) {
            out.error = stop.why;
            return out;
        }
        const QString total = QString::number(m_pages.size());
        for (PreparedPage &p : m_pages)
            for (PlacedItem &item : p.items)
                item.text.replace(TotalPagesMarker, total);
        out.pages = std::move(m_pages);
        out.warnings = m_warnings;
        return out;
    }

private:
    // ---- template, read once
    ObjectInfo &object(const ReportElement &e)
    {
        std::unique_ptr<ObjectInfo> &slot = m_objects[e.node()];
        if (slot)
            return *slot;
        slot = std::make_unique<ObjectInfo>();
        ObjectInfo &o = *slot;
        o.element = e;
        o.name = e.name();
        o.className = e.className();
        o.kind = e.kind();
        o.visible = e.visible();
        o.rect = e.rect();
        o.text = e.text().left(ReportLimits::MaxTextLength);
        o.allowExpressions = e.allowExpressions();
        const QStringList delims = e.attribute(QStringLiteral("ExpressionDelimiters")).split(QLatin1Char(','));
        if (delims.size() == 2 && !delims[0].isEmpty() && !delims[1].isEmpty()) {
            o.open = delims[0];
            o.close = delims[1];
        }
        o.format = {e.attribute(QStringLiteral("DisplayFormat.Kind")), e.attribute(QStringLiteral("DisplayFormat.FormatStr")),
                    e.attribute(QStringLiteral("DisplayFormat.DecimalSeparator"))};
        o.dataField = e.attribute(QStringLiteral("DataField"));
        o.dataSet = userName(e);
        o.barcodeExpression = e.attribute(QStringLiteral("Expression"));
        o.style = std::make_shared<const ReportObjectStyle>(ReportObjectStyle::of(e));
        return o;
    }

    const BandInfo &bandInfo(const ReportElement &band)
    {
        std::unique_ptr<BandInfo> &slot = m_bands[band.node()];
        if (slot)
            return *slot;
        slot = std::make_unique<BandInfo>();
        BandInfo &b = *slot;
        b.name = band.name();
        b.type = band.bandType();
        b.visible = band.visible();
        b.left = band.left();
        b.width = band.width();
        b.height = qMax(0.0, band.height());
        b.child = band.childBandName();
        b.startNewPage = band.startNewPage();
        b.stretched = band.stretched();
        b.keepTogether = band.flag(QStringLiteral("KeepTogether"), false);
        b.reprintOnNewPage = band.flag(QStringLiteral("ReprintOnNewPage"), false);
        b.printOnFirstPage = band.flag(QStringLiteral("PrintOnFirstPage"), true);
        for (const ReportElement &e : band.children())
            if (e.isObject() && e.kind() != ReportElementKind::Other)
                b.objects.append(&object(e));
        return b;
    }

    const QImage &templatePicture(ObjectInfo &o)
    {
        if (!o.picture)
            o.picture = sharedPicture(o.element.picture());
        return *o.picture;
    }

    // Equal pictures become one image (and so one picture object in a PDF), also when a hook hands
    // over a freshly loaded copy for every page.
    QImage sharedPicture(const QImage &image)
    {
        if (image.isNull() || image.cacheKey() == m_lastPicture.cacheKey())
            return image.isNull() ? image : m_lastPicture;
        const size_t key = qHashMulti(0, image.width(), image.height(), int(image.format()),
                                      qHashBits(image.constBits(), size_t(image.sizeInBytes())));
        for (auto it = m_pictures.constFind(key); it != m_pictures.constEnd() && it.key() == key; ++it)
            if (*it == image)
                return m_lastPicture = *it;
        m_pictures.insert(key, image);
        return m_lastPicture = image;
    }

    void warn(const QString &message)
    {
        if (m_warned.contains(message))
            return;
        m_warned.insert(message);
        m_warnings.append(message);
    }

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
        const auto value = it->constFind(field);
        if (value == it->constEnd()) {
            // A name the print data lacks prints nothing: say which, so a blank waybill has a reason.
            const QString who = m_context.isEmpty() ? QString() : m_context + QStringLiteral("："); 
            if (it->isEmpty())
                warn(who + QStringLiteral("数据集“%1”没有记录（为空或不存在）").arg(dataset));
            else
                warn(who + QStringLiteral("数据集“%2”中没有字段“%1”").arg(field, dataset));
            return {};
        }
        QString v = reportValueText(*value);
        if (v.size() > ReportLimits::MaxTextLength) // cut before anything copies it
            v.truncate(ReportLimits::MaxTextLength);
        v.remove(PageMarker);
        v.remove(TotalPagesMarker);
        return v;
    }

    QString evaluate(const QString &expression)
    {
        auto parsed = m_expressions.constFind(expression);
        if (parsed == m_expressions.constEnd())
            parsed = m_expressions.insert(expression, ReportExpression::parse(expression));
        const ReportExpression &e = *parsed;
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

    // However large the data, one printed text is bounded: laying out megabytes would take minutes.
    static QString cut(QString text)
    {
        if (text.size() > ReportLimits::MaxTextLength) {
            text.truncate(ReportLimits::MaxTextLength);
            text.squeeze();
        }
        return text;
    }

    QString objectText(const ObjectInfo &o)
    {
        if (!o.dataField.isEmpty() && !o.dataSet.isEmpty())
            return cut(o.format.apply(fieldValue(o.dataSet, o.dataField)));
        if (!o.allowExpressions)
            return o.text;
        return expandExpressions(
            o.text, [this, &o](const QString &x) { return o.format.apply(cut(evaluate(x))); }, o.open, o.close,
            ReportLimits::MaxTextLength);
    }

    QString barcodeData(const ObjectInfo &o)
    {
        if (!o.barcodeExpression.trimmed().isEmpty())
            return cut(evaluate(o.barcodeExpression));
        return objectText(o);
    }

    // ---- bands
    bool bandVisible(const BandInfo &band) const
    {
        return m_switches.bandVisible(band.name).value_or(band.visible);
    }

    std::optional<PlacedItem> evaluateObject(ObjectInfo &o, const QString &bandName)
    {
        if (!o.visible)
            return std::nullopt;
        ReportObjectPrint hook;
        hook.name = o.name;
        hook.className = o.className;
        hook.kind = o.kind;
        hook.bandName = bandName;
        hook.visible = true;
        if (hook.kind == ReportElementKind::Picture)
            hook.picture = templatePicture(o);
        m_provider.beforeObjectPrint(hook, m_switches);
        if (!hook.visible)
            return std::nullopt;
        PlacedItem item;
        item.kind = o.kind;
        item.name = o.name;
        item.bandName = bandName;
        item.rect = o.rect;
        item.style = o.style;
        m_context = o.name;
        switch (item.kind) {
        case ReportElementKind::Text:
            item.text = objectText(o);
            break;
        case ReportElementKind::Barcode:
            item.text = barcodeData(o);
            break;
        case ReportElementKind::Picture:
            item.picture = sharedPicture(hook.picture);
            break;
        default:
            break;
        }
        m_context.clear();
        return item;
    }

    std::optional<BandInstance> evaluateBand(const ReportElement &band)
    {
        const BandInfo &info = bandInfo(band);
        if (!bandVisible(info))
            return std::nullopt;
        BandInstance inst;
        inst.band = band;
        inst.height = info.height;
        for (ObjectInfo *o : info.objects)
            if (auto item = evaluateObject(*o, info.name))
                inst.items.append(std::move(*item));
        // The hooks may have hidden this very band.
        if (!bandVisible(info))
            return std::nullopt;
        if (info.stretched)
            stretch(inst);
        return inst;
    }

    static void stretch(BandInstance &inst)
    {
        struct Growth { QRectF original; double by; };
        QList<Growth> grown;
        QList<bool> toBottom; // smMaxHeight: the object ends where the grown band ends
        for (PlacedItem &item : inst.items) {
            const QString mode = item.style ? item.style->stretchMode : QString();
            toBottom.append(mode == QLatin1String("smMaxHeight"));
            if (item.kind != ReportElementKind::Text)
                continue;
            if (mode != QLatin1String("smActualHeight") && mode != QLatin1String("smMaxHeight"))
                continue;
            const double need = item.style->text.neededHeight(item.text, item.rect.width());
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
        for (qsizetype i = 0; i < inst.items.size(); ++i)
            if (toBottom[i])
                inst.items[i].rect.setBottom(inst.height);
    }

    void commit(const BandInstance &inst, double y)
    {
        PreparedPage &page = m_pages.last();
        const BandInfo &band = bandInfo(inst.band);
        const double x = m_leftMargin + band.left;
        page.bands.append({band.name, band.type, QRectF(x, y, band.width, inst.height)});
        m_itemCount += inst.items.size();
        if (m_itemCount > ReportLimits::MaxItems)
            throw LimitReached{QStringLiteral("报表对象超过 %1 个").arg(ReportLimits::MaxItems)};
        const QString pageNumber = QString::number(m_pages.size());
        for (PlacedItem item : inst.items) {
            item.rect.translate(x, y);
            item.text.replace(PageMarker, pageNumber);
            page.items.append(std::move(item));
        }
    }

    // Places a band (and its child bands) at the current position, on a new page when it does not
    // fit; returns whether it printed. Child chains end: ReportTemplate::check refuses loops.
    bool placeBand(const ReportElement &band)
    {
        if (!band)
            return false;
        auto inst = evaluateBand(band);
        if (!inst)
            return false;
        placeInstance(*inst);
        const QString &child = bandInfo(band).child;
        if (!child.isEmpty())
            placeBand(m_bandsByName.value(child));
        return true;
    }

    void placeInstance(const BandInstance &inst)
    {
        if (bandInfo(inst.band).startNewPage && m_pageHasContent)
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
        if (m_pages.size() >= ReportLimits::MaxPages)
            throw LimitReached{QStringLiteral("报表超过 %1 页").arg(ReportLimits::MaxPages)};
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
        if (m_pageHeader && (!first || bandInfo(m_pageHeader).printOnFirstPage))
            placeFixedBand(m_pageHeader, m_y);
        if (first && !titleFirst)
            placeFixedBand(m_title, m_y);
        placeFixedBand(m_columnHeader, m_y);
        // Groups still running carry their header over when they ask for it. These headers do
        // not count as content, so a band too tall for any page cannot make pages forever.
        for (const ReportElement &header : std::as_const(m_openGroups))
            if (header && bandInfo(header).reprintOnNewPage)
                placeFixedBand(header, m_y);
    }

    void finishPage()
    {
        placeFixedBand(m_columnFooter, m_bottomLimit);
        placeFixedBand(m_pageFooter, m_pageFooterTop);
        // Objects lying directly on the page print on every page, over the bands.
        PreparedPage &page = m_pages.last();
        const QString pageNumber = QString::number(m_pages.size());
        for (const ReportElement &e : std::as_const(m_pageObjects))
            if (auto item = evaluateObject(object(e), QString())) {
                item->rect.translate(m_leftMargin, m_topMargin);
                item->text.replace(PageMarker, pageNumber);
                page.items.append(std::move(*item));
                ++m_itemCount;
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
            rows = QList<ReportRow>(band.integer(QStringLiteral("RowCount"), 0, 0, ReportLimits::MaxRowCount));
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
        if ((group.header && bandInfo(group.header).keepTogether) || (group.footer && bandInfo(group.footer).keepTogether)) {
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
        const QString form = page.attribute(QStringLiteral("BackPicture.PropData"));
        m_background = form.isEmpty() ? nullptr : std::make_shared<const ReportBackground>(form);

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

    const ReportTemplate &m_tpl;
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
    std::shared_ptr<const ReportBackground> m_background;
    std::unordered_map<const ReportNode *, std::unique_ptr<ObjectInfo>> m_objects;
    std::unordered_map<const ReportNode *, std::unique_ptr<BandInfo>> m_bands;
    QHash<QString, ReportExpression> m_expressions;
    QMultiHash<size_t, QImage> m_pictures;
    QImage m_lastPicture;
    QString m_context; // the object whose text is being evaluated, for warnings
    QSet<QString> m_warned;
    QStringList m_warnings;
    qsizetype m_itemCount = 0;
    double m_leftMargin = 0, m_topMargin = 0, m_bottomLimit = 0, m_pageFooterTop = 0, m_y = 0;
    bool m_pageHasContent = false, m_pageOpen = false, m_firstOfReportPage = true;
    int m_line = 0;
};

} // namespace

const QImage &ReportBackground::image() const
{
    std::call_once(m_decoded, [this] { m_image = decodePictureData(m_data); });
    return m_image;
}

PreparedReport prepareReport(const ReportTemplate &tpl, ReportDataProvider &provider,
                             const ReportRunOptions &options)
{
    PreparedReport refused;
    if (!tpl.check(&refused.error))
        return refused;
    return LayoutRun(tpl, provider, options).run();
}
