/*
 * Counts a workbook's texts and a worksheet's cells against Limits while they are read, then turns
 * the collected cells into a table. SharedStrings::append and SheetCells::add each refuse a value
 * that would pass a bound and set the failure. table() then sorts the cells, lays them out as rows
 * over the used range and empties the collection. The two classes keep separate character totals:
 * a cell added as shared was already counted by SharedStrings.
 */
#include "desk/workbook/SheetCells.h"

#include <algorithm>

namespace workbook {

Failure longText(qsizetype length)
{
    return {QStringLiteral("工作簿中有一段文字长%1个字符，超过单元格能容纳的%2个").arg(length).arg(Limits::maxCellCharacters),
            QString()};
}

Failure rowOutside(qint64 number)
{
    return {QStringLiteral("工作表的行号%1不在1至%2之间").arg(number).arg(Limits::maxRows), QString()};
}

// The checks run in order: a text too long, a list already full, then a character total past its
// bound.
bool SharedStrings::append(QString text, Failure *error)
{
    if (text.size() > Limits::maxCellCharacters) {
        *error = longText(text.size());
        return false;
    }
    if (m_texts.size() >= Limits::maxSharedStrings) {
        *error = refused(QStringLiteral("工作簿共享的文字超过%1段").arg(Limits::maxSharedStrings));
        return false;
    }
    m_characters += text.size();
    if (m_characters > Limits::maxTextCharacters) {
        *error = refused(QStringLiteral("工作簿共享的文字合计超过%1个字符").arg(Limits::maxTextCharacters));
        return false;
    }
    m_texts.append(std::move(text));
    return true;
}

bool SheetCells::add(qint64 row, qint64 column, const QString &text, Failure *error, bool shared)
{
    // Row and column are checked first, even for an empty text. The messages count from 1, so row
    // -1 is reported as row 0.
    if (row < 0 || row >= Limits::maxRows) {
        *error = rowOutside(row + 1);
        return false;
    }
    if (column < 0 || column >= Limits::maxColumns) {
        *error = {QStringLiteral("工作表的列号%1不在1至%2之间").arg(column + 1).arg(Limits::maxColumns), QString()};
        return false;
    }
    // An empty text ends here, so it never counts against maxCells or the character total.
    if (text.isEmpty())
        return true;
    if (text.size() > Limits::maxCellCharacters) {
        *error = {QStringLiteral("第%1行第%2列的文字长%3个字符，超过单元格能容纳的%4个")
                      .arg(row + 1)
                      .arg(column + 1)
                      .arg(text.size())
                      .arg(Limits::maxCellCharacters),
                  QString()};
        return false;
    }
    // Every added cell counts, including one that a later cell at the same place will replace.
    if (qint64(m_cells.size()) >= Limits::maxCells) {
        *error = refused(QStringLiteral("工作表中有值的单元格超过%1个").arg(Limits::maxCells));
        return false;
    }
    // Shared texts were counted once by SharedStrings, so only the sheet's own texts add up here.
    if (!shared && (m_characters += text.size()) > Limits::maxTextCharacters) {
        *error = refused(QStringLiteral("工作表的文字合计超过%1个字符").arg(Limits::maxTextCharacters));
        return false;
    }
    m_cells.push_back({qint32(row), qint32(column), text});
    return true;
}

bool SheetCells::table(QList<QStringList> *rows, Failure *error, qint64 *firstRow)
{
    rows->clear();
    if (firstRow)
        *firstRow = 0;
    if (m_cells.empty())
        return true;
    // Stable, so that of two cells at one place the later one is kept below.
    std::stable_sort(m_cells.begin(), m_cells.end(), [](const Cell &a, const Cell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    // Rows come from the ends of the sorted list, but columns need a full pass, because the sort
    // orders them only within a row.
    qint32 firstColumn = m_cells.front().column;
    qint32 lastColumn = firstColumn;
    for (const Cell &cell : m_cells) {
        firstColumn = std::min(firstColumn, cell.column);
        lastColumn = std::max(lastColumn, cell.column);
    }
    const qint32 top = m_cells.front().row;
    if (firstRow)
        *firstRow = top;
    // Example: cells at row 2 column 3 and row 5 column 1 give top 2, height 4, first column 1 and
    // width 3, so a 12-cell table.
    const qint64 height = qint64(m_cells.back().row) - top + 1;
    const qint64 width = qint64(lastColumn) - firstColumn + 1;
    // The product is checked before any row is allocated, so a few far-apart cells cannot make a
    // huge table.
    if (height * width > Limits::maxCells) {
        *error = refused(QStringLiteral("工作表的表格有%1行%2列，超过%3个单元格").arg(height).arg(width).arg(Limits::maxCells));
        m_cells.clear();
        return false;
    }
    rows->reserve(height);
    for (qint64 r = 0; r < height; ++r) {
        QStringList row;
        row.resize(width);
        rows->append(row);
    }
    // Cells are placed in sorted order, so at a shared place the later assignment wins. Texts are
    // moved out and the list freed, so a second call gives an empty table.
    for (Cell &cell : m_cells)
        (*rows)[cell.row - top][cell.column - firstColumn] = std::move(cell.text);
    m_cells.clear();
    m_cells.shrink_to_fit();
    return true;
}

} // namespace workbook
