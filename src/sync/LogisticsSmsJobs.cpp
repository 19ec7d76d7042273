/*
 * Turns each marked order into a logistics-notice SMS job from the current shop's template and
 * reports every outcome through the prompts. The marked orders are read into memory first, and
 * then all the jobs are inserted in one transaction. Only after a successful commit is the job
 * list reread and success announced.
 */
#include "sync/LogisticsSmsJobs.h"

#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/settings/Settings.h"
#include "core/ship/SmsJobs.h"
#include "core/text/Text.h"

#include <QList>

QString logisticsSmsCaption() { return QStringLiteral("批量生成短信任务"); }
QString logisticsSmsNoTemplate() { return QStringLiteral("物流流转信息短信提醒模板未设置？"); }
QString logisticsSmsNoneMarked() { return QStringLiteral("请选择订单进行操作！"); }
QString logisticsSmsAdded() { return QStringLiteral("物流流转信息短信任务已添加成功！"); }

namespace {
// Holds a marked order's fields copied out of the query, so the query can be finished before the
// transaction starts.
struct MarkedOrder
{
    QString buyerNick, mobile;
    SmsValues values;
};
} // namespace

LogisticsSmsResult addLogisticsSmsJobs(const Settings &settings, Prompts &prompts, DataHub *hub,
                                       const QDateTime &now)
{
    LogisticsSmsResult result;
    const QString nick = settings.currentNick();
    try {
        // Only the current shop's own row: another shop's template would text its wording.
        const ShopSmsTexts shop = shopSmsTexts(settings.currentShopId(), nick);
        // A template of ten GBK bytes or fewer counts as unset, and the result keeps its default
        // NoTemplate outcome.
        if (uweb::gbkLength(shop.logisticsNotice) <= 10) {
            prompts.msgok(logisticsSmsNoTemplate(), logisticsSmsCaption());
            return result;
        }

        QList<MarkedOrder> marked;
        QSqlQuery q = sqlRun(QStringLiteral("select buyer_nick, receiver_mobile, receiver_name, company_name, out_sid,"
                                            " seller_nick from orders where sel=1 order by ID"));
        while (q.next())
            marked.append({q.value(0).toString(), q.value(1).toString(),
                           SmsValues{q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
                                     q.value(5).toString(), shop.shopAddress}});
        q.finish();
        if (marked.isEmpty()) {
            result.outcome = LogisticsSmsResult::NoneMarked;
            prompts.msgok(logisticsSmsNoneMarked(), logisticsSmsCaption());
            return result;
        }

        int added = 0;
        sqlTransaction([&] {
            for (const MarkedOrder &order : marked) {
                // An empty destination means the mobile is not a usable number, so that order is
                // skipped.
                const QString number = smsDestination(order.mobile);
                // The check sees the jobs this run already added, so a shared number gets one.
                if (number.isEmpty() || smsJobWaiting(number))
                    continue;
                SmsJob job;
                job.selected = true;
                job.buyerNick = order.buyerNick;
                job.sellerNick = nick;
                // The text is filled from the order's values and from the date part of now.
                job.text = fillSmsTemplate(shop.logisticsNotice, order.values, now.date());
                job.number = number;
                job.type = LogisticsNotice;
                insertSmsJob(job, now);
                ++added;
            }
        });
        // Added is reported even when every order was skipped, in which case added is 0.
        result.outcome = LogisticsSmsResult::Added;
        result.added = added;
    } catch (const SqlError &e) {
        result.outcome = LogisticsSmsResult::Failed;
        result.added = 0;
        prompts.msgok(QStringLiteral("短信任务未能添加：") + QString::fromUtf8(e.what()), logisticsSmsCaption());
        return result;
    }
    if (hub)
        hub->smslogs->refresh();
    prompts.msgok(logisticsSmsAdded(), logisticsSmsCaption());
    return result;
}
