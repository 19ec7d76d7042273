#pragma once

#include <QDateTime>
#include <QString>

class DataHub;
class Prompts;
class Settings;

// "添加短信" of the tracking window: one logistics notice (smslog.smstype 2) for each marked
// order (orders.sel on, whatever the grid's filter), from the current shop's own template
// `sms.sms4`. The rules of every order-based notice hold (SmsJobs.h): the number is the first
// eleven characters of the trimmed mobile when they are a 1 and ten digits, and a number
// with a job still waiting gets no second one, also when two marked orders share it. The
// jobs are marked for the next send run and all go in one transaction: a database error
// adds none of them. Every outcome is told to the operator (caption "批量生成短信任务").
struct LogisticsSmsResult
{
    enum Outcome {
        NoTemplate, // sms4 of 10 GBK bytes or fewer
        NoneMarked, // no order has sel on
        Added,      // the jobs below were added (possibly none: no valid, new number)
        Failed,     // the database failed; nothing was added
    };
    Outcome outcome = NoTemplate;
    int added = 0;
};

// hub (may be null) has its job list reread.
LogisticsSmsResult addLogisticsSmsJobs(const Settings &settings, Prompts &prompts, DataHub *hub,
                                       const QDateTime &now);

// The texts this command shows.
QString logisticsSmsCaption();      // "批量生成短信任务"
QString logisticsSmsNoTemplate();   // "物流流转信息短信提醒模板未设置？"
QString logisticsSmsNoneMarked();   // "请选择订单进行操作！"
QString logisticsSmsAdded();        // "物流流转信息短信任务已添加成功！"
