#include "desk/workbook/SheetCells.h"

#include <algorithm>

namespace workbook {

QString longTextError(qsizetype length)
{
    return QStringLiteral("a text of %1 characters is longer than the %2 a cell can hold")
        .arg(length)
        .arg(Limits::maxCellCharacters);
}

bool SharedStrings::append(QString text, QString *error)
{
    if (text.size() > Limits::maxCellCharacters) {
        *error = longTextError(text.size());
        return false;
    }
    if (m_texts.size() >= Limits::maxSharedStrings) {
        *error = QStringLiteral("the workbook shares more than %1 texts").arg(Limits::maxSharedStrings);
        return false;
    }
    m_characters += text.size();
    if (m_characters > Limits::maxTextCharacters) {
        *error = QStringLiteral("the workbook's shared texts hold more than %1 characters").arg(Limits::maxTextCharacters);
        return false;
    }
    m_texts.append(std::move(text));
    return true;
}

bool SheetCells::add(qint64 row, qint64 column, const QString &text, QString *error, bool shared)
{
    if (row < 0 || row >= Limits::maxRows) {
        *error = QStringLiteral("row %1 lies beyond the last row a worksheet can have (%2)")
                     .arg(row + 1)
                     .arg(Limits::maxRows);
        return false;
    }
    if (column < 0 || column >= Limits::maxColumns) {
        *error = QStringLiteral("column %1 lies beyond the last column a worksheet can have (%2)")
                     .arg(column + 1)
                     .arg(Limits::maxColumns);
        return false;
    }
    if (text.isEmpty())
        return true;
    if (text.size() > Limits::maxCellCharacters) {
        *error = QStringLiteral("row %1, column %2: ").arg(row + 1).arg(column + 1) + longTextError(text.size());
        return false;
    }
    if (qint64(m_cells.size()) >= Limits::maxCells) {
        *error = QStringLiteral("the worksheet holds more than %1 cells with values").arg(Limits::maxCells);
        return false;
    }
    if (!shared && (m_characters += text.size()) > Limits::maxTextCharacters) {
        *error = QStringLiteral("the worksheet's texts hold more than %1 characters").arg(Limits::maxTextCharacters);
        return false;
    }
    m_cells.push_back({qint32(row), qint32(column), text});
    return true;
}

bool SheetCells::table(QList<QStringList> *rows, QString *error, qint64 *firstRow)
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
    qint32 firstColumn = m_cells.front().column;
    qint32 lastColumn = firstColumn;
    for (const Cell &cell : m_cells) {
        firstColumn = std::min(firstColumn, cell.column);
        lastColumn = std::max(lastColumn, cell.column);
    }
    const qint32 top = m_cells.front().row;
    if (firstRow)
        *firstRow = top;
    const qint64 height = qint64(m_cells.back().row) - top + 1;
    const qint64 width = qint64(lastColumn) - firstColumn + 1;
    if (height * width > Limits::maxCells) {
        *error = QStringLiteral("the worksheet's table of %1 rows and %2 columns exceeds %3 cells")
                     .arg(height)
                     .arg(width)
                     .arg(Limits::maxCells);
        m_cells.clear();
        return false;
    }
    rows->reserve(height);
    for (qint64 r = 0; r < height; ++r) {
        QStringList row;
        row.resize(width);
        rows->append(row);
    }
    for (Cell &cell : m_cells)
        (*rows)[cell.row - top][cell.column - firstColumn] = std::move(cell.text);
    m_cells.clear();
    m_cells.shrink_to_fit();
    return true;
}

} // namespace workbook
