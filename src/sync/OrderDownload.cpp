#include "sync/OrderDownload.h"

#include "core/Clock.h"
#include "core/Paths.h"
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/net/HttpClient.h"
#include "core/uweb/Download.h"
#include "core/uweb/Text.h"
#include "desk/BaseFilters.h"
#include "sync/OrderStore.h"
#include "sync/RefundsAndUnpaid.h"
#include "sync/ReplyPage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <condition_variable>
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

// Pages 2..N: fetched in page order on one thread with its own client, each read on a second
// thread as soon as it is on disk, and handed to the GUI thread in page order. The threads
// touch nothing but their client, the working files and the rewrite list (thread-safe).
class PageFeed
{
public:
    struct Page
    {
        int number = 0;
        QString url; // signed on the GUI thread
        QString file;
    };

    PageFeed(std::vector<Page> pages, int readTimeoutMs, const RewriteList &rewrite)
        : m_pages(std::move(pages)), m_timeoutMs(readTimeoutMs), m_rewrite(rewrite)
    {
        if (m_pages.empty())
            return;
        m_fetcher = std::thread([this] { fetchLoop(); });
        m_reader = std::thread([this] { readLoop(); });
    }

    ~PageFeed()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_fetcher.joinable())
            m_fetcher.join();
        if (m_reader.joinable())
            m_reader.join();
    }
    PageFeed(const PageFeed &) = delete;
    PageFeed &operator=(const PageFeed &) = delete;

    // Waits (without an event loop) for the next page in order; nullopt when it could not
    // be fetched.
    std::optional<ReplyPage::ParsedPage> take(int number)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_read.count(number) > 0; });
        auto page = std::move(m_read[number]);
        m_read.erase(number);
        return page;
    }

private:
    void fetchLoop()
    {
        HttpClient client(m_timeoutMs);
        client.setFollowRedirects(true);
        for (const Page &page : m_pages) {
            {
                const std::lock_guard lock(m_mutex);
                if (m_stop)
                    return;
            }
            const bool ok = uweb::download(client, page.url, page.file);
            {
                const std::lock_guard lock(m_mutex);
                m_fetched[page.number] = ok;
            }
            m_changed.notify_all();
        }
    }

    void readLoop()
    {
        for (const Page &page : m_pages) {
            bool ok = false;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || m_fetched.count(page.number) > 0; });
                if (m_stop)
                    return;
                ok = m_fetched[page.number];
            }
            std::optional<ReplyPage::ParsedPage> read;
            if (ok)
                read = ReplyPage::read(ReplyPage::Kind::Trades, takeFile(page.file), m_rewrite);
            {
                const std::lock_guard lock(m_mutex);
                m_read[page.number] = std::move(read);
            }
            m_changed.notify_all();
        }
    }

    const std::vector<Page> m_pages;
    const int m_timeoutMs;
    const RewriteList m_rewrite;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    std::map<int, bool> m_fetched;
    std::map<int, std::optional<ReplyPage::ParsedPage>> m_read;
    std::thread m_fetcher;
    std::thread m_reader;
};

} // namespace

OrderDownload::OrderDownload(Prompts &ui, DataHub *hub) : m_ui(ui), m_hub(hub) {}

uweb::TopParams OrderDownload::params(const DownloadFilter &filter, const QDateTime &now)
{
    static const char *const statuses[] = {"WAIT_BUYER_PAY", "WAIT_SELLER_SEND_GOODS", "WAIT_BUYER_CONFIRM_GOODS",
                                           "TRADE_FINISHED", "TRADE_CLOSED"};
    static const char *const ratings[] = {"RATE_UNSELLER", "RATE_UNBUYER", "RATE_BUYER_UNSELLER",
                                          "RATE_UNBUYER_SELLER", "RATE_BUYER_SELLER"};
    uweb::TopParams list{
        {QStringLiteral("method"), QStringLiteral("taobao.trades.sold.get")},
        {QStringLiteral("page_size"), QString::number(pageSize)},
        {QStringLiteral("fields"),
         QStringLiteral("seller_nick,buyer_nick,num,tid,has_buyer_message,shipping_type,payment,status,pay_time,"
                        "total_fee,post_fee,receiver_name,receiver_state,receiver_city,receiver_district,"
                        "receiver_address,receiver_zip,receiver_mobile,receiver_phone,seller_flag,orders.num_iid,"
                        "orders.oid,orders.title,orders.outer_iid,orders.outer_sku_id,orders.price,orders.num,"
                        "orders.payment,orders.total_fee,orders.status,orders.item_meal_name,"
                        "orders.sku_properties_name,orders.pic_path")}};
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

QString OrderDownload::incompleteText(const QList<int> &pages)
{
    QStringList numbers;
    for (int p : pages)
        numbers << QString::number(p);
    return QStringLiteral("订单下载未完成：第 ") + numbers.join(QStringLiteral("、"))
           + QStringLiteral(" 页未能下载或保存，请重新下载！");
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
        m_ui.msgok(QStringLiteral("返回数据不完整，请稍后再试！"), failedCaption);
        return result;
    }
    const int pages = int(std::min<qint64>((check.total + pageSize - 1) / pageSize, 100000));
    result.pages = pages;

    // Asked as soon as page 1 is known good, so the storing can follow the later pages.
    if (m_ui.yesNo(QStringLiteral("下载订单前是否清除已有订单？") + QString(16, ideo), QStringLiteral("交易查询提醒")))
        sqlTransaction([] {
            sqlRun(QStringLiteral("delete from trades"));
            sqlRun(QStringLiteral("delete from tradelist"));
        });
    getrefuse(QStringLiteral("ref"), http, m_ui);

    OrderStore store(OrderStore::Mode::Paid, m_ui);
    std::vector<PageFeed::Page> later;
    for (int p = 2; p <= pages; ++p) {
        uweb::TopParams call = first;
        call.append({QStringLiteral("page_no"), QString::number(p)});
        later.push_back({p, uweb::topurl(call), pageFile(p)});
    }
    PageFeed feed(std::move(later), m_readTimeoutMs, store.rewrite());

    if (hooks.clearLog)
        hooks.clearLog();
    store.setLogSink(hooks.log);
    const auto storeOne = [&](int number, const ReplyPage::ParsedPage &page) {
        if (!store.storePage(page, filter.provinces, filter.flags).complete())
            result.incomplete.append(number);
        if (hooks.repaint)
            hooks.repaint();
    };
    storeOne(1, ReplyPage::read(ReplyPage::Kind::Trades, page1, store.rewrite()));
    for (int p = 2; p <= pages; ++p) {
        const std::optional<ReplyPage::ParsedPage> page = feed.take(p);
        if (page)
            storeOne(p, *page);
        else
            result.incomplete.append(p);
    }
    result.ran = true;
    result.memo = store.memoList();

    if (m_hub)
        m_hub->MemTableEh1->setFilter(BaseFilters::ts1);
    if (result.incomplete.isEmpty())
        m_ui.msgok(QStringLiteral("订单已经成功下载") + QString(21, ideo), endCaption);
    else
        m_ui.msgok(incompleteText(result.incomplete), endCaption);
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
