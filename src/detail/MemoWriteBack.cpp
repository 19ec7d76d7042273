#include "detail/MemoWriteBack.h"

#include "core/Prompts.h"
#include "core/data/SqlRun.h"
#include "core/net/FailureReason.h"
#include "core/net/HttpClient.h"
#include "core/settings/Settings.h"
#include "core/text/Reply.h"
#include "core/text/Text.h"
#include "core/uweb/Top.h"
#include "detail/DetailLog.h"

#include <QSqlQuery>

#include <exception>

namespace {
const QString memoCaption = QStringLiteral("备注修改");

QString param(const char *name) { return QString::fromLatin1(name); }
} // namespace

MemoWriteBack::MemoWriteBack(Settings *settings) : MemoWriteBack(settings, hubHttp(), prompts()) {}

MemoWriteBack::MemoWriteBack(Settings *settings, HttpClient &http, Prompts &prompts, const QSqlDatabase &db)
    : m_settings(settings), m_http(http), m_prompts(prompts), m_db(db)
{
}

QString MemoWriteBack::hintFor(const QString &memo)
{
    return memo.isEmpty() ? QStringLiteral("没有备注内容！") : memo;
}

MemoWriteBack::Outcome MemoWriteBack::write(qint64 rowId, const QString &tid, const QString &editorText,
                                            const QString &flag, const std::function<void()> &done)
{
    const QString memo = uweb::delphiTrim(editorText);
    if (memo.isEmpty() && flag.isEmpty()) {
        m_prompts.msgok(QStringLiteral("备注没有内容，无需修改添加备注！"), memoCaption);
        return Outcome::NoContent;
    }

    // What the order holds now decides whether the marketplace needs a memo before a flag.
    QString storedFlag, storedMemo;
    try {
        QSqlQuery q = sqlRun(QStringLiteral("select seller_flag, seller_memo from trades where id=?"), {rowId}, m_db);
        if (q.next()) {
            storedFlag = q.value(0).toString();
            storedMemo = q.value(1).toString();
        }
    } catch (const std::exception &) {
        m_prompts.msgok(QStringLiteral("网络异常，请稍后再试！"), memoCaption);
        return Outcome::Failed;
    }

    if (m_settings)
        m_settings->loadGatewayKeys();

    uweb::TopParams base{{param("tid"), tid}};
    if (!flag.isEmpty())
        base.append({param("flag"), flag});

    // A flag alone cannot be set on an order without a memo: a placeholder memo goes first.
    const bool noFlagYet = storedFlag.isEmpty() || storedFlag == QLatin1String("0");
    if (noFlagYet && storedMemo.isEmpty() && memo.isEmpty()) {
        uweb::TopParams add{{param("method"), QStringLiteral("taobao.trade.memo.add")}};
        add += base;
        add.append({param("memo"), QStringLiteral("ok")});
        try {
            m_http.fetchFresh(uweb::topurl(add)); // only its arrival matters, not its answer
        } catch (const HttpError &e) {
            // The reason by kind; the client's words, with the address, only in the log.
            logFailure(lcDetail(), QStringLiteral("order %1: memo add:").arg(tid), e);
            m_prompts.msgok(QStringLiteral("添加备注内容失败（") + failureReason(e) + QStringLiteral("）"), memoCaption);
            return Outcome::Failed;
        }
    }

    uweb::TopParams update{{param("method"), QStringLiteral("taobao.trade.memo.update")}};
    update += base;
    if (!memo.isEmpty()) {
        update.append({param("memo"), memo});
    } else {
        update.append({param("memo"), QStringLiteral("345")});
        update.append({param("reset"), QStringLiteral("true")});
    }
    QByteArray body;
    try {
        // The reply is read in memory; no working file is needed to carry it.
        body = m_http.fetchFresh(uweb::topurl(update));
    } catch (const HttpError &e) {
        logFailure(lcDetail(), QStringLiteral("order %1: memo update:").arg(tid), e);
        m_prompts.msgok(QStringLiteral("添加备注内容失败！"), memoCaption);
        return Outcome::Failed;
    }

    try {
        const QString reply = QString::fromUtf8(body);
        if (tid.isEmpty() || uweb::getxml(param("tid"), reply) != tid) {
            const QString msg = uweb::getxml(param("msg"), reply);
            // A reply naming neither the order nor an error (cut short) must not leave an empty box.
            m_prompts.msgok(msg.isEmpty() ? QStringLiteral("添加备注内容失败！") : msg, memoCaption);
            return Outcome::Failed;
        }
        sqlRun(QStringLiteral("update trades set seller_flag=?, seller_memo=? where id=?"), {flag, memo, rowId}, m_db);
    } catch (const std::exception &) {
        m_prompts.msgok(QStringLiteral("网络异常，请稍后再试！"), memoCaption);
        return Outcome::Failed;
    }
    m_flag = flag;
    m_memo = memo;
    if (done)
        done();
    m_prompts.msgok(QStringLiteral("备注内容已经添加修改成功！"), QStringLiteral("备注修改成功"));
    return Outcome::Done;
}
