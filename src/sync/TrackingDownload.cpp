/*
 * Downloads a seller's logistics orders page by page from the shop's web interface and stores them
 * in the `orders` table. run() first deletes leftover page files and fetches page 1. It checks
 * that reply, computes the page count from its total and fetches the remaining pages into files of
 * the folder. Then it asks whether to clear existing orders and hands the files to savelz().
 * savelz() reads each file once, deletes it, parses it with the rewrite rules and inserts its
 * records one transaction per page. It collects the pages that could not be used so run() can name
 * them before the closing trace question.
 */
#include "sync/TrackingDownload.h"

#include "core/Clock.h"
#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/uweb/Download.h"
#include "core/data/Lookup.h"
#include "core/text/Reply.h"
#include "core/text/Text.h"
#include "sync/ReplyPage.h"
#include "sync/RewriteList.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {
// Must stay in step with the pattern in removeStaleFiles(), which only deletes files named from
// this stem.
const QString stem = QStringLiteral("order");
const QString failedCaption = QStringLiteral("更新数据失败");
const QString downloadCaption = QStringLiteral("下载提示");

// Pads a prompt text with n full-width (U+3000) spaces.
QString ideographicSpaces(int n) { return QString(n, QChar(0x3000)); }

// The filter edits are sent only when they hold more than one GBK byte.
void addFilter(uweb::TopParams &params, const QString &name, const QString &edit)
{
    // The trimmed text, not the raw edit, is both measured and sent, so an edit of only spaces
    // adds no parameter.
    const QString text = uweb::delphiTrim(edit);
    if (uweb::gbkLength(text) > 1)
        params.append({name, text});
}

QString joinedPages(const QList<int> &pages)
{
    QStringList out;
    for (int p : pages)
        out << QString::number(p);
    // For example, pages 2 and 5 give "2、5".
    return out.join(QStringLiteral("、"));
}

// Reads and deletes a page file; false when it is not there or cannot be read.
bool takeFile(const QString &file, QByteArray &bytes)
{
    QFile f(file);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.readAll();
    f.close();
    // Deleting after the read means a page is consumed even if it later turns out unusable; it is
    // never stored twice.
    f.remove();
    return true;
}

// One insert of a logistics order: intime, then the record's non-empty values, then those of
// its location, under their own names (the reader's fixed column lists).
void insertShipping(const ReplyPage::Shipping &s, const QString &intime)
{
    // columns and values are appended together, so position i of one always matches position i of
    // the other.
    QStringList columns{QStringLiteral("intime")};
    QVariantList values{intime};
    for (const ReplyPage::Fields *fields : {&s.fields, &s.location}) {
        for (const ReplyPage::Field &f : *fields) {
            if (f.value.isEmpty())
                continue;
            columns << f.name;
            values << f.value;
        }
    }
    // One placeholder per column: three columns give "?,?," after the repeat and "?,?,?" once the
    // last comma is chopped.
    const QString marks = QStringLiteral("?,").repeated(int(columns.size())).chopped(1);
    // Column names come from the parsed record's field names; only the values are bound.
    sqlRun(QStringLiteral("insert into orders (") + columns.join(QLatin1Char(',')) + QStringLiteral(") values (")
               + marks + QLatin1Char(')'),
           values);
}
} // namespace

TrackingDownload::TrackingDownload(HttpClient &http, Prompts &prompts, DataHub *hub, const QString &folder)
    : m_http(http), m_prompts(prompts), m_hub(hub), m_folder(folder)
{
}

uweb::TopParams TrackingDownload::params(const TrackingFilter &filter, int page)
{
    // The same text layout the window's date pickers display.
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    uweb::TopParams p{
        {QStringLiteral("method"), QStringLiteral("taobao.logistics.orders.detail.get")},
        {QStringLiteral("page_size"), QString::number(pageSize)},
        {QStringLiteral("fields"),
         QStringLiteral("tid,buyer_nick,seller_nick,item_title,receiver_name,receiver_mobile,receiver_phone,"
                        "receiver_location,company_name,created,order_code,out_sid,status")},
    };
    addFilter(p, QStringLiteral("buyer_nick"), filter.buyerNick);
    addFilter(p, QStringLiteral("receiver_name"), filter.receiverName);
    p.append({QStringLiteral("start_created"), filter.start.toString(format)});
    p.append({QStringLiteral("end_created"), filter.end.toString(format)});
    // Page 1 is requested without page_no.
    if (page > 1)
        p.append({QStringLiteral("page_no"), QString::number(page)});
    return p;
}

QString TrackingDownload::pageFile(const QString &fileStem, int page) const
{
    // For example, stem "order" gives "order.xml" for page 1 and "order3.xml" for page 3.
    return QDir(m_folder).filePath(fileStem + (page > 1 ? QString::number(page) : QString())
                                   + QStringLiteral(".xml"));
}

// Pages of an earlier download that never got stored must not be taken for this one's.
void TrackingDownload::removeStaleFiles() const
{
    // The wildcard alone would also match names such as "orders.xml"; the expression only accepts
    // the stem followed by digits.
    static const QRegularExpression name(QStringLiteral("^order[0-9]*\\.xml$"));
    const QDir dir(m_folder);
    for (const QString &file : dir.entryList({QStringLiteral("order*.xml")}, QDir::Files))
        if (name.match(file).hasMatch())
            QFile::remove(dir.filePath(file));
}

TrackingDownload::Result TrackingDownload::run(const TrackingFilter &filter)
{
    Result result;
    // Runs before anything is fetched, so every file savelz() later finds belongs to this
    // download.
    removeStaleFiles();
    const QString first = pageFile(stem, 1);
    // A failed download of page 1 ends the run with the authorization message, and nothing is
    // stored.
    if (!uweb::download(m_http, uweb::topurl(params(filter, 1)), first)) {
        m_prompts.msgok(QStringLiteral("授权过期无效，从新获取授权再试！"), failedCaption);
        return result;
    }

    QByteArray bytes;
    {
        // Page 1 is only read here, not deleted; savelz() takes it again with the other pages.
        QFile f(first);
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
    }
    const ReplyPage::ParsedPage page = ReplyPage::read(ReplyPage::Kind::Shippings, bytes);
    // A non-empty code means the service answered with an error instead of a page.
    if (!page.code.isEmpty()) {
        QFile::remove(first);
        m_prompts.msgok(QStringLiteral("错误：") + page.code + QStringLiteral("数据未能提取成功，请检查淘宝接口设置！"),
                        failedCaption);
        return result;
    }
    // Without a numeric total the page count cannot be derived, so the run stops here.
    if (!page.ok() || !page.totalIsNumber) {
        QFile::remove(first);
        m_prompts.msgok(page.unusableText(QStringLiteral("返回数据不完整，请稍后再试！")), failedCaption);
        return result;
    }

    // Ceiling division: a total of 120 gives (120 + 49) / 50 = 3 pages. A total of 0 gives 0, so
    // savelz() reads no file. The std::min clamps totals too large for an int.
    const int pages = int(std::min<qint64>((page.total + pageSize - 1) / pageSize, std::numeric_limits<int>::max()));
    for (int p = 2; p <= pages; ++p)
        uweb::download(m_http, uweb::topurl(params(filter, p)), pageFile(stem, p)); // a miss shows when storing
    result.fetched = true;

    // "true" makes savelz() skip orders whose tid is already stored; it is cleared only after the
    // table has actually been emptied.
    QString skip = QStringLiteral("true");
    if (m_prompts.yesNo(QStringLiteral("下载订单前是否清除已有订单？") + ideographicSpaces(16),
                        QStringLiteral("交易查询提醒"))) {
        try {
            // Both tables are emptied in one transaction, so a failure leaves both as they were.
            sqlTransaction([] {
                sqlRun(QStringLiteral("delete from orders"));
                sqlRun(QStringLiteral("delete from lz"));
            });
        } catch (const SqlError &e) {
            // The fetched pages are deleted, since no store follows. fetched is already true, so
            // the window still reloads its state list.
            for (int p = 1; p <= pages; ++p)
                QFile::remove(pageFile(stem, p));
            m_prompts.msgok(QStringLiteral("已有订单未能清除：") + QString::fromUtf8(e.what()), failedCaption);
            return result;
        }
        skip.clear();
    }
    // missingPages comes back ascending because savelz() walks pages 1..pages in order.
    const SaveResult saved = savelz(stem, skip, pages);
    result.stored = saved.stored;
    result.missingPages = saved.missingPages;

    QString question = QStringLiteral("订单已经成功下载，是否同步物流流转信息？");
    if (!result.missingPages.isEmpty()) {
        m_prompts.msgok(QStringLiteral("物流订单下载未完成：第 ") + joinedPages(result.missingPages)
                            + QStringLiteral(" 页未能下载或保存，请重新下载！"),
                        downloadCaption);
        // With missing pages the question drops its claim that the download succeeded.
        question = QStringLiteral("是否同步物流流转信息？");
    }
    // The trace question is asked even when pages are missing; its answer is what tells the window
    // to start the poll.
    result.trace = m_prompts.yesNo(question + ideographicSpaces(10), downloadCaption);
    return result;
}

TrackingDownload::SaveResult TrackingDownload::savelz(const QString &fileStem, const QString &skip, int pages)
{
    SaveResult result;
    // One timestamp for every row of this store, taken before the first page.
    const QString intime = uweb::dateTimeText(clockNow());
    const bool skipStored = skip == QLatin1String("true");
    // The same rewrite rules are applied to every page.
    const RewriteList rewrite(uweb::getfield(QStringLiteral("sessionkey"), QStringLiteral("pagesize")));
    bool rewriteFailed = false;

    for (int p = 1; p <= pages; ++p) {
        QByteArray bytes;
        // Pages the fetch loop could not save show up here as missing.
        if (!takeFile(pageFile(fileStem, p), bytes)) {
            result.missingPages << p;
            continue;
        }
        const ReplyPage::ParsedPage page = ReplyPage::read(ReplyPage::Kind::Shippings, bytes, rewrite);
        if (!page.code.isEmpty()) {
            // The raw reply is passed to topcheck() to build the text shown for this page.
            m_prompts.msgok(uweb::topcheck(QString::fromUtf8(bytes)), QStringLiteral("无效数据"));
            result.missingPages << p;
            continue;
        }
        if (!page.ok() || !page.totalIsNumber) {
            result.missingPages << p;
            continue;
        }
        // Latched: one page with a failed rewrite is enough for the closing notice.
        rewriteFailed = rewriteFailed || page.rewriteFailed;

        // A failing insert leaves the rows before it and drops the rest of the page.
        int stored = 0;
        QString writeError;
        try {
            sqlTransaction([&] {
                for (const ReplyPage::Shipping &s : page.shippings) {
                    // Records without a receiver name are dropped without counting as failures.
                    if (s.value(u"receiver_name").isEmpty())
                        continue;
                    const QString tid = s.value(u"tid");
                    // The lookup runs per record, so a tid that occurs twice within this download
                    // is stored only once.
                    if (skipStored
                        && uweb::getvalue(QStringLiteral("select tid from orders where tid=?"), {tid}) == tid)
                        continue;
                    try {
                        insertShipping(s, intime);
                    } catch (const SqlError &e) {
                        writeError = QString::fromUtf8(e.what());
                        // Returning ends the page's loop inside the transaction; the error is
                        // handled after it.
                        return;
                    }
                    ++stored;
                }
            });
        } catch (const SqlError &e) {
            writeError = QString::fromUtf8(e.what());
            // The transaction itself failed, so none of this page's rows are counted as stored.
            stored = 0;
        }
        result.stored += stored;
        if (!writeError.isEmpty()) {
            // The page is reported even when some of its rows were stored before the error.
            result.missingPages << p;
            m_prompts.notice(QStringLiteral("写入错误！\n") + writeError, QGuiApplication::applicationDisplayName());
        }
    }
    // Reopened once after all pages, so the grid shows the new rows.
    if (m_hub)
        m_hub->orders->open();

    // Rules that did not compile, ran out of time or broke the reply are left out, never silently.
    if (rewriteFailed || !rewrite.invalidPatterns().isEmpty()) {
        // Both kinds of rule are named, but the notice is only triggered by a page's failure or an
        // invalid pattern.
        const QStringList unused = rewrite.invalidPatterns() + rewrite.failedPatterns();
        m_prompts.msgok(QStringLiteral("替换规则未能全部使用，相关内容按原样保存")
                            + (unused.isEmpty() ? QString() : QStringLiteral("：") + unused.join(QStringLiteral("；"))),
                        downloadCaption);
    }
    return result;
}
