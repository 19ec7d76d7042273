/*
 * Reads and writes a shop's SMS gateway account in table sms through sqlRun, opening the stored
 * password with the secret store on read and sealing it on write.
 */
#include "core/settings/SmsAccount.h"

#include "core/settings/SecretStore.h"
#include "core/data/SqlRun.h"
#include "core/text/Text.h"

#include <QVariant>

SmsAccount SmsAccount::read(const QString &nick)
{
    QSqlQuery q = sqlRun(QStringLiteral("select msguser, msgpwd from sms where seller_nick=? order by rowid"),
                      {nick});
    // When one nick has several rows, the order by rowid makes the oldest row the one that is
    // read.
    if (!q.next())
        return {};
    return {uweb::delphiTrim(q.value(0).toString()),
            uweb::delphiTrim(secrets().openOrEmpty(q.value(1).toString()))};
}

void SmsAccount::store(const QString &nick, const QString &user, const QString &password)
{
    const QString sealed = secrets().seal(password);
    QSqlQuery q = sqlRun(QStringLiteral("update sms set msguser=?, msgpwd=? where seller_nick=?"),
                      {user, sealed, nick});
    // An update that matched no row means the shop has none yet, so only then is a row inserted;
    // the sealed text is computed once and used by both statements.
    if (q.numRowsAffected() == 0)
        sqlRun(QStringLiteral("insert into sms (seller_nick, msguser, msgpwd) values (?, ?, ?)"),
            {nick, user, sealed});
}
