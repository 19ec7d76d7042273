#pragma once

#include <QByteArray>
#include <QString>

// Throwaway Ed25519 keys and small runnable programs carrying a version marker, for the
// tests of the update check and the updater.
class SignedPrograms
{
public:
    SignedPrograms(); // a fresh key pair

    QByteArray publicKey() const { return m_public; }     // 32 raw bytes
    QString publicKeyText() const;                        // base64, as the settings hold it

    // A shell script that carries the version marker `version` and, when run, appends
    // `version` to "started.txt" in its working folder. Made executable.
    static void writeProgram(const QString &file, const QString &version);
    // Writes file + ".sig": the detached signature of the file's current bytes.
    void sign(const QString &file) const;
    // A signature made by another key.
    static void signWithOtherKey(const QString &file);

    // The version the program at `folder`/started.txt wrote last, or "" when none ran.
    static QString lastStarted(const QString &folder);

private:
    QByteArray m_public;
    QByteArray m_secret;
};
