#include "desk/BatchEdit.h"

#include "core/data/DataHub.h"
#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"
#include "core/text/Text.h"
#include "desk/TrackingNumber.h"

#include <QSet>

namespace BatchEdit {

std::optional<QString> nextFreeNumber(const QString &name, qint64 exceptRow, const QString &exceptTid)
{
    const QString mine = sqlLikeContains(name);
    // The print log copies an order with its row id; its tid tells a copy of a purged order whose
    // id came round again.
    const QString fromTrades = QStringLiteral(" from trades where id<>?");
    const QString fromLog = QStringLiteral(" from tradeslog where not (id is ? and tid is ?)");
    const QVariantList tradesBinds{exceptRow};
    const QVariantList logBinds{exceptRow, exceptTid};

    // A batch gives all its orders one print time and numbers them in view order, not row
    // order: the highest number of the latest print is the last one used.
    const QString newest = QStringLiteral("select trim(prnum) as p, printtime as t%1"
                                          " and printmoudle like ? escape '\\' and length(prnum)>2");
    QSqlQuery q = sqlRun(QStringLiteral("select p from (") + newest.arg(fromTrades) + QStringLiteral(" union all ")
                             + newest.arg(fromLog) + QStringLiteral(") order by t desc, length(p) desc, p desc limit 1"),
                         tradesBinds + QVariantList{mine} + logBinds + QVariantList{mine});
    const QString last = q.next() ? uweb::delphiTrim(q.value(0).toString()) : QString();
    const std::optional<TrackingNumber::Parts> series = TrackingNumber::split(last, TrackingNumber::SuggestPrefix);
    if (last.size() <= 5 || !series)
        return TrackingNumber::nextFree(last);

    // Every number of the series held by another order, in either table, and which of them are
    // the template's own. The prefix is letters and digits only, so it needs no escaping.
    const QString held = QStringLiteral("select trim(prnum), printmoudle like ? escape '\\'%1 and trim(prnum) like ?");
    const QString start = series->prefix + QLatin1Char('%');
    QSqlQuery all = sqlRun(held.arg(fromTrades) + QStringLiteral(" union all ") + held.arg(fromLog),
                           QVariantList{mine} + tradesBinds + QVariantList{start} + QVariantList{mine} + logBinds
                               + QVariantList{start});
    QStringList ours;
    QStringList others;
    while (all.next()) {
        const QString number = uweb::delphiTrim(all.value(0).toString());
        (all.value(1).toBool() ? ours : others) << number;
    }
    return TrackingNumber::nextFree(last, ours, ours + others);
}

QString suggestStart(const QString &templateName) { return nextFreeNumber(templateName).value_or(QString()); }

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
