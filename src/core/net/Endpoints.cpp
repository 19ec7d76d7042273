/*
 * Resolves each service address in three steps: a value set for this process, then the [endpoints]
 * group of the INI file, then the built-in default. The process values live in one hash shared by
 * every thread behind a mutex. Both those values and file values pass through normalised, so roots
 * end in "/" and hosts do not. The file is opened again on every value() call, so an edit counts
 * from the next call on.
 */
#include "core/net/Endpoints.h"

#include "core/Paths.h"
#include "core/IniFile.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {
QMutex overridesMutex;

QHash<int, QString> &overrides()
{
    // A function-local static is built on the first call, so the hash exists whenever any caller
    // first reaches it.
    static QHash<int, QString> map;
    return map;
}

// Roots are joined with relative paths, hosts with absolute ones.
QString normalised(Endpoints::Key key, QString v)
{
    v = v.trimmed();
    // Blank or whitespace-only text comes back empty, which set() and value() both take as "no
    // value".
    if (v.isEmpty())
        return v;
    switch (key) {
    case Endpoints::MakerPrimaryRoot:
    case Endpoints::MakerFallbackRoot:
        if (!v.endsWith(QLatin1Char('/')))
            v += QLatin1Char('/');
        break;
    case Endpoints::MakerServer:
    case Endpoints::SmsGateway:
    case Endpoints::TopContainer:
    case Endpoints::TopAuthorize:
    case Endpoints::ItemHost:
        while (v.endsWith(QLatin1Char('/')))
            v.chop(1);
        break;
    // TopGateway, UpdatePublicKey and ShopDomain keep their text as given, apart from the
    // trimming.
    default:
        break;
    }
    return v;
}
} // namespace

QString Endpoints::settingName(Key key)
{
    switch (key) {
    case TopGateway: return QStringLiteral("top_gateway");
    case MakerPrimaryRoot: return QStringLiteral("update_root");
    case MakerFallbackRoot: return QStringLiteral("update_fallback_root");
    case MakerServer: return QStringLiteral("maker_server");
    case SmsGateway: return QStringLiteral("sms_gateway");
    case UpdatePublicKey: return QStringLiteral("update_public_key");
    case TopContainer: return QStringLiteral("top_container");
    case TopAuthorize: return QStringLiteral("top_authorize");
    case ShopDomain: return QStringLiteral("shop_domain");
    case ItemHost: return QStringLiteral("item_host");
    }
    // Reached only by a key outside the enum, such as a cast integer.
    return {};
}

QString Endpoints::defaultValue(Key key)
{
    switch (key) {
    case TopGateway: return QStringLiteral("https://eco.taobao.com/router/rest");
    case MakerPrimaryRoot: return QStringLiteral("https://update.vantorel.com/");
    case MakerFallbackRoot: return QStringLiteral("https://update2.vantorel.com/");
    case MakerServer: return QStringLiteral("https://www.vantorel.com");
    case SmsGateway: return QStringLiteral("https://sms.vantorel.com");
    // With no built-in key, updatePublicKey() stays empty unless the file or a process value gives
    // one.
    case UpdatePublicKey: return {};
    case TopContainer: return QStringLiteral("https://container.open.taobao.com");
    case TopAuthorize: return QStringLiteral("https://open.taobao.com");
    case ShopDomain: return QStringLiteral(".taobao.com");
    case ItemHost: return QStringLiteral("https://item.taobao.com");
    }
    return {};
}

QString Endpoints::iniFile() { return Paths::configFile(QStringLiteral("vantorel.ini")); }

QString Endpoints::value(Key key)
{
    {
        // The lock covers only the hash; the file read below runs without it.
        QMutexLocker lock(&overridesMutex);
        const auto it = overrides().constFind(key);
        if (it != overrides().constEnd())
            return *it;
    }
    if (!IniFile::problem(iniFile()).isEmpty())
        return defaultValue(key); // far too large to be a settings file: not read
    QSettings ini(iniFile(), QSettings::IniFormat);
    // An empty entry in the file falls back to the default, just like a missing one.
    const QString stored = normalised(key, ini.value(QStringLiteral("endpoints/") + settingName(key)).toString());
    return stored.isEmpty() ? defaultValue(key) : stored;
}

void Endpoints::set(Key key, const QString &value)
{
    QMutexLocker lock(&overridesMutex);
    const QString v = normalised(key, value);
    // Text that is empty after trimming removes the process value instead of storing it, so
    // value() goes back to the file or default.
    if (v.isEmpty())
        overrides().remove(key);
    else
        overrides().insert(key, v);
}

void Endpoints::clearOverrides()
{
    QMutexLocker lock(&overridesMutex);
    overrides().clear();
}
