#pragma once

#include <QString>

// How workbook cell values become the texts the import works with; shared by the .xls and
// the .xlsx reader so that both give the same text for the same cell.
namespace workbook {

// A plain number: whole values within ±2^53 as digits (order numbers stay whole), anything
// else with 15 significant digits.
QString numberText(double value);

// A number shown in a date or time format: "yyyy-MM-dd", or "yyyy-MM-dd HH:mm:ss" when it has
// a time of day. Serial days count from 1899-12-30, or from 1904-01-01 in a 1904 workbook;
// in 1900 workbooks the days before March 1900 follow the spreadsheet's leap-year 1900, so 1
// is 1900-01-01 and 60 is 1900-02-29. A serial outside year 9999 or below zero has no date
// and is given as a plain number.
QString dateText(double serial, bool base1904);

inline QString boolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// Whether a number format shows dates or times: the built-in ids 14-22 and 45-47 (and the
// ids 27-36 and 50-58 that Chinese, Japanese and Korean versions fill with their date
// formats), or a format code with date or time letters outside quotes, brackets and escapes.
bool isDateFormatId(int id);
bool isDateFormatCode(const QString &code);

} // namespace workbook
