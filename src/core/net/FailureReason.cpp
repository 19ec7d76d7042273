/*
 * Turns a failed HTTP call into a short Chinese text for the operator, chosen by the error's kind,
 * and writes the client's full message to a log category the caller names.
 */
#include "core/net/FailureReason.h"

#include "core/net/HttpClient.h"

QString failureReason(const HttpError &e)
{
    switch (e.kind()) {
    case HttpError::Timeout:
        return QStringLiteral("连接超时");
    case HttpError::Transfer:
        return QStringLiteral("连接被断开");
    case HttpError::Status:
        return QStringLiteral("服务器错误");
    case HttpError::Connect:
        return QStringLiteral("无法连接服务器");
    case HttpError::Refused:
        return QStringLiteral("服务器地址不可用");
    case HttpError::Sink:
        return QStringLiteral("回复无法保存");
    case HttpError::TooLarge:
        return QStringLiteral("返回数据过大");
    case HttpError::Cancelled:
        return QStringLiteral("已取消");
    case HttpError::Busy:
        return QStringLiteral("另一请求尚未完成");
    }
    // Reached only by a kind outside the listed ones, which gets a general network-error text.
    return QStringLiteral("网络错误");
}

void logFailure(const QLoggingCategory &category, const QString &what, const HttpError &e)
{
    // noquote keeps QDebug from wrapping the QString parts in quotes.
    qCWarning(category).noquote() << what << e.message();
}
