#pragma once

#include "sync/RewriteList.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Reading the gateway's replies to the order, refund, memo-task, logistics and partner
// calls into plain records, ready to be stored.
//
// Plain functions: no widgets, no database, no shared state (not even the shared regular
// expression object of uweb), so the download may read pages on a worker thread while the
// GUI thread stores earlier ones. Each reply is read in one pass of an XML stream reader.
//
//   const RewriteList rewrite(uweb::getfield("sessionkey", "pagesize")); // once per run
//   const ReplyPage::ParsedPage page = ReplyPage::read(ReplyPage::Kind::Trades, body, rewrite);
//   if (page.empty || page.malformed) ... the reply did not arrive whole: nothing to store
//   else if (!page.code.isEmpty())   ... "错误：" + page.code + ...
//   else if (!page.totalIsNumber)    ... the page is not a page of this kind
//   else for (const ReplyPage::Trade &t : page.trades) ... t.value("tid"), t.lines ...
//
// What every record kind has in common:
// - Values come with entities decoded and CDATA sections as their text; nothing else in a
//   value is touched except what each kind below lists. A value may be empty (an empty
//   element); the stores write only non-empty values.
// - Code texts (status codes turned into the texts the program stores) replace a value only
//   when the whole value is the code (compared case-insensitively), and only in the field
//   named; a code inside another text, such as a title "LOST TRADE_CLOSED", stays as sent.
// - Element names become column names, so field lists (Trade::fields, Trade::lines,
//   Shipping::fields, Shipping::location) hold only the names of the column lists below,
//   each name once (the first of several elements of one name is kept), in reply order.
//   Elements nested in a field (other than an order's lines and a shipping's location) are
//   left out.
// - A reply that is not well-formed XML (cut, spoiled) gives `malformed` and no records at
//   all, never part of a page.
// - A reply is read only within bounds: MaxReplyBytes, and uweb::ReplyBounds' elements (with
//   attributes and texts), nesting and attributes per element, checked before any record is
//   built; a reply that declares a document type is refused too, so that nothing it declares
//   is ever expanded. A reply beyond them gives `malformed` and `refusal`, and nothing else.
//   So do task results and what the rewrite list leaves, each read as XML once more.
namespace ReplyPage {

// Some fifteen times what a page of a hundred orders with their lines holds.
constexpr qint64 MaxReplyBytes = 32LL * 1024 * 1024;

enum class Kind {
    Trades,         // taobao.trades.sold.get: the download's pages
    UnpaidTrades,   // taobao.trades.sold.get with status=WAIT_BUYER_PAY: the unpaid-order fetch
    Refunds,        // taobao.refunds.receive.get
    TradeGet,       // taobao.trade.get: the memo sync order by order
    TaskSubmission, // taobao.topats.trades.fullinfo.get
    TaskResult,     // taobao.topats.result.get
    Shippings,      // taobao.logistics.orders.detail.get: the tracking window's download
    Partners,       // taobao.logistics.partners.get: the delivery-area lookup
    Trace,          // taobao.logistics.trace.search
};

struct Field
{
    QString name;
    QString value;
};
using Fields = QList<Field>;

// The value of the first field of that name; empty when there is none.
QString value(const Fields &fields, QStringView name);

// One order of a trades page.
//   Trades:       `status` of the order and of each line as the stored texts:
//                 WAIT_SELLER_SEND_GOODS "买家已付款", WAIT_BUYER_PAY "等待买家付款",
//                 WAIT_BUYER_CONFIRM_GOODS "已发货", TRADE_CLOSED_BY_TAOBAO, TRADE_CLOSED,
//                 TRADE_NO_CREATE_PAY and ALL_WAIT_PAY "交易关闭", TRADE_FINISHED and
//                 TRADE_BUYER_SIGNED "交易成功"; `shipping_type` post "平邮", express "快递",
//                 free "包邮", virtual "虚拟物品" (others, such as ems, as sent); then every
//                 blank (U+0020) in every value of order and lines becomes U+3000, pay_time
//                 included, which is what the stores and the queues expect.
//   UnpaidTrades: only `status` WAIT_BUYER_PAY becomes "等待买家付款" (order and lines);
//                 shipping types and blanks stay as sent.
//   Both:         line breaks are removed from the order's values, kept in the lines'.
struct Trade
{
    Fields fields;       // tradeColumns(kind)
    QList<Fields> lines; // one per `order` element, lineColumns(); also lines that are empty
    QString value(QStringView name) const { return ReplyPage::value(fields, name); }
};

// One open refund request, its fields read by name. good_status BUYER_NOT_RECEIVED becomes
// "买家未收到货", order_status WAIT_SELLER_SEND_GOODS "买家已付款"; other codes as sent; line
// breaks removed.
struct Refund
{
    QString tid, oid, goodStatus, orderStatus;
};

// A trade's memos. From trade.get, `status` is the stored text (the trade-page texts except
// TRADE_NO_CREATE_PAY and ALL_WAIT_PAY, which stay codes); from a task result it is as sent
// (that road does not store it).
struct Memo
{
    QString tid, status, buyerMessage, sellerMemo;
};

// One logistics order. `status` codes become: CREATED "买家已付款", RECREATED "订单重新创建",
// CANCELLED "订单已取消", CLOSED "订单关闭", SENDING "等候发送给物流公司", ACCEPTING
// "已发送给物流公司,等待接单", ACCEPTED_BY_RECEIVER "卖家已发货", ACCEPTED "物流公司已接单",
// REJECTED_BY_RECEIVER "对方拒签", REJECTED "物流公司不接单", PICK_UP_FAILED
// "物流公司揽收失败", PICK_UP "物流公司揽收成功", LOST "物流公司丢单"; unknown codes as sent.
// Line breaks are removed from `fields`, kept in `location`.
struct Shipping
{
    Fields fields;   // shippingColumns()
    Fields location; // the `location` element's fields, locationColumns()
    QString value(QStringView name) const { return ReplyPage::value(fields, name); }
};

// One delivery partner: the `company_code` of its `partner`, and its coverage texts.
struct Partner
{
    QString companyCode, coverRemark, uncoverRemark;
};

// One step of a parcel's trace.
struct TraceStep
{
    QString statusTime, statusDesc;
};

struct ParsedPage
{
    Kind kind = Kind::Trades;
    bool empty = false;     // no reply text at all (or blanks only)
    bool malformed = false; // not well-formed XML: records are left empty
    QString xmlError;       // the reader's message for a malformed reply, for a log
    // "返回数据异常：" and the bound a reply passed (size, elements, nesting, a DTD); empty otherwise.
    QString refusal;
    QString root;           // the document element, e.g. "trades_sold_get_response"

    // The error reply's elements (children of the document element), empty otherwise.
    QString code, msg, subCode, subMsg;

    // `total_results` (a child of the document element) as sent, and whether it is a whole
    // number, which `total` then holds. A list page without it is not a page of its kind.
    QString totalResults;
    bool totalIsNumber = false;
    qint64 total = 0;

    // True when the reply arrived whole and is not an error reply.
    bool ok() const { return !empty && !malformed && code.isEmpty(); }
    // What to tell the operator of a page that cannot be used: the refusal, or else the text given.
    QString unusableText(const QString &otherwise) const { return refusal.isEmpty() ? otherwise : refusal; }

    // The rewrite list could not be applied in full: a pattern ran out of time or would have
    // grown the page past its bound (that text stays as it was; see
    // RewriteList::failedPatterns()), what the list left of the markup was no longer XML or
    // held none of the records (UnpaidTrades, Shippings, Partners: the records are then the
    // ones before rewriting), or it left an order without any field (Trades: that order keeps
    // its fields). Tell the operator; the records are still good to store.
    bool rewriteFailed = false;

    QList<Trade> trades;   // Trades, UnpaidTrades
    QList<Refund> refunds; // Refunds

    // TradeGet: the reply's `trade`; hasTrade false is "no trade" (an error reply, for
    // one), and then nothing of the stored order may be overwritten.
    bool hasTrade = false;
    Memo trade;

    // TaskSubmission: the task's `task_id`; for an error reply with code 700 (a task for
    // these orders exists already) the text of `sub_msg` after "TaskId=" to its end. Empty
    // when the reply has neither. It names a working file later: check it first.
    QString taskId;

    // TaskResult: the task's own `status` ("done" once results are there) and per
    // `sub_task_result` the trade it holds (that element's text is itself XML, read once
    // more). A result whose text is not readable XML with a `trade` is counted, not listed.
    QString taskStatus;
    QList<Memo> taskTrades;
    int unreadableResults = 0;

    QList<Shipping> shippings; // Shippings
    QList<Partner> partners;   // Partners, one per `logistics_partner`, a lone one too

    // Trace: the markup inside `trace_list` (its `transit_step_info` elements), the form the
    // trace is stored in (`lz.msg`): elements without attributes, values as plain text
    // (no CDATA brackets, no entities). hasTrace false: the reply has no `trace_list`.
    bool hasTrace = false;
    QString traceMarkup;
};

// Reads one reply of the given kind. The rewrite list applies where the stores apply it:
//   Trades:       to each order's fields (not its lines) in their comma-text form, every
//                 field as "name=value" in double quotes (inner quotes doubled) followed by
//                 a comma, after the code texts and U+3000 are in place; the result is read
//                 back with uweb::commaSplit, so a pattern may change names and values.
//                 The page's orders share the list's bounds (RewriteList::apply).
//   UnpaidTrades: to the markup of all the page's `trade` elements together, after the
//                 WAIT_BUYER_PAY text is in place, before they are read as records.
//   Shippings:    to the markup of all `shipping` elements, after the status texts are in
//                 place (CREATED is turned into its text after the list has run).
//   Partners:     to the markup of all `logistics_partner` elements.
// The markup the patterns see is the records' XML as received, without list="true"
// attributes: CDATA sections keep their brackets and escaped text its entities, so that
// what the patterns leave is still XML and is read with the same reader. An empty list
// costs nothing. Other kinds ignore the list.
ParsedPage read(Kind kind, const QByteArray &reply, const RewriteList &rewrite = RewriteList());

// The steps of a stored trace (ParsedPage::traceMarkup): every `transit_step_info` with
// its `status_time` and `status_desc`, in order. Lenient: the stored text need not be XML
// (a description may hold "<" or "&"); a step without one of the two gives it empty.
QList<TraceStep> traceSteps(QStringView markup);

// The partner of an express company: the last entry whose company code equals the code
// (case-insensitively); nullptr when there is none.
const Partner *partnerFor(const QList<Partner> &partners, QStringView companyCode);

// The field names that may reach the database as column names.
// Trades: seller_nick, buyer_nick, num, tid, has_buyer_message, shipping_type, payment,
// status, pay_time, total_fee, post_fee, receiver_name, receiver_state, receiver_city,
// receiver_district, receiver_address, receiver_zip, receiver_mobile, receiver_phone,
// seller_flag; UnpaidTrades: the same plus buyer_message and seller_memo.
const QStringList &tradeColumns(Kind kind);
// num_iid, oid, title, outer_iid, outer_sku_id, price, num, payment, total_fee, status,
// item_meal_name, sku_properties_name, pic_path.
const QStringList &lineColumns();
// tid, buyer_nick, seller_nick, item_title, receiver_name, receiver_mobile, receiver_phone,
// company_name, created, order_code, out_sid, status.
const QStringList &shippingColumns();
// zip, address, city, state, country, district.
const QStringList &locationColumns();

} // namespace ReplyPage
