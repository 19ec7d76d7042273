#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// Seals the secrets that the database holds (a shop's application secret, its session
// key, the SMS gateway password) with a key that never enters the database: 32 random
// bytes in a file readable only by the user.
//
// A sealed value is text: "enc1:" followed by the nonce and the ciphertext in unpadded
// base64url, so it survives comma text and text columns unchanged. A value without the
// marker was stored in clear by an older database; open() hands it back as it is, and
// the next write seals it.
//
// The key file is created only by seal(), never by reading, and a file that is damaged,
// a symbolic link or someone else's is never replaced. At start-up check() compares the key
// with the sealed values the database holds: when they exist and the key is missing or does
// not open them, the operator is told once, those secrets read as empty for the run, and
// the store is locked: callers then re-seal nothing on their own (isLocked()), so every
// stored value stays as it is until the operator enters a secret again, which seals it
// (with a new key file when the old one is gone).
class SecretStore
{
public:
    // Why the key cannot be used; the text names the key file and is meant for the operator.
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

    // Empty stays empty, so "no secret stored" reads the same sealed or not. Creates the
    // key file when there is none. Throws Error when the key file cannot be read or created.
    QString seal(const QString &plain) const;
    // The clear text of a stored value; a value stored in clear comes back unchanged.
    // Nothing when a sealed value does not open (no key, other key, damaged text).
    std::optional<QString> open(const QString &stored) const;
    // open(), with nothing read as empty: for callers that treat a lost secret as unset.
    QString openOrEmpty(const QString &stored) const { return open(stored).value_or(QString()); }

    static bool isSealed(const QString &stored);
    // How a secret is shown on screen: its first and last four characters with stars between,
    // only stars when it is too short to keep most of it hidden, empty when it is empty.
    static QString masked(const QString &clear);

    // The start-up check over the values the database holds (clear ones are skipped).
    // Empty when no sealed value is stored or the key opens them all; otherwise the message
    // for the operator, and the store stays locked for the run.
    QString check(const QStringList &storedValues);
    bool isLocked() const { return m_locked; }

    // The store the program uses (the user's key file unless one is installed).
    // install() does not take ownership; nullptr restores the default.
    static SecretStore &instance();
    static void install(SecretStore *store);

private:
    // Reads the key file once it exists; false when there is none. Throws Error when it
    // cannot be used.
    bool loadKey() const;

    QString m_keyFile;
    mutable QByteArray m_key;
    bool m_locked = false;
};

inline SecretStore &secrets() { return SecretStore::instance(); }
