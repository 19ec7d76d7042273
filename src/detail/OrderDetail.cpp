/*
 * Holds one opened order and its merged group, read from trades, and drives the data hub's views
 * of that group. open reads everything into locals first and only then replaces the state, builds
 * the line filter and the note text, and calls setViews. Field edits collect in m_pending. post
 * writes them, with any extra values, in one update by row id, and mkdClick, checkTrackingNumber,
 * chooseAddress, prdata and closeCheck all write through it. closeCheck compares the stored print
 * and trade state with what was read at opening to choose how the queues reload.
 */
#include "detail/OrderDetail.h"

#include "core/data/DataHub.h"
#include "core/data/OrderGroup.h"
#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"
#include "core/Prompts.h"
#include "core/settings/Settings.h"
#include "core/data/Lookup.h"
#include "core/text/Regex.h"
#include "core/text/Text.h"
#include "desk/QueueRules.h"
#include "desk/BatchEdit.h"

#include <QSqlRecord>

namespace {

// Compared with trades.status both in the paid-only line filter and in the shipment reminder of
// closeCheck.
const QString Paid = QStringLiteral("买家已付款");

QString crlf() { return QStringLiteral("\r\n"); }

// Returns column 0 of every row, in order. A SqlError is swallowed, and whatever was gathered
// (nothing, if the query failed) is returned.
QStringList firstColumn(const QString &sql, const QVariantList &binds)
{
    QStringList out;
    try {
        QSqlQuery q = sqlRun(sql, binds);
        while (q.next())
            out << q.value(0).toString();
    } catch (const SqlError &) {
        // An unreadable list offers nothing to choose; the fields keep what they hold.
    }
    return out;
}

// A flag column may hold a number or a word: "1" or "TRUE" count as true, while "0", "false" or an
// empty value count as false.
bool isTrue(const QVariant &v) { return v.toInt() != 0 || v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; }

} // namespace

OrderDetail::OrderDetail(DataHub &hub, const Settings *settings) : m_hub(hub), m_settings(settings) {}

const QStringList &OrderDetail::editableColumns()
{
    // post builds its SET clause in this order and drops any column not listed here.
    static const QStringList columns{
        QStringLiteral("prnum"),          QStringLiteral("printmoudle"),     QStringLiteral("receiver_name"),
        QStringLiteral("receiver_mobile"), QStringLiteral("receiver_phone"), QStringLiteral("demolist"),
        QStringLiteral("buyer_message"),  QStringLiteral("seller_memo"),     QStringLiteral("seller_flag"),
        QStringLiteral("receiver_state"), QStringLiteral("receiver_city"),   QStringLiteral("receiver_district"),
        QStringLiteral("receiver_address"), QStringLiteral("area_id"),
    };
    return columns;
}

bool OrderDetail::autoSuggest() const { return m_settings && m_settings->flag(Settings::Ao); }
bool OrderDetail::onlyPaidLines() const { return m_settings && m_settings->flag(Settings::Refuse); }

// Setting m_rowId to -1 is what makes isOpen false. Clearing m_lineBinds matters because open
// appends to it.
void OrderDetail::clear()
{
    m_rowId = -1;
    m_tid.clear();
    m_order.clear();
    m_groupIds.clear();
    m_groupTids.clear();
    m_linePattern.clear();
    m_lineBinds.clear();
    m_lineFilter.clear();
    m_noteText.clear();
    m_pending.clear();
    m_template.clear();
    m_openedPrinted.clear();
    m_openedStatus.clear();
}

bool OrderDetail::open(qint64 rowId)
{
    QVariantMap order;
    QList<qint64> ids;
    QStringList tids;
    QList<QPair<QString, QString>> notes; // buyer_message, seller_memo per group row
    // Both queries fill only locals, so a missing row or a SqlError returns before any member is
    // touched.
    try {
        QSqlQuery q = sqlRun(QStringLiteral("select * from trades where id=?"), {rowId});
        if (!q.next())
            return false;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            order.insert(rec.fieldName(i), q.value(i));
        q.finish();
        QSqlQuery g = sqlRun(QStringLiteral("select id,tid,buyer_message,seller_memo from trades where ")
                                 + OrderGroup::where() + QStringLiteral(" order by id"),
                             OrderGroup::binds(rowId, order.value(QStringLiteral("tid")).toString()));
        // Rows come ordered by id, so ids, tids and notes share an index. The notes loop below
        // relies on this when it pairs notes[i] with m_groupTids[i].
        while (g.next()) {
            ids << g.value(0).toLongLong();
            tids << g.value(1).toString();
            notes.append({g.value(2).toString(), g.value(3).toString()});
        }
    } catch (const SqlError &) {
        return false;
    }

    // Cleared only after both reads have succeeded; the row id is then taken from the row that was
    // read.
    clear();
    m_rowId = order.value(QStringLiteral("id")).toLongLong();
    m_tid = order.value(QStringLiteral("tid")).toString();
    m_order = order;
    m_groupIds = ids;
    m_groupTids = tids;
    m_openedPrinted = order.value(QStringLiteral("alprintstatus"));
    m_openedStatus = order.value(QStringLiteral("status"));

    // The line filter: one term per order of the group (lines carry only their order's number),
    // only paid lines without a refund when the option asks for it.
    const bool onlyPaid = onlyPaidLines();
    QStringList terms;
    for (const QString &t : std::as_const(m_groupTids)) {
        // With two orders A and B and the option on, the pattern is "(refuse=0 and status=? and
        // tid=?) or (refuse=0 and status=? and tid=?)" with binds Paid, A, Paid, B. With the
        // option off it is "tid=? or tid=?" with binds A, B.
        if (onlyPaid) {
            terms << QStringLiteral("(refuse=0 and status=? and tid=?)");
            m_lineBinds << Paid << t;
        } else {
            terms << QStringLiteral("tid=?");
            m_lineBinds << t;
        }
    }
    // A group without a term would otherwise leave a filter that shows every line.
    m_linePattern = terms.isEmpty() ? QStringLiteral("0=1") : terms.join(QStringLiteral(" or "));
    m_lineFilter = sqlFilter(m_linePattern, m_lineBinds);

    QString gathered;
    for (int i = 0; i < notes.size(); ++i) {
        QString rowNotes;
        // Notes with a gbkLength of at most 1 are left out. A row is added, prefixed with its
        // order's tid, only when its gathered text exceeds 5.
        if (uweb::gbkLength(notes[i].first) > 1)
            rowNotes += QStringLiteral("买家留言：") + notes[i].first + crlf();
        if (uweb::gbkLength(notes[i].second) > 1)
            rowNotes += QStringLiteral("卖家备注：") + notes[i].second + crlf();
        if (uweb::gbkLength(rowNotes) > 5)
            gathered += QStringLiteral("交易 ") + m_groupTids[i] + QLatin1Char(':') + rowNotes;
    }
    // Uses the same pattern and binds as the line filter, so with the paid-only option the total
    // covers only paid lines without a refund. freight sums post_fee over every order of the
    // group.
    const QString lineTotal =
        uweb::getvalue(QStringLiteral("select sum(payment) from tradelist where ") + m_linePattern, m_lineBinds);
    const QString freight = uweb::getvalue(QStringLiteral("select sum(post_fee) from trades where ") + OrderGroup::where(),
                                           OrderGroup::binds(m_rowId, m_tid));
    m_noteText = QStringLiteral("总金额：") + lineTotal + QStringLiteral(" 含运费：") + freight + crlf() + gathered;

    setViews();
    return true;
}

// addr gets every order of the group, and product gets the same lines that the tradelist filter
// shows. The seller row is located by the order's seller_nick, and the coverage rows are filtered
// by its area_id.
void OrderDetail::setViews()
{
    QString error;
    m_hub.tradelist->setFilter(m_lineFilter, &error);
    m_hub.seller->locate(QStringLiteral("seller_nick"), m_order.value(QStringLiteral("seller_nick")).toString());
    m_hub.area->setFilter(QueueRules::areaFilter(m_order.value(QStringLiteral("area_id")).toString(), true), &error);
    m_hub.addr->setSql(QStringLiteral("select * from trades where ") + OrderGroup::where() + QStringLiteral(" order by id"),
                       OrderGroup::binds(m_rowId, m_tid));
    m_hub.addr->open(&error);
    m_hub.product->setSql(QStringLiteral("select * from tradelist where ") + m_linePattern, m_lineBinds);
    m_hub.product->open(&error);
}

QString OrderDetail::listCaption() const
{
    return QLatin1Char(' ') + m_order.value(QStringLiteral("buyer_nick")).toString() + QStringLiteral(" 的交易清单 ");
}

// A pending edit shadows the stored value, so the fields show what the next write will store.
QVariant OrderDetail::value(const QString &column) const
{
    return m_pending.contains(column) ? m_pending.value(column) : m_order.value(column);
}

void OrderDetail::edit(const QString &column, const QVariant &value)
{
    if (!isOpen() || !editableColumns().contains(column))
        return;
    m_pending.insert(column, value);
}

bool OrderDetail::post(const QVariantMap &extra)
{
    if (!isOpen())
        return false;
    // extra overrides a pending value for the same column, and extra columns outside the list are
    // dropped. When nothing is left, no statement runs and the result is true.
    QVariantMap values = m_pending;
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        if (editableColumns().contains(it.key()))
            values.insert(it.key(), it.value());
    if (values.isEmpty())
        return true;
    QStringList sets;
    QVariantList binds;
    // For example, pending receiver_name "X" with extra prnum "123" gives "update trades set
    // prnum=?,receiver_name=? where id=?" with binds "123", "X", and the row id last for the
    // where.
    for (const QString &column : editableColumns()) {
        if (!values.contains(column))
            continue;
        sets << column + QStringLiteral("=?");
        binds << values.value(column);
    }
    binds << m_rowId;
    try {
        sqlRun(QStringLiteral("update trades set ") + sets.join(QLatin1Char(',')) + QStringLiteral(" where id=?"), binds);
    } catch (const SqlError &e) {
        // The edits stay pending, so a later write can still store them.
        prompts().notice(QString::fromStdString(e.what()), QStringLiteral("交易信息"));
        return false;
    }
    // Only after success does m_order take the written values and pending get emptied, so order()
    // matches the row.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_order.insert(it.key(), it.value());
    m_pending.clear();
    return true;
}

std::optional<QString> OrderDetail::mkdClick(const QString &name, bool chosen)
{
    // Set before any early return, so checkTrackingNumber uses the shown template's pattern even
    // when nothing is suggested.
    m_template = name;
    if (!isOpen() || !autoSuggest() || name.isEmpty())
        return std::nullopt;
    // Opening shows the order's own template: a number it already holds stays.
    if (!chosen && !uweb::delphiTrim(value(QStringLiteral("prnum")).toString()).isEmpty())
        return std::nullopt;
    // Batch numbering hands out numbers before the print log learns them at shipment, so the
    // suggestion follows every number of the series in trades and the log, never one in use.
    std::optional<QString> next;
    try {
        next = BatchEdit::nextFreeNumber(name, m_rowId, m_tid);
    } catch (const SqlError &) {
        return std::nullopt;
    }
    if (!next)
        return std::nullopt;
    const QString suggestion = *next;
    // No number to follow is no suggestion: the operator's choice of template is stored, the
    // number is not wiped.
    if (suggestion.isEmpty()) {
        if (chosen)
            post({{QStringLiteral("printmoudle"), name}});
        return std::nullopt;
    }
    // The suggestion and the template are written together with any pending edits. A refused write
    // returns nothing, and the edits stay pending.
    if (!post({{QStringLiteral("prnum"), suggestion}, {QStringLiteral("printmoudle"), name}}))
        return std::nullopt;
    return suggestion;
}

std::optional<QString> OrderDetail::checkTrackingNumber(const QString &text)
{
    if (!isOpen())
        return std::nullopt;
    // For example, "  SF123 " with no template or no reg pattern is stored as "SF123". With a
    // pattern, only what regfind returns is kept, and an empty result brings the error message.
    QString result = uweb::delphiTrim(text);
    const QString pattern =
        m_template.isEmpty() ? QString()
                             : uweb::getfield(QStringLiteral("reg"), QStringLiteral("prmoudle where printmoudle=?"), {m_template});
    if (!pattern.isEmpty()) {
        try {
            result = uweb::regfind(result, pattern);
        } catch (const uweb::RegexError &) {
            result.clear(); // a pattern that cannot run accepts nothing
        }
    }
    if (result.isEmpty()) {
        prompts().msgok(QStringLiteral("快递单号填错了！不符合运单规则？　　　　　　　　"), QStringLiteral("快递单号错误"));
        return std::nullopt;
    }
    if (!post({{QStringLiteral("prnum"), result}}))
        return std::nullopt;
    return result;
}

QStringList OrderDetail::provinces() const
{
    return firstColumn(QStringLiteral("select area_name from state"), {});
}

QStringList OrderDetail::cities(const QString &province) const
{
    return firstColumn(QStringLiteral("select distinct parent_name from areacn where state=?"),
                       {uweb::delphiTrim(province)});
}

QStringList OrderDetail::districts(const QString &city) const
{
    return firstColumn(QStringLiteral("select distinct area_name from areacn where parent_name=?"),
                       {uweb::delphiTrim(city)});
}

QString OrderDetail::areaCode(const QString &district, const QString &city)
{
    const QString code =
        uweb::getvalue(QStringLiteral("select area_id from areacn where area_name=? and parent_name=?"), {district, city});
    // Both an empty lookup and "0" fall back to "888888", for example for a district and city pair
    // that is absent from areacn.
    return code.isEmpty() || code == QLatin1String("0") ? QStringLiteral("888888") : code;
}

std::optional<QString> OrderDetail::chooseAddress(const QString &province, const QString &city, const QString &district)
{
    if (!isOpen())
        return std::nullopt;
    // The three texts go into pending first, so even when nothing is written here they are stored
    // by the next write.
    edit(QStringLiteral("receiver_state"), province);
    edit(QStringLiteral("receiver_city"), city);
    edit(QStringLiteral("receiver_district"), district);
    // Compared with the stored row, not with pending edits, so choosing the stored district again
    // writes no area code.
    if (district == m_order.value(QStringLiteral("receiver_district")).toString())
        return std::nullopt;
    const QString code = areaCode(district, city);
    if (!post({{QStringLiteral("area_id"), code}}))
        return std::nullopt;
    return code;
}

bool OrderDetail::prdata(bool onlyThis)
{
    if (!isOpen())
        return false;
    // addr is reloaded and filtered even when post failed. The result is true only when both the
    // write and the reload succeeded.
    const bool stored = post();
    QString error;
    m_hub.addr->refresh(&error);
    m_hub.addr->setFilter(onlyThis ? sqlFilter(QStringLiteral("id=?"), {m_rowId}) : QString(), &error);
    return stored && error.isEmpty();
}

bool OrderDetail::closeCheck()
{
    if (!isOpen())
        return true;
    // The result is ignored: a refused write has already shown its notice, and closing goes on.
    post();
    QVariant printed;
    QVariant status;
    try {
        QSqlQuery q = sqlRun(QStringLiteral("select alprintstatus,status from trades where id=?"), {m_rowId});
        if (!q.next())
            return true; // deleted meanwhile: nothing to remind of
        printed = q.value(0);
        status = q.value(1);
    } catch (const SqlError &) {
        return true;
    }
    // Only a printed order whose stored status is still Paid brings the question, and a yes keeps
    // the dialog open.
    if (isTrue(printed) && status.toString() == Paid
        && prompts().yesNo(QStringLiteral("订单已打印尚未做发货，是否返回做发货处理？"), QStringLiteral("发货提醒")))
        return false;
    QString error;
    // A change in print state or status since opening refreshes trades and MemTableEh1; otherwise
    // both are only reread.
    if (isTrue(printed) != isTrue(m_openedPrinted) || status.toString() != m_openedStatus.toString()) {
        m_hub.trades->refresh(&error);
        m_hub.MemTableEh1->refresh(&error);
    } else {
        // The fields' edits were stored around the queue's datasets.
        m_hub.trades->reread();
        m_hub.MemTableEh1->reread();
    }
    return true;
}
