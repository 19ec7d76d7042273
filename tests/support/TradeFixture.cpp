/*
 * Builds fixed sample orders for tests. fixtureTrade fills one paid order with shop, buyer,
 * address and times set relative to `now`, and makes its three lines with fixtureLine.
 * downloadFieldList gives the field names of the order download as a list.
 */
#include "support/TradeFixture.h"

SampleLine fixtureLine(const QString &oid, const QString &title, const QString &status)
{
    SampleLine l;
    l.oid = oid;
    // The item id is "5200" plus the last four characters of the line id, e.g. "5678901201" gives
    // "52000201".
    l.numIid = QStringLiteral("5200") + oid.right(4);
    l.title = title;
    l.skuPropertiesName = QStringLiteral("颜色分类:白色;尺码:XL");
    // Each line's price, total and payment are the same "19.90"; the trade total of "59.70" is
    // three of them.
    l.price = l.totalFee = l.payment = QStringLiteral("19.90");
    l.status = status;
    return l;
}

SampleTrade fixtureTrade(const QString &tid, const QDateTime &now)
{
    SampleTrade t;
    t.tid = tid;
    t.sellerNick = QStringLiteral("示例小店");
    t.buyerNick = QStringLiteral("买家 一号");
    t.status = QStringLiteral("WAIT_SELLER_SEND_GOODS");
    t.shippingType = QStringLiteral("express");
    t.sellerFlag = QStringLiteral("2");
    // Created one hour before `now` and paid 50 minutes before it.
    t.created = now.addSecs(-3600);
    t.payTime = now.addSecs(-3000);
    t.totalFee = t.payment = QStringLiteral("59.70");
    t.postFee = QStringLiteral("0.00");
    t.receiverName = QStringLiteral("张三");
    t.receiverState = QStringLiteral("浙江省");
    t.receiverCity = QStringLiteral("杭州市");
    t.receiverDistrict = QStringLiteral("西湖区");
    t.receiverAddress = QStringLiteral("文三路 100号");
    t.receiverZip = QStringLiteral("310012");
    t.receiverMobile = QStringLiteral("13800000001");
    const QString paid = QStringLiteral("WAIT_SELLER_SEND_GOODS");
    // Line ids are the last 8 characters of the tid plus a suffix, e.g. "123456789012" gives
    // "5678901201". The second line is closed while the other two are paid.
    t.lines = {fixtureLine(tid.right(8) + QStringLiteral("01"), QStringLiteral("A<B & C"), paid),
               fixtureLine(tid.right(8) + QStringLiteral("02"), QStringLiteral("短袖"),
                           QStringLiteral("TRADE_CLOSED_BY_TAOBAO")),
               fixtureLine(tid.right(8) + QStringLiteral("03"), QStringLiteral("LOST TRADE_CLOSED"), paid)};
    return t;
}

QStringList downloadFieldList()
{
    // Names with "orders." are fields of each line; the rest are fields of the trade.
    return QStringLiteral(
               "seller_nick,buyer_nick,num,tid,has_buyer_message,shipping_type,payment,status,pay_time,total_fee,"
               "post_fee,receiver_name,receiver_state,receiver_city,receiver_district,receiver_address,receiver_zip,"
               "receiver_mobile,receiver_phone,seller_flag,orders.num_iid,orders.oid,orders.title,orders.outer_iid,"
               "orders.outer_sku_id,orders.price,orders.num,orders.payment,orders.total_fee,orders.status,"
               "orders.item_meal_name,orders.sku_properties_name,orders.pic_path")
        .split(QLatin1Char(','));
}
