/*
 * Fetches the shop's open refund requests and its unpaid orders from the gateway, page by page,
 * through one shared loop (fetchPages). That loop downloads each page to a working file, reads it,
 * deletes the file and hands the read page to a callback. getrefuse keeps every refund page in
 * memory and replaces `refuse` only after the last page has arrived, so a partial fetch never
 * changes the table. getnopay builds an unpaid-mode OrderStore before it fetches, because the
 * pages are read with that store's rewrite list. It then stores each page as it arrives and names
 * the orders left out, across all pages, in one box at the end.
 */
#include "sync/RefundsAndUnpaid.h"

#include "core/Clock.h"
#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/data/SqlRun.h"
#include "core/text/Text.h"
#include "core/uweb/Top.h"
#include "sync/OrderStore.h"
#include "sync/ReplyPage.h"

#include <QFile>

#include <functional>
#include <memory>

namespace {

const QString failedCaption = QStringLiteral("更新数据失败");
const QString storageFailed = QStringLiteral("数据存储异常！");

// How a paged fetch went.
enum class Fetched { Done, Failed, ErrorReply, Stopped };

// Fetches every page of a list call in order and hands each read page to `take` (which
// returns false to stop). Pages = total_results / pageSize rounded up, from page 1's total;
// an empty page after the first ends the list early. Shows the error reply's message itself.
Fetched fetchPages(HttpClient &client, Prompts &ui, const QString &stem, uweb::TopParams params, int pageSize,
                   ReplyPage::Kind kind, const RewriteList &rewrite,
                   const std::function<bool(const ReplyPage::ParsedPage &)> &take)
{
    // Starting at 1 lets page 1 run; its total_results then sets the real count.
    qint64 pages = 1;
    for (qint64 p = 1; p <= pages; ++p) {
        uweb::TopParams call = params;
        // Page 1 is requested without page_no.
        if (p > 1)
            call.append({QStringLiteral("page_no"), QString::number(p)});
        const QString file
            = Paths::file(p == 1 ? stem + QStringLiteral(".xml") : stem + QString::number(p) + QStringLiteral(".xml"));
        if (!uweb::download(client, uweb::topurl(call), file))
            return Fetched::Failed;
        QFile in(file);
        // A file that cannot be opened gives an empty body, which read() marks empty, so the page
        // counts as Failed.
        const QByteArray body = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        in.close();
        // The working file is removed before the body is checked, so no failure below leaves it
        // behind.
        QFile::remove(file);

        const ReplyPage::ParsedPage page = ReplyPage::read(kind, body, rewrite);
        if (page.empty || page.malformed)
            return Fetched::Failed;
        // A non-empty code marks an error reply. It is checked before the total because such a
        // reply need carry no total_results.
        if (!page.code.isEmpty()) {
            ui.msgok(replyErrorText(page.code), failedCaption);
            return Fetched::ErrorReply;
        }
        if (!page.totalIsNumber)
            return Fetched::Failed;
        const qsizetype records = kind == ReplyPage::Kind::Refunds ? page.refunds.size() : page.trades.size();
        // Example: a total of 101 with pageSize 50 gives (101 + 49) / 50 = 3 pages. A total of 0
        // gives 0, so page 1 is still handed on and the loop then ends.
        if (p == 1)
            pages = (page.total + pageSize - 1) / pageSize;
        else if (records == 0)
            break; // the list got shorter while it was read
        // Stopped carries no message here: the callback's side has already told the operator.
        if (!take(page))
            return Fetched::Stopped;
    }
    return Fetched::Done;
}

} // namespace

QString replyErrorText(const QString &code)
{
    return QStringLiteral("错误：") + code + QStringLiteral("数据未能提取成功，请检查淘宝接口设置！");
}

bool getrefuse(const QString &stem, HttpClient &client, Prompts &ui)
{
    // Taken once before fetching, so every row written below shares the same intime.
    const QString intime = uweb::dateTimeText(clockNow());
    const uweb::TopParams params{{QStringLiteral("method"), QStringLiteral("taobao.refunds.receive.get")},
                                 {QStringLiteral("page_size"), QStringLiteral("50")},
                                 {QStringLiteral("status"), QStringLiteral("wait_seller_agree")},
                                 {QStringLiteral("fields"), QStringLiteral("tid,oid,good_status,order_status")}};
    QList<ReplyPage::Refund> refunds;
    const Fetched fetched = fetchPages(client, ui, stem, params, 50, ReplyPage::Kind::Refunds, RewriteList(),
                                       [&](const ReplyPage::ParsedPage &page) {
                                           refunds += page.refunds;
                                           return true;
                                       });
    // Only Failed is shown here: fetchPages has already shown an error reply, and this callback
    // never returns false, so Stopped does not arise.
    if (fetched == Fetched::Failed)
        ui.msgok(QStringLiteral("退款申请下载失败，退款标记未更新！"), failedCaption);
    if (fetched != Fetched::Done)
        return false;

    try {
        // The delete and the inserts run inside one sqlTransaction call. A SqlError from any of
        // them ends up in the catch, and the function then reports that the table was not
        // replaced.
        sqlTransaction([&] {
            sqlRun(QStringLiteral("delete from refuse"));
            for (const ReplyPage::Refund &r : std::as_const(refunds))
                sqlRun(QStringLiteral("insert into refuse (tid, oid, good_status, order_status, intime)"
                                      " values (?, ?, ?, ?, ?)"),
                       {r.tid, r.oid, r.goodStatus, r.orderStatus, intime});
        });
    } catch (const SqlError &) {
        ui.plain(storageFailed);
        return false;
    }
    return true;
}

bool getnopay(const QString &stem, HttpClient &client, Prompts &ui)
{
    // The constructor throws SqlError when it cannot read refund marks or area codes or cannot
    // prepare its statements; that counts as a storage failure.
    std::unique_ptr<OrderStore> store;
    try {
        store = std::make_unique<OrderStore>(OrderStore::Mode::Unpaid, ui);
    } catch (const SqlError &) {
        ui.plain(storageFailed);
        return false;
    }
    const uweb::TopParams params{
        {QStringLiteral("method"), QStringLiteral("taobao.trades.sold.get")},
        {QStringLiteral("page_size"), QStringLiteral("80")},
        {QStringLiteral("status"), QStringLiteral("WAIT_BUYER_PAY")},
        {QStringLiteral("fields"),
         QStringLiteral("seller_nick,buyer_nick,num,tid,buyer_message,seller_memo,shipping_type,payment,status,"
                        "pay_time,total_fee,post_fee,receiver_name,receiver_state,receiver_city,receiver_district,"
                        "receiver_address,receiver_zip,receiver_mobile,receiver_phone,seller_flag,orders.num_iid,"
                        "orders.oid,orders.title,orders.outer_iid,orders.outer_sku_id,orders.price,orders.num,"
                        "orders.payment,orders.total_fee,orders.status,orders.item_meal_name,"
                        "orders.sku_properties_name,orders.pic_path")}};
    QStringList rejected;
    const Fetched fetched = fetchPages(client, ui, stem, params, 80, ReplyPage::Kind::UnpaidTrades, store->rewrite(),
                                       [&](const ReplyPage::ParsedPage &page) {
                                           const OrderStore::PageResult r = store->storePage(page);
                                           rejected += r.rejected;
                                           // Any status but Stored stops the fetch, and storePage
                                           // has already shown its message. Orders rejected on a
                                           // page that did commit do not stop it.
                                           return r.status == OrderStore::PageResult::Stored;
                                       });
    if (fetched == Fetched::Failed)
        ui.msgok(QStringLiteral("未付款订单下载失败，请稍后再试！"), failedCaption);
    // Orders left out alone (a value that cannot be stored, a statement the database refused)
    // are named, never dropped silently; a long list is cut to fit the box.
    if (!rejected.isEmpty()) {
        // Example: 25 rejected orders name the first 10, followed by "……共 25 个订单未保存".
        constexpr qsizetype named = 10;
        QString text = storageFailed + QLatin1Char('\n') + rejected.mid(0, named).join(QLatin1Char('\n'));
        if (rejected.size() > named)
            text += QStringLiteral("\n……共 ") + QString::number(rejected.size()) + QStringLiteral(" 个订单未保存");
        ui.plain(text);
    }
    // True only when every page was fetched and stored and no order was left out.
    return fetched == Fetched::Done && rejected.isEmpty();
}
