#pragma once

#include "support/CallFaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/SampleOrders.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>

// A stand-in for the marketplace's REST gateway at "/router/rest" on a loopback server.
// It reads the query itself, checks the system parameters, the app key, the session
// and the MD5 signature with its own code (not the client's), and hands good calls to a
// handler per method. Replies have the gateway's shape: UTF-8 XML on one line, list
// elements marked list="true", free text in CDATA, errors as error_response with code,
// msg, sub_msg.
//
// Typical use in a test:
//   LoopbackHttpServer server;
//   FakeTopGateway gateway(server);
//   const SampleOrders orders({.seed = 7, .orders = 101, .areas = db.db()});
//   gateway.serveOrders(orders);                     // adds the sample's shops
//   Endpoints::set(Endpoints::TopGateway, gateway.url());
//   uweb::topsession = orders.shops().first().session;
//   gateway.injectFault("taobao.trades.sold.get", LoopbackReply::Fault::DropBefore, 1, {{"page_no", "3"}});
//   ... run the road; then gateway.attempts(method) against gateway.calls()
class FakeTopGateway
{
public:
    // One accepted call: every parameter (system ones too) decoded from UTF-8.
    struct Call
    {
        QString method;
        QMap<QString, QString> params;
        QString shop; // nick of the shop whose session the call carries (empty while no shop is added)
        QString value(const QString &name) const { return params.value(name); }
    };
    // Returns the whole reply body (build it with response() or errorResponse()).
    using Handler = std::function<QByteArray(const Call &)>;

    // Routes "/router/rest" on the server; the server must outlive the gateway's use.
    explicit FakeTopGateway(LoopbackHttpServer &server, const QString &appKey = QStringLiteral("12345678"),
                            const QString &secret = QStringLiteral("secret"));
    ~FakeTopGateway();

    QString url() const; // the address to put into Endpoints::TopGateway
    void setCredentials(const QString &appKey, const QString &secret);
    // A call whose timestamp is older than this on arrival is refused with error 31, as the
    // marketplace refuses one signed more than ten minutes before. The age is judged by the
    // program's clock (clockNow()), so tests on a fixed clock are never too late. 0: any age.
    static constexpr int defaultTimestampWindow = 600;
    void setTimestampWindow(int seconds);
    // The session key that session-bound methods must carry; empty accepts any non-empty one.
    // Applies only while no shop is added.
    void setSession(const QString &session);
    // A shop and its session key. Once a shop is added, a session-bound call must carry the
    // session of one (another gets error 27 "Invalid Session"); Call::shop names it, and the
    // order methods answer that shop's data only.
    void addShop(const QString &nick, const QString &session);

    // Adds or replaces the handler of a method. needsSession: the call must carry a session.
    void handle(const QString &method, Handler handler, bool needsSession = true);
    QStringList methods() const; // every method with a handler, sorted

    QList<Call> calls() const; // calls whose handler ran, in order
    int rejectedCount() const; // calls answered with an error_response by the checks
    // Every arrival of the method, whether its handler ran or not (faults, failed checks
    // included): attempts() against calls() tells "reached the gateway" from "handled".
    int attempts(const QString &method) const;

    // --- faults on single calls ---
    // The next `count` calls of `method` whose parameters hold every pair of `match` meet
    // the fault (count < 0: every such call); a value left empty in `match` stands for a
    // parameter that is absent or empty, so {{"page_no", ""}} is the first page of a
    // download and {{"page_no", "3"}} the third. Faults are taken on arrival, before the
    // checks. What each kind does (LoopbackReply::Fault):
    //   Status500, StallBefore, DropBefore   the handler does not run: not in calls()
    //   ReplyLost, DropAfter, CutBody,       the handler runs (in calls(), its work done:
    //   Malformed                            a shipment recorded, a task created), then
    //                                        the reply is held back, dropped or spoiled
    //   errorReply(27, "Invalid Session")    an error_response; the handler does not run
    //   CallFault::answering(body)           any other reply body, handler not run; for
    //                                        example a task reply with neither task_id
    //                                        nor code: response(method, "<task></task>")
    // A client reusing its connection resends a dropped call by itself (see CallFaults).
    // ReplyLost holds the reply for LoopbackReply::lostDelayMs unless given a delay:
    //   gateway.injectFault("taobao.trade.get", CallFault(LoopbackReply::Fault::ReplyLost, 4000));
    void injectFault(const QString &method, const CallFault &fault, int count = 1,
                     const QMap<QString, QString> &match = {});
    // Exactly the n-th arrival of `method` (counted from 1, as attempts() counts them).
    void injectFaultAt(const QString &method, int arrival, const CallFault &fault);
    void clearFaults();
    static CallFault errorReply(int code, const QString &msg, const QString &subMsg = {});

    // --- reply builders ---
    // "<?xml ...?><taobao_x_y_response>" + inner + "</...>" for method "taobao.x.y".
    static QByteArray response(const QString &method, const QString &innerXml);
    static QByteArray errorResponse(int code, const QString &msg, const QString &subMsg = {});
    // An error reply whose code is any text (a gateway behind a broken proxy sends markup there).
    static QByteArray errorResponse(const QString &code, const QString &msg, const QString &subMsg = {});
    static QString element(const QString &name, const QString &text); // text escaped
    static QString listElement(const QString &name, const QString &innerXml);
    static QString cdata(const QString &name, const QString &text); // <name><![CDATA[text]]></name>
    static QString escape(const QString &text);

    // --- orders, refunds and memo tasks over sample data ---
    // Installs the handlers of taobao.trades.sold.get, taobao.refunds.receive.get,
    // taobao.trade.get, taobao.topats.trades.fullinfo.get and taobao.topats.result.get on
    // the sample (replacing an earlier sample) and adds its shops with their sessions.
    // - trades.sold.get: `fields` (required); filters `status` (code), `buyer_nick` (exact),
    //   `start_created`/`end_created` (on `created`, both ends included); `rate_status` is
    //   accepted and ignored; `page_size` 1-100 (default 40), `page_no` from 1; newest
    //   first. A page past the end holds `total_results` and no `trades`.
    // - refunds.receive.get: `fields` (required), `status` (case-insensitive, e.g.
    //   wait_seller_agree), paging as above.
    // - trade.get: `fields` (required), `tid`; an order unknown to the shop: error 15.
    // - topats.trades.fullinfo.get: `fields`, `tids` (1 to 100 joined by ";", else error
    //   40). A new task answers its id; the same `tids` text while that task is not done
    //   answers code 700 with a sub_msg ending "TaskId=" + its id.
    // - topats.result.get: `task_id`; "doing" for the first setTaskPolls() polls, then
    //   "done" with one subtask per known order of the task (unknown task: error 40).
    void serveOrders(const SampleOrders &orders);
    // Polls answered "doing" before a task is done (default 1); below 0: never done.
    // serveOrders() also installs the logistics methods over the sample's shipped orders
    // (SampleShipment::isSet()), newest `created` of the shipment first:
    // - logistics.orders.detail.get: `fields` (required), `page_size`/`page_no` as above;
    //   filters `buyer_nick` and `receiver_name` (exact), `start_created`/`end_created` on
    //   the shipment's `created`. A record leaves out unset values (a buyer without a
    //   receiver name has none); `receiver_location` in `fields` gives the `location`
    //   element; `status` is the sample's logistics code, unknown ones too.
    // - logistics.trace.search: `tid`, `seller_nick` (must be the session's shop, else
    //   error 41); an order of another shop or without trace steps: error 15.
    void setTaskPolls(int polls);
    // An order of the sample that waits for payment (WAIT_BUYER_PAY) is paid between two calls:
    // it stays unpaid until a reply of trades.sold.get, trade.get or topats.result.get has
    // answered it so; from the next call of one of them on it is paid (WAIT_SELLER_SEND_GOODS,
    // `pay_time` the moment of that call) in all three, and a confirmation can ship it. False
    // for an order that is not in the sample or does not wait for payment.
    bool payLater(const QString &tid);
    struct Task
    {
        QString id, tids, fields, shop;
        int polls = 0;
        bool done = false;
    };
    QList<Task> tasks() const; // every task created, in order

    // The replies of the order methods, for fixtures too. `fields` as a request names them:
    // trade fields and "orders.<line field>" ("orders" alone: every line field). Only
    // those come back, in the fake's own order (SampleOrders::tradeFields(), lineFields(),
    // never the request's), unset values left out, free text in CDATA.
    //   <trades_sold_get_response><total_results>101</total_results><trades list="true">
    //   <trade>…<orders list="true"><order>…</order></orders>…</trade></trades></…>
    static QByteArray tradesSoldReply(const QList<SampleTrade> &page, int totalResults, const QStringList &fields);
    //   <refunds_receive_get_response><refunds list="true"><refund>…</refund></refunds>
    //   <total_results>n</total_results></…>
    static QByteArray refundsReply(const QList<SampleRefund> &page, int totalResults, const QStringList &fields);
    //   <trade_get_response><trade>…</trade></trade_get_response>
    static QByteArray tradeGetReply(const SampleTrade &trade, const QStringList &fields);
    //   <topats_trades_fullinfo_get_response><task><task_id>…</task_id><created>…</created></task></…>
    static QByteArray taskCreatedReply(const QString &taskId, const QString &created);
    //   <topats_result_get_response><task><status>doing</status></task></…>
    static QByteArray taskDoingReply();
    //   <topats_result_get_response><task><status>done</status><subtasks list="true"><subtask>
    //   <sub_task_result>&lt;trade&gt;&lt;tid&gt;…&lt;/trade&gt;</sub_task_result></subtask>…
    //   </subtasks></task></…>: each trade's XML (its values escaped, no CDATA) as escaped text
    static QByteArray taskDoneReply(const QList<SampleTrade> &trades, const QStringList &fields);
    //   <logistics_orders_detail_get_response><shippings list="true"><shipping>…<location>
    //   <zip>…</zip><address>…</address><city>…</city><state>…</state><country>…</country>
    //   <district>…</district></location>…</shipping></shippings><total_results>n</total_results></…>
    static QByteArray shippingsReply(const QList<SampleTrade> &page, int totalResults, const QStringList &fields);
    //   <logistics_trace_search_response><tid>…</tid><out_sid>…</out_sid><company_name>…
    //   </company_name><trace_list list="true"><transit_step_info><status_desc>…</status_desc>
    //   <status_time>…</status_time></transit_step_info>…</trace_list></…>
    static QByteArray traceSearchReply(const SampleTrade &trade);

    // --- shipment confirmation (online and offline logistics) ---
    struct Shipment
    {
        QString tid, outSid, companyCode;
        bool online = false;
    };
    QList<Shipment> shipments() const;
    // What the next confirmations of this order answer: the is_success text, or a whole
    // reply when one is given. Unset orders answer is_success "true".
    void setShipSuccess(const QString &tid, const QString &isSuccess);
    void setShipReply(const QString &tid, const QByteArray &reply);

    // --- order state (taobao.trade.fullinfo.get, fields=status) ---
    // Every order waits for shipment (WAIT_SELLER_SEND_GOODS) until set otherwise. A
    // confirmation of a waiting order ships it (WAIT_BUYER_CONFIRM_GOODS); one of an order in
    // any other state is refused with error 15. Scripted ship replies above take precedence
    // and leave the state alone, except that a scripted "true" ships the order.
    void setTradeStatus(const QString &tid, const QString &status);
    QString tradeStatus(const QString &tid) const;

    // --- confirmations applied late ---
    // A confirmation that meets CallFault::appliesLate(seconds, replyDelayMs) is taken (it is
    // in shipments()) and ships the order `seconds` after it arrived, by the program's clock
    // (clockNow(), so a test's stepped clock moves the gateway too); until then the order
    // still answers WAIT_SELLER_SEND_GOODS, and another
    // confirmation of it is refused with error 15, as the marketplace refuses the second send
    // once the first has landed. Its reply ("true") comes only after replyDelayMs. So, for
    // 30 % of the first sends of 50 orders:
    //   gateway.injectFault(method, CallFault::appliesLate(6, 2000), 1, {{"tid", tid}});

    // --- the shop's own data: default delivery address and shop id ---
    // taobao.logistics.address.search (rdef=get_def, bound to a session) answers the calling
    // shop's default address (Call::shop; "" while no shop is added) as
    //   <logistics_address_search_response><addresses list="true"><address_result>
    //   <contact_name>…</contact_name>…<get_def>true</get_def></address_result></addresses></…>
    // or, for a shop without one, an empty address list. taobao.shop.get (fields=sid, nick; no
    // session needed) answers <shop_get_response><shop><sid>…</sid><nick>…</nick></shop></…>;
    // an unknown nick gets error 560 "Shop not found". The first of the setters below
    // installs both methods.
    struct Address
    {
        QString contactName, province, city, country, addr, zipCode, phone, mobilePhone, sellerCompany;
    };
    void setDefaultAddress(const QString &shop, const Address &address);
    void clearDefaultAddress(const QString &shop);
    void setShopId(const QString &nick, const QString &sid);

    // --- delivery partners (taobao.logistics.partners.get, no session needed) ---
    // `service_type`, `source_id` and `target_id` are required (else error 40). The reply
    // lists the partners set for the target area, by default defaultPartners() of it; an empty list
    // set for an area answers an empty `logistics_partners`. servePartners(), serveOrders()
    // and setPartners() install the method.
    //   <logistics_partners_get_response><logistics_partners list="true"><logistics_partner>
    //   <cover_remark>…</cover_remark><partner><company_code>YTO</company_code><company_name>…
    //   </company_name></partner><uncover_remark>…</uncover_remark></logistics_partner>…</…>
    struct Partner
    {
        QString code, name, cover, uncover; // the remarks go in CDATA
    };
    // YTO, ZTO, STO and SF of the sample companies, with remarks naming the area.
    static QList<Partner> defaultPartners(const QString &targetArea);
    void servePartners();
    void setPartners(const QString &targetArea, const QList<Partner> &partners);
    static QByteArray partnersReply(const QList<Partner> &partners);

    // --- seller memos (taobao.trade.memo.add, taobao.trade.memo.update) ---
    // serveMemos() installs both; each needs `tid`. memo.add stores `memo` and `flag` (error 15
    // with sub_msg "isv.trade-memo-exist" when the order has a memo already); memo.update stores
    // `memo`, or clears it with reset=true, and `flag` when one is sent. Both answer
    //   <trade_memo_update_response><trade><tid>…</tid><modified>…</modified></trade></…>
    // naming the order, or the tid set by setMemoReplyTid(). Error replies: injectFault().
    struct Memo
    {
        QString memo, flag;
    };
    void serveMemos();
    void setMemoReplyTid(const QString &tid, const QString &replyTid);
    Memo memoOf(const QString &tid) const; // what the marketplace holds for the order

    struct State;
    struct OrderService;
    struct MemoService;
    struct ShopService;
    struct PartnerService;

private:
    OrderService &orders();
    // The state a confirmation finds an order in, set from the order methods' own threads.
    static void setStatusIn(State &state, const QString &tid, const QString &status);
    ShopService &shopService();
    PartnerService &partnerService();
    MemoService &memoService();

    std::shared_ptr<State> s;
    std::shared_ptr<OrderService> orders_; // made by the first order call
    std::shared_ptr<ShopService> shops_;   // made by the first shop data set
    std::shared_ptr<PartnerService> partners_; // made when the method is installed
    std::shared_ptr<MemoService> memos_;       // made by serveMemos()
    QString url_;
};
