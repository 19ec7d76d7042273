/*
 * Holds a report template as a tree of ReportNode and gives typed access to it through
 * ReportElement, a light handle on one node. Numbers, flags, fonts, colours and pictures are
 * parsed from string attributes, with fallbacks for missing or malformed values. Loading parses
 * the XML, then checks the root and then the values. If any step fails the template is left empty,
 * and saving first reloads its own output. Picture data is unwrapped from the designer's
 * property-stream form, and recently decoded pictures are kept in a small cache shared by all
 * threads.
 */
#include "report/ReportTemplate.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kText = QStringLiteral("Text");
const QString kName = QStringLiteral("Name");

QString formatNumber(double v)
{
    // Whole finite values below 1e15 are printed as integer digits. Anything else gets up to 15
    // significant digits, so 2.5 stays "2.5".
    if (std::isfinite(v) && v == std::round(v) && std::abs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

// The name an error message gives an element: its Name, or its class when it has none.
QString label(const ReportElement &e)
{
    const QString name = e.name();
    return name.isEmpty() ? e.className() : name;
}

// Bounds are inclusive: a value equal to min or max passes.
struct NumberRule
{
    const char *attribute;
    double min;
    double max;
};

using namespace ReportLimits;

// Every number the engine reads from a band, an object or a page, with the values it accepts.
const NumberRule objectRules[] = {
    {"Left", -MaxCoordinate, MaxCoordinate},     {"Top", -MaxCoordinate, MaxCoordinate},
    {"Width", -MaxCoordinate, MaxCoordinate},    {"Height", -MaxCoordinate, MaxCoordinate},
    {"GapX", -MaxCoordinate, MaxCoordinate},     {"GapY", -MaxCoordinate, MaxCoordinate},
    {"LineSpacing", -MaxCoordinate, MaxCoordinate}, {"Rotation", -36000, 36000},
    {"Font.Height", -MaxFontHeight, MaxFontHeight}, {"Font.Size", 0, MaxFontHeight},
    {"Font.Style", 0, 15},                       {"Frame.Typ", 0, 15},
    {"Frame.Width", 0, MaxFrameWidth},
};
const NumberRule pageRules[] = {
    {"PaperWidth", 0.01, MaxPaperMm},            {"PaperHeight", 0.01, MaxPaperMm},
    {"LeftMargin", -MaxPaperMm, MaxPaperMm},     {"RightMargin", -MaxPaperMm, MaxPaperMm},
    {"TopMargin", -MaxPaperMm, MaxPaperMm},      {"BottomMargin", -MaxPaperMm, MaxPaperMm},
};
const char *const colorAttributes[] = {"Color", "Font.Color", "Frame.Color"};

// A missing attribute passes, because readers then use their own defaults. The message quotes at
// most 40 characters of the offending text.
bool checkNumber(const ReportElement &e, const NumberRule &rule, QString *error)
{
    const QString name = QString::fromLatin1(rule.attribute);
    if (!e.node()->hasAttribute(name))
        return true;
    const QString text = e.attribute(name);
    double v = 0;
    if (!parseReportNumber(text, &v)) {
        *error = QStringLiteral("%1：%2“%3”不是数字").arg(label(e), name, text.left(40));
        return false;
    }
    if (v < rule.min || v > rule.max) {
        *error = QStringLiteral("%1：%2 %3 超出 %4 到 %5 的范围")
                     .arg(label(e), name, text.left(40), formatNumber(rule.min), formatNumber(rule.max));
        return false;
    }
    return true;
}

// Colours are Windows TColor values: a decimal or "$" hexadecimal 32-bit number, or a "cl" name.
bool checkColor(const ReportElement &e, const char *attribute, QString *error)
{
    const QString name = QString::fromLatin1(attribute);
    if (!e.node()->hasAttribute(name))
        return true;
    // Accepts an optional minus with up to 10 decimal digits, a "$" with up to 8 hex digits, or a
    // "cl" name. Surrounding whitespace is allowed.
    static const QRegularExpression form(QStringLiteral("^\\s*(-?[0-9]{1,10}|\\$[0-9A-Fa-f]{1,8}|cl[A-Za-z]{1,40})\\s*$"));
    const QString text = e.attribute(name);
    const auto m = form.match(text);
    bool ok = m.hasMatch();
    // Decimal values may range from the signed 32-bit minimum to the unsigned 32-bit maximum. So
    // "4294967295" passes and "4294967296" fails. Hex values cannot exceed 32 bits because of the
    // 8-digit limit.
    if (ok && !m.captured(1).startsWith(QLatin1Char('$')) && !m.captured(1).startsWith(QLatin1String("cl"))) {
        const qint64 v = m.captured(1).toLongLong();
        ok = v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<quint32>::max();
    }
    if (!ok)
        *error = QStringLiteral("%1：%2“%3”不是颜色值").arg(label(e), name, text.left(40));
    return ok;
}


// Data bands with a detail band right under them (in the designer's vertical order). Such a band
// of height 0 prints nothing itself and only walks its dataset for its details, which move the
// rows apart; without details its rows would pile up on one spot.
QSet<const ReportNode *> bandsWithDetails(const ReportElement &page)
{
    QList<ReportElement> data;
    for (const ReportElement &e : page.children())
        if (dataBandLevel(e.bandType()) > 0)
            data.append(e);
    // A stable sort keeps bands with equal Top in document order.
    std::stable_sort(data.begin(), data.end(), [](const ReportElement &a, const ReportElement &b) { return a.top() < b.top(); });
    QSet<const ReportNode *> out;
    // Only neighbours count. A Master band at Top 20 followed by a visible Detail band at Top 40
    // marks the Master. A Detail band followed by a Master band marks nothing.
    for (qsizetype i = 0; i + 1 < data.size(); ++i)
        if (dataBandLevel(data[i + 1].bandType()) > dataBandLevel(data[i].bandType()) && data[i + 1].visible())
            out.insert(data[i].node());
    return out;
}

bool checkBand(const ReportElement &band, const QSet<const ReportNode *> &withDetails, QString *error)
{
    // The row limit is 1e9 for a band with a dataset and MaxRowCount otherwise, since without a
    // dataset RowCount alone decides how often the band prints.
    const bool hasDataset = !band.dataSetName().isEmpty() || !band.attribute(QStringLiteral("DataSet")).isEmpty();
    if (band.node()->hasAttribute(QStringLiteral("RowCount"))) {
        const NumberRule rows{"RowCount", 0, hasDataset ? 1e9 : double(MaxRowCount)};
        if (!checkNumber(band, rows, error))
            return false;
    }
    // Stretched bands, bands whose detail band moves the rows apart, and data bands with no
    // objects and no child band are all exempt from the height rule.
    if (dataBandLevel(band.bandType()) > 0 && band.visible() && !band.stretched() && band.height() <= 0
        && !withDetails.contains(band.node()) && !isEmptyDataBand(band)) {
        *error = QStringLiteral("%1：数据栏的高度必须大于 0，否则各行会打印在一起")
                     .arg(label(band));
        return false;
    }
    return true;
}

// A band's Child names the band printed right after it; a chain that comes back to a band it
// passed would print forever.
bool checkChildChains(const ReportElement &page, QString *error)
{
    QHash<QString, ReportNode *> byName;
    for (const ReportElement &e : page.children())
        if (e.isBand())
            byName.insert(e.name(), e.node());
    // Each band is followed at most once in the whole run. A chain that reaches a band marked 2
    // stops, because that band's own chain is already known to end.
    QHash<ReportNode *, int> state; // 1: on the chain being followed, 2: known to end
    for (const ReportElement &start : page.children()) {
        if (!start.isBand())
            continue;
        QList<ReportNode *> chain;
        ReportNode *n = start.node();
        while (n && state.value(n) == 0) {
            state.insert(n, 1);
            chain.append(n);
            n = byName.value(ReportElement(n).childBandName());
        }
        if (n && state.value(n) == 1) {
            QStringList names;
            // The names run from the first repeated band back to itself. For A → B → C → B the
            // message names B and lists "B → C → B".
            for (qsizetype i = chain.indexOf(n); i < chain.size(); ++i)
                names.append(label(ReportElement(chain[i])));
            names.append(label(ReportElement(n)));
            *error = QStringLiteral("%1：子栏循环引用（%2）")
                         .arg(label(ReportElement(n)), names.join(QStringLiteral(" → ")));
            return false;
        }
        for (ReportNode *c : chain)
            state.insert(c, 2);
    }
    return true;
}

} // namespace

// Accepts an optional sign, digits, an optional "." or "," followed by more digits, and an
// optional exponent. Some digits must appear before or after the separator. So "718,1107", ".5"
// and "5." parse, while ".", "1e" and "1,000.5" fail.
bool parseReportNumber(const QString &text, double *value)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
            ++i;
        return i - from;
    };
    if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    qsizetype mantissa = digits();
    // Designers under comma-decimal locales write "718,1107"; a number has at most one separator
    // and never groups thousands, so either character can only be the decimal point.
    qsizetype separator = -1;
    if (i < n && (t[i] == QLatin1Char('.') || t[i] == QLatin1Char(','))) {
        separator = i++;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
            ++i;
        if (digits() == 0)
            return false;
    }
    if (i != n)
        return false;
    // The separator is swapped for "." so that the conversion does not depend on the locale.
    QString plain = t;
    if (separator >= 0)
        plain[separator] = QLatin1Char('.');
    bool ok = false;
    const double v = plain.toDouble(&ok);
    // Values too large for a double, such as "1e400", are rejected.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// The level orders nesting: Master 1, Detail 2, Subdetail 3. Every other band type is 0, meaning
// it is not a data band.
int dataBandLevel(ReportBandType type)
{
    switch (type) {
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

// Clamps to lo..hi and truncates toward zero. For example 2.9 gives 2, -2.9 gives -2, NaN gives
// lo, and 1e20 gives hi.
int boundedInt(double value, int lo, int hi)
{
    if (!(value >= lo)) // NaN too
        return lo;
    if (value >= hi)
        return hi;
    return int(value);
}

// ---------------------------------------------------------------------------------------------
// ReportElement

QString ReportElement::className() const
{
    return m_node ? m_node->name() : QString();
}

// Non-element nodes are Null. The class-name table wins over the band table, and any name found in
// neither is Other.
ReportElementKind ReportElement::kind() const
{
    if (!m_node || m_node->kind() != ReportNode::Kind::Element)
        return ReportElementKind::Null;
    static const QHash<QString, ReportElementKind> kinds = {
        {QStringLiteral("TfrxReport"), ReportElementKind::Report},
        {QStringLiteral("TfrxDataPage"), ReportElementKind::DataPage},
        {QStringLiteral("TfrxReportPage"), ReportElementKind::Page},
        {QStringLiteral("TfrxMemoView"), ReportElementKind::Text},
        {QStringLiteral("TfrxSysMemoView"), ReportElementKind::Text},
        {QStringLiteral("TfrxPictureView"), ReportElementKind::Picture},
        {QStringLiteral("TfrxLineView"), ReportElementKind::Line},
        {QStringLiteral("TfrxShapeView"), ReportElementKind::Shape},
        {QStringLiteral("TfrxBarCodeView"), ReportElementKind::Barcode},
    };
    const auto it = kinds.constFind(m_node->name());
    if (it != kinds.constEnd())
        return *it;
    if (bandType() != ReportBandType::None)
        return ReportElementKind::Band;
    return ReportElementKind::Other;
}

ReportBandType ReportElement::bandType() const
{
    if (!m_node)
        return ReportBandType::None;
    static const QHash<QString, ReportBandType> types = {
        {QStringLiteral("TfrxReportTitle"), ReportBandType::ReportTitle},
        {QStringLiteral("TfrxReportSummary"), ReportBandType::ReportSummary},
        {QStringLiteral("TfrxPageHeader"), ReportBandType::PageHeader},
        {QStringLiteral("TfrxPageFooter"), ReportBandType::PageFooter},
        {QStringLiteral("TfrxHeader"), ReportBandType::Header},
        {QStringLiteral("TfrxFooter"), ReportBandType::Footer},
        {QStringLiteral("TfrxMasterData"), ReportBandType::MasterData},
        {QStringLiteral("TfrxDetailData"), ReportBandType::DetailData},
        {QStringLiteral("TfrxSubdetailData"), ReportBandType::SubdetailData},
        {QStringLiteral("TfrxChild"), ReportBandType::Child},
        {QStringLiteral("TfrxGroupHeader"), ReportBandType::GroupHeader},
        {QStringLiteral("TfrxGroupFooter"), ReportBandType::GroupFooter},
        {QStringLiteral("TfrxColumnHeader"), ReportBandType::ColumnHeader},
        {QStringLiteral("TfrxColumnFooter"), ReportBandType::ColumnFooter},
        {QStringLiteral("TfrxOverlay"), ReportBandType::Other},
    };
    // TfrxOverlay maps to Other rather than None, so kind() still reports it as a band.
    return types.value(m_node->name(), ReportBandType::None);
}

bool ReportElement::isObject() const
{
    switch (kind()) {
    case ReportElementKind::Text:
    case ReportElementKind::Picture:
    case ReportElementKind::Line:
    case ReportElementKind::Shape:
    case ReportElementKind::Barcode:
        return true;
    case ReportElementKind::Other:
        // An element of an unknown class counts as a report object only if it carries a Name
        // attribute.
        return m_node->hasAttribute(kName);
    default:
        return false;
    }
}

QString ReportElement::name() const
{
    return attribute(kName);
}

ReportElement ReportElement::parent() const
{
    // The document root has an empty name, so the report element has no parent, and upward walks
    // stop there.
    if (!m_node || !m_node->parent() || m_node->parent()->name().isEmpty())
        return {};
    return ReportElement(m_node->parent());
}

QList<ReportElement> ReportElement::children() const
{
    QList<ReportElement> out;
    if (m_node)
        for (ReportNode *n : m_node->elements())
            out.append(ReportElement(n));
    return out;
}

QList<ReportElement> ReportElement::descendants() const
{
    QList<ReportElement> out;
    if (!m_node)
        return out;
    m_node->forEachElement([&](ReportNode *n) {
        // The walk includes the node itself, which is left out here.
        if (n != m_node)
            out.append(ReportElement(n));
    });
    return out;
}

QString ReportElement::attribute(const QString &name, const QString &fallback) const
{
    return m_node ? m_node->attribute(name, fallback) : fallback;
}

void ReportElement::setAttribute(const QString &name, const QString &value)
{
    if (m_node)
        m_node->setAttribute(name, value);
}

double ReportElement::number(const QString &name, double fallback) const
{
    if (!m_node || !m_node->hasAttribute(name))
        return fallback;
    double v = 0;
    // A present but unparsable attribute also yields the fallback.
    return parseReportNumber(m_node->attribute(name), &v) ? v : fallback;
}

int ReportElement::integer(const QString &name, int fallback, int lo, int hi) const
{
    // The fallback goes through the same clamping, so a fallback outside lo..hi is clamped too.
    return boundedInt(number(name, fallback), lo, hi);
}

void ReportElement::setNumber(const QString &name, double value)
{
    // NaN and infinite values leave the attribute unchanged.
    if (std::isfinite(value))
        setAttribute(name, formatNumber(value));
}

bool ReportElement::flag(const QString &name, bool fallback) const
{
    if (!m_node || !m_node->hasAttribute(name))
        return fallback;
    const QString v = m_node->attribute(name).trimmed();
    // Only True/False (in any case) and 1/0 are understood. Any other text yields the fallback.
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1"))
        return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || v == QLatin1String("0"))
        return false;
    return fallback;
}

void ReportElement::setFlag(const QString &name, bool value)
{
    setAttribute(name, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void ReportElement::setRect(const QRectF &r)
{
    setLeft(r.left());
    setTop(r.top());
    setWidth(r.width());
    setHeight(r.height());
}

void ReportElement::moveBy(double dx, double dy)
{
    setLeft(left() + dx);
    setTop(top() + dy);
}

QString ReportElement::text() const
{
    return attribute(textAttribute());
}

void ReportElement::setText(const QString &text)
{
    setAttribute(textAttribute(), text);
}

QString ReportElement::textAttribute() const
{
    static const QString older = QStringLiteral("Memo.Text");
    // Text is used unless only the older Memo.Text is present. setText writes to the same
    // attribute that text() reads, so the two never disagree.
    return m_node && !m_node->hasAttribute(kText) && m_node->hasAttribute(older) ? older : kText;
}

void ReportElement::setLiteralText(const QString &text)
{
    setText(text);
    // With expressions switched off, brackets in the text print as written.
    setFlag(QStringLiteral("AllowExpressions"), false);
}

QFont ReportElement::font() const
{
    const QString name = fontAttribute(QStringLiteral("Font.Name"));
    const QString family = substituteFontFamily(name);
    QFont f(family);
    // Ideographs in a Latin font come from 宋体 on the Chinese systems templates are designed on. A
    // font that is not here is left to the system's choice, which then finds ideographs itself.
    if (!family.contains(QLatin1String("CJK")) && fontHasStandIn(name))
        f.setFamilies({family, QStringLiteral("Noto Serif CJK SC")});
    f.setPointSizeF(fontPoints());
    const int style = fontStyle();
    // Font.Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setUnderline(style & 4);
    f.setStrikeOut(style & 8);
    return f;
}

double ReportElement::fontPoints() const
{
    const QString size = QStringLiteral("Font.Size");
    const QString height = QStringLiteral("Font.Height");
    // The nearest element carrying either attribute supplies the size. Its Font.Size wins over its
    // Font.Height, so a closer Height is never skipped in favour of a Size further up.
    const ReportElement source = fontSource({size, height});
    double points = 10;
    if (source.node() && source.node()->hasAttribute(size)) {
        points = source.number(size, 10);
    } else if (source) {
        // A negative height is the character height in pixels at 96 dpi, rounded to whole points as
        // the writer did (-13 is 10 pt); a positive one includes the internal leading (about 1/5).
        const double h = qBound(-ReportLimits::MaxFontHeight, source.number(height, -13), ReportLimits::MaxFontHeight);
        // -13 gives 13 × 72 / 96 = 9.75, which rounds to 10 pt. A positive 16 gives 16 × 0.8 ×
        // 0.75 = 9.6, which also rounds to 10 pt. The result is never below 1.
        points = qMax(1, qRound(h < 0 ? -h * 72.0 / 96.0 : h * 0.8 * 72.0 / 96.0));
    }
    // With no source at all the size is 10 pt. An out-of-range Font.Size also falls back to 10.
    if (points <= 0 || points > ReportLimits::MaxFontHeight)
        points = 10;
    return points;
}

int ReportElement::fontStyle() const
{
    double stored = 0;
    return parseReportNumber(fontAttribute(QStringLiteral("Font.Style")), &stored) ? boundedInt(stored, 0, 255) : 0;
}

QColor ReportElement::fontColor() const
{
    return colorFromTColor(fontAttribute(QStringLiteral("Font.Color")), Qt::black);
}

ReportElement ReportElement::fontSource(std::initializer_list<QString> names) const
{
    // Up to the page at most: the report itself has no font. Nesting is bounded by the reader.
    for (ReportElement e = *this; e && e.kind() != ReportElementKind::Report; e = e.parent()) {
        // ParentFont True makes an element skip its own font attributes and take its parent's.
        const bool own = !e.flag(QStringLiteral("ParentFont"), false);
        for (const QString &name : names)
            if (own && e.m_node->hasAttribute(name))
                return e;
        if (e.kind() == ReportElementKind::Page)
            break;
    }
    return {};
}

QString ReportElement::fontAttribute(const QString &name) const
{
    // The report's default font: Arial 10 pt (-13 pixels at 96 dpi), black, western charset.
    static const QHash<QString, QString> defaults = {
        {QStringLiteral("Font.Name"), QStringLiteral("Arial")}, {QStringLiteral("Font.Height"), QStringLiteral("-13")},
        {QStringLiteral("Font.Size"), QStringLiteral("10")},    {QStringLiteral("Font.Style"), QStringLiteral("0")},
        {QStringLiteral("Font.Color"), QStringLiteral("0")},    {QStringLiteral("Font.Charset"), QStringLiteral("1")},
    };
    const ReportElement source = fontSource({name});
    // When no element up to the page sets the attribute, the built-in default applies, and a name
    // not in the table gives an empty string.
    return source ? source.attribute(name) : defaults.value(name);
}

QImage ReportElement::picture() const
{
    return decodePictureData(attribute(QStringLiteral("Picture.PropData")));
}

void ReportElement::setPicture(const QImage &image)
{
    if (!m_node)
        return;
    // A null image removes the attribute instead of storing empty data.
    if (image.isNull())
        m_node->removeAttribute(QStringLiteral("Picture.PropData"));
    else
        m_node->setAttribute(QStringLiteral("Picture.PropData"), encodePictureData(image));
}

QSizeF ReportElement::paperSizeMm() const
{
    double w = number(QStringLiteral("PaperWidth"), 210);
    double h = number(QStringLiteral("PaperHeight"), 297);
    // Missing or out-of-range sizes fall back to A4 separately for width and height.
    if (w <= 0 || w > ReportLimits::MaxPaperMm)
        w = 210;
    if (h <= 0 || h > ReportLimits::MaxPaperMm)
        h = 297;
    // Swaps only when the page is narrower than it is tall, so a landscape page already stored
    // wide keeps its numbers.
    if (landscape() && w < h)
        std::swap(w, h);
    return {w, h};
}

bool ReportElement::landscape() const
{
    return attribute(QStringLiteral("Orientation")) == QLatin1String("poLandscape");
}

QImage ReportElement::backPicture() const
{
    return decodePictureData(attribute(QStringLiteral("BackPicture.PropData")));
}

void ReportElement::setBackPicture(const QImage &image)
{
    if (!m_node)
        return;
    if (image.isNull())
        m_node->removeAttribute(QStringLiteral("BackPicture.PropData"));
    else
        m_node->setAttribute(QStringLiteral("BackPicture.PropData"), encodePictureData(image));
}

// ---------------------------------------------------------------------------------------------
// ReportTemplate

ReportTemplate::ReportTemplate() = default;
ReportTemplate::ReportTemplate(const ReportTemplate &other)
    : m_document(other.m_document ? other.m_document->clone() : nullptr), m_loadWarnings(other.m_loadWarnings)
{
}
ReportTemplate &ReportTemplate::operator=(const ReportTemplate &other)
{
    if (this != &other) {
        m_document = other.m_document ? other.m_document->clone() : nullptr;
        m_loadWarnings = other.m_loadWarnings;
    }
    return *this;
}
ReportTemplate::ReportTemplate(ReportTemplate &&) noexcept = default;
ReportTemplate &ReportTemplate::operator=(ReportTemplate &&) noexcept = default;
ReportTemplate::~ReportTemplate() = default;

ReportTemplate ReportTemplate::createDefault()
{
    ReportTemplate t;
    // The unnamed root node stands for the document and holds the single TfrxReport element that
    // checkRoot requires.
    t.m_document = std::make_unique<ReportNode>(ReportNode::Kind::Element, QString());
    ReportNode *report = t.m_document->appendElement(QStringLiteral("TfrxReport"));
    report->setAttribute(QStringLiteral("Version"), QStringLiteral("4.0"));
    report->setAttribute(QStringLiteral("ScriptLanguage"), QStringLiteral("PascalScript"));
    ReportNode *data = report->appendElement(QStringLiteral("TfrxDataPage"));
    data->setAttribute(kName, QStringLiteral("Data"));
    data->setAttribute(QStringLiteral("Height"), QStringLiteral("1000"));
    data->setAttribute(QStringLiteral("Width"), QStringLiteral("1000"));
    ReportNode *page = report->appendElement(QStringLiteral("TfrxReportPage"));
    // One A4 portrait page with 10 mm margins, set in 宋体 at -13, which is 10 pt.
    const std::pair<const char *, const char *> pageProps[] = {
        {"Name", "Page1"},          {"PaperWidth", "210"},     {"PaperHeight", "297"},
        {"PaperSize", "9"},         {"Orientation", "poPortrait"}, {"LeftMargin", "10"},
        {"RightMargin", "10"},      {"TopMargin", "10"},       {"BottomMargin", "10"},
        {"Font.Name", "宋体"},      {"Font.Height", "-13"},    {"Font.Style", "0"},
        {"Font.Charset", "134"},    {"Font.Color", "0"},
    };
    for (const auto &p : pageProps)
        page->setAttribute(QString::fromUtf8(p.first), QString::fromUtf8(p.second));
    return t;
}

bool ReportTemplate::load(const QString &path, QString *error)
{
    // Clearing first means any failure leaves the template empty.
    clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    if (f.size() > MaxFileSize) {
        if (error)
            *error = QStringLiteral("%1：文件大于 %2 字节").arg(path).arg(MaxFileSize);
        return false;
    }
    // At most one byte more than the limit is read, so a file that grew after the size check is
    // still caught by the parser's own limit.
    const QByteArray data = f.read(MaxFileSize + 1);
    return loadFromData(data, error);
}

bool ReportTemplate::loadFromData(const QByteArray &data, QString *error)
{
    clear();
    QString why;
    QStringList warnings;
    auto doc = ReportXml::parse(data, &why, MaxFileSize, &warnings);
    // The value checks run only once the root is accepted. Load warnings are kept only when the
    // whole load succeeds.
    if (doc && checkRoot(*doc, &why))
        m_document = std::move(doc);
    if (m_document && !check(&why))
        m_document.reset();
    if (!m_document && error)
        *error = why;
    if (m_document)
        m_loadWarnings = warnings;
    return m_document != nullptr;
}

bool ReportTemplate::checkRoot(const ReportNode &document, QString *error)
{
    const auto roots = document.elements();
    // Exactly one root element is required. Zero or several roots count as not a template.
    const ReportNode *root = roots.size() == 1 ? roots.first() : nullptr;
    // An inherited template holds only what differs from its parent file; printed alone it would
    // lack the parent's bands, so it is refused with the parent named.
    if (root && (root->name().compare(QLatin1String("inherited"), Qt::CaseInsensitive) == 0
                 || root->hasAttribute(QStringLiteral("ParentReport")))) {
        const QString parent = root->attribute(QStringLiteral("ParentReport"));
        *error = parent.isEmpty() ? QStringLiteral("这是继承模板，需要与它的父模板一起使用，不能单独打印")
                                  : QStringLiteral("这是继承模板，需要父模板“%1”，不能单独打印").arg(parent.left(200));
        return false;
    }
    if (!root || root->name() != QLatin1String("TfrxReport")) {
        *error = QStringLiteral("根元素不是 TfrxReport，不是报表模板");
        return false;
    }
    return true;
}

bool ReportTemplate::save(const QString &path, QString *error) const
{
    // What is saved must load again: the bytes go through the loader before they reach the file.
    QString why;
    // An empty template gives empty data and an error, so it is never written.
    const QByteArray data = toData(&why);
    ReportTemplate again;
    if (data.isEmpty() || !again.loadFromData(data, &why)) {
        if (error)
            *error = QStringLiteral("%1：没有保存：%2").arg(path, why);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    f.write(data);
    if (!f.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

QByteArray ReportTemplate::toData(QString *error) const
{
    if (!m_document) {
        if (error)
            *error = QStringLiteral("模板是空的");
        return {};
    }
    return ReportXml::write(*m_document, error);
}

bool ReportTemplate::check(QString *error) const
{
    QString why;
    const bool ok = [&] {
        if (!m_document) {
            why = QStringLiteral("模板是空的");
            return false;
        }
        for (const ReportElement &page : reportPages()) {
            // Pages go through both rule lists, because besides paper sizes and margins they carry
            // font attributes that objects inherit.
            for (const NumberRule &rule : pageRules)
                if (!checkNumber(page, rule, &why))
                    return false;
            for (const NumberRule &rule : objectRules)
                if (!checkNumber(page, rule, &why))
                    return false;
            const QSet<const ReportNode *> withDetails = bandsWithDetails(page);
            for (const ReportElement &e : page.descendants()) {
                // Elements of unknown classes are skipped, named or not. Bands and known object
                // kinds are checked.
                if (!e.isBand() && (!e.isObject() || e.kind() == ReportElementKind::Other))
                    continue;
                for (const NumberRule &rule : objectRules)
                    if (!checkNumber(e, rule, &why))
                        return false;
                for (const char *color : colorAttributes)
                    if (!checkColor(e, color, &why))
                        return false;
                if (e.isBand() && !checkBand(e, withDetails, &why))
                    return false;
            }
            // Checking stops at the first error, and only that error is reported.
            if (!checkChildChains(page, &why))
                return false;
        }
        return true;
    }();
    if (!ok && error)
        *error = why;
    return ok;
}

bool ReportTemplate::isNull() const
{
    return !m_document;
}

void ReportTemplate::clear()
{
    m_document.reset();
    m_loadWarnings.clear();
}

ReportElement ReportTemplate::report() const
{
    if (!m_document)
        return {};
    const auto roots = m_document->elements();
    // The first root element is returned even when it is not a TfrxReport. A loaded template has
    // passed checkRoot, so there it is always the report.
    return roots.isEmpty() ? ReportElement() : ReportElement(roots.first());
}

ReportElement ReportTemplate::dataPage() const
{
    for (const ReportElement &e : report().children())
        if (e.kind() == ReportElementKind::DataPage)
            return e;
    return {};
}

QList<ReportElement> ReportTemplate::reportPages() const
{
    QList<ReportElement> out;
    for (const ReportElement &e : report().children())
        if (e.kind() == ReportElementKind::Page)
            out.append(e);
    return out;
}

ReportElement ReportTemplate::firstReportPage() const
{
    const auto pages = reportPages();
    return pages.isEmpty() ? ReportElement() : pages.first();
}

QList<ReportElement> ReportTemplate::allObjects() const
{
    QList<ReportElement> out;
    for (const ReportElement &page : reportPages())
        for (const ReportElement &e : page.descendants())
            if (e.isBand() || e.isObject())
                out.append(e);
    return out;
}

ReportElement ReportTemplate::findObject(const QString &name) const
{
    if (name.isEmpty())
        return {};
    for (const ReportElement &e : allObjects())
        if (e.name() == name)
            return e;
    return {};
}

ReportElement ReportTemplate::findBand(const QString &name) const
{
    if (name.isEmpty())
        return {};
    for (const ReportElement &e : allObjects())
        if (e.isBand() && e.name() == name)
            return e;
    return {};
}

QImage ReportTemplate::backPicture() const
{
    return firstReportPage().backPicture();
}

void ReportTemplate::moveTextObjects(int dxUnits, int dyUnits)
{
    // Only text objects on the first page move. The offsets are in report units and are added to
    // Left and Top.
    for (ReportElement e : firstReportPage().descendants())
        if (e.kind() == ReportElementKind::Text)
            e.moveBy(dxUnits, dyUnits);
}

int ReportTemplate::mmToUnitsCeil(double mm)
{
    // The small tolerance keeps a product that should be whole (0 mm, exact multiples) from being
    // pushed up by floating-point noise.
    return boundedInt(std::ceil(mm * ReportUnitsPerMm - 1e-9), std::numeric_limits<int>::min(),
                      std::numeric_limits<int>::max());
}

QList<std::pair<QString, QString>> ReportTemplate::datasetNames() const
{
    QList<std::pair<QString, QString>> out;
    // Each child of every Datasets element gives one (DataSet, DataSetName) pair. Missing
    // attributes come back as empty strings.
    for (const ReportElement &e : report().children()) {
        if (e.className() != QLatin1String("Datasets"))
            continue;
        for (const ReportElement &item : e.children())
            out.append({item.attribute(QStringLiteral("DataSet")),
                        item.attribute(QStringLiteral("DataSetName"))});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

QString substituteFontFamily(const QString &family)
{
    // Keys are lower-case and trimmed. The Chinese names are unaffected by lower-casing.
    static const QHash<QString, QString> map = {
        {QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("新宋体"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("simsun"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("nsimsun"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("仿宋"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("仿宋_gb2312"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("楷体"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("楷体_gb2312"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("黑体"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("simhei"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("microsoft yahei"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("幼圆"), QStringLiteral("Noto Sans CJK SC")},
        // Metric-compatible: the same advance widths and line heights as the Windows fonts.
        {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("arial narrow"), QStringLiteral("Liberation Sans Narrow")},
        {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("calibri"), QStringLiteral("Carlito")},
        {QStringLiteral("cambria"), QStringLiteral("Caladea")},
    };
    // An unknown family is returned exactly as given, untrimmed.
    return map.value(family.trimmed().toLower(), family);
}

bool fontHasStandIn(const QString &family)
{
    // True when the family has a replacement or is installed under its own name.
    return substituteFontFamily(family) != family || QFontDatabase::hasFamily(family.trimmed());
}

bool isEmptyDataBand(const ReportElement &band)
{
    // A band counts as empty only when it is a data band of height 0 or less, not stretched, with
    // no child band, and holds no report object.
    if (dataBandLevel(band.bandType()) == 0 || band.height() > 0 || band.stretched() || !band.childBandName().isEmpty())
        return false;
    const QList<ReportElement> inside = band.children();
    return std::none_of(inside.begin(), inside.end(), [](const ReportElement &e) { return e.isObject(); });
}

namespace {

// Picture data as the reporting tool's designer stores it is a property stream: the property name
// "Data" (one length byte and four letters), a value type byte and a 32-bit length, then the
// graphic: its class name (one length byte, then "TPngImage", "TBitmap", "TJPEGImage", ...), for
// some classes a 32-bit length, and the image file itself. Older files and this program's own
// before it wrote the wrapper start right at the class name; data from a database field may be a
// bare image file. Returns where the image file starts (and how long it is), or a negative start.
std::pair<qsizetype, qsizetype> imageWithin(QByteArrayView bytes)
{
    // Stays at 0 for data that does not start with the wrapper.
    qsizetype start = 0;
    qsizetype end = bytes.size();
    if (bytes.size() >= 10 && bytes.startsWith(QByteArrayView("\x04" "Data", 5))) {
        // The wrapper's length is little-endian in bytes 6 to 9. Byte 5, the value type, is not
        // checked. A length larger than the data is ignored, and the image then runs to the end.
        const quint32 length = quint32(uchar(bytes[6])) | quint32(uchar(bytes[7])) << 8
                               | quint32(uchar(bytes[8])) << 16 | quint32(uchar(bytes[9])) << 24;
        start = 10;
        if (length <= quint64(bytes.size() - 10))
            end = 10 + qsizetype(length);
    }
    // A leading class name: one length byte, then that many letters starting with 'T'.
    if (end - start > 2) {
        const int len = quint8(bytes[start]);
        // Without a length byte under 64 followed by 'T' there is no class name, and the scan
        // starts where the data does.
        if (len > 0 && len < 64 && start + len + 1 < end && bytes[start + 1] == 'T')
            start += len + 1;
    }
    // These are the opening bytes of PNG, JPEG, GIF and BMP files.
    static const QByteArrayView magics[] = {QByteArrayView("\x89PNG", 4), QByteArrayView("\xFF\xD8\xFF", 3),
                                            QByteArrayView("GIF8", 4), QByteArrayView("BM", 2)};
    // Some classes put a length word before the image itself.
    for (qsizetype off = start; off <= start + 8 && off < end; ++off)
        for (const QByteArrayView m : magics)
            if (bytes.sliced(off, end - off).startsWith(m))
                return {off, end - off};
    return {-1, 0};
}

QImage decodeUncached(const QString &hex)
{
    return decodePictureBytes(QByteArray::fromHex(hex.toLatin1()));
}
} // namespace

QImage decodePictureBytes(const QByteArray &bytes)
{
    const auto [start, length] = imageWithin(bytes);
    QImage img;
    // When no image is found, or Qt cannot read it, the result is a null QImage.
    if (start >= 0)
        img.loadFromData(QByteArrayView(bytes).sliced(start, length));
    return img;
}

bool pictureDataLooksReadable(const QString &hex)
{
    // The wrapper, the class name and a length word come first; 160 bytes hold any of them.
    const QByteArray head = QByteArray::fromHex(QStringView(hex).left(320).toLatin1());
    return imageWithin(head).first >= 0;
}

QImage decodePictureData(const QString &hex)
{
    if (hex.isEmpty())
        return {};
    // Print jobs load their template afresh each time; its logo and form picture are decoded once
    // and then found here by their data.
    struct Decoded
    {
        QString hex;
        QImage image;
    };
    constexpr int Kept = 4;
    constexpr qsizetype MaxKeptBytes = 16 * 1024 * 1024; // per picture, data and image together
    static QMutex mutex;
    // The whole hex string is the key, so a picture is found only by identical data.
    static QList<Decoded> recent; // most recently used first
    {
        const QMutexLocker lock(&mutex);
        for (qsizetype i = 0; i < recent.size(); ++i)
            if (recent[i].hex == hex) {
                // A hit moves to the front, and the last entry drops out once more than four are
                // kept.
                recent.move(i, 0);
                return recent.first().image;
            }
    }
    // Decoding happens outside the lock, so other threads are not held up by a slow decode.
    const QImage image = decodeUncached(hex);
    // A picture whose data and image together exceed 16 MiB is returned without being kept.
    if (image.sizeInBytes() + hex.size() * qsizetype(sizeof(QChar)) > MaxKeptBytes)
        return image;
    const QMutexLocker lock(&mutex);
    recent.prepend({hex, image});
    if (recent.size() > Kept)
        recent.removeLast();
    return image;
}

QString encodePictureData(const QImage &image)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    // In the designer's own form (see imageWithin), so that the reporting tool's designer reads it too.
    const QByteArray cls("TPngImage");
    QByteArray graphic;
    graphic.append(char(cls.size()));
    graphic.append(cls);
    graphic.append(png);
    // The 0x0A byte is the value type, followed by the graphic's length as four little-endian
    // bytes, the form imageWithin reads back.
    QByteArray all("\x04" "Data" "\x0A", 6);
    const quint32 length = quint32(graphic.size());
    for (int shift = 0; shift < 32; shift += 8)
        all.append(char((length >> shift) & 0xFF));
    all.append(graphic);
    // The hex is upper case.
    return QString::fromLatin1(all.toHex().toUpper());
}

QColor colorFromTColor(const QString &value, const QColor &fallback)
{
    bool ok = false;
    const QString v = value.trimmed();
    // "$FF" reads as hexadecimal 255. Plain digits read as decimal.
    qint64 n = v.startsWith(QLatin1Char('$')) ? v.mid(1).toLongLong(&ok, 16) : v.toLongLong(&ok, 10);
    if (!ok) {
        static const QHash<QString, QColor> named = {
            {QStringLiteral("clBlack"), Qt::black},   {QStringLiteral("clWhite"), Qt::white},
            {QStringLiteral("clRed"), Qt::red},       {QStringLiteral("clBlue"), Qt::blue},
            {QStringLiteral("clGreen"), QColor(0, 128, 0)}, {QStringLiteral("clGray"), Qt::gray},
            {QStringLiteral("clNone"), QColor()},     {QStringLiteral("clWindow"), Qt::white},
            {QStringLiteral("clWindowText"), Qt::black}, {QStringLiteral("clBtnFace"), QColor(240, 240, 240)},
        };
        // An unknown name gives the fallback, while clNone gives an invalid colour.
        return named.value(v, fallback);
    }
    if (n == 0x1FFFFFFF) // clNone
        return {};
    // Negative values and values above 0xFFFFFF are treated as system colours by their low byte.
    // Index 5 becomes white, 15 light grey, and every other index black.
    if (n < 0 || n > 0xFFFFFF) {
        // System colours: window-ish ones are white, text ones black.
        const int idx = int(n & 0xFF);
        if (idx == 5)
            return QColor(Qt::white);
        return idx == 15 ? QColor(240, 240, 240) : QColor(Qt::black);
    }
    // The low byte is red, then green, then blue, so $0000FF gives pure red.
    return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
}
