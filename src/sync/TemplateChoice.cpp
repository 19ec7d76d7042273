/*
 * Picks and writes the express template of each paid, unprinted order that has none. setprmoudle()
 * clears the area cache, loads the template list and the default, reads the matching orders into
 * memory, then in one transaction tries the seller memo, the buyer message and the area rules on
 * each. It writes each result by row id. Area answers are cached for one run only, and the hub
 * datasets are refreshed at the end.
 */
#include "sync/TemplateChoice.h"

#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

#include <vector>

namespace {

// Own expression objects: the shared one keeps its case option between callers.
const QRegularExpression &refusal()
{
    // Built once, on first use, from the public pattern.
    static const QRegularExpression re(TemplateChoice::refusalPattern());
    return re;
}

const QRegularExpression &wholeArea()
{
    static const QRegularExpression re(TemplateChoice::wholeAreaPattern());
    return re;
}

struct Order
{
    qint64 id;
    QString areaId, buyerMessage, sellerMemo;
};

// The first column of the first row, empty when there is none.
QString firstValue(QSqlQuery &q) { return q.next() ? q.value(0).toString() : QString(); }

} // namespace

TemplateChoice::TemplateChoice(DataHub *hub, const QSqlDatabase &db) : m_hub(hub), m_db(db) {}

QString TemplateChoice::refusalPattern() { return QStringLiteral("拒收|不到|勿|不要|别发|不发"); }
QString TemplateChoice::wholeAreaPattern() { return QStringLiteral("全境|全区"); }

QString TemplateChoice::fromText(const QString &text, const QList<Template> &templates)
{
    if (text.isEmpty())
        return {};
    // Later matches overwrite earlier ones, so the last template in list order wins: when the
    // short names of both the first and the third template occur in the text, the third one's name
    // is returned.
    QString found;
    for (const Template &t : templates) {
        if (!t.shortName.isEmpty() && text.contains(t.shortName, Qt::CaseSensitive))
            found = t.name;
    }
    // Refusal is checked after the scan and cancels any match, so a memo that names a template but
    // also refuses it falls through to the next text.
    if (refusal().match(text).hasMatch())
        return {};
    return found;
}

QList<TemplateChoice::Template> TemplateChoice::templates() const
{
    QList<Template> out;
    QSqlQuery q = sqlRun(QStringLiteral("select pname1, printmoudle from prmoudle order by prnum desc, id"), {}, m_db);
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString()});
    return out;
}

QString TemplateChoice::fromArea(const QString &areaId)
{
    // Empty answers are cached too, so an area with no template is not queried again in the same
    // run.
    const auto known = m_byArea.constFind(areaId);
    if (known != m_byArea.constEnd())
        return *known;

    QString choice;
    QSqlQuery assigned = sqlRun(QStringLiteral("select express from areacn where area_id=? order by rowid"), {areaId}, m_db);
    if (assigned.next())
        choice = assigned.value(0).toString().section(QLatin1Char(','), 0, 0);
    if (choice.isEmpty()) {
        QSqlQuery covered = sqlRun(QStringLiteral("select prmoudle.printmoudle, kdarea.cover from kdarea, prmoudle"
                                                  " where kdarea.area_id=? and prmoudle.company_code=kdarea.code"
                                                  " order by prmoudle.prnum desc, prmoudle.id, kdarea.id"),
                                   {areaId}, m_db);
        // Only the first joined row is tested; when its cover lacks the whole-area words the rule
        // gives nothing, even if a later row has them.
        if (covered.next() && wholeArea().match(covered.value(1).toString()).hasMatch())
            choice = covered.value(0).toString();
    }
    if (choice.isEmpty()) {
        QSqlQuery used = sqlRun(QStringLiteral("select prmoudle.printmoudle from kdarea, prmoudle"
                                               " where kdarea.area_id=? and prmoudle.company_code=kdarea.code"
                                               " and kdarea.num>0"
                                               " order by kdarea.num desc, kdarea.id, prmoudle.prnum desc, prmoudle.id"),
                                {areaId}, m_db);
        // Ties on num fall back to kdarea id, then template priority.
        choice = firstValue(used);
    }
    // m_default is itself empty when no template has sel=1, and the empty name is still written.
    if (choice.isEmpty())
        choice = m_default;
    m_byArea.insert(areaId, choice);
    return choice;
}

int TemplateChoice::setprmoudle()
{
    // Cleared at the start of each run, so the area answers follow the current areacn and kdarea
    // rows.
    m_byArea.clear();
    const QList<Template> all = templates();
    QSqlQuery byDefault = sqlRun(QStringLiteral("select printmoudle from prmoudle where sel=1 order by prnum desc, id"), {}, m_db);
    m_default = firstValue(byDefault);

    // Read first: the writes change which rows the query would still give.
    std::vector<Order> orders;
    {
        QSqlQuery q = sqlRun(QStringLiteral("select id, area_id, buyer_message, seller_memo from trades"
                                            " where status='买家已付款' and alprintstatus=0 and len(printmoudle)<1"
                                            " order by id"),
                             {}, m_db);
        while (q.next())
            orders.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    }

    int written = 0;
    sqlKeepingTransaction(
        [&] {
            // By row: imports store several orders under one order number, or none.
            SqlStatement write(m_db, QStringLiteral("update trades set printmoudle=? where id=?"));
            for (const Order &o : orders) {
                QString choice = fromText(o.sellerMemo, all);
                if (choice.isEmpty())
                    choice = fromText(o.buyerMessage, all);
                if (choice.isEmpty())
                    choice = fromArea(o.areaId);
                // Written by id even when the name is empty, so written counts every order that
                // was read.
                write.run({choice, o.id});
                ++written;
            }
        },
        m_db);

    if (m_hub) {
        // Runs after the transaction call has returned; a failed refresh throws SqlError while the
        // written templates remain.
        for (HubDataset *dataset : {m_hub->trades, m_hub->MemTableEh1}) {
            QString error;
            if (!dataset->refresh(&error))
                throw SqlError(error.toStdString());
        }
    }
    return written;
}
