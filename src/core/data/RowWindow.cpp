#include "core/data/RowWindow.h"

#include "core/data/Database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

#include <algorithm>

bool RowWindow::load(const QString &idSql, const QString &table, const QStringList &columns, QString *error,
                     bool sortIds)
{
    clear();
    // Straight on the engine: a queue of tens of thousands of orders opens in the time SQLite
    // takes, where the driver would build a value object per id.
    const QSqlDatabase db = QSqlDatabase::database();
    sqlite3 *h = Database::handle(db);
    if (!h) {
        if (error)
            *error = Database::errorText(QSqlError(), db);
        return false;
    }
    sqlite3_stmt *stmt = nullptr;
    // Room for every row the table can hold, its largest rowid, made at once: growing the list
    // as the ids come would copy it again and again into fresh memory. What is never filled is
    // never touched, so it costs next to nothing.
    const QByteArray most = (QStringLiteral("select max(rowid) from ") + table).toUtf8();
    if (sqlite3_prepare_v2(h, most.constData(), int(most.size()), &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        m_ids.reserve(size_t(std::clamp<qint64>(sqlite3_column_int64(stmt, 0), 0, MaxReserved)));
    sqlite3_finalize(stmt);
    stmt = nullptr;
    const QByteArray sql = idSql.toUtf8();
    int rc = sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &stmt, nullptr);
    if (rc == SQLITE_OK) {
        const int added = sqlite3_column_count(stmt) - 1;
        m_totals.assign(size_t(qMax(added, 0)), 0.0);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            m_ids.push_back(sqlite3_column_int64(stmt, 0));
            for (int c = 0; c < added; ++c)
                if (sqlite3_column_type(stmt, c + 1) != SQLITE_NULL)
                    m_totals[size_t(c)] += sqlite3_column_double(stmt, c + 1);
        }
    }
    // A statement can fail after its first rows (a term only some rows reach): no half list.
    const bool failed = rc != SQLITE_DONE;
    if (failed && error)
        *error = Database::errorText(Database::handleError(db), db);
    sqlite3_finalize(stmt);
    if (failed) {
        clear();
        return false;
    }
    if (sortIds && !std::is_sorted(m_ids.begin(), m_ids.end()))
        std::sort(m_ids.begin(), m_ids.end());

    QStringList marks;
    for (int i = 0; i < BlockRows; ++i)
        marks << QStringLiteral("?");
    m_blockSql = QStringLiteral("select ") + columns.join(QLatin1Char(',')) + QStringLiteral(",rowid from ") + table
                 + QStringLiteral(" where rowid in (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    return true;
}

void RowWindow::clear()
{
    m_ids.clear();
    m_ids.shrink_to_fit();
    m_totals.clear();
    m_blocks.clear();
    m_blockQuery = QSqlQuery();
    m_prepared = false;
}

int RowWindow::positionOf(qint64 id) const
{
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : int(it - m_ids.begin());
}

const RowWindow::Block &RowWindow::block(int position) const
{
    const int number = position / BlockRows;
    auto it = m_blocks.find(number);
    if (it != m_blocks.end()) {
        it->used = ++m_clock;
        return *it;
    }
    if (m_blocks.size() >= CachedBlocks) {
        auto oldest = m_blocks.begin();
        for (auto b = m_blocks.begin(); b != m_blocks.end(); ++b)
            if (b->used < oldest->used)
                oldest = b;
        m_blocks.erase(oldest);
    }

    const int first = number * BlockRows;
    const int last = std::min(first + BlockRows, count()) - 1;
    Block fresh;
    fresh.used = ++m_clock;
    fresh.rows.resize(last - first + 1);
    if (!m_prepared) {
        m_blockQuery = QSqlQuery(QSqlDatabase::database());
        m_blockQuery.setForwardOnly(true);
        m_prepared = m_blockQuery.prepare(m_blockSql);
    }
    if (m_prepared) {
        // A short last block repeats its last id in the unused places.
        for (int i = 0; i < BlockRows; ++i)
            m_blockQuery.bindValue(i, id(std::min(first + i, last)));
        if (m_blockQuery.exec()) {
            QHash<qint64, QVariantList> byId;
            const int columns = m_blockQuery.record().count() - 1;
            while (m_blockQuery.next()) {
                QVariantList cells;
                cells.reserve(columns);
                for (int c = 0; c < columns; ++c)
                    cells.append(m_blockQuery.value(c));
                byId.insert(m_blockQuery.value(columns).toLongLong(), cells);
            }
            for (int p = first; p <= last; ++p)
                fresh.rows[p - first] = byId.value(id(p));
        }
        m_blockQuery.finish(); // no read left open between two paints
    }
    return *m_blocks.insert(number, std::move(fresh));
}

QVariant RowWindow::cell(int position, int column) const
{
    const QVariantList &cells = block(position).rows.at(position % BlockRows);
    return column >= 0 && column < cells.size() ? cells.at(column) : QVariant();
}

QVariantList RowWindow::row(int position) const { return block(position).rows.at(position % BlockRows); }

void RowWindow::patch(int position, int column, const QVariant &value)
{
    const auto it = m_blocks.find(position / BlockRows);
    if (it == m_blocks.end())
        return;
    QVariantList &cells = it->rows[position % BlockRows];
    if (column >= 0 && column < cells.size())
        cells[column] = value;
}

void RowWindow::dropBlocks() { m_blocks.clear(); }
