/*
 * Runs the detail dialog's print and ship commands against DetailHost, the trades, prmoudle and
 * mplist tables, and the hub's print path. Commands call one another, for example ToolButton1Click
 * to oneprintExecute to N1Click, and gate to ship or to ToolButton1Click. Each opens a Running
 * guard, and the shared m_depth keeps the buttons off until the outermost one returns. Printing
 * uses the order's stored template. Shipping takes the carrier from the typed template text,
 * checks the tracking number, then confirms each group order through ShipmentRecorder and stops at
 * the first result it cannot settle.
 */
#include "detail/SinglePrintShip.h"

#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/settings/Settings.h"
#include "core/ship/ShipmentRecorder.h"
#include "core/text/Reply.h"
#include "desk/BatchPrinter.h"
#include "desk/ShippingQueue.h"

namespace {

const QString PrintCaption = QStringLiteral("打印处理");
const QString PrintErrorCaption = QStringLiteral("打印出错啦");
const QString NotesCaption = QStringLiteral("备注信息提醒");
const QString RemindPrintCaption = QStringLiteral("打印提醒");
const QString RemindShipCaption = QStringLiteral("发货提醒");
const QString ShipCaption = QStringLiteral("发货处理");

QString chooseCompany() { return QStringLiteral("请选择快递公司进行打印！"); }
QString noListJob() { return QStringLiteral("选择需要打印的订单，检查快递类型是否正确"); }
// n ideographic (full-width) spaces, padding some texts for the offline shipment.
QString ideographicSpaces(int n) { return QString(n, QChar(0x3000)); }

// The first column of the first row as text; empty when there is none.
QString firstText(const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q = sqlRun(sql, binds);
    // Only the first row is read; further rows are ignored.
    return q.next() ? q.value(0).toString() : QString();
}

} // namespace

// Holds the four buttons off from the first command to the end of the last one it runs.
class SinglePrintShip::Running
{
public:
    explicit Running(SinglePrintShip &owner) : m_owner(owner)
    {
        // The post-increment means only the step from 0 to 1 disables the buttons. Example:
        // ToolButton1Click, then oneprintExecute, then N1Click reach depth 3, and the buttons come
        // back only when the depth falls to 0.
        if (m_owner.m_depth++ == 0)
            m_owner.m_host.setBusy(true);
    }
    ~Running()
    {
        if (--m_owner.m_depth == 0)
            m_owner.m_host.setBusy(false);
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

private:
    SinglePrintShip &m_owner;
};

SinglePrintShip::SinglePrintShip(DataHub &hub, BatchPrinter &printer, ShipmentRecorder &recorder,
                                 const Settings &settings, DetailHost &host, QObject *parent)
    : QObject(parent), m_hub(hub), m_printer(printer), m_recorder(recorder), m_settings(settings), m_host(host)
{
    setObjectName(QStringLiteral("SinglePrintShip"));
}

QString SinglePrintShip::printQuestion(bool online)
{
    return QStringLiteral("快递单尚未打印，是否打印快递单？") + (online ? QString() : ideographicSpaces(8));
}

QString SinglePrintShip::shipQuestion(bool online)
{
    return QStringLiteral("不打印快递单，直接做发货？") + (online ? QString() : ideographicSpaces(11));
}

QString SinglePrintShip::missingNumber(bool online)
{
    return QStringLiteral("缺少运单号码,请补充发货运单再发货!") + (online ? QString() : ideographicSpaces(6));
}

QString SinglePrintShip::wrongNumber() { return QStringLiteral("快递单号填错了！不符合运单规则？") + ideographicSpaces(8); }

QString SinglePrintShip::inDoubtLine(const QString &tid)
{
    return QStringLiteral("订单:") + tid + QStringLiteral("--- 网络异常，发货结果待核对！");
}

SinglePrintShip::Carrier SinglePrintShip::carrierOf(const QString &printmoudle)
{
    QSqlQuery q = sqlRun(QStringLiteral("select company_code, reg from prmoudle where printmoudle=? order by id"),
                         {printmoudle});
    // No matching template gives known false; with several rows of the same name, the lowest id
    // wins.
    if (!q.next())
        return {};
    return {true, q.value(0).toString(), q.value(1).toString()};
}

void SinglePrintShip::ToolButton1Click()
{
    const Running running(*this);
    if (!m_host.templateChosen()) {
        prompts().msgok(chooseCompany(), PrintCaption);
        m_host.selectTemplateText();
        return;
    }
    const QString question = m_host.noteText() + QLatin1Char('\n') + QStringLiteral("继续打印点击 是(Y)");
    // The question is asked only when the group's note text mentions "交易"; otherwise printing goes
    // ahead without asking.
    if (question.contains(QStringLiteral("交易")) && !prompts().yesNo(question, NotesCaption))
        return;
    oneprintExecute();
}

void SinglePrintShip::oneprintExecute()
{
    const Running running(*this);
    // true: the waybill data holds the opened order alone.
    if (!m_host.prdata(true))
        return; // what the operator changed would not print
    PrintJob print{DataHub::waybillKind()};
    // The template the order was stored with, not the one the box shows now.
    const QString stored = firstText(QStringLiteral("select printmoudle from trades where id=?"), {m_host.rowId()});
    const QString path = firstText(QStringLiteral("select path from prmoudle where printmoudle=? order by id"), {stored});
    const bool printed = m_hub.mypr(BatchPrinter::templateFile(Paths::templateDir(), path),
                                    m_settings.printerName(Settings::WaybillPrinter), print);
    // afterpr runs only when mypr succeeded and the job reports the waybill as printed.
    if (printed && print.waybillPrinted)
        m_printer.afterpr();
    // Reached whether or not the waybill printed.
    if (m_settings.flag(Settings::Allone))
        N1Click();
}

void SinglePrintShip::N1Click()
{
    const Running running(*this);
    // The first flagged mplist row by id; empty when none is flagged.
    m_listTemplatePath = firstText(QStringLiteral("select path from mplist where flag=true order by id"));
    // The narrow receipt holds one order; every other list holds the group.
    if (!m_host.prdata(m_listTemplatePath == QLatin1String("pos58")))
        return;
    // addr is what prdata just loaded, so it holds the rows this list will print.
    HubDataset *job = m_hub.addr;
    if (job->rowCount() == 0) {
        prompts().msgok(noListJob(), PrintErrorCaption);
        return;
    }
    // Ids are collected before printing so that listtime marks exactly the rows the list held.
    QList<qint64> printedRows;
    for (int row = 0; row < job->rowCount(); ++row)
        printedRows << job->value(row, QStringLiteral("id")).toLongLong();

    PrintJob print{DataHub::listKind()};
    const bool printed = m_hub.mypr(BatchPrinter::templateFile(Paths::templateOrderDir(), m_listTemplatePath),
                                    m_settings.printerName(Settings::PackingListPrinter), print);
    if (printed && print.listPrinted)
        m_printer.listtime(printedRows);
}

void SinglePrintShip::gate(bool online)
{
    const Running running(*this);
    // A typed text that names no template has no company to send.
    const Carrier carrier = carrierOf(m_host.templateText());
    if (!carrier.known) {
        prompts().msgok(chooseCompany(), ShipCaption);
        return;
    }
    // The check only decides; the number goes out as typed.
    if (ShippingQueue::checkedNumber(m_host.trackingText(), carrier.pattern).isEmpty()) {
        prompts().msgok(wrongNumber(), RemindPrintCaption);
        return;
    }
    // A missing row reads as empty and toInt gives 0, so the order counts as unprinted.
    const bool printed =
        firstText(QStringLiteral("select alprintstatus from trades where id=?"), {m_host.rowId()}).toInt() != 0;
    if (printed) {
        ship(online);
        return;
    }
    if (prompts().yesNo(printQuestion(online), RemindPrintCaption)) {
        ToolButton1Click(); // shipping waits for the next click
        return;
    }
    // Reached only when the operator declined printing; declining here too ends the gate without
    // shipping.
    if (prompts().yesNo(shipQuestion(online), RemindShipCaption))
        ship(online);
}

void SinglePrintShip::ship(bool online)
{
    const Running running(*this);
    const QString number = m_host.trackingText();
    // Checked again here because onlineExecute and onselfExecute reach ship without the gate.
    if (number.isEmpty()) {
        prompts().msgok(missingNumber(online), ShipCaption);
        return;
    }
    // Only the online shipment writes the dialog's edits first; a failed write stops it.
    if (online && !m_host.postEdits())
        return;
    const Carrier carrier = carrierOf(m_host.templateText());
    if (!carrier.known) {
        prompts().msgok(chooseCompany(), ShipCaption);
        return;
    }

    bool shipped = false;
    QString previous;
    // Empty tids and a tid equal to the one just before are skipped. Only neighbours are compared:
    // A, A, B confirms A and B, while A, B, A confirms A twice.
    for (const QString &tid : m_host.groupTids()) {
        if (tid.isEmpty() || tid == previous)
            continue;
        previous = tid;
        ShipResult r;
        try {
            r = m_recorder.confirm(tid, number, carrier.companyCode, online, true);
        } catch (const ShipmentError &e) {
            // The recorder keeps what it knows: the next click asks before anything goes again.
            prompts().msgok(e.inDoubt() ? inDoubtLine(tid) + QLatin1Char('\n') + e.message() : e.message(),
                            ShipCaption);
            // An exception ends the whole run, so no SMS follows and the dialog stays open, even
            // for orders shipped earlier in the loop.
            return;
        }
        // Each result is on disk before its box shows.
        switch (r.outcome) {
        case ShipOutcome::Shipped:
            shipped = true;
            prompts().msgok(r.line, ShipCaption);
            break;
        case ShipOutcome::Refused:
            prompts().msgok(r.line, ShipCaption);
            break;
        // Orders no longer waiting, or busy, pass silently and do not count as shipped.
        case ShipOutcome::NotWaiting:
        case ShipOutcome::Busy:
            break;
        case ShipOutcome::InDoubt:
        case ShipOutcome::Settling:
            prompts().msgok(inDoubtLine(tid) + QLatin1Char('\n') + r.message, ShipCaption);
            // An unsettled result stops the loop, so later orders of the group are not sent this
            // run.
            return;
        case ShipOutcome::QueryRefused:
            // An error reply (a session key that expired, say) says why; a reply that cannot be
            // read is no answer at all, never the success text.
            if (!uweb::getxml(QStringLiteral("code"), r.reply).isEmpty())
                prompts().msgok(uweb::topcheck(r.reply), ShipCaption);
            else
                prompts().msgok(r.message, ShipCaption);
            return;
        }
    }
    // With no order shipped in this run, there is no SMS and the dialog stays open.
    if (!shipped)
        return;
    // smsok is given the opened order's tid, not each shipped tid of the group.
    m_recorder.smsok(m_host.tid(), true);
    if (m_settings.flag(Settings::Aosms))
        m_recorder.startSmsSender();
    m_host.closeDialog();
}
