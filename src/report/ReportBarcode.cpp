/*
 * Translates the barcode kinds a template names into libzint symbologies and draws them as vector
 * rectangles. kinds() is the one table; kindOf() finds a kind by any spelling, ignoring case and
 * surrounding blanks; input() shapes the data and input mode for libzint; encodeBarcode() runs the
 * encoder and keeps only the foreground bars. The designer's list, the samples and the warning for
 * unprintable barcode objects are all read from that same table.
 */
#include "report/ReportBarcode.h"

#include "report/ReportTemplate.h"

#include <QHash>

#include <zint.h>

#include <memory>

namespace {

// How a kind is handed to libzint.
enum class Input {
    Text,     // the data as it is
    UpcE0,    // UPC-E of number system 0: six digits get their leading 0
    UpcE1,    // number system 1: six digits get a leading 1
    Gs1,      // GS1 application identifiers in [] or ()
};

// One row of the table: symbology is the libzint constant, twoDimensional is copied into every
// symbol encoded with the row, and sample is the data the designer shows.
struct Kind
{
    QString name;  // the template file's spelling
    QString label; // what a designer shows
    int symbology;
    bool twoDimensional = false;
    Input input = Input::Text;
    QString sample = QStringLiteral("12345678");
};

// Every kind the format's barcode object names, in the order a designer offers them. Code 128's
// subsets are chosen by libzint; a reader sees Code 128 whichever it uses.
const QList<Kind> &kinds()
{
    // Rows name only the fields that differ from the defaults; the list is built on the first call
    // and never changes, so kindOf can keep pointers into it.
    static const QList<Kind> all = {
        {QStringLiteral("bcCode128"), QStringLiteral("Code 128"), BARCODE_CODE128},
        {QStringLiteral("bcCode128A"), QStringLiteral("Code 128 A"), BARCODE_CODE128},
        {QStringLiteral("bcCode128B"), QStringLiteral("Code 128 B"), BARCODE_CODE128B},
        {QStringLiteral("bcCode128C"), QStringLiteral("Code 128 C"), BARCODE_CODE128},
        {QStringLiteral("bcCode39"), QStringLiteral("Code 39"), BARCODE_CODE39},
        {QStringLiteral("bcCode39Extended"), QStringLiteral("Code 39 扩展"), BARCODE_EXCODE39},
        {QStringLiteral("bcCode93"), QStringLiteral("Code 93"), BARCODE_CODE93},
        // libzint's Code 93 takes all of ASCII, through the extended shifts.
        {QStringLiteral("bcCode93Extended"), QStringLiteral("Code 93 扩展"), BARCODE_CODE93},
        {QStringLiteral("bcCodeEAN13"), QStringLiteral("EAN-13"), BARCODE_EANX, false, Input::Text,
         QStringLiteral("690123456789")},
        {QStringLiteral("bcCodeEAN8"), QStringLiteral("EAN-8"), BARCODE_EANX, false, Input::Text,
         QStringLiteral("1234567")},
        {QStringLiteral("bcCodeUPC_A"), QStringLiteral("UPC-A"), BARCODE_UPCA, false, Input::Text,
         QStringLiteral("01234567890")},
        {QStringLiteral("bcCodeUPC_E0"), QStringLiteral("UPC-E0"), BARCODE_UPCE, false, Input::UpcE0,
         QStringLiteral("123456")},
        {QStringLiteral("bcCodeUPC_E1"), QStringLiteral("UPC-E1"), BARCODE_UPCE, false, Input::UpcE1,
         QStringLiteral("123456")},
        // Two and five digits make the add-on symbol alone.
        {QStringLiteral("bcCodeUPC_Supp2"), QStringLiteral("UPC 附加码 2 位"), BARCODE_EANX, false, Input::Text,
         QStringLiteral("12")},
        {QStringLiteral("bcCodeUPC_Supp5"), QStringLiteral("UPC 附加码 5 位"), BARCODE_EANX, false, Input::Text,
         QStringLiteral("12345")},
        {QStringLiteral("bcCodeEAN128"), QStringLiteral("EAN-128"), BARCODE_GS1_128, false, Input::Gs1,
         QStringLiteral("(01)06901234567892")},
        {QStringLiteral("bcCodeEAN128A"), QStringLiteral("EAN-128 A"), BARCODE_GS1_128, false, Input::Gs1,
         QStringLiteral("(01)06901234567892")},
        {QStringLiteral("bcCodeEAN128B"), QStringLiteral("EAN-128 B"), BARCODE_GS1_128, false, Input::Gs1,
         QStringLiteral("(01)06901234567892")},
        {QStringLiteral("bcCodeEAN128C"), QStringLiteral("EAN-128 C"), BARCODE_GS1_128, false, Input::Gs1,
         QStringLiteral("(01)06901234567892")},
        {QStringLiteral("bcCode_2_5_interleaved"), QStringLiteral("交叉25码"), BARCODE_C25INTER},
        {QStringLiteral("bcCode_2_5_industrial"), QStringLiteral("工业25码"), BARCODE_C25IND},
        {QStringLiteral("bcCode_2_5_matrix"), QStringLiteral("矩阵25码"), BARCODE_C25STANDARD},
        {QStringLiteral("bcCodeCodabar"), QStringLiteral("Codabar"), BARCODE_CODABAR, false, Input::Text,
         QStringLiteral("A12345678B")},
        {QStringLiteral("bcCodeMSI"), QStringLiteral("MSI"), BARCODE_MSI_PLESSEY},
        {QStringLiteral("bcCodePostNet"), QStringLiteral("PostNet"), BARCODE_POSTNET},
        {QStringLiteral("bcCodeQR"), QStringLiteral("QR 码"), BARCODE_QRCODE, true},
        {QStringLiteral("bcCodePDF417"), QStringLiteral("PDF417"), BARCODE_PDF417, true},
        {QStringLiteral("bcCodeDataMatrix"), QStringLiteral("Data Matrix"), BARCODE_DATAMATRIX, true},
    };
    return all;
}

// A kind by any of its spellings; nullptr for a name the engine cannot draw.
const Kind *kindOf(const QString &barType)
{
    // Keys are lowercased names, so "BCCODEQR" and "bcCodeQR" find the same row; the map is built
    // once, after kinds().
    static const QHash<QString, const Kind *> byName = [] {
        QHash<QString, const Kind *> map;
        for (const Kind &k : kinds())
            map.insert(k.name.toLower(), &k);
        // Spellings earlier versions of this program wrote for the 2 of 5 kinds.
        const std::pair<const char *, const char *> older[] = {
            {"bccode2_5_interleaved", "bccode_2_5_interleaved"},
            {"bccode2_5_industrial", "bccode_2_5_industrial"},
            {"bccode2_5_matrix", "bccode_2_5_matrix"},
        };
        // Each alias points at the row of its current spelling, so barcodeTypeName gives the
        // current spelling for an old file.
        for (const auto &[alias, name] : older)
            map.insert(QString::fromLatin1(alias), map.value(QString::fromLatin1(name)));
        return map;
    }();
    // The query is trimmed and lowercased the same way as the keys; an unknown name gives nullptr.
    return byName.value(barType.trimmed().toLower(), nullptr);
}

QByteArray input(const Kind &kind, const QString &data, int *mode)
{
    *mode = UNICODE_MODE;
    // Only the length is checked: for UPC-E0 "123456" becomes "0123456" and for UPC-E1 "1123456",
    // while seven or eight characters go through unchanged for libzint to judge.
    const bool sixDigits = data.size() == 6;
    switch (kind.input) {
    case Input::UpcE0:
        return ((sixDigits ? QStringLiteral("0") : QString()) + data).toUtf8();
    case Input::UpcE1:
        return ((sixDigits ? QStringLiteral("1") : QString()) + data).toUtf8();
    case Input::Gs1:
        *mode = GS1_MODE | (data.startsWith(QLatin1Char('(')) ? GS1PARENS_MODE : 0);
        return data.toUtf8();
    case Input::Text:
        break;
    }
    // Text kinds send the data as UTF-8 under UNICODE_MODE.
    return data.toUtf8();
}

// Lets unique_ptr release the symbol with libzint's own delete on every return.
struct SymbolDeleter
{
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};

} // namespace

int barcodeSymbology(const QString &barType)
{
    // 0 stands for a kind this table cannot draw.
    const Kind *kind = kindOf(barType);
    return kind ? kind->symbology : 0;
}

QString barcodeTypeName(const QString &barType)
{
    const Kind *kind = kindOf(barType);
    // Gives the table's spelling, not the one asked for.
    return kind ? kind->name : QString();
}

ReportBarcodeSymbol encodeBarcode(const QString &barType, const QString &data)
{
    ReportBarcodeSymbol out;
    const Kind *kind = kindOf(barType);
    // The checks run in order: unknown kind, empty data, then allocation.
    if (!kind) {
        out.error = QStringLiteral("无法打印的条码类型：") + barType;
        return out;
    }
    if (data.isEmpty()) {
        out.error = QStringLiteral("条码没有内容");
        return out;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        out.error = QStringLiteral("内存不足");
        return out;
    }
    symbol->symbology = kind->symbology;
    symbol->show_hrt = 0; // the painter writes the text itself, in the template's font
    // input() writes the mode straight into symbol->input_mode.
    const QByteArray bytes = input(*kind, data, &symbol->input_mode);
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()),
                                   int(bytes.size()));
    // Results below ZINT_ERROR are warnings and still give a symbol; from ZINT_ERROR up, libzint's
    // own error text is returned.
    if (rc >= ZINT_ERROR) {
        out.error = QString::fromUtf8(symbol->errtxt);
        return out;
    }
    // Rendering uses rotation 0; a vector step that fails or leaves no vector also reports
    // libzint's text.
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector) {
        out.error = QString::fromUtf8(symbol->errtxt);
        return out;
    }
    // Size and bar rectangles keep libzint's vector units.
    out.size = QSizeF(symbol->vector->width, symbol->vector->height);
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7) // foreground or black
            out.bars.append(QRectF(r->x, r->y, r->width, r->height));
    out.twoDimensional = kind->twoDimensional;
    // ok needs at least one bar and a positive width and height, so an encode that drew nothing
    // still ends as an error.
    out.ok = !out.bars.isEmpty() && out.size.width() > 0 && out.size.height() > 0;
    if (!out.ok)
        out.error = QStringLiteral("条码无法生成");
    return out;
}

const QList<std::pair<QString, QString>> &barcodeTypes()
{
    // Built once from kinds(), in its order and without the older aliases.
    static const QList<std::pair<QString, QString>> types = [] {
        QList<std::pair<QString, QString>> out;
        for (const Kind &k : kinds())
            out.append({k.name, k.label});
        return out;
    }();
    return types;
}

QString barcodeSample(const QString &barType)
{
    const Kind *kind = kindOf(barType);
    // An unknown kind gets the same default sample as a row that names none.
    return kind ? kind->sample : QStringLiteral("12345678");
}

QString barcodeTypesWarning(const ReportTemplate &tpl)
{
    QStringList named;
    for (const ReportElement &e : tpl.allObjects()) {
        if (e.kind() != ReportElementKind::Barcode)
            continue;
        // An object without BarType counts as Code 128, which is in the table, so only objects
        // naming another kind can be listed.
        const QString type = e.attribute(QStringLiteral("BarType"), QStringLiteral("bcCode128"));
        if (!kindOf(type))
            named << e.name() + QStringLiteral("（") + type + QStringLiteral("）");
    }
    if (named.isEmpty())
        return {};
    // At most ten objects are named, and the count after them is the total. Example: 12
    // unprintable objects list the first 10, then " 等 12 个".
    constexpr int shown = 10;
    QString list = named.mid(0, shown).join(QStringLiteral("、"));
    if (named.size() > shown)
        list += QStringLiteral(" 等 %1 个").arg(named.size());
    // An empty result means every barcode object's kind can be printed.
    return QStringLiteral("以下条码的类型无法打印，未打印条码：") + list;
}
