/*
 * Saves and deletes seller profiles in table sellerini through sqlRun. save checks the nick, then
 * either updates the row by its id or inserts a new one. After an insert or a nick change it
 * reloads the shop list in Settings and makes the last shop current. remove deletes through
 * Settings, or for a profile with no row only reselects a shop. writeProfile builds one update
 * statement and refreshes the hub's seller dataset.
 */
#include "detail/SellerProfiles.h"

#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/settings/Settings.h"

#include <QVariant>

#include <optional>

namespace {
// The nick a profile row holds; nothing when the row does not exist.
std::optional<QString> storedNick(int id)
{
    // Id 0 stands for a new profile and is not looked up.
    if (id == 0)
        return std::nullopt;
    QSqlQuery q = sqlRun(QStringLiteral("select seller_nick from sellerini where id=?"), {id});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}
} // namespace

const QStringList &SellerProfiles::columns()
{
    static const QStringList list{
        QStringLiteral("seller_nick"),    QStringLiteral("seller_name"),     QStringLiteral("seller_mobile"),
        QStringLiteral("seller_phone"),   QStringLiteral("seller_address"),  QStringLiteral("seller_unit"),
        QStringLiteral("seller_state"),   QStringLiteral("seller_city"),     QStringLiteral("seller_district"),
        QStringLiteral("seller_zip"),     QStringLiteral("other1"),          QStringLiteral("other2"),
        QStringLiteral("other3"),         QStringLiteral("other4"),          QStringLiteral("seller_title"),
        QStringLiteral("seller_web"),     QStringLiteral("seller_note"),
    };
    return list;
}

SellerProfiles::Saved SellerProfiles::save(int id, const Fields &fields)
{
    const QString nick = fields.value(QStringLiteral("seller_nick"));
    if (nick.isEmpty()) {
        prompts().plain(QStringLiteral("缺少旺旺！"));
        return Saved::Refused;
    }
    // Every nick match (shop switch, options, SMS account) would hit a second row of the same nick.
    const std::optional<QString> oldNick = storedNick(id);
    // For an existing row, its own id is left out of the duplicate check; for a new profile self
    // is 0, so every row with the nick counts. For example, saving id 5 as nick "a" is refused
    // while id 7 holds "a".
    const int self = oldNick ? id : 0;
    if (sqlRun(QStringLiteral("select 1 from sellerini where seller_nick=? and id<>?"), {nick, self}).next()) {
        prompts().plain(QStringLiteral("旺旺已存在，请勿重复添加！"));
        return Saved::Refused;
    }

    QVariantMap values;
    // A column missing from fields is stored as an empty string.
    for (const QString &column : columns())
        values.insert(column, fields.value(column));
    if (oldNick) {
        writeProfile(id, values);
        // With the same nick the shop list needs no change.
        if (*oldNick == nick)
            return Saved::Stored;
    } else {
        QStringList marks;
        QVariantList binds;
        // Adds one placeholder per column and binds the values in columns() order, matching the
        // column list joined into the statement.
        for (const QString &column : columns()) {
            marks << QStringLiteral("?");
            binds << values.value(column);
        }
        sqlRun(QStringLiteral("insert into sellerini (%1) values (%2)")
                   .arg(columns().join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
               binds);
    }
    m_settings.reloadShops();
    const QList<Muser> shops = m_settings.shops();
    // With an empty list no shop is switched to.
    if (!shops.isEmpty())
        m_settings.switchShop(shops.last().id);
    return Saved::Switched;
}

void SellerProfiles::remove(int id)
{
    // Only the existence of the row matters here, not the nick itself.
    if (storedNick(id)) {
        m_settings.deleteShop(id);
        return;
    }
    const QList<Muser> shops = m_settings.shops();
    if (!shops.isEmpty())
        m_settings.switchShop(shops.last().id);
}

void SellerProfiles::writeProfile(int id, const QVariantMap &values)
{
    if (values.isEmpty())
        return;
    QStringList sets;
    QVariantList binds;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // A QVariantMap iterates in sorted key order, and sets and binds share that order; the id
        // is bound last for where id=?. For example, {seller_zip, seller_name} gives "set
        // seller_name=?,seller_zip=?".
        sets << it.key() + QStringLiteral("=?");
        binds << it.value();
    }
    binds << id;
    sqlRun(QStringLiteral("update sellerini set %1 where id=?").arg(sets.join(QLatin1Char(','))), binds);
    DataHub *hub = DataHub::instance();
    if (hub && hub->seller->isOpen()) {
        QString error;
        // The update has already run when this throws.
        if (!hub->seller->refresh(&error))
            throw SqlError(error.toStdString());
    }
}
