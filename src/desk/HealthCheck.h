#pragma once

#include <QSqlDatabase>
#include <QString>

#include <vector>

class Settings;

// Which parts of the order check run: the settings window's ord1..ord6.
struct HealthCheckOptions
{
    bool ord1 = false; // code 1: one buyer, several addresses
    bool ord2 = false; // code 2: one address, several buyers
    bool ord3 = false; // code 3: an open refund request
    bool ord4 = false; // code 4: the buyer also has an unpaid order
    bool ord5 = false; // merge one buyer's orders to one address
    bool ord6 = false; // code 5: the buyer has a waybill in the print log

    bool any() const { return ord1 || ord2 || ord3 || ord4 || ord5 || ord6; }
    static HealthCheckOptions fromSettings(const Settings &settings);
};

// The order health check over trades (no windows). It merges the unprinted paid orders that one
// buyer placed in one shop (seller_nick) to one address into the first stored of them, and sets
// aside with a code (faq) and a message (prlog) the orders that need a look before printing. The rules run in this order and
// each overwrites the code of the orders it takes, so the last rule that matches wins:
//
//   merge (ord5) and code 1 (ord1), buyer by buyer over the unprinted paid orders;
//   code 2 (ord2) over the orders still in the paid queue after that;
//   code 3 (ord3), code 4 (ord4), code 5 (ord6).
//
// Merged orders carry the master's tid in mgcell, on the order and on its lines; the master keeps
// "0". An order whose tid is empty is never made a master: its orders would carry "" and leave
// every queue.
//
// The run is one transaction. A statement that fails ends it: what ran before is kept (committed)
// and the SqlError goes on to the caller.
class HealthCheck
{
public:
    explicit HealthCheck(const QSqlDatabase &db = QSqlDatabase::database());

    // Throws SqlError. Does nothing when no option is on.
    void run(const HealthCheckOptions &options);

    // The messages the check writes into prlog.
    static QString text1();
    static QString text2();
    static QString text3();
    static QString text4();
    // Code 5's message from a print log row, cut to prlog's 100 characters.
    static QString text5(const QString &receiver, const QString &moudle, const QString &prnum, const QString &printtime);

    struct Paid;

private:
    std::vector<Paid> mergeAndRule1(const HealthCheckOptions &options);
    void rule2(const std::vector<Paid> &paid);
    void rule5();

    QSqlDatabase m_db;
};
