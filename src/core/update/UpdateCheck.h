#pragma once

// src/core/update holds the update check, the files of the update road, the updater's swap and the
// version marker read back from program files.

#include <QString>

#include <functional>

// The menu command "检查升级(&Update)": compares the installed yearly main program with the
// newest version the maker's update server publishes and, when the user agrees, downloads
// the new program (and the updater when it is missing), checks their signatures, starts
// the updater and ends the program. Every message goes through prompts().
class UpdateCheck
{
public:
    static const QString caption; // "检查程序更新"

    // folder: the program folder, where the yearly program, tmp.exe and update.exe live.
    explicit UpdateCheck(const QString &folder);

    // The whole command. True when the updater was started (the program is then ending).
    bool run();

    // Start of the updater by absolute path with a working folder, and the end of this
    // program; replaced by the main window (a normal close) and by tests.
    std::function<bool(const QString &program, const QString &workingDir)> startProgram;
    std::function<void()> quitApplication;

private:
    bool fetchSigned(const QString &url, const QString &file) const;
    bool failed(bool downloading) const;

    QString m_folder;
};

namespace uweb {
// The update root in force, ending in "/": the primary root until a probe found it
// silent, then the fallback root for the rest of the run.
QString serverurl();
void useFallbackServer();
void resetServerurl(); // back to the primary root (tests)
} // namespace uweb
