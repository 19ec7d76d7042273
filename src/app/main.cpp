#include "app/AppWindows.h"
#include "core/LogFile.h"
#include "core/shell/Application.h"
#include "core/shell/DisplayGuard.h"
#include "core/shell/MainWindow.h"
#include "core/Paths.h"
#include "core/data/Database.h"
#include "core/shell/SingleInstance.h"
#include "core/shell/SplashWindow.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <memory>

int main(int argc, char **argv)
{
    auto guard = std::make_unique<DisplayGuard>();
    Application app(argc, argv);
    guard.reset();
    // From here on the log goes to the data folder too; nothing is opened before the first line.
    const LogFile log;

    // A second start only wakes the running program; it opens no window and no database.
    SingleInstance instance(SingleInstance::keyFor(Paths::dataDir()));
    if (!instance.claim())
        return 0;

    auto splash = std::make_unique<SplashWindow>();
    splash->show();
    splash->repaint();
    QElapsedTimer shown;
    shown.start();
    // The splash stays at least its 500 ms, and the windows are built while it shows: the main
    // window comes when both are done, not after the one and then the other.
    SplashWindow::prepareFonts();
    Database::prepare();
    AppWindows windows(AppWindows::Build::MainWindowFirst);
    QObject::connect(&instance, &SingleInstance::wakeUpRequested, windows.mainWindow.get(), &MainWindow::wakeUp);
    while (shown.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(quint64(std::clamp<qint64>(500 - shown.elapsed(), 0, 10)));
    }
    splash.reset();
    windows.mainWindow->show();
    return app.exec();
}
