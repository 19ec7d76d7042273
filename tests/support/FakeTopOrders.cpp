// The gateway's order, refund and memo-task methods over sample data (see FakeTopGateway.h).
#include "support/FakeTopGateway.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <limits>
#include <utility>
#include <vector>

namespace {
const QString missing = QStringLiteral("Missing Required Arguments");
const QString invalid = QStringLiteral("Invalid Arguments");

// Builds the code-40 reply for an absent argument by appending its name to the fixed prefix, so
// "tid" ends the text as "Missing required arguments:tid".
QByteArray missingArgument(const QString &name)
{
    return FakeTopGateway::errorResponse(40, missing,
                                         QStringLiteral("client-error:Missing required arguments:") + name);
}

// Same as missingArgument, but with code 41 and the invalid-arguments texts, for an argument that
// is present but unusable.
QByteArray invalidArgument(const QString &name)
{
    return FakeTopGateway::errorResponse(41, invalid, QStringLiteral("client-error:Invalid arguments:") + name);
}

// The fields a request names, split into the trade's and its lines'.
struct FieldChoice
{
    // Each list follows the order of SampleOrders' own field list, not the request's order, and
    // holds a name at most once.
    QStringList trade, line, refund;
};

FieldChoice choose(const QStringList &requested)
{
    // Trimming lets "tid, status" match both fields, and the set drops repeated names.
    QSet<QString> want;
    for (const QString &f : requested)
        want.insert(f.trimmed());
    FieldChoice c;
    for (const QString &f : SampleOrders::tradeFields())
        if (want.contains(f))
            c.trade.append(f);
    // The bare name "orders" selects every line field; "orders.title" selects that line field
    // alone.
    for (const QString &f : SampleOrders::lineFields())
        if (want.contains(QLatin1String("orders")) || want.contains(QStringLiteral("orders.") + f))
            c.line.append(f);
    for (const QString &f : SampleOrders::refundFields())
        if (want.contains(f))
            c.refund.append(f);
    return c;
}

// CDATA is used only when the caller asks for it and SampleOrders marks the field as free text;
// every other value becomes a plain element.
QString valueElement(const QString &name, const QString &value, bool useCdata)
{
    return useCdata && SampleOrders::isFreeText(name) ? FakeTopGateway::cdata(name, value)
                                                      : FakeTopGateway::element(name, value);
}

// The inner XML of one trade; the lines come right after `payment`'s place, so a reader
// cannot take them for the record's tail.
QString tradeInner(const SampleTrade &t, const FieldChoice &c, bool useCdata)
{
    QString out;
    // Writes the <orders> list into out at the moment it runs; it writes nothing when no line
    // field was asked for or the trade has no lines.
    auto lines = [&] {
        if (c.line.isEmpty() || t.lines.isEmpty())
            return;
        QString orders;
        for (const SampleLine &l : t.lines) {
            QString line;
            for (const QString &f : c.line) {
                const QString v = l.field(f);
                // An empty value writes no element at all, so a line can come out as a bare
                // <order></order>.
                if (!v.isEmpty())
                    line += valueElement(f, v, useCdata);
            }
            orders += QStringLiteral("<order>") + line + QStringLiteral("</order>");
        }
        out += FakeTopGateway::listElement(QStringLiteral("orders"), orders);
    };
    bool linesDone = false;
    for (const QString &f : SampleOrders::tradeFields()) {
        if (c.trade.contains(f)) {
            const QString v = t.field(f);
            if (!v.isEmpty())
                out += valueElement(f, v, useCdata);
        }
        // The lines are placed at payment's position even when payment itself was not requested or
        // is empty.
        if (f == QLatin1String("payment")) {
            lines();
            linesDone = true;
        }
    }
    // If the trade field list has no "payment", the lines go after every trade field instead.
    if (!linesDone)
        lines();
    return out;
}

QString refundInner(const SampleRefund &r, const FieldChoice &c)
{
    QString out;
    for (const QString &f : c.refund) {
        const QString v = r.field(f);
        if (!v.isEmpty())
            out += valueElement(f, v, true);
    }
    return out;
}

// The arguments every list call needs: `fields`, `page_size` and `page_no`; false with the
// error reply set when one is missing or invalid.
bool listArguments(const FakeTopGateway::Call &call, int &size, int &page, QByteArray &error)
{
    // fields is checked first, so a call missing several arguments reports fields before anything
    // else.
    if (call.value(QStringLiteral("fields")).isEmpty()) {
        error = missingArgument(QStringLiteral("fields"));
        return false;
    }
    bool ok = true;
    // page_size defaults to 40 only when absent. If it is present but empty or not a number, toInt
    // fails and the call is rejected. Accepted values run from 1 to 100.
    size = call.params.contains(QStringLiteral("page_size")) ? call.value(QStringLiteral("page_size")).toInt(&ok) : 40;
    if (!ok || size < 1 || size > 100) {
        error = invalidArgument(QStringLiteral("page_size"));
        return false;
    }
    // page_no defaults to 1 and has no upper bound; a page past the end simply yields no records.
    page = call.params.contains(QStringLiteral("page_no")) ? call.value(QStringLiteral("page_no")).toInt(&ok) : 1;
    if (!ok || page < 1) {
        error = invalidArgument(QStringLiteral("page_no"));
        return false;
    }
    return true;
}

// The records of one page out of the matching ones.
template <typename T> QList<T> pageOf(const QList<const T *> &hits, int size, int page)
{
    QList<T> out;
    // The first index is (page - 1) * size, so size 40 and page 3 take hits 80 to 119. It is
    // computed in qsizetype so large page numbers do not overflow int.
    for (qsizetype i = qsizetype(page - 1) * size; i < hits.size() && out.size() < size; ++i)
        out.append(*hits.at(i));
    return out;
}

// `start_created` and `end_created` when given; false with the error reply set when one is
// not a date-time.
bool createdRange(const FakeTopGateway::Call &call, QDateTime &start, QDateTime &end, QByteArray &error)
{
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    for (const char *name : {"start_created", "end_created"}) {
        const QString text = call.value(QLatin1String(name));
        // An absent or empty bound leaves its QDateTime invalid, which callers read as an open
        // end.
        if (text.isEmpty())
            continue;
        // Only this exact format parses; a date without a time, such as "2024-01-01", is invalid.
        const QDateTime t = QDateTime::fromString(text, format);
        if (!t.isValid()) {
            error = invalidArgument(QLatin1String(name));
            return false;
        }
        (name[0] == 's' ? start : end) = t;
    }
    return true;
}

// Paging and the creation window of a dated list call.
struct DatedPage
{
    int size = 0, page = 0;
    QDateTime start, end; // invalid: open
};
bool datedPage(const FakeTopGateway::Call &call, DatedPage &p, QByteArray &error)
{
    // The && stops at the first failure, so a paging error is reported before any date error.
    return listArguments(call, p.size, p.page, error) && createdRange(call, p.start, p.end, error);
}

QStringList fieldList(const FakeTopGateway::Call &call)
{
    // The pieces are not trimmed here; choose trims them later.
    return call.value(QStringLiteral("fields")).split(QLatin1Char(','));
}
} // namespace

// Holds the sample orders and the state the order methods change. Every member below is read or
// written under mutex. That state covers the memo tasks and the orders marked to pay between
// calls.
struct FakeTopGateway::OrderService
{
    mutable QMutex mutex;
    SampleOrders data;
    // `created` of data.trades() as milliseconds since the epoch: comparing local date-times
    // costs a time-zone lookup each, and a page of 5,000 orders would spend its time there.
    std::vector<qint64> createdMs;
    // The number of result polls answered "doing" before a task finishes. With 1, the first poll
    // is doing and the second is done; 0 finishes on the first poll; a negative value keeps every
    // unfinished task doing.
    int taskPolls = 1;
    // Task ids count up from here, one per accepted submission.
    qint64 nextTaskId = 3000001;
    QList<Task> tasks;
    // Orders paid between two calls: answered unpaid once (shownUnpaid), paid from the next call
    // of an order method on (paidAt).
    struct PaysLater
    {
        bool shownUnpaid = false;
        QDateTime paidAt;
    };
    QHash<QString, PaysLater> paysLater;
    QStringList justPaid; // paid by the calls so far, for the state a confirmation finds

    // At the start of an order call, under the mutex: the buyers who were shown unpaid have paid.
    void settle()
    {
        // Only entries already shown unpaid and not yet paid change. So an order becomes paid on
        // the order call after the one that first showed it, and each such payment is recorded
        // once in justPaid.
        for (auto it = paysLater.begin(); it != paysLater.end(); ++it)
            if (it->shownUnpaid && !it->paidAt.isValid()) {
                it->paidAt = QDateTime::currentDateTime();
                justPaid << it.key();
            }
    }
    // Under the mutex: a reply answers the order unpaid.
    void shown(const SampleTrade &t)
    {
        // Marks only orders that are waiting to pay later; already paid ones and ordinary orders
        // are left alone.
        if (const auto later = paysLater.find(t.tid); later != paysLater.end() && !later->paidAt.isValid())
            later->shownUnpaid = true;
    }
    QStringList takeJustPaid()
    {
        QMutexLocker lock(&mutex);
        // Empties the list as it returns it, so each payment is handed out to a single caller.
        return std::exchange(justPaid, {});
    }

    static QString waiting() { return QStringLiteral("WAIT_SELLER_SEND_GOODS"); }

    // An empty shop on the call matches every seller.
    bool ofShop(const QString &sellerNick, const QString &shop) const { return shop.isEmpty() || sellerNick == shop; }

    // The order as the order methods answer it now. Under the mutex.
    SampleTrade served(const SampleTrade &t) const
    {
        // Orders not marked to pay later, or not yet paid, are returned as stored. A paid one is
        // returned as a copy with the waiting status and pay time on the trade and on each line.
        const auto later = paysLater.constFind(t.tid);
        if (later == paysLater.cend() || !later->paidAt.isValid())
            return t;
        SampleTrade paid = t;
        paid.status = waiting();
        paid.payTime = later->paidAt;
        for (SampleLine &line : paid.lines)
            line.status = waiting();
        return paid;
    }

    QByteArray tradesSold(const Call &call)
    {
        DatedPage p;
        QByteArray error;
        if (!datedPage(call, p, error))
            return error;
        const QString status = call.value(QStringLiteral("status"));
        const QString buyer = call.value(QStringLiteral("buyer_nick"));
        QList<const SampleTrade *> hits;
        // Open bounds become the extreme qint64 values, so the range test below needs no special
        // case.
        const qint64 start = p.start.isValid() ? p.start.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        const qint64 end = p.end.isValid() ? p.end.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        QMutexLocker lock(&mutex);
        settle();
        // Reserving room for every pay-later order means that, with unique tids, the appends below
        // never reallocate. The pointers already placed in hits therefore stay valid.
        QList<SampleTrade> changed; // served copies of the orders paid later, so that hits can point at them
        changed.reserve(paysLater.size());
        const QList<SampleTrade> &trades = data.trades();
        for (qsizetype i = 0; i < trades.size(); ++i) { // newest first already
            const SampleTrade *t = &trades.at(i);
            // The status filter below sees the served copy, so an order paid by settle() matches
            // WAIT_SELLER_SEND_GOODS and no longer matches WAIT_BUYER_PAY.
            if (paysLater.contains(t->tid)) {
                changed.append(served(*t));
                t = &changed.last();
            }
            // createdMs is indexed in step with data.trades(); when it is shorter, the time is
            // computed from the trade itself.
            const qint64 created = size_t(i) < createdMs.size() ? createdMs[size_t(i)] : t->created.toMSecsSinceEpoch();
            // The status and buyer filters compare exactly, including case.
            if (ofShop(t->sellerNick, call.shop) && (status.isEmpty() || t->status == status)
                && (buyer.isEmpty() || t->buyerNick == buyer) && created >= start && created <= end)
                hits.append(t);
        }
        // The copies are taken while the lock is held and while changed still holds the copies
        // that hits points at.
        const QList<SampleTrade> page = pageOf(hits, p.size, p.page);
        // Only the orders on the returned page count as shown, not every match.
        for (const SampleTrade &t : page)
            shown(t);
        // total_results is the number of all matches, not the size of this page.
        return tradesSoldReply(page, int(hits.size()), fieldList(call));
    }

    QByteArray refunds(const Call &call) const
    {
        int size = 0, page = 0;
        QByteArray error;
        if (!listArguments(call, size, page, error))
            return error;
        const QString status = call.value(QStringLiteral("status"));
        QList<const SampleRefund *> hits;
        QMutexLocker lock(&mutex);
        // Refunds do not settle pending payments, and their status filter ignores case, unlike the
        // trade status filter.
        for (const SampleRefund &r : data.refunds())
            if (ofShop(r.sellerNick, call.shop)
                && (status.isEmpty() || r.status.compare(status, Qt::CaseInsensitive) == 0))
                hits.append(&r);
        return refundsReply(pageOf(hits, size, page), int(hits.size()), fieldList(call));
    }

    QByteArray tradeGet(const Call &call)
    {
        if (call.value(QStringLiteral("fields")).isEmpty())
            return missingArgument(QStringLiteral("fields"));
        const QString tid = call.value(QStringLiteral("tid"));
        if (tid.isEmpty())
            return missingArgument(QStringLiteral("tid"));
        QMutexLocker lock(&mutex);
        settle();
        const SampleTrade *t = data.trade(tid);
        // A trade of another shop gets the same not-exist reply as an unknown tid.
        if (!t || !ofShop(t->sellerNick, call.shop))
            return errorResponse(15, QStringLiteral("Remote service error"), QStringLiteral("isv.trade-not-exist"));
        // shown() runs before served(), so an order still waiting to pay is answered unpaid here
        // and becomes paid on the next order call.
        shown(*t);
        return tradeGetReply(served(*t), fieldList(call));
    }

    QByteArray submitTask(const Call &call)
    {
        if (call.value(QStringLiteral("fields")).isEmpty())
            return missingArgument(QStringLiteral("fields"));
        const QString tids = call.value(QStringLiteral("tids"));
        // Ids are separated by semicolons; an empty piece, as in "1;;2" or a trailing ";", rejects
        // the whole list, as do more than 100 ids.
        const QStringList list = tids.split(QLatin1Char(';'));
        const bool wellFormed =
            !tids.isEmpty() && list.size() <= 100
            && std::none_of(list.cbegin(), list.cend(), [](const QString &t) { return t.isEmpty(); });
        if (!wellFormed)
            return errorResponse(40, missing, QStringLiteral("client-error:Invalid arguments:tids"));
        QMutexLocker lock(&mutex);
        // A duplicate means the same tids text, compared exactly, for the same shop while that
        // task is unfinished. The same ids in another order make a new task.
        for (const Task &t : tasks)
            if (!t.done && t.tids == tids && t.shop == call.shop)
                return errorResponse(700, QStringLiteral("Remote service error"),
                                     QStringLiteral("isv.task-duplicate:TaskId=") + t.id);
        Task task;
        task.id = QString::number(nextTaskId++);
        task.tids = tids;
        // The fields are stored with the task, and the result poll uses them instead of any fields
        // on that later call.
        task.fields = call.value(QStringLiteral("fields"));
        task.shop = call.shop;
        tasks.append(task);
        return taskCreatedReply(task.id, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }

    QByteArray taskResult(const Call &call)
    {
        const QString id = call.value(QStringLiteral("task_id"));
        if (id.isEmpty())
            return missingArgument(QStringLiteral("task_id"));
        QMutexLocker lock(&mutex);
        settle();
        // A task is found only by the shop that submitted it; another shop gets the invalid
        // task_id reply.
        const auto it =
            std::find_if(tasks.begin(), tasks.end(), [&](const Task &t) { return t.id == id && t.shop == call.shop; });
        if (it == tasks.end())
            return errorResponse(40, missing, QStringLiteral("client-error:Invalid arguments:task_id"));
        // Every poll is counted, including polls after the task is done.
        ++it->polls;
        if (!it->done && (taskPolls < 0 || it->polls <= taskPolls))
            return taskDoingReply();
        // Once done, a task stays done, and later polls rebuild the same result from the current
        // data.
        it->done = true;
        QList<SampleTrade> found;
        // Ids that are unknown or belong to another shop are left out of the result without an
        // error.
        for (const QString &tid : it->tids.split(QLatin1Char(';')))
            if (const SampleTrade *t = data.trade(tid); t && ofShop(t->sellerNick, call.shop)) {
                shown(*t);
                found.append(served(*t));
            }
        return taskDoneReply(found, it->fields.split(QLatin1Char(',')));
    }

    QByteArray shippings(const Call &call) const
    {
        DatedPage p;
        QByteArray error;
        if (!datedPage(call, p, error))
            return error;
        const QString buyer = call.value(QStringLiteral("buyer_nick"));
        const QString receiver = call.value(QStringLiteral("receiver_name"));
        QList<const SampleTrade *> hits;
        QMutexLocker lock(&mutex);
        for (const SampleTrade &t : data.trades()) {
            const SampleShipment &s = t.shipment;
            // Only trades with a shipment are listed, and the date window applies to the
            // shipment's creation time, not the order's. The stored trades are read without
            // settling pending payments.
            if (s.isSet() && ofShop(t.sellerNick, call.shop) && (buyer.isEmpty() || t.buyerNick == buyer)
                && (receiver.isEmpty() || t.receiverName == receiver) && (!p.start.isValid() || s.created >= p.start)
                && (!p.end.isValid() || s.created <= p.end))
                hits.append(&t);
        }
        // Newest shipment first; stable_sort keeps data order among shipments created at the same
        // moment.
        std::stable_sort(hits.begin(), hits.end(), [](const SampleTrade *a, const SampleTrade *b) {
            return a->shipment.created > b->shipment.created;
        });
        return shippingsReply(pageOf(hits, p.size, p.page), int(hits.size()), fieldList(call));
    }

    QByteArray trace(const Call &call) const
    {
        const QString tid = call.value(QStringLiteral("tid"));
        if (tid.isEmpty())
            return missingArgument(QStringLiteral("tid"));
        if (call.value(QStringLiteral("seller_nick")).isEmpty())
            return missingArgument(QStringLiteral("seller_nick"));
        // With a shop on the call, seller_nick must equal it; with no shop, any non-empty
        // seller_nick passes.
        if (call.value(QStringLiteral("seller_nick")) != call.shop && !call.shop.isEmpty())
            return invalidArgument(QStringLiteral("seller_nick"));
        QMutexLocker lock(&mutex);
        const SampleTrade *t = data.trade(tid);
        // A trade without trace steps is reported just like an unknown trade.
        if (!t || !ofShop(t->sellerNick, call.shop) || t->shipment.trace.isEmpty())
            return errorResponse(15, QStringLiteral("Remote service error"),
                                 QStringLiteral("isv.logistics-trace-not-exist"));
        return traceSearchReply(*t);
    }
};

FakeTopGateway::OrderService &FakeTopGateway::orders()
{
    // Created on first use, so payLater and setTaskPolls work before serveOrders.
    if (!orders_)
        orders_ = std::make_shared<OrderService>();
    return *orders_;
}

void FakeTopGateway::serveOrders(const SampleOrders &sample)
{
    OrderService &service = orders();
    {
        QMutexLocker lock(&service.mutex);
        // Replacing the data drops all pay-later marks and rebuilds createdMs in trade order,
        // keeping it index-aligned with data.trades().
        service.data = sample;
        service.paysLater.clear();
        service.createdMs.clear();
        for (const SampleTrade &t : sample.trades())
            service.createdMs.push_back(t.created.toMSecsSinceEpoch());
    }
    // Shops are added outside the service lock.
    for (const SampleShop &shop : sample.shops())
        addShop(shop.nick, shop.session);
    const std::shared_ptr<OrderService> o = orders_;
    // An order paid by a call can be shipped from then on.
    const std::shared_ptr<State> st = s;
    // Runs after an order method's reply is built. It hands each order paid during that call to
    // the shared state as WAIT_SELLER_SEND_GOODS. The lambdas hold shared pointers, so the
    // services live as long as the handlers.
    const auto paying = [o, st](const QByteArray &reply) {
        for (const QString &tid : o->takeJustPaid())
            setStatusIn(*st, tid, OrderService::waiting());
        return reply;
    };
    handle(QStringLiteral("taobao.trades.sold.get"), [o, paying](const Call &c) { return paying(o->tradesSold(c)); });
    // Methods that do not settle payments skip the paying step.
    handle(QStringLiteral("taobao.refunds.receive.get"), [o](const Call &c) { return o->refunds(c); });
    handle(QStringLiteral("taobao.trade.get"), [o, paying](const Call &c) { return paying(o->tradeGet(c)); });
    handle(QStringLiteral("taobao.topats.trades.fullinfo.get"), [o](const Call &c) { return o->submitTask(c); });
    handle(QStringLiteral("taobao.topats.result.get"), [o, paying](const Call &c) { return paying(o->taskResult(c)); });
    handle(QStringLiteral("taobao.logistics.orders.detail.get"), [o](const Call &c) { return o->shippings(c); });
    handle(QStringLiteral("taobao.logistics.trace.search"), [o](const Call &c) { return o->trace(c); });
    servePartners();
}

bool FakeTopGateway::payLater(const QString &tid)
{
    OrderService &service = orders();
    QMutexLocker lock(&service.mutex);
    const SampleTrade *t = service.data.trade(tid);
    // Only orders stored as WAIT_BUYER_PAY can be marked. Marking one again resets its entry to
    // not yet shown.
    if (!t || t->status != QLatin1String("WAIT_BUYER_PAY"))
        return false;
    service.paysLater.insert(tid, {});
    return true;
}

void FakeTopGateway::setTaskPolls(int polls)
{
    OrderService &service = orders();
    QMutexLocker lock(&service.mutex);
    service.taskPolls = polls;
}

QList<FakeTopGateway::Task> FakeTopGateway::tasks() const
{
    // Returns a copy, and an empty list when the order service was never created.
    if (!orders_)
        return {};
    QMutexLocker lock(&orders_->mutex);
    return orders_->tasks;
}

QByteArray FakeTopGateway::tradesSoldReply(const QList<SampleTrade> &page, int totalResults, const QStringList &fields)
{
    const FieldChoice c = choose(fields);
    // total_results always comes first, and the trades list is left out entirely when the page is
    // empty.
    QString inner = element(QStringLiteral("total_results"), QString::number(totalResults));
    if (!page.isEmpty()) {
        QString trades;
        for (const SampleTrade &t : page)
            trades += QStringLiteral("<trade>") + tradeInner(t, c, true) + QStringLiteral("</trade>");
        inner += listElement(QStringLiteral("trades"), trades);
    }
    return response(QStringLiteral("taobao.trades.sold.get"), inner);
}

QByteArray FakeTopGateway::refundsReply(const QList<SampleRefund> &page, int totalResults, const QStringList &fields)
{
    const FieldChoice c = choose(fields);
    // Refund replies put the list before total_results, the opposite order to the trades reply.
    QString inner;
    if (!page.isEmpty()) {
        QString refunds;
        for (const SampleRefund &r : page)
            refunds += QStringLiteral("<refund>") + refundInner(r, c) + QStringLiteral("</refund>");
        inner += listElement(QStringLiteral("refunds"), refunds);
    }
    inner += element(QStringLiteral("total_results"), QString::number(totalResults));
    return response(QStringLiteral("taobao.refunds.receive.get"), inner);
}

QByteArray FakeTopGateway::tradeGetReply(const SampleTrade &trade, const QStringList &fields)
{
    return response(QStringLiteral("taobao.trade.get"),
                    QStringLiteral("<trade>") + tradeInner(trade, choose(fields), true) + QStringLiteral("</trade>"));
}

QByteArray FakeTopGateway::taskCreatedReply(const QString &taskId, const QString &created)
{
    return response(QStringLiteral("taobao.topats.trades.fullinfo.get"),
                    QStringLiteral("<task>") + element(QStringLiteral("task_id"), taskId)
                        + element(QStringLiteral("created"), created) + QStringLiteral("</task>"));
}

QByteArray FakeTopGateway::taskDoingReply()
{
    return response(QStringLiteral("taobao.topats.result.get"),
                    QStringLiteral("<task>") + element(QStringLiteral("status"), QStringLiteral("doing"))
                        + QStringLiteral("</task>"));
}

QByteArray FakeTopGateway::taskDoneReply(const QList<SampleTrade> &trades, const QStringList &fields)
{
    const FieldChoice c = choose(fields);
    QString subtasks;
    // Task results pass false to tradeInner, so their values are plain elements without CDATA.
    for (const SampleTrade &t : trades)
        subtasks += QStringLiteral("<subtask>")
                    + element(QStringLiteral("sub_task_result"),
                              QStringLiteral("<trade>") + tradeInner(t, c, false) + QStringLiteral("</trade>"))
                    + QStringLiteral("</subtask>");
    return response(QStringLiteral("taobao.topats.result.get"),
                    QStringLiteral("<task>") + element(QStringLiteral("status"), QStringLiteral("done"))
                        + listElement(QStringLiteral("subtasks"), subtasks) + QStringLiteral("</task>"));
}

QByteArray FakeTopGateway::shippingsReply(const QList<SampleTrade> &page, int totalResults, const QStringList &fields)
{
    QSet<QString> want;
    for (const QString &f : fields)
        want.insert(f.trimmed());
    QString shippings;
    for (const SampleTrade &t : page) {
        const SampleShipment &s = t.shipment;
        // The item title is the first line's title, and empty when the trade has no lines.
        const QString title = t.lines.isEmpty() ? QString() : t.lines.first().title;
        const QList<QPair<QString, QString>> before = {
            {QStringLiteral("tid"), t.tid},
            {QStringLiteral("buyer_nick"), t.buyerNick},
            {QStringLiteral("seller_nick"), t.sellerNick},
            {QStringLiteral("item_title"), title},
            {QStringLiteral("receiver_name"), t.receiverName},
            {QStringLiteral("receiver_mobile"), t.receiverMobile},
            {QStringLiteral("receiver_phone"), t.receiverPhone},
        };
        const QList<QPair<QString, QString>> after = {
            {QStringLiteral("company_name"), s.companyName},
            {QStringLiteral("created"), s.created.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
            {QStringLiteral("order_code"), s.orderCode},
            {QStringLiteral("out_sid"), s.outSid},
            {QStringLiteral("status"), s.status},
        };
        auto values = [&](const QList<QPair<QString, QString>> &list) {
            QString out;
            for (const auto &[name, value] : list)
                if (want.contains(name) && !value.isEmpty())
                    out += name == QLatin1String("item_title") ? cdata(name, value) : element(name, value);
            return out;
        };
        QString record = values(before);
        // When location is requested, the element is written with the non-empty parts, and country
        // is always filled with a fixed value.
        if (want.contains(QStringLiteral("receiver_location"))) {
            QString location;
            for (const auto &[name, value] :
                 QList<QPair<QString, QString>>{{QStringLiteral("zip"), t.receiverZip},
                                                {QStringLiteral("address"), t.receiverAddress},
                                                {QStringLiteral("city"), t.receiverCity},
                                                {QStringLiteral("state"), t.receiverState},
                                                {QStringLiteral("country"), QStringLiteral("中国")},
                                                {QStringLiteral("district"), t.receiverDistrict}})
                if (!value.isEmpty())
                    location += name == QLatin1String("address") ? cdata(name, value) : element(name, value);
            record += QStringLiteral("<location>") + location + QStringLiteral("</location>");
        }
        // Shipment fields follow the location, so a record keeps the order: trade fields,
        // location, shipment fields.
        record += values(after);
        shippings += QStringLiteral("<shipping>") + record + QStringLiteral("</shipping>");
    }
    QString inner;
    if (!page.isEmpty())
        inner = listElement(QStringLiteral("shippings"), shippings);
    inner += element(QStringLiteral("total_results"), QString::number(totalResults));
    return response(QStringLiteral("taobao.logistics.orders.detail.get"), inner);
}

QByteArray FakeTopGateway::traceSearchReply(const SampleTrade &trade)
{
    QString steps;
    // Each trace step keeps the order stored in the shipment; status_desc is CDATA and status_time
    // a plain element.
    for (const SampleTraceStep &step : trade.shipment.trace)
        steps += QStringLiteral("<transit_step_info>") + cdata(QStringLiteral("status_desc"), step.desc)
                 + element(QStringLiteral("status_time"), step.time) + QStringLiteral("</transit_step_info>");
    return response(QStringLiteral("taobao.logistics.trace.search"),
                    element(QStringLiteral("tid"), trade.tid) +
                        element(QStringLiteral("out_sid"), trade.shipment.outSid) +
                        element(QStringLiteral("company_name"), trade.shipment.companyName) +
                        listElement(QStringLiteral("trace_list"), steps));
}
