/*
 * Builds the SQL filters and update statements behind the per-district express assignment. The
 * static helpers turn typed text into filter strings, and setFilter and sort hand those strings to
 * the hub's cn dataset. The click handlers write sel or express into areacn, limited by that
 * dataset's current filter, and then refresh cn so the grid shows the stored values. A rejected
 * filter or sort throws SqlError.
 */
#include "detail/AreaExpress.h"

#include "core/data/DataHub.h"
#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"
#include "core/text/Text.h"
#include "desk/SelectedRows.h"

QString AreaExpress::keywordPlaceholder() { return QStringLiteral("关键词搜索"); }
QString AreaExpress::expressPlaceholder() { return QStringLiteral("按地区指定快递"); }

QString AreaExpress::provinceFilter(const QString &province)
{
    return province.isEmpty() ? QString() : sqlFilter(QStringLiteral("state=?"), {province});
}

QString AreaExpress::keywordFilter(const QString &keyword)
{
    // Trimming comes before the placeholder check, so an edit that holds only spaces gives no
    // filter.
    const QString k = uweb::delphiTrim(keyword);
    if (k.isEmpty() || k == keywordPlaceholder())
        return {};
    // One pattern is bound three times, once per column, and each like declares backslash as its
    // escape, so characters escaped in the pattern match literally.
    const QString pattern = sqlLikeContains(k);
    return sqlFilter(QStringLiteral("(state like ? escape '\\') or (area_name like ? escape '\\')"
                                    " or (parent_name like ? escape '\\')"),
                     {pattern, pattern, pattern});
}

QString AreaExpress::edit1Text(const QString &current, const QStringList &templateNames)
{
    // For example, an empty Edit1 with templates A and B gives "A,B"; with no templates the
    // placeholder or empty text comes back unchanged.
    if ((current.isEmpty() || current == expressPlaceholder()) && !templateNames.isEmpty())
        return templateNames.join(QLatin1Char(','));
    return current;
}

QStringList AreaExpress::provinces(bool inAreaOrder)
{
    // Area order takes the six-character type '2' ids sorted by id, leaving one named entry out;
    // the state table gives its rows without an order by.
    QSqlQuery q = sqlRun(inAreaOrder ? QStringLiteral("select area_name from area where type='2' and len(area_id)=6"
                                                      " and area_name<>'海外' order by area_id")
                                     : QStringLiteral("select area_name from state"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

void AreaExpress::setFilter(const QString &where)
{
    QString error;
    if (!m_hub.cn->setFilter(where, &error))
        throw SqlError(error.toStdString());
}

void AreaExpress::CheckBox1Click(bool checked)
{
    HubDataset *cn = m_hub.cn;
    // An empty dataset runs no update at all.
    if (cn->rowCount() == 0)
        return;
    const QString filter = cn->filter();
    // The dataset's own filter text becomes the where clause, so only rows the grid shows change;
    // with no filter the whole table is updated.
    sqlRun(QStringLiteral("update areacn set sel=?") + (filter.isEmpty() ? QString() : QStringLiteral(" where ") + filter),
           {checked});
    // Re-reads cn so the check column shows the new sel values.
    cn->refresh();
}

void AreaExpress::markRows(const QList<qint64> &ids, bool on)
{
    prselect(m_hub, *m_hub.cn, ids, on, QString(), QStringLiteral("sel"));
}

void AreaExpress::Label41Click(const QString &text)
{
    const QString e = uweb::delphiTrim(text);
    if (e.isEmpty())
        return;
    HubDataset *cn = m_hub.cn;
    const QString filter = cn->filter();
    // The filter is bracketed: a keyword filter's "or" terms must not reach unmarked rows.
    sqlRun(QStringLiteral("update areacn set express=? where sel=1")
               + (filter.isEmpty() ? QString() : QStringLiteral(" and (") + filter + QLatin1Char(')')),
           {e});
    cn->refresh();
}

void AreaExpress::sort(const QString &order)
{
    QString error;
    if (!m_hub.cn->setSort(order, &error))
        throw SqlError(error.toStdString());
}
