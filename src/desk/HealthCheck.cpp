#include "desk/HealthCheck.h"

#include "core/data/Database.h"
#include "core/data/SqlRun.h"
#include "core/settings/Settings.h"
#include "desk/BaseFilters.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

#include <algorithm>
#include <vector>

namespace {

// prlog's width.
constexpr int MessageWidth = 100;

// Text columns compare as the database's NOCASE does: ASCII letters without case, the rest as is.
bool sameText(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'A' && x <= u'Z')
            x += 32;
        if (y >= u'A' && y <= u'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

// A text as NOCASE compares it: ASCII letters in lower case.
QString foldText(QString text)
{
    for (QChar &c : text)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + 32);
    return text;
}

// The key of a column value as GROUP BY sees it: NOCASE, and NULL apart from ''.
QString foldKey(const QVariant &v) { return v.isNull() ? QStringLiteral("\x01") : foldText(v.toString()); }

// Many rows to one statement: a JSON array of [key, value] pairs that the statement reads with
// json_each, every value still bound.
QString pairs(const QJsonArray &rows) { return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)); }

using Statement = SqlStatement;

const QString PaidUnprinted = QStringLiteral("alprintstatus=0 and status='买家已付款'");

} // namespace

HealthCheckOptions HealthCheckOptions::fromSettings(const Settings &settings)
{
    HealthCheckOptions o;
    bool *const options[] = {&o.ord1, &o.ord2, &o.ord3, &o.ord4, &o.ord5, &o.ord6};
    for (int i = 0; i < 6; ++i)
        *options[i] = settings.flag(Settings::Flag(Settings::Ord1 + i));
    return o;
}

HealthCheck::HealthCheck(const QSqlDatabase &db) : m_db(db) {}

QString HealthCheck::text1() { return QStringLiteral("同买家旺旺存在不同收货地址"); }
QString HealthCheck::text2() { return QStringLiteral("同收货地址存在不同买家旺旺"); }
QString HealthCheck::text3() { return QStringLiteral("订单有退款申请未确认"); }
QString HealthCheck::text4() { return QStringLiteral("同买家旺旺有未付款订单"); }

QString HealthCheck::text5(const QString &receiver, const QString &moudle, const QString &prnum, const QString &printtime)
{
    return (QStringLiteral("同买家订单 收件人：") + receiver + QStringLiteral(" 快递类型：") + moudle
            + QStringLiteral(" 运单号：") + prnum + QLatin1Char(' ') + printtime + QStringLiteral(" 已打印"))
        .left(MessageWidth);
}

void HealthCheck::run(const HealthCheckOptions &options)
{
    if (!options.any())
        return;
    if (!m_db.isValid() || !m_db.isOpen())
        throw SqlError(Database::notOpenText().toStdString());
    // One transaction for speed; a failure keeps what ran before it, as the check always did.
    sqlKeepingTransaction(
        [&] {
            if (options.ord5 || options.ord1 || options.ord2) {
                const std::vector<Paid> paid = mergeAndRule1(options);
                if (options.ord2)
                    rule2(paid);
            }
            if (options.ord3)
                Statement(m_db, QStringLiteral("update trades set faq=3, prlog=? where refuse=1")).run({text3()});
            if (options.ord4)
                Statement(m_db, QStringLiteral("update trades set faq=4, prlog=? where buyer_nick in"
                                               " (select buyer_nick from trades where status='等待买家付款')"))
                    .run({text4()});
            if (options.ord6)
                rule5();
        },
        m_db);
}

// The unprinted paid orders, as step 1 reads and changes them.
struct HealthCheck::Paid
{
    qint64 id;
    QString tid;
    QVariant buyer, state, city, district, address;
    bool inQueue; // faq 0 and mgcell '0'
    QString shop; // seller_nick as NOCASE compares it
};

// Buyer by buyer, address by address, over the unprinted paid orders, in the order of
// (buyer, state, city, district, address): each address group with two or more orders of one shop
// has that shop's orders merged (its members still in the paid queue, by storage order), and a buyer's second address sets code 1 on
// all that buyer's orders, so a third address group is no longer in the queue to be merged.
// A member of a group with an empty district may have any district. The orders are read once and
// the rule followed in memory (only this buyer's orders change as a buyer is handled); the writes
// go out at the end in three statements.
auto HealthCheck::mergeAndRule1(const HealthCheckOptions &options) -> std::vector<Paid>
{
    std::vector<Paid> orders;
    {
        Statement read(m_db, QStringLiteral("select id, tid, buyer_nick, receiver_state, receiver_city, receiver_district,"
                                            " receiver_address, faq=0 and mgcell='0', seller_nick from trades where"
                                            " alprintstatus=0 and status='买家已付款' order by buyer_nick, receiver_state, receiver_city,"
                                            " receiver_district, receiver_address, id"));
        QSqlQuery &q = read.run();
        while (q.next())
            orders.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2), q.value(3), q.value(4),
                              q.value(5), q.value(6), q.value(7).toInt() == 1, foldText(q.value(8).toString())});
        if (q.lastError().isValid())
            throw SqlError(Database::errorText(q.lastError(), m_db).toStdString());
    }
    const auto sameGroup = [](const Paid &a, const Paid &b) {
        return foldKey(a.state) == foldKey(b.state) && foldKey(a.city) == foldKey(b.city)
               && foldKey(a.district) == foldKey(b.district) && foldKey(a.address) == foldKey(b.address);
    };
    // A bound '' also finds NULL in the parts compared, as the group read them as text.
    const auto member = [](const Paid &group, const Paid &o) {
        return o.inQueue && sameText(o.state.toString(), group.state.toString())
               && sameText(o.city.toString(), group.city.toString())
               && sameText(o.address.toString(), group.address.toString())
               && (group.district.toString().isEmpty() || sameText(o.district.toString(), group.district.toString()));
    };

    QJsonArray mergedOrders, mergedLines, code1Buyers;
    // The group's orders of one shop still in the queue go into the first stored of them.
    const auto merge = [&](const Paid &group, const QString &shop, size_t from, size_t to) {
        std::vector<Paid *> members;
        for (size_t i = from; i < to; ++i)
            if (orders[i].shop == shop && member(group, orders[i]))
                members.push_back(&orders[i]);
        std::sort(members.begin(), members.end(), [](const Paid *a, const Paid *b) { return a->id < b->id; });
        // Without an order number the marker would be "" and the merged orders would never print.
        const QString master = members.empty() ? QString() : members.front()->tid;
        if (master.isEmpty())
            return;
        for (size_t i = 1; i < members.size(); ++i) {
            members[i]->inQueue = false;
            mergedOrders.append(QJsonArray{members[i]->id, master});
            if (!members[i]->tid.isEmpty() && members[i]->tid != master)
                mergedLines.append(QJsonArray{members[i]->tid, master});
        }
    };
    size_t buyerStart = 0;
    while (buyerStart < orders.size()) {
        size_t buyerEnd = buyerStart + 1;
        const QString buyerKey = foldKey(orders[buyerStart].buyer);
        while (buyerEnd < orders.size() && foldKey(orders[buyerEnd].buyer) == buyerKey)
            ++buyerEnd;
        int groupNo = 0;
        for (size_t g = buyerStart; g < buyerEnd; ++groupNo) {
            size_t groupEnd = g + 1;
            while (groupEnd < buyerEnd && sameGroup(orders[groupEnd], orders[g]))
                ++groupEnd;
            if (options.ord5 && groupEnd - g >= 2) {
                // Each shop ships its own orders with its own session and sender: a group is
                // merged shop by shop, and a shop needs two of the group's orders.
                QStringList shops;
                QHash<QString, int> perShop;
                for (size_t i = g; i < groupEnd; ++i)
                    if (perShop[orders[i].shop]++ == 0)
                        shops << orders[i].shop;
                for (const QString &shop : std::as_const(shops))
                    if (perShop.value(shop) >= 2)
                        merge(orders[g], shop, buyerStart, buyerEnd);
            }
            if (options.ord1 && groupNo == 1) {
                code1Buyers.append(orders[g].buyer.toString());
                for (size_t i = buyerStart; i < buyerEnd; ++i)
                    orders[i].inQueue = false;
            }
            g = groupEnd;
        }
        buyerStart = buyerEnd;
    }

    if (!mergedOrders.isEmpty()) {
        Statement(m_db, QStringLiteral("update trades set mgcell=json_extract(j.value, '$[1]') from json_each(?) j"
                                       " where trades.id=json_extract(j.value, '$[0]')"))
            .run({pairs(mergedOrders)});
    }
    if (!mergedLines.isEmpty()) {
        Statement(m_db, QStringLiteral("update tradelist set mgcell=json_extract(j.value, '$[1]') from json_each(?) j"
                                       " where tradelist.tid=json_extract(j.value, '$[0]')"))
            .run({pairs(mergedLines)});
    }
    if (!code1Buyers.isEmpty()) {
        Statement(m_db, QStringLiteral("update trades set faq=1, prlog=? where buyer_nick in (select value from json_each(?))"))
            .run({text1(), pairs(code1Buyers)});
    }
    return orders;
}

// Address by address over the orders still in the paid queue after step 1: an address with a
// second buyer sets code 2 on every order to it, whatever its state. The four parts of the address
// are compared one by one, so a city that holds the district is not taken for the same address as
// city plus district.
void HealthCheck::rule2(const std::vector<Paid> &paid)
{
    QHash<QString, QSet<QString>> buyers; // address key -> buyer keys
    QHash<QString, const Paid *> first;   // address key -> an order to it
    QStringList order;                    // address keys in the order met
    for (const Paid &o : paid) {
        if (!o.inQueue)
            continue;
        // NULL and '' are one address here: the update below takes both.
        const QString key = QStringList{foldText(o.state.toString()), foldText(o.city.toString()),
                                        foldText(o.district.toString()), foldText(o.address.toString())}
                                .join(QChar(0));
        auto it = buyers.find(key);
        if (it == buyers.end()) {
            it = buyers.insert(key, {});
            first.insert(key, &o);
            order << key;
        }
        it->insert(foldText(o.buyer.toString()));
    }
    // A part the group read as empty may be stored as NULL.
    Statement code2(m_db, QStringLiteral("update trades set faq=2, prlog=? where ifnull(receiver_state, '') collate nocase=?"
                                         " and ifnull(receiver_city, '') collate nocase=? and ifnull(receiver_district, '')"
                                         " collate nocase=? and receiver_address=?"));
    for (const QString &key : std::as_const(order)) {
        if (buyers.value(key).size() < 2)
            continue;
        const Paid *o = first.value(key);
        code2.run({text2(), o->state.toString(), o->city.toString(), o->district.toString(), o->address.toString()});
    }
}

// The newest print log row of each buyer with a paid order sets code 5 on all that buyer's orders.
void HealthCheck::rule5()
{
    QJsonArray messages;
    {
        Statement read(m_db, QStringLiteral("select buyer_nick, receiver_name, printmoudle, prnum, printtime from tradeslog"
                                            " where buyer_nick in (select buyer_nick from trades where status='买家已付款')"
                                            " order by buyer_nick, printtime desc, rowid desc"));
        QSqlQuery &q = read.run();
        QString previous;
        bool any = false;
        while (q.next()) {
            const QString buyer = q.value(0).toString();
            if (any && sameText(buyer, previous))
                continue;
            messages.append(QJsonArray{buyer, text5(q.value(1).toString(), q.value(2).toString(),
                                                    q.value(3).toString(), q.value(4).toString())});
            previous = buyer;
            any = true;
        }
        if (q.lastError().isValid())
            throw SqlError(Database::errorText(q.lastError(), m_db).toStdString());
    }
    if (!messages.isEmpty()) {
        Statement(m_db, QStringLiteral("update trades set faq=5, prlog=json_extract(j.value, '$[1]') from json_each(?) j"
                                       " where trades.buyer_nick=json_extract(j.value, '$[0]')"))
            .run({pairs(messages)});
    }
}
