#pragma once

#include "support/SampleOrders.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// A hand-made paid order for the reading and storing tests.

// An order line priced 19.90 with a variant.
SampleLine fixtureLine(const QString &oid, const QString &title, const QString &status);

// An order of 示例小店 to 西湖区, 杭州市, 浙江省 (blanks in the buyer's nick and the address),
// express, flag "2", paid 50 minutes before `now`, with three lines: a title with markup
// characters, a two-character title closed by the marketplace and a title that holds status
// codes. Line ids are the last 8 digits of the tid followed by 01, 02, 03.
SampleTrade fixtureTrade(const QString &tid, const QDateTime &now);

// The trade and line fields the order download asks for, in its order.
QStringList downloadFieldList();
