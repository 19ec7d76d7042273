#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

// Seals the secrets that the database holds (a shop's application secret, its session
// key, the SMS gateway password) with a key that never enters the database: 32 random
// bytes in a file readable only by the user, created on first use.
//
// A sealed value is text: "enc1:" followed by the nonce and the ciphertext in unpadded
// base64url, so it survives comma text and text columns unchanged. A value without the
// marker was stored in clear by an older database; open() hands it back as it is, and
// the next write seals it.
class SecretStore
{
public:
    class Error : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit SecretStore(const QString &keyFile);
    ~SecretStore();
    SecretStore(const SecretStore &) = delete;
    SecretStore &operator=(const SecretStore &) = delete;

    // The key file of the user: <user config location>/vantorel/secret.key.
    static QString defaultKeyFile();
    QString keyFile() const { return m_keyFile; }

    // Empty stays empty, so "no secret stored" reads the same sealed or not.
    // Throws Error when the key file cannot be read or created.
    QString seal(const QString &plain) const;
    // The clear text of a stored value; a value stored in clear comes back unchanged.
    // Nothing when a sealed value does not open (other key, damaged text).
    std::optional<QString> open(const QString &stored) const;
    // open(), with nothing read as empty: for callers that treat a lost secret as unset.
    QString openOrEmpty(const QString &stored) const { return open(stored).value_or(QString()); }

    static bool isSealed(const QString &stored);

    // The store the program uses (the user's key file unless one is installed).
    // install() does not take ownership; nullptr restores the default.
    static SecretStore &instance();
    static void install(SecretStore *store);

private:
    const QByteArray &key() const; // loads or creates the key file on first use

    QString m_keyFile;
    mutable QByteArray m_key;
};

inline SecretStore &secrets() { return SecretStore::instance(); }
