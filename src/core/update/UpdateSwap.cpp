#include "core/update/UpdateSwap.h"

#include "core/Clock.h"
#include "core/Prompts.h"
#include "core/update/UpdateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <filesystem>
#include <system_error>

namespace {
QString padded(const char *text) { return QString::fromUtf8(text) + QString(9, QChar(0x3000)); }

bool renameReplacing(const QString &from, const QString &to)
{
    // rename(2): atomic within one folder, replaces `to` when it exists.
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).toStdString(),
                            QFile::encodeName(to).toStdString(), ec);
    return !ec;
}

bool startDetached(const QString &program, const QString &workingDir)
{
    return QProcess::startDetached(program, {}, workingDir);
}
} // namespace

const QString UpdateSwap::caption = QStringLiteral("程序升级提示");
const QString UpdateSwap::successText = padded("程序升级成功！系统将从新启动");
const QString UpdateSwap::restoredText = padded("程序升级故障失败！系统将恢复原始版本启动");
const QString UpdateSwap::failedText = padded("程序升级故障失败！系统将从新启动");

UpdateSwap::UpdateSwap(const QString &folder, const QByteArray &publicKey)
    : renameFile(renameReplacing)
    , startProgram(startDetached)
    , m_folder(QDir(folder).absolutePath())
    , m_publicKey(publicKey)
{
}

UpdateSwap::Outcome UpdateSwap::run()
{
    const QDir dir(m_folder);
    const QString target = dir.filePath(UpdateFiles::yearlyProgramName(clockNow().date()));
    const QString fresh = dir.filePath(QLatin1String(UpdateFiles::newProgram));

    const Outcome outcome = swap(target, fresh);
    switch (outcome) {
    case Swapped:
        prompts().notice(successText, caption);
        break;
    case KeptOld:
        prompts().notice(restoredText, caption);
        break;
    case NoProgram:
        prompts().notice(failedText, caption);
        break;
    }
    // Whichever version is now in place starts again; with none there is nothing to start.
    if (QFileInfo(target).isFile())
        startProgram(target, m_folder);
    return outcome;
}

UpdateSwap::Outcome UpdateSwap::swap(const QString &target, const QString &fresh)
{
    const QFileInfo installed(target);
    if (!installed.isFile())
        return NoProgram;
    // Checked here again: the file may have changed since the main program checked it.
    if (!UpdateFiles::signatureValid(fresh, m_publicKey))
        return KeptOld;

    QFile::Permissions perms = installed.permissions() | QFile::ExeOwner | QFile::ExeUser;
    if (perms & QFile::ReadGroup)
        perms |= QFile::ExeGroup;
    if (perms & QFile::ReadOther)
        perms |= QFile::ExeOther;
    if (!QFile::setPermissions(fresh, perms))
        return KeptOld;

    // The backup of this run replaces an older one in the same step.
    const QString backup = target + QLatin1String(UpdateFiles::backupSuffix);
    if (!renameFile(target, backup))
        return QFileInfo(target).isFile() ? KeptOld : NoProgram;
    if (!renameFile(fresh, target)) {
        // Only the backup made just now is brought back.
        QFile::remove(target);
        return renameFile(backup, target) ? KeptOld : NoProgram;
    }
    QFile::remove(fresh + QLatin1String(UpdateFiles::signatureSuffix));
    return Swapped;
}
