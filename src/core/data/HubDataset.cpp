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

quint64 cellKey(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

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

QString HubDataset::selectStatement() const
{
    QString from;
    if (isTable())
        from = QStringLiteral("select *, rowid as ") + RowIdColumn + QStringLiteral(" from ") + quotedName(m_table);
    else if (m_filter.isEmpty() && m_sort.isEmpty())
        return m_sql; // keeps the caller's own order
    else
        from = QStringLiteral("select * from (") + m_sql + QStringLiteral(")");
    if (!m_filter.isEmpty())
        from += QStringLiteral(" where (") + m_filter + QStringLiteral(")");
    if (!m_sort.isEmpty()) {
        const QStringList parts = m_sort.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        from += QStringLiteral(" order by ") + quotedName(parts.first());
        if (parts.size() > 1)
            from += QStringLiteral(" desc");
    }
    // Tables keep the order their rows were stored in (also among equal sort values), whatever
    // index the filter makes the engine use.
    if (isTable())
        from += (m_sort.isEmpty() ? QStringLiteral(" order by ") : QStringLiteral(", ")) + QStringLiteral("rowid");
    return from;
}

bool HubDataset::open(QString *error)
{
    if (!isTable() && m_sql.trimmed().isEmpty()) {
        close();
        setError(error, objectName() + QStringLiteral(": no SQL"));
        return false;
    }
    const QSqlDatabase db = QSqlDatabase::database();
    QSqlQuery q(db);
    q.setForwardOnly(false);
    bool ok = q.prepare(selectStatement());
    if (ok) {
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
    m_written.clear();
    m_computedCache.clear();
    m_record = q.record();
    if (isTable())
        m_record.remove(m_record.indexOf(RowIdColumn));
    m_open = true;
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

void HubDataset::close()
{
    const bool was = m_open;
    m_open = false;
    clear();
    m_written.clear();
    m_computedCache.clear();
    setCurrentRow(-1);
    if (was)
        Q_EMIT closed();
}

bool HubDataset::refresh(QString *error)
{
    if (!m_open)
        return true;
    const qint64 id = rowId(m_current);
    const int oldRow = m_current;
    if (!open(error))
        return false;
    if (id >= 0) {
        for (int r = 0; r < rowCount(); ++r)
            if (rowId(r) == id) {
                setCurrentRow(r);
                return true;
            }
    }
    if (!isTable() && oldRow >= 0)
        setCurrentRow(qMin(oldRow, rowCount() - 1));
    return true;
}

void HubDataset::setSql(const QString &sql, const QVariantList &binds)
{
    close();
    m_sql = sql;
    m_binds = binds;
}

bool HubDataset::setFilter(const QString &where, QString *error)
{
    m_filter = where.trimmed();
    return m_open ? open(error) : true;
}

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

void HubDataset::invalidateComputed()
{
    m_computedCache.clear();
    if (m_open && rowCount() > 0 && !m_computed.isEmpty())
        Q_EMIT dataChanged(index(0, storedColumns()), index(rowCount() - 1, columnCount() - 1));
}

int HubDataset::storedColumns() const { return m_open ? m_record.count() : 0; }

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

QVariant HubDataset::storedValue(int row, int column) const
{
    const auto it = m_written.constFind(cellKey(row, column));
    if (it != m_written.constEnd())
        return *it;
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

QVariantMap HubDataset::rowValues(int row) const
{
    QVariantMap out;
    if (row < 0 || row >= rowCount())
        return out;
    for (int c = 0; c < storedColumns(); ++c)
        out.insert(m_record.fieldName(c), storedValue(row, c));
    return out;
}

qint64 HubDataset::rowId(int row) const
{
    if (!isTable() || !m_open || row < 0 || row >= rowCount())
        return -1;
    // The rowid column follows the stored ones in the query's result.
    const QVariant v = QSqlQueryModel::data(createIndex(row, m_record.count()), Qt::DisplayRole);
    return v.isValid() && !v.isNull() ? v.toLongLong() : -1;
}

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
    m_written.insert(cellKey(row, column), value);
    m_computedCache.clear();
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    return true;
}

void HubDataset::setCurrentRow(int row)
{
    if (row < -1 || row >= rowCount())
        row = rowCount() > 0 ? qBound(0, row, rowCount() - 1) : -1;
    if (row == m_current)
        return;
    m_current = row;
    Q_EMIT currentRowChanged(row);
}

bool HubDataset::locate(const QString &field, const QVariant &value)
{
    const int column = fieldIndex(field);
    if (column < 0)
        return false;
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

int HubDataset::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_open)
        return 0;
    return storedColumns() + int(m_computed.size());
}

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
    const quint64 key = cellKey(index.row(), index.column());
    auto it = m_computedCache.constFind(key);
    if (it == m_computedCache.constEnd())
        it = m_computedCache.insert(key, m_computed.at(c).compute(*this, index.row()));
    return *it;
}

bool HubDataset::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() >= storedColumns())
        return false;
    return setValue(index.row(), m_record.fieldName(index.column()), value);
}

Qt::ItemFlags HubDataset::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QSqlQueryModel::flags(index);
    if (index.isValid() && isTable() && index.column() < storedColumns())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant HubDataset::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const QStringList names = fieldNames();
        return section >= 0 && section < names.size() ? QVariant(names.at(section)) : QVariant();
    }
    return QSqlQueryModel::headerData(section, orientation, role);
}
