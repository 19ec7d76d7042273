/*
 * Builds the operator's message for a settings file larger than maxBytes; a missing file or one at
 * or under the limit gives an empty string.
 */
#include "core/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace IniFile {

QString problem(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists() || info.size() <= maxBytes)
        return {};
    return QStringLiteral("设置文件 %1 有 %2 字节，远大于正常的大小（不超过 %3 字节），程序没有读取它，也不会写入它；"
                          "请删除或换掉这个文件")
        .arg(QDir::toNativeSeparators(info.absoluteFilePath()))
        .arg(info.size())
        .arg(maxBytes);
}

} // namespace IniFile
