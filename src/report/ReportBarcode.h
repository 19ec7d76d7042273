#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <utility>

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

// Encodes data with the symbology named by a template's BarType ("bcCode128", "bcCode39",
// "bcCodeEAN13", "bcCodeQR", ...); unknown names fall back to Code 128.
ReportBarcodeSymbol encodeBarcode(const QString &barType, const QString &data);

// The symbologies the engine prints, as a template names them (BarType) with a name to show, in
// the order a designer offers them: Code 128 first.
const QList<std::pair<QString, QString>> &barcodeTypes();

// Data that the symbology encodes, for drawing a barcode whose data is only known at print time
// (the designer's canvas).
QString barcodeSample(const QString &barType);
