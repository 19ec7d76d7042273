#include "sync/OrderDownload.h"

#include "core/Clock.h"
#include "core/Paths.h"
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/CallWait.h"
#include "core/net/HttpClient.h"
#include "core/uweb/Download.h"
#include "core/data/Lookup.h"
#include "core/text/Text.h"
#include "desk/BaseFilters.h"
#include "sync/OrderStore.h"
#include "sync/RefundsAndUnpaid.h"
#include "sync/ReplyPage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

const QChar ideo(0x3000);
const QString failedCaption = QStringLiteral("更新数据失败");
const QString endCaption = QStringLiteral("下载提示");
const QString stem = QStringLiteral("tmp");

QString pageFile(int page)
{
    return Paths::file(stem + (page > 1 ? QString::number(page) : QString()) + QStringLiteral(".xml"));
}

// Working files of an earlier run that ended early: a stale "tmp7.xml" would otherwise be
// stored as page 7 of this download.
void removeStaleFiles()
{
    static const QRegularExpression name(QStringLiteral("^tmp\\d*\\.xml$"), QRegularExpression::CaseInsensitiveOption);
    const QDir dir(Paths::dataDir());
    for (const QString &file : dir.entryList({QStringLiteral("tmp*.xml")}, QDir::Files)) {
        if (name.match(file).hasMatch())
            QFile::remove(dir.filePath(file));
    }
}

// Reads a working file and deletes it.
QByteArray takeFile(const QString &file)
{
    QFile in(file);
    QByteArray body;
    if (in.open(QIODevice::ReadOnly))
        body = in.readAll();
    in.close();
    QFile::remove(file);
    return body;
}

} // namespace

// Pages 2..N: fetched in rising page order on two threads, read on a few others as soon as
// each is fetched, and handed to the GUI thread in page order. The threads touch nothing but the page
// source, the page bodies and the rewrite list (thread-safe). The fetchers stay at most
// pagesAhead pages ahead of the page the GUI thread takes next: while the seller answers the
// question, or the database is slow, they wait instead of taking every page into memory.
class OrderDownload::PageFeed
{
public:
    PageFeed(int first, int last, OrderDownload::PageSource source, const RewriteList &rewrite)
        : m_first(first), m_last(last), m_source(std::move(source)), m_rewrite(rewrite)
    {
        if (first > last)
            return;
        m_next = first;
        m_nextTaken = first;
        // Two requests in flight: the gateway works on one page while this side takes in the
        // other, so the wait for each answer no longer adds up page after page.
        for (int i = 0; i < std::min(2, last - first + 1); ++i)
            m_fetchers.emplace_back([this] { fetchLoop(); });
        // Reading a page costs about as much as storing it: a few readers keep ahead of both
        // a fast network and the database.
        const int readers = std::clamp(int(std::thread::hardware_concurrency()) - 2, 1, 3);
        for (int i = 0; i < readers; ++i)
            m_readers.emplace_back([this] { readLoop(); });
    }

    ~PageFeed()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread &fetcher : m_fetchers)
            fetcher.join();
        for (std::thread &reader : m_readers)
            reader.join();
    }
    PageFeed(const PageFeed &) = delete;
    PageFeed &operator=(const PageFeed &) = delete;

    // Whether page `number` is read within `ms`, so take() returns at once.
    bool readyWithin(int number, int ms)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_read.count(number) > 0; });
    }

    // Waits for the page (on the GUI thread, with its windows served); nullopt when it could not
    // be fetched. Pages are taken in rising order.
    std::optional<ReplyPage::ParsedPage> take(int number)
    {
        std::optional<ReplyPage::ParsedPage> page;
        const auto takeNow = [&] {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_read.count(number) > 0; });
            page = std::move(m_read[number]);
            m_read.erase(number);
            m_nextTaken = number + 1;
        };
        if (readyWithin(number, 0))
            takeNow();
        else
            CallWait::run(takeNow);
        m_changed.notify_all(); // a fetcher held back may go on
        return page;
    }

private:
    void fetchLoop()
    {
        for (;;) {
            int number = 0;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || m_next > m_last || m_next < m_nextTaken + pagesAhead; });
                if (m_stop || m_next > m_last)
                    return;
                number = m_next++;
            }
            std::optional<QByteArray> body = m_source(number);
            {
                const std::lock_guard lock(m_mutex);
                m_fetched.push_back({number, std::move(body)});
            }
            m_changed.notify_all();
        }
    }

    void readLoop()
    {
        for (;;) {
            std::pair<int, std::optional<QByteArray>> fetched;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || !m_fetched.empty(); });
                if (m_stop)
                    return;
                fetched = std::move(m_fetched.front());
                m_fetched.pop_front();
            }
            std::optional<ReplyPage::ParsedPage> read;
            if (fetched.second)
                read = ReplyPage::read(ReplyPage::Kind::Trades, *fetched.second, m_rewrite);
            {
                const std::lock_guard lock(m_mutex);
                m_read[fetched.first] = std::move(read);
            }
            m_changed.notify_all();
        }
    }

    const int m_first, m_last;
    const OrderDownload::PageSource m_source;
    const RewriteList m_rewrite;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    std::deque<std::pair<int, std::optional<QByteArray>>> m_fetched;
    std::map<int, std::optional<ReplyPage::ParsedPage>> m_read;
    int m_next = 0;      // the next page to fetch
    int m_nextTaken = 0; // the next page the GUI thread takes
    std::vector<std::thread> m_fetchers;
    std::vector<std::thread> m_readers;
};

OrderDownload::OrderDownload(Prompts &ui, DataHub *hub) : m_ui(ui), m_hub(hub) {}

QString OrderDownload::fields()
{
    return QStringLiteral("seller_nick,buyer_nick,num,tid,has_buyer_message,shipping_type,payment,status,pay_time,"
                          "total_fee,post_fee,receiver_name,receiver_state,receiver_city,receiver_district,"
                          "receiver_address,receiver_zip,receiver_mobile,receiver_phone,seller_flag,orders.num_iid,"
                          "orders.oid,orders.title,orders.outer_iid,orders.outer_sku_id,orders.price,orders.num,"
                          "orders.payment,orders.total_fee,orders.status,orders.item_meal_name,"
                          "orders.sku_properties_name,orders.pic_path");
}

uweb::TopParams OrderDownload::params(const DownloadFilter &filter, const QDateTime &now)
{
    static const char *const statuses[] = {"WAIT_BUYER_PAY", "WAIT_SELLER_SEND_GOODS", "WAIT_BUYER_CONFIRM_GOODS",
                                           "TRADE_FINISHED", "TRADE_CLOSED"};
    static const char *const ratings[] = {"RATE_UNSELLER", "RATE_UNBUYER", "RATE_BUYER_UNSELLER",
                                          "RATE_UNBUYER_SELLER", "RATE_BUYER_SELLER"};
    uweb::TopParams list{{QStringLiteral("method"), QStringLiteral("taobao.trades.sold.get")},
                         {QStringLiteral("page_size"), QString::number(pageSize)},
                         {QStringLiteral("fields"), fields()}};
    const QString nick = uweb::delphiTrim(filter.buyerNick);
    if (nick.size() >= 2)
        list.append({QStringLiteral("buyer_nick"), nick});
    if (filter.status >= 0 && filter.status < 5)
        list.append({QStringLiteral("status"), QLatin1String(statuses[filter.status])});
    if (filter.rating >= 0 && filter.rating < 5)
        list.append({QStringLiteral("rate_status"), QLatin1String(ratings[filter.rating])});
    const QString start = uweb::dateTimeText(filter.start);
    const QString end = uweb::dateTimeText(filter.end);
    if (filter.start.isValid() && filter.end.isValid() && start < uweb::dateTimeText(now) && end > start) {
        list.append({QStringLiteral("start_created"), start});
        list.append({QStringLiteral("end_created"), end});
    }
    return list;
}

QString OrderDownload::incompleteText(const QList<int> &pages, const QStringList &orders)
{
    QStringList parts;
    if (!pages.isEmpty()) {
        QStringList numbers;
        for (int p : pages)
            numbers << QString::number(p);
        parts << QStringLiteral("第 ") + numbers.join(QStringLiteral("、")) + QStringLiteral(" 页未能下载或保存");
    }
    if (!orders.isEmpty()) {
        // A long list would not fit a message box; the log names every one with its reason.
        constexpr qsizetype named = 10;
        QString part = QStringLiteral("订单 ") + orders.mid(0, named).join(QStringLiteral("、"));
        if (orders.size() > named)
            part += QStringLiteral(" 等 ") + QString::number(orders.size()) + QStringLiteral(" 个订单");
        parts << part + QStringLiteral(" 未能保存（原因见下载记录）");
    }
    return QStringLiteral("订单下载未完成：") + parts.join(QStringLiteral("；")) + QStringLiteral("，请重新下载！");
}

OrderDownload::Stored OrderDownload::storePages(OrderStore &store, const QByteArray &page1, int pages,
                                                const PageSource &source, const DownloadFilter &filter)
{
    PageFeed feed(2, pages, source, store.rewrite());
    return storeFrom(store, page1, pages, feed, filter);
}

OrderDownload::Stored OrderDownload::storeFrom(OrderStore &store, const QByteArray &page1, int pages, PageFeed &feed,
                                               const DownloadFilter &filter)
{
    QList<int> incomplete, batch;
    QMap<int, QStringList> leftOut; // per page: orders left out alone
    const auto lose = [&](const QList<int> &lost) {
        for (int p : lost)
            if (!incomplete.contains(p))
                incomplete.append(p);
    };
    QElapsedTimer batchAge;
    // Pages that are read while the previous one is stored share a commit (a commit waits for
    // the disk, about as long as storing a page); the batch is committed when the next page is
    // not there within a moment, so nothing waits uncommitted on the network, and at least
    // twice a second, so a crash loses little and the log keeps moving.
    const auto commit = [&] {
        if (store.inBatch() && !store.commitBatch())
            lose(batch);
        batch.clear();
        if (hooks.repaint)
            hooks.repaint();
    };
    const auto storeOne = [&](int number, const ReplyPage::ParsedPage &page) {
        if (!store.inBatch() && store.beginBatch())
            batchAge.start();
        const OrderStore::PageResult r = store.storePage(page, filter.provinces, filter.flags);
        if (r.batchLost) {
            lose(batch);
            batch.clear();
        }
        if (r.status != OrderStore::PageResult::Stored) {
            lose({number});
            return;
        }
        if (!r.leftOut.isEmpty())
            leftOut.insert(number, r.leftOut);
        if (store.inBatch())
            batch.append(number);
    };

    store.setLogSink(hooks.log);
    storeOne(1, ReplyPage::read(ReplyPage::Kind::Trades, page1, store.rewrite()));
    for (int p = 2; p <= pages; ++p) {
        if (store.inBatch() && (batchAge.elapsed() >= 500 || !feed.readyWithin(p, 20)))
            commit();
        const std::optional<ReplyPage::ParsedPage> page = feed.take(p);
        if (page)
            storeOne(p, *page);
        else
            lose({p});
    }
    commit();
    Stored stored;
    std::sort(incomplete.begin(), incomplete.end());
    stored.incomplete = incomplete;
    // A page lost whole is named as a page; its orders are not named again.
    for (auto it = leftOut.cbegin(); it != leftOut.cend(); ++it)
        if (!incomplete.contains(it.key()))
            stored.leftOut += it.value();
    return stored;
}

OrderDownload::Result OrderDownload::run(const DownloadFilter &filter)
{
    Result result;
    if (hooks.showPaidQueue)
        hooks.showPaidQueue();
    if (hooks.clearCheckTree)
        hooks.clearCheckTree();

    const uweb::TopParams first = params(filter, clockNow());
    removeStaleFiles();
    HttpClient http(m_readTimeoutMs);
    http.setFollowRedirects(true);
    if (!uweb::download(http, uweb::topurl(first), pageFile(1))) {
        m_ui.msgok(QStringLiteral("授权过期无效，从新获取授权再试！") + QString(12, ideo), failedCaption);
        return result;
    }
    const QByteArray page1 = takeFile(pageFile(1));
    const ReplyPage::ParsedPage check = ReplyPage::read(ReplyPage::Kind::Trades, page1);
    if (!check.code.isEmpty()) {
        m_ui.msgok(replyErrorText(check.code), failedCaption);
        return result;
    }
    // A cut or spoiled page 1 says nothing about the orders: tell the seller instead of
    // ending without a word.
    if (!check.ok() || !check.totalIsNumber || check.total < 0) {
        m_ui.msgok(check.unusableText(QStringLiteral("返回数据不完整，请稍后再试！")), failedCaption);
        return result;
    }
    const int pages = int(std::min<qint64>((check.total + pageSize - 1) / pageSize, 100000));
    result.pages = pages;

    // The later pages are fetched and read while the seller answers and the refunds are
    // refreshed. Each is signed as it leaves, with the credentials taken here on their thread:
    // a long download must not outlive the timestamp window of addresses signed at its start.
    const RewriteList rewrite(uweb::getfield(QStringLiteral("sessionkey"), QStringLiteral("pagesize")));
    const uweb::TopSigner signer;
    const int timeoutMs = m_readTimeoutMs;
    PageFeed feed(2, pages,
                  [signer, first, timeoutMs](int page) -> std::optional<QByteArray> {
                      // A client per fetching thread (one client is not for two threads);
                      // the threads, and with them their clients, end with the feed.
                      thread_local std::unique_ptr<HttpClient> client;
                      if (!client) {
                          client = std::make_unique<HttpClient>(timeoutMs);
                          client->setFollowRedirects(true);
                      }
                      uweb::TopParams call = first;
                      call.append({QStringLiteral("page_no"), QString::number(page)});
                      if (!uweb::download(*client, signer.url(call), pageFile(page)))
                          return std::nullopt;
                      return takeFile(pageFile(page));
                  },
                  rewrite);

    // Asked as soon as page 1 is known good, so the storing can follow the later pages.
    if (m_ui.yesNo(QStringLiteral("下载订单前是否清除已有订单？") + QString(16, ideo), QStringLiteral("交易查询提醒")))
        sqlTransaction([] {
            sqlRun(QStringLiteral("delete from trades"));
            sqlRun(QStringLiteral("delete from tradelist"));
        });
    getrefuse(QStringLiteral("ref"), http, m_ui);

    OrderStore store(OrderStore::Mode::Paid, m_ui);
    store.setRewrite(rewrite);
    if (hooks.clearLog)
        hooks.clearLog();
    const Stored stored = storeFrom(store, page1, pages, feed, filter);
    result.incomplete = stored.incomplete;
    result.leftOut = stored.leftOut;
    result.ran = true;
    result.memo = store.memoList();

    if (m_hub)
        m_hub->MemTableEh1->setFilter(BaseFilters::ts1);
    if (result.incomplete.isEmpty() && result.leftOut.isEmpty())
        m_ui.msgok(QStringLiteral("订单已经成功下载") + QString(21, ideo), endCaption);
    else
        m_ui.msgok(incompleteText(result.incomplete, result.leftOut), endCaption);
    if (m_hub) {
        for (HubDataset *set : {m_hub->trades, m_hub->MemTableEh1, m_hub->tradelist}) {
            QString error;
            set->close();
            if (!set->open(&error))
                m_ui.plain(error);
        }
    }
    if (hooks.afterDownload)
        hooks.afterDownload(result.memo);
    return result;
}
