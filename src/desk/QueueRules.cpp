/*
 * Window-free rules for the queue pages. A static table ties each grid to its layout section, and
 * the page helpers slice that table by page number, so their results depend on its order. The
 * filter helpers pass values through sqlFilter placeholders, except for one fixed literal. The
 * row-text helpers read QVariantMap rows and treat missing or null fields as empty. printTimes is
 * the only function here that queries the database.
 */
#include "desk/QueueRules.h"

#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"
#include "core/text/Text.h"

namespace QueueRules {

namespace {
// The full-width comma that separates fields in receiverText.
const QString FullComma = QStringLiteral("，");

QString text(const QVariantMap &row, const char *field)
{
    // A missing key gives an invalid QVariant, which also counts as null, so missing and NULL
    // fields both become empty strings.
    const QVariant v = row.value(QString::fromLatin1(field));
    return v.isNull() ? QString() : v.toString();
}

// A missing field converts to false.
bool yes(const QVariantMap &row, const char *field) { return row.value(QString::fromLatin1(field)).toBool(); }
} // namespace

const QList<Section> &sections()
{
    static const QList<Section> all{
        {QStringLiteral("toptrades"), QStringLiteral("main1")}, {QStringLiteral("mylist"), QStringLiteral("mylist1")},
        {QStringLiteral("tlist"), QStringLiteral("mylist2")},   {QStringLiteral("mysend"), QStringLiteral("send")},
        {QStringLiteral("tall"), QStringLiteral("all1")},       {QStringLiteral("tlist2"), QStringLiteral("all2")},
    };
    return all;
}

QList<Section> pageSections(int page)
{
    const QList<Section> &s = sections();
    // The indices follow the order of sections(), so reordering that table changes every page's
    // result. Page 1 and unknown pages get nothing.
    switch (page) {
    case PaidPage:
        return {s.at(0)};
    case ListPage:
        return {s.at(1), s.at(2)};
    case ShipPage:
        return {s.at(3)};
    case AllPage:
        return {s.at(4), s.at(5)};
    default:
        return {};
    }
}

QString sectionToErase(int page, const QString &lastCornerGrid)
{
    const QList<Section> s = pageSections(page);
    // For example, page 4 with "tall" gives all1, while any other name, empty included, gives
    // all2. Page 0 gives main1 whatever grid is named.
    if (s.size() == 1)
        return s.first().section;
    if (s.size() == 2)
        return lastCornerGrid == s.first().grid ? s.first().section : s.last().section;
    return {};
}

QString markField(int page)
{
    switch (page) {
    case PaidPage:
        return QStringLiteral("printstatus");
    case ListPage:
        return QStringLiteral("sprlist");
    case ShipPage:
        return QStringLiteral("sends");
    default:
        return {};
    }
}

QString areaFilter(const QString &areaId, bool checkLength)
{
    // For example, with checkLength an id of "123" gives the fixed filter, while "1234" is bound
    // through sqlFilter.
    if (checkLength && areaId.size() <= 3)
        return QStringLiteral("area_id='88888'");
    return sqlFilter(QStringLiteral("area_id=?"), {areaId});
}

// Order lines carry only their order's number.
QString linesFilter(const QString &tid) { return sqlFilter(QStringLiteral("tid=?"), {tid}); }

QString receiverText(const QVariantMap &order)
{
    const QChar blank(QLatin1Char(' '));
    return text(order, "receiver_name") + FullComma + text(order, "receiver_mobile") + FullComma
           + text(order, "receiver_phone") + FullComma + text(order, "receiver_state") + blank
           + text(order, "receiver_city") + blank + text(order, "receiver_district") + blank
           + text(order, "receiver_address") + FullComma + text(order, "receiver_zip");
}

QString statusLine(const QVariantMap &order)
{
    // A row with no pay_time gets the unpaid text. So the status fallback below applies only to a
    // paid order whose prlog is empty and which has reached no stage.
    QString line = text(order, "pay_time").size() >= 6 ? text(order, "prlog") : QStringLiteral("订单尝未付款");
    if (yes(order, "alprintstatus"))
        line += QStringLiteral("---快递单已打印");
    if (yes(order, "prlist"))
        line += QStringLiteral("---发货单已打印");
    if (yes(order, "sendstaus"))
        line += QStringLiteral("---订单已发货");
    return line.isEmpty() ? text(order, "status") : line;
}

QString cellText(const QVariant &value)
{
    // Doubles and floats go through floatText; every other type uses QVariant's own string
    // conversion.
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return uweb::floatText(value.toDouble());
    return value.toString();
}

QStringList printTimes()
{
    // The rows come back already sorted by the query, and the loop keeps that order.
    QSqlQuery q = sqlRun(QStringLiteral("select DISTINCT printtime from trades where printtime is not null"
                                        " order by printtime"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace QueueRules
