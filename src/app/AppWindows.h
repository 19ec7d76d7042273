#pragma once

#include <memory>

class AboutBox;
class AfterDownloadSteps;
class BatchEditDialog;
class BatchPrinter;
class DataHub;
class DeliveryAreaReport;
class ExcelImportWindow;
class MainWindow;
class ManualWaybillPage;
class OrderDesk;
class OrderDetailDialog;
class OrderHealthCheck;
class QueueFilterColumns;
class OrderDownloadWindow;
class Settings;
class ShipmentRecorder;
class ShippingPage;
class SettingsWindow;
class SmsComposeDialog;
class SmsJobManager;
class TrackingWindow;

// The program's windows and data hub. They are built once, in this order, live until the
// program ends and are freed in reverse order. The main window comes first, so it exists
// before the data hub opens the database; the settings window is built after the
// database is open.
struct AppWindows
{
    // MainWindowFirst, as the program starts: the main window with its pages, the data hub and
    // the services are built at once; the other windows (from the SMS compose dialog on, in
    // their order) right after the main window's first frame is painted, or as soon as anything
    // reaches for one of them, whichever comes first. Whole builds everything at once.
    enum class Build { Whole, MainWindowFirst };
    explicit AppWindows(Build build = Build::Whole);
    ~AppWindows();
    AppWindows(const AppWindows &) = delete;
    AppWindows &operator=(const AppWindows &) = delete;

    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<DataHub> dataHub;
    std::unique_ptr<Settings> liveSettings; // loaded once the database is open
    std::unique_ptr<ShipmentRecorder> shipments; // shared by the shipping page and the order dialog
    std::unique_ptr<OrderDesk> orderDesk;   // the queue pages of the main window
    std::unique_ptr<QueueFilterColumns> queueFilters; // their filter columns
    std::unique_ptr<BatchPrinter> batchPrinter; // the toolbar's 打印; the order dialog's after-print steps
    std::unique_ptr<OrderHealthCheck> healthCheck; // 订单体检: the toolbar, Save1 and the after-download steps
    std::unique_ptr<ShippingPage> shippingPage; // batch and scan shipping on the desk's page t3
    std::unique_ptr<ManualWaybillPage> manualWaybill; // the desk's page tt1; goes before the printer
    std::unique_ptr<SmsComposeDialog> smsCompose;
    std::unique_ptr<SmsJobManager> smsJobs;
    std::unique_ptr<DeliveryAreaReport> deliveryAreas;
    std::unique_ptr<AfterDownloadSteps> afterDownloadSteps; // the download window's mychk; outlives it
    std::unique_ptr<OrderDownloadWindow> orderDownload;
    std::unique_ptr<BatchEditDialog> batchEdit;
    std::unique_ptr<SettingsWindow> settings;
    std::unique_ptr<OrderDetailDialog> orderDetail;
    std::unique_ptr<AboutBox> about;
    std::unique_ptr<ExcelImportWindow> excelImport;
    std::unique_ptr<TrackingWindow> tracking;

    // Builds the windows that follow the main window, once; nothing when they are there.
    void buildOtherWindows();

private:
    void route();
};
