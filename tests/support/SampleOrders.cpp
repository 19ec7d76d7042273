/*
 * Builds a fixed, seed-driven set of sample marketplace orders (trades with their item lines,
 * refunds and shipment traces) for tests, along with one generated session string per shop. A
 * single Rng is created in the constructor and drawn from in a fixed order, so the same Options
 * always yield the same data. Buyers are made first, then trades one by one, and each trade's
 * 20-slot position decides which edge case it carries. Districts come from the database's area
 * table when one is open, else from a built-in list. The field() methods turn records into text by
 * field name, and the static lists name those fields in column order.
 */
#include "support/SampleOrders.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace {
// splitmix64: the same numbers on every platform and Qt version, unlike library engines.
class Rng
{
public:
    // The seed is scrambled once so that small neighbouring seeds such as 1 and 2 start from
    // far-apart states.
    explicit Rng(quint64 seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    // Each call advances the state by a fixed step and mixes it; this is the only source of
    // change, so every draw in the file depends on the number of draws before it.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Returns a value in 0..n-1 and gives 0 when n is zero or negative, so callers never divide by
    // zero.
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
    // percent 0 never hits and 100 always does, since below(100) is at most 99.
    bool chance(int percent) { return below(100) < percent; }
    // Leading zeros are kept, so digits(6) can give "004711"; the result is text, never a number.
    QString digits(int count)
    {
        QString out;
        for (int i = 0; i < count; ++i)
            out += QLatin1Char(char('0' + below(10)));
        return out;
    }
    // Uniform over the list; below() yields 0 for an empty list.
    template <typename T> const T &pick(const QList<T> &list) { return list.at(below(int(list.size()))); }

private:
    quint64 m_state;
};

// Writes whole cents as yuan with two decimals: 5690 gives "56.90", and 1205 gives "12.05" because
// the remainder is zero-padded to two digits.
QString money(qint64 cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// An invalid time, such as the pay time of an unpaid order, gives an empty string instead of a
// formatted one.
QString stamp(const QDateTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// One district row: code, district name, city name and province-level name, in the column order
// areaRows reads.
struct Area
{
    QString id, district, city, state;
};

// One catalogue entry; the strings are static literals, turned into QString only when a line is
// built.
struct Item
{
    const char *title;
    int priceCents;
    const char *outerIid;
    int variants; // 0 none, 1 colour, 2 colour and size
    const char *meal;
};

// Titles with blanks, with "<" and "&", and of two characters (the program skips lines
// whose title has two characters or fewer).
const Item catalogue[] = {
    {"2024新款 纯棉短袖T恤 男", 5990, "TX-001", 2, ""},
    {"儿童保温杯 <316不锈钢> 大容量", 8900, "BW-316", 1, ""},
    {"毛巾&浴巾 三件套 加厚", 4590, "MJ-3", 1, ""},
    {"手套", 1500, "ST-01", 0, ""},
    {"carbon 自行车 水壶架", 3900, "BK-H2O", 0, ""},
    {"真丝 睡衣 套装 女 夏季", 26800, "SY-88", 2, ""},
    {"袜子", 990, "WZ-02", 0, ""},
    {"A4 打印纸 500张/包 <5包>", 12500, "PP-A4", 0, ""},
    {"牛仔裤 直筒 宽松 & 休闲", 13900, "NZ-7", 2, ""},
    {"蓝牙耳机 无线 运动型", 19900, "EJ-BT", 1, ""},
    {"手机壳", 2500, "SJK-1", 1, ""},
    {"陶瓷 马克杯 350ml", 3200, "MKB-350", 1, ""},
    {"有机 绿茶 250g 礼盒装", 16800, "LC-250", 0, "礼盒套餐"},
    {"LED 台灯 护眼 USB充电", 7900, "TD-LED", 1, ""},
    {"帆布包", 4900, "FBB-2", 1, ""},
    {"运动鞋 男 透气 跑步鞋", 29900, "YDX-41", 2, ""},
};
// Sixteen entries; the first line of each order walks this range in turn.
constexpr int catalogueSize = int(sizeof(catalogue) / sizeof(catalogue[0]));

const QStringList colours = {QStringLiteral("白色"), QStringLiteral("黑色"), QStringLiteral("红色"),
                             QStringLiteral("藏青色"), QStringLiteral("浅灰色")};
const QStringList sizes = {QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL"),
                           QStringLiteral("XXL")};
const QStringList surnames = {QStringLiteral("王"),   QStringLiteral("李"),  QStringLiteral("张"), QStringLiteral("刘"),
                              QStringLiteral("陈"),   QStringLiteral("杨"),  QStringLiteral("黄"), QStringLiteral("赵"),
                              QStringLiteral("周"),   QStringLiteral("吴"),  QStringLiteral("徐"), QStringLiteral("孙"),
                              QStringLiteral("欧阳"), QStringLiteral("司马")};
const QStringList givenNames = {
    QStringLiteral("伟"), QStringLiteral("芳"), QStringLiteral("娜"), QStringLiteral("秀英"), QStringLiteral("敏"),
    QStringLiteral("静"), QStringLiteral("丽"), QStringLiteral("强"), QStringLiteral("磊"),   QStringLiteral("洋"),
    QStringLiteral("艳"), QStringLiteral("杰"), QStringLiteral("涛"), QStringLiteral("秀兰")};
const QStringList streets = {QStringLiteral("文三路"), QStringLiteral("人民路"),   QStringLiteral("建设大道"),
                             QStringLiteral("解放路"), QStringLiteral("中山北路"), QStringLiteral("长江路")};
const QStringList buyerMessages = {
    QStringLiteral("请尽快发货，谢谢"), QStringLiteral("周末送货 不要放快递柜"), QStringLiteral("可以发顺丰吗？"),
    QStringLiteral("别发申通 & 韵达"),  QStringLiteral("<急> 明天要用"),         QStringLiteral("送人的，不要放价格单"),
};
const QStringList refusalMemos = {QStringLiteral("不要发韵达"), QStringLiteral("拒收申通"),
                                  QStringLiteral("勿发EMS 地址偏"), QStringLiteral("别发百世"),
                                  QStringLiteral("不发中通")};
const QStringList otherMemos = {QStringLiteral("加急，今天发"), QStringLiteral("已电话确认地址"),
                                QStringLiteral("老客户 送小样")};

// Districts of the delivered area table, for runs without a database.
const QList<Area> &builtinAreas()
{
    // Built once on first call and shared; areaRows and unambiguous both return it when they end
    // with no rows.
    static const QList<Area> areas = {
        {QStringLiteral("110105"), QStringLiteral("朝阳区"), QStringLiteral("北京市"), QStringLiteral("北京")},
        {QStringLiteral("110108"), QStringLiteral("海淀区"), QStringLiteral("北京市"), QStringLiteral("北京")},
        {QStringLiteral("310115"), QStringLiteral("浦东新区"), QStringLiteral("上海市"), QStringLiteral("上海")},
        {QStringLiteral("320106"), QStringLiteral("鼓楼区"), QStringLiteral("南京市"), QStringLiteral("江苏省")},
        {QStringLiteral("330106"), QStringLiteral("西湖区"), QStringLiteral("杭州市"), QStringLiteral("浙江省")},
        {QStringLiteral("420106"), QStringLiteral("武昌区"), QStringLiteral("武汉市"), QStringLiteral("湖北省")},
        {QStringLiteral("440305"), QStringLiteral("南山区"), QStringLiteral("深圳市"), QStringLiteral("广东省")},
        {QStringLiteral("510107"), QStringLiteral("武侯区"), QStringLiteral("成都市"), QStringLiteral("四川省")},
    };
    return areas;
}

// Reads the whole area table ordered by code; a closed database, a failed query and an empty table
// all fall back to the built-in districts.
QList<Area> areaRows(const QSqlDatabase &db)
{
    QList<Area> rows;
    if (db.isOpen()) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT area_id, area_name, parent_name, state FROM areacn ORDER BY area_id")))
            while (q.next())
                rows.append(
                    {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    }
    return rows.isEmpty() ? builtinAreas() : rows;
}

// Districts whose name and city name one row only, so the area lookup finds exactly the
// code recorded with the order.
QList<Area> unambiguous(const QList<Area> &rows)
{
    // Counts each district|city key across all rows, so that a pair occurring twice, say two rows
    // "鼓楼区|南京市", drops both rows; rows with a code under four characters or an empty name are
    // dropped too.
    QHash<QString, int> uses;
    for (const Area &a : rows)
        ++uses[a.district + QLatin1Char('|') + a.city];
    QList<Area> out;
    for (const Area &a : rows)
        if (a.id.size() >= 4 && !a.district.isEmpty() && !a.city.isEmpty()
            && uses.value(a.district + QLatin1Char('|') + a.city) == 1)
            out.append(a);
    return out.isEmpty() ? builtinAreas() : out;
}

// A receiver profile that several trades may share once the run has more orders than buyers.
struct Buyer
{
    QString nick, name, mobile, phone, zip, address;
    Area area;
};

// Three-digit prefix plus eight digits, always eleven digits in total.
QString mobileNumber(Rng &rng)
{
    static const QStringList prefixes = {QStringLiteral("138"), QStringLiteral("139"), QStringLiteral("150"),
                                         QStringLiteral("186"), QStringLiteral("177"), QStringLiteral("199")};
    return rng.pick(prefixes) + rng.digits(8);
}

// Buyer slots 0-8 carry the special cases; the first 20 orders have buyers 0-19.
Buyer makeBuyer(int index, Rng &rng, const QList<Area> &areas, const QSet<QString> &known, bool noNameSlot)
{
    Buyer b;
    // The slot repeats every 20 buyers, and the index suffix keeps every nickname distinct even
    // when the random part repeats.
    const int slot = index % 20;
    const QString suffix = QString::number(index);
    switch (slot) {
    case 5: b.nick = QStringLiteral("O'Neil") + suffix; break;
    case 6: b.nick = QStringLiteral("100%好评") + suffix; break;
    case 7: b.nick = QStringLiteral("tb_") + rng.digits(6) + suffix; break;
    case 8: b.nick = QStringLiteral("快乐 小猫") + suffix; break;
    default:
        b.nick = rng.chance(50) ? QStringLiteral("tb") + rng.digits(8) + suffix
                                : QStringLiteral("小") + rng.pick(givenNames) + rng.digits(3) + suffix;
    }
    // Only slot 0, and only when the option is set, gets no receiver name; every other name is a
    // surname plus a given name and never empty.
    if (!(slot == 0 && noNameSlot))
        b.name = rng.pick(surnames) + rng.pick(givenNames);
    b.area = rng.pick(areas);
    // Slot 1 keeps the random city and state but takes a district absent from the full area table
    // and a code no listed row carries.
    if (slot == 1) {
        // A district the area table does not hold for that city.
        QString district = QStringLiteral("高新园区一期");
        // The first of the three candidates that the city lacks wins; if the table holds all
        // three, the longer fallback name stays.
        for (const QString &name :
             {QStringLiteral("滨江新区"), QStringLiteral("城东开发区"), QStringLiteral("高新园区")})
            if (!known.contains(name + QLatin1Char('|') + b.area.city)) {
                district = name;
                break;
            }
        b.area.district = district;
        b.area.id = QStringLiteral("888888");
    }
    // Street, house number 1-999, building 1-20 and unit 1-6, for example "人民路 12号 3幢2单元".
    b.address = rng.pick(streets) + QLatin1Char(' ') + QString::number(1 + rng.below(999)) + QStringLiteral("号 ")
                + QString::number(1 + rng.below(20)) + QStringLiteral("幢") + QString::number(1 + rng.below(6))
                + QStringLiteral("单元");
    b.zip = rng.digits(6);
    const QString mobile = mobileNumber(rng);
    // The mobile number is drawn before this switch on every slot, including slot 4, which then
    // clears it, so the later draws stay in step.
    switch (slot) {
    case 2: b.mobile = QStringLiteral("+86") + mobile; break;
    case 3: b.mobile = mobile + QStringLiteral("转1"); break;
    case 4: b.mobile.clear(); break;
    default: b.mobile = mobile;
    }
    // Slot 4, the one without a mobile, always gets a landline; the other slots get one a fifth of
    // the time.
    if (slot == 4 || rng.chance(20))
        b.phone = QStringLiteral("0571-8") + rng.digits(7);
    return b;
}

// Tracking numbers shaped per carrier code: YTO gives 15 characters, ZTO 14, STO 12, YUNDA 13 and
// EMS 13 with letters at both ends; any other code, SF among them, gets 12 plain digits.
QString outSidFor(const QString &code, Rng &rng)
{
    if (code == QLatin1String("YTO"))
        return QStringLiteral("YT") + rng.digits(13);
    if (code == QLatin1String("ZTO"))
        return QStringLiteral("7") + rng.digits(13);
    if (code == QLatin1String("STO"))
        return QStringLiteral("77") + rng.digits(10);
    if (code == QLatin1String("YUNDA"))
        return QStringLiteral("43") + rng.digits(11);
    if (code == QLatin1String("EMS"))
        return QStringLiteral("E") + rng.digits(9) + QStringLiteral("CN");
    return rng.digits(12);
}

// Builds the shipment's event list from its creation time onward; the trade's shipment creation
// time and status must be set before this is called.
QList<SampleTraceStep> traceFor(const SampleTrade &t, const SampleCompany &company, bool signedFor, Rng &rng,
                                const QDateTime &now)
{
    QList<SampleTraceStep> steps;
    // Each step is stamped at the running time, clipped to now, and the clock then moves on by 2
    // to 11 whole hours.
    QDateTime at = t.shipment.created;
    // Every step draws from rng even when the steps are replaced below, so the following orders
    // see the same sequence either way.
    auto add = [&](const QString &desc) {
        steps.append({stamp(std::min(at, now)), desc});
        at = at.addSecs(3600 * (2 + rng.below(10)));
    };
    add(QStringLiteral("[杭州市] 快件已被 ") + company.shortName + QStringLiteral(" 揽收"));
    add(QStringLiteral("快件已到达 [转运中心]"));
    if (rng.chance(60))
        add(QStringLiteral("快件离开 [转运中心]，发往 [") + t.receiverCity + QLatin1Char(']'));
    add(QLatin1Char('[') + t.receiverCity + QStringLiteral("] 派件员正在为您派件"));
    if (signedFor)
        add(QStringLiteral("已签收，签收人：本人签收，感谢使用") + company.name);
    // A parcel the receiver refused, one never picked up and one cancelled end their own way,
    // without "签收", whatever the order's state.
    const QString &status = t.shipment.status;
    // A refusal drops the sign-for step if one was added and rewrites the dispatch step, so the
    // trace ends in refusal and holds no "签收".
    if (status == QLatin1String("REJECTED_BY_RECEIVER")) {
        if (signedFor)
            steps.removeLast();
        steps.last().desc = QLatin1Char('[') + t.receiverCity + QStringLiteral("] 收件人拒签，快件退回寄件人");
    } else if (status == QLatin1String("PICK_UP_FAILED")) {
        // Both cases keep just one step, at the pickup time, since the parcel never left.
        steps = {{steps.first().time, QStringLiteral("[杭州市] 揽收失败：寄件人不在，快件未能揽收")}};
    } else if (status == QLatin1String("CANCELLED")) {
        steps = {{steps.first().time, QStringLiteral("[杭州市] 物流订单已取消，快件未揽收")}};
    }
    return steps;
}
} // namespace

// Looks a field up by its wire name through member pointers; "num" is the only numeric one, and an
// unknown name gives an empty string.
QString SampleLine::field(const QString &n) const
{
    static const QHash<QString, QString SampleLine::*> texts = {
        {QStringLiteral("oid"), &SampleLine::oid},
        {QStringLiteral("num_iid"), &SampleLine::numIid},
        {QStringLiteral("title"), &SampleLine::title},
        {QStringLiteral("sku_properties_name"), &SampleLine::skuPropertiesName},
        {QStringLiteral("item_meal_name"), &SampleLine::itemMealName},
        {QStringLiteral("outer_iid"), &SampleLine::outerIid},
        {QStringLiteral("outer_sku_id"), &SampleLine::outerSkuId},
        {QStringLiteral("price"), &SampleLine::price},
        {QStringLiteral("total_fee"), &SampleLine::totalFee},
        {QStringLiteral("payment"), &SampleLine::payment},
        {QStringLiteral("status"), &SampleLine::status},
        {QStringLiteral("pic_path"), &SampleLine::picPath},
    };
    if (n == QLatin1String("num"))
        return QString::number(num);
    const auto member = texts.value(n);
    return member ? this->*member : QString();
}
// Counts as signed when any step's text holds "签收"; the refusal, failed-pickup and cancel texts
// written by traceFor do not contain it.
bool SampleShipment::signedFor() const
{
    return std::any_of(trace.cbegin(), trace.cend(),
                       [](const SampleTraceStep &s) { return s.desc.contains(QStringLiteral("签收")); });
}

// Sum of the line quantities; 0 for a trade without lines.
int SampleTrade::num() const
{
    int n = 0;
    for (const SampleLine &l : lines)
        n += l.num;
    return n;
}

// Dates go through stamp, so an unpaid trade's pay_time is empty; num and has_buyer_message are
// computed, the rest read stored text.
QString SampleTrade::field(const QString &n) const
{
    static const QHash<QString, QString SampleTrade::*> texts = {
        {QStringLiteral("tid"), &SampleTrade::tid},
        {QStringLiteral("status"), &SampleTrade::status},
        {QStringLiteral("seller_nick"), &SampleTrade::sellerNick},
        {QStringLiteral("buyer_nick"), &SampleTrade::buyerNick},
        {QStringLiteral("shipping_type"), &SampleTrade::shippingType},
        {QStringLiteral("total_fee"), &SampleTrade::totalFee},
        {QStringLiteral("post_fee"), &SampleTrade::postFee},
        {QStringLiteral("payment"), &SampleTrade::payment},
        {QStringLiteral("buyer_message"), &SampleTrade::buyerMessage},
        {QStringLiteral("seller_memo"), &SampleTrade::sellerMemo},
        {QStringLiteral("seller_flag"), &SampleTrade::sellerFlag},
        {QStringLiteral("receiver_name"), &SampleTrade::receiverName},
        {QStringLiteral("receiver_state"), &SampleTrade::receiverState},
        {QStringLiteral("receiver_city"), &SampleTrade::receiverCity},
        {QStringLiteral("receiver_district"), &SampleTrade::receiverDistrict},
        {QStringLiteral("receiver_address"), &SampleTrade::receiverAddress},
        {QStringLiteral("receiver_zip"), &SampleTrade::receiverZip},
        {QStringLiteral("receiver_mobile"), &SampleTrade::receiverMobile},
        {QStringLiteral("receiver_phone"), &SampleTrade::receiverPhone},
    };
    if (n == QLatin1String("created"))
        return stamp(created);
    if (n == QLatin1String("pay_time"))
        return stamp(payTime);
    if (n == QLatin1String("num"))
        return QString::number(num());
    if (n == QLatin1String("has_buyer_message"))
        return hasBuyerMessage() ? QStringLiteral("true") : QStringLiteral("false");
    const auto member = texts.value(n);
    return member ? this->*member : QString();
}
// Same lookup scheme as the trade's, with created as the only formatted value.
QString SampleRefund::field(const QString &n) const
{
    static const QHash<QString, QString SampleRefund::*> texts = {
        {QStringLiteral("refund_id"), &SampleRefund::refundId},
        {QStringLiteral("tid"), &SampleRefund::tid},
        {QStringLiteral("oid"), &SampleRefund::oid},
        {QStringLiteral("status"), &SampleRefund::status},
        {QStringLiteral("good_status"), &SampleRefund::goodStatus},
        {QStringLiteral("order_status"), &SampleRefund::orderStatus},
        {QStringLiteral("seller_nick"), &SampleRefund::sellerNick},
    };
    if (n == QLatin1String("created"))
        return stamp(created);
    const auto member = texts.value(n);
    return member ? this->*member : QString();
}
// Column order for trades; each name here is answered by SampleTrade::field.
const QStringList &SampleOrders::tradeFields()
{
    static const QStringList fields = {
        QStringLiteral("tid"),
        QStringLiteral("status"),
        QStringLiteral("created"),
        QStringLiteral("pay_time"),
        QStringLiteral("seller_nick"),
        QStringLiteral("buyer_nick"),
        QStringLiteral("num"),
        QStringLiteral("total_fee"),
        QStringLiteral("post_fee"),
        QStringLiteral("payment"),
        QStringLiteral("shipping_type"),
        QStringLiteral("has_buyer_message"),
        QStringLiteral("buyer_message"),
        QStringLiteral("seller_memo"),
        QStringLiteral("seller_flag"),
        QStringLiteral("receiver_name"),
        QStringLiteral("receiver_state"),
        QStringLiteral("receiver_city"),
        QStringLiteral("receiver_district"),
        QStringLiteral("receiver_address"),
        QStringLiteral("receiver_zip"),
        QStringLiteral("receiver_mobile"),
        QStringLiteral("receiver_phone"),
    };
    return fields;
}

// Column order for item lines; each name here is answered by SampleLine::field.
const QStringList &SampleOrders::lineFields()
{
    static const QStringList fields = {
        QStringLiteral("oid"),
        QStringLiteral("num_iid"),
        QStringLiteral("title"),
        QStringLiteral("sku_properties_name"),
        QStringLiteral("item_meal_name"),
        QStringLiteral("outer_iid"),
        QStringLiteral("outer_sku_id"),
        QStringLiteral("price"),
        QStringLiteral("num"),
        QStringLiteral("total_fee"),
        QStringLiteral("payment"),
        QStringLiteral("status"),
        QStringLiteral("pic_path"),
    };
    return fields;
}

// Column order for refunds; order_status comes before good_status here, unlike the field table's
// listing order.
const QStringList &SampleOrders::refundFields()
{
    static const QStringList fields = {QStringLiteral("refund_id"),    QStringLiteral("tid"),
                                       QStringLiteral("oid"),          QStringLiteral("status"),
                                       QStringLiteral("order_status"), QStringLiteral("good_status"),
                                       QStringLiteral("seller_nick"),  QStringLiteral("created")};
    return fields;
}

// True only for the names listed here: nicknames, messages, memos, receiver name, address parts
// and phone, and item titles, options and seller codes.
bool SampleOrders::isFreeText(const QString &field)
{
    static const QSet<QString> free = {
        QStringLiteral("seller_nick"),
        QStringLiteral("buyer_nick"),
        QStringLiteral("buyer_message"),
        QStringLiteral("seller_memo"),
        QStringLiteral("receiver_name"),
        QStringLiteral("receiver_state"),
        QStringLiteral("receiver_city"),
        QStringLiteral("receiver_district"),
        QStringLiteral("receiver_address"),
        QStringLiteral("receiver_phone"),
        QStringLiteral("title"),
        QStringLiteral("sku_properties_name"),
        QStringLiteral("item_meal_name"),
        QStringLiteral("outer_iid"),
        QStringLiteral("outer_sku_id"),
    };
    return free.contains(field);
}

// The eight non-paid codes, handed out in this order and wrapping round as the run goes on.
const QStringList &SampleOrders::otherStatuses()
{
    static const QStringList codes = {
        QStringLiteral("WAIT_BUYER_PAY"),         QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"),
        QStringLiteral("TRADE_CLOSED_BY_TAOBAO"), QStringLiteral("TRADE_CLOSED"),
        QStringLiteral("TRADE_FINISHED"),         QStringLiteral("TRADE_BUYER_SIGNED"),
        QStringLiteral("TRADE_NO_CREATE_PAY"),    QStringLiteral("ALL_WAIT_PAY"),
    };
    return codes;
}

// Thirteen codes; shipments 0-12 of each group of 20 take them in order.
const QStringList &SampleOrders::logisticsStatuses()
{
    static const QStringList codes = {
        QStringLiteral("CREATED"),
        QStringLiteral("RECREATED"),
        QStringLiteral("CANCELLED"),
        QStringLiteral("CLOSED"),
        QStringLiteral("SENDING"),
        QStringLiteral("ACCEPTING"),
        QStringLiteral("ACCEPTED_BY_RECEIVER"),
        QStringLiteral("ACCEPTED"),
        QStringLiteral("REJECTED_BY_RECEIVER"),
        QStringLiteral("REJECTED"),
        QStringLiteral("PICK_UP_FAILED"),
        QStringLiteral("PICK_UP"),
        QStringLiteral("LOST"),
    };
    return codes;
}

// Carrier list used by seller memos and by shipments, which pick from it at random.
const QList<SampleCompany> &SampleOrders::companies()
{
    static const QList<SampleCompany> list = {
        {QStringLiteral("YTO"), QStringLiteral("圆通速递"), QStringLiteral("圆通")},
        {QStringLiteral("ZTO"), QStringLiteral("中通快递"), QStringLiteral("中通")},
        {QStringLiteral("STO"), QStringLiteral("申通快递"), QStringLiteral("申通")},
        {QStringLiteral("SF"), QStringLiteral("顺丰速运"), QStringLiteral("顺丰")},
        {QStringLiteral("YUNDA"), QStringLiteral("韵达快递"), QStringLiteral("韵达")},
        {QStringLiteral("EMS"), QStringLiteral("EMS"), QStringLiteral("EMS")},
    };
    return list;
}

// Everything is generated here at once; the other members only read the stored trades, refunds and
// shops.
SampleOrders::SampleOrders(const Options &options) : m_options(options)
{
    // Fixing options.now makes the dates repeatable as well as the rest.
    m_now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
    // Milliseconds are cut so every stored time equals what its seconds-only text stamp shows.
    m_now = m_now.addMSecs(-m_now.time().msec());
    Rng rng(options.seed);
    // The seed also shifts the slot pattern, so different seeds put the edge cases on different
    // orders.
    const int rot = int(options.seed % 20);

    // An empty shop list falls back to the defaults of a freshly made Options.
    const QStringList nicks = options.shops.isEmpty() ? Options().shops : options.shops;
    for (const QString &nick : nicks) {
        static const char hex[] = "0123456789abcdef";
        // Four fixed characters plus 28 random hex digits come from rng; 18 hash hex digits, "22"
        // and eight digits follow, 60 characters in all.
        QString session = QStringLiteral("6102");
        for (int i = 0; i < 28; ++i)
            session += QLatin1Char(hex[rng.below(16)]);
        // The marketplace's form: 60 characters ending in the seller's numeric user id. The rest
        // is drawn from what came before, so the orders that follow stay as they were.
        const QByteArray more = QCryptographicHash::hash((nick + session).toUtf8(), QCryptographicHash::Md5).toHex();
        // The MD5 of nick and session so far gives 32 hex digits; the first 18 are appended.
        session += QString::fromLatin1(more.left(18));
        // The last 8 hex digits are read as a number, reduced below 100000000 and zero-padded to 8
        // digits.
        session += QStringLiteral("22") + QString::number(more.right(8).toULongLong(nullptr, 16) % 100000000)
                                              .rightJustified(8, QLatin1Char('0'));
        m_shops.append({nick, session});
    }

    const QList<Area> rows = areaRows(options.areas);
    m_options.areas = QSqlDatabase(); // holding the handle would keep the connection from closing
    // Pairs from every row, ambiguous ones included, so slot 1 buyers avoid any district the
    // lookup could match.
    QSet<QString> known;
    for (const Area &a : rows)
        known.insert(a.district + QLatin1Char('|') + a.city);
    // Buyers take areas from this reduced list only.
    const QList<Area> areas = unambiguous(rows);
    const int count = qMax(0, options.orders);
    // At least the first 20 orders, or all of them if fewer, get their own buyer; past that two
    // buyers serve about three orders: 30 orders give 20 buyers, and 100 give 66.
    const int buyerCount = qMax(qMin(count, 20), count * 2 / 3);
    QList<Buyer> buyers;
    for (int j = 0; j < buyerCount; ++j)
        buyers.append(makeBuyer(j, rng, areas, known, options.withoutReceiverName));

    // A base in 1e15..5e15 always has 16 digits; adding i*1000 plus a value under 1000 keeps each
    // trade id unique and rising with i.
    const quint64 tidBase = 1000000000000000ull + rng.next() % 4000000000000000ull;
    const quint64 oidBase = 1000000000000000ull + rng.next() % 4000000000000000ull;
    const quint64 refundBase = 100000000000000ull + rng.next() % 400000000000000ull;
    // Seconds in the span, less ten minutes, never below 1: one day gives 85800, so created lies
    // 600 to 86399 seconds before now.
    const qint64 span = qMax<qint64>(1, qint64(qMax(1, options.spanDays)) * 86400 - 600);
    // The paid share is clamped to 0..100 before the rest is taken as other statuses.
    const int otherPercent = 100 - qBound(0, options.paidPercent, 100);
    int otherCount = 0, paidCount = 0, lineCount = 0, shippedCount = 0;

    for (int i = 0; i < count; ++i) {
        // Trade slots rotate with the seed, unlike buyer slots, which follow the buyer index
        // alone.
        const int slot = (i + rot) % 20;
        // Past the first buyerCount orders a random buyer repeats, so the same nickname can appear
        // on several trades.
        const Buyer &b = buyers.at(i < buyerCount ? i : rng.below(buyerCount));
        SampleTrade t;
        // Random low part first, then seller, so trades cycle over shops in order.
        t.tid = QString::number(tidBase + quint64(i) * 1000 + quint64(rng.below(1000)));
        t.sellerNick = m_shops.at(i % m_shops.size()).nick;
        t.buyerNick = b.nick;
        // Spread the other statuses evenly over the run, so a small set holds each of them.
        const bool other = (i + 1) * otherPercent / 100 > i * otherPercent / 100;
        t.status = other ? otherStatuses().at(otherCount++ % otherStatuses().size())
                         : QStringLiteral("WAIT_SELLER_SEND_GOODS");
        // Only these three codes leave the pay time empty; closed and finished trades still get
        // one.
        const bool unpaid = t.status == QLatin1String("WAIT_BUYER_PAY")
                            || t.status == QLatin1String("TRADE_NO_CREATE_PAY")
                            || t.status == QLatin1String("ALL_WAIT_PAY");
        const bool shipped = t.status == QLatin1String("WAIT_BUYER_CONFIRM_GOODS")
                             || t.status == QLatin1String("TRADE_FINISHED")
                             || t.status == QLatin1String("TRADE_BUYER_SIGNED");
        // rng.next() is taken modulo the span, so the offset from now always stays inside the
        // period set above.
        t.created = m_now.addSecs(-600 - rng.next() % quint64(span));
        if (!unpaid)
            t.payTime = t.created.addSecs(30 + rng.below(510));
        static const QStringList rareShipping = {QStringLiteral("post"), QStringLiteral("free"),
                                                 QStringLiteral("virtual"), QStringLiteral("ems")};
        // Slots 0-3 give post, free, virtual and ems; every other slot ships by express.
        t.shippingType = slot < 4 ? rareShipping.at(slot) : QStringLiteral("express");
        // Slots 4-8 carry flags 1 to 5; all others carry flag 0.
        t.sellerFlag = slot >= 4 && slot <= 8 ? QString::number(slot - 3) : QStringLiteral("0");
        // The message index moves by one each 20 orders, so later rounds show different messages
        // on the same slots.
        if (slot == 2 || slot == 5 || slot == 9 || slot == 13 || slot == 17)
            t.buyerMessage = buyerMessages.at((i / 20 + slot) % buyerMessages.size());
        if (slot == 3 || slot == 7 || slot == 11)
            t.sellerMemo = QStringLiteral("发") + companies().at((i / 20 + slot) % companies().size()).shortName;
        else if (slot == 6 || slot == 15)
            t.sellerMemo = refusalMemos.at((i / 20 + slot) % refusalMemos.size());
        else if (slot == 10)
            t.sellerMemo = otherMemos.at((i / 20) % otherMemos.size());
        t.receiverName = b.name;
        t.receiverState = b.area.state;
        t.receiverCity = b.area.city;
        t.receiverDistrict = b.area.district;
        t.areaId = b.area.id;
        t.receiverAddress = b.address;
        t.receiverZip = b.zip;
        t.receiverMobile = b.mobile;
        t.receiverPhone = b.phone;

        // Cases of paid orders go by their own count, so every 10 paid orders hold each.
        const int paidIndex = t.status == QLatin1String("WAIT_SELLER_SEND_GOODS") ? paidCount++ : -1;
        const int paidTurn = paidIndex < 0 ? -1 : paidIndex % 10;
        // At least 10 so the turns 2, 6 and 8 exist; with refundsEvery 25 refunds fall on paid
        // orders 2, 6, 8, 27, 31, 33 and so on.
        const int refundTurn = paidIndex < 0 ? -1 : paidIndex % std::max(10, m_options.refundsEvery);
        // The fifth paid case always has three lines so its last one can be closed alone; others
        // get one to three.
        const int lines = paidTurn == 5 ? 3 : 1 + rng.below(3);
        qint64 totalCents = 0, paidCents = 0;
        for (int k = 0; k < lines; ++k) {
            // The first line walks the catalogue with the order number; later lines are random,
            // and the pointer difference recovers the catalogue index.
            const Item &item = catalogue[k == 0 ? (i + rot) % catalogueSize : rng.below(catalogueSize)];
            const int itemIndex = int(&item - catalogue);
            SampleLine l;
            l.oid = QString::number(oidBase + quint64(lineCount++) * 100 + quint64(rng.below(100)));
            // The same product always gets the same id within one seed: item 3 with seed 42 gives
            // 520000023799.
            l.numIid = QString::number(520000000000ull + quint64(itemIndex) * 7919ull + options.seed % 1000);
            l.title = QString::fromUtf8(item.title);
            l.outerIid = QString::fromLatin1(item.outerIid);
            l.itemMealName = QString::fromUtf8(item.meal);
            if (item.variants > 0) {
                const int c = rng.below(int(colours.size()));
                l.skuPropertiesName = QStringLiteral("颜色分类:") + colours.at(c);
                // Colour 2 and size XL on "TX-001" give the code "TX-001-2XL".
                l.outerSkuId = l.outerIid + QLatin1Char('-') + QString::number(c + 1);
                if (item.variants > 1) {
                    const int z = rng.below(int(sizes.size()));
                    l.skuPropertiesName += QStringLiteral(";尺码:") + sizes.at(z);
                    l.outerSkuId += sizes.at(z);
                }
            }
            // One unit four times in five, otherwise two or three.
            l.num = rng.chance(80) ? 1 : 2 + rng.below(2);
            const qint64 lineTotal = qint64(item.priceCents) * l.num;
            // A quarter of the lines get 5 percent off, cut to whole cents: 5990 becomes 5690.
            const qint64 linePaid = rng.chance(25) ? lineTotal * 95 / 100 : lineTotal;
            l.price = money(item.priceCents);
            l.totalFee = money(lineTotal);
            l.payment = money(linePaid);
            // Only the last line of the three-line case is closed; the others share the trade's
            // status.
            l.status = paidTurn == 5 && k == lines - 1 ? QStringLiteral("TRADE_CLOSED_BY_TAOBAO") : t.status;
            l.picPath = QStringLiteral("https://img.example.com/i1/") + l.numIid + QStringLiteral(".jpg");
            totalCents += lineTotal;
            paidCents += linePaid;
            t.lines.append(l);
        }
        // Postage is 20.00 for ems, 12.00 for post, 0 or 8.00 for express, and 0 for free and
        // virtual.
        qint64 postCents = 0;
        if (t.shippingType == QLatin1String("ems"))
            postCents = 2000;
        else if (t.shippingType == QLatin1String("post"))
            postCents = 1200;
        else if (t.shippingType == QLatin1String("express"))
            postCents = rng.chance(50) ? 0 : 800;
        t.totalFee = money(totalCents);
        t.postFee = money(postCents);
        // The trade's total counts goods only, while its payment adds postage to the discounted
        // goods.
        t.payment = money(paidCents + postCents);

        // Refunds fall only on paid orders, since refundTurn is -1 otherwise, so the pay time used
        // below is always set.
        if (refundTurn == 2 || refundTurn == 6 || refundTurn == 8) {
            SampleRefund r;
            r.refundId = QString::number(refundBase + quint64(m_refunds.size()) * 10 + quint64(rng.below(10)));
            r.tid = t.tid;
            r.oid = t.lines.first().oid;
            r.sellerNick = t.sellerNick;
            // Turn 8 is refused by the seller, turns 2 and 6 wait; only turn 6 has goods received.
            r.status = refundTurn == 8 ? QStringLiteral("SELLER_REFUSE_BUYER") : QStringLiteral("WAIT_SELLER_AGREE");
            r.goodStatus = refundTurn == 6 ? QStringLiteral("BUYER_RECEIVED") : QStringLiteral("BUYER_NOT_RECEIVED");
            r.orderStatus = t.status;
            // Ten minutes to a day after payment, clipped to now.
            r.created = std::min(t.payTime.addSecs(600 + rng.below(86400)), m_now);
            m_refunds.append(r);
        }

        // Only the three shipped statuses get a shipment; other trades keep an empty one.
        if (shipped) {
            const int k = shippedCount++;
            const SampleCompany &company = companies().at(rng.below(int(companies().size())));
            SampleShipment &s = t.shipment;
            s.companyCode = company.code;
            s.companyName = company.name;
            s.outSid = outSidFor(company.code, rng);
            s.orderCode = QStringLiteral("LP") + rng.digits(14);
            // Two to 21 hours after payment, clipped to now; traceFor starts its clock here.
            s.created = std::min(t.payTime.addSecs(3600 * (2 + rng.below(20))), m_now);
            const int turn = k % 20;
            // Turns 13-18 get ACCEPTED_BY_RECEIVER and turn 19 gets SIGNED, so each group of 20
            // shipments holds every listed code once.
            s.status = turn < logisticsStatuses().size() ? logisticsStatuses().at(turn)
                       : turn == 19 ? QStringLiteral("SIGNED") // a code the program has no text for
                                    : QStringLiteral("ACCEPTED_BY_RECEIVER");
            // Finished and signed trades are always signed for; trades waiting for the buyer only
            // on every fourth shipment.
            const bool signedFor = t.status != QLatin1String("WAIT_BUYER_CONFIRM_GOODS") || k % 4 == 0;
            // Every tenth shipment has no trace at all, and then no rng draws for it.
            if (k % 10 != 9)
                s.trace = traceFor(t, company, signedFor, rng, m_now);
        }
        m_trades.append(t);
    }

    // Newest first, with tid descending as tie-break; the generic lambda serves trades and refunds
    // alike, as both have created and tid.
    auto newestFirst = [](const auto &a, const auto &b) {
        return a.created != b.created ? a.created > b.created : a.tid > b.tid;
    };
    std::sort(m_trades.begin(), m_trades.end(), newestFirst);
    std::sort(m_refunds.begin(), m_refunds.end(), newestFirst);
    // The index is built after sorting, so it maps each tid to its final position.
    for (qsizetype i = 0; i < m_trades.size(); ++i)
        m_index.insert(m_trades.at(i).tid, i);
}

// Waiting refunds only, in the stored newest-first order.
QList<SampleRefund> SampleOrders::openRefunds() const
{
    QList<SampleRefund> out;
    for (const SampleRefund &r : m_refunds)
        if (r.status == QLatin1String("WAIT_SELLER_AGREE"))
            out.append(r);
    return out;
}

const SampleTrade *SampleOrders::trade(const QString &tid) const
{
    const auto it = m_index.constFind(tid);
    // The pointer points into m_trades and stays valid only while this object lives; an unknown
    // tid gives null.
    return it == m_index.cend() ? nullptr : &m_trades.at(*it);
}

// Copies matching trades in newest-first order; an unknown nick gives an empty list.
QList<SampleTrade> SampleOrders::tradesOf(const QString &shopNick) const
{
    QList<SampleTrade> out;
    for (const SampleTrade &t : m_trades)
        if (t.sellerNick == shopNick)
            out.append(t);
    return out;
}

// The first shop with that nick wins; an unknown nick gives an empty string.
QString SampleOrders::sessionOf(const QString &shopNick) const
{
    for (const SampleShop &s : m_shops)
        if (s.nick == shopNick)
            return s.session;
    return {};
}

// Only buyer slot 0 with the option set leaves a name empty, so the count depends on how often
// those buyers were drawn.
int SampleOrders::withoutReceiverNameCount() const
{
    return int(std::count_if(m_trades.cbegin(), m_trades.cend(),
                             [](const SampleTrade &t) { return t.receiverName.isEmpty(); }));
}
