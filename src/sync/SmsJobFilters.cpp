/*
 * Builds the where-texts of the SMS job list and the smslog statements that run over them. A view
 * filter comes first. The type and error filters keep only the text before its first "and" and
 * then add their own condition, so they replace each other instead of stacking. The select-all and
 * delete statements take whatever filter the list holds, so they reach the rows it shows.
 */
#include "sync/SmsJobFilters.h"

#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"

namespace {
// The filter's first condition: the type and error boxes keep the view and drop the rest.
QString firstCondition(const QString &current)
{
    const QString base = current.isEmpty() ? QStringLiteral("1=1") : current;
    // The search is for the first "and" anywhere in the text. For example, the refused view's
    // "faq=false and ctfaq is not null " is cut to "faq=false ", so a type chosen there no longer
    // requires ctfaq.
    const qsizetype at = base.indexOf(QLatin1String("and"));
    return at < 0 ? base : base.left(at);
}
} // namespace

QString smsViewFilter(int view)
{
    switch (view) {
    case 1:
        return QStringLiteral("send=false");
    case 2:
        return QStringLiteral("send=True");
    case 3:
        return QStringLiteral("faq=false and ctfaq is not null ");
    default:
        return QString();
    }
}

int smsViewOf(const QString &senderName)
{
    // Example: "nav3" gives 3. "nav5" and "nav" fall through to 1.
    if (senderName.size() == 4 && senderName.startsWith(QLatin1String("nav"))) {
        const int n = senderName.at(3).digitValue();
        if (n >= 1 && n <= 4)
            return n;
    }
    return 1;
}

QString smsErrorListSql() { return QStringLiteral("select DISTINCT ctfaq from smslog where len(ctfaq)>1 "); }

QStringList smsErrorTexts()
{
    QStringList texts;
    QSqlQuery q = sqlRun(smsErrorListSql());
    // prepend reverses the read order, so the last distinct text read comes first.
    while (q.next())
        texts.prepend(q.value(0).toString());
    return texts;
}

QString smsTypeFilter(const QString &current, int index)
{
    return firstCondition(current) + QStringLiteral(" and smstype=") + QString::number(index + 1);
}

QString smsErrorFilter(const QString &current, const QString &errorText)
{
    const QString base = firstCondition(current);
    if (errorText.isEmpty())
        return base;
    // The error text goes in through sqlFilter as a literal. It is never pasted in raw.
    return base + sqlFilter(QStringLiteral(" and ctfaq=?"), {errorText});
}

QString smsSelectAllSql(bool selected, const QString &filter)
{
    QString sql = selected ? QStringLiteral("update smslog set sel=True ") : QStringLiteral("update smslog set sel=false ");
    if (!filter.isEmpty())
        sql += QStringLiteral(" where ") + filter;
    return sql;
}

void smsSelectAll(bool selected, const QString &filter) { sqlRun(smsSelectAllSql(selected, filter)); }

QString smsDeleteSelectedSql(const QString &filter)
{
    QString condition = QStringLiteral("sel=true");
    if (!filter.isEmpty())
        condition += QStringLiteral(" and ") + filter;
    return QStringLiteral("delete from smslog where ") + condition;
}

// The count is the statement's affected rows, so 0 means no row was both selected and shown.
int smsDeleteSelected(const QString &filter) { return sqlRun(smsDeleteSelectedSql(filter)).numRowsAffected(); }

void smsDeleteJob(qint64 id) { sqlRun(QStringLiteral("delete from smslog where id=?"), {id}); }
