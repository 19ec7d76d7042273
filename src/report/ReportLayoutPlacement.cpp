#include "report/ReportLayoutParts.h"

// Page placement: bands evaluated, stretched and placed, new pages, groups, subreports.

namespace ReportLayoutParts {

bool LayoutRun::bandVisible(const BandInfo &band) const
{
    return m_switches.bandVisible(band.name).value_or(band.visible);
}

std::optional<PlacedItem> LayoutRun::evaluateObject(ObjectInfo &o, const QString &bandName)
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

void LayoutRun::countBand()
{
    if (++m_bandCount > ReportLimits::MaxBands)
        throw LimitReached{QStringLiteral("报表排版的栏和子报表超过 %1 个").arg(ReportLimits::MaxBands)};
}

std::optional<BandInstance> LayoutRun::evaluateBand(const ReportElement &band)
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

void LayoutRun::stretch(BandInstance &inst)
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

void LayoutRun::countObjects(qsizetype objects)
{
    m_itemCount += objects;
    if (m_itemCount > ReportLimits::MaxItems)
        throw LimitReached{QStringLiteral("报表对象超过 %1 个").arg(ReportLimits::MaxItems)};
}

void LayoutRun::commit(const BandInstance &inst, double y)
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

void LayoutRun::placeBand(const ReportElement &band)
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

void LayoutRun::placeInstance(const BandInstance &inst)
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

void LayoutRun::placeFixedBand(const ReportElement &band, double y)
{
    if (!band)
        return;
    if (auto inst = evaluateBand(band)) {
        commit(*inst, y);
        m_y = qMax(m_y, y + inst->height);
    }
}

double LayoutRun::bottomBandHeight(const ReportElement &band)
{
    if (!band)
        return 0;
    const BandInfo &info = bandInfo(band);
    if (!info.stretched && info.subreports.isEmpty())
        return info.height;
    const auto inst = evaluateBand(band);
    return inst ? qMax(info.height, inst->height) : info.height;
}

void LayoutRun::newPage()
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

void LayoutRun::countText(const QString &text)
{
    m_textLength += text.size();
    if (m_textLength > ReportLimits::MaxTotalText)
        throw LimitReached{QStringLiteral("报表文字超过 %1 个字符").arg(ReportLimits::MaxTotalText)};
}

void LayoutRun::finishPage()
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

void LayoutRun::runSection(const DataSection &section)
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

void LayoutRun::openGroup(const GroupLevel &group)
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

void LayoutRun::closeGroup(const GroupLevel &group)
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

void LayoutRun::layoutPage(const ReportElement &page)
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

std::optional<PlacedItem> LayoutRun::pageFrame(const ReportElement &page, const QSizeF &paperMm)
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

void LayoutRun::placeSubreport(const ReportElement &sub, BandInstance &inst)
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

} // namespace ReportLayoutParts
