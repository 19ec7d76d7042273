#pragma once

#include "core/settings/Settings.h"

class QAbstractButton;
class QAction;
class QObject;

// Keeps check boxes, radio buttons and checkable menu items equal to one live setting.
// A user's click or menu choice stores the setting through Settings::setFlag; every
// change of the setting (from any source) sets the check of every bound control. Setting
// a check from code emits no clicked/triggered, so a change is stored exactly once.
// The bindings end with the control.
namespace SettingsBinding {

void bind(Settings *settings, Settings::Flag flag, QAbstractButton *button);
void bind(Settings *settings, Settings::Flag flag, QAction *action);

// Binds every check box or radio button below root whose object name is a setting's
// name (Settings::flagName); returns how many were bound.
int bindButtons(Settings *settings, QObject *root);
// Binds every menu item below root whose object name is a setting's menu name
// (Settings::menuName: poneall, Prview, Dialog, ao, ...); returns how many were bound.
int bindMenuItems(Settings *settings, QObject *root);

} // namespace SettingsBinding
