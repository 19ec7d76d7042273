/*
 * Carries out the update command as one straight run: read the installed program's version marker,
 * probe the primary root and switch to the fallback if it is silent, read the published version,
 * ask the user, download signed files into the program folder and start the updater. Failures end
 * in failed(), which removes a partial new program and shows one message. A refusal by the user
 * returns false with no message. startProgram and quitApplication are replaceable members, and
 * quitApplication runs only after the updater has started.
 */
#include "core/update/UpdateCheck.h"

#include "core/Clock.h"
#include "core/net/Endpoints.h"
#include "core/update/FileVersion.h"
#include "core/net/HttpClient.h"
#include "core/Prompts.h"
#include "core/update/UpdateFiles.h"
#include "core/uweb/Download.h"
#include "core/text/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <atomic>

namespace {
// Process-wide and atomic, so serverurl() read on another thread sees the switch.
std::atomic<bool> fallbackInForce{false};

// Any failure after the version was read ends the command with one message.
struct UpdateFailed
{
};

const QString upToDateText = QStringLiteral("已经是最新版，无需升级！");
const QString newVersionQuestion = QStringLiteral("检查到有新版本，是否更新？");
const QString unsuitableQuestion = QStringLiteral("新版本不适用当前系统升级，如升级后无法正常使用请联系我们");
const QString downloadedText = QStringLiteral("程序下载完成！");
const QString failedText = QStringLiteral("升级异常，请稍后再试？") + QChar(0x3000);

void removeWithSignature(const QString &file)
{
    // A missing file only makes remove return false, which is ignored, so this may run when
    // nothing was downloaded.
    QFile::remove(file);
    QFile::remove(file + QLatin1String(UpdateFiles::signatureSuffix));
}
} // namespace

namespace uweb {
QString serverurl()
{
    return fallbackInForce ? Endpoints::makerFallbackRoot() : Endpoints::makerPrimaryRoot();
}
void useFallbackServer() { fallbackInForce = true; }
void resetServerurl() { fallbackInForce = false; }
} // namespace uweb

const QString UpdateCheck::caption = QStringLiteral("检查程序更新");

UpdateCheck::UpdateCheck(const QString &folder)
    : startProgram([](const QString &program, const QString &dir) {
        // Detached, with no arguments and the program folder as working folder, so the updater
        // outlives this process.
        return QProcess::startDetached(program, {}, dir);
    })
    , quitApplication([] { QCoreApplication::quit(); })
    , m_folder(QDir(folder).absolutePath())
{
}

// Downloads `url` and its detached signature; keeps the file only when the signature
// verifies against the key in the settings.
bool UpdateCheck::fetchSigned(const QString &url, const QString &file) const
{
    const QString sig = file + QLatin1String(UpdateFiles::signatureSuffix);
    // Short-circuit order: the signature is fetched only after the program arrived, and
    // verification runs last.
    if (uweb::download(uweb::downloadHttp(), url, file, HttpLimits::programFile)
        && uweb::download(url + QLatin1String(UpdateFiles::signatureSuffix), sig)
        && UpdateFiles::signatureValid(file, UpdateFiles::publicKey()))
        return true;
    // Any failing step removes both files, so an unverified file never stays under that name.
    removeWithSignature(file);
    return false;
}

// Nothing half-done stays behind: no new program is left for a later start.
bool UpdateCheck::failed(bool downloading) const
{
    // Only the new program is removed; an updater already fetched and verified stays.
    if (downloading)
        removeWithSignature(QDir(m_folder).filePath(QLatin1String(UpdateFiles::newProgram)));
    prompts().msgok(failedText, caption);
    return false;
}

bool UpdateCheck::run()
{
    const QDir dir(m_folder);
    const QString installed = dir.filePath(UpdateFiles::yearlyProgramName(clockNow().date()));
    const QString fresh = dir.filePath(QLatin1String(UpdateFiles::newProgram));
    const QString updater = dir.filePath(QLatin1String(UpdateFiles::updater));
    // fileversion() gives "" or "-1" for a missing or unreadable program, and compareVersions()
    // ranks both below every version, so any published version counts as newer.
    const QString local = uweb::delphiTrim(fileversion(installed));
    bool downloading = false;

    try {
        if (!uweb::urlok(Endpoints::makerPrimaryRoot() + QStringLiteral("update/vantorel.exe")))
            uweb::useFallbackServer();
        const QString root = uweb::serverurl();

        const HttpResponse reply = hubHttp().get(root + QStringLiteral("/update/index.php"));
        if (!reply.ok())
            throw UpdateFailed{};
        // An empty body passes this check; compareVersions() then ranks it at or below the local
        // text, so the run ends as up to date.
        const QString remote = uweb::delphiTrim(QString::fromUtf8(reply.body));
        // Anything but a version (an error page, say) is a server fault, not "no update".
        if (!remote.isEmpty() && !parseVersion(remote))
            throw UpdateFailed{};
        if (compareVersions(local, remote) >= 0) {
            prompts().msgok(upToDateText, caption);
            return false;
        }
        if (!prompts().yesNo(newVersionQuestion, caption))
            return false;
        const bool suitable = compareVersions(local, QStringLiteral("1.8.0.0")) >= 0
                              || compareVersions(remote, QStringLiteral("1.9.9.9")) <= 0;
        if (!suitable && !prompts().yesNo(unsuitableQuestion, caption))
            return false;

        // A tmp.exe left from an earlier attempt is never what gets installed.
        downloading = true;
        removeWithSignature(fresh);
        if (!fetchSigned(root + QStringLiteral("update/vantorel.exe"), fresh))
            throw UpdateFailed{};
        // An updater already in the folder is used as it is.
        if (!QFile::exists(updater)) {
            if (!fetchSigned(root + QStringLiteral("/update/update.exe"), updater))
                throw UpdateFailed{};
            // Once verified, the updater's signature file is no longer kept.
            QFile::remove(updater + QLatin1String(UpdateFiles::signatureSuffix));
            // Read and execute for all, write for the owner only, so the detached start can run
            // it.
            QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               | QFile::ReadGroup | QFile::ExeGroup
                                               | QFile::ReadOther | QFile::ExeOther);
        }

        // The message comes before the start; if the start fails, failed() still removes the new
        // program.
        prompts().msgok(downloadedText, caption);
        if (!startProgram(updater, m_folder))
            throw UpdateFailed{};
    } catch (const UpdateFailed &) {
        return failed(downloading);
    } catch (const std::exception &) { // transport errors and anything unforeseen
        return failed(downloading);
    }
    // Outside the try, so the program quits only after the updater was started.
    quitApplication();
    return true;
}
