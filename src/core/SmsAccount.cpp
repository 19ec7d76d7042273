/*
 * Reads and stores a seller's SMS gateway user and password in the sms table, sealing the password
 * through the secret store before writing and opening it when reading. Every query runs on the
 * default connection and a failed one throws Settings::Error with the driver's message.
 */
#include "core/SmsAccount.h"

#include "core/SecretStore.h"
#include "core/Settings.h"
#include "core/uweb/Text.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
QSqlQuery run(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(QSqlDatabase::database());
    q.prepare(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw Settings::Error(q.lastError().text().toStdString());
    return q;
}
} // namespace

SmsAccount SmsAccount::read(const QString &nick)
{
    QSqlQuery q = run(QStringLiteral("select msguser, msgpwd from sms where seller_nick=? order by rowid"),
                      {nick});
    // No row for the nick gives an empty account; with several rows the oldest by rowid is used.
    if (!q.next())
        return {};
    // Both values are trimmed with uweb::delphiTrim before they are returned.
    return {uweb::delphiTrim(q.value(0).toString()),
            uweb::delphiTrim(secrets().openOrEmpty(q.value(1).toString()))};
}

void SmsAccount::store(const QString &nick, const QString &user, const QString &password)
{
    const QString sealed = secrets().seal(password);
    QSqlQuery q = run(QStringLiteral("update sms set msguser=?, msgpwd=? where seller_nick=?"),
                      {user, sealed, nick});
    // No updated row means the nick had none, so one is inserted with the same sealed password.
    if (q.numRowsAffected() == 0)
        run(QStringLiteral("insert into sms (seller_nick, msguser, msgpwd) values (?, ?, ?)"),
            {nick, user, sealed});
}
