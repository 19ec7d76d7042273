#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <utility>

class ReportTemplate;

// A barcode as vector bars, from libzint. Coordinates are in the symbol's own units (one module
// wide); the painter scales them into the object's rectangle.
struct ReportBarcodeSymbol
{
    bool ok = false;
    QString error;
    QSizeF size;
    QList<QRectF> bars;
    bool twoDimensional = false;
};

// Encodes data with the symbology a template's BarType names ("bcCode128", "bcCode39",
// "bcCode_2_5_interleaved", "bcCodeEAN13", "bcCodeQR", ...; case does not matter). A name the
// engine has no symbology for gives no bars and an error, never another symbology.
ReportBarcodeSymbol encodeBarcode(const QString &barType, const QString &data);

// The libzint symbology a BarType prints with; 0 for a name the engine cannot draw.
int barcodeSymbology(const QString &barType);

// The template file's spelling of a BarType the engine knows, under any of its spellings (the
// format's own or an older one of this program: "bcCode2_5_interleaved"); empty for any other.
QString barcodeTypeName(const QString &barType);

// The symbologies the engine prints, as a template names them (BarType) with a name to show, in
// the order a designer offers them: Code 128 first.
const QList<std::pair<QString, QString>> &barcodeTypes();

// Data that the symbology encodes, for drawing a barcode whose data is only known at print time
// (the designer's canvas).
QString barcodeSample(const QString &barType);

// The one warning of a report about its barcodes whose BarType the engine cannot draw: each such
// object named with its type ("BarCode1（bcCodeAztec）"), in file order; empty when there is none.
QString barcodeTypesWarning(const ReportTemplate &tpl);
