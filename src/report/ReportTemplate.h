#pragma once

#include "report/ReportNode.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>

// Report templates (.fr3 files): one TfrxReport root holding a TfrxDataPage and one or more
// TfrxReportPage elements; bands are children of a page, objects children of a band or of the page.
// Properties are attributes with dotted names ("Font.Name"); numbers use "." or, as designers under
// comma-decimal locales write them, "," as decimal point.
// Geometry of bands and objects is in report units of 1/96 inch; paper size and margins in mm.

// Report units per millimetre (96 units per inch).
constexpr double ReportUnitsPerMm = 3.77953;

// Templates come from other sellers, the maker's server and hand edits, so what one may ask of the
// engine is bounded; a template beyond these limits is refused with the object named.
namespace ReportLimits {
constexpr double MaxPaperMm = 2000;           // paper width and height
constexpr double MaxCoordinate = 100000;      // positions, sizes and gaps, in report units (26 m)
constexpr double MaxFontHeight = 1000;        // Font.Height and Font.Size
constexpr double MaxFrameWidth = 1000;
constexpr int MaxRowCount = 1000;             // RowCount of a data band without a dataset
constexpr qsizetype MaxTextLength = 16384;    // characters of one printed text (pages of it); the rest is cut
constexpr int MaxPages = 20000;               // pages of one prepared report
constexpr qsizetype MaxItems = 2000000;       // objects laid out for one prepared report, each time its band is
constexpr qsizetype MaxTotalText = 33554432;  // characters of all placed texts of one prepared report
constexpr int MaxSubreportDepth = 8;          // subreports inside subreports
constexpr qsizetype MaxBands = 1000000;       // bands and subreports laid out for one prepared report
} // namespace ReportLimits

// Reads a number as template files write it: optional sign, digits with an optional decimal part
// after "." or "," and an optional exponent ("-13", "75.5906", "718,1107", "1E-5"). Anything else
// ("1.000,5", "0x10", "inf", "1e", "") and values that are not finite fail.
bool parseReportNumber(const QString &text, double *value);
// A floating-point value as an int within [lo, hi]; NaN gives lo. Never overflows.
int boundedInt(double value, int lo, int hi);

enum class ReportElementKind {
    Null,
    Report,    // TfrxReport
    DataPage,  // TfrxDataPage
    Page,      // TfrxReportPage
    Band,      // any band class, see ReportBandType
    Text,      // TfrxMemoView and TfrxSysMemoView
    Picture,   // TfrxPictureView
    Line,      // TfrxLineView
    Shape,     // TfrxShapeView
    Barcode,   // TfrxBarCodeView
    Other,     // anything else: kept, written back, not printed
};

enum class ReportBandType {
    None,
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    Header,
    Footer,
    MasterData,
    DetailData,
    SubdetailData,
    Child,
    GroupHeader,  // Condition: the expression whose value change starts a new group
    GroupFooter,
    ColumnHeader, // at the top of every page's body, below the page header
    ColumnFooter, // at the bottom of every page's body, above the page footer
    Other,        // overlay bands: kept but not laid out
};

// How deep a data band nests: master 1, detail 2, subdetail 3; other bands 0.
int dataBandLevel(ReportBandType type);

// A typed view on one element of a template. It holds a pointer into the template's node tree, so it
// is valid as long as the template it came from lives and the element is not removed. A default
// constructed view is null; reading a null view gives defaults and writing to it does nothing.
class ReportElement
{
public:
    ReportElement() = default;
    explicit ReportElement(ReportNode *node) : m_node(node) {}

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }
    ReportNode *node() const { return m_node; }
    bool operator==(const ReportElement &o) const { return m_node == o.m_node; }

    QString className() const;
    ReportElementKind kind() const;
    ReportBandType bandType() const;
    bool isBand() const { return kind() == ReportElementKind::Band; }
    bool isObject() const; // text, picture, line, shape, barcode or other component below a page
    QString name() const;
    ReportElement parent() const;
    QList<ReportElement> children() const; // element children in file order

    // Raw attribute access for everything the typed accessors do not cover.
    QString attribute(const QString &name, const QString &fallback = {}) const;
    void setAttribute(const QString &name, const QString &value);
    // The attribute as a number (see parseReportNumber), or fallback when it is missing or is not one.
    double number(const QString &name, double fallback = 0) const;
    // As number(), converted to an int within [lo, hi].
    int integer(const QString &name, int fallback, int lo, int hi) const;
    // Non-finite values are not stored: a template never holds a number it cannot read back.
    void setNumber(const QString &name, double value);
    bool flag(const QString &name, bool fallback) const; // "True"/"False"
    void setFlag(const QString &name, bool value);

    // Geometry in report units (objects relative to their band or page; a band's Top orders the bands).
    double left() const { return number(QStringLiteral("Left")); }
    double top() const { return number(QStringLiteral("Top")); }
    double width() const { return number(QStringLiteral("Width")); }
    double height() const { return number(QStringLiteral("Height")); }
    QRectF rect() const { return {left(), top(), width(), height()}; }
    void setLeft(double v) { setNumber(QStringLiteral("Left"), v); }
    void setTop(double v) { setNumber(QStringLiteral("Top"), v); }
    void setWidth(double v) { setNumber(QStringLiteral("Width"), v); }
    void setHeight(double v) { setNumber(QStringLiteral("Height"), v); }
    void setRect(const QRectF &r);
    void moveBy(double dx, double dy);

    bool visible() const { return flag(QStringLiteral("Visible"), true); }
    void setVisible(bool v) { setFlag(QStringLiteral("Visible"), v); }

    // Text objects: the text as stored (expressions in square brackets, lines joined by CR LF).
    QString text() const;
    void setText(const QString &text);
    // The attribute that holds the text: "Text", or "Memo.Text" in files of older writers that
    // store no Text, so that an edit is written back where the text was read.
    QString textAttribute() const;
    // Stores the text and switches expression evaluation off, so it prints exactly as typed.
    void setLiteralText(const QString &text);
    bool allowExpressions() const { return flag(QStringLiteral("AllowExpressions"), true); }

    // Text objects: font with the Windows font names substituted (see substituteFontFamily).
    QFont font() const;
    QColor fontColor() const;
    // A font attribute ("Font.Name", "Font.Height", "Font.Style" ...) as it applies here. An element
    // that does not store it takes its parent's (band, then page), as does one marked
    // ParentFont="True"; what none of them stores is the report's default font, Arial 10 pt.
    QString fontAttribute(const QString &name) const;
    // The element whose stored font attribute of one of these names applies here (the nearest one
    // going up from this element, as fontAttribute goes), or null when the default applies.
    ReportElement fontSource(std::initializer_list<QString> names) const;
    // The font size in points, from Font.Size or, failing that, Font.Height, as fontSource finds them.
    double fontPoints() const;
    // Font.Style as fontAttribute finds it: 1 bold, 2 italic, 4 underline, 8 strike-out.
    int fontStyle() const;

    // Pictures: the picture data (an image decoded from "Picture.PropData"), or a null image.
    QImage picture() const;
    void setPicture(const QImage &image); // a null image clears the picture

    // Bands.
    QString dataSetName() const { return attribute(QStringLiteral("DataSetName")); }
    QString childBandName() const { return attribute(QStringLiteral("Child")); }
    bool startNewPage() const { return flag(QStringLiteral("StartNewPage"), false); }
    bool stretched() const { return flag(QStringLiteral("Stretched"), false); }

    // Report pages: paper size as printed (width and height follow the orientation), margins in mm.
    QSizeF paperSizeMm() const;
    bool landscape() const;
    double leftMarginMm() const { return number(QStringLiteral("LeftMargin"), 10); }
    double topMarginMm() const { return number(QStringLiteral("TopMargin"), 10); }
    double rightMarginMm() const { return number(QStringLiteral("RightMargin"), 10); }
    double bottomMarginMm() const { return number(QStringLiteral("BottomMargin"), 10); }
    QImage backPicture() const;
    void setBackPicture(const QImage &image);
    bool backPicturePrintable() const { return flag(QStringLiteral("BackPicturePrintable"), true); }

    // Every element below this one (depth first, this one excluded).
    QList<ReportElement> descendants() const;

private:
    ReportNode *m_node = nullptr;
};

class ReportTemplate
{
public:
    static constexpr qint64 MaxFileSize = ReportXml::DefaultMaxBytes;

    ReportTemplate();
    ReportTemplate(const ReportTemplate &other);
    ReportTemplate &operator=(const ReportTemplate &other);
    ReportTemplate(ReportTemplate &&) noexcept;
    ReportTemplate &operator=(ReportTemplate &&) noexcept;
    ~ReportTemplate();

    // A new template as the designer starts it: A4 portrait, 10 mm margins, 宋体 10 pt.
    static ReportTemplate createDefault();

    // Loading replaces the whole template; on failure the template is left empty and error says why.
    // A file that does not pass check() does not load, nor does an inherited template (its parent
    // is named in the error).
    bool load(const QString &path, QString *error = nullptr);
    bool loadFromData(const QByteArray &data, QString *error = nullptr);
    // Saves through a temporary file, so a failed save leaves the old file whole. A template whose
    // file would not load again (check() fails, characters XML cannot carry, larger than
    // MaxFileSize) is not saved.
    bool save(const QString &path, QString *error = nullptr) const;
    // The file's bytes; empty with error set when the tree cannot be written as XML.
    QByteArray toData(QString *error = nullptr) const;

    // Whether the engine can print the template: every geometry, font, frame and paper attribute it
    // reads is a number in range (see ReportLimits), no chain of child bands loops, no visible data
    // band has a height of 0 (its rows would pile up on one spot) unless it drives detail bands
    // (which move its rows apart) or is empty (isEmptyDataBand), RowCount stays within its limit.
    // error names the object and attribute.
    bool check(QString *error = nullptr) const;

    bool isNull() const;
    void clear();
    // What the last load read in a way the file did not declare (stray bytes in a UTF-8 file).
    const QStringList &loadWarnings() const { return m_loadWarnings; }
    ReportElement report() const; // the TfrxReport root
    ReportElement dataPage() const;
    QList<ReportElement> reportPages() const;
    // Report page 1: the first page after the data page.
    ReportElement firstReportPage() const;

    // Any band or object of any report page, by its Name (case-sensitive, first match).
    ReportElement findObject(const QString &name) const;
    ReportElement findBand(const QString &name) const;
    // Every band and object of every report page, in file order.
    QList<ReportElement> allObjects() const;

    // The background picture of report page 1 (null image when there is none).
    QImage backPicture() const;

    // Moves every text object of report page 1 (in its bands or directly on it) by whole report
    // units; pictures, lines and other objects stay.
    void moveTextObjects(int dxUnits, int dyUnits);
    // Millimetres to whole report units, rounding towards plus infinity: 2 mm -> 8, -2 mm -> -7.
    static int mmToUnitsCeil(double mm);

    // The template's own datasets list: component name -> user name (the name expressions use).
    QList<std::pair<QString, QString>> datasetNames() const;

    ReportNode *document() const { return m_document.get(); }

private:
    static bool checkRoot(const ReportNode &document, QString *error);

    std::unique_ptr<ReportNode> m_document;
    QStringList m_loadWarnings;
};

// 宋体/SimSun and similar serif names -> "Noto Serif CJK SC"; 黑体/SimHei/微软雅黑 and the other
// sans names -> "Noto Sans CJK SC" (their line heights and widths come from namedFontMetrics);
// Arial, Arial Narrow, Times New Roman and Courier New -> the metric-compatible Liberation fonts,
// Calibri -> Carlito and Cambria -> Caladea, their metric twins; any other name is returned unchanged.
QString substituteFontFamily(const QString &family);
// Whether a font named in a template prints in itself or in a stand-in with its metrics: one of
// the names substituteFontFamily maps, or a font installed here. Any other name is drawn in
// whatever font the system picks, with other widths, so the layout may differ from the design.
bool fontHasStandIn(const QString &family);

// A data band of height 0 that holds no object and names no child band prints nothing for any of
// its rows: it loads, and unless detail bands under it need its records it walks no rows.
bool isEmptyDataBand(const ReportElement &band);

// Picture data as stored in templates: hexadecimal text of the picture's property stream (the
// "Data" wrapper, then a length-prefixed class name such as "\x09TPngImage" and, for some classes,
// a length word), or of the stream without the wrapper; the image format is told by its magic
// bytes (PNG, JPEG, BMP, GIF). Written with the wrapper, as PNG.
QImage decodePictureData(const QString &hex);
QString encodePictureData(const QImage &image);
// The same for raw bytes (a picture from a database field may also be a bare image file).
QImage decodePictureBytes(const QByteArray &bytes);
// Whether the data holds an image of a known format, by its first bytes (without decoding it).
bool pictureDataLooksReadable(const QString &hex);

// Windows TColor (0x00BBGGRR; clNone and the system colours map to an invalid or a fixed colour).
QColor colorFromTColor(const QString &value, const QColor &fallback);
