#include "sync/OrderStore.h"

#include "core/Clock.h"
#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/data/Database.h"
#include "core/data/SqlRun.h"
#include "core/data/Lookup.h"
#include "core/text/Reply.h"
#include "core/text/Text.h"

#include <QFile>
#include <QSqlError>
#include <QThreadPool>

#include <sqlite3.h>
#include <QVariant>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using ReplyPage::Fields;

enum class ValueType { Text, Real, Integer, YesNo };

ValueType typeOf(const QString &column)
{
    if (column == QLatin1String("num"))
        return ValueType::Integer;
    if (column == QLatin1String("total_fee") || column == QLatin1String("post_fee")
        || column == QLatin1String("payment") || column == QLatin1String("price"))
        return ValueType::Real;
    if (column == QLatin1String("has_buyer_message"))
        return ValueType::YesNo;
    return ValueType::Text;
}

// An empty text that binds as '' (a null QString binds as NULL).
QString textValue(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// The value a column gets when the record has none: what the column's default would give.
QVariant absentValue(ValueType type)
{
    switch (type) {
    case ValueType::Text:
        return textValue(QString());
    case ValueType::YesNo:
        return false;
    case ValueType::Real:
    case ValueType::Integer:
        break;
    }
    return QVariant();
}

bool isTrue(const QString &text)
{
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A non-empty field value in the column's type; an invalid QVariant when it cannot be one.
QVariant typedValue(ValueType type, const QString &text)
{
    switch (type) {
    case ValueType::Text:
        return text;
    case ValueType::YesNo:
        if (isTrue(text))
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return QVariant();
    case ValueType::Integer: {
        bool ok = false;
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return whole;
        [[fallthrough]];
    }
    case ValueType::Real: {
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return QVariant();
        if (type == ValueType::Integer && number == std::trunc(number) && std::abs(number) < 9.0e15)
            return qint64(number);
        return number;
    }
    }
    return QVariant();
}

// One insert statement's field columns, with their types and a name lookup.
struct ColumnSet
{
    QStringList names;
    std::vector<ValueType> types;
    QHash<QString, int> index;

    explicit ColumnSet(const QStringList &columns) : names(columns)
    {
        for (int i = 0; i < columns.size(); ++i) {
            types.push_back(typeOf(columns.at(i)));
            index.insert(columns.at(i), i);
        }
    }

    // The values of the columns from the fields; false with *problem set when a value cannot
    // be stored in its column.
    bool values(const Fields &fields, QVariantList &out, QString *problem) const
    {
        out.clear();
        out.reserve(names.size());
        for (const ValueType t : types)
            out.append(absentValue(t));
        for (const ReplyPage::Field &f : fields) {
            const int i = index.value(f.name, -1);
            if (i < 0 || f.value.isEmpty())
                continue;
            const QVariant v = typedValue(types[size_t(i)], f.value);
            if (!v.isValid()) {
                *problem = f.name + QStringLiteral(" “") + f.value + QStringLiteral("” 不是")
                           + (types[size_t(i)] == ValueType::YesNo ? QStringLiteral("是否值") : QStringLiteral("数字"));
                return false;
            }
            out[i] = v;
        }
        return true;
    }
};

// Placeholders for n values.
QString marks(qsizetype n)
{
    QString s;
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

// SQLite compares these columns with NOCASE: ASCII letters only.
QString nocaseKey(const QString &text)
{
    QString key = text;
    for (QChar &c : key)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return key;
}

QString areaKey(const QString &district, const QString &city)
{
    return nocaseKey(district) + QChar(0x1f) + nocaseKey(city);
}

// Looked for as a substring of a filter list; an empty value is never found.
bool occursIn(const QString &value, const QString &list)
{
    return !value.isEmpty() && list.contains(value);
}

const QString base = QStringLiteral("builder,tid,seller_nick,buyer_nick,pay_time");

const QString &unpaidStatus()
{
    static const QString text = QStringLiteral("等待买家付款");
    return text;
}
const QString &paidStatus()
{
    static const QString text = QStringLiteral("买家已付款");
    return text;
}

} // namespace

// The run's statements, prepared once on the connection's SQLite handle: a download stores
// thousands of orders, and the SQL driver's work per call would cost more than the inserts.
struct OrderStore::Prepared
{
    QSqlDatabase db;
    sqlite3 *handle = nullptr;
    ColumnSet tradeFields{ReplyPage::tradeColumns(ReplyPage::Kind::UnpaidTrades)};
    // What a paid record brings: an order stored unpaid keeps the memos it came with.
    ColumnSet paidFields{ReplyPage::tradeColumns(ReplyPage::Kind::Trades)};
    ColumnSet lineFields{ReplyPage::lineColumns()};
    sqlite3_stmt *stored = nullptr;
    sqlite3_stmt *trade = nullptr;
    sqlite3_stmt *line = nullptr;
    sqlite3_stmt *paid = nullptr;  // an order stored unpaid becomes the paid order
    sqlite3_stmt *lines = nullptr; // its lines go, the paid ones come
    QVariantList values; // reused per row

    explicit Prepared(const QSqlDatabase &connection) : db(connection), handle(Database::handle(connection))
    {
        if (!handle)
            throw SqlError(Database::notOpenText().toStdString());
        // A downloaded order is the marketplace's: found, and its lines replaced, by its number.
        stored = prepare(QStringLiteral("select id, status from trades where tid=? order by id"));
        trade = prepare(QStringLiteral("insert into trades (printmoudle,prnum,area_id,builder,intime,refuse,")
                        + tradeFields.names.join(QLatin1Char(',')) + QStringLiteral(") values (")
                        + marks(6 + tradeFields.names.size()) + QLatin1Char(')'));
        line = prepare(QStringLiteral("insert into tradelist (") + base + QStringLiteral(",refuse,rstatus,")
                       + lineFields.names.join(QLatin1Char(',')) + QStringLiteral(") values (")
                       + marks(7 + lineFields.names.size()) + QLatin1Char(')'));
        // Stored anew: its check code is gone with the state it was given for.
        paid = prepare(QStringLiteral("update trades set area_id=?, intime=?, refuse=?, faq=0, prlog='', ")
                       + paidFields.names.join(QStringLiteral("=?, ")) + QStringLiteral("=? where id=?"));
        lines = prepare(QStringLiteral("delete from tradelist where tid=?"));
    }
    ~Prepared()
    {
        for (sqlite3_stmt *s : {stored, trade, line, paid, lines})
            sqlite3_finalize(s);
    }
    Prepared(const Prepared &) = delete;
    Prepared &operator=(const Prepared &) = delete;

    sqlite3_stmt *prepare(const QString &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v3(handle, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
            != SQLITE_OK) {
            sqlite3_finalize(stmt);
            fail();
        }
        return stmt;
    }

    [[noreturn]] void fail() const
    {
        throw SqlError(Database::errorText(Database::handleError(db), db).toStdString());
    }

    void bind(sqlite3_stmt *stmt, int at, const QVariant &v)
    {
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::QString: {
            // The text lives in the variant until the statement has run.
            const QString &text = *static_cast<const QString *>(v.constData());
            rc = text.isNull() ? sqlite3_bind_null(stmt, at)
                               : sqlite3_bind_text16(stmt, at, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
            break;
        }
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, at, v.toBool() ? 1 : 0);
            break;
        case QMetaType::LongLong:
        case QMetaType::Int:
            rc = sqlite3_bind_int64(stmt, at, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt, at, v.toDouble());
            break;
        default:
            rc = v.isValid() && !v.isNull() ? SQLITE_MISMATCH : sqlite3_bind_null(stmt, at);
            break;
        }
        if (rc != SQLITE_OK)
            fail();
    }

    // Runs a statement that returns no rows (or whose rows are only counted) and resets it.
    bool step(sqlite3_stmt *stmt)
    {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            sqlite3_reset(stmt);
            fail();
        }
        sqlite3_reset(stmt);
        return rc == SQLITE_ROW;
    }

    // The rows stored under a tid: their ids, and whether every one waits for payment.
    struct Stored
    {
        QList<qint64> ids;
        bool unpaid = true;
    };
    Stored storedRows(const QString &tid)
    {
        if (sqlite3_bind_text16(stored, 1, tid.utf16(), int(tid.size() * 2), SQLITE_TRANSIENT) != SQLITE_OK)
            fail();
        Stored rows;
        int rc;
        while ((rc = sqlite3_step(stored)) == SQLITE_ROW) {
            rows.ids.append(sqlite3_column_int64(stored, 0));
            const auto *status = static_cast<const char16_t *>(sqlite3_column_text16(stored, 1));
            if (!status || QStringView(status) != unpaidStatus())
                rows.unpaid = false;
        }
        sqlite3_reset(stored);
        if (rc != SQLITE_DONE)
            fail();
        return rows;
    }

    // False after a failure that ended the transaction itself (a full disk can): then nothing of
    // the page or batch is left to keep, and going back over its orders would fail the same way.
    bool inTransaction() const { return sqlite3_get_autocommit(handle) == 0; }

    // Binds the leading values, then `values`, then the trailing ones, and runs the statement.
    void insert(sqlite3_stmt *stmt, const QVariantList &lead, const QVariantList &trail = {})
    {
        int i = 1;
        for (const QVariant &v : lead)
            bind(stmt, i++, v);
        for (const QVariant &v : std::as_const(values))
            bind(stmt, i++, v);
        for (const QVariant &v : trail)
            bind(stmt, i++, v);
        step(stmt);
    }
};

OrderStore::OrderStore(Mode mode, Prompts &ui, const QSqlDatabase &db)
    : m_mode(mode), m_ui(ui), m_db(db), m_intime(uweb::dateTimeText(clockNow()))
{
    m_rewrite = RewriteList(uweb::getfield(QStringLiteral("sessionkey"), QStringLiteral("pagesize"), {}, db));

    if (mode == Mode::Paid) {
        QSqlQuery refunds = sqlRun(QStringLiteral("select tid, good_status from refuse order by rowid"), {}, db);
        while (refunds.next()) {
            const QString good = refunds.value(1).toString();
            const QString key = nocaseKey(refunds.value(0).toString());
            if (!good.isEmpty() && !m_refunds.contains(key))
                m_refunds.insert(key, good);
        }
    }

    QSqlQuery areas = sqlRun(QStringLiteral("select area_id, area_name, parent_name from areacn"
                                            " where area_name is not null and parent_name is not null order by rowid"),
                             {}, db);
    while (areas.next()) {
        const QString key = areaKey(areas.value(1).toString(), areas.value(2).toString());
        if (!m_areas.contains(key))
            m_areas.insert(key, areas.value(0).toString());
    }

    m_sql = std::make_unique<Prepared>(db);
}

OrderStore::~OrderStore()
{
    if (m_batch)
        m_db.rollback();
}

QString OrderStore::areaCode(const QString &district, const QString &city) const
{
    const QString code = m_areas.value(areaKey(district, city));
    return code.size() >= (m_mode == Mode::Paid ? 4 : 3) ? code : unknownArea();
}

void OrderStore::log(const QString &line)
{
    m_log.append(line);
    if (m_sink)
        m_sink(line);
}

bool OrderStore::rewriteProblemsToTell(const ReplyPage::ParsedPage &page) const
{
    return !m_rewriteTold
           && (page.rewriteFailed || !m_rewrite.invalidPatterns().isEmpty() || !m_rewrite.failedPatterns().isEmpty());
}

void OrderStore::tellRewriteProblems(const ReplyPage::ParsedPage &page)
{
    if (!rewriteProblemsToTell(page))
        return;
    const QStringList unused = m_rewrite.invalidPatterns() + m_rewrite.failedPatterns();
    m_rewriteTold = true;
    m_ui.msgok(QStringLiteral("替换规则未能全部使用，相关内容按原样保存")
                   + (unused.isEmpty() ? QString() : QStringLiteral("：") + unused.join(QStringLiteral("；"))),
               QStringLiteral("订单下载"));
}

OrderStore::PageResult OrderStore::storePage(const ReplyPage::ParsedPage &page, const QString &provinces,
                                             const QString &flags)
{
    PageResult result;
    // A message box runs the event loop: the open batch is committed first, so that nothing
    // else written meanwhile joins it and what was stored is on disk while the seller reads.
    const auto beforeMessage = [&] {
        if (m_batch && !commitBatch())
            result.batchLost = true;
    };
    if (page.empty || page.malformed || (page.code.isEmpty() && !page.totalIsNumber)) {
        result.status = PageResult::Unreadable;
        beforeMessage();
        m_ui.msgok(page.unusableText(QStringLiteral("返回数据不完整，请稍后再试！")), QStringLiteral("无效数据"));
        return result;
    }
    if (!page.code.isEmpty()) {
        result.status = PageResult::ErrorReply;
        beforeMessage();
        m_ui.msgok(uweb::topcheckText(page.code), QStringLiteral("无效数据"));
        return result;
    }
    if (rewriteProblemsToTell(page))
        beforeMessage();
    tellRewriteProblems(page);

    if (m_batch) {
        m_batchPages.append({page, provinces, flags});
        int counter = m_batchCounter;
        try {
            if (!storeStraight(page, provinces, flags, result, counter))
                goBackOverBatch(result, counter);
        } catch (const SqlError &e) {
            m_db.rollback();
            m_batch = false;
            m_batchResults.clear();
            m_batchPages.clear();
            PageResult failed;
            failed.status = PageResult::WriteFailed;
            failed.error = QString::fromUtf8(e.what());
            failed.batchLost = true;
            tellWriteFailure(failed.error);
            return failed;
        }
        m_batchCounter = counter;
        m_batchResults.append(result);
        return result;
    }

    int counter = m_counter;
    try {
        storeInTransaction(page.trades, provinces, flags, result, counter);
    } catch (const SqlError &e) {
        PageResult failed;
        failed.status = PageResult::WriteFailed;
        failed.error = QString::fromUtf8(e.what());
        tellWriteFailure(failed.error);
        return failed;
    }

    m_counter = counter;
    keep(result);
    return result;
}

void OrderStore::storeTrades(const QList<ReplyPage::Trade> &trades, const QString &provinces, const QString &flags,
                             PageResult &result, int &counter, bool orderByOrder)
{
    for (const ReplyPage::Trade &trade : trades)
        storeTrade(trade, provinces, flags, result, counter, orderByOrder);
}

bool OrderStore::storeStraight(const ReplyPage::ParsedPage &page, const QString &provinces, const QString &flags,
                               PageResult &result, int &counter)
{
    const int before = counter;
    try {
        storeTrades(page.trades, provinces, flags, result, counter, false);
        return true;
    } catch (const SqlError &) {
        if (!m_sql->inTransaction())
            throw;
        result = PageResult();
        counter = before;
        return false;
    }
}

void OrderStore::goBackOverBatch(PageResult &result, int &counter)
{
    m_db.rollback();
    if (!m_db.transaction())
        throw SqlError(Database::errorText(m_db.lastError(), m_db).toStdString());
    m_batchResults.clear();
    counter = m_counter;
    for (const Pending &kept : std::as_const(m_batchPages)) {
        result = PageResult();
        storeTrades(kept.page.trades, kept.provinces, kept.flags, result, counter, true);
        if (&kept != &m_batchPages.constLast())
            m_batchResults.append(result);
    }
}

void OrderStore::storeInTransaction(const QList<ReplyPage::Trade> &trades, const QString &provinces,
                                    const QString &flags, PageResult &result, int &counter)
{
    // Inside a transaction of the caller's nothing can be taken back whole: order by order.
    if (m_sql->inTransaction()) {
        storeTrades(trades, provinces, flags, result, counter, true);
        return;
    }
    const int before = counter;
    bool refused = false;
    try {
        sqlTransaction(
            [&] {
                try {
                    storeTrades(trades, provinces, flags, result, counter, false);
                } catch (const SqlError &) {
                    refused = m_sql->inTransaction();
                    throw;
                }
            },
            m_db);
        return;
    } catch (const SqlError &) {
        if (!refused)
            throw;
    }
    // Rolled back: the same orders again, each one on its own.
    result = PageResult();
    counter = before;
    sqlTransaction([&] { storeTrades(trades, provinces, flags, result, counter, true); }, m_db);
}

OrderStore::PageResult OrderStore::storeOne(const ReplyPage::Trade &trade)
{
    PageResult result;
    int counter = m_counter;
    try {
        storeInTransaction({trade}, {}, {}, result, counter);
    } catch (const SqlError &e) {
        PageResult failed;
        failed.status = PageResult::WriteFailed;
        failed.error = QString::fromUtf8(e.what());
        return failed;
    }
    m_counter = counter;
    keep(result);
    return result;
}

void OrderStore::tellWriteFailure(const QString &why)
{
    if (m_mode == Mode::Paid) {
        log(QStringLiteral("写入错误，本页订单未保存：") + why);
        m_ui.plain(QStringLiteral("写入错误！\n") + why);
    } else {
        m_ui.plain(QStringLiteral("数据存储异常！"));
    }
}

void OrderStore::keep(const PageResult &result)
{
    for (const QString &line : result.progress)
        log(line);
    for (const QString &line : result.rejected)
        log(line);
    m_memo += result.memo;
}

bool OrderStore::beginBatch()
{
    if (m_batch)
        return true;
    m_batch = m_db.transaction();
    m_batchCounter = m_counter;
    m_batchResults.clear();
    m_batchPages.clear();
    return m_batch;
}

bool OrderStore::commitBatch()
{
    if (!m_batch)
        return true;
    m_batch = false;
    // Freeing a batch's kept pages (every field of every order, as small strings) costs the GUI
    // thread about as long as the commit itself; a pool thread frees them instead.
    if (!m_batchPages.isEmpty())
        QThreadPool::globalInstance()->start([pages = std::exchange(m_batchPages, {})]() mutable { pages.clear(); });
    const QList<PageResult> results = std::exchange(m_batchResults, {});
    if (!m_db.commit()) {
        const QString why = Database::errorText(m_db.lastError(), m_db);
        m_db.rollback();
        tellWriteFailure(why);
        return false;
    }
    m_counter = m_batchCounter;
    for (const PageResult &result : results)
        keep(result);
    return true;
}

void OrderStore::storeTrade(const ReplyPage::Trade &trade, const QString &provinces, const QString &flags,
                            PageResult &result, int &counter, bool orderByOrder)
{
    const bool paid = m_mode == Mode::Paid;
    const QString tid = trade.value(u"tid");
    if (trade.fields.isEmpty() || tid.isEmpty())
        return;
    if (paid && !flags.isEmpty() && !occursIn(trade.value(u"seller_flag"), flags))
        return;
    if (paid && !provinces.isEmpty() && !occursIn(trade.value(u"receiver_state"), provinces))
        return;
    // Without a receiver there is no order to ship: neither it nor its lines are stored.
    if (trade.value(u"receiver_name").isEmpty())
        return;

    // Going back over the orders after a refusal, the refused order costs only itself: its own
    // writes are taken back and the rest is stored. A failure that ends the transaction goes on.
    bool written = false;
    if (!orderByOrder) {
        written = writeTrade(trade, tid, result);
    } else {
        try {
            // Inside the page's or batch's transaction this is a savepoint of it.
            SqlTransaction one(m_db);
            written = writeTrade(trade, tid, result);
            one.commit();
        } catch (const SqlError &e) {
            // A failure that ended the transaction itself (a full disk can) leaves nothing to keep.
            if (!m_sql->inTransaction())
                throw;
            result.leftOut.append(tid);
            result.rejected.append(QStringLiteral("订单 ") + tid + QStringLiteral(" 写入错误，未保存：")
                                   + QString::fromUtf8(e.what()));
            return;
        }
    }
    if (!written)
        return;

    ++result.stored;
    if (!paid)
        return;
    ++counter;
    result.progress.append(QString::number(counter) + (counter < 10 ? QStringLiteral("-----") : QStringLiteral("----"))
                           + tid + QStringLiteral("----") + trade.value(u"buyer_nick") + QStringLiteral("----下载成功"));
    if (isTrue(trade.value(u"has_buyer_message")) || trade.value(u"seller_flag") != QLatin1String("0"))
        result.memo.append(tid);
}

bool OrderStore::writeTrade(const ReplyPage::Trade &trade, const QString &tid, PageResult &result)
{
    const bool paid = m_mode == Mode::Paid;
    // An order is stored once and then left as it is, except one stored while it waited for
    // payment that now comes paid: it is stored anew over its old rows, or it would never reach
    // the paid queue.
    const Prepared::Stored stored = m_sql->storedRows(tid);
    const bool anew = !stored.ids.isEmpty();
    if (anew && !(paid && stored.unpaid && trade.value(u"status") == paidStatus()))
        return false;

    const QString sellerNick = textValue(trade.value(u"seller_nick"));
    const QString buyerNick = textValue(trade.value(u"buyer_nick"));
    const QString payTime = textValue(trade.value(u"pay_time"));
    const QString goodStatus = textValue(paid ? m_refunds.value(nocaseKey(tid)) : QString());
    const bool refunded = !goodStatus.isEmpty();

    // Every value is checked before anything of the order is written.
    QString problem;
    QList<QVariantList> lines;
    for (const Fields &line : trade.lines) {
        const bool full = ReplyPage::value(line, u"title").size() > 2;
        if (!full && (paid || line.isEmpty()))
            continue; // not stored, but counted in the order's num
        QVariantList values;
        if (full && !m_sql->lineFields.values(line, values, &problem))
            break;
        if (!full)
            m_sql->lineFields.values({}, values, &problem);
        lines.append(values);
    }
    Fields fields = trade.fields;
    if (paid) {
        const QString entries = QString::number(trade.lines.size());
        auto num = std::find_if(fields.begin(), fields.end(),
                                [](const ReplyPage::Field &f) { return f.name == QLatin1String("num"); });
        if (num != fields.end())
            num->value = entries;
        else
            fields.append({QStringLiteral("num"), entries});
    }
    if (problem.isEmpty())
        (anew ? m_sql->paidFields : m_sql->tradeFields).values(fields, m_sql->values, &problem);
    if (!problem.isEmpty()) {
        result.leftOut.append(tid);
        result.rejected.append(QStringLiteral("订单 ") + tid + QStringLiteral(" 数据无效，未保存：") + problem);
        return false;
    }

    const QString area = areaCode(trade.value(u"receiver_district"), trade.value(u"receiver_city"));
    if (anew) {
        for (const qint64 id : stored.ids)
            m_sql->insert(m_sql->paid, {area, m_intime, refunded}, {id});
        m_sql->values.clear();
        m_sql->insert(m_sql->lines, {tid});
    } else {
        m_sql->insert(m_sql->trade,
                      {textValue(QString()), textValue(QString()), area, QStringLiteral("admin"), m_intime, refunded});
    }
    const QVariantList lineLead{QStringLiteral("admin"), tid, sellerNick, buyerNick, payTime, refunded, goodStatus};
    for (const QVariantList &values : std::as_const(lines)) {
        m_sql->values = values;
        m_sql->insert(m_sql->line, lineLead);
    }
    return true;
}

QList<int> OrderStore::saveorder(const QString &stem, int pages, const QString &provinces, const QString &flags)
{
    QList<int> incomplete;
    for (int p = 1; p <= pages; ++p) {
        const QString file
            = Paths::file(p == 1 ? stem + QStringLiteral(".xml") : stem + QString::number(p) + QStringLiteral(".xml"));
        QFile in(file);
        if (!in.exists()) {
            incomplete.append(p);
            continue;
        }
        const QByteArray body = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        in.close();
        QFile::remove(file);
        const PageResult r = storePage(ReplyPage::read(ReplyPage::Kind::Trades, body, m_rewrite), provinces, flags);
        if (!r.complete())
            incomplete.append(p);
    }
    return incomplete;
}
