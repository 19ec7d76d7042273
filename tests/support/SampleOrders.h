#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Deterministic sample data of the marketplace for tests, the fake-services program and
// the benchmarks: shops, paid and other orders with their lines, open refund requests
// and, for shipped orders, the logistics data. The same Options (seed, count, shops,
// `now`, mix) always give the same data. Values are the platform's: status codes, not
// the texts the program stores; blanks as blanks; prices as text with two decimals.
//
// What a test can count on. Cases go by turns, not by chance, so small sets hold them all:
// the first 20 orders made hold each buyer case, any 20 made in a row each order case,
// every 10 paid orders each paid-order case, every 20 shipped orders each logistics case
// (40 orders at the default mix hold every case but some logistics statuses):
// - `tid` and `oid` unique, 16 digits; 1-3 lines an order;
// - buyers: nicks with ', %, _ and a blank among them; one in 20 without `receiver_name`
//   (unless Options::withoutReceiverName is off), one with a district `areacn` does not
//   hold (`areaId` "888888"), one each with the mobile "+86…", "…转1" and empty; the
//   others' state, city and district from `areacn` of Options::areas (`areaId` is the
//   code the area lookup finds); addresses with blanks; buyers come back with the same
//   receiver and address on later orders;
// - orders: titles with blanks, with "<", with "&" and of two characters (the first line
//   goes through the catalogue in turn); `sku_properties_name` like "颜色分类:白色;尺码:XL",
//   or empty for items without variants; `shipping_type` express, post, free, virtual or
//   ems; `seller_flag` "0" to "5"; `has_buyer_message` "true" exactly when a
//   `buyer_message` is set; seller memos, some naming a company's short name, some with a
//   refusal word (不要, 拒收, 勿, 别发, 不发);
// - status: WAIT_SELLER_SEND_GOODS for `paidPercent` of the orders, the others spread
//   evenly and taking otherStatuses() in turn;
// - paid orders: an open refund request (WAIT_SELLER_AGREE) with BUYER_NOT_RECEIVED, one
//   with BUYER_RECEIVED, a refund in another state (a status filter leaves it out) (in every
//   Options::refundsEvery paid orders), and a line TRADE_CLOSED_BY_TAOBAO;
// - `created` in the last Options::spanDays days before Options::now, `pay_time` a few
//   minutes later (none for unpaid orders), both never after `now`;
// - shipped orders (WAIT_BUYER_CONFIRM_GOODS, TRADE_FINISHED, TRADE_BUYER_SIGNED): company,
//   `out_sid`, `order_code`, each code of logisticsStatuses() and one unknown code
//   ("SIGNED") in turn, trace steps (those of finished orders end "签收"; whatever the order's
//   state, those of REJECTED_BY_RECEIVER end "拒签", of PICK_UP_FAILED "揽收失败" and of CANCELLED
//   "取消", none of them with "签收"), one in 10 with no trace at all.

struct SampleLine
{
    QString oid, numIid, title, skuPropertiesName, itemMealName, outerIid, outerSkuId;
    QString price, totalFee, payment; // two decimals
    int num = 1;
    QString status;
    QString picPath;

    // The value of a line field by its element name ("title", "num_iid"); empty when unset.
    QString field(const QString &name) const;
};

struct SampleTraceStep
{
    QString time; // "yyyy-MM-dd HH:mm:ss"
    QString desc;
};

struct SampleShipment
{
    QString companyCode, companyName, outSid, orderCode;
    QString status; // logistics status code
    QDateTime created;
    QList<SampleTraceStep> trace; // empty: the gateway knows no trace for the order
    bool isSet() const { return !outSid.isEmpty(); }
    bool signedFor() const; // some step contains "签收"
};

struct SampleTrade
{
    QString tid, sellerNick, buyerNick, status, shippingType, sellerFlag;
    QDateTime created, payTime;         // payTime invalid for unpaid orders
    QString totalFee, postFee, payment; // two decimals
    QString buyerMessage, sellerMemo;
    QString receiverName, receiverState, receiverCity, receiverDistrict, receiverAddress;
    QString receiverZip, receiverMobile, receiverPhone;
    QString areaId; // the district's `areacn` code, "888888" for a district not there
    QList<SampleLine> lines;
    SampleShipment shipment;

    bool hasBuyerMessage() const { return !buyerMessage.isEmpty(); }
    int num() const; // items over all lines, as the platform counts them
    // The value of a trade field by its element name ("buyer_nick", "pay_time",
    // "has_buyer_message" as "true"/"false"); empty when unset; "orders" is not a field.
    QString field(const QString &name) const;
};

struct SampleRefund
{
    QString refundId, tid, oid, sellerNick;
    QString status; // WAIT_SELLER_AGREE is an open request
    QString goodStatus, orderStatus;
    QDateTime created;
    QString field(const QString &name) const; // "refund_id", "tid", "oid", "status", ...
};

struct SampleShop
{
    QString nick;
    QString session; // a session key of the marketplace's form and length (60 characters)
};

struct SampleCompany
{
    QString code, name, shortName; // "YTO", "圆通速递", "圆通"
};

class SampleOrders
{
public:
    struct Options
    {
        quint64 seed = 1;
        int orders = 100;
        QStringList shops = {QStringLiteral("示例小店")}; // orders go to the shops in turn
        // The moment the data is made for; invalid: the current time, whole seconds (then
        // two runs only agree when given the same `now`).
        QDateTime now;
        int spanDays = 14;    // `created` falls in (now - spanDays, now]
        int paidPercent = 80; // 100: every order WAIT_SELLER_SEND_GOODS
        // Off: every order has a receiver name, so every order is one the download stores.
        bool withoutReceiverName = true;
        // The three refund cases fall in every `refundsEvery` paid orders (at least 10): larger
        // values give a shop with few refund requests.
        int refundsEvery = 10;
        // Districts come from `areacn` of this database; when it is not open (or the table is
        // empty) from a few districts of the delivered area table.
        QSqlDatabase areas;
    };

    SampleOrders() = default; // no orders
    explicit SampleOrders(const Options &options);

    const Options &options() const { return m_options; } // `areas` cleared once the data is made
    QDateTime now() const { return m_now; }
    const QList<SampleShop> &shops() const { return m_shops; }
    const QList<SampleTrade> &trades() const { return m_trades; }    // newest `created` first
    const QList<SampleRefund> &refunds() const { return m_refunds; } // newest first
    QList<SampleRefund> openRefunds() const;                         // status WAIT_SELLER_AGREE

    const SampleTrade *trade(const QString &tid) const; // nullptr when unknown
    QList<SampleTrade> tradesOf(const QString &shopNick) const;
    QString sessionOf(const QString &shopNick) const;
    int withoutReceiverNameCount() const;

    // The trade and line fields the fake knows, in the fake's own element order (which is
    // not the order the program asks for them in).
    static const QStringList &tradeFields();
    static const QStringList &lineFields();
    static const QStringList &refundFields();
    // Trade fields sent as CDATA (free text); everything else is escaped text.
    static bool isFreeText(const QString &field);
    static const QStringList &otherStatuses();     // the non-paid trade status codes used
    static const QStringList &logisticsStatuses(); // the known logistics status codes
    static const QList<SampleCompany> &companies();

private:
    Options m_options;
    QDateTime m_now;
    QList<SampleShop> m_shops;
    QList<SampleTrade> m_trades;
    QList<SampleRefund> m_refunds;
    QHash<QString, qsizetype> m_index; // tid -> position in m_trades
};
