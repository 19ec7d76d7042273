#pragma once

#include "core/Prompts.h"
#include "core/uweb/Download.h"

#include <QString>

class HttpClient;

// What the order download fetches beside the paid orders: the shop's open refund requests and
// its unpaid orders. Both read every page of the gateway's answer (page 1 into stem + ".xml",
// page p from 2 into stem + p + ".xml" in the data folder, each deleted once read) and tell
// the operator (`ui`) what failed. GUI thread only, on the program's connection.

// The message of an error reply to a download call ("错误：" + code + ...).
QString replyErrorText(const QString &code);

// Replaces the table `refuse` with the open refund requests (taobao.refunds.receive.get,
// status wait_seller_agree). The table changes only when every page was read and its rows are
// written in one transaction; a failed fetch or unreadable page ("退款申请下载失败，退款标记未更新！"),
// an error reply (replyErrorText) or a storage failure ("数据存储异常！") leaves the earlier rows
// in place. Returns whether the table was replaced.
bool getrefuse(const QString &stem, HttpClient &client = uweb::downloadHttp(), Prompts &ui = prompts());

// Stores the unpaid orders not stored yet (taobao.trades.sold.get, status WAIT_BUYER_PAY, 80
// a page), page by page, each page in one transaction (OrderStore, unpaid mode). Stops at the
// first page that cannot be fetched or read ("未付款订单下载失败，请稍后再试！"), is an error reply
// (replyErrorText) or cannot be stored ("数据存储异常！"); the pages before it stay stored.
// Orders left out for a value that cannot be stored are named in one plain box at the end.
// Returns whether every page and every order was stored.
bool getnopay(const QString &stem, HttpClient &client = uweb::downloadHttp(), Prompts &ui = prompts());
