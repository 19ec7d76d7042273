#pragma once

#include <QString>
#include <QStringList>

class SecretStore;

// Every secret the database holds as stored (sealed or from an older version in clear): the
// shops' application secrets and session keys and the SMS passwords. Throws SqlError.
QStringList storedSecrets();

// The start-up check of the secret store against those values (SecretStore::check): empty
// when all is well, else the message for the operator; the store is then locked for the run.
// Run it before the settings load, so that nothing is re-sealed on the way.
QString checkStoredSecrets(SecretStore &store);
