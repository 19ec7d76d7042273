/*
 * Implements the data hub's dataset model on Qt's default connection. Opening builds one select
 * from the table or the caller's SQL, adds the filter and sort, and then does one of two things:
 * it loads every row through QSqlQueryModel, or, when windowed, it hands an id query to a
 * RowWindow that serves cells on demand. Writes go by rowid through setValue and are kept per cell
 * in m_written, or patched into the window, so views show them without reopening. Computed columns
 * follow the stored ones and are cached per cell, except when windowed. A change of filter, sort
 * or SQL goes through open() again, which resets the rows, the caches and the current row.
 */
#include "core/data/HubDataset.h"

#include "core/data/Database.h"
#include "core/data/SqlFilter.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

namespace {
// The rowid travels as the last column of a table dataset and is never shown.
const QString RowIdColumn = QStringLiteral("_hub_rowid");

// Packs the row into the high 32 bits and the column into the low 32, so each (row, column) pair
// gets its own key; for example, row 2, column 5 gives 0x0000000200000005. Both m_written and
// m_computedCache use it.
quint64 cellKey(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Quotes an identifier with the default connection's driver when there is one, without opening the
// connection; otherwise it wraps the name in double quotes and doubles any inner quote, so a"b
// becomes "a""b".
QString quotedName(const QString &name)
{
    const QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    if (const QSqlDriver *d = db.driver())
        return d->escapeIdentifier(name, QSqlDriver::FieldName);
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}
} // namespace

HubDataset::HubDataset(const QString &objectName, const QString &table, QObject *parent)
    : QSqlQueryModel(parent), m_table(table)
{
    setObjectName(objectName);
}

HubDataset::HubDataset(const QString &objectName, QObject *parent) : QSqlQueryModel(parent)
{
    setObjectName(objectName);
}

HubDataset::~HubDataset() = default;

// Joins the filter and an extra term with and, putting the filter in parentheses so its own
// or-terms stay together; empty when both are empty. For example, filter a=1 or b=2 with extra c=?
// gives " where (a=1 or b=2) and c=?".
QString HubDataset::whereText(const QString &extra) const
{
    QStringList parts;
    if (!m_filter.isEmpty())
        parts << QStringLiteral("(") + m_filter + QStringLiteral(")");
    if (!extra.isEmpty())
        parts << extra;
    return parts.isEmpty() ? QString() : QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
}

// Only the first word of m_sort names the column, and any second word means descending, since
// setSort stores only "field" or "field DESC".
QString HubDataset::orderText() const
{
    QString order;
    if (!m_sort.isEmpty()) {
        const QStringList parts = m_sort.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        order = QStringLiteral(" order by ") + quotedName(parts.first());
        if (parts.size() > 1)
            order += QStringLiteral(" desc");
    }
    // Tables keep the order their rows were stored in (also among equal sort values), whatever
    // index the filter makes the engine use.
    if (isTable())
        order += (m_sort.isEmpty() ? QStringLiteral(" order by ") : QStringLiteral(", ")) + QStringLiteral("rowid");
    return order;
}

// Table datasets add the rowid under a fixed alias as the last column; open() strips it from
// m_record, and rowId() reads it back at index m_record.count(). Query datasets with a filter or
// sort are wrapped as a subquery, so the where and order apply to the caller's result columns.
QString HubDataset::selectStatement() const
{
    QString from;
    if (isTable())
        from = QStringLiteral("select *, rowid as ") + RowIdColumn + QStringLiteral(" from ") + quotedName(m_table);
    else if (m_filter.isEmpty() && m_sort.isEmpty())
        return m_sql; // keeps the caller's own order
    else
        from = QStringLiteral("select * from (") + m_sql + QStringLiteral(")");
    return from + whereText() + orderText();
}

// Closes first because windowed and full datasets keep their rows in different places; the flag
// only sticks for tables, because the window addresses rows by rowid.
void HubDataset::setWindowed(bool on)
{
    close();
    m_windowed = on && isTable();
}

// Reads the table's columns from the driver's record and builds the id query with the same filter
// as a full opening. m_window then loads the ids and footer totals in one pass, inside a model
// reset so views drop the old rows. On failure why keeps the driver's message, or "no table" when
// the database is open but the record is empty.
bool HubDataset::openWindow(QString *error)
{
    const QSqlDatabase db = QSqlDatabase::database();
    const QSqlRecord columns = db.record(m_table);
    QString why = db.isOpen() ? QStringLiteral("no table ") + m_table : db.lastError().text();
    QStringList names;
    for (int c = 0; c < columns.count(); ++c)
        names << quotedName(columns.fieldName(c));
    // A shown footer's figures come with the ids, in millionths as sums() adds them.
    QString added;
    QStringList summed;
    for (const QString &f : std::as_const(m_sumFields))
        if (columns.indexOf(f) >= 0) {
            added += QStringLiteral(",round(") + quotedName(f) + QStringLiteral("*1000000)");
            summed << f;
        }
    // In the table's own order the ids are put in order here, so the engine is free to read them
    // from the smallest index that has them instead of every row of the table.
    const bool byRowid = m_sort.isEmpty();
    beginResetModel();
    const bool ok = !columns.isEmpty()
                    && m_window.load(QStringLiteral("select rowid") + added + QStringLiteral(" from ") + quotedName(m_table)
                                         + whereText() + (byRowid ? QString() : orderText()),
                                     quotedName(m_table), names, &why, byRowid);
    m_windowSums.clear();
    // The window totals are trusted only when every requested sum field exists in the table, in
    // the same order, so sums() can hand them back for an equal field list; for example, sum
    // fields price and qty with qty missing leave them invalid, and sums() runs its own query.
    m_windowSumsValid = ok && summed == m_sumFields;
    if (m_windowSumsValid)
        for (const double total : m_window.totals())
            m_windowSums << total / 1000000;
    m_written.clear();
    m_computedCache.clear();
    m_record = ok ? columns : QSqlRecord();
    m_open = ok;
    m_behind = false;
    m_current = -1;
    if (!ok)
        m_window.clear();
    endResetModel();
    // m_open is already false at this point, so this close() clears the dataset's state without
    // emitting closed.
    if (!ok) {
        close();
        setError(error, objectName() + QStringLiteral(": ") + why);
        return false;
    }
    // Opening always lands on the first row, or on -1 for an empty result.
    setCurrentRow(rowCount() > 0 ? 0 : -1);
    Q_EMIT opened();
    return true;
}

bool HubDataset::open(QString *error)
{
    // A query dataset without SQL cannot open; it is closed so views show nothing rather than old
    // rows.
    if (!isTable() && m_sql.trimmed().isEmpty()) {
        close();
        setError(error, objectName() + QStringLiteral(": no SQL"));
        return false;
    }
    if (m_windowed)
        return openWindow(error);
    const QSqlDatabase db = QSqlDatabase::database();
    QSqlQuery q(db);
    // QSqlQueryModel reads rows by position, so the query must be able to seek.
    q.setForwardOnly(false);
    bool ok = q.prepare(selectStatement());
    if (ok) {
        // Only query datasets bind values; table statements have no placeholders, because the
        // filter is where-text.
        if (!isTable())
            for (const QVariant &v : m_binds)
                q.addBindValue(sqlValue(v));
        ok = q.exec();
    }
    if (!ok) {
        const QString why = Database::errorText(q.lastError(), db);
        close();
        // A closed or read-only database says so in words; a statement's mistake names the dataset.
        setError(error, db.isOpen() ? objectName() + QStringLiteral(": ") + why : why);
        return false;
    }
    // m_written and the computed cache are keyed by row number, which a new result set can change,
    // so both are emptied.
    m_written.clear();
    m_computedCache.clear();
    m_record = q.record();
    // Dropping the rowid alias keeps it out of storedColumns, fieldNames and the header names.
    if (isTable())
        m_record.remove(m_record.indexOf(RowIdColumn));
    m_open = true;
    m_behind = false;
    m_current = -1;
    setQuery(std::move(q)); // resets the model with the new columns
    // The SQLite driver cannot tell the number of rows, so the model would stop after its first
    // batch; the grids and the report need every row.
    while (canFetchMore())
        fetchMore();
    setCurrentRow(rowCount() > 0 ? 0 : -1);
    Q_EMIT opened();
    return true;
}

// A windowed close resets the model itself, because QSqlQueryModel::clear only covers its own
// query. In both cases the current row goes to -1, and closed fires only when the dataset had been
// open.
void HubDataset::close()
{
    const bool was = m_open;
    m_behind = false;
    m_windowSumsValid = false;
    if (m_windowed) {
        beginResetModel();
        m_open = false;
        m_window.clear();
        endResetModel();
    } else {
        m_open = false;
        clear();
    }
    m_written.clear();
    m_computedCache.clear();
    setCurrentRow(-1);
    if (was)
        Q_EMIT closed();
}

// Remembers the current row's rowid before reopening and returns to that record if the new rows
// still hold it, for example after a filter change moved it from row 7 to row 2. Query datasets
// have no rowid, so they keep the old row number, clamped to the last row. A closed dataset has
// nothing to refresh.
bool HubDataset::refresh(QString *error)
{
    if (!m_open)
        return true;
    const qint64 id = rowId(m_current);
    const int oldRow = m_current;
    if (!open(error))
        return false;
    if (id >= 0) {
        const int r = rowOfId(id);
        if (r >= 0) {
            setCurrentRow(r);
            return true;
        }
    }
    if (!isTable() && oldRow >= 0)
        setCurrentRow(qMin(oldRow, rowCount() - 1));
    return true;
}

// Dropping the window's cached blocks makes the next data() call read cells again by id, while the
// ids, order and current row stay. The dataChanged over every cell makes views repaint, and the
// sums are marked stale because the cells may have changed.
void HubDataset::reread()
{
    if (!m_windowed) {
        refresh();
        return;
    }
    m_window.dropBlocks();
    m_windowSumsValid = false;
    if (m_open && rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Closes first so rows of the old SQL never show under the new text; the dataset stays closed
// until open().
void HubDataset::setSql(const QString &sql, const QVariantList &binds)
{
    close();
    m_sql = sql;
    m_binds = binds;
}

// The filter takes effect now only when the dataset is open; a closed one uses it at its next
// opening.
bool HubDataset::setFilter(const QString &where, QString *error)
{
    m_filter = where.trimmed();
    return m_open ? open(error) : true;
}

// Marks the rows as behind only when open, because a closed dataset reads the filter anyway when
// it opens.
void HubDataset::setFilterLater(const QString &where)
{
    m_filter = where.trimmed();
    m_behind = m_open;
}

bool HubDataset::catchUp(QString *error)
{
    return m_behind ? open(error) : true;
}

// Checks the column against the table's current columns (or, for a query, those of the last
// opening) and accepts only "field" or "field desc" in any letter case, stored as "field DESC".
// For example, "price desc" becomes "price DESC", while "price asc" or "a b c" is refused and the
// sort stays as it was. An empty text clears the sort.
bool HubDataset::setSort(const QString &sort, QString *error)
{
    const QStringList parts = sort.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        m_sort.clear();
        return m_open ? open(error) : true;
    }
    const bool known = isTable() ? QSqlDatabase::database().record(m_table).indexOf(parts.first()) >= 0
                                 : m_record.indexOf(parts.first()) >= 0;
    if (parts.size() > 2 || !known
        || (parts.size() == 2 && parts.at(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) != 0)) {
        setError(error, objectName() + QStringLiteral(": cannot sort by ") + sort);
        return false;
    }
    m_sort = parts.size() == 2 ? parts.first() + QStringLiteral(" DESC") : parts.first();
    return m_open ? open(error) : true;
}

// When the dataset is open, the addition is wrapped in a model reset because columnCount grows by
// one.
void HubDataset::addComputedColumn(const QString &name, Compute compute)
{
    const bool reset = m_open;
    if (reset)
        beginResetModel();
    m_computed.append({name, std::move(compute)});
    m_computedCache.clear();
    if (reset)
        endResetModel();
}

// Signals only the range of the computed columns, from the first computed column to the last
// column.
void HubDataset::invalidateComputed()
{
    m_computedCache.clear();
    if (m_open && rowCount() > 0 && !m_computed.isEmpty())
        Q_EMIT dataChanged(index(0, storedColumns()), index(rowCount() - 1, columnCount() - 1));
}

// A closed dataset reports no stored columns, although m_record still holds the fields of the last
// opening.
int HubDataset::storedColumns() const { return m_open ? m_record.count() : 0; }

// Stored names take precedence over computed ones while the dataset is open. Computed names
// compare without regard to case and sit after the stored ones, so with 10 stored columns the
// second computed column is index 11.
int HubDataset::fieldIndex(const QString &name) const
{
    const int stored = m_record.indexOf(name);
    if (stored >= 0 && m_open)
        return stored;
    for (int i = 0; i < m_computed.size(); ++i)
        if (m_computed.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return storedColumns() + i;
    return -1;
}

QStringList HubDataset::fieldNames() const
{
    QStringList out;
    for (int i = 0; i < storedColumns(); ++i)
        out << m_record.fieldName(i);
    for (const Computed &c : m_computed)
        out << c.name;
    return out;
}

// A value written since opening overrides the query's result, which still carries the old value.
QVariant HubDataset::storedValue(int row, int column) const
{
    const auto it = m_written.constFind(cellKey(row, column));
    if (it != m_written.constEnd())
        return *it;
    if (m_windowed)
        return m_window.cell(row, column);
    return QSqlQueryModel::data(createIndex(row, column), Qt::DisplayRole);
}

QVariant HubDataset::value(int row, const QString &field) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const int column = fieldIndex(field);
    if (column < 0)
        return {};
    return data(index(row, column), Qt::EditRole);
}

// A windowed dataset fetches the whole row at once instead of asking the window cell by cell;
// m_written is not consulted then, because setValue patches the window itself.
QVariantMap HubDataset::rowValues(int row) const
{
    QVariantMap out;
    if (row < 0 || row >= rowCount())
        return out;
    const QVariantList cells = m_windowed ? m_window.row(row) : QVariantList();
    for (int c = 0; c < storedColumns(); ++c)
        out.insert(m_record.fieldName(c), m_windowed ? cells.value(c) : storedValue(row, c));
    return out;
}

// Only table datasets carry rowids, and only for a row within the current rows.
qint64 HubDataset::rowId(int row) const
{
    if (!isTable() || !m_open || row < 0 || row >= rowCount())
        return -1;
    if (m_windowed)
        return m_window.id(row);
    // The rowid column follows the stored ones in the query's result.
    const QVariant v = QSqlQueryModel::data(createIndex(row, m_record.count()), Qt::DisplayRole);
    return v.isValid() && !v.isNull() ? v.toLongLong() : -1;
}

// Writes by rowid with the value bound rather than placed in the SQL text. Then it records the
// value where reads will see it: patched into the window, or kept in m_written for a full dataset.
// Footer totals and computed values are invalidated because they may depend on the column.
bool HubDataset::setValue(int row, const QString &field, const QVariant &value, QString *error)
{
    const int column = m_record.indexOf(field);
    if (!isTable() || !m_open || column < 0 || row < 0 || row >= rowCount()) {
        setError(error, objectName() + QStringLiteral(": cannot write ") + field);
        return false;
    }
    QSqlQuery q;
    q.prepare(QStringLiteral("update ") + quotedName(m_table) + QStringLiteral(" set ")
              + quotedName(m_record.fieldName(column)) + QStringLiteral("=? where rowid=?"));
    q.addBindValue(sqlValue(value));
    q.addBindValue(rowId(row));
    if (!q.exec()) {
        setError(error, Database::errorText(q.lastError()));
        return false;
    }
    if (m_windowed)
        m_window.patch(row, column, value);
    else
        m_written.insert(cellKey(row, column), value);
    m_windowSumsValid = false;
    m_computedCache.clear();
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    return true;
}

// A full dataset scans each row's rowid in turn, so the cost grows with the row count; a windowed
// one answers through positionOf.
int HubDataset::rowOfId(qint64 id) const
{
    if (!isTable() || !m_open || id < 0)
        return -1;
    if (m_windowed)
        return m_window.positionOf(id);
    for (int r = 0; r < rowCount(); ++r)
        if (rowId(r) == id)
            return r;
    return -1;
}

// An equal list keeps the window totals; any change invalidates them until the next reading of the
// ids.
void HubDataset::setSumFields(const QStringList &fields)
{
    if (fields == m_sumFields)
        return;
    m_sumFields = fields;
    m_windowSumsValid = false;
}

// Returns the window's totals when they were read for exactly these fields. Otherwise it runs one
// select of totals over the same source and where as the dataset, ignoring its sort. SQLite's
// total() gives 0 over no rows, where sum() would give NULL.
QList<double> HubDataset::sums(const QStringList &fields, QString *error) const
{
    if (m_windowed && m_open && m_windowSumsValid && fields == m_sumFields)
        return m_windowSums;
    QStringList totals;
    for (const QString &f : fields) {
        if (m_record.indexOf(f) < 0) {
            setError(error, objectName() + QStringLiteral(": cannot sum ") + f);
            return {};
        }
        // Added up in millionths: whole numbers add exactly, so 50,000 amounts of two decimals
        // total to the cent instead of drifting in the last of the 15 digits shown.
        totals << QStringLiteral("total(round(") + quotedName(f) + QStringLiteral("*1000000))/1000000");
    }
    // Checked after the field loop, so an unknown field is reported before a closed dataset is.
    if (!m_open || totals.isEmpty()) {
        setError(error, objectName() + QStringLiteral(": closed"));
        return {};
    }
    const QString from = isTable() ? quotedName(m_table) : QStringLiteral("(") + m_sql + QStringLiteral(")");
    QSqlQuery q(QSqlDatabase::database());
    q.setForwardOnly(true);
    bool ok = q.prepare(QStringLiteral("select ") + totals.join(QLatin1Char(',')) + QStringLiteral(" from ") + from
                        + whereText());
    if (ok && !isTable())
        for (const QVariant &v : m_binds)
            q.addBindValue(sqlValue(v));
    if (!ok || !q.exec() || !q.next()) {
        setError(error, objectName() + QStringLiteral(": ") + q.lastError().text());
        return {};
    }
    QList<double> out;
    for (int i = 0; i < totals.size(); ++i)
        out << q.value(i).toDouble();
    return out;
}

bool HubDataset::locateInWindow(int column, const QVariant &value)
{
    // The first match in view order: the filter, the value (the column's collation lets an
    // index help, the binary one makes texts compare exactly), then the dataset's own order.
    const QString name = quotedName(m_record.fieldName(column));
    QSqlQuery q(QSqlDatabase::database());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("select rowid from ") + quotedName(m_table)
                   + whereText(name + QStringLiteral("=? and ") + name + QStringLiteral("=? collate binary"))
                   + orderText() + QStringLiteral(" limit 1")))
        return false;
    // Both placeholders take the same value: the first is compared in the column's collation, the
    // second in binary, so a case-insensitive column still matches only the exact text.
    q.addBindValue(sqlValue(value));
    q.addBindValue(sqlValue(value));
    if (!q.exec() || !q.next())
        return false;
    // A rowid not among the window's ids gives -1, and the locate fails.
    const int row = m_window.positionOf(q.value(0).toLongLong());
    if (row < 0)
        return false;
    setCurrentRow(row);
    return true;
}

// An out-of-range row is clamped into the existing rows, so row 50 of 20 becomes 19 and -5 becomes
// 0; with no rows it becomes -1. The signal fires only on a real change.
void HubDataset::setCurrentRow(int row)
{
    if (row < -1 || row >= rowCount())
        row = rowCount() > 0 ? qBound(0, row, rowCount() - 1) : -1;
    if (row == m_current)
        return;
    m_current = row;
    Q_EMIT currentRowChanged(row);
}

// Reads with any pending filter first, so the match is among the rows the user will see. Stored
// columns of a windowed dataset are searched in the database. Computed columns and full datasets
// compare each row's text with the value's, skipping nulls, so an empty value never matches a null
// cell.
bool HubDataset::locate(const QString &field, const QVariant &value)
{
    if (!catchUp())
        return false;
    const int column = fieldIndex(field);
    if (column < 0)
        return false;
    if (m_windowed && column < storedColumns())
        return locateInWindow(column, value);
    const QString wanted = value.toString();
    for (int r = 0; r < rowCount(); ++r) {
        const QVariant v = data(index(r, column), Qt::EditRole);
        if (!v.isNull() && v.toString() == wanted) {
            setCurrentRow(r);
            return true;
        }
    }
    return false;
}

// A windowed dataset counts the window's ids; otherwise the count is the rows QSqlQueryModel has
// fetched.
int HubDataset::rowCount(const QModelIndex &parent) const
{
    if (m_windowed)
        return parent.isValid() || !m_open ? 0 : m_window.count();
    return QSqlQueryModel::rowCount(parent);
}

// The hidden rowid column is never counted, because storedColumns comes from m_record.
int HubDataset::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_open)
        return 0;
    return storedColumns() + int(m_computed.size());
}

// Only the display and edit roles carry values. Stored columns read through storedValue, and
// computed ones are cached per cell for full datasets.
QVariant HubDataset::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int stored = storedColumns();
    if (index.column() < stored)
        return storedValue(index.row(), index.column());
    const int c = index.column() - stored;
    if (c >= m_computed.size())
        return {};
    // A windowed dataset computes afresh: its lookups are cheap, and a cache would grow with
    // every row scrolled past.
    if (m_windowed)
        return m_computed.at(c).compute(*this, index.row());
    const quint64 key = cellKey(index.row(), index.column());
    auto it = m_computedCache.constFind(key);
    if (it == m_computedCache.constEnd())
        it = m_computedCache.insert(key, m_computed.at(c).compute(*this, index.row()));
    return *it;
}

// Only stored columns can be written; computed ones are refused.
bool HubDataset::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() >= storedColumns())
        return false;
    return setValue(index.row(), m_record.fieldName(index.column()), value);
}

// Stored columns of a table become editable; query datasets and computed columns keep the base
// flags.
Qt::ItemFlags HubDataset::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QSqlQueryModel::flags(index);
    if (index.isValid() && isTable() && index.column() < storedColumns())
        f |= Qt::ItemIsEditable;
    return f;
}

// Horizontal headers show the field names, stored ones then computed ones, so the hidden rowid
// never appears.
QVariant HubDataset::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const QStringList names = fieldNames();
        return section >= 0 && section < names.size() ? QVariant(names.at(section)) : QVariant();
    }
    return QSqlQueryModel::headerData(section, orientation, role);
}
