#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

// The files through which the main program and the updater meet, all in the program
// folder (the folder of the installed executables).
class UpdateFiles
{
public:
    static constexpr char newProgram[] = "tmp.exe";   // the downloaded new main program
    static constexpr char updater[] = "update.exe";   // the updater program
    static constexpr char backupSuffix[] = ".bak";    // the previous main program after a swap
    static constexpr char signatureSuffix[] = ".sig"; // detached signature beside a program file

    // The installed main program: "Kestrune_" + four-digit year + ".exe".
    static QString yearlyProgramName(const QDate &today);

    // The folder of the running executable.
    static QString programFolder();

    // A public key given as text in the settings (64 hex digits or base64 of 32 bytes) as
    // the 32 raw bytes; empty when the text is neither.
    static QByteArray decodePublicKey(const QString &text);

    // The key that signs published program files, from the settings (32 raw bytes, or
    // empty when the setting holds no valid key: then nothing verifies).
    static QByteArray publicKey();

    // Whether `file` carries a valid detached Ed25519 signature (64 raw bytes in
    // file + ".sig") made with the secret key of `publicKey` (32 raw bytes). A missing or
    // unreadable file, a key of the wrong size or a wrong signature gives false.
    static bool signatureValid(const QString &file, const QByteArray &publicKey);
};
