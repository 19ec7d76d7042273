#pragma once

#include "report/ReportDataProvider.h"
#include "report/designer/DesignerContext.h"
#include "report/designer/DesignerDocument.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

#include <optional>

// The template designer's content edits beyond geometry: objects, texts and their style, bands,
// pictures and page setup. Each edit is one undoable step of the document (a macro where it
// touches several elements) and writes attributes in the forms the report engine reads.
namespace DesignerEdits {

enum class ObjectKind { Text, Picture, Line, Barcode };

// Inserts an object with its top-left corner at paperPos (paper units) on the page on show: into
// the band under the point, else onto the page. Names follow "Memo1", "Picture1", "Line1",
// "BarCode1" (next free number); a new text takes the page's font; a new barcode is Code 128,
// 50 x 15 mm, with its data written under the bars, and no data yet. Returns the new object,
// selected.
ReportElement insertObject(DesignerDocument &doc, ObjectKind kind, const QPointF &paperPos);

// What picking a field, a variable or a built-in inserts: [买家."姓名"], [清单列表], [Date].
QString fieldExpression(const QString &dataset, const QString &field);
QString variableExpression(const QString &name);
// The built-in names the field picker offers besides datasets and variables.
QStringList builtIns();

// A picked expression as a barcode's Expression takes it: [买家."订单号"] -> <买家."订单号">.
QString barcodeExpression(const QString &pickedExpression);

// What a barcode prints; only the fields set are written.
struct BarcodeSettings
{
    std::optional<QString> expression; // the data; empty removes it
    std::optional<QString> barType;    // bcCode128, ... (barcodeTypes())
    std::optional<bool> showText;      // the data written under the bars
};
// Sets a barcode's data, symbology and text in one undoable step, with the datasets the data
// refers to added to the Datasets list. False when nothing changes.
bool setBarcode(DesignerDocument &doc, const DesignerContext &context, const ReportElement &barcode,
                const BarcodeSettings &settings);

// The component name a dataset goes by in the template's Datasets list ("买家" -> "pbuyer").
QString datasetComponent(const QString &dataset);

// Adds each of the context's datasets the text refers to and the template's Datasets list lacks
// (as an undoable step); the other items stay as they are. Returns whether anything was added.
bool addMissingDatasets(DesignerDocument &doc, const DesignerContext &context, const QString &text);

// The editor's text (lines joined by "\n") stored with CR LF, as the engine reads it; with the
// datasets it refers to added to the Datasets list; one undoable step.
bool setText(DesignerDocument &doc, const DesignerContext &context, const ReportElement &object,
             const QString &editorText);
// The stored text as the editor shows it (line breaks as "\n").
QString editorText(const ReportElement &object);

// Font.Height for a size in points at 96 dpi: -round(pt * 96 / 72).
int fontHeight(double points);
// Points for a stored font (Font.Size, else Font.Height), 10 when neither is readable.
double fontPoints(const ReportElement &object);

// Windows TColor (0x00BBGGRR) text for a colour; an invalid colour is clNone ("536870911").
QString tColor(const QColor &color);

// Font.Style bits.
enum FontStyleBit { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };
// Frame.Typ bits.
enum FrameLine { FrameLeft = 1, FrameRight = 2, FrameTop = 4, FrameBottom = 8 };

// Style of text objects; only the fields set are written.
struct TextStyle
{
    std::optional<QString> family;
    std::optional<double> points;
    std::optional<int> fontStyle; // FontStyleBit
    std::optional<QColor> color;
    std::optional<QString> hAlign; // haLeft, haCenter, haRight, haBlock
    std::optional<QString> vAlign; // vaTop, vaCenter, vaBottom
    std::optional<bool> wordWrap;
    std::optional<int> frameLines; // FrameLine
    std::optional<double> frameWidth;
    std::optional<QColor> fill; // invalid: no fill
};
// The attribute changes a style makes on one object (nothing for fields already as asked).
QList<DesignerAttributeChange> styleChanges(const ReportElement &object, const TextStyle &style);
bool setTextStyle(DesignerDocument &doc, const QList<ReportElement> &objects, const TextStyle &style);

// A True/False attribute (Visible, StartNewPage, Stretched, KeepAspectRatio, ...) on each element.
bool setFlag(DesignerDocument &doc, const QList<ReportElement> &elements, const QString &name, bool value);

// ---- bands

// Adds a band of type below the last band of the page on show, as wide as the printable area.
// Data bands take dataset (a context dataset, added to the Datasets list when missing); a child
// band is named by parent's Child. Returns the new band, or null for a type the designer does not
// add or a child band without a parent band.
ReportElement addBand(DesignerDocument &doc, const DesignerContext &context, ReportBandType type,
                      const QString &dataset = {}, const ReportElement &parent = {});
// Removes bands (with their objects) and objects; a band that named a removed child band no
// longer does.
bool removeElements(DesignerDocument &doc, const QList<ReportElement> &elements);

// ---- pictures

constexpr qint64 MaxPictureBytes = 10 * 1024 * 1024;
// Reads a PNG, JPEG, BMP or GIF file of at most MaxPictureBytes; anything else fails with why.
bool loadPictureFile(const QString &path, QImage *image, QString *error);
// Stores the picture in a picture object (a null image clears it).
bool setPicture(DesignerDocument &doc, const ReportElement &picture, const QImage &image);

// ---- page setup

struct PaperPreset
{
    QString name;
    double widthMm;
    double heightMm;
    int paperSize; // Windows paper code; 256 is a custom size
};
// A4, A5, B5 and 230 × 127 mm.
const QList<PaperPreset> &paperPresets();

struct PageSetup
{
    double widthMm = 210; // as on the portrait sheet for standard papers, or as typed
    double heightMm = 297;
    bool landscape = false;
    double leftMm = 10;
    double topMm = 10;
    double rightMm = 10;
    double bottomMm = 10;
};
PageSetup pageSetup(const ReportElement &page);
// Writes paper size (PaperWidth/PaperHeight as printed, PaperSize), Orientation and margins.
// Sizes outside 1..2000 mm and negative margins are refused (false, nothing changed).
bool setPageSetup(DesignerDocument &doc, const ReportElement &page, const PageSetup &setup);
bool setBackPicture(DesignerDocument &doc, const ReportElement &page, const QImage &image);
// Adds a report page after the others, with the paper, margins and font of the page on show, and
// shows it.
ReportElement addPage(DesignerDocument &doc);
// Removes a report page with everything on it; never the last one.
bool removePage(DesignerDocument &doc, const ReportElement &page);

} // namespace DesignerEdits

// The designer's preview data: the context's provider, except that a print from the preview
// is not reported to it. A template being edited prints as a trial; it must not mark orders as
// printed.
class DesignerPreviewData final : public ReportDataProvider
{
public:
    explicit DesignerPreviewData(std::unique_ptr<ReportDataProvider> data) : m_data(std::move(data)) {}

    QList<ReportRow> rows(const QString &dataset) override;
    void masterRecord(const QString &dataset, int index, const ReportRow &row) override;
    std::optional<QString> variable(const QString &name) override;
    void beforeObjectPrint(ReportObjectPrint &object, ReportBandSwitches &bands) override;
    void reportPrinted() override {}

private:
    std::unique_ptr<ReportDataProvider> m_data;
};
