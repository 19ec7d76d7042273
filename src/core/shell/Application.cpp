#include "core/shell/Application.h"

#include "core/CoreLog.h"
#include "core/Prompts.h"
#include "core/shell/DialogKeys.h"

#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include <exception>

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("vantorel"));
    setOrganizationName(QStringLiteral("vantorel"));
    setApplicationVersion(QStringLiteral(VANTOREL_VERSION));
    setApplicationDisplayName(title());
    // Ties the windows to the desktop's menu entry (vantorel.desktop) and its icon.
    setDesktopFileName(QStringLiteral("vantorel"));
    // The program ends when the main window closes, not when its last window does:
    // the main window may be hidden in the tray while a dialog closes.
    setQuitOnLastWindowClosed(false);
    installEventFilter(new DialogKeys(this));

    auto *qtTexts = new QTranslator(this);
    if (qtTexts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);

    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"));
    QFont::insertSubstitution(QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"));
    for (const char *name : {"黑体", "SimHei", "微软雅黑", "Microsoft YaHei"})
        QFont::insertSubstitution(QString::fromUtf8(name), QStringLiteral("Noto Sans CJK SC"));
    // Every window in the windows' own font, whatever the platform offers (a bare X server and
    // the offscreen platform would otherwise give different sizes).
    setFont(QFont(QStringLiteral("宋体"), 9));
}

QString Application::title() { return QStringLiteral("Kestrune软件"); }

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(QStringLiteral("未知错误"));
    }
    return false;
}

void Application::showError(const QString &text)
{
    qCWarning(lcCore).noquote() << "error box:" << text;
    prompts().notice(text, QGuiApplication::applicationDisplayName());
}
