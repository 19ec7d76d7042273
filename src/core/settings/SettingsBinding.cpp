/*
 * Ties check boxes, radio buttons and checkable menu actions to the flags in Settings in both
 * directions. A click stores through setFlag(), and every flagChanged sets the control again, so a
 * window's controls and the menu items that mirror them show the same value. bindButtons() finds
 * buttons whose object name is a flag name, bindMenuItems() finds actions named after a flag's
 * menu name, and both return how many they bound.
 */
#include "core/settings/SettingsBinding.h"

#include <QAbstractButton>
#include <QAction>

namespace {
// A store that fails leaves the setting as it was: put the control back, then let the
// error reach the caller's error report.
template<typename Control>
void store(Settings *settings, Settings::Flag flag, Control *control, bool checked)
{
    try {
        // A refused or unchanged value emits no flagChanged, so the check below resets the control
        // instead.
        settings->setFlag(flag, checked);
    } catch (...) {
        // Puts the control back to the live value before the error reaches the caller.
        control->setChecked(settings->flag(flag));
        throw;
    }
    // A radio button turned off by a click, or a refused change, shows the live value.
    if (control->isChecked() != settings->flag(flag))
        control->setChecked(settings->flag(flag));
}

template<typename Control>
void follow(Settings *settings, Settings::Flag flag, Control *control)
{
    control->setChecked(settings->flag(flag));
    // The control is the connection's context, so the connection ends when the control is
    // destroyed.
    QObject::connect(settings, &Settings::flagChanged, control,
                     [control, flag](Settings::Flag changed, bool on) {
                         if (changed == flag)
                             control->setChecked(on);
                     });
}
} // namespace

namespace SettingsBinding {

void bind(Settings *settings, Settings::Flag flag, QAbstractButton *button)
{
    button->setCheckable(true);
    follow(settings, flag, button);
    // clicked fires on user action but not on setChecked(), so follow() setting the control never
    // calls store() again.
    QObject::connect(button, &QAbstractButton::clicked, settings,
                     [settings, flag, button](bool checked) { store(settings, flag, button, checked); });
}

void bind(Settings *settings, Settings::Flag flag, QAction *action)
{
    action->setCheckable(true);
    follow(settings, flag, action);
    QObject::connect(action, &QAction::triggered, settings,
                     [settings, flag, action](bool checked) { store(settings, flag, action, checked); });
}

int bindButtons(Settings *settings, QObject *root)
{
    int bound = 0;
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        const int flag = Settings::flagByName(button->objectName());
        if (flag >= 0) {
            bind(settings, Settings::Flag(flag), button);
            ++bound;
        }
    }
    return bound;
}

int bindMenuItems(Settings *settings, QObject *root)
{
    int bound = 0;
    const QList<QAction *> actions = root->findChildren<QAction *>();
    for (int f = 0; f < Settings::FlagCount; ++f) {
        const QString name = Settings::menuName(Settings::Flag(f));
        if (name.isEmpty())
            continue;
        // Every action with the name is bound, so several menus can mirror one flag.
        for (QAction *action : actions)
            if (action->objectName() == name) {
                bind(settings, Settings::Flag(f), action);
                ++bound;
            }
    }
    return bound;
}

} // namespace SettingsBinding
