#include "report/ReportLayoutParts.h"

// The template digest: its objects and bands read once, pages by name, the roles of bands.

namespace ReportLayoutParts {

ObjectInfo &LayoutRun::object(const ReportElement &e)
{
    // The slot is made on first lookup, and later calls return the same record. The unique_ptr
    // keeps its address fixed, so BandInfo can hold pointers to it.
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
    // Delimiters are used only as exactly two non-empty parts, such as "<,>"; anything else keeps
    // the defaults.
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

const BandInfo &LayoutRun::bandInfo(const ReportElement &band)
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
    // A negative height is taken as 0.
    b.height = qMax(0.0, band.height());
    b.child = band.childBandName();
    b.startNewPage = band.startNewPage();
    b.stretched = band.stretched();
    b.keepTogether = band.flag(QStringLiteral("KeepTogether"), false);
    b.reprintOnNewPage = band.flag(QStringLiteral("ReprintOnNewPage"), false);
    // Unlike the other flags, PrintOnFirstPage defaults to true.
    b.printOnFirstPage = band.flag(QStringLiteral("PrintOnFirstPage"), true);
    for (const ReportElement &e : band.children()) {
        // Objects of kind Other are skipped. Subreports are kept only when visible.
        if (e.isObject() && e.kind() != ReportElementKind::Other)
            b.objects.append(&object(e));
        else if (e.className() == QLatin1String("TfrxSubreport") && e.visible())
            b.subreports.append(e);
    }
    b.empty = isEmptyDataBand(band);
    return b;
}

const QImage &LayoutRun::templatePicture(ObjectInfo &o)
{
    // The picture is read once into o.picture. The warning comes only when picture data is present
    // but cannot be decoded.
    if (!o.picture) {
        o.picture = sharedPicture(o.element.picture());
        if (o.picture->isNull() && !o.element.attribute(QStringLiteral("Picture.PropData")).isEmpty())
            warn(QStringLiteral("%1：图片数据无法识别（不是 PNG、JPEG、BMP 或 GIF），没有打印").arg(o.name));
    }
    return *o.picture;
}

QImage LayoutRun::sharedPicture(const QImage &image)
{
    // Fast path: a null image is returned as it is, and the image just returned is reused without
    // hashing.
    if (image.isNull() || image.cacheKey() == m_lastPicture.cacheKey())
        return image.isNull() ? image : m_lastPicture;
    // The key covers size, format and pixel bytes. Equal keys are confirmed by a full comparison
    // against every stored picture with that key.
    const size_t key = qHashMulti(0, image.width(), image.height(), int(image.format()),
                                  qHashBits(image.constBits(), size_t(image.sizeInBytes())));
    for (auto it = m_pictures.constFind(key); it != m_pictures.constEnd() && it.key() == key; ++it)
        if (*it == image)
            return m_lastPicture = *it;
    m_pictures.insert(key, image);
    return m_lastPicture = image;
}

std::unique_ptr<PageBands> LayoutRun::readPage(const ReportElement &page)
{
    auto pb = std::make_unique<PageBands>();
    pb->page = page;
    QList<ReportElement> flow;
    // Only the first band of each fixed type is kept; later ones are reachable only through
    // byName.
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
            // Child bands and bands of type Other take no part in the flow; children are reached
            // through the chain of their parent.
            if (!isFixed && type != ReportBandType::Child && type != ReportBandType::Other)
                flow.append(e);
        } else if (e.isObject() && e.kind() != ReportElementKind::Other) {
            pb->objects.append(e);
        }
    }
    // The designer's vertical order tells which header and footer belong to which data band.
    std::stable_sort(flow.begin(), flow.end(),
                     [](const ReportElement &a, const ReportElement &b) { return a.top() < b.top(); });
    // Sections are closed from the end when a footer or a data band at an outer or equal level
    // arrives.
    QList<DataSection *> open; // innermost last
    ReportElement pendingHeader;
    std::vector<GroupLevel> pendingGroups; // group headers above the next data band
    for (const ReportElement &e : flow) {
        const int level = dataBandLevel(e.bandType());
        if (e.bandType() == ReportBandType::Header) {
            // A header waits for the next data band; a second header before it replaces the first.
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
            // Sections that already have a footer are closed first. The innermost one without a
            // footer takes this footer and is closed. With open sections [outer, inner], a footer
            // goes to inner, and the next footer goes to outer.
            while (!open.isEmpty() && open.last()->footer)
                open.removeLast();
            if (!open.isEmpty()) {
                open.last()->footer = e;
                open.removeLast();
            }
        } else if (level > 0) {
            // With open sections at levels 1 and 2, a new band at level 1 closes both and becomes
            // a new master. A band at level 3 would become a detail of the level-2 section.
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

void LayoutRun::assignRole(PageBands &pb, const ReportElement &band, const BandRole &role)
{
    QSet<const ReportNode *> seen; // child chains end (see ReportTemplate::check); this is cheap insurance
    // The loop follows the chain of child bands, and seen stops it if a name leads back to a band
    // already visited.
    for (ReportElement b = band; b && !seen.contains(b.node()); b = pb.byName.value(b.childBandName())) {
        seen.insert(b.node());
        // emplace keeps the first role a band received, so a band reached twice keeps its first
        // role.
        pb.roles.emplace(b.node(), role);
    }
}

void LayoutRun::assignRoles(PageBands &pb, const DataSection &section)
{
    // Level -1 marks a role that is not a group; group roles carry their index into
    // section.groups.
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

QString conditionText(const ReportElement &groupHeader)
{
    QString c = groupHeader.attribute(QStringLiteral("Condition")).trimmed();
    // The designer also stores the condition in square brackets, like a text expression.
    if (c.size() >= 2 && c.startsWith(QLatin1Char('[')) && c.endsWith(QLatin1Char(']')))
        c = c.mid(1, c.size() - 2);
    return c;
}

QHash<QString, ReportElement> pagesByName(const QList<ReportElement> &pages)
{
    QHash<QString, ReportElement> out;
    for (const ReportElement &page : pages)
        if (!out.contains(page.name()))
            out.insert(page.name(), page);
    return out;
}

QHash<QString, QList<ReportElement>> pagesShownBy(const QList<ReportElement> &pages)
{
    QHash<QString, QList<ReportElement>> out;
    for (const ReportElement &page : pages)
        for (const ReportElement &e : page.descendants())
            if (e.className() == QLatin1String("TfrxSubreport"))
                out[e.attribute(QStringLiteral("Page"))].append(page);
    return out;
}

void pagesNeverShown(const QList<ReportElement> &pages, QStringList &out)
{
    const QHash<QString, ReportElement> byName = pagesByName(pages);
    const QHash<QString, QList<ReportElement>> shownBy = pagesShownBy(pages);
    QSet<QString> reached;
    QList<ReportElement> queue;
    // The search starts from the same pages run() lays out and follows subreports to the pages
    // they show, whether visible or not.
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
            // Each font family is checked once across all visible pages, including the empty name.
            if (seen.contains(family))
                continue;
            seen.insert(family);
            if (!fontHasStandIn(family))
                out.append(QStringLiteral("字体“%1”本机没有，也没有字宽相同的替代字体，改用“%2”打印，文字的宽度和换行可能与设计时不同")
                               .arg(family.left(100), QFontInfo(QFont(family)).family()));
        }
    }
}

const BandRole *LayoutRun::roleOf(const ReportElement &band) const
{
    // Returns null before any page has been read, for a null band, and for bands that have no
    // role.
    if (!m_pageBands || !band)
        return nullptr;
    const auto it = m_pageBands->roles.find(band.node());
    return it == m_pageBands->roles.end() ? nullptr : &it->second;
}

} // namespace ReportLayoutParts
