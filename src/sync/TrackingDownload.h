#pragma once

#include "core/uweb/Top.h"

#include <QDateTime>
#include <QList>
#include <QString>

class DataHub;
class HttpClient;
class Prompts;

// What the tracking window's download panel holds.
struct TrackingFilter
{
    QString buyerNick;    // edit buyer_nick, as typed
    QString receiverName; // edit re_name, as typed
    QDateTime start, end; // pickers start_created, end_created
};

// Downloads the seller's logistics orders (taobao.logistics.orders.detail.get) into `orders`:
// "搜索订单" of the tracking window. No widgets; the window hands in its filter and starts the
// trace poll when run() says so.
//
//   TrackingDownload download(uweb::downloadHttp(), prompts(), DataHub::instance(), Paths::dataDir());
//   if (download.run(filter).trace) poll.start();
//
// Pages are fetched first, each into a working file of the folder ("order.xml", then
// "order2.xml", ...), and stored afterwards, one transaction per page. A page that could not
// be fetched, was not a whole page or could not be stored in full is named to the operator,
// and the closing question then claims no success. Every value reaches SQL bound.
class TrackingDownload
{
public:
    static constexpr int pageSize = 50;

    TrackingDownload(HttpClient &http, Prompts &prompts, DataHub *hub, const QString &folder);

    // The request of one page: method, page_size, fields, buyer_nick and receiver_name when
    // the trimmed edit is longer than one GBK byte, start_created, end_created, and page_no
    // from page 2 on.
    static uweb::TopParams params(const TrackingFilter &filter, int page = 1);

    // The working file of a page: stem + ".xml" for page 1, stem + page + ".xml" after it.
    QString pageFile(const QString &stem, int page) const;

    struct Result
    {
        bool fetched = false;   // page 1 came as a page and the questions were asked
        int stored = 0;         // rows written to `orders`
        QList<int> missingPages; // pages not fetched or not stored in full, ascending
        bool trace = false;     // Yes to the last question: start the trace poll
    };
    // The whole download with both questions; every failure is shown as it happens.
    Result run(const TrackingFilter &filter);

    struct SaveResult
    {
        int stored = 0;
        QList<int> missingPages; // no file, error reply, unreadable reply, write error
    };
    // Stores pages 1..pages of the stem's files, deleting each once read. skip "true": an
    // order whose tid is already stored is left out; empty: every record is stored. Records
    // without a receiver name are never stored. Reopens the hub's `orders` at the end.
    SaveResult savelz(const QString &stem, const QString &skip, int pages);

private:
    void removeStaleFiles() const;

    HttpClient &m_http;
    Prompts &m_prompts;
    DataHub *m_hub;
    QString m_folder;
};
