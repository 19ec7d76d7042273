#pragma once

#include "core/settings/SecretStore.h"

#include <QTemporaryDir>

// A secret store whose key file lives in a fresh folder; installed while the object lives,
// so that no test reads or creates the user's own key file.
class TempSecretStore
{
public:
    TempSecretStore() : store(dir.filePath(QStringLiteral("config/secret.key")))
    {
        SecretStore::install(&store);
    }
    ~TempSecretStore() { SecretStore::install(nullptr); }
    QString keyFile() const { return store.keyFile(); }

    QTemporaryDir dir;
    SecretStore store;
};
