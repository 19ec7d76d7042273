#include "desk/BatchPrinter.h"

#include "core/Clock.h"
#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/data/OrderGroup.h"
#include "core/data/SqlRun.h"
#include "core/settings/Settings.h"
#include "core/text/Text.h"
#include "desk/BaseFilters.h"
#include "desk/QueueRules.h"

#include <QSqlQuery>

namespace {

const QString Caption = QStringLiteral("打印出错啦");

QString noWaybillJob() { return QStringLiteral("选择需要打印的订单，检查快递类型是否正确"); }
QString noListJob() { return QStringLiteral("选中需要打印的订单，确保发货单模板文件完好！") + QString(7, QChar(0x3000)); }
QString pos58Refused()
{
    return QStringLiteral("发货单模板不适用当前打印工作！请更换其他模板文件") + QString(6, QChar(0x3000));
}

// The first column of the first row; an invalid value when there is none.
QVariant firstValue(const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q = sqlRun(sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

QString now() { return uweb::dateTimeText(clockNow()); }

// The printer of a kind; empty for the system's default printer.
QString printerOf(const Settings *settings, Settings::PrinterRole role)
{
    return settings ? settings->printerName(role) : QString();
}

QString text(const QVariantMap &row, const char *field) { return row.value(QLatin1String(field)).toString(); }
qint64 rowId(const QVariantMap &row) { return row.value(QStringLiteral("id")).toLongLong(); }

void setFilter(HubDataset *dataset, const QString &where)
{
    QString error;
    if (!dataset->setFilter(where, &error))
        throw SqlError(error.toStdString());
}

void ensureOpen(HubDataset *dataset)
{
    QString error;
    if (!dataset->isOpen() && !dataset->open(&error))
        throw SqlError(error.toStdString());
}

// The job as the print road saw it, first row to last.
QList<QVariantMap> jobRows(const HubDataset *job)
{
    QList<QVariantMap> rows;
    rows.reserve(job->rowCount());
    for (int r = 0; r < job->rowCount(); ++r)
        rows.append(job->rowValues(r));
    return rows;
}

} // namespace

BatchPrinter::BatchPrinter(DataHub &hub, const Settings *settings, QObject *parent)
    : QObject(parent), m_hub(hub), m_settings(settings)
{
    setObjectName(QStringLiteral("BatchPrinter"));
}

QString BatchPrinter::templateFile(const QString &folder, const QString &path)
{
    const QString name = path + QStringLiteral(".fr3");
    if (!Paths::isPlainFileName(path) || !Paths::isPlainFileName(name))
        return {};
    return folder + QLatin1Char('/') + name;
}

void BatchPrinter::SpeedButton2Click(int page, const QList<qint64> &selectedRowIds)
{
    switch (page) {
    case QueueRules::PaidPage:
        waybillBatch(selectedRowIds);
        break;
    case QueueRules::ManualPage:
        if (manualWaybill)
            manualWaybill(printerOf(m_settings, Settings::WaybillPrinter));
        break;
    case QueueRules::ListPage:
        packingListBatch();
        break;
    default:
        break; // the shipping and all-orders pages print nothing
    }
}

bool BatchPrinter::waybillBatch(const QList<qint64> &selectedRowIds)
{
    HubDataset *memory = m_hub.MemTableEh1;
    // The first marked order that waits for its waybill decides the express type of this job;
    // marked orders of other types wait for the next click.
    QString type = firstValue(QStringLiteral("select printmoudle from trades where printstatus=true and"
                                             " alprintstatus=false and mgcell='0' and status=? order by id limit 1"),
                              {QStringLiteral("买家已付款")})
                       .toString();
    if (type.isEmpty() && !selectedRowIds.isEmpty()) {
        // Nothing marked: the first selected row is marked and gives the type.
        const qint64 id = selectedRowIds.first();
        type = firstValue(QStringLiteral("select printmoudle from trades where id=?"), {id}).toString();
        sqlRun(QStringLiteral("update trades set printstatus=true where id=?"), {id});
        memory->reread();
    }

    placeCurrentShop();
    openJob(QStringLiteral("select * from trades where printstatus=true and alprintstatus=false and mgcell='0'"
                           " and printmoudle=? order by id"),
            {type});
    if (m_hub.addr->rowCount() == 0) {
        prompts().msgok(noWaybillJob(), Caption);
        return false;
    }
    openAllLines();

    PrintJob print{DataHub::waybillKind()};
    const QString path = firstValue(QStringLiteral("select path from prmoudle where printmoudle=?"), {type}).toString();
    const bool printed =
        printBySender(templateFile(Paths::templateDir(), path), printerOf(m_settings, Settings::WaybillPrinter), print);
    if (!printed || !print.waybillPrinted)
        return false;

    const QList<QVariantMap> job = jobRows(m_hub.addr);
    const QString printTime = now();
    sqlTransaction([&] {
        // Every marked order of the type, also a merged one that was not in the job.
        sqlRun(QStringLiteral("update trades set printtime=?,printstatus=false,alprintstatus=true"
                              " where printstatus=true and printmoudle=?"),
               {printTime, type});
        for (const QVariantMap &order : job)
            copymsg(order);
    });
    rereadQueues();
    return true;
}

bool BatchPrinter::packingListBatch()
{
    m_listTemplatePath = firstValue(QStringLiteral("select path from mplist where flag=true")).toString();
    const QString file = templateFile(Paths::templateOrderDir(), m_listTemplatePath);
    placeCurrentShop();
    // The list queue's base filter, not what the page shows: every marked order of the queue.
    openJob(QStringLiteral("select * from trades where sprlist=true and ") + BaseFilters::ts2, {});
    if (m_hub.addr->rowCount() == 0) {
        prompts().msgok(noListJob(), Caption);
        return false;
    }
    // This template holds exactly one order.
    if (m_listTemplatePath == QLatin1String("pos58") && m_hub.addr->rowCount() > 1) {
        prompts().msgok(pos58Refused(), Caption);
        return false;
    }
    openAllLines();

    PrintJob print{DataHub::listKind()};
    const bool printed = printBySender(file, printerOf(m_settings, Settings::PackingListPrinter), print);
    if (!printed || !print.listPrinted)
        return false;
    listtime();
    return true;
}

void BatchPrinter::afterpr()
{
    setFilter(m_hub.trades, QString());
    setFilter(m_hub.addr, QString());
    ensureOpen(m_hub.addr);
    const QList<QVariantMap> job = jobRows(m_hub.addr);
    if (job.isEmpty())
        return;
    // The group's master, so that it is logged together with the orders merged into it.
    QVariantMap master = job.first();
    for (const QVariantMap &order : job)
        if (text(order, "mgcell") == QLatin1String("0")) {
            master = order;
            break;
        }
    const QString printTime = now();
    sqlTransaction([&] {
        for (const QVariantMap &order : job)
            sqlRun(QStringLiteral("update trades set printtime=?,alprintstatus=true where id=?"),
                   {printTime, rowId(order)});
        copymsg(master);
    });
    rereadQueues();
}

void BatchPrinter::copymsg(const QVariantMap &order)
{
    const QString type = text(order, "printmoudle");
    // The log keeps one row per order row, found by the row id: an order number may be empty or
    // repeated, and then names orders that were never printed.
    const QString group = OrderGroup::where();
    const QVariantList groupBinds = OrderGroup::binds(rowId(order), text(order, "tid"));
    sqlTransaction([&] {
        const QString code =
            firstValue(QStringLiteral("select company_code from prmoudle where printmoudle=?"), {type}).toString();
        const qint64 logged =
            firstValue(QStringLiteral("select count(*) from tradeslog where id=?"), {rowId(order)}).toLongLong();
        if (logged < 1) {
            // The order as it now stands, with the orders merged into it.
            sqlRun(QStringLiteral("insert into tradeslog select * from trades where ") + group, groupBinds);
        } else {
            sqlRun(QStringLiteral("update tradeslog set prnum=?,printmoudle=?,printtime=? where ") + group,
                   QVariantList{text(order, "prnum"), type, now()} + groupBinds);
        }
        sqlRun(QStringLiteral("update kdarea set num=coalesce(num,0)+1 where area_id=? and code=?"),
               {text(order, "area_id"), code});
    });
}

void BatchPrinter::listtime()
{
    setFilter(m_hub.addr, QString());
    ensureOpen(m_hub.addr);
    QList<qint64> ids;
    for (const QVariantMap &order : jobRows(m_hub.addr))
        ids << rowId(order);
    listtime(ids);
}

void BatchPrinter::listtime(const QList<qint64> &ids)
{
    setFilter(m_hub.addr, QString());
    const QString listTime = now();
    sqlTransaction([&] {
        for (const qint64 id : ids)
            sqlRun(QStringLiteral("update trades set prlist=true,plisttime=? where id=?"), {listTime, id});
    });
    rereadQueues();
}

void BatchPrinter::placeCurrentShop()
{
    HubDataset *seller = m_hub.seller;
    ensureOpen(seller);
    const int shop = m_settings ? m_settings->currentShopId() : 0;
    if (shop == 0 || !seller->locate(QStringLiteral("id"), shop))
        seller->setCurrentRow(-1);
}

bool BatchPrinter::printBySender(const QString &file, const QString &printer, PrintJob &job)
{
    // A job holds the orders of every shop: each waybill and list shows its own shop's sender,
    // the current shop's only for an order whose shop has no profile.
    job.senderByOrder = true;
    return m_hub.mypr(file, printer, job);
}

void BatchPrinter::openJob(const QString &sql, const QVariantList &binds)
{
    HubDataset *job = m_hub.addr;
    // A filter left by an unfinished print of the order dialog would narrow the job to its
    // order while the marks go to every order of the job's kind.
    job->setSql(sql, binds);
    setFilter(job, QString());
    ensureOpen(job);
}

void BatchPrinter::openAllLines()
{
    // The report narrows the lines to each order; the order dialog may have left them
    // narrowed to its group.
    HubDataset *lines = m_hub.product;
    lines->setSql(QStringLiteral("select * from tradelist"));
    setFilter(lines, QString());
}

void BatchPrinter::rereadQueues()
{
    for (HubDataset *queue : {m_hub.MemTableEh1, m_hub.trades})
        queue->refresh();
}
