#include "report/ReportLayout.h"

#include "report/ReportBarcode.h"
#include "report/ReportExpression.h"
#include "report/ReportFormula.h"
#include "report/ReportFormat.h"
#include "report/ReportText.h"

#include <QFontInfo>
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

// Template variables defined through one another, as deep as they may go.
constexpr qsizetype MaxVariableNesting = 64;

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
    QList<ReportElement> subreports; // TfrxSubreport objects: their page prints inside this band
    bool empty = false;              // a data band that walks no rows of its own (isEmptyDataBand)
};

// What a data band's header, footer and group bands sum over: the band's section, and which part.
struct BandRole
{
    enum class Kind { Data, Header, Footer, GroupHeader, GroupFooter };
    const DataSection *section = nullptr;
    Kind kind = Kind::Data;
    int level = -1; // group bands: the grouping level, outermost 0
};

// The bands of one report page, sorted out once: the fixed ones, the data sections in the order
// they print, and every band by name.
struct PageBands
{
    ReportElement page, title, summary, pageHeader, pageFooter, columnHeader, columnFooter;
    QHash<QString, ReportElement> byName;
    QList<ReportElement> objects; // lying directly on the page
    std::vector<std::unique_ptr<DataSection>> masters;
    std::unordered_map<const ReportNode *, BandRole> roles;
};

// A data band being walked: its rows, the current one and where each of its groups began.
struct Walk
{
    const DataSection *section = nullptr;
    QString dataset;
    QList<ReportRow> rows;
    int index = -1; // -1 while its header prints
    std::vector<int> groupStart;
    QStringList groupValues;
};

// Bands laid out into a subreport: stacked one under the other, never broken over pages.
struct Capture
{
    QList<PlacedItem> items; // relative to the subreport's top-left
    double y = 0;
};

// Report pages by name; the first of a name is the one a subreport shows.
QHash<QString, ReportElement> pagesByName(const QList<ReportElement> &pages)
{
    QHash<QString, ReportElement> out;
    for (const ReportElement &page : pages)
        if (!out.contains(page.name()))
            out.insert(page.name(), page);
    return out;
}

// Page name -> the report pages whose subreports show it.
QHash<QString, QList<ReportElement>> pagesShownBy(const QList<ReportElement> &pages)
{
    QHash<QString, QList<ReportElement>> out;
    for (const ReportElement &page : pages)
        for (const ReportElement &e : page.descendants())
            if (e.className() == QLatin1String("TfrxSubreport"))
                out[e.attribute(QStringLiteral("Page"))].append(page);
    return out;
}

// A page shown only by subreports on pages that do not print either (itself, or a ring of pages
// showing each other) would be left out without a word.
void pagesNeverShown(const QList<ReportElement> &pages, QStringList &out)
{
    const QHash<QString, ReportElement> byName = pagesByName(pages);
    const QHash<QString, QList<ReportElement>> shownBy = pagesShownBy(pages);
    QSet<QString> reached;
    QList<ReportElement> queue;
    for (const ReportElement &page : pages)
        if (page.visible() && !shownBy.contains(page.name()))
            queue.append(page);
    while (!queue.isEmpty()) {
        const ReportElement page = queue.takeLast();
        if (reached.contains(page.name()))
            continue;
        reached.insert(page.name());
        for (const ReportElement &e : page.descendants())
            if (e.className() == QLatin1String("TfrxSubreport"))
                if (const ReportElement shown = byName.value(e.attribute(QStringLiteral("Page"))))
                    queue.append(shown);
    }
    for (const ReportElement &page : pages) {
        const QList<ReportElement> by = shownBy.value(page.name());
        // Hidden pages, and pages shown only from hidden ones, are left out on purpose.
        if (!page.visible() || by.isEmpty() || reached.contains(page.name())
            || std::any_of(by.begin(), by.end(), [](const ReportElement &p) { return !p.visible(); }))
            continue;
        QStringList names;
        for (const ReportElement &p : by)
            if (p.name() != page.name() && !names.contains(p.name().left(100)))
                names.append(p.name().left(100));
        const QString name = page.name().left(100);
        out.append(names.isEmpty()
                       ? QStringLiteral("页面“%1”只由它自己上面的子报表显示，没有打印").arg(name)
                       : QStringLiteral("页面“%1”只由页面“%2”上的子报表显示，而这些页面也都没有打印，所以它没有打印")
                             .arg(name, names.join(QStringLiteral("”、“"))));
    }
}

// A font that is neither here nor has a stand-in with its metrics prints in whatever font the
// system picks, wider or narrower than designed.
void fontsWithoutStandIn(const QList<ReportElement> &pages, QStringList &out)
{
    QSet<QString> seen;
    for (const ReportElement &page : pages) {
        if (!page.visible())
            continue;
        for (const ReportElement &e : page.descendants()) {
            if (e.kind() != ReportElementKind::Text && e.kind() != ReportElementKind::Barcode)
                continue;
            const QString family = e.fontAttribute(QStringLiteral("Font.Name"));
            if (seen.contains(family))
                continue;
            seen.insert(family);
            if (!fontHasStandIn(family))
                out.append(QStringLiteral("字体“%1”本机没有，也没有字宽相同的替代字体，改用“%2”打印，文字的宽度和换行可能与设计时不同")
                               .arg(family.left(100), QFontInfo(QFont(family)).family()));
        }
    }
}

class LayoutRun : public ReportFormulaScope
{
public:
    LayoutRun(const ReportTemplate &tpl, ReportDataProvider &provider, const ReportRunOptions &options)
        : m_tpl(tpl), m_provider(provider), m_options(options)
    {
        for (const auto &ds : m_tpl.datasetNames())
            m_datasetUserNames.insert(ds.first, ds.second);
        m_templateVariables = templateVariables(m_tpl);
    }

    PreparedReport run()
    {
        PreparedReport out;
        out.warnings = m_tpl.loadWarnings();
        for (const QString &w : templatePrintWarnings(m_tpl))
            warn(w);
        const QList<ReportElement> pages = m_tpl.reportPages();
        m_pagesByName = pagesByName(pages);
        // A page that a subreport shows prints inside its parent band, not as pages of its own.
        const QHash<QString, QList<ReportElement>> shownBy = pagesShownBy(pages);
        try {
            for (const ReportElement &page : pages)
                if (page.visible() && !shownBy.contains(page.name()))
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
        out.warnings += m_warnings;
        if (!m_unevaluated.isEmpty())
            out.warnings.append(notEvaluatedWarning(m_unevaluated));
        if (const QString kinds = barcodeTypesWarning(m_tpl); !kinds.isEmpty())
            out.warnings.append(kinds);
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
        for (const ReportElement &e : band.children()) {
            if (e.isObject() && e.kind() != ReportElementKind::Other)
                b.objects.append(&object(e));
            else if (e.className() == QLatin1String("TfrxSubreport") && e.visible())
                b.subreports.append(e);
        }
        b.empty = isEmptyDataBand(band);
        return b;
    }

    const QImage &templatePicture(ObjectInfo &o)
    {
        if (!o.picture) {
            o.picture = sharedPicture(o.element.picture());
            if (o.picture->isNull() && !o.element.attribute(QStringLiteral("Picture.PropData")).isEmpty())
                warn(QStringLiteral("%1：图片数据无法识别（不是 PNG、JPEG、BMP 或 GIF），没有打印").arg(o.name));
        }
        return *o.picture;
    }

    // A picture bound to a field prints the record's image: image data from a database field, or
    // an image the program hands over. A text (an address or a web link) is not read as a file.
    QImage fieldPicture(const ObjectInfo &o)
    {
        const QVariant *value = fieldRaw(o.dataSet, o.dataField);
        if (!value || value->isNull())
            return {};
        if (value->typeId() == QMetaType::QImage)
            return sharedPicture(value->value<QImage>());
        if (value->typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = value->toByteArray();
            if (bytes.isEmpty())
                return {};
            const QImage image = decodePictureBytes(bytes);
            if (image.isNull())
                warn(QStringLiteral("%1：字段“%2”中的图片数据无法识别，没有打印").arg(o.name, o.dataField));
            return sharedPicture(image);
        }
        if (!value->toString().isEmpty())
            warn(QStringLiteral("%1：字段“%2”的值不是图片数据，没有打印").arg(o.name, o.dataField));
        return {};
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
        const QVariant *value = fieldRaw(dataset, field);
        if (!value)
            return {};
        return dataText(reportValueText(*value));
    }

    // Text from the data: cut before anything copies it, and never taken for a page number.
    static QString dataText(QString v)
    {
        if (v.size() > ReportLimits::MaxTextLength)
            v.truncate(ReportLimits::MaxTextLength);
        v.remove(PageMarker);
        v.remove(TotalPagesMarker);
        return v;
    }

    // The field of the dataset's current record, or null (with a warning) when there is none.
    const QVariant *fieldRaw(const QString &dataset, const QString &field)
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
            return nullptr;
        }
        return &*value;
    }

    // A copy: evaluating one formula may parse others into the cache and so move its entries. The
    // parsed tree is shared, so copying costs nothing.
    ReportFormula formula(const QString &expression)
    {
        auto parsed = m_formulas.constFind(expression);
        if (parsed == m_formulas.constEnd())
            parsed = m_formulas.insert(expression, ReportFormula::parse(expression));
        return *parsed;
    }

    // The printed form of an expression: its inline format, else the object's display format
    // (when one is given) applied to its value. An expression the engine cannot work out prints
    // nothing and is named in the report's warning.
    QString evaluate(const QString &expression, const ReportDisplayFormat *objectFormat = nullptr)
    {
        if (expression.trimmed().isEmpty())
            return {};
        const ReportFormula f = formula(expression);
        const std::optional<QVariant> value = f.ok() ? evaluateFormula(*f.root(), *this) : std::nullopt;
        if (!value) {
            notEvaluated(expression);
            return {};
        }
        QString text = cut(reportValueText(*value));
        if (f.format().isActive())
            return f.format().apply(text);
        return objectFormat ? objectFormat->apply(text) : text;
    }

    void notEvaluated(const QString &expression)
    {
        const QString shown = QLatin1Char('[') + expression.left(200) + QLatin1Char(']');
        if (!m_unevaluatedSeen.contains(shown)) {
            m_unevaluatedSeen.insert(shown);
            m_unevaluated.append(shown);
        }
    }

    // ---- ReportFormulaScope
    QVariant field(const QString &dataset, const QString &name) override
    {
        const QVariant *value = fieldRaw(dataset, name);
        if (!value)
            return QString();
        if (value->typeId() == QMetaType::QString)
            return dataText(value->toString());
        return *value;
    }

    std::optional<QVariant> name(const QString &name) override
    {
        const QString lower = name.toLower();
        if (lower == QLatin1String("date"))
            return m_options.now.date();
        if (lower == QLatin1String("time"))
            return m_options.now.time();
        if (lower == QLatin1String("now"))
            return m_options.now;
        if (lower == QLatin1String("page#") || lower == QLatin1String("page"))
            return QString(PageMarker);
        if (lower == QLatin1String("totalpages#") || lower == QLatin1String("totalpages"))
            return QString(TotalPagesMarker);
        if (lower == QLatin1String("line#") || lower == QLatin1String("line"))
            return double(m_line);
        if (name.isEmpty())
            return std::nullopt;
        if (auto v = m_provider.variable(name))
            return QVariant(cut(*v));
        // The template's own variables hold expressions; one that refers back to itself stops, and
        // so does a chain of them deeper than any template writes (each link is a call further down).
        const auto own = m_templateVariables.constFind(name);
        if (own == m_templateVariables.constEnd() || m_variablesBeingEvaluated.contains(name)
            || m_variablesBeingEvaluated.size() >= MaxVariableNesting)
            return std::nullopt;
        if (own->trimmed().isEmpty())
            return QString();
        const ReportFormula f = formula(*own);
        if (!f.ok())
            return std::nullopt;
        m_variablesBeingEvaluated.insert(name);
        std::optional<QVariant> v = evaluateFormula(*f.root(), *this);
        m_variablesBeingEvaluated.remove(name);
        return v;
    }

    std::optional<QVariant> aggregate(const QString &function, const ReportFormulaNode *expression,
                                      const QString &band) override;
    const BandRole *roleOf(const ReportElement &band) const;
    int groupEnd(const Walk &walk, int level);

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
            o.text, [this, &o](const QString &x) { return evaluate(x, &o.format); }, o.open, o.close,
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
        if (hook.kind == ReportElementKind::Picture) {
            m_context = o.name;
            hook.picture = !o.dataField.isEmpty() && !o.dataSet.isEmpty() ? fieldPicture(o) : templatePicture(o);
            m_context.clear();
        }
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

    // Bands and subreports laid out in one run are bounded, however subreports multiply them.
    void countBand()
    {
        if (++m_bandCount > ReportLimits::MaxBands)
            throw LimitReached{QStringLiteral("报表排版的栏和子报表超过 %1 个").arg(ReportLimits::MaxBands)};
    }

    std::optional<BandInstance> evaluateBand(const ReportElement &band)
    {
        const BandInfo &info = bandInfo(band);
        // Hidden bands count too: walking them still costs, and hidden data bands drive details.
        countBand();
        if (!bandVisible(info))
            return std::nullopt;
        countObjects(info.objects.size());
        BandInstance inst;
        inst.band = band;
        inst.height = info.height;
        const ReportElement outerBand = m_band;
        m_band = band;
        for (ObjectInfo *o : info.objects)
            if (auto item = evaluateObject(*o, info.name))
                inst.items.append(std::move(*item));
        m_band = outerBand;
        // The hooks may have hidden this very band.
        if (!bandVisible(info))
            return std::nullopt;
        // Counted as they are made: inside a subreport they are held until its band is placed.
        for (const PlacedItem &item : std::as_const(inst.items))
            countText(item.text);
        if (info.stretched)
            stretch(inst);
        for (const ReportElement &sub : info.subreports)
            placeSubreport(sub, inst);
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

    // Every object a band holds counts each time the band is laid out, hidden ones too.
    void countObjects(qsizetype objects)
    {
        m_itemCount += objects;
        if (m_itemCount > ReportLimits::MaxItems)
            throw LimitReached{QStringLiteral("报表对象超过 %1 个").arg(ReportLimits::MaxItems)};
    }

    void commit(const BandInstance &inst, double y)
    {
        PreparedPage &page = m_pages.last();
        const BandInfo &band = bandInfo(inst.band);
        const double x = m_leftMargin + band.left;
        page.bands.append({band.name, band.type, QRectF(x, y, band.width, inst.height)});
        const QString pageNumber = QString::number(m_pages.size());
        for (PlacedItem item : inst.items) {
            item.rect.translate(x, y);
            item.text.replace(PageMarker, pageNumber);
            page.items.append(std::move(item));
        }
    }

    // Places a band and the child bands that follow it at the current position, each on a new page
    // when it does not fit; a hidden band ends the chain. Chains end (ReportTemplate::check refuses
    // loops) but may be long, so they are followed in a loop.
    void placeBand(const ReportElement &band)
    {
        for (ReportElement b = band; b;) {
            const auto inst = evaluateBand(b);
            if (!inst)
                return;
            placeInstance(*inst);
            const QString &child = bandInfo(b).child;
            b = child.isEmpty() ? ReportElement() : m_pageBands->byName.value(child);
        }
    }

    void placeInstance(const BandInstance &inst)
    {
        if (!m_captures.empty()) {
            Capture &into = *m_captures.back();
            const double x = bandInfo(inst.band).left;
            for (PlacedItem item : inst.items) {
                item.rect.translate(x, into.y);
                into.items.append(std::move(item));
            }
            into.y += inst.height;
            return;
        }
        if (!m_pageOpen || (bandInfo(inst.band).startNewPage && m_pageHasContent))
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

    // The room a column or page footer takes at the bottom of a page: its designed height, or as
    // much as it grows to when it stretches or holds a subreport (measured by laying it out).
    double bottomBandHeight(const ReportElement &band)
    {
        if (!band)
            return 0;
        const BandInfo &info = bandInfo(band);
        if (!info.stretched && info.subreports.isEmpty())
            return info.height;
        const auto inst = evaluateBand(band);
        return inst ? qMax(info.height, inst->height) : info.height;
    }

    void newPage()
    {
        if (!m_pages.isEmpty() && m_pageOpen)
            finishPage();
        if (m_pages.size() >= ReportLimits::MaxPages)
            throw LimitReached{QStringLiteral("报表超过 %1 页").arg(ReportLimits::MaxPages)};
        const PageBands &pb = *m_pageBands;
        PreparedPage p;
        p.paperSizeMm = pb.page.paperSizeMm();
        p.landscape = pb.page.landscape();
        p.background = m_background;
        p.backgroundPrintable = pb.page.backPicturePrintable();
        if (m_pageFrame)
            p.items.append(*m_pageFrame);
        m_pages.append(p);
        m_pageOpen = true;
        m_pageHasContent = false;
        m_y = m_topMargin;
        // The body ends above the footers as tall as they come out, so that a band that would run
        // into them goes to the next page.
        m_bottomLimit = m_paperBottom - bottomBandHeight(pb.pageFooter) - bottomBandHeight(pb.columnFooter);
        const bool first = m_firstOfReportPage;
        m_firstOfReportPage = false;
        const bool titleFirst = pb.page.flag(QStringLiteral("TitleBeforeHeader"), true);
        if (first && titleFirst)
            placeFixedBand(pb.title, m_y);
        if (pb.pageHeader && (!first || bandInfo(pb.pageHeader).printOnFirstPage))
            placeFixedBand(pb.pageHeader, m_y);
        if (first && !titleFirst)
            placeFixedBand(pb.title, m_y);
        placeFixedBand(pb.columnHeader, m_y);
        // Groups still running carry their header over when they ask for it. These headers do
        // not count as content, so a band too tall for any page cannot make pages forever.
        for (const ReportElement &header : std::as_const(m_openGroups))
            if (header && bandInfo(header).reprintOnNewPage)
                placeFixedBand(header, m_y);
    }

    // Each text is cut, but not their product: rows or pages times long texts could fill the memory.
    void countText(const QString &text)
    {
        m_textLength += text.size();
        if (m_textLength > ReportLimits::MaxTotalText)
            throw LimitReached{QStringLiteral("报表文字超过 %1 个字符").arg(ReportLimits::MaxTotalText)};
    }

    void finishPage()
    {
        // The page footer ends at the bottom margin and the column footer right above it, both
        // growing upwards into the room newPage kept for them.
        const auto columnFooter = m_pageBands->columnFooter ? evaluateBand(m_pageBands->columnFooter) : std::nullopt;
        const auto pageFooter = m_pageBands->pageFooter ? evaluateBand(m_pageBands->pageFooter) : std::nullopt;
        const double footerTop = m_paperBottom - (pageFooter ? pageFooter->height : 0);
        if (columnFooter)
            commit(*columnFooter, qMin(m_bottomLimit, footerTop - columnFooter->height));
        if (pageFooter)
            commit(*pageFooter, footerTop);
        // Objects lying directly on the page print on every page, over the bands.
        PreparedPage &page = m_pages.last();
        const QString pageNumber = QString::number(m_pages.size());
        countObjects(m_pageBands->objects.size());
        for (const ReportElement &e : std::as_const(m_pageBands->objects))
            if (auto item = evaluateObject(object(e), QString())) {
                item->rect.translate(m_leftMargin, m_topMargin);
                item->text.replace(PageMarker, pageNumber);
                countText(item->text);
                page.items.append(std::move(*item));
            }
        m_pageOpen = false;
    }

    void runSection(const DataSection &section)
    {
        const ReportElement &band = section.band;
        const BandInfo &info = bandInfo(band);
        // A band that prints nothing walks no rows, unless bands around it print for them.
        if (info.empty && section.details.empty() && !section.header && !section.footer && section.groups.empty())
            return;
        const QString ds = userName(band);
        const QList<ReportRow> rows = bandRows(band, ds);
        if (rows.isEmpty())
            return;
        const int savedLine = m_line;
        const int levels = int(section.groups.size());
        const size_t walk = m_walks.size();
        m_walks.push_back({&section, ds, rows, -1, std::vector<int>(size_t(levels), 0), {}});
        placeBand(section.header);
        m_walking.append(ds);
        QStringList values;   // group condition values of the current row
        int openFrom = 0;     // the first group level that starts at the current row
        int lineBase = 0;     // [Line#] counts rows within the innermost group
        for (int i = 0; i < rows.size(); ++i) {
            // A record that starts a page of its own: the page before ends while the record
            // before is still current, so its footer and page objects show that record, not
            // this one. The new page opens after the move, so its header shows this one.
            if (i > 0 && levels == 0 && m_captures.empty() && info.startNewPage && m_pageHasContent && m_pageOpen
                && bandVisible(info))
                finishPage();
            m_walks[walk].index = i;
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
                m_walks[walk].groupValues = values;
                for (int k = openFrom; k < levels; ++k) {
                    m_walks[walk].groupStart[size_t(k)] = i;
                    openGroup(section.groups[size_t(k)]);
                }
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
        m_walks.pop_back();
    }

    // The rows a data band walks: its dataset's (ds, the band's user name for it), else as many
    // empty rows as its RowCount asks for.
    QList<ReportRow> bandRows(const ReportElement &band, const QString &ds)
    {
        if (!ds.isEmpty())
            return m_provider.rows(ds);
        return QList<ReportRow>(band.integer(QStringLiteral("RowCount"), 0, 0, ReportLimits::MaxRowCount));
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
        // Inside a subreport nothing breaks over pages, so there is nothing to keep together.
        const bool keep = (group.header && bandInfo(group.header).keepTogether)
                          || (group.footer && bandInfo(group.footer).keepTogether);
        if (keep && m_captures.empty()) {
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

    // Sorts a report page's bands out: fixed bands, data sections and what their bands sum over.
    std::unique_ptr<PageBands> readPage(const ReportElement &page)
    {
        auto pb = std::make_unique<PageBands>();
        pb->page = page;
        QList<ReportElement> flow;
        const std::pair<ReportBandType, ReportElement PageBands::*> fixed[] = {
            {ReportBandType::ReportTitle, &PageBands::title},         {ReportBandType::ReportSummary, &PageBands::summary},
            {ReportBandType::PageHeader, &PageBands::pageHeader},     {ReportBandType::PageFooter, &PageBands::pageFooter},
            {ReportBandType::ColumnHeader, &PageBands::columnHeader}, {ReportBandType::ColumnFooter, &PageBands::columnFooter},
        };
        for (const ReportElement &e : page.children()) {
            if (e.isBand()) {
                pb->byName.insert(e.name(), e);
                const ReportBandType type = e.bandType();
                bool isFixed = false;
                for (const auto &[t, member] : fixed)
                    if (t == type) {
                        isFixed = true;
                        if (!(pb.get()->*member))
                            pb.get()->*member = e;
                    }
                if (!isFixed && type != ReportBandType::Child && type != ReportBandType::Other)
                    flow.append(e);
            } else if (e.isObject() && e.kind() != ReportElementKind::Other) {
                pb->objects.append(e);
            }
        }
        // The designer's vertical order tells which header and footer belong to which data band.
        std::stable_sort(flow.begin(), flow.end(),
                         [](const ReportElement &a, const ReportElement &b) { return a.top() < b.top(); });
        QList<DataSection *> open; // innermost last
        ReportElement pendingHeader;
        std::vector<GroupLevel> pendingGroups; // group headers above the next data band
        for (const ReportElement &e : flow) {
            const int level = dataBandLevel(e.bandType());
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
                while (!open.isEmpty() && dataBandLevel(open.last()->band.bandType()) >= level)
                    open.removeLast();
                auto section = std::make_unique<DataSection>();
                section->band = e;
                section->header = pendingHeader;
                section->groups = std::move(pendingGroups);
                pendingHeader = ReportElement();
                pendingGroups.clear();
                DataSection *raw = section.get();
                if (open.isEmpty())
                    pb->masters.push_back(std::move(section));
                else
                    open.last()->details.push_back(std::move(section));
                open.append(raw);
            }
        }
        for (const auto &m : pb->masters)
            assignRoles(*pb, *m);
        return pb;
    }

    // A band, and the child bands that follow it, sum over the section they print in.
    static void assignRole(PageBands &pb, const ReportElement &band, const BandRole &role)
    {
        QSet<const ReportNode *> seen; // child chains end (see ReportTemplate::check); this is cheap insurance
        for (ReportElement b = band; b && !seen.contains(b.node()); b = pb.byName.value(b.childBandName())) {
            seen.insert(b.node());
            pb.roles.emplace(b.node(), role);
        }
    }

    static void assignRoles(PageBands &pb, const DataSection &section)
    {
        assignRole(pb, section.band, {&section, BandRole::Kind::Data, -1});
        assignRole(pb, section.header, {&section, BandRole::Kind::Header, -1});
        assignRole(pb, section.footer, {&section, BandRole::Kind::Footer, -1});
        for (size_t k = 0; k < section.groups.size(); ++k) {
            assignRole(pb, section.groups[k].header, {&section, BandRole::Kind::GroupHeader, int(k)});
            assignRole(pb, section.groups[k].footer, {&section, BandRole::Kind::GroupFooter, int(k)});
        }
        for (const auto &d : section.details)
            assignRoles(pb, *d);
    }

    void layoutPage(const ReportElement &page)
    {
        const std::unique_ptr<PageBands> bands = readPage(page);
        m_pageBands = bands.get();
        m_openGroups.clear();
        const QString form = page.attribute(QStringLiteral("BackPicture.PropData"));
        m_background = form.isEmpty() ? nullptr : std::make_shared<const ReportBackground>(form);
        if (!form.isEmpty() && !pictureDataLooksReadable(form))
            warn(QStringLiteral("%1：背景图片无法识别（不是 PNG、JPEG、BMP 或 GIF），没有打印")
                     .arg(page.name().isEmpty() ? QStringLiteral("页面") : page.name()));

        const double unitsPerMm = ReportUnitsPerMm;
        const QSizeF paper = page.paperSizeMm();
        m_leftMargin = page.leftMarginMm() * unitsPerMm;
        m_topMargin = page.topMarginMm() * unitsPerMm;
        m_paperBottom = (paper.height() - page.bottomMarginMm()) * unitsPerMm;
        m_pageFrame = pageFrame(page, paper);
        m_firstOfReportPage = true;
        m_pageOpen = false;
        newPage();
        for (const auto &m : bands->masters)
            runSection(*m);
        placeBand(bands->summary);
        if (m_pageOpen)
            finishPage();
        m_pageBands = nullptr;
    }

    // The page's frame lines, around the area inside the margins, drawn under everything else.
    std::optional<PlacedItem> pageFrame(const ReportElement &page, const QSizeF &paperMm)
    {
        if (page.integer(QStringLiteral("Frame.Typ"), 0, 0, 15) == 0)
            return std::nullopt;
        ReportObjectStyle style = ReportObjectStyle::of(page);
        style.kind = ReportElementKind::Shape;
        style.fill = QColor();
        PlacedItem frame;
        frame.kind = ReportElementKind::Text; // a text without text paints just its frame
        frame.name = page.name();
        frame.rect = QRectF(m_leftMargin, m_topMargin,
                            (paperMm.width() - page.leftMarginMm() - page.rightMarginMm()) * ReportUnitsPerMm,
                            (paperMm.height() - page.topMarginMm() - page.bottomMarginMm()) * ReportUnitsPerMm);
        frame.style = std::make_shared<const ReportObjectStyle>(style);
        return frame;
    }

    // A subreport prints its page's bands (title, data bands with their details, summary) one
    // under the other where it stands in its band; the band grows to hold them.
    void placeSubreport(const ReportElement &sub, BandInstance &inst)
    {
        const QString pageName = sub.attribute(QStringLiteral("Page"));
        const ReportElement page = pageName.isEmpty() ? ReportElement() : m_pagesByName.value(pageName);
        const QString who = sub.name().isEmpty() ? QStringLiteral("子报表") : sub.name();
        if (!page) {
            warn(QStringLiteral("%1：找不到子报表页面“%2”，没有打印").arg(who, pageName));
            return;
        }
        if (m_subreportPages.contains(page.node())) {
            warn(QStringLiteral("%1：子报表页面“%2”套用了它自己，没有打印").arg(who, pageName));
            return;
        }
        // Each level lays its page out inside the one above, on the call stack.
        if (m_captures.size() >= size_t(ReportLimits::MaxSubreportDepth))
            throw LimitReached{QStringLiteral("%1：子报表嵌套超过 %2 层").arg(who).arg(ReportLimits::MaxSubreportDepth)};
        countBand();
        std::unique_ptr<PageBands> &bands = m_subreportBands[page.node()];
        if (!bands)
            bands = readPage(page);
        Capture capture;
        m_captures.push_back(&capture);
        m_subreportPages.insert(page.node());
        const PageBands *outer = m_pageBands;
        m_pageBands = bands.get();
        const int savedLine = m_line;
        placeBand(bands->title);
        for (const auto &m : bands->masters)
            runSection(*m);
        placeBand(bands->summary);
        m_line = savedLine;
        m_pageBands = outer;
        m_subreportPages.remove(page.node());
        m_captures.pop_back();
        const QPointF at = sub.rect().topLeft();
        for (PlacedItem &item : capture.items) {
            item.rect.translate(at);
            inst.items.append(std::move(item));
        }
        inst.height = qMax(inst.height, at.y() + capture.y);
    }

    const ReportTemplate &m_tpl;
    ReportDataProvider &m_provider;
    ReportRunOptions m_options;
    ReportBandSwitches m_switches;
    QHash<QString, QString> m_datasetUserNames;
    QHash<QString, ReportRow> m_current;
    QStringList m_walking; // datasets of the data bands being walked, outermost first
    QList<PreparedPage> m_pages;

    const PageBands *m_pageBands = nullptr; // of the report page, or of the subreport being laid out
    std::unordered_map<const ReportNode *, std::unique_ptr<PageBands>> m_subreportBands;
    QSet<const ReportNode *> m_subreportPages; // being laid out, outermost first
    std::vector<Capture *> m_captures;        // subreports being laid out, innermost last
    std::optional<PlacedItem> m_pageFrame;
    std::vector<Walk> m_walks;                // data bands being walked, outermost first
    ReportElement m_band;                     // the band whose objects are being evaluated
    QList<ReportElement> m_openGroups;        // headers of the groups running, outermost first
    QList<KeepTogetherMark> m_keepMarks;      // groups that keep together, outermost first
    QList<const GroupLevel *> m_keepGroups;
    std::vector<BandInstance> m_journal;      // flow bands placed since the outermost mark
    std::shared_ptr<const ReportBackground> m_background;
    std::unordered_map<const ReportNode *, std::unique_ptr<ObjectInfo>> m_objects;
    std::unordered_map<const ReportNode *, std::unique_ptr<BandInfo>> m_bands;
    QHash<QString, ReportFormula> m_formulas;
    QHash<QString, QString> m_templateVariables; // name -> value expression
    QSet<QString> m_variablesBeingEvaluated;
    QStringList m_unevaluated; // expressions that printed nothing, each once, as "[...]"
    QSet<QString> m_unevaluatedSeen;
    QMultiHash<size_t, QImage> m_pictures;
    QImage m_lastPicture;
    QString m_context; // the object whose text is being evaluated, for warnings
    QSet<QString> m_warned;
    QStringList m_warnings;
    qsizetype m_itemCount = 0;
    qsizetype m_textLength = 0;
    qsizetype m_bandCount = 0;
    QHash<QString, ReportElement> m_pagesByName;
    double m_leftMargin = 0, m_topMargin = 0, m_bottomLimit = 0, m_paperBottom = 0, m_y = 0;
    bool m_pageHasContent = false, m_pageOpen = false, m_firstOfReportPage = true;
    int m_line = 0;
};

const BandRole *LayoutRun::roleOf(const ReportElement &band) const
{
    if (!m_pageBands || !band)
        return nullptr;
    const auto it = m_pageBands->roles.find(band.node());
    return it == m_pageBands->roles.end() ? nullptr : &it->second;
}

// The last row of the group (at level and all levels outside it) that starts at the walk's row.
int LayoutRun::groupEnd(const Walk &walk, int level)
{
    int end = walk.index;
    for (int j = walk.index + 1; j < walk.rows.size(); ++j) {
        if (!walk.dataset.isEmpty())
            m_current.insert(walk.dataset, walk.rows[j]);
        const QStringList values = groupValues(*walk.section);
        bool same = true;
        for (int k = 0; k <= level && same; ++k)
            same = values.value(k) == walk.groupValues.value(k);
        if (!same)
            break;
        end = j;
    }
    if (!walk.dataset.isEmpty())
        m_current.insert(walk.dataset, walk.rows[walk.index]);
    return end;
}

// SUM and its kin work over the rows of a data band: all of them in the band itself, its header,
// footer and the bands after them, the rows of the current group in a group header or footer. The
// band is named or is the one the text belongs to; a text on the report title or summary may leave
// it out when the page has one master band. Anywhere else (page header and footer, a detail band
// not being walked) the rows are not known and the value is not worked out.
std::optional<QVariant> LayoutRun::aggregate(const QString &function, const ReportFormulaNode *expression,
                                             const QString &bandName)
{
    if (!m_pageBands)
        return std::nullopt;
    const BandRole *here = roleOf(m_band);
    const DataSection *target = nullptr;
    if (!bandName.isEmpty()) {
        const BandRole *named = roleOf(m_pageBands->byName.value(bandName));
        if (!named || named->kind != BandRole::Kind::Data)
            return std::nullopt;
        target = named->section;
    } else if (here) {
        target = here->section;
    } else if (m_pageBands->masters.size() == 1 && m_band
               && (m_band.bandType() == ReportBandType::ReportTitle || m_band.bandType() == ReportBandType::ReportSummary)) {
        target = m_pageBands->masters.front().get();
    } else {
        return std::nullopt;
    }

    const Walk *walk = nullptr;
    for (auto it = m_walks.rbegin(); it != m_walks.rend() && !walk; ++it)
        if (it->section == target)
            walk = &*it;
    QString ds;
    QList<ReportRow> rows;
    int from = 0;
    int to = -1;
    if (walk) {
        ds = walk->dataset;
        rows = walk->rows;
        to = int(rows.size()) - 1;
        if (here && here->section == target && walk->index >= 0 && here->level >= 0) {
            from = walk->groupStart[size_t(here->level)];
            to = here->kind == BandRole::Kind::GroupFooter ? walk->index : groupEnd(*walk, here->level);
        }
    } else if (std::any_of(m_pageBands->masters.begin(), m_pageBands->masters.end(),
                           [&](const auto &m) { return m.get() == target; })) {
        ds = userName(target->band);
        rows = bandRows(target->band, ds);
        to = int(rows.size()) - 1;
    } else {
        return std::nullopt;
    }
    if (function == QLatin1String("count"))
        return double(qMax(0, to - from + 1));

    const bool hadCurrent = !ds.isEmpty() && m_current.contains(ds);
    const ReportRow saved = hadCurrent ? m_current.value(ds) : ReportRow();
    double total = 0;
    int counted = 0;
    std::optional<double> least, most;
    bool failed = false;
    for (int j = from; j <= to && !failed; ++j) {
        if (!ds.isEmpty())
            m_current.insert(ds, rows[j]);
        const std::optional<QVariant> v = evaluateFormula(*expression, *this);
        if (!v) {
            failed = true;
            break;
        }
        if (v->isNull() || ((v->typeId() == QMetaType::QString) && v->toString().trimmed().isEmpty()))
            continue; // an empty value adds nothing
        const std::optional<double> n = formulaNumber(*v);
        if (!n) {
            failed = true;
            break;
        }
        total += *n;
        ++counted;
        least = least ? qMin(*least, *n) : *n;
        most = most ? qMax(*most, *n) : *n;
    }
    if (hadCurrent)
        m_current.insert(ds, saved);
    else if (!ds.isEmpty())
        m_current.remove(ds);
    if (failed)
        return std::nullopt;
    if (function == QLatin1String("sum"))
        return total;
    if (function == QLatin1String("avg"))
        return counted ? total / counted : 0.0;
    if (function == QLatin1String("min"))
        return least.value_or(0.0);
    return most.value_or(0.0);
}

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

QStringList templatePrintWarnings(const ReportTemplate &tpl)
{
    QStringList out;
    for (const ReportElement &e : tpl.report().children())
        if (e.className() == QLatin1String("TfrxDMPPage"))
            out.append(QStringLiteral("页面“%1”是针式打印机的字符页面（按字符行列排版、直接送打印机的文字），"
                                      "本程序只打印普通的图形页面，这一页没有打印")
                           .arg(e.name().left(100)));
    const QList<ReportElement> pages = tpl.reportPages();
    pagesNeverShown(pages, out);
    fontsWithoutStandIn(pages, out);
    return out;
}
