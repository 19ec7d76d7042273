/*
 * Builds the benchmarks' seed data on the program's connection. freshDatabase swaps in a new
 * temporary data folder and opens the database there. countOf reads one number back, and
 * makePaidOrders fills the trades, tradelist and prmoudle tables in a single transaction.
 * freshDatabase has to run first, because the other two work on whatever connection it leaves
 * open. The folder it returns must outlive every use of that database.
 */
#pragma once

// Seed databases and orders for the benchmarks.

#include "core/Paths.h"
#include "core/data/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace bench {

// A new data folder with the seed database, open as the program's connection (the previous
// one is closed); journalMode, when set, is applied to it. Exits 2 when it cannot be made.
inline std::unique_ptr<QTemporaryDir> freshDatabase(const QString &journalMode = {})
{
    // The old connection is closed before the data folder changes, so the open below works on the
    // new folder instead of staying on the old file.
    Database::close();
    // The folder is owned by the returned pointer and is removed when that pointer is destroyed,
    // so the caller keeps it for as long as the database is in use.
    auto dir = std::make_unique<QTemporaryDir>();
    Paths::setDataDir(dir->path());
    QString error;
    if (!Database::open(&error)) {
        std::fprintf(stderr, "fresh database: %s\n", qPrintable(error));
        std::exit(2);
    }
    QSqlQuery mode;
    if (!journalMode.isEmpty() && !mode.exec(QStringLiteral("pragma journal_mode=") + journalMode)) {
        std::fprintf(stderr, "fresh database: %s\n", qPrintable(mode.lastError().text()));
        std::exit(2);
    }
    return dir;
}

// The first value of a query on the program's connection; -1 without a row.
inline qint64 countOf(const QString &sql)
{
    // The query runs at once on construction. A failed statement and an empty result both give no
    // row, so both return -1.
    QSqlQuery q(sql);
    return q.next() ? q.value(0).toLongLong() : -1;
}

// N paid orders that wait for their waybill (the first queue shows them all), each with 2 or 3
// lines, and their two waybill templates, in one transaction on the program's connection. False
// when a statement fails.
inline bool makePaidOrders(int orders)
{
    // Rows are picked by index, so a given order count always gives the same data. r = i % 5 picks
    // province, city and item together; order 7, for example, gets index 2 of each.
    static const char *const provinces[] = {"浙江省", "广东省", "江苏省", "四川省", "北京"};
    static const char *const cities[] = {"杭州市", "深圳市", "南京市", "成都市", "北京市"};
    static const char *const items[] = {"加厚保温杯不锈钢大容量", "帆布托特包文艺女款", "纯棉短袖T恤宽松",
                                        "蓝牙耳机降噪运动款", "手工皂天然植物精油"};
    // Seven flag values cycled by i % 7, the first of them empty.
    static const char *const flags[] = {"", "0", "1", "2", "3", "4", "5"};
    QSqlDatabase db = QSqlDatabase::database();
    // Every insert goes into this one transaction, and each failure path below rolls it back, so
    // no partial seed is left behind.
    if (!db.transaction())
        return false;
    QSqlQuery trade(db);
    QSqlQuery line(db);
    QSqlQuery templates(db);
    const bool prepared
        = trade.prepare(QStringLiteral(
              "insert into trades (tid, num, seller_nick, buyer_nick, pay_time, total_fee, post_fee, payment, status,"
              " receiver_name, receiver_state, receiver_city, receiver_district, receiver_address, receiver_zip,"
              " receiver_mobile, receiver_phone, buyer_message, seller_memo, printmoudle, intime, demolist, seller_flag,"
              " area_id, mgcell, faq) values (?,?,?,?,?,?,?,?,'买家已付款',?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'0',0)"))
          && line.prepare(QStringLiteral("insert into tradelist (tid, num_iid, seller_nick, buyer_nick, title, price, num,"
                                         " total_fee, payment, pay_time, status, outer_iid, sku_properties_name, mgcell)"
                                         " values (?,?,?,?,?,?,?,?,?,?,'买家已付款',?,?,'0')"))
          && templates.prepare(QStringLiteral("insert into prmoudle (printmoudle, company_code, prnum, path)"
                                              " values ('圆通', 'YTO', 1, 'yto'), ('申通', 'STO', 5, 'sto')"));
    if (!prepared) {
        db.rollback();
        return false;
    }
    for (int i = 0; i < orders; ++i) {
        const int r = i % 5;
        // Tids step by a fixed amount from a fixed start: order 0 gets 3100000000000000, order 1
        // that plus 7919. Distinct orders therefore never share a tid.
        const QString tid = QString::number(3100000000000000LL + i * 7919LL);
        // Buyer names repeat every 20000 orders, so runs larger than that give some buyers several
        // orders.
        const QString buyer = QStringLiteral("买家%1号").arg(i % 20000);
        // Month, day, hour and minute each cycle on their own modulus. Days are kept to 1..28, so
        // every month gets a valid day.
        const QString payTime = QStringLiteral("2024-%1-%2 %3:%4:00")
                                    .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                                    .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                                    .arg(i % 24, 2, 10, QLatin1Char('0'))
                                    .arg(i % 60, 2, 10, QLatin1Char('0'));
        // Even orders get 2 lines and odd ones 3; the same count goes into the num column and
        // drives the line loop.
        const int lines = 2 + i % 2;
        // The third line adds 9.9, and total_fee is payment plus the 8.0 post fee. For example,
        // order 3 has 3 lines, payment 19.9 + 3 + 9.9 = 32.8 and total 40.8.
        const double payment = 19.9 + (i % 50) + 9.9 * (lines - 2);
        const QVariantList values{tid, lines, QStringLiteral("小而美商行"), buyer, payTime, payment + 8, 8.0, payment,
                                  QStringLiteral("收件人%1").arg(i + 1), QString::fromUtf8(provinces[r]),
                                  QString::fromUtf8(cities[r]), QStringLiteral("第%1区").arg(i % 13 + 1),
                                  QStringLiteral("幸福路%1号%2幢%3单元%4室，请放门口快递柜")
                                      .arg(i % 500 + 1).arg(i % 20 + 1).arg(i % 4 + 1).arg(i % 900 + 101),
                                  QStringLiteral("310000"), QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
                                  QStringLiteral("0571-8%1").arg(i % 10000000, 7, 10, QLatin1Char('0')),
                                  i % 7 == 0 ? QStringLiteral("周末也可以送货，谢谢") : QString(),
                                  i % 11 == 0 ? QStringLiteral("送小样") : QString(),
                                  i % 3 == 0 ? QStringLiteral("圆通") : QStringLiteral("申通"),
                                  QStringLiteral("2024-06-01 10:00:00"), QString::fromUtf8(items[r]),
                                  QString::fromUtf8(flags[i % 7]), QStringLiteral("3301%1").arg(i % 90 + 10)};
        // Values are bound by position. Every position is rebound for each order, so nothing
        // carries over from the previous row.
        for (int v = 0; v < values.size(); ++v)
            trade.bindValue(v, values.at(v));
        bool ok = trade.exec();
        // The loop stops at the first failing line insert, and ok carries that failure to the
        // rollback below.
        for (int l = 0; ok && l < lines; ++l) {
            // Line l has price 9.9 + 10 * l and quantity 1. num_iid and outer_iid derive only from
            // r and l, so orders with the same r share their products.
            const QVariantList lv{tid, QString::number(520000 + l + r * 10), QStringLiteral("小而美商行"), buyer,
                                  QString::fromUtf8(items[(r + l) % 5]), 9.9 + l * 10, 1, 9.9 + l * 10, 9.9 + l * 10,
                                  payTime, QStringLiteral("C%1-%2").arg(r).arg(l),
                                  QStringLiteral("颜色分类:红色;尺码:L")};
            for (int v = 0; v < lv.size(); ++v)
                line.bindValue(v, lv.at(v));
            ok = line.exec();
        }
        if (!ok) {
            db.rollback();
            return false;
        }
    }
    // The two template rows are inserted once, after all the orders, inside the same transaction.
    if (!templates.exec()) {
        db.rollback();
        return false;
    }
    // The commit's own result is returned, so a failed commit also reports false.
    return db.commit();
}

} // namespace bench
