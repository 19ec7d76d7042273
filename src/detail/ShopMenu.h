#pragma once

#include <QObject>

class QAction;
class QMenu;
class Settings;

// The shop menu of the main window ("用户(&User)"): one check item per seller profile, in
// table order, named "mu" + its index and captioned with the nick; the current shop's item is
// the one checked. Choosing an item makes its shop current (also when it already was). The
// items are rebuilt whenever the shop list changes. Owned by the settings window.
class ShopMenu : public QObject
{
    Q_OBJECT
public:
    ShopMenu(Settings *settings, QMenu *menu, QObject *owner);

    void madd1Execute(QAction *item);

private:
    void rebuild();
    void followCurrentShop();

    Settings *m_settings;
    QMenu *m_menu;
    QList<QAction *> m_items;
};
