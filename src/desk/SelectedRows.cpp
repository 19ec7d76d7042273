/*
 * Writes one value into, or deletes, the selected rows of a hub dataset's table by rowid, inside a
 * single transaction. Afterwards the other hub datasets over the same table, and for trades the
 * tradelist dataset, are reread or reopened so every grid matches the table. The helpers find
 * those sibling datasets, quote identifiers through the current connection's driver and reopen
 * datasets after a failure.
 */
#include "desk/SelectedRows.h"

#include "core/data/DataHub.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString Trades = QStringLiteral("trades");

QString quoted(const QString &name)
{
    const QSqlDatabase db = QSqlDatabase::database();
    // Without a driver the name goes into the statement unquoted.
    return db.driver() ? db.driver()->escapeIdentifier(name, QSqlDriver::FieldName) : name;
}

// The hub's datasets over table, dataset itself first.
QList<HubDataset *> over(DataHub &hub, HubDataset &dataset)
{
    // The dataset itself stays first, so callers can skip it with mid(1).
    QList<HubDataset *> out{&dataset};
    // Only direct children of the hub are searched, and table names match without regard to case.
    for (HubDataset *d : hub.findChildren<HubDataset *>(Qt::FindDirectChildrenOnly))
        if (d != &dataset && d->isTable() && d->tableName().compare(dataset.tableName(), Qt::CaseInsensitive) == 0)
            out << d;
    return out;
}

void reopen(const QList<HubDataset *> &datasets)
{
    for (HubDataset *d : datasets)
        d->refresh();
}

bool isTrades(const HubDataset &dataset) { return dataset.tableName().compare(Trades, Qt::CaseInsensitive) == 0; }

} // namespace

void prselect(DataHub &hub, HubDataset &dataset, const QList<qint64> &ids, bool flag, const QString &text,
              const QString &field)
{
    if (ids.isEmpty())
        return;
    const QSqlRecord columns = QSqlDatabase::database().record(dataset.tableName());
    // The check runs before any write, so a dataset that is not a table, or a field its table
    // lacks, throws with nothing changed.
    if (!dataset.isTable() || columns.indexOf(field) < 0)
        throw SqlError((dataset.objectName() + QStringLiteral(": no column ") + field).toStdString());
    // The column is written under the table's own spelling of its name, whatever case field came
    // in.
    const QString column = columns.fieldName(columns.indexOf(field));
    // An empty text writes the boolean flag; any other text is written as it stands.
    const QVariant value = text.isEmpty() ? QVariant(flag) : QVariant(text);
    // Order lines follow only a non-empty text written to the status column of the trades table.
    const bool lines = !text.isEmpty() && isTrades(dataset) && column.compare(QStringLiteral("status"), Qt::CaseInsensitive) == 0;

    // Maps each loaded rowid to its row, so loaded rows are written through the dataset and show
    // the value at once, while other ids get a plain update.
    QHash<qint64, int> rowOf;
    rowOf.reserve(dataset.rowCount());
    for (int r = 0; r < dataset.rowCount(); ++r)
        rowOf.insert(dataset.rowId(r), r);
    const QString update = QStringLiteral("update ") + quoted(dataset.tableName()) + QStringLiteral(" set ")
                           + quoted(column) + QStringLiteral("=? where rowid=?");
    try {
        sqlTransaction([&] {
            for (const qint64 id : ids) {
                // -1 means the id is not among the dataset's loaded rows.
                const int row = rowOf.value(id, -1);
                QString error;
                if (row < 0)
                    sqlRun(update, {value, id});
                else if (!dataset.setValue(row, column, value, &error))
                    throw SqlError(error.toStdString());
                if (lines) // order lines carry only their order's number
                    sqlRun(QStringLiteral("update tradelist set status=? where tid=(select tid from trades where rowid=?)"),
                           {text, id});
            }
        });
    } catch (const SqlError &) {
        // The rollback undoes writes the dataset already shows, so every dataset over the table is
        // reopened before the error goes on to the caller.
        reopen(over(hub, dataset));
        throw;
    }
    // The edited dataset already holds the new values; only the others reread.
    for (HubDataset *other : over(hub, dataset).mid(1))
        other->reread();
    // tradelist needs reloading only when the order lines were changed.
    if (lines)
        hub.tradelist->refresh();
}

void delrec(DataHub &hub, HubDataset &dataset, const QList<qint64> &ids)
{
    // Unlike prselect, a dataset that is not a table is passed over silently.
    if (ids.isEmpty() || !dataset.isTable())
        return;
    const bool trades = isTrades(dataset);
    const QString remove =
        QStringLiteral("delete from ") + quoted(dataset.tableName()) + QStringLiteral(" where rowid=?");
    // Collected before the transaction, so the same datasets are reopened on success and on
    // failure.
    QList<HubDataset *> touched = over(hub, dataset);
    if (trades)
        touched << hub.tradelist;
    try {
        sqlTransaction([&] {
            for (const qint64 id : ids) {
                if (trades) {
                    QSqlQuery q = sqlRun(QStringLiteral("select tid from trades where rowid=?"), {id});
                    // An id whose row is already gone is skipped, along with its lines.
                    if (!q.next())
                        continue;
                    const QString tid = q.value(0).toString();
                    // Releases the select before the delete statements run.
                    q.finish();
                    // Lines belong to an order number; another row that keeps it keeps them.
                    sqlRun(QStringLiteral("delete from tradelist where tid=?"
                                          " and not exists (select 1 from trades where tid=? and rowid<>?)"),
                           {tid, tid, id});
                }
                sqlRun(remove, {id});
            }
        });
    } catch (const SqlError &) {
        reopen(touched);
        throw;
    }
    reopen(touched);
}
