/*
 * Reads and writes the current shop's row in the sms table and queries the gateway balance. load
 * and save both key on Settings::currentNick. save seals a typed password, cuts both templates,
 * then in one sqlTransaction seals old clear passwords and inserts or updates the row. balance
 * trims the credentials, checks the gateway reply in stages and shows exactly one message for it.
 */
#include "detail/SmsSettings.h"

#include "core/Prompts.h"
#include "core/data/SqlRun.h"
#include "core/settings/SecretStore.h"
#include "core/settings/Settings.h"
#include "core/text/Reply.h"
#include "core/uweb/Sms.h"
#include "core/text/Text.h"

#include <QList>
#include <QVariant>

#include <utility>

namespace {
const QString saveCaption = QStringLiteral("短信模板");
const QString balanceCaption = QStringLiteral("余额查询");
} // namespace

SmsSettings::SmsSettings(Settings &settings, Prompts &prompts) : m_settings(settings), m_prompts(prompts) {}

SmsSettings::Account SmsSettings::load() const
{
    const QString nick = m_settings.currentNick();
    // With no current shop nothing is read, and every field of the account is empty.
    if (nick.isEmpty())
        return {};
    QSqlQuery q = sqlRun(
        QStringLiteral("select msguser, msgpwd, msgalert, sms4 from sms where seller_nick=? order by rowid limit 1"),
        {nick});
    if (!q.next())
        return {};
    // The stored password is opened here; per Account it is empty when it cannot be opened this
    // run.
    return {q.value(0).toString(), secrets().openOrEmpty(q.value(1).toString()), q.value(2).toString(),
            q.value(3).toString()};
}

bool SmsSettings::save(const QString &user, const std::optional<QString> &typedPassword, const QString &msgalert,
                       const QString &sms4)
{
    const QString nick = m_settings.currentNick();
    if (nick.isEmpty()) {
        m_prompts.msgok(QStringLiteral("请先添加并选择店铺，再保存短信帐号。"), saveCaption);
        return false;
    }
    // Sealed before anything is written: a key file that cannot be used stops the whole save.
    const std::optional<QString> sealed =
        typedPassword ? std::optional<QString>(secrets().seal(*typedPassword)) : std::nullopt;
    const QString alert = cutTemplate(msgalert);
    const QString logistics = cutTemplate(sms4);

    sqlTransaction([&] {
        // All rows for the nick are read first, so the rewrites below do not disturb the loop over
        // the query.
        QSqlQuery rows = sqlRun(QStringLiteral("select rowid, msgpwd from sms where seller_nick=?"), {nick});
        QList<std::pair<QVariant, QString>> stored;
        while (rows.next())
            stored.append({rows.value(0), rows.value(1).toString()});
        // A password an older version kept in clear is sealed now, unless the key is in doubt
        // this run: then nothing is sealed behind the operator's back.
        if (!sealed && !secrets().isLocked())
            for (const auto &[rowid, password] : stored)
                if (!password.isEmpty() && !SecretStore::isSealed(password))
                    sqlRun(QStringLiteral("update sms set msgpwd=? where rowid=?"), {secrets().seal(password), rowid});
        // A shop with no row gets one; without a typed password its msgpwd is stored empty.
        if (stored.isEmpty())
            sqlRun(QStringLiteral("insert into sms (seller_nick, msguser, msgpwd, msgalert, sms4) values (?, ?, ?, ?, ?)"),
                   {nick, user, sealed.value_or(QString()), alert, logistics});
        else if (sealed)
            sqlRun(QStringLiteral("update sms set seller_nick=?, msguser=?, msgpwd=?, msgalert=?, sms4=?"
                                  " where seller_nick=?"),
                   {nick, user, *sealed, alert, logistics, nick});
        else
            sqlRun(QStringLiteral("update sms set seller_nick=?, msguser=?, msgalert=?, sms4=? where seller_nick=?"),
                   {nick, user, alert, logistics, nick});
    });
    m_prompts.msgok(QStringLiteral("短信模板已经修改成功！"), saveCaption);
    return true;
}

QString SmsSettings::balance(const QString &user, const QString &password)
{
    const QString reply = uweb::smsbalance(uweb::delphiTrim(user), uweb::delphiTrim(password));
    // A reply shorter than two characters counts as no answer at all.
    if (reply.size() < 2) {
        m_prompts.msgok(QStringLiteral("系统无法完成操作，请确保SMS 帐号完整！"), balanceCaption);
        return {};
    }
    if (const QString problem = uweb::replyProblem(QStringView(reply)); !problem.isEmpty()) {
        m_prompts.msgok(uweb::replyRefusal(problem), balanceCaption);
        return {};
    }
    const QString left = uweb::getxml(QStringLiteral("sms"), reply);
    // No sms element means no balance; the response element is turned into the error text instead.
    if (left.isEmpty()) {
        m_prompts.msgok(QStringLiteral("当前操作状态返回: ")
                            + uweb::smserr(uweb::getxml(QStringLiteral("response"), reply)),
                        balanceCaption);
        return {};
    }
    const QString text = QStringLiteral("到目前为止，您的SMS 帐户余额为 ") + left + QStringLiteral(" 条！");
    m_prompts.msgok(text, balanceCaption);
    return text;
}

QString SmsSettings::cutTemplate(const QString &text)
{
    // Sizes count UTF-16 units, so a character outside the basic plane counts as two.
    if (text.size() <= templateLimit)
        return text;
    // With templateLimit 130, if unit 129 is a high surrogate, its pair would be split at 130, so
    // the cut falls at 129 and 129 units remain.
    const int end = text.at(templateLimit - 1).isHighSurrogate() ? templateLimit - 1 : templateLimit;
    return text.left(end);
}
