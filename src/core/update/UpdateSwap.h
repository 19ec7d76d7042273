#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// What the updater does: puts the downloaded "tmp.exe" in place of the installed yearly
// main program, keeps the previous one as ".bak" and brings it back when the swap fails,
// tells the outcome in one message box and starts the main program again.
class UpdateSwap
{
public:
    enum Outcome {
        Swapped,     // the new program carries the yearly name, the old one ".bak"
        KeptOld,     // nothing swapped (or swapped back): the previous program is in place
        NoProgram,   // there is no installed program of this year's name
    };

    static const QString caption;          // "程序升级提示"
    static const QString successText;      // each ends with nine U+3000
    static const QString restoredText;
    static const QString failedText;

    // folder: where the programs live; publicKey: 32 raw bytes that must have signed tmp.exe.
    UpdateSwap(const QString &folder, const QByteArray &publicKey);

    // The swap, the message and the restart. Returns what happened.
    Outcome run();

    // Seams for tests: the rename within the folder (replacing the target) and the start of
    // a program by absolute path with a working folder.
    std::function<bool(const QString &from, const QString &to)> renameFile;
    std::function<bool(const QString &program, const QString &workingDir)> startProgram;

private:
    Outcome swap(const QString &target, const QString &fresh);

    QString m_folder;
    QByteArray m_publicKey;
};
