#include "desk/BatchEdit.h"

#include "core/data/DataHub.h"
#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"
#include "core/uweb/Text.h"
#include "desk/TrackingNumber.h"

#include <QSet>

namespace BatchEdit {

QString lastNumber(const QString &table, const QString &name)
{
    // A batch gives all its orders one print time and numbers them in view order, not row
    // order: the highest number of the latest print is the last one used.
    QSqlQuery q = sqlRun(QStringLiteral("select prnum from ") + table
                             + QStringLiteral(" where printmoudle like ? escape '\\' and length(prnum)>2"
                                              " order by printtime desc, length(trim(prnum)) desc,"
                                              " trim(prnum) desc limit 1"),
                         {sqlLikeContains(name)});
    return q.next() ? uweb::delphiTrim(q.value(0).toString()) : QString();
}

QString suggestStart(const QString &templateName)
{
    QString last = lastNumber(QStringLiteral("trades"), templateName);
    if (last.isEmpty())
        last = lastNumber(QStringLiteral("tradeslog"), templateName);
    return TrackingNumber::suggestion(last);
}

Numbering numberMarked(DataHub &hub, const QString &start)
{
    const QString first = uweb::delphiTrim(start);
    if (first.size() <= 5 || !TrackingNumber::sequence(first, 1))
        return Numbering::BadStart;

    HubDataset &trades = *hub.trades;
    QString error;
    if ((trades.isBehind() && !trades.catchUp(&error)) || (!trades.isOpen() && !trades.open(&error)))
        throw SqlError(error.toStdString());
    QSet<qint64> marked;
    QSqlQuery q = sqlRun(QStringLiteral("select rowid from trades where sends<>0"));
    while (q.next())
        marked.insert(q.value(0).toLongLong());
    QList<int> rows; // in view order
    for (int r = 0; r < trades.rowCount(); ++r)
        if (marked.contains(trades.rowId(r)))
            rows << r;
    if (rows.isEmpty())
        return Numbering::NoneMarked;
    const std::optional<QStringList> numbers = TrackingNumber::sequence(first, int(rows.size()));
    if (!numbers)
        return Numbering::BadStart;

    try {
        sqlTransaction([&] {
            for (int i = 0; i < rows.size(); ++i) {
                QString failed;
                if (!trades.setValue(rows.at(i), QStringLiteral("prnum"), numbers->at(i), &failed))
                    throw SqlError(failed.toStdString());
            }
        });
    } catch (const SqlError &) {
        trades.refresh();
        throw;
    }
    hub.MemTableEh1->reread();
    return Numbering::Numbered;
}

} // namespace BatchEdit
