#pragma once

#include <QLoggingCategory>
#include <QString>

class HttpError;

// What the operator reads of a call that found no way through: a short Chinese reason by the
// client's failure kind (连接超时, 连接被断开, 服务器错误 ...). The client's own words, with
// the address, are for the log only (logFailure).
QString failureReason(const HttpError &e);

// Writes the client's words of a failure to the log, in the caller's category, after `what`
// (the operation, an order). They name scheme, host and path at most: a request's query, which
// carries the session key, never reaches them.
void logFailure(const QLoggingCategory &category, const QString &what, const HttpError &e);
