#pragma once

#include "core/data/RowWindow.h"

#include <QHash>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// One database object of the data hub that windows bind their grids and edits to: either a table
// (every column of it, editable, each write going to the row by its rowid) or a query (SQL text set
// by a caller, read-only). Both carry a row filter (a where-text built with sqlFilter), an
// optional sort ("field" or "field DESC"), a current row, and computed columns shown after the
// stored ones. Opening loads every row, so a grid never stops at the driver's first batch.
//
// A windowed table dataset (setWindowed) instead reads only the row ids in view order when it
// opens, so rowCount() is exact at once, and reads the cells in blocks of rows by id when they
// are asked for (RowWindow.h): the order queues over tens of thousands of orders open in the
// time of one id query and hold a few hundred rows. Everything below keeps its meaning.
//
// The dataset asks for Qt's default connection each time it opens, so it survives the connection
// being closed and opened again (the maintenance command); close() releases the query first.
class HubDataset : public QSqlQueryModel
{
    Q_OBJECT
public:
    // A dataset over one table.
    HubDataset(const QString &objectName, const QString &table, QObject *parent = nullptr);
    // A dataset over SQL text that callers set (setSql).
    explicit HubDataset(const QString &objectName, QObject *parent = nullptr);
    ~HubDataset() override;

    QString tableName() const { return m_table; }
    bool isTable() const { return !m_table.isEmpty(); }

    // Table datasets only: windowed reading as described above. Closes the dataset.
    void setWindowed(bool on);
    bool isWindowed() const { return m_windowed; }

    // Opens (or reopens) the dataset with its SQL, filter and sort. False with *error set when
    // the statement cannot run; the dataset is then closed.
    bool open(QString *error = nullptr);
    void close();
    bool isOpen() const { return m_open; }
    // Reopens when open, keeping the current row on the same record where it still exists.
    bool refresh(QString *error = nullptr);
    // Shows the database's cells anew after writes that went around this dataset: a windowed
    // dataset keeps its rows, order, current row and the views' selections; others refresh.
    void reread();

    // Query datasets: the SQL with its bound values ("?" in the text). Closes the dataset.
    void setSql(const QString &sql, const QVariantList &binds = {});
    QString sql() const { return m_sql; }

    // The row filter: a where-text from code and sqlFilter(); empty shows every row. Applied
    // at once when the dataset is open.
    bool setFilter(const QString &where, QString *error = nullptr);
    QString filter() const { return m_filter; }
    // The filter for when the rows are next needed, for a dataset no grid shows at the moment:
    // an open dataset keeps the rows it has (isBehind) until catchUp(), locate() or any opening
    // reads them with the new filter.
    void setFilterLater(const QString &where);
    bool isBehind() const { return m_behind; }
    bool catchUp(QString *error = nullptr);

    // Sort by one stored column, "field" or "field DESC"; empty keeps the table's order. An
    // unknown column is refused (false).
    bool setSort(const QString &sort, QString *error = nullptr);
    QString sort() const { return m_sort; }

    // A column computed from the row (lookup and calculated fields), after the stored columns.
    using Compute = std::function<QVariant(const HubDataset &, int row)>;
    void addComputedColumn(const QString &name, Compute compute);
    // Forgets cached computed values (the data they look up changed).
    void invalidateComputed();

    // Columns by name: stored ones first, then computed ones; -1 when unknown.
    int fieldIndex(const QString &name) const;
    QStringList fieldNames() const;
    QVariant value(int row, const QString &field) const;
    // Stored columns only (QSqlQueryModel::record() also carries the hidden rowid column).
    QVariantMap rowValues(int row) const;
    qint64 rowId(int row) const;          // table datasets: the row's rowid; -1 otherwise
    int rowOfId(qint64 id) const;         // the row showing a rowid; -1 when none

    // Sums of stored columns over the rows the filter shows, in one query (a footer's figures),
    // exact to six decimal places; no row sums to 0. Empty with *error set when the dataset is closed, a field is unknown or
    // the query fails.
    QList<double> sums(const QStringList &fields, QString *error = nullptr) const;
    // The fields a shown footer adds up. A windowed dataset adds them up as it reads its row ids,
    // so sums() of exactly these fields costs no second pass over the rows until they change.
    void setSumFields(const QStringList &fields);

    // Writes one stored column of a row (by rowid) and shows the new value. False when the
    // dataset is not a table, the column is unknown or the statement fails.
    bool setValue(int row, const QString &field, const QVariant &value, QString *error = nullptr);

    // The current row (-1 when the dataset is empty or closed); opening goes to the first row.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    QVariant currentValue(const QString &field) const { return value(m_current, field); }
    // Goes to the first row whose field equals value (texts compare exactly); false when none.
    // Windowed datasets ask the database for the first match within filter and sort.
    bool locate(const QString &field, const QVariant &value);

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    void currentRowChanged(int row);
    void opened();
    void closed();

private:
    QString selectStatement() const;
    QString whereText(const QString &extra = QString()) const;
    QString orderText() const;
    bool openWindow(QString *error);
    bool locateInWindow(int column, const QVariant &value);
    int storedColumns() const;
    QVariant storedValue(int row, int column) const;

    QString m_table;
    QString m_sql;
    QVariantList m_binds;
    QString m_filter;
    QString m_sort;
    bool m_open = false;
    bool m_behind = false; // open on rows of an older filter (setFilterLater)
    bool m_windowed = false;
    RowWindow m_window;
    int m_current = -1;
    QSqlRecord m_record;      // the columns of the last opening, the rowid column excluded
    QHash<quint64, QVariant> m_written; // values written since opening, by row and column
    QStringList m_sumFields;
    QList<double> m_windowSums; // of m_sumFields, from the last reading of the ids
    bool m_windowSumsValid = false;
    struct Computed
    {
        QString name;
        Compute compute;
    };
    QList<Computed> m_computed;
    mutable QHash<quint64, QVariant> m_computedCache;
};
