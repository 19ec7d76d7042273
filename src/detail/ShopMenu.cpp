/*
 * Keeps a menu's check items in step with the Settings shop list. rebuild replaces every item when
 * the list changes. followCurrentShop ticks the item whose data equals the current shop id.
 * madd1Execute switches the shop when an item is clicked, and each item carries its shop id in its
 * data.
 */
#include "detail/ShopMenu.h"

#include "core/settings/Settings.h"

#include <QAction>
#include <QMenu>

ShopMenu::ShopMenu(Settings *settings, QMenu *menu, QObject *owner)
    : QObject(owner), m_settings(settings), m_menu(menu)
{
    setObjectName(QStringLiteral("ShopMenu"));
    connect(m_settings, &Settings::shopsChanged, this, &ShopMenu::rebuild);
    connect(m_settings, &Settings::currentShopChanged, this, &ShopMenu::followCurrentShop);
    rebuild();
}

void ShopMenu::rebuild()
{
    // Deleting a QAction removes it from the menu, so only this object's items are replaced and
    // other entries of the menu stay.
    qDeleteAll(m_items);
    m_items.clear();
    const QList<Muser> shops = m_settings->shops();
    for (int i = 0; i < shops.size(); ++i) {
        auto *item = new QAction(shops.at(i).name, this);
        item->setObjectName(QStringLiteral("mu%1").arg(i));
        item->setCheckable(true);
        item->setData(shops.at(i).id);
        connect(item, &QAction::triggered, this, [this, item] { madd1Execute(item); });
        m_menu->addAction(item);
        m_items.append(item);
    }
    followCurrentShop();
}

void ShopMenu::followCurrentShop()
{
    for (QAction *item : std::as_const(m_items))
        item->setChecked(item->data().toInt() == m_settings->currentShopId());
}

void ShopMenu::madd1Execute(QAction *item)
{
    for (QAction *other : std::as_const(m_items))
        other->setChecked(other == item);
    // The clicked item is ticked at once. If switchShop refuses, the ticks go back to the shop
    // that is still current.
    if (!m_settings->switchShop(item->data().toInt()))
        followCurrentShop();
}
