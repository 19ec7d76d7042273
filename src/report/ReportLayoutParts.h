#pragma once

// What the parts of the report layout share: the run over one template (LayoutRun) and the digest
// of the template it reads once. ReportLayoutRun.cpp runs it; ReportLayoutTemplate.cpp digests the
// template (objects, bands and their roles), ReportLayoutScope.cpp gives fields, variables,
// formulas and aggregates their values, ReportLayoutPlacement.cpp places bands on pages
// (stretching, groups, subreports).

#include "report/ReportBarcode.h"
#include "report/ReportExpression.h"
#include "report/ReportFormat.h"
#include "report/ReportFormula.h"
#include "report/ReportLayout.h"
#include "report/ReportText.h"

#include <QFontInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace ReportLayoutParts {

// Page numbers are known only once a band has its page, the page count only at the end; texts
// carry these markers until then.
inline const QChar PageMarker(0xE000);
inline const QChar TotalPagesMarker(0xE001);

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

QString conditionText(const ReportElement &groupHeader);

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
QHash<QString, ReportElement> pagesByName(const QList<ReportElement> &pages);

// Page name -> the report pages whose subreports show it.
QHash<QString, QList<ReportElement>> pagesShownBy(const QList<ReportElement> &pages);

// A page shown only by subreports on pages that do not print either (itself, or a ring of pages
// showing each other) would be left out without a word.
void pagesNeverShown(const QList<ReportElement> &pages, QStringList &out);

// A font that is neither here nor has a stand-in with its metrics prints in whatever font the
// system picks, wider or narrower than designed.
void fontsWithoutStandIn(const QList<ReportElement> &pages, QStringList &out);

class LayoutRun : public ReportFormulaScope
{
public:
    LayoutRun(const ReportTemplate &tpl, ReportDataProvider &provider, const ReportRunOptions &options);
    PreparedReport run();

private:
    // ---- template, read once
    ObjectInfo &object(const ReportElement &e);
    const BandInfo &bandInfo(const ReportElement &band);
    const QImage &templatePicture(ObjectInfo &o);

    // A picture bound to a field prints the record's image: image data from a database field, or
    // an image the program hands over. A text (an address or a web link) is not read as a file.
    QImage fieldPicture(const ObjectInfo &o);

    // Equal pictures become one image (and so one picture object in a PDF), also when a hook hands
    // over a freshly loaded copy for every page.
    QImage sharedPicture(const QImage &image);
    void warn(const QString &message);

    // ---- data
    QString userName(const ReportElement &band) const;
    QString fieldValue(const QString &dataset, const QString &field);

    // Text from the data: cut before anything copies it, and never taken for a page number.
    static QString dataText(QString v);

    // The field of the dataset's current record, or null (with a warning) when there is none.
    const QVariant *fieldRaw(const QString &dataset, const QString &field);

    // A copy: evaluating one formula may parse others into the cache and so move its entries. The
    // parsed tree is shared, so copying costs nothing.
    ReportFormula formula(const QString &expression);

    // The printed form of an expression: its inline format, else the object's display format
    // (when one is given) applied to its value. An expression the engine cannot work out prints
    // nothing and is named in the report's warning.
    QString evaluate(const QString &expression, const ReportDisplayFormat *objectFormat = nullptr);
    void notEvaluated(const QString &expression);

    // ---- ReportFormulaScope
    QVariant field(const QString &dataset, const QString &name) override;
    std::optional<QVariant> name(const QString &name) override;
    std::optional<QVariant> aggregate(const QString &function, const ReportFormulaNode *expression,
                                      const QString &band) override;
    const BandRole *roleOf(const ReportElement &band) const;
    int groupEnd(const Walk &walk, int level);

    // However large the data, one printed text is bounded: laying out megabytes would take minutes.
    static QString cut(QString text);
    QString objectText(const ObjectInfo &o);
    QString barcodeData(const ObjectInfo &o);

    // ---- bands
    bool bandVisible(const BandInfo &band) const;
    std::optional<PlacedItem> evaluateObject(ObjectInfo &o, const QString &bandName);

    // Bands and subreports laid out in one run are bounded, however subreports multiply them.
    void countBand();
    std::optional<BandInstance> evaluateBand(const ReportElement &band);
    static void stretch(BandInstance &inst);

    // Every object a band holds counts each time the band is laid out, hidden ones too.
    void countObjects(qsizetype objects);
    void commit(const BandInstance &inst, double y);

    // Places a band and the child bands that follow it at the current position, each on a new page
    // when it does not fit; a hidden band ends the chain. Chains end (ReportTemplate::check refuses
    // loops) but may be long, so they are followed in a loop.
    void placeBand(const ReportElement &band);
    void placeInstance(const BandInstance &inst);
    void placeFixedBand(const ReportElement &band, double y);

    // The room a column or page footer takes at the bottom of a page: its designed height, or as
    // much as it grows to when it stretches or holds a subreport (measured by laying it out).
    double bottomBandHeight(const ReportElement &band);
    void newPage();

    // Each text is cut, but not their product: rows or pages times long texts could fill the memory.
    void countText(const QString &text);
    void finishPage();
    void runSection(const DataSection &section);

    // The rows a data band walks: its dataset's (ds, the band's user name for it), else as many
    // empty rows as its RowCount asks for.
    QList<ReportRow> bandRows(const ReportElement &band, const QString &ds);
    QStringList groupValues(const DataSection &section);
    void openGroup(const GroupLevel &group);
    void closeGroup(const GroupLevel &group);

    // Sorts a report page's bands out: fixed bands, data sections and what their bands sum over.
    std::unique_ptr<PageBands> readPage(const ReportElement &page);

    // A band, and the child bands that follow it, sum over the section they print in.
    static void assignRole(PageBands &pb, const ReportElement &band, const BandRole &role);
    static void assignRoles(PageBands &pb, const DataSection &section);
    void layoutPage(const ReportElement &page);

    // The page's frame lines, around the area inside the margins, drawn under everything else.
    std::optional<PlacedItem> pageFrame(const ReportElement &page, const QSizeF &paperMm);

    // A subreport prints its page's bands (title, data bands with their details, summary) one
    // under the other where it stands in its band; the band grows to hold them.
    void placeSubreport(const ReportElement &sub, BandInstance &inst);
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

} // namespace ReportLayoutParts
