#pragma once

// src/core/shell holds the program's visible frame (start-up pieces, single instance, main window, tray,
// splash, About box). It may use every other room; it reaches windows of the libraries above
// core only through ShellRoutes, which the app fills.

#include "core/shell/ShellRoutes.h"

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <QUrl>

class QMenu;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

// The main window's shell: menus, tray icon and menu, toolbar, the queue selector strip
// and the page control that the order desk fills, minimise to tray, wake-up by a second
// start, screen scaling, and the print-log purge on closing. Closing it ends the program.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr QSize kDesignSize{1130, 753};

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void setRoutes(ShellRoutes routes);
    // The targets set so far; windows that fill one of them start from these.
    const ShellRoutes &routes() const { return routes_; }
    // How URLs and files are opened (tests record instead); the desktop's handler by default.
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { openUrl_ = std::move(opener); }

    // Fits the window and its tall controls to a screen of this height (designed for 1050)
    // and centres it on its screen. Run after the order desk has added its pages.
    void applyScreenScaling(int screenHeight);

    QAction *action(const QString &objectName) const;
    QMenu *userMenu() const { return userMenu_; }      // one item per seller profile
    QWidget *queuePanel() const { return queuePanel_; } // queue labels go left of the stretch
    QTabWidget *pages() const { return pages_; }
    QToolBar *toolBar() const { return toolBar_; }
    QSystemTrayIcon *trayIcon() const { return tray_; }
    QMenu *trayMenu() const { return trayMenu_; }

public Q_SLOTS:
    // A second start asked for the window: show it, restored, in front.
    void wakeUp();
    // Tray double click: hide a shown window, bring back a hidden one.
    void toggleVisible();

Q_SIGNALS:
    // The window has closed; the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildMenus();
    void buildTray();
    void buildToolBar();
    void buildCentre();
    void openHelp();
    bool trayUsable() const;
    void trimmem();
    QAction *makeAction(QWidget *where, const QString &name, const QString &caption,
                       const QString &hint = QString(), const QKeySequence &shortcut = QKeySequence());
    QAction *addCheck(QWidget *where, const QString &name, const QString &caption);
    void exitCommand();
    void route(QAction *action, std::function<void()> ShellRoutes::*target);
    void routeSettings(QAction *action, int page);

    ShellRoutes routes_;
    std::function<bool(const QUrl &)> openUrl_;
    QMenu *userMenu_ = nullptr;
    QMenu *trayMenu_ = nullptr;
    QWidget *queuePanel_ = nullptr;
    QTabWidget *pages_ = nullptr;
    QToolBar *toolBar_ = nullptr;
    QSystemTrayIcon *tray_ = nullptr;
    QTimer *Timer1 = nullptr;
};
