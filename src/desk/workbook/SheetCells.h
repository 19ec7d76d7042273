#pragma once

#include "desk/workbook/Reader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// What both workbook readers hand over: the cells of one worksheet that hold a value, and
// the bounds that keep a hostile or damaged workbook from taking the machine's memory.
namespace workbook {

// Together they keep reading one worksheet within about 500 MB, whatever the file holds.
struct Limits
{
    static constexpr qint64 maxFileBytes = 200LL * 1024 * 1024;
    static constexpr qint64 maxUnpackedBytes = 1024LL * 1024 * 1024; // all zip parts together
    static constexpr int maxRows = 1048576;
    static constexpr int maxColumns = 16384;
    static constexpr qint64 maxCells = 2097152;          // rows x columns of one worksheet's table
    static constexpr qint64 maxSharedStrings = 2097152;  // texts a workbook shares between its cells
    static constexpr qint64 maxTextCharacters = 33554432; // of all shared texts; of one sheet's own texts
    static constexpr qsizetype maxCellCharacters = 32767; // of one text, as in the spreadsheet program
    static constexpr int maxXmlDepth = 64;                // elements open at once in an XML part
    static constexpr int maxXmlAttributes = 256;          // attributes of one element
    static constexpr qint64 maxXmlToken = 1024 * 1024;    // bytes of one text, value or comment in a part
};

// The workbook's shared texts, counted against the limits as they are read.
class SharedStrings
{
public:
    // False, with *error set, when the text is too long or the workbook shares too many texts.
    bool append(QString text, Failure *error);
    qsizetype size() const { return m_texts.size(); }
    const QString &at(qsizetype i) const { return m_texts.at(i); }

private:
    QList<QString> m_texts;
    qint64 m_characters = 0;
};

// Collects cells in any order; a later cell at the same place replaces an earlier one.
class SheetCells
{
public:
    // Rows and columns count from 0. Empty texts are not values and are left out. False,
    // with *error set, when the place lies outside the limits, the text is too long or the
    // sheet grows too large. A shared text is held once for the workbook and does not count
    // towards the sheet's own texts.
    bool add(qint64 row, qint64 column, const QString &text, Failure *error, bool shared = false);

    // The used range as a table: from the first row and column holding a value to the last,
    // every row as wide as the widest, a missing cell as an empty text. Fails, with *error
    // set, when the table would exceed Limits::maxCells. *firstRow, when given, gets the
    // worksheet row (from 0) of the table's first row.
    bool table(QList<QStringList> *rows, Failure *error, qint64 *firstRow = nullptr);

private:
    struct Cell
    {
        qint32 row;
        qint32 column;
        QString text;
    };
    std::vector<Cell> m_cells;
    qint64 m_characters = 0; // of the texts that are not shared
};

// A text beyond what a cell can hold, found where its row and column are not known.
Failure longText(qsizetype length);
// A row number outside 1 to Limits::maxRows.
Failure rowOutside(qint64 number);

} // namespace workbook
