#pragma once

#include <QList>
#include <QRectF>
#include <QString>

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
