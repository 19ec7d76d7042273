/*
 * Opens a workbook file by choosing a reader from its first bytes, then reads one worksheet at a
 * time into column names and rows. open() resets all state and keeps the reader only when it
 * opened the file. columns(), rows() and headerRow() all go through load(), which reads the named
 * sheet once and keeps it until another sheet is asked for. A failure from any step ends up in
 * m_error.
 */
#include "desk/workbook/Workbook.h"

#include "desk/workbook/SheetCells.h"
#include "desk/workbook/XlsReader.h"
#include "desk/workbook/XlsxReader.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

using namespace workbook;

Workbook::Workbook() = default;
Workbook::~Workbook() = default;

bool Workbook::open(const QString &path)
{
    // Earlier state is dropped first, so a failed open leaves no reader and sheets() returns an
    // empty list.
    m_reader.reset();
    m_error = {};
    m_loaded = false;
    m_columns.clear();
    m_rows.clear();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = unreadableFile(file.errorString());
        return false;
    }
    // The size is checked before any reader loads the file into memory.
    if (file.size() > Limits::maxFileBytes) {
        m_error = refused(QStringLiteral("文件大于%1 MB").arg(Limits::maxFileBytes / (1024 * 1024)));
        return false;
    }
    const QByteArray magic = file.read(8);
    file.close();
    // The compound-file signature selects the .xls reader and a zip local header selects the .xlsx
    // reader; the file's name plays no part.
    if (magic == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        m_reader = std::make_unique<XlsReader>();
    else if (magic.startsWith(QByteArray("PK\x03\x04", 4)))
        m_reader = std::make_unique<XlsxReader>();
    else {
        m_error = notWorkbook(QStringLiteral("the file starts with neither a compound file nor a zip header"));
        return false;
    }
    if (!m_reader->open(path, &m_error)) {
        m_reader.reset();
        return false;
    }
    return true;
}

QStringList Workbook::sheets() const
{
    return m_reader ? m_reader->sheets() : QStringList();
}

QStringList Workbook::columns(const QString &sheet)
{
    return load(sheet) ? m_columns : QStringList();
}

QList<QStringList> Workbook::rows(const QString &sheet)
{
    return load(sheet) ? m_rows : QList<QStringList>();
}

int Workbook::headerRow(const QString &sheet)
{
    return load(sheet) ? m_headerRow : 0;
}

bool Workbook::load(const QString &sheet)
{
    // Only the last sheet read is kept; asking for a different sheet reads it again through the
    // reader.
    if (m_loaded && m_loadedSheet == sheet)
        return true;
    m_loaded = false;
    m_columns.clear();
    m_rows.clear();
    m_headerRow = 0;
    const int index = m_reader ? int(m_reader->sheets().indexOf(sheet)) : -1;
    if (index < 0) {
        m_error = {QStringLiteral("工作簿中没有工作表“%1”").arg(sheet), QString()};
        return false;
    }
    SheetCells cells;
    QList<QStringList> table;
    Failure error;
    qint64 top = 0;
    // readSheet and table fill the same failure, so whichever step fails supplies the message.
    if (!m_reader->readSheet(index, &cells, &error) || !cells.table(&table, &error, &top)) {
        m_error = error;
        return false;
    }
    m_error = {};
    // top counts from 0. A sheet with no values gives header row 1, with no columns and no rows.
    m_headerRow = int(top) + 1;
    if (!table.isEmpty()) {
        m_columns = columnNames(table.takeFirst());
        m_rows = std::move(table);
    }
    m_loadedSheet = sheet;
    m_loaded = true;
    return true;
}

QStringList Workbook::columnNames(const QStringList &header)
{
    QStringList names;
    QSet<QString> taken; // column names compare without case, as in a query
    for (qsizetype i = 0; i < header.size(); ++i) {
        QString name = header.at(i);
        // Example: a header "F2", "" gives "F2" and then "F2_2", because the name generated for
        // column 2 is already taken.
        if (name.isEmpty() || taken.contains(name.toLower())) {
            const QString generated = QStringLiteral("F%1").arg(i + 1);
            name = generated;
            for (int n = 2; taken.contains(name.toLower()); ++n)
                name = generated + QStringLiteral("_%1").arg(n);
        }
        taken.insert(name.toLower());
        names.append(name);
    }
    return names;
}
