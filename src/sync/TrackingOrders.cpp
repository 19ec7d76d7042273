/*
 * Builds the SQL filters for the order list's keyword and status searches and marks or unmarks
 * every order. The keyword filter matches the text against eight columns joined with "or", each
 * with its own bound value. markAll() writes to the table and then rereads the hub's orders
 * dataset so the grid shows the change.
 */
#include "sync/TrackingOrders.h"

#include "core/data/DataHub.h"
#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"

#include <QVariantList>

namespace TrackingOrders {

QString placeholder() { return QStringLiteral("查询订单"); }

QString searchFilter(const QString &text)
{
    if (text.isEmpty() || text == placeholder())
        return {};
    static const char *const fields[] = {"receiver_name", "buyer_nick",      "company_name", "out_sid",
                                         "order_code",    "receiver_mobile", "state",        "city"};
    QStringList alternatives;
    QVariantList values;
    // For example, "张" becomes "%张%", bound once per column.
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    for (const char *field : fields) {
        alternatives << QString::fromLatin1(field) + QStringLiteral(" like ?");
        values << pattern;
    }
    // The joined alternatives and the eight values go to sqlFilter() in the same order.
    return sqlFilter(alternatives.join(QStringLiteral(" or ")) + QLatin1Char(' '), values);
}

QString statusFilter(const QString &status) { return sqlFilter(QStringLiteral("status=?"), {status}); }

void markAll(DataHub &hub, bool on)
{
    sqlRun(QStringLiteral("update orders set sel=?"), {on});
    // The reread comes after the write so the check column shows the new marks.
    hub.orders->reread();
}

} // namespace TrackingOrders
