#pragma once

#include "core/Prompts.h"
#include "core/uweb/Top.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DataHub;
class OrderStore;

// What the download window's filters ask the gateway for.
struct DownloadFilter
{
    QDateTime start, end;
    int status = 1;     // 0 等待买家付款 … 4 交易关闭, 5 全部 (no status sent)
    int rating = -1;    // 0 卖家未评 … 4 双方已评, -1 none chosen (no rate_status sent)
    QString buyerNick;  // sent when it has 2 or more characters after trimming
    QString provinces;  // "浙江省-上海-": only orders to these provinces are stored; empty: all
    QString flags;      // "0-2-": only orders with these seller flags are stored; empty: all
};

// The order download: the shop's orders of the filter's window, 50 a page, stored into
// `trades` and `tradelist`. No widgets; run on the GUI thread.
//
// Page 1 is fetched and checked first; the seller is asked at once whether the stored orders
// are to be cleared, the refund requests are refreshed, and then pages 2..N are fetched on a
// thread of their own and read on another while the GUI thread stores each page in page order
// as soon as it is read, never more than pagesAhead pages ahead of the storing. Only the GUI
// thread touches the database, the prompts, the settings and the signing credentials; the
// fetching threads sign each page with a copy of them taken before they start, at the moment
// the page leaves. While the GUI thread waits for a page or a call its windows are served
// (CallWait).
//
// Nothing ends silently: a page that could not be fetched, read or stored, and an order the
// database refused alone (the rest of its page is stored), are named in the end message
// instead of the success text, and a new download stores what is missing (an order is never
// stored twice). Errors no step handles (the database failing outside a
// page) are thrown for the caller's error box; the threads are stopped first.
class OrderDownload
{
public:
    struct Hooks
    {
        std::function<void()> showPaidQueue;  // the main window's paid queue (Label2Click)
        std::function<void()> clearCheckTree; // the main window's check tree Tin
        std::function<void()> clearLog;       // Memo1 and Memo2 are emptied
        std::function<void(const QString &)> log; // a progress line for Memo1
        std::function<void()> repaint;            // after each page: show the log now
        // The memo sync hand-over, with the memo list; also after an incomplete download.
        std::function<void(const QStringList &memo)> afterDownload;
    };

    struct Result
    {
        bool ran = false;         // page 1 was good and the pages were stored
        int pages = 0;            // pages the gateway announced
        QList<int> incomplete;    // pages not fetched, read or stored
        QStringList leftOut;      // orders of stored pages left out alone (tids)
        QStringList memo;         // the memo list
    };

    // What the storing left undone.
    struct Stored
    {
        QList<int> incomplete; // pages not fetched, read or stored
        QStringList leftOut;   // orders left out alone on the other pages
    };

    explicit OrderDownload(Prompts &ui = prompts(), DataHub *hub = nullptr);

    Hooks hooks;
    // Longest wait for data of a page (as the program's downloads: 30 s).
    void setReadTimeout(int ms) { m_readTimeoutMs = ms; }
    int readTimeout() const { return m_readTimeoutMs; }

    // The gateway parameters of page 1 for the filter at `now`.
    static uweb::TopParams params(const DownloadFilter &filter, const QDateTime &now);
    // The trade and line fields a download asks for.
    static QString fields();
    static constexpr int pageSize = 50;
    // Pages fetched ahead of the one being stored, at most: the rest wait to be fetched.
    static constexpr int pagesAhead = 8;
    // The end message of an incomplete download: the pages, and the orders (at most ten
    // named, with their count beyond that).
    static QString incompleteText(const QList<int> &pages, const QStringList &orders = {});

    Result run(const DownloadFilter &filter);

    // The body of page p (2..N), called on two worker threads at once, pages in rising order;
    // nullopt when the page could not be fetched.
    using PageSource = std::function<std::optional<QByteArray>(int page)>;
    // The storing part of run(): page 1 (its body, already checked) and pages 2..`pages` from
    // `source`, read ahead on worker threads and stored on this thread in page order. Returns
    // what was not stored.
    Stored storePages(OrderStore &store, const QByteArray &page1, int pages, const PageSource &source,
                          const DownloadFilter &filter);

private:
    class PageFeed;
    Stored storeFrom(OrderStore &store, const QByteArray &page1, int pages, PageFeed &feed,
                         const DownloadFilter &filter);

    Prompts &m_ui;
    DataHub *m_hub;
    int m_readTimeoutMs = 30000;
};
