/*
 * Builds the program's windows and services and wires them to each other. The constructor makes
 * the main window, data hub and settings first, checks the stored secrets before the settings
 * load, then builds the desk pages, the printer and the health check, and gives the main window
 * its routes. The remaining windows come from buildOtherWindows, either at once or after the main
 * window's first frame. The hooks and routes here that reach one of those windows call
 * buildOtherWindows first, and it returns early once they exist, so they are built only once.
 */
#include "app/AppWindows.h"

#include "core/shell/AboutBox.h"
#include "core/shell/Application.h"
#include "core/shell/FirstFrame.h"
#include "core/data/DataHub.h"
#include "core/data/DatabaseMaintenance.h"
#include "core/update/FileVersion.h"
#include "core/shell/MainWindow.h"
#include "core/Prompts.h"
#include "core/settings/SecretCheck.h"
#include "core/settings/SecretStore.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsBinding.h"
#include "core/ship/ShipmentRecorder.h"
#include "core/update/UpdateCheck.h"
#include "core/update/UpdateFiles.h"
#include "desk/BatchEditDialog.h"
#include "desk/BatchPrintRoute.h"
#include "desk/BatchPrinter.h"
#include "desk/ExcelImportWindow.h"
#include "desk/ManualWaybillPage.h"
#include "desk/OrderDesk.h"
#include "desk/OrderHealthCheck.h"
#include "desk/QueueFilterColumns.h"
#include "desk/ShippingPage.h"
#include "detail/OrderDetailDialog.h"
#include "detail/SettingsWindow.h"
#include "detail/SinglePrintButtons.h"
#include "sync/AfterDownloadSteps.h"
#include "sync/DeliveryAreaReport.h"
#include "sync/OrderDownloadWindow.h"
#include "sync/SmsComposeDialog.h"
#include "sync/SmsJobManager.h"
#include "sync/TrackingWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTreeWidget>

AppWindows::AppWindows(Build build)
{
    mainWindow = std::make_unique<MainWindow>();
    MainWindow *main = mainWindow.get();
    dataHub = std::make_unique<DataHub>();
    liveSettings = std::make_unique<Settings>();
    // Settings load only when the hub has the database open; otherwise liveSettings stays as
    // constructed.
    if (dataHub->isOpen()) {
        try {
            // Before the settings load, so that nothing is re-sealed under a doubtful key.
            const QString keyProblem = checkStoredSecrets(secrets());
            // An empty string means the check found nothing; a non-empty one is shown as a notice
            // and startup goes on.
            if (!keyProblem.isEmpty())
                prompts().notice(keyProblem, QStringLiteral("密钥文件"));
        } catch (const std::exception &e) {
            // A throw from the check is only shown, so the settings still load below.
            prompts().notice(QString::fromStdString(e.what()), QStringLiteral("密钥文件"));
        }
        try {
            liveSettings->load();
        } catch (const std::exception &e) { // a database or key-file failure: start with defaults
            prompts().notice(QString::fromStdString(e.what()), QStringLiteral("用户设置"));
        }
    }
    // Bound after the load attempt, so the menu items see the settings as loaded, or as
    // constructed when loading failed.
    SettingsBinding::bindMenuItems(liveSettings.get(), main);
    shipments = std::make_unique<ShipmentRecorder>(*liveSettings, hubHttp(), dataHub.get());
    orderDesk = std::make_unique<OrderDesk>(*main, *dataHub, liveSettings.get());
    queueFilters = std::make_unique<QueueFilterColumns>(*orderDesk, *dataHub);
    shippingPage = std::make_unique<ShippingPage>(*orderDesk, *dataHub, *shipments, *liveSettings);
    orderDesk->start();
    batchPrinter = std::make_unique<BatchPrinter>(*dataHub, liveSettings.get());
    attachBatchPrinter(*batchPrinter, *main, *orderDesk, liveSettings.get());
    manualWaybill = std::make_unique<ManualWaybillPage>(*orderDesk, *dataHub, liveSettings.get());
    // The printer reaches the manual waybill page only through this hook, passing on the printer
    // name it was given.
    batchPrinter->manualWaybill = [page = manualWaybill.get()](const QString &printer) { page->print(printer); };
    healthCheck = std::make_unique<OrderHealthCheck>(*main, *orderDesk, *dataHub, liveSettings.get());
    // What reaches the other windows from here first makes sure they are there.
    shipments->setSmsSender([this] {
        buildOtherWindows();
        // smsJobs was just set by buildOtherWindows, so this call never finds it null.
        smsJobs->sms1Click();
    });
    orderDesk->hooks().refreshMemos = [this](const QString &nick) {
        buildOtherWindows();
        orderDownload->memoSync().getmemo(nick);
    };
    orderDesk->hooks().openOrderDetail = [this](qint64 rowId, const QString &) {
        buildOtherWindows();
        orderDetail->openOrder(rowId);
    };

    // Routes are set before the other windows exist; each route that needs one of them builds them
    // on first use.
    route();
    // Queued, so the quit reaches the event loop after the handlers of the close signal have
    // returned.
    QObject::connect(main, &MainWindow::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        main->applyScreenScaling(screen->size().height());
    // With MainWindowFirst, a hook or route may build the windows before the first frame; the
    // guard in buildOtherWindows then makes the deferred call do nothing.
    if (build == Build::MainWindowFirst)
        afterFirstFrame(main, [this] { buildOtherWindows(); });
    else
        buildOtherWindows();
}

void AppWindows::buildOtherWindows()
{
    // smsCompose is the first window built below, so its presence stands for the whole set.
    if (smsCompose)
        return;
    MainWindow *main = mainWindow.get();
    smsCompose = std::make_unique<SmsComposeDialog>(liveSettings.get(), dataHub.get(), main);
    smsJobs = std::make_unique<SmsJobManager>(*liveSettings, dataHub.get(), main);
    smsJobs->setComposeDialog(smsCompose.get());
    deliveryAreas = std::make_unique<DeliveryAreaReport>(*liveSettings, *dataHub, main);
    orderDownload = std::make_unique<OrderDownloadWindow>(main, dataHub.get());
    // The download hooks reach the desk and the filter columns, which the constructor has already
    // built.
    orderDownload->download().hooks.showPaidQueue = [this] { orderDesk->Label2Click(); };
    orderDownload->download().hooks.clearCheckTree = [this] {
        // checkTree may return null; then nothing is cleared.
        if (QTreeWidget *tree = queueFilters->checkTree())
            tree->clear();
    };
    afterDownloadSteps = std::make_unique<AfterDownloadSteps>(dataHub.get(), liveSettings.get());
    afterDownloadSteps->hooks.filterExecute = [this] {
        // The desk's hook is read when the steps run, so whatever is set then is called, and an
        // empty one is skipped.
        if (orderDesk->hooks().filterExecute)
            orderDesk->hooks().filterExecute();
    };
    afterDownloadSteps->hooks.healthCheck = [this] { healthCheck->Save1Click(); };
    // Shown here: the memo sync that ends in these steps must not see their failures.
    orderDownload->afterDownloadSteps = [this] { guarded([this] { afterDownloadSteps->mychkExecute(); }); };
    batchEdit = std::make_unique<BatchEditDialog>(*orderDesk, *dataHub, liveSettings.get(), main);
    batchEdit->refillExpressTypes = [this](const QStringList &names) { queueFilters->setExpressTypes(names); };
    smsJobs->setScheduleDialog(*batchEdit);
    settings = std::make_unique<SettingsWindow>(liveSettings.get(), main);
    orderDetail = std::make_unique<OrderDetailDialog>(*dataHub, liveSettings.get(), main);
    orderDetail->deliveryAreas = [this] {
        // Goes through the main window's routes, so it uses the deliveryAreas route that route()
        // set; an empty route does nothing.
        if (const auto &report = mainWindow->routes().deliveryAreas)
            report();
    };
    orderDetail->copyReceiver = [this] { orderDesk->N36Click(); };
    attachSinglePrintShip(*orderDetail, *dataHub, *batchPrinter, *shipments, *liveSettings);
    about = std::make_unique<AboutBox>(main);
    // The import window works on the desk's "toptrades" grid.
    excelImport = std::make_unique<ExcelImportWindow>(main, orderDesk->grid(QStringLiteral("toptrades")));
    tracking = std::make_unique<TrackingWindow>(*liveSettings, dataHub.get(), smsJobs.get(), main);
}

// Children of the main window go before it; the main window goes last.
AppWindows::~AppWindows() = default;

void AppWindows::route()
{
    ShellRoutes r = mainWindow->routes(); // keeps what the order desk set
    r.downloadOrders = [this] {
        buildOtherWindows();
        orderDownload->setNotebookPage(0);
        orderDownload->exec();
    };
    r.startDownload = [this] {
        buildOtherWindows();
        orderDownload->SpeedButton1Click();
    };
    r.importOrders = [this] {
        buildOtherWindows();
        excelImport->exec();
    };
    r.openSettings = [this](int page) {
        buildOtherWindows();
        settings->open(page);
    };
    // Maintenance needs none of the other windows; it gets a step that closes the hub's datasets.
    r.maintenance = [this] { dbMaintenance([this] { dataHub->closeDatasets(); }); };
    r.smsJobs = [this] {
        buildOtherWindows();
        smsJobs->show();
        smsJobs->raise();
        smsJobs->nav1Click(1);
    };
    r.tracking = [this] {
        buildOtherWindows();
        tracking->N7Click();
        tracking->show();
        tracking->raise();
    };
    r.deliveryAreas = [this] {
        buildOtherWindows();
        deliveryAreas->showForCurrentOrder();
    };
    r.updateCheck = [this] {
        // A new check on the program folder is made each time the route runs.
        UpdateCheck check(UpdateFiles::programFolder());
        // Ending for the updater is a normal close: the print log is purged as always.
        check.quitApplication = [this] { mainWindow->close(); };
        check.run();
    };
    r.about = [this] {
        buildOtherWindows();
        about->show();
        about->raise();
        // The version is read from the running program's file each time the box is shown.
        about->setVersion(fileversion(QCoreApplication::applicationFilePath()));
    };
    // The main window takes the copy, with its earlier entries and the ones filled in above, in
    // place of its current routes.
    mainWindow->setRoutes(std::move(r));
}
