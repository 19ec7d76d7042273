/*
 * Works out where the program's files live: the data folder comes from setDataDir's override, else
 * $VANTOREL_HOME, else the platform's writable application data location, with a folder under home
 * as the last fallback, and every data path is appended to it. Shipped files are searched beside
 * the executable, then under ../share/vantorel, then in the build folder, and the first that
 * exists wins. isPlainFileName vets names from outside before they become file names.
 */
#include "core/Paths.h"
#include "BuildPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString &overrideDir()
{
    static QString dir;
    return dir;
}

QString firstExisting(const QStringList &candidates)
{
    for (const QString &c : candidates)
        if (QFileInfo::exists(c))
            return QDir::cleanPath(c);
    // When no candidate exists the first one is still returned, so a caller gets a path even for a
    // missing file.
    return candidates.isEmpty() ? QString() : QDir::cleanPath(candidates.first());
}
} // namespace

QString Paths::dataDir()
{
    // The override is already absolute and cleaned by setDataDir.
    if (!overrideDir().isEmpty())
        return overrideDir();
    const QString env = qEnvironmentVariable("VANTOREL_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(QDir(env).absolutePath());
    QString loc = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (loc.isEmpty())
        loc = QDir::homePath() + QStringLiteral("/.local/share/vantorel");
    return QDir::cleanPath(loc);
}

void Paths::setDataDir(const QString &dir)
{
    overrideDir() = dir.isEmpty() ? QString() : QDir::cleanPath(QDir(dir).absolutePath());
}

// The name is appended as given, without cleaning; names from outside go through isPlainFileName
// first.
QString Paths::file(const QString &name) { return dataDir() + QLatin1Char('/') + name; }
QString Paths::dbFile() { return file(QStringLiteral("vrq.db")); }
QString Paths::configDir() { return file(QStringLiteral("config")); }
QString Paths::configFile(const QString &name) { return configDir() + QLatin1Char('/') + name; }
QString Paths::templateDir() { return configFile(QStringLiteral("Template")); }
QString Paths::templateOrderDir() { return configFile(QStringLiteral("Templateorder")); }
QString Paths::mainIni() { return configFile(QStringLiteral("main.ini")); }

QString Paths::shippedFile(const QString &relative)
{
    // Without a QCoreApplication the executable's folder cannot be asked for, so the build folder
    // is used as the base.
    const QString app = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                     : QStringLiteral(VANTOREL_BINARY_DIR);
    return firstExisting({app + QLatin1Char('/') + relative,
                          app + QStringLiteral("/../share/vantorel/") + relative,
                          QStringLiteral(VANTOREL_BINARY_DIR "/") + relative});
}

QString Paths::seedDbFile() { return shippedFile(QStringLiteral("vrq.db")); }

bool Paths::isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0x7f)
            return false;
    return true;
}
