/*
 * Provides the designer's user-level edits on top of DesignerDocument: inserting objects, bands
 * and pages with default attributes, editing text, barcodes, style, pictures and page setup, and
 * removing elements. Each edit becomes a list of DesignerAttributeChange or an
 * insertElement/removeElements call on the document. When one action needs several document
 * commands, a Macro groups them into one undo step, and it is opened only after checking that
 * something will change. Text and barcode edits scan their expressions for dataset references and
 * add the context's datasets that the template's Datasets list lacks, in the same step. The
 * preview-data methods at the end forward to m_data and do nothing when it is null.
 */
#include "report/designer/DesignerEdits.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QUndoStack>

#include <cmath>

namespace {

const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");
const QString kText = QStringLiteral("Text");
const QString kDatasets = QStringLiteral("Datasets");

// Groups several document edits into one undo step. Callers open one only when something will
// change, so that no empty step lands on the stack.
class Macro
{
public:
    // The macro opens here and closes in the destructor, so it is closed on every return path
    // after construction, early returns included. Copying is deleted so that endMacro cannot run
    // twice for one beginMacro.
    Macro(DesignerDocument &doc, const QString &text) : m_stack(doc.undoStack()) { m_stack->beginMacro(text); }
    ~Macro() { m_stack->endMacro(); }
    Macro(const Macro &) = delete;
    Macro &operator=(const Macro &) = delete;

private:
    QUndoStack *m_stack;
};

// Builds a detached element node and sets the attributes in list order; nothing is pushed until
// the caller hands the node to insertElement.
std::unique_ptr<ReportNode> element(const QString &className, const QList<std::pair<QString, QString>> &attributes)
{
    auto node = std::make_unique<ReportNode>(ReportNode::Kind::Element, className);
    for (const auto &[name, value] : attributes)
        node->setAttribute(name, value);
    return node;
}

const QString &flagText(bool value)
{
    return value ? kTrue : kFalse;
}

QString units(double v)
{
    return DesignerUnits::text(v);
}

QString mmNumber(double mm)
{
    // Rounds to two decimals, then strips trailing zeros and a dangling dot: 12.5 gives "12.50"
    // and then "12.5", and 210 gives "210.00" and then "210".
    return QString::number(std::round(mm * 100) / 100, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// Returns the first child of the report whose class is Datasets, or a null element when there is
// none.
ReportElement datasetsList(const ReportTemplate &tpl)
{
    for (const ReportElement &e : tpl.report().children())
        if (e.className() == kDatasets)
            return e;
    return {};
}

struct BandClass
{
    ReportBandType type;
    const char *className;
    const char *base;
};

// Maps each band type to its class name and to the base that freeName numbers. A type missing from
// this table makes addBand refuse.
const BandClass kBandClasses[] = {
    {ReportBandType::ReportTitle, "TfrxReportTitle", "ReportTitle"},
    {ReportBandType::PageHeader, "TfrxPageHeader", "PageHeader"},
    {ReportBandType::Header, "TfrxHeader", "Header"},
    {ReportBandType::MasterData, "TfrxMasterData", "MasterData"},
    {ReportBandType::DetailData, "TfrxDetailData", "DetailData"},
    {ReportBandType::Footer, "TfrxFooter", "Footer"},
    {ReportBandType::Child, "TfrxChild", "Child"},
    {ReportBandType::PageFooter, "TfrxPageFooter", "PageFooter"},
    {ReportBandType::ReportSummary, "TfrxReportSummary", "ReportSummary"},
};

} // namespace

namespace DesignerEdits {

// ---- objects

ReportElement insertObject(DesignerDocument &doc, ObjectKind kind, const QPointF &paperPos)
{
    const ReportElement page = doc.page();
    if (!page)
        return {};
    const DesignerPageGeometry geo = doc.geometry();
    // A point outside every band puts the object straight on the page.
    ReportElement container = geo.bandAt(paperPos);
    if (!container)
        container = page;
    // The stored Left and Top are relative to the container's origin, not to the paper.
    const QPointF at = paperPos - geo.originOf(container);
    // Default sizes below are given in millimetres, so Text is 25 by 5 mm in report units.
    const double mm = ReportUnitsPerMm;

    QString className;
    QString base;
    QList<std::pair<QString, QString>> attrs;
    QSizeF size;
    switch (kind) {
    case ObjectKind::Text:
        className = QStringLiteral("TfrxMemoView");
        base = QStringLiteral("Memo");
        size = {25 * mm, 5 * mm};
        break;
    case ObjectKind::Picture:
        className = QStringLiteral("TfrxPictureView");
        base = QStringLiteral("Picture");
        size = {20 * mm, 20 * mm};
        break;
    case ObjectKind::Line:
        className = QStringLiteral("TfrxLineView");
        base = QStringLiteral("Line");
        size = {25 * mm, 0};
        break;
    case ObjectKind::Barcode:
        className = QStringLiteral("TfrxBarCodeView");
        base = QStringLiteral("BarCode");
        size = {50 * mm, 15 * mm};
        break;
    }
    // freeName returns the lowest free number, so with Memo1 and Memo2 taken the new text is named
    // Memo3.
    attrs = {{DesignerAttribute::Name, doc.freeName(base)},
             {DesignerAttribute::Left, units(at.x())},
             {DesignerAttribute::Top, units(at.y())},
             {DesignerAttribute::Width, units(size.width())},
             {DesignerAttribute::Height, units(size.height())}};
    if (kind == ObjectKind::Text) {
        // The font of the band (or page) it lands on, so a new text looks like the template's others.
        for (const char *name : {"Font.Charset", "Font.Color", "Font.Height", "Font.Name", "Font.Style"}) {
            const QString n = QString::fromLatin1(name);
            attrs.append({n, container.fontAttribute(n)});
        }
        attrs.append({kText, QString()});
    } else if (kind == ObjectKind::Barcode) {
        // Digits under the bars in a plain 9 pt face, as scanners' labels have them.
        attrs += {{QStringLiteral("BarType"), QStringLiteral("bcCode128")},
                  {QStringLiteral("Expression"), QString()},
                  {QStringLiteral("ShowText"), kTrue},
                  {QStringLiteral("Font.Charset"), QStringLiteral("1")},
                  {QStringLiteral("Font.Color"), QStringLiteral("0")},
                  {QStringLiteral("Font.Height"), QStringLiteral("-12")},
                  {QStringLiteral("Font.Name"), QStringLiteral("Arial")},
                  {QStringLiteral("Font.Style"), QStringLiteral("0")}};
    }
    // When insertElement returns a null element, setSelection drops it and the selection ends up
    // empty.
    const ReportElement added = doc.insertElement(container, element(className, attrs), QStringLiteral("插入%1").arg(base));
    doc.setSelection({added});
    return added;
}

// ---- texts and fields

QString fieldExpression(const QString &dataset, const QString &field)
{
    // For example, dataset Orders and field No give [Orders."No"].
    return QStringLiteral("[%1.\"%2\"]").arg(dataset, field);
}

QString variableExpression(const QString &name)
{
    return QStringLiteral("[%1]").arg(name);
}

QStringList builtIns()
{
    return {QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Page#"), QStringLiteral("TotalPages#")};
}

QString datasetComponent(const QString &dataset)
{
    // Three known dataset names map to fixed component names; any other name is used as its own
    // component name.
    static const QHash<QString, QString> known = {
        {QStringLiteral("买家"), QStringLiteral("pbuyer")},
        {QStringLiteral("产品"), QStringLiteral("plist")},
        {QStringLiteral("掌柜"), QStringLiteral("pseller")},
    };
    return known.value(dataset, dataset);
}

// The context's datasets among names that the template's Datasets list lacks.
static QStringList missingDatasets(const DesignerDocument &doc, const DesignerContext &context, const QStringList &datasets)
{
    // A name counts as present when it matches either a user name or a component name in the
    // template. Only names the context knows are reported, each once.
    const ReportTemplate &tpl = doc.reportTemplate();
    QStringList have;
    for (const auto &[component, user] : tpl.datasetNames())
        have << user << component;
    QStringList missing;
    for (const QString &name : datasets) {
        bool known = false;
        for (const DesignerDataset &d : context.datasets)
            known = known || d.name == name;
        if (known && !have.contains(name) && !missing.contains(name))
            missing.append(name);
    }
    return missing;
}

static QStringList referencedDatasets(const QString &text)
{
    // [买家."姓名"] in texts, <买家."订单号"> in barcode expressions.
    static const QRegularExpression ref(QStringLiteral("[\\[<]\\s*([^\\[\\]<>\\.\"]+?)\\s*\\.\\s*\""));
    // Captures the text between an opening bracket or angle bracket and the dot that comes before
    // a quote, with spaces trimmed. For example, [Orders."No"] and <Buyer."Id"> give Orders and
    // Buyer. Repeated names are kept here; missingDatasets removes the duplicates.
    QStringList names;
    for (auto it = ref.globalMatch(text); it.hasNext();)
        names.append(it.next().captured(1));
    return names;
}

static bool addMissingDatasets(DesignerDocument &doc, const DesignerContext &context, const QStringList &datasets)
{
    const ReportTemplate &tpl = doc.reportTemplate();
    const QStringList missing = missingDatasets(doc, context, datasets);
    if (missing.isEmpty())
        return false;
    // Inside a caller's open macro this nests, so the list and its items still land in the
    // caller's single undo step.
    Macro macro(doc, QStringLiteral("添加数据集"));
    ReportElement list = datasetsList(tpl);
    // When the template has no Datasets list, one is inserted under the report first, and the
    // items go into it.
    if (!list)
        list = doc.insertElement(tpl.report(), element(kDatasets, {}), QStringLiteral("添加数据集"));
    for (const QString &name : missing)
        doc.insertElement(list,
                          element(QStringLiteral("item"), {{QStringLiteral("DataSet"), datasetComponent(name)},
                                                           {QStringLiteral("DataSetName"), name}}),
                          QStringLiteral("添加数据集"));
    return true;
}

// The text overload scans for references and then adds the missing ones.
bool addMissingDatasets(DesignerDocument &doc, const DesignerContext &context, const QString &text)
{
    return addMissingDatasets(doc, context, referencedDatasets(text));
}

QString barcodeExpression(const QString &pickedExpression)
{
    // Turns a picked field expression into barcode form: [Orders."No"] becomes <Orders."No">.
    // Anything not wrapped in square brackets comes back only trimmed.
    const QString e = pickedExpression.trimmed();
    if (e.size() >= 2 && e.startsWith(QLatin1Char('[')) && e.endsWith(QLatin1Char(']')))
        return QLatin1Char('<') + e.mid(1, e.size() - 2) + QLatin1Char('>');
    return e;
}

bool setBarcode(DesignerDocument &doc, const DesignerContext &context, const ReportElement &barcode,
                const BarcodeSettings &settings)
{
    if (barcode.kind() != ReportElementKind::Barcode)
        return false;
    QList<DesignerAttributeChange> changes;
    const QString expression = QStringLiteral("Expression");
    // An empty expression removes the attribute instead of storing an empty value.
    if (settings.expression && barcode.attribute(expression) != *settings.expression) {
        std::optional<QString> value;
        if (!settings.expression->isEmpty())
            value = *settings.expression;
        changes.append({barcode, expression, value});
    }
    if (settings.barType && barcode.attribute(QStringLiteral("BarType")) != *settings.barType)
        changes.append({barcode, QStringLiteral("BarType"), *settings.barType});
    // A barcode without ShowText reads as true, so choosing true then adds no change.
    if (settings.showText && barcode.flag(QStringLiteral("ShowText"), true) != *settings.showText)
        changes.append({barcode, QStringLiteral("ShowText"), flagText(*settings.showText)});
    const QStringList datasets = settings.expression ? referencedDatasets(*settings.expression) : QStringList();
    // The step is skipped when no attribute changes and no referenced dataset is missing, so no
    // empty macro reaches the stack.
    if (changes.isEmpty() && missingDatasets(doc, context, datasets).isEmpty())
        return false;
    // The attribute edit and the dataset additions become one undo step. Either of them may push
    // nothing.
    Macro macro(doc, QStringLiteral("设置条码"));
    doc.changeAttributes(changes, QStringLiteral("设置条码"));
    addMissingDatasets(doc, context, datasets);
    return true;
}

QString editorText(const ReportElement &object)
{
    // Converts CRLF and lone CR line breaks to LF for the editor.
    QString t = object.text();
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

bool setText(DesignerDocument &doc, const DesignerContext &context, const ReportElement &object,
             const QString &editorText)
{
    // CRLF is first reduced to LF so that the next replacement does not double it: "a\r\nb\nc"
    // becomes "a\r\nb\r\nc".
    QString stored = editorText;
    stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    stored.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // An unchanged text still proceeds when it references a dataset that the template lacks.
    if (object.kind() != ReportElementKind::Text
        || (object.text() == stored && missingDatasets(doc, context, referencedDatasets(stored)).isEmpty()))
        return false;
    Macro macro(doc, QStringLiteral("编辑文本"));
    doc.changeAttributes({{object, object.textAttribute(), stored}}, QStringLiteral("编辑文本"));
    addMissingDatasets(doc, context, stored);
    return true;
}

// ---- style

int fontHeight(double points)
{
    // Converts points to a negated pixel height at 96 per inch: 10 pt gives -13 (13.33 rounded).
    return -int(std::lround(points * 96.0 / 72.0));
}

double fontPoints(const ReportElement &object)
{
    const ReportElement source = object.fontSource({QStringLiteral("Font.Size"), QStringLiteral("Font.Height")});
    // Font.Size wins when present and defaults to 10.
    if (source.node() && source.node()->hasAttribute(QStringLiteral("Font.Size")))
        return source.number(QStringLiteral("Font.Size"), 10);
    // Otherwise the height is converted back to points and rounded to a half point: -13 gives
    // 9.75, which rounds to 10. A height of 0 gives 10.
    const double h = source.number(QStringLiteral("Font.Height"), -13);
    return h == 0 ? 10 : std::round(std::abs(h) * 72.0 / 96.0 * 2) / 2;
}

QString tColor(const QColor &color)
{
    // An invalid colour is written as this fixed value.
    if (!color.isValid())
        return QStringLiteral("536870911");
    // Packs red into the low byte, then green, then blue: pure red gives 255 and pure blue gives
    // 16711680.
    return QString::number(color.red() | (color.green() << 8) | (color.blue() << 16));
}

QList<DesignerAttributeChange> styleChanges(const ReportElement &object, const TextStyle &style)
{
    QList<DesignerAttributeChange> out;
    // Each set call adds one change; changeAttributes later drops those that match the stored
    // text.
    auto set = [&](const char *name, const QString &value) { out.append({object, QString::fromLatin1(name), value}); };
    bool font = false;
    if (style.family) {
        set("Font.Name", *style.family);
        font = true;
    }
    if (style.points) {
        set("Font.Height", QString::number(fontHeight(*style.points)));
        // Font.Size would win over Font.Height when the engine reads the font.
        if (object.node()->hasAttribute(QStringLiteral("Font.Size")))
            out.append({object, QStringLiteral("Font.Size"), std::nullopt});
        font = true;
    }
    // Only the low four bits of the style are kept; the same mask applies to the frame lines
    // below.
    if (style.fontStyle) {
        set("Font.Style", QString::number(*style.fontStyle & 15));
        font = true;
    }
    if (style.color) {
        set("Font.Color", tColor(*style.color));
        font = true;
    }
    // ParentFont is turned off only when the object already has the attribute and some font field
    // changed.
    if (font && object.node()->hasAttribute(QStringLiteral("ParentFont")))
        set("ParentFont", kFalse);
    if (style.hAlign)
        set("HAlign", *style.hAlign);
    if (style.vAlign)
        set("VAlign", *style.vAlign);
    if (style.wordWrap)
        set("WordWrap", flagText(*style.wordWrap));
    if (style.frameLines)
        set("Frame.Typ", QString::number(*style.frameLines & 15));
    // The frame width is clamped to [0.1, MaxFrameWidth], so 0 is stored as 0.1.
    if (style.frameWidth)
        set("Frame.Width", units(qBound(0.1, *style.frameWidth, ReportLimits::MaxFrameWidth)));
    if (style.fill)
        set("Color", tColor(*style.fill));
    return out;
}

bool setTextStyle(DesignerDocument &doc, const QList<ReportElement> &objects, const TextStyle &style)
{
    QList<DesignerAttributeChange> changes;
    // Objects that are not text are skipped. When nothing differs, changeAttributes pushes nothing
    // and returns false.
    for (const ReportElement &e : objects)
        if (e.kind() == ReportElementKind::Text)
            changes += styleChanges(e, style);
    return doc.changeAttributes(changes, QStringLiteral("设置格式"));
}

bool setFlag(DesignerDocument &doc, const QList<ReportElement> &elements, const QString &name, bool value)
{
    QList<DesignerAttributeChange> changes;
    // Every element gets the same True or False text; elements that already hold it are dropped by
    // changeAttributes.
    for (const ReportElement &e : elements)
        changes.append({e, name, flagText(value)});
    return doc.changeAttributes(changes, QStringLiteral("设置%1").arg(name));
}

// ---- bands

ReportElement addBand(DesignerDocument &doc, const DesignerContext &context, ReportBandType type,
                      const QString &dataset, const ReportElement &parent)
{
    const BandClass *cls = nullptr;
    for (const BandClass &c : kBandClasses)
        if (c.type == type)
            cls = &c;
    const ReportElement page = doc.page();
    if (!cls || !page)
        return {};
    const bool data = type == ReportBandType::MasterData || type == ReportBandType::DetailData;
    // A Child band needs a parent band that lies directly on the shown page. That band's Child
    // attribute is then pointed at the new band's name.
    if (type == ReportBandType::Child && !(parent.isBand() && parent.parent() == page))
        return {};
    // Master and detail data bands are refused without a dataset name.
    if (data && dataset.isEmpty())
        return {};

    const DesignerPageGeometry geo = doc.geometry();
    // The new band goes 5 mm below the lowest band edge: bands at top 0 height 20 and top 30
    // height 10 give bottom 40.
    double bottom = 0;
    for (const ReportElement &b : page.children())
        if (b.isBand())
            bottom = std::max(bottom, b.top() + b.height());
    const QString name = doc.freeName(QString::fromLatin1(cls->base));
    QList<std::pair<QString, QString>> attrs = {{DesignerAttribute::Name, name},
                                                {DesignerAttribute::Top, units(bottom + 5 * ReportUnitsPerMm)},
                                                {DesignerAttribute::Width, units(geo.marginRect().width())},
                                                {DesignerAttribute::Height, units(8 * ReportUnitsPerMm)}};
    if (data) {
        attrs.append({QStringLiteral("DataSet"), datasetComponent(dataset)});
        attrs.append({QStringLiteral("DataSetName"), dataset});
    }
    // The insertion, any dataset addition and the Child link become one undo step.
    Macro macro(doc, QStringLiteral("添加区域"));
    const ReportElement band =
        doc.insertElement(page, element(QString::fromLatin1(cls->className), attrs), QStringLiteral("添加区域"));
    if (data)
        addMissingDatasets(doc, context, QStringList{dataset});
    if (type == ReportBandType::Child)
        doc.changeAttributes({{parent, QStringLiteral("Child"), name}}, QStringLiteral("添加区域"));
    return band;
}

bool removeElements(DesignerDocument &doc, const QList<ReportElement> &elements)
{
    // Other bands whose Child names a removed band lose that attribute before the removal.
    QStringList bands;
    for (const ReportElement &e : elements)
        if (e.isBand())
            bands.append(e.name());
    QList<DesignerAttributeChange> unlink;
    for (const ReportElement &b : doc.reportTemplate().allObjects())
        if (b.isBand() && !elements.contains(b) && !b.childBandName().isEmpty() && bands.contains(b.childBandName()))
            unlink.append({b, QStringLiteral("Child"), std::nullopt});
    // With nothing to unlink, a single remove command is enough and no macro is opened.
    if (unlink.isEmpty())
        return doc.removeElements(elements, QStringLiteral("删除"));
    Macro macro(doc, QStringLiteral("删除"));
    doc.changeAttributes(unlink, QStringLiteral("删除"));
    doc.removeElements(elements, QStringLiteral("删除"));
    return true;
}

// ---- pictures

bool loadPictureFile(const QString &path, QImage *image, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法读取图片 %1：%2").arg(QFileInfo(path).fileName(), f.errorString()));
    // The reported size is checked first. Reading one byte past the cap then catches a file that
    // holds more than it reported.
    if (f.size() > MaxPictureBytes)
        return fail(QStringLiteral("图片 %1 大于 10 MB，请先缩小").arg(QFileInfo(path).fileName()));
    QByteArray data = f.read(MaxPictureBytes + 1);
    if (data.size() > MaxPictureBytes)
        return fail(QStringLiteral("图片 %1 大于 10 MB，请先缩小").arg(QFileInfo(path).fileName()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    // The format comes from the content, not from the file suffix. Formats outside the list give a
    // null image and the same message as undecodable data.
    const QByteArray format = reader.format();
    static const QList<QByteArray> accepted = {"png", "jpeg", "jpg", "bmp", "gif"};
    QImage img;
    if (accepted.contains(format))
        img = reader.read();
    if (img.isNull())
        return fail(QStringLiteral("%1 不是可用的 PNG、JPEG、BMP 或 GIF 图片").arg(QFileInfo(path).fileName()));
    *image = img;
    return true;
}

// Stores a picture in the attribute, or removes the attribute for a null image.
static bool storePicture(DesignerDocument &doc, const ReportElement &e, const QString &attribute, const QImage &image,
                         const QString &text)
{
    // A null image leaves data empty, so the attribute is removed.
    std::optional<QString> data;
    if (!image.isNull())
        data = encodePictureData(image);
    return doc.changeAttributes({{e, attribute, data}}, text);
}

bool setPicture(DesignerDocument &doc, const ReportElement &picture, const QImage &image)
{
    // Only picture objects are accepted; the undo text depends on whether the image is loaded or
    // cleared.
    return picture.kind() == ReportElementKind::Picture
           && storePicture(doc, picture, QStringLiteral("Picture.PropData"), image,
                           image.isNull() ? QStringLiteral("清除图片") : QStringLiteral("载入图片"));
}

// ---- page setup

const QList<PaperPreset> &paperPresets()
{
    // Name, width and height in mm, and the code that setPageSetup writes as PaperSize when a
    // sheet matches.
    static const QList<PaperPreset> presets = {
        {QStringLiteral("A4"), 210, 297, 9},
        {QStringLiteral("A5"), 148, 210, 11},
        {QStringLiteral("B5"), 182, 257, 13},
        {QStringLiteral("230 × 127 mm"), 230, 127, 256},
    };
    return presets;
}

PageSetup pageSetup(const ReportElement &page)
{
    PageSetup s;
    const QSizeF size = page.paperSizeMm();
    s.landscape = page.landscape();
    s.widthMm = size.width();
    s.heightMm = size.height();
    s.leftMm = page.leftMarginMm();
    s.topMm = page.topMarginMm();
    s.rightMm = page.rightMarginMm();
    s.bottomMm = page.bottomMarginMm();
    return s;
}

bool setPageSetup(DesignerDocument &doc, const ReportElement &page, const PageSetup &s)
{
    // Sizes must lie in [1, MaxPaperMm] and margins in [0, MaxPaperMm], and left plus right must
    // be less than the longer side. For example, 10 + 10 on a 210 by 297 sheet passes.
    const auto sizeOk = [](double mm) { return std::isfinite(mm) && mm >= 1 && mm <= ReportLimits::MaxPaperMm; };
    const auto marginOk = [](double mm) { return std::isfinite(mm) && mm >= 0 && mm <= ReportLimits::MaxPaperMm; };
    if (page.kind() != ReportElementKind::Page || !sizeOk(s.widthMm) || !sizeOk(s.heightMm) || !marginOk(s.leftMm)
        || !marginOk(s.topMm) || !marginOk(s.rightMm) || !marginOk(s.bottomMm)
        || s.leftMm + s.rightMm >= std::max(s.widthMm, s.heightMm))
        return false;
    double w = s.widthMm;
    double h = s.heightMm;
    // Stored as printed: a landscape sheet is wider than high.
    if (s.landscape && w < h)
        std::swap(w, h);
    // Stays 256 unless the sheet matches a preset in either orientation: 297 by 210 matches A4 and
    // gives 9.
    int code = 256;
    for (const PaperPreset &p : paperPresets())
        if (qFuzzyCompare(std::min(w, h), std::min(p.widthMm, p.heightMm))
            && qFuzzyCompare(std::max(w, h), std::max(p.widthMm, p.heightMm)))
            code = p.paperSize;
    auto set = [&](const char *name, const QString &value) {
        return DesignerAttributeChange{page, QString::fromLatin1(name), value};
    };
    // All eight attributes are offered. Those already holding the same text are dropped, and false
    // comes back when none differ.
    return doc.changeAttributes({set("PaperWidth", mmNumber(w)), set("PaperHeight", mmNumber(h)),
                                 set("PaperSize", QString::number(code)),
                                 set("Orientation", s.landscape ? QStringLiteral("poLandscape") : QStringLiteral("poPortrait")),
                                 set("LeftMargin", mmNumber(s.leftMm)), set("TopMargin", mmNumber(s.topMm)),
                                 set("RightMargin", mmNumber(s.rightMm)), set("BottomMargin", mmNumber(s.bottomMm))},
                                QStringLiteral("页面设置"));
}

bool setBackPicture(DesignerDocument &doc, const ReportElement &page, const QImage &image)
{
    // Only report pages take a background picture; a null image removes it.
    return page.kind() == ReportElementKind::Page
           && storePicture(doc, page, QStringLiteral("BackPicture.PropData"), image, QStringLiteral("背景图片"));
}

ReportElement addPage(DesignerDocument &doc)
{
    const ReportElement current = doc.page();
    // Copies the current page's layout and font attributes, only those it actually has, so the new
    // page matches it.
    QList<std::pair<QString, QString>> attrs = {{DesignerAttribute::Name, doc.freeName(QStringLiteral("Page"))}};
    static const char *const copied[] = {"Orientation", "PaperWidth", "PaperHeight", "PaperSize", "LeftMargin",
                                         "RightMargin", "TopMargin", "BottomMargin", "Font.Charset", "Font.Color",
                                         "Font.Height", "Font.Name", "Font.Style"};
    for (const char *name : copied) {
        const QString n = QString::fromLatin1(name);
        if (current.node() && current.node()->hasAttribute(n))
            attrs.append({n, current.attribute(n)});
    }
    const ReportElement page = doc.insertElement(doc.reportTemplate().report(),
                                                 element(QStringLiteral("TfrxReportPage"), attrs),
                                                 QStringLiteral("添加页"));
    // Shows the last report page; the new page is appended after the report's last child element.
    doc.setPageIndex(int(doc.pages().size()) - 1);
    return page;
}

bool removePage(DesignerDocument &doc, const ReportElement &page)
{
    // The last remaining report page cannot be removed.
    if (page.kind() != ReportElementKind::Page || doc.pages().size() <= 1)
        return false;
    return doc.removeElements({page}, QStringLiteral("删除页"));
}

} // namespace DesignerEdits

// ---- preview data

QList<ReportRow> DesignerPreviewData::rows(const QString &dataset)
{
    // Without a data source, the preview gets no rows, no variables and no callbacks.
    return m_data ? m_data->rows(dataset) : QList<ReportRow>();
}

void DesignerPreviewData::masterRecord(const QString &dataset, int index, const ReportRow &row)
{
    if (m_data)
        m_data->masterRecord(dataset, index, row);
}

std::optional<QString> DesignerPreviewData::variable(const QString &name)
{
    return m_data ? m_data->variable(name) : std::nullopt;
}

void DesignerPreviewData::beforeObjectPrint(ReportObjectPrint &object, ReportBandSwitches &bands)
{
    if (m_data)
        m_data->beforeObjectPrint(object, bands);
}
