#pragma once

#include "desk/workbook/Reader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// An Excel workbook opened for import (.xls or .xlsx, told apart by the file's first bytes,
// not by its name): its worksheets, each worksheet's column names and its rows as texts.
//
// A worksheet's table is its used range: from the first row and column holding a value to
// the last ones. Its first row names the columns; an empty or repeated name becomes "F" and
// the column's number, as the spreadsheet drivers named them. Rows below keep empty rows
// that lie between rows holding values, and every row is as wide as the table.
//
// Workbooks come from outside: files above 200 MB, archives that unpack past 1 GB, sheets
// beyond the spreadsheet's row and column limits or the cell and text limits of SheetCells.h,
// DTDs, broken parts and encrypted files are refused with a message for the operator and a
// detail for the log.
class Workbook
{
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // False, with errorString() saying why, when the file cannot be read as a workbook.
    bool open(const QString &path);
    // A sentence for the operator; errorDetail() says for the log what was found where.
    QString errorString() const { return m_error.text; }
    QString errorDetail() const { return m_error.detail; }

    QStringList sheets() const;
    // Empty, with errorString() set, when the worksheet cannot be read.
    QStringList columns(const QString &sheet);
    QList<QStringList> rows(const QString &sheet);
    // The worksheet row number (from 1) of the column names, so that rows(sheet)[i] stands on
    // row headerRow(sheet) + 1 + i; 0 when the worksheet cannot be read.
    int headerRow(const QString &sheet);

    // "Name", "" and "Name" become "Name", "F2" and "F3".
    static QStringList columnNames(const QStringList &header);

private:
    bool load(const QString &sheet);

    std::unique_ptr<workbook::Reader> m_reader;
    workbook::Failure m_error;
    QString m_loadedSheet;
    bool m_loaded = false;
    QStringList m_columns;
    QList<QStringList> m_rows;
    int m_headerRow = 0;
};
