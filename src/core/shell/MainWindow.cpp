/*
 * Builds the main window by hand: menus, tool bar, a download panel above a tab widget, and a tray
 * icon with its own menu, each command an action named for later lookup. Commands are not handled
 * here. route and routeSettings connect actions to the std::function members of a ShellRoutes set
 * through setRoutes, and each routed command is skipped while CallWait reports a call under way.
 * The window also scales its height-bound controls for small screens, centres itself, hides into
 * the tray when minimised, and on close calls purgeOldPrintLog with today's date before emitting
 * closed.
 */
#include "core/shell/MainWindow.h"

#include "core/shell/Application.h"
#include "core/shell/BrowserLink.h"
#include "core/Clock.h"
#include "core/CallWait.h"
#include "core/net/Endpoints.h"
#include "core/Paths.h"
#include "core/data/PrintLogPurge.h"
#include "core/shell/ProgramIcon.h"
#include "core/Prompts.h"
#include "core/shell/ScreenScaling.h"
#include "core/shell/ToolIcons.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSqlDatabase>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Initialised during static initialisation from Application::title, which only returns a literal,
// so no application object needs to exist yet.
const QString kCaption = Application::title();

// The controls whose height follows the screen, in the order they are scaled.
const char *const kScaledControls[] = {"tq2", "sendlog", "prname1", "prname", "area0"};

QWidget *child(QObject *root, const char *name)
{
    return root->findChild<QWidget *>(QString::fromLatin1(name));
}

// A control laid out with a fixed height keeps it fixed at the new height.
int designedHeight(const QWidget *w)
{
    // A fixed height has minimum equal to maximum and is read from the maximum; for example,
    // setFixedHeight(20) reads back 20 whatever height() reports at the moment.
    return w->minimumHeight() == w->maximumHeight() ? w->maximumHeight() : w->height();
}

void setDesignedHeight(QWidget *w, int h)
{
    // resize is clamped to a widget's minimum and maximum, so a fixed-height widget is given a new
    // fixed height instead.
    if (w->minimumHeight() == w->maximumHeight())
        w->setFixedHeight(h);
    else
        w->resize(w->width(), h);
}
} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(kCaption);
    setWindowIcon(programIcon());
    // Set on the window as well as on the application, so this window keeps the 9-point font even
    // if the application font changes.
    setFont(QFont(QStringLiteral("宋体"), 9));
    resize(kDesignSize);
    // Help and the web link open addresses only through openUrl_.
    openUrl_ = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    buildMenus();
    buildToolBar();
    buildCentre();
    buildTray();
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));

    // A standard copy command for whichever control has the focus.
    auto *copy = new QAction(QStringLiteral("复制"), this);
    copy->setObjectName(QStringLiteral("EditCopy1"));
    copy->setShortcut(QKeySequence::Copy);
    // WindowShortcut makes the copy key work wherever the focus is inside this window, including
    // on the tab pages.
    copy->setShortcutContext(Qt::WindowShortcut);
    connect(copy, &QAction::triggered, this, [this] {
        QWidget *w = focusWidget();
        // Only widgets with a copy() method known to the meta-object system react, such as line
        // and text edits; for any other focus widget the key does nothing.
        if (w && w->metaObject()->indexOfMethod("copy()") >= 0)
            QMetaObject::invokeMethod(w, "copy");
    });
    // Added to the window itself so its shortcut is active even though the action is in no menu or
    // tool bar.
    QMainWindow::addAction(copy);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // 60 000 ms, so trimmem runs once a minute.
    Timer1->setInterval(60000);
    connect(Timer1, &QTimer::timeout, this, &MainWindow::trimmem);
    Timer1->start();
}

MainWindow::~MainWindow() = default;

// Replaces every route at once. Commands triggered before this do nothing, since each route checks
// for an empty function.
void MainWindow::setRoutes(ShellRoutes routes) { routes_ = std::move(routes); }

QAction *MainWindow::makeAction(QWidget *where, const QString &name, const QString &caption,
                               const QString &hint, const QKeySequence &shortcut)
{
    // Every action is parented to the window, so action() finds it by name whether it sits in a
    // menu, the tool bar, the panel or the tray menu.
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    // The hint becomes both tool tip and status tip, so it shows on hover and in the status bar;
    // an empty hint sets neither.
    if (!hint.isEmpty()) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
    }
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    where->addAction(a);
    return a;
}

QAction *MainWindow::addCheck(QWidget *where, const QString &name, const QString &caption)
{
    QAction *a = makeAction(where, name, caption);
    a->setCheckable(true);
    return a;
}

QAction *MainWindow::action(const QString &objectName) const
{
    // findChild<QAction *> matches only actions, so a widget with the same name, such as the
    // SpeedButton9 tool button, is never returned; null when no action has the name.
    return findChild<QAction *>(objectName);
}

// A command that reaches the window while a call is under way (the desktop's tray menu, say,
// which the held input does not cover) is not run: it would start in the middle of that call.
void MainWindow::route(QAction *action, std::function<void()> ShellRoutes::*target)
{
    // The route is read from routes_ when the action fires, not when it is connected, so setRoutes
    // may come after the menus are built.
    connect(action, &QAction::triggered, this, [this, target] {
        if (const auto &f = routes_.*target; f && !CallWait::underWay())
            f();
    });
}

void MainWindow::routeSettings(QAction *action, int page)
{
    connect(action, &QAction::triggered, this, [this, page] {
        if (routes_.openSettings && !CallWait::underWay())
            routes_.openSettings(page);
    });
}

// As the close box: not in the middle of a call (a desktop's own menus reach here then too).
void MainWindow::exitCommand()
{
    if (!CallWait::underWay())
        close();
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu *file = bar->addMenu(QStringLiteral("文件(&F)"));
    userMenu_ = file->addMenu(QStringLiteral("用户(&User)"));
    userMenu_->setObjectName(QStringLiteral("User1"));
    // The submenu and its menu action both get the name User1, so it can be found either as a
    // widget or as an action.
    userMenu_->menuAction()->setObjectName(QStringLiteral("User1"));
    route(makeAction(file, QStringLiteral("N10"), QStringLiteral("下载订单")), &ShellRoutes::downloadOrders);
    route(makeAction(file, QStringLiteral("N14"), QStringLiteral("导入订单")), &ShellRoutes::importOrders);
    makeAction(file, QStringLiteral("Books1"), QStringLiteral("打印预览(&Prview)"));
    file->addSeparator();
    connect(makeAction(file, QStringLiteral("X1"), QStringLiteral("退出(&X)")), &QAction::triggered, this,
            &MainWindow::exitCommand);

    QMenu *set = bar->addMenu(QStringLiteral("设置(&Set)"));
    // page picks the settings window's page, as the captions show: 0 order filter rules, 1 common
    // settings, 2 shop authorisation, 4 SMS, 6 printing.
    routeSettings(makeAction(set, QStringLiteral("xt2"), QStringLiteral("店铺授权设置(&G)")), 2);
    routeSettings(makeAction(set, QStringLiteral("xt1"), QStringLiteral("常用设置(&Const)")), 1);
    routeSettings(makeAction(set, QStringLiteral("xt6"), QStringLiteral("打印设置(&Printer)")), 6);
    routeSettings(makeAction(set, QStringLiteral("xt4"), QStringLiteral("短信设置(&Msg)")), 4);
    routeSettings(makeAction(set, QStringLiteral("xt0"), QStringLiteral("订单过滤规则(&Insert)")), 0);

    QMenu *tools = bar->addMenu(QStringLiteral("工具(&T)"));
    route(makeAction(tools, QStringLiteral("Fix1"), QStringLiteral("数据库维护(&Fix)"),
                    QStringLiteral("压缩修复数据库")),
          &ShellRoutes::maintenance);
    route(makeAction(tools, QStringLiteral("Sms1"), QStringLiteral("短信任务管理(&Sms)")), &ShellRoutes::smsJobs);
    route(makeAction(tools, QStringLiteral("mylz"), QStringLiteral("已发货订单查询")), &ShellRoutes::tracking);
    route(makeAction(tools, QStringLiteral("Search1"), QStringLiteral("派送范围查询(&Search)")),
          &ShellRoutes::deliveryAreas);
    tools->addSeparator();
    // Check items get no handler here; their object names (ao, grid1, poneall, Prview, Dialog and
    // the rest) are what SettingsBinding matches when it binds menu items to settings.
    addCheck(tools, QStringLiteral("ao"), QStringLiteral("快递单联想(&Auto express)"));
    addCheck(tools, QStringLiteral("grid1"), QStringLiteral("表格背景与旗帜同色"));
    addCheck(tools, QStringLiteral("grid2"), QStringLiteral("表格背景灰白间隔"));

    QMenu *print = bar->addMenu(QStringLiteral("打印选项(&P)"));
    addCheck(print, QStringLiteral("poneall"), QStringLiteral("一键打印(One&All)"));
    addCheck(print, QStringLiteral("Prview"), QStringLiteral("打印前预览(&Prview)"));
    addCheck(print, QStringLiteral("Dialog"), QStringLiteral("打印机对话框(&Dialog)"));
    print->addSeparator();
    addCheck(print, QStringLiteral("kdlist"), QStringLiteral("订单明细打印(&Sku)"));
    QMenu *lines = print->addMenu(QStringLiteral("快递单订单明细打印选项"));
    lines->menuAction()->setObjectName(QStringLiteral("N8")); // enabled while item lists print
    addCheck(lines, QStringLiteral("ptitle"), QStringLiteral("商品标题"));
    addCheck(lines, QStringLiteral("psku"), QStringLiteral("销售属性"));
    addCheck(lines, QStringLiteral("pout"), QStringLiteral("商家编码"));
    addCheck(lines, QStringLiteral("psout"), QStringLiteral("商家子编码"));
    addCheck(lines, QStringLiteral("pprice"), QStringLiteral("商品价格"));
    addCheck(lines, QStringLiteral("pnum"), QStringLiteral("数量"));

    QMenu *help = bar->addMenu(QStringLiteral("帮助(&Help)"));
    // F1 opens the help file through openHelp.
    connect(makeAction(help, QStringLiteral("F11"), QStringLiteral("使用说明"), QString(), QKeySequence(Qt::Key_F1)),
            &QAction::triggered, this, &MainWindow::openHelp);
    connect(makeAction(help, QStringLiteral("Web1"), QStringLiteral("官方网站(&Web)")), &QAction::triggered, this,
            [this] { openInBrowser(openUrl_, QUrl(Endpoints::makerServer() + QLatin1Char('/')), QStringLiteral("官方网站")); });
    route(makeAction(help, QStringLiteral("Update1"), QStringLiteral("检查升级(&Update)")), &ShellRoutes::updateCheck);
    help->addSeparator();
    route(makeAction(help, QStringLiteral("A1"), QStringLiteral("关于(&A)")), &ShellRoutes::about);
}

void MainWindow::buildToolBar()
{
    toolBar_ = addToolBar(QStringLiteral("ToolBar1"));
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setIconSize(QSize(24, 24));
    // Captions with a line break; pictures of the icon theme, or plain ones without it.
    const auto tool = [this](const char *name, const char *caption, const char *hint, const char *picture) {
        // Names and icon theme names are read as Latin-1, captions and hints as UTF-8 for the
        // Chinese text; toolIcon also gets the caption for its plain picture.
        QAction *a = makeAction(toolBar_, QString::fromLatin1(name), QString::fromUtf8(caption), QString::fromUtf8(hint));
        a->setIcon(toolIcon(QString::fromLatin1(picture), a->text()));
        return a;
    };
    route(tool("SpeedButton5", "订单\n体检", "保存当前记录", "edit-find"), &ShellRoutes::healthCheck);
    route(tool("SpeedButton3", "删除", "", "edit-delete"), &ShellRoutes::deleteOrders);
    route(tool("SpeedButton2", "打印", "打印单张快递单", "document-print"), &ShellRoutes::printWaybills);
    // deliveryAreas is reached from the tool bar, the tools menu and the tray menu alike.
    route(tool("SpeedButton6", "派送\n范围", "在线下单派送区域查询", "internet-web-browser"), &ShellRoutes::deliveryAreas);
    route(tool("csv", "导入\n订单", "导入EXCEL表格数据", "document-open"), &ShellRoutes::importOrders);
}

void MainWindow::buildCentre()
{
    auto *centre = new QWidget(this);
    auto *column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    queuePanel_ = new QWidget(centre);
    queuePanel_->setObjectName(QStringLiteral("Panel6"));
    auto *row = new QHBoxLayout(queuePanel_);
    row->setContentsMargins(4, 2, 4, 2);
    row->addStretch();
    auto *download = new QToolButton(queuePanel_);
    // makeAction parents the action to the window and lists it on queuePanel_; the tool button
    // shows and triggers it through setDefaultAction.
    download->setDefaultAction(makeAction(queuePanel_, QStringLiteral("SpeedButton9"), QStringLiteral("下载订单"),
                                         QStringLiteral("搜索淘宝订单")));
    download->setObjectName(QStringLiteral("SpeedButton9"));
    route(download->defaultAction(), &ShellRoutes::startDownload);
    row->addWidget(download);
    column->addWidget(queuePanel_);

    pages_ = new QTabWidget(centre);
    pages_->setObjectName(QStringLiteral("address"));
    // Stretch factor 1 gives the tab widget all spare height, while the download panel keeps its
    // own height.
    column->addWidget(pages_, 1);
    setCentralWidget(centre);
}

void MainWindow::buildTray()
{
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("PopupMenu2"));
    route(makeAction(trayMenu_, QStringLiteral("Query1"), QStringLiteral("下载订单数据")), &ShellRoutes::downloadOrders);
    route(makeAction(trayMenu_, QStringLiteral("X2"), QStringLiteral("手机短信(&Sms)")), &ShellRoutes::smsJobs);
    route(makeAction(trayMenu_, QStringLiteral("Min1"), QStringLiteral("快递派送范围查询")), &ShellRoutes::deliveryAreas);
    trayMenu_->addSeparator();
    routeSettings(makeAction(trayMenu_, QStringLiteral("Nxt1"), QStringLiteral("系统设置")), 1);
    routeSettings(makeAction(trayMenu_, QStringLiteral("Nxt4"), QStringLiteral("短信服务设置")), 4);
    trayMenu_->addSeparator();
    connect(makeAction(trayMenu_, QStringLiteral("Exit1"), QStringLiteral("退出(&Exit)")), &QAction::triggered, this,
            &MainWindow::exitCommand);

    tray_ = new QSystemTrayIcon(programIcon(), this);
    tray_->setToolTip(kCaption);
    tray_->setContextMenu(trayMenu_);
    // Only a double-click acts; a single click does nothing, and the context menu is reached
    // through the tray's own menu handling.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            toggleVisible();
    });
    // Without a system tray the icon is never shown, so trayUsable stays false and minimising
    // leaves the window on the task bar.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray_->show();
}

// Visible rather than merely created: the icon exists even when no tray could show it.
bool MainWindow::trayUsable() const { return tray_ && tray_->isVisible(); }

void MainWindow::applyScreenScaling(int screenHeight)
{
    // ScreenScaling decides whether this screen height needs scaling at all; otherwise only the
    // centring below runs.
    if (ScreenScaling::applies(screenHeight)) {
        resize(ScreenScaling::windowSize(size(), screenHeight));
        // Each listed control that is found by name gets its designed height scaled; names not
        // found are skipped.
        for (const char *name : kScaledControls)
            if (QWidget *w = child(this, name))
                setDesignedHeight(w, ScreenScaling::scaled(designedHeight(w), screenHeight));
        QWidget *panel25 = child(this, "Panel25");
        QWidget *area0 = child(this, "area0");
        QWidget *panel2 = child(this, "Panel2");
        QWidget *prname = child(this, "prname");
        // Panel25 is then sized to hold the scaled area0, Panel2 and prname plus 5 pixels, so
        // heights 100, 30 and 40 give 175. It is left alone unless all four widgets are found.
        if (panel25 && area0 && panel2 && prname)
            setDesignedHeight(panel25, designedHeight(area0) + designedHeight(panel2) + designedHeight(prname) + 5);
    }
    // The window is centred on the screen's available area, with or without scaling.
    if (QScreen *s = screen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::wakeUp()
{
    // showNormal restores a minimised window, which plain show would leave minimised; raise and
    // activateWindow then bring it to the front.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::toggleVisible()
{
    // A minimised window counts as hidden here, so a double-click on the tray restores it instead
    // of hiding it.
    if (isVisible() && !isMinimized())
        hide();
    else
        wakeUp();
}

void MainWindow::openHelp()
{
    const QString name = QStringLiteral("vantorel.chm");
    // Paths::file is tried before Paths::shippedFile; the first one that exists is opened and the
    // search stops.
    for (const QString &file : {Paths::file(name), Paths::shippedFile(name)}) {
        if (QFileInfo::exists(file)) {
            openUrl_(QUrl::fromLocalFile(file));
            return;
        }
    }
    // The box appears only when neither location has the file.
    prompts().msgok(QStringLiteral("找不到帮助文件 vantorel.chm"), QStringLiteral("使用说明"));
}

void MainWindow::trimmem()
{
    // The old desktop gave memory back to the system every minute; the Linux allocator
    // needs no help, so the timer has nothing to do here.
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Minimising hides the window in the tray, but only when there is a tray to bring it
    // back from.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && trayUsable())
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The tray icon is hidden first so it does not stay in the tray after the window has closed.
    tray_->hide();
    // database(..., false) gets the default connection without opening it. A non-empty return is
    // an error text, which is shown in a box while the close still goes ahead.
    const QString error = purgeOldPrintLog(QSqlDatabase::database(QSqlDatabase::defaultConnection, false),
                                           clockNow().date());
    if (!error.isEmpty())
        Application::showError(error);
    event->accept();
    // Closing this window does not end the program by itself, since Application turns off quitting
    // when the last window closes; closed is emitted for that moment.
    Q_EMIT closed();
}
