/*
 * Turns order data into rows of the smslog table: a mobile field is cut down to a number, waiting
 * jobs for that number are looked up, a shop's templates are read and filled from an order, and
 * the job is inserted.
 */
#include "core/ship/SmsJobs.h"

#include "core/data/SqlRun.h"
#include "core/text/Regex.h"
#include "core/text/Text.h"

#include <QStringView>

#include <array>
#include <utility>

QString smsDestination(const QString &mobile)
{
    // The pattern is anchored at the start, so only the trimmed field's first eleven characters
    // can match and anything after them is dropped.
    return uweb::regfind(uweb::delphiTrim(mobile), QStringLiteral("^1[0-9]{10}"));
}

bool smsJobWaiting(const QString &number)
{
    QSqlQuery q = sqlRun(QStringLiteral("select sendmobil from smslog where sendmobil=? and send=0"), {number});
    // Only the first row returned is looked at, and its value must also equal number as exact text
    // after the SQL match.
    return q.next() && q.value(0).toString() == number;
}

QString fillSmsTemplate(const QString &tmpl, const SmsValues &values, const QDate &today)
{
    const std::array<std::pair<QString, QString>, 6> fields{{
        {QStringLiteral("[买家姓名]"), values.receiverName},
        {QStringLiteral("[快递类型]"), values.companyName},
        {QStringLiteral("[快递单号]"), values.trackingNumber},
        {QStringLiteral("[掌柜旺旺]"), values.sellerNick},
        {QStringLiteral("[店铺网址]"), values.shopAddress},
        {QStringLiteral("[日期]"), today.toString(QStringLiteral("MM-dd"))},
    }};
    // One pass over the template, so an inserted value is never scanned for placeholders.
    QString out;
    out.reserve(tmpl.size() + 32);
    qsizetype i = 0;
    // A placeholder is tried only at a '[', and the first one that matches wins; a '[' that starts
    // none is copied, so "[[买家姓名]" keeps its first bracket and fills the name after it.
    while (i < tmpl.size()) {
        bool replaced = false;
        if (tmpl.at(i) == QLatin1Char('[')) {
            const QStringView rest = QStringView(tmpl).mid(i);
            for (const auto &[placeholder, value] : fields) {
                if (rest.startsWith(placeholder)) {
                    out += value;
                    i += placeholder.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += tmpl.at(i++);
    }
    return out;
}

ShopSmsTexts shopSmsTexts(int shopId, const QString &nick)
{
    ShopSmsTexts texts;
    QSqlQuery sms = sqlRun(QStringLiteral("select msgalert, sms4 from sms where seller_nick=? order by rowid"), {nick});
    // The sms row is read only for a non-empty nick, and then only the first by rowid; the shop
    // address is read either way.
    if (!nick.isEmpty() && sms.next()) {
        texts.shippingNotice = sms.value(0).toString();
        texts.logisticsNotice = sms.value(1).toString();
    }
    QSqlQuery shop = sqlRun(QStringLiteral("select seller_web from sellerini where id=?"), {shopId});
    if (shop.next())
        texts.shopAddress = shop.value(0).toString();
    return texts;
}

void insertSmsJob(const SmsJob &job, const QDateTime &now)
{
    // num is fixed at 1 and smstype takes the enum's number.
    sqlRun(QStringLiteral("insert into smslog (sel, buyer_nick, seller_nick, intime, msgalert, sendmobil, num, smstype)"
                          " values (?, ?, ?, ?, ?, ?, 1, ?)"),
           {job.selected, job.buyerNick, job.sellerNick, uweb::dateTimeText(now), job.text, job.number, int(job.type)});
}
