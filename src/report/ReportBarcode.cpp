#include "report/ReportBarcode.h"

#include <QHash>

#include <zint.h>

#include <memory>

namespace {

struct Symbology
{
    int id;
    bool twoDimensional;
};

Symbology symbologyFor(const QString &barType)
{
    static const QHash<QString, Symbology> map = {
        {QStringLiteral("bccode128"), {BARCODE_CODE128, false}},
        {QStringLiteral("bccode128a"), {BARCODE_CODE128, false}},
        {QStringLiteral("bccode128b"), {BARCODE_CODE128B, false}},
        {QStringLiteral("bccode128c"), {BARCODE_CODE128, false}},
        {QStringLiteral("bccode39"), {BARCODE_CODE39, false}},
        {QStringLiteral("bccode39extended"), {BARCODE_EXCODE39, false}},
        {QStringLiteral("bccode93"), {BARCODE_CODE93, false}},
        {QStringLiteral("bccode93extended"), {BARCODE_CODE93, false}},
        {QStringLiteral("bccodeean13"), {BARCODE_EANX, false}},
        {QStringLiteral("bccodeean8"), {BARCODE_EANX, false}},
        {QStringLiteral("bccodeupc_a"), {BARCODE_UPCA, false}},
        {QStringLiteral("bccodeupc_e0"), {BARCODE_UPCE, false}},
        {QStringLiteral("bccodeupc_e1"), {BARCODE_UPCE, false}},
        {QStringLiteral("bccode2_5_interleaved"), {BARCODE_C25INTER, false}},
        {QStringLiteral("bccode2_5_industrial"), {BARCODE_C25IND, false}},
        {QStringLiteral("bccode2_5_matrix"), {BARCODE_C25STANDARD, false}},
        {QStringLiteral("bccodecodabar"), {BARCODE_CODABAR, false}},
        {QStringLiteral("bccodemsi"), {BARCODE_MSI_PLESSEY, false}},
        {QStringLiteral("bccodepostnet"), {BARCODE_POSTNET, false}},
        {QStringLiteral("bccodeqr"), {BARCODE_QRCODE, true}},
        {QStringLiteral("bccodepdf417"), {BARCODE_PDF417, true}},
        {QStringLiteral("bccodedatamatrix"), {BARCODE_DATAMATRIX, true}},
    };
    return map.value(barType.trimmed().toLower(), {BARCODE_CODE128, false});
}

struct SymbolDeleter
{
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};

} // namespace

ReportBarcodeSymbol encodeBarcode(const QString &barType, const QString &data)
{
    ReportBarcodeSymbol out;
    if (data.isEmpty()) {
        out.error = QStringLiteral("条码没有内容");
        return out;
    }
    const Symbology sym = symbologyFor(barType);
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        out.error = QStringLiteral("内存不足");
        return out;
    }
    symbol->symbology = sym.id;
    symbol->show_hrt = 0; // the painter writes the text itself, in the template's font
    symbol->input_mode = UNICODE_MODE;
    const QByteArray utf8 = data.toUtf8();
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(utf8.constData()),
                                   int(utf8.size()));
    if (rc >= ZINT_ERROR) {
        out.error = QString::fromUtf8(symbol->errtxt);
        return out;
    }
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector) {
        out.error = QString::fromUtf8(symbol->errtxt);
        return out;
    }
    out.size = QSizeF(symbol->vector->width, symbol->vector->height);
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7) // foreground or black
            out.bars.append(QRectF(r->x, r->y, r->width, r->height));
    out.twoDimensional = sym.twoDimensional;
    out.ok = !out.bars.isEmpty() && out.size.width() > 0 && out.size.height() > 0;
    if (!out.ok)
        out.error = QStringLiteral("条码无法生成");
    return out;
}

const QList<std::pair<QString, QString>> &barcodeTypes()
{
    static const QList<std::pair<QString, QString>> types = {
        {QStringLiteral("bcCode128"), QStringLiteral("Code 128")},
        {QStringLiteral("bcCode39"), QStringLiteral("Code 39")},
        {QStringLiteral("bcCode39Extended"), QStringLiteral("Code 39 扩展")},
        {QStringLiteral("bcCode93"), QStringLiteral("Code 93")},
        {QStringLiteral("bcCodeEAN13"), QStringLiteral("EAN-13")},
        {QStringLiteral("bcCodeEAN8"), QStringLiteral("EAN-8")},
        {QStringLiteral("bcCodeUPC_A"), QStringLiteral("UPC-A")},
        {QStringLiteral("bcCodeUPC_E0"), QStringLiteral("UPC-E")},
        {QStringLiteral("bcCode2_5_interleaved"), QStringLiteral("交叉25码")},
        {QStringLiteral("bcCode2_5_industrial"), QStringLiteral("工业25码")},
        {QStringLiteral("bcCode2_5_matrix"), QStringLiteral("矩阵25码")},
        {QStringLiteral("bcCodeCodabar"), QStringLiteral("Codabar")},
        {QStringLiteral("bcCodeMSI"), QStringLiteral("MSI")},
        {QStringLiteral("bcCodePostNet"), QStringLiteral("PostNet")},
        {QStringLiteral("bcCodeQR"), QStringLiteral("QR 码")},
        {QStringLiteral("bcCodePDF417"), QStringLiteral("PDF417")},
        {QStringLiteral("bcCodeDataMatrix"), QStringLiteral("Data Matrix")},
    };
    return types;
}

QString barcodeSample(const QString &barType)
{
    // Digit counts the fixed-length symbologies take (their check digit is added by the encoder).
    static const QHash<QString, QString> fixed = {
        {QStringLiteral("bccodeean13"), QStringLiteral("690123456789")},
        {QStringLiteral("bccodeean8"), QStringLiteral("1234567")},
        {QStringLiteral("bccodeupc_a"), QStringLiteral("01234567890")},
        {QStringLiteral("bccodeupc_e0"), QStringLiteral("123456")},
        {QStringLiteral("bccodeupc_e1"), QStringLiteral("123456")},
        {QStringLiteral("bccodecodabar"), QStringLiteral("A12345678B")},
    };
    return fixed.value(barType.trimmed().toLower(), QStringLiteral("12345678"));
}
