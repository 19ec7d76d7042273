/*
 * Drives one layout run from template to prepared pages. The constructor gathers dataset user
 * names and template variables. run() lays out every visible page that no subreport shows, then
 * fills in the page total. prepareReport checks the template before any run starts. A LimitReached
 * thrown during page layout ends the run with its reason as the error. Warnings come from loading,
 * from checks made before layout, from the run itself, and at the end from unevaluated expressions
 * and barcode kinds.
 */
#include "report/ReportLayoutParts.h"

// The layout run from start to end, and the engine's entry points in ReportLayout.h.

using namespace ReportLayoutParts;

namespace ReportLayoutParts {

LayoutRun::LayoutRun(const ReportTemplate &tpl, ReportDataProvider &provider, const ReportRunOptions &options)
    : m_tpl(tpl), m_provider(provider), m_options(options)
{
    for (const auto &ds : m_tpl.datasetNames())
        m_datasetUserNames.insert(ds.first, ds.second);
    m_templateVariables = templateVariables(m_tpl);
}

PreparedReport LayoutRun::run()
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
        // Pages laid out before the limit are dropped, and so are the run's own warnings; out
        // keeps only the load warnings and the error.
        out.error = stop.why;
        return out;
    }
    // The total is known only once every page exists, so texts carry TotalPagesMarker until here;
    // with 3 pages each marker becomes "3".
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

} // namespace ReportLayoutParts

const QImage &ReportBackground::image() const
{
    // The picture is decoded at most once, on the first call, even with several threads; later
    // calls return the cached image.
    std::call_once(m_decoded, [this] { m_image = decodePictureData(m_data); });
    return m_image;
}

PreparedReport prepareReport(const ReportTemplate &tpl, ReportDataProvider &provider,
                             const ReportRunOptions &options)
{
    PreparedReport refused;
    // A template that fails its check gives a report holding only the error, and nothing is laid
    // out.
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
