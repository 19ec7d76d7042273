/*
 * Connects the shell's print route to the batch printer and keeps N8 in step with the Kdlist flag.
 */
#include "desk/BatchPrintRoute.h"

#include "core/data/PrintErrorBox.h"
#include "core/settings/Settings.h"
#include "core/shell/Application.h"
#include "core/shell/MainWindow.h"
#include "desk/BatchPrinter.h"
#include "desk/OrderDesk.h"

#include <QAction>
#include <QPointer>

#include <exception>

void attachBatchPrinter(BatchPrinter &printer, MainWindow &main, OrderDesk &desk, const Settings *settings)
{
    // The routes are taken as a value, changed and set back whole, so the other routes keep their
    // handlers.
    ShellRoutes routes = main.routes();
    // Each QPointer becomes null when its object is destroyed, so the route can outlive both the
    // printer and the desk.
    routes.printWaybills = [printerAlive = QPointer<BatchPrinter>(&printer), deskAlive = QPointer<OrderDesk>(&desk)] {
        if (!printerAlive || !deskAlive)
            return;
        // The page and its selection are read at click time.
        const int page = deskAlive->currentPage();
        try {
            showingPrintErrors([&] { printerAlive->SpeedButton2Click(page, deskAlive->selectedRowIds(page)); });
        } catch (const std::exception &e) {
            Application::showError(QString::fromUtf8(e.what()));
        }
    };
    main.setRoutes(std::move(routes));

    QAction *n8 = main.action(QStringLiteral("N8"));
    if (!n8 || !settings)
        return;
    n8->setEnabled(settings->flag(Settings::Kdlist));
    // n8 is the connection's context, so the connection ends when the action is destroyed.
    QObject::connect(settings, &Settings::flagChanged, n8, [n8](Settings::Flag flag, bool on) {
        if (flag == Settings::Kdlist)
            n8->setEnabled(on);
    });
}
