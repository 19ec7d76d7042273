#include "desk/HealthCheck.h"

#include "core/data/Database.h"
#include "core/data/SqlRun.h"
#include "core/settings/Settings.h"
#include "desk/BaseFilters.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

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

// One statement prepared once and run many times with new values.
class Statement
{
public:
    Statement(const QSqlDatabase &db, const QString &sql) : m_db(db), m_query(db)
    {
        if (!m_db.isValid() || !m_db.isOpen())
            throw SqlError(Database::notOpenText().toStdString());
        m_query.setForwardOnly(true);
        if (!m_query.prepare(sql))
            fail();
    }
    QSqlQuery &run(const QVariantList &binds = {})
    {
        for (int i = 0; i < binds.size(); ++i)
            m_query.bindValue(i, binds.at(i));
        if (!m_query.exec())
            fail();
        return m_query;
    }
    // Every row of a select, read out before anything is written.
    std::vector<QVariantList> rows(int columns, const QVariantList &binds = {})
    {
        QSqlQuery &q = run(binds);
        std::vector<QVariantList> out;
        while (q.next()) {
            QVariantList row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c)
                row << q.value(c);
            out.push_back(std::move(row));
        }
        if (q.lastError().isValid())
            fail();
        q.finish();
        return out;
    }

private:
    [[noreturn]] void fail() { throw SqlError(Database::errorText(m_query.lastError(), m_db).toStdString()); }

    QSqlDatabase m_db;
    QSqlQuery m_query;
};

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
    const bool own = m_db.transaction();
    try {
        if (options.ord5 || options.ord1)
            mergeAndRule1(options);
        if (options.ord2)
            rule2();
        if (options.ord3)
            Statement(m_db, QStringLiteral("update trades set faq=3, prlog=? where refuse=1")).run({text3()});
        if (options.ord4)
            Statement(m_db, QStringLiteral("update trades set faq=4, prlog=? where buyer_nick in"
                                           " (select buyer_nick from trades where status='等待买家付款')"))
                .run({text4()});
        if (options.ord6)
            rule5();
    } catch (...) {
        if (own && !m_db.commit())
            m_db.rollback();
        throw;
    }
    if (own && !m_db.commit()) {
        const QString why = Database::errorText(m_db.lastError(), m_db);
        m_db.rollback();
        throw SqlError(why.toStdString());
    }
}

// Buyer by buyer, address by address, over the unprinted paid orders: each group of two or more
// is merged (its members still in the paid queue, by storage order), and a buyer's second address
// sets code 1 on all that buyer's orders, so a third address group is no longer in the queue to
// be merged.
void HealthCheck::mergeAndRule1(const HealthCheckOptions &options)
{
    const QString groupColumns = QStringLiteral("buyer_nick, receiver_state, receiver_city, receiver_district, receiver_address");
    const std::vector<QVariantList> groups =
        Statement(m_db, QStringLiteral("select ") + groupColumns + QStringLiteral(", count(id) from trades where ")
                            + PaidUnprinted + QStringLiteral(" group by ") + groupColumns + QStringLiteral(" order by ")
                            + groupColumns)
            .rows(6);

    // The group's orders still in the paid queue (BaseFilters::ts1). "+mgcell" keeps the planner
    // on the buyer's index: nearly every order has mgcell '0'.
    const QString members = QStringLiteral("select id, tid from trades where alprintstatus=0 and status='买家已付款'"
                                           " and +mgcell='0' and faq=0 and buyer_nick=? and ifnull(receiver_state, '') collate nocase=?"
                                           " and ifnull(receiver_city, '') collate nocase=? %1and receiver_address=? order by id");
    Statement membersWithDistrict(m_db, members.arg(QStringLiteral("and receiver_district=? ")));
    Statement membersAnyDistrict(m_db, members.arg(QString()));
    Statement markOrder(m_db, QStringLiteral("update trades set mgcell=? where id=?"));
    Statement markLines(m_db, QStringLiteral("update tradelist set mgcell=? where tid=?"));
    Statement code1(m_db, QStringLiteral("update trades set faq=1, prlog=? where buyer_nick=?"));

    QString previousBuyer;
    bool first = true;
    bool buyerMarked = false;
    for (const QVariantList &g : groups) {
        const QString buyer = g.at(0).toString();
        const QString district = g.at(3).toString();
        if (options.ord5 && g.at(5).toLongLong() >= 2) {
            const std::vector<QVariantList> orders =
                district.isEmpty()
                    ? membersAnyDistrict.rows(2, {buyer, g.at(1).toString(), g.at(2).toString(), g.at(4).toString()})
                    : membersWithDistrict.rows(2, {buyer, g.at(1).toString(), g.at(2).toString(), district,
                                                   g.at(4).toString()});
            const QString master = orders.empty() ? QString() : orders.front().at(1).toString();
            // Without an order number the marker would be "" and the merged orders would print never.
            if (!master.isEmpty()) {
                for (size_t i = 1; i < orders.size(); ++i) {
                    markOrder.run({master, orders[i].at(0)});
                    const QString tid = orders[i].at(1).toString();
                    if (!tid.isEmpty() && tid != master)
                        markLines.run({master, tid});
                }
            }
        }
        const bool sameBuyer = !first && sameText(buyer, previousBuyer);
        if (!sameBuyer)
            buyerMarked = false;
        if (options.ord1 && sameBuyer && !buyerMarked) {
            code1.run({text1(), buyer});
            buyerMarked = true; // a third address would write the same again
        }
        previousBuyer = buyer;
        first = false;
    }
}

// Address by address over the orders still in the paid queue: an address with a second buyer
// sets code 2 on every order to it. The four parts of the address are compared one by one, so a
// city that holds the district is not taken for the same address as city plus district.
void HealthCheck::rule2()
{
    const QString columns = QStringLiteral("receiver_state, receiver_city, receiver_district, receiver_address, buyer_nick");
    const std::vector<QVariantList> groups =
        Statement(m_db, QStringLiteral("select ") + columns + QStringLiteral(" from trades where ") + BaseFilters::ts1
                            + QStringLiteral("group by ") + columns + QStringLiteral(" order by ") + columns)
            .rows(4);
    // A part the group read as empty may be stored as NULL.
    Statement code2(m_db, QStringLiteral("update trades set faq=2, prlog=? where ifnull(receiver_state, '') collate nocase=?"
                                         " and ifnull(receiver_city, '') collate nocase=? and ifnull(receiver_district, '') collate nocase=?"
                                         " and receiver_address=?"));
    const QVariantList *previous = nullptr;
    bool marked = false;
    for (const QVariantList &g : groups) {
        bool same = previous != nullptr;
        for (int c = 0; same && c < 4; ++c)
            same = sameText(g.at(c).toString(), previous->at(c).toString());
        if (!same)
            marked = false;
        if (same && !marked) {
            code2.run({text2(), g.at(0).toString(), g.at(1).toString(), g.at(2).toString(), g.at(3).toString()});
            marked = true;
        }
        previous = &g;
    }
}

// The newest print log row of each buyer with a paid order sets code 5 on all that buyer's orders.
void HealthCheck::rule5()
{
    const std::vector<QVariantList> log =
        Statement(m_db, QStringLiteral("select buyer_nick, receiver_name, printmoudle, prnum, printtime from tradeslog"
                                       " where buyer_nick in (select buyer_nick from trades where status='买家已付款')"
                                       " order by buyer_nick, printtime desc, rowid desc"))
            .rows(5);
    Statement code5(m_db, QStringLiteral("update trades set faq=5, prlog=? where buyer_nick=?"));
    const QVariantList *previous = nullptr;
    for (const QVariantList &row : log) {
        const QString buyer = row.at(0).toString();
        if (previous && sameText(buyer, previous->at(0).toString()))
            continue;
        code5.run({text5(row.at(1).toString(), row.at(2).toString(), row.at(3).toString(), row.at(4).toString()), buyer});
        previous = &row;
    }
}
