/*
 * Collects every stored secret value from the database and passes them to a SecretStore for its
 * start-up check. For each shop these are the application secret and the top_session entry of its
 * comma-separated settings text, and each SMS row adds its password.
 */
#include "core/settings/SecretCheck.h"

#include "core/data/SqlRun.h"
#include "core/settings/SecretStore.h"
#include "core/text/CommaText.h"

#include <QVariant>

QStringList storedSecrets()
{
    QStringList values;
    QSqlQuery q = sqlRun(QStringLiteral("select app_sercet, sys_ini from sellerini"));
    while (q.next()) {
        values << q.value(0).toString()
               << uweb::commaValue(uweb::commaSplit(q.value(1).toString()), QStringLiteral("top_session"));
    }
    q = sqlRun(QStringLiteral("select msgpwd from sms"));
    while (q.next())
        values << q.value(0).toString();
    // Removes empty values, which come from settings that were never filled in, so that they never
    // reach the check.
    values.removeAll(QString());
    return values;
}

QString checkStoredSecrets(SecretStore &store) { return store.check(storedSecrets()); }
