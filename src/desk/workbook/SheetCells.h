#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// What both workbook readers hand over: the cells of one worksheet that hold a value, and
// the bounds that keep a hostile or damaged workbook from taking the machine's memory.
namespace workbook {

struct Limits
{
    static constexpr qint64 maxFileBytes = 200LL * 1024 * 1024;
    static constexpr qint64 maxUnpackedBytes = 1024LL * 1024 * 1024; // all zip parts together
    static constexpr int maxRows = 1048576;
    static constexpr int maxColumns = 16384;
    static constexpr qint64 maxCells = 16777216; // rows x columns of one worksheet's table
};

// Collects cells in any order; a later cell at the same place replaces an earlier one.
class SheetCells
{
public:
    // Rows and columns count from 0. Empty texts are not values and are left out. False,
    // with *error set, when the place lies outside the limits or the sheet grows too large.
    bool add(qint64 row, qint64 column, const QString &text, QString *error);

    // The used range as a table: from the first row and column holding a value to the last,
    // every row as wide as the widest, a missing cell as an empty text. Fails, with *error
    // set, when the table would exceed Limits::maxCells. *firstRow, when given, gets the
    // worksheet row (from 0) of the table's first row.
    bool table(QList<QStringList> *rows, QString *error, qint64 *firstRow = nullptr);

private:
    struct Cell
    {
        qint32 row;
        qint32 column;
        QString text;
    };
    std::vector<Cell> m_cells;
};

} // namespace workbook
