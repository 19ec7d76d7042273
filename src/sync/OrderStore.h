#pragma once

#include "core/Prompts.h"
#include "sync/ReplyPage.h"
#include "sync/RewriteList.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Stores the orders of read reply pages into `trades` and `tradelist`: one object per storing
// run (one download, one unpaid-order fetch). No widgets; GUI thread only, on the program's
// connection. Reading a page (ReplyPage::read with rewrite()) may happen on any thread.
//
//   OrderStore store;                        // after the refund refresh: marks are read here
//   store.setLogSink([&](const QString &line) { Memo1->appendPlainText(line); });
//   for (each page) store.storePage(ReplyPage::read(ReplyPage::Kind::Trades, body, store.rewrite()),
//                                   provinces, flags);
//   ... store.memoList() for the memo sync
//
// What a run reads once, when it is made: the time stored as every order's `intime`, the
// rewrite list, the open refund requests (`refuse`) and the area codes (`areacn`). Per order
// it asks only whether its `tid` is stored; its statements are prepared once.
//
// Each page (or batch of pages) is stored in one transaction, its orders written straight into
// it. When the database refuses a statement, the transaction is rolled back and its orders are
// stored again, each under a savepoint of its own: the refused order is taken back alone, named
// in the log and in leftOut, and the rest commits. Only a failure that ends the transaction
// itself (a full disk can) loses the page or batch; a crash leaves whole transactions only. A new download adds exactly what is
// missing. An order is stored once: one whose `tid` is stored already (an earlier page, an
// earlier run) is left as it is, except that an order stored while it waited for payment
// (every row of its `tid` "等待买家付款") and now downloaded paid is stored anew over those
// rows: its fields, area, refund mark and `intime` as a new order's, its check code cleared,
// its lines replaced; template, tracking number and memos stay. It then counts, logs and
// enters the memo list as a new order. An order is stored with its lines or not at all; one
// without `receiver_name` is not stored.
class OrderStore
{
public:
    enum class Mode {
        Paid,   // the download's pages (ReplyPage::Kind::Trades)
        Unpaid, // the unpaid-order fetch (ReplyPage::Kind::UnpaidTrades)
    };

    // What became of one page.
    struct PageResult
    {
        enum Status {
            Stored,      // the page's transaction committed (it may have held nothing new)
            ErrorReply,  // an error reply: nothing stored
            Unreadable,  // not a whole reply or not a page of orders: nothing stored
            WriteFailed, // the transaction failed: the page was rolled back, nothing stored
        };
        Status status = Stored;
        int stored = 0;       // orders stored
        QStringList progress; // Paid: the progress lines of the stored orders
        QStringList memo;     // Paid: the order numbers that entered the memo list
        // Orders left out alone, because a value cannot be stored (an amount that is no
        // number) or the database refused their statements: their tids, and one line each
        // for the progress log with the reason. The page's other orders are stored.
        QStringList leftOut;
        QStringList rejected;
        QString error; // WriteFailed: the database's words
        // Inside a batch: the batch's earlier pages were rolled back (a failed statement, or the
        // commit before a message failed).
        bool batchLost = false;
        // Every order of the page that was to be stored is stored.
        bool complete() const { return status == Stored && rejected.isEmpty(); }
    };

    // Messages go to `ui`. Throws SqlError when the refund requests or the area codes cannot be
    // read or the statements cannot be prepared.
    explicit OrderStore(Mode mode = Mode::Paid, Prompts &ui = prompts(),
                        const QSqlDatabase &db = QSqlDatabase::database());
    ~OrderStore();
    OrderStore(const OrderStore &) = delete;
    OrderStore &operator=(const OrderStore &) = delete;

    // Stores one read page and reports the outcome. Paid mode: records are filtered by
    // seller flag and province (`flags` like "0-2-", `provinces` like "浙江省-上海-"; an
    // empty list lets every record through; a record's value is looked for as a substring,
    // an empty value is never found). Messages, each after the page's transaction is over:
    // an error reply shows topcheck's text and an unreadable page "返回数据不完整，请稍后再试！",
    // both with the caption "无效数据"; a failed transaction the plain box "写入错误！" and the
    // database's words (Unpaid: "数据存储异常！"); rewrite patterns that could not be used, once
    // a run. An order left out alone shows no box: the caller names it at the end. Progress
    // lines and the memo list grow only by committed orders.
    PageResult storePage(const ReplyPage::ParsedPage &page, const QString &provinces = {}, const QString &flags = {});

    // Stores one trade of a single-order reply (taobao.trade.get with the download's fields) in
    // its own transaction, as a page's trade is stored. Shows nothing: a failed statement gives
    // WriteFailed with the database's words. Not inside a batch.
    PageResult storeOne(const ReplyPage::Trade &trade);

    // Pages stored between beginBatch() and commitBatch() share one transaction: a commit
    // waits for the disk, and a fast download would otherwise spend most of its time there.
    // An order refused alone is left out as without a batch; a failure that ends the
    // transaction rolls back every page of the batch (storePage reports WriteFailed with
    // batchLost set). Progress lines, the
    // memo list and counter() grow only at the commit. Without a batch each page commits on
    // its own. beginBatch() is false when no transaction can be opened (pages then commit one
    // by one); commitBatch() is false when the commit failed: the batch is rolled back and the
    // failure shown as a failed statement is.
    bool beginBatch();
    bool commitBatch();
    bool inBatch() const { return m_batch; }

    // The download's storing over its working files in the data folder: page 1 is stem +
    // ".xml", page p from 2 stem + p + ".xml". Each file is deleted once read; a missing one
    // is skipped. Returns the numbers of the pages that were missing or not stored whole
    // (a page with an order left out counts).
    QList<int> saveorder(const QString &stem, int pages, const QString &provinces, const QString &flags);

    // Receives every line of the progress log as it is written.
    void setLogSink(std::function<void(const QString &)> sink) { m_sink = std::move(sink); }

    Mode mode() const { return m_mode; }
    const RewriteList &rewrite() const { return m_rewrite; }
    // A run whose pages were read before its store was made hands over the list they were
    // read with (built from the same setting), so its switched-off patterns are told.
    void setRewrite(const RewriteList &rewrite) { m_rewrite = rewrite; }
    QString intime() const { return m_intime; }
    int counter() const { return m_counter; }              // orders stored so far (Paid)
    const QStringList &memoList() const { return m_memo; } // tids whose memos are to be fetched
    const QStringList &progressLog() const { return m_log; }

    // The unknown-area value.
    static QString unknownArea() { return QStringLiteral("888888"); }
    // The stored area code for a district and city: the first `areacn` row whose area_name
    // equals the district and parent_name the city, when its code is long enough (4 characters
    // for paid orders, 3 for unpaid ones); else unknownArea().
    QString areaCode(const QString &district, const QString &city) const;

private:
    struct Prepared;
    // A page of the open batch, kept to be stored again should a later statement be refused.
    struct Pending
    {
        ReplyPage::ParsedPage page;
        QString provinces;
        QString flags;
    };
    // orderByOrder: each order under a savepoint, a refused one left out alone; otherwise
    // straight, a refusal throwing SqlError.
    void storeTrade(const ReplyPage::Trade &trade, const QString &provinces, const QString &flags, PageResult &result,
                    int &counter, bool orderByOrder);
    void storeTrades(const QList<ReplyPage::Trade> &trades, const QString &provinces, const QString &flags,
                     PageResult &result, int &counter, bool orderByOrder);
    // Straight into the open transaction; false when a statement was refused and the transaction
    // is still open (result and counter as before the page). A failure that ended it throws.
    bool storeStraight(const ReplyPage::ParsedPage &page, const QString &provinces, const QString &flags,
                       PageResult &result, int &counter);
    // Rolls the batch back and stores its kept pages again order by order.
    void goBackOverBatch(PageResult &result, int &counter);
    // In a transaction of their own: straight, and after a refusal again order by order.
    void storeInTransaction(const QList<ReplyPage::Trade> &trades, const QString &provinces, const QString &flags,
                            PageResult &result, int &counter);
    bool writeTrade(const ReplyPage::Trade &trade, const QString &tid, PageResult &result);
    void log(const QString &line);
    bool rewriteProblemsToTell(const ReplyPage::ParsedPage &page) const;
    void tellRewriteProblems(const ReplyPage::ParsedPage &page);
    void tellWriteFailure(const QString &why);
    void keep(const PageResult &result); // into the log and memo list

    Mode m_mode;
    Prompts &m_ui;
    QSqlDatabase m_db;
    QString m_intime;
    RewriteList m_rewrite;
    QHash<QString, QString> m_refunds; // tid -> good_status
    QHash<QString, QString> m_areas;   // district + "\x1f" + city -> area_id
    std::unique_ptr<Prepared> m_sql;
    int m_counter = 0;
    QStringList m_memo;
    QStringList m_log;
    bool m_rewriteTold = false;
    bool m_batch = false;
    int m_batchCounter = 0;             // the counter including the open batch
    QList<PageResult> m_batchResults;   // kept at the batch's commit
    QList<Pending> m_batchPages;        // the open batch's stored pages
    std::function<void(const QString &)> m_sink;
};
