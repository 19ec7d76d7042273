/*
 * Saves, restores and erases grid column layouts in an INI file through QSettings, one section per
 * grid. The helpers at the top read the comma-separated integers leniently, so a bad value is
 * skipped rather than stopping a restore. Every entry point first checks the file with
 * IniFile::problem and does nothing when it reports one. restore reads each column's four values,
 * places the columns from left to right, then applies widths, visibility and a single sort marker,
 * and ends by setting the row height and row lines.
 */
#include "desk/GridLayout.h"

#include "core/IniFile.h"
#include "desk/OrderGrid.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <optional>

namespace {

const QString RowHeightKey = QStringLiteral("RowHeight");
const QString RowLinesKey = QStringLiteral("RowLines");

QString keyOf(const OrderGrid &grid, const QString &name)
{
    // A key is the grid's object name and the field or setting name joined by a dot, such as
    // toptrades.RowHeight.
    return grid.objectName() + QLatin1Char('.') + name;
}

// A value written as "1,2,3" reads back as text; one that lost its quotes reads as a list.
QString textOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
}

std::optional<QList<int>> integers(const QVariant &value, int count)
{
    // Only the first count parts must read as integers; extra parts are ignored, and fewer make
    // the value unreadable. For example, " 3, 120,0,1,9" with count 4 gives 3, 120, 0, 1.
    const QStringList parts = textOf(value).split(QLatin1Char(','));
    if (parts.size() < count)
        return std::nullopt;
    QList<int> out;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out << parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return out;
}

std::optional<int> integer(const QVariant &value, int low, int high)
{
    // Reads the first part only; an unreadable value or one outside low to high gives nothing.
    const auto v = integers(value, 1);
    if (!v || v->first() < low || v->first() > high)
        return std::nullopt;
    return v->first();
}

} // namespace

namespace GridLayout {

bool save(const OrderGrid &grid, const QString &section, const QString &file)
{
    if (!IniFile::problem(file).isEmpty())
        return false;
    // The folder is created first, so QSettings can write a file that does not exist yet.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(section);
    const QList<GridColumn> columns = grid.columns();
    for (int c = 0; c < columns.size(); ++c) {
        // The same order restore reads back: position, width, marker, visible.
        const QList<int> values{grid.visualPosition(c), grid.storedWidth(c), int(grid.sortMarker(c)),
                                grid.isColumnHidden(c) ? 0 : 1};
        QStringList text;
        for (const int v : values)
            text << QString::number(v);
        ini.setValue(keyOf(grid, columns.at(c).field), text.join(QLatin1Char(',')));
    }
    ini.setValue(keyOf(grid, RowHeightKey), grid.rowHeight());
    ini.setValue(keyOf(grid, RowLinesKey), grid.rowLines());
    ini.endGroup();
    // Flushed first, so the status reflects the write itself.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

bool restore(OrderGrid &grid, const QString &section, const QString &file)
{
    if (!QFileInfo::exists(file) || !IniFile::problem(file).isEmpty())
        return false;
    QSettings ini(file, QSettings::IniFormat);
    // A missing section leaves the grid untouched.
    if (!ini.childGroups().contains(section))
        return false;
    ini.beginGroup(section);
    const QList<GridColumn> columns = grid.columns();
    const int count = int(columns.size());

    struct Entry
    {
        int column, position, width, marker, visible;
    };
    QList<Entry> entries;
    for (int c = 0; c < count; ++c) {
        const auto v = integers(ini.value(keyOf(grid, columns.at(c).field)), 4);
        // A column whose value does not read is skipped and keeps its current layout.
        if (v)
            entries.append({c, v->at(0), v->at(1), v->at(2), v->at(3)});
    }
    // Places from the left first, so each move leaves the columns placed before it alone.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.position < b.position; });
    for (const Entry &e : std::as_const(entries))
        if (e.position >= 0 && e.position < count)
            grid.moveToPosition(e.column, e.position);
    bool marked = false;
    for (const Entry &e : std::as_const(entries)) {
        // Only widths from 1 to 10000 pixels are applied; a visible value other than 0 or 1 leaves
        // the column as it is.
        if (e.width > 0 && e.width <= 10000)
            grid.setStoredWidth(e.column, e.width);
        if (e.visible == 0 || e.visible == 1)
            grid.setColumnHidden(e.column, e.visible == 0);
        // Only the first column with a valid marker, taken in position order, keeps it; when none
        // has one, the grid's marker is cleared.
        if (!marked && (e.marker == OrderGrid::Ascending || e.marker == OrderGrid::Descending)) {
            grid.setSortMarker(e.column, OrderGrid::SortMarker(e.marker));
            marked = true;
        }
    }
    if (!marked)
        grid.setSortMarker(-1, OrderGrid::NoMarker);
    // Only row lines from 0 to 20 are applied.
    if (const auto lines = integer(ini.value(keyOf(grid, RowLinesKey)), 0, 20))
        grid.setRowLines(*lines);
    ini.endGroup();

    // The row height is always set to 22, whatever RowHeight holds, and tlist and tlist2 always
    // get one row line over the stored value.
    grid.setRowHeight(22);
    if (grid.objectName() == QLatin1String("tlist") || grid.objectName() == QLatin1String("tlist2"))
        grid.setRowLines(1);
    return true;
}

void erase(const QString &section, const QString &file)
{
    if (!QFileInfo::exists(file) || !IniFile::problem(file).isEmpty())
        return;
    QSettings ini(file, QSettings::IniFormat);
    // Removes the whole group with all its keys.
    ini.remove(section);
    ini.sync();
}

} // namespace GridLayout
