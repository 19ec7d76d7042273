#pragma once

// src/core/ship holds what the shipping page and the order detail dialog share: recording a
// shipment's result, confirming it with the gateway exactly once, and the SMS jobs made from
// shipped orders.

#include <QDate>
#include <QDateTime>
#include <QString>

// Rules shared by the makers of order-based SMS jobs (the shipping notice and the logistics
// notice). Values from outside reach SQL bound; database errors throw SqlError.

// The number a notice goes to: the first 11 characters of the trimmed mobile field when they
// are a 1 and ten digits ("13800138000转1" gives 13800138000), else empty ("+86..." has none).
QString smsDestination(const QString &mobile);

// Whether a job for this number is still waiting to be sent, whatever its kind: a second
// notice then would reach the buyer twice.
bool smsJobWaiting(const QString &number);

// The values an order puts into a notice template.
struct SmsValues
{
    QString receiverName;   // [买家姓名]
    QString companyName;    // [快递类型]
    QString trackingNumber; // [快递单号]
    QString sellerNick;     // [掌柜旺旺], the order's shop
    QString shopAddress;    // [店铺网址], the current shop's
};

// Every placeholder of the template replaced by its value, today as "MM-dd" for [日期]. Values
// go in as they are: a "$1" or a placeholder inside a buyer's name is not expanded.
QString fillSmsTemplate(const QString &tmpl, const SmsValues &values, const QDate &today);

// The current shop's own notice templates and shop address; empty texts when the shop has no
// row of its own (never another shop's).
struct ShopSmsTexts
{
    QString shippingNotice;  // sms.msgalert
    QString logisticsNotice; // sms.sms4
    QString shopAddress;     // sellerini.seller_web
};
ShopSmsTexts shopSmsTexts(int shopId, const QString &nick);

// Job types of smslog.smstype.
enum SmsJobType { ShippingNotice = 1, LogisticsNotice = 2 };

// One new job: num 1, made now, not yet sent.
struct SmsJob
{
    bool selected = true; // sel: picked for the next send run
    QString buyerNick;
    QString sellerNick; // the shop current when the job is made
    QString text;
    QString number;
    SmsJobType type = ShippingNotice;
};
void insertSmsJob(const SmsJob &job, const QDateTime &now);
