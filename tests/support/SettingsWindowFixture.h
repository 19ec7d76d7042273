#pragma once

#include "core/settings/Settings.h"
#include "core/settings/SettingsBinding.h"
#include "core/shell/MainWindow.h"
#include "detail/SettingsWindow.h"
#include "support/RequireChild.h"
#include "support/ScriptedPrompts.h"
#include "support/TempSecretStore.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>
#include <QtTest>

#include <memory>

// The seed database with scripted prompts and a key file of its own, and what a program start
// builds over it: the live settings (over pretend printers, so no print queue is needed), the
// main window's menus bound to them and the settings window. Tests store their rows, then
// start(); a second start() is a restart.
struct SettingsWindowFixture
{
    TestDatabase database;
    TempSecretStore keys;
    ScriptedPrompts scripted;
    QString appkey, secret, session;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<SettingsWindow> window;

    SettingsWindowFixture()
    {
        if (!database.isOpen())
            qFatal("no seed database: %s", qPrintable(database.error()));
    }
    ~SettingsWindowFixture()
    {
        window.reset();
        main.reset();
        settings.reset();
    }
    void start(const QStringList &printers = {"P1", "P2"})
    {
        window.reset();
        main.reset();
        settings = std::make_unique<Settings>(GatewayState{appkey, secret, session});
        settings->setInstalledPrinters(printers);
        settings->load();
        main = std::make_unique<MainWindow>();
        SettingsBinding::bindMenuItems(settings.get(), main.get());
        window = std::make_unique<SettingsWindow>(settings.get(), main.get());
    }
    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        return requireChild<T>(window.get(), name);
    }
    // Empties an edit and types the keys one by one; characters beyond Latin-1 arrive as an
    // input method delivers them.
    void type(const QString &edit, const QString &keys) const
    {
        QLineEdit *e = child<QLineEdit>(edit);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        for (const QChar c : keys) {
            if (c.unicode() < 0x100) {
                QTest::keyClick(e, c.toLatin1());
            } else {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(e, &press);
            }
        }
    }
};
