#pragma once

#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <vector>

// The rows of a windowed table dataset (HubDataset::setWindowed): the row ids in view order,
// read once per opening by one query, and the cells of a few blocks of neighbouring rows, read by
// id when a cell of the block is asked for. Blocks beyond a small cache are dropped, so a grid over
// tens of thousands of orders holds the ids and a few hundred rows, whatever the scrolling.
//
// The database stays the truth: a row deleted behind the window's back reads as empty cells, a
// value written by the dataset is patched into its cached block (or read anew with the block).
class RowWindow
{
public:
    static constexpr int BlockRows = 128;
    static constexpr int CachedBlocks = 12;
    static constexpr qint64 MaxReserved = 4 << 20; // ids set aside ahead at most (32 MB, untouched)

    // Reads the ids: idSql gives the rowid of each row in view order as its first column (or in
    // any order, put in ascending order here with sortIds); any further columns are added up over
    // the rows (totals(), as SQL's total() would), so that a footer's figures cost no second
    // pass. The block reads go to table (an escaped name) for columns (escaped names, in the
    // order the cells are kept). False with *error set when the query fails; the window is then
    // empty.
    bool load(const QString &idSql, const QString &table, const QStringList &columns, QString *error,
              bool sortIds = false);
    // The totals of idSql's further columns, in their order.
    const std::vector<double> &totals() const { return m_totals; }
    // Forgets ids and blocks and releases the queries (before the connection closes).
    void clear();

    int count() const { return int(m_ids.size()); }
    qint64 id(int position) const { return m_ids[size_t(position)]; }
    // The position of a row id; -1 when the window does not hold it.
    int positionOf(qint64 id) const;

    // One stored cell; an invalid value when the row is gone from the table.
    QVariant cell(int position, int column) const;
    // Every stored cell of a row in column order; empty when the row is gone.
    QVariantList row(int position) const;
    // Shows a value the dataset has just written (when the row's block is cached).
    void patch(int position, int column, const QVariant &value);
    // Drops every cached block, so cells are read anew (after writes that went around the dataset).
    void dropBlocks();

private:
    struct Block
    {
        QList<QVariantList> rows; // by position within the block; an empty list for a row gone
        quint64 used = 0;
    };
    const Block &block(int position) const;

    std::vector<qint64> m_ids;
    std::vector<double> m_totals;
    QString m_blockSql;
    mutable QSqlQuery m_blockQuery;
    mutable bool m_prepared = false;
    mutable QHash<int, Block> m_blocks; // by block number
    mutable quint64 m_clock = 0;
};
