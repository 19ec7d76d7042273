/*
 * Hooks the order check into the main window's healthCheck route for as long as this object lives.
 * Save1Click runs HealthCheck with options from settings, or defaults when there are none. It then
 * refills the check tree through the desk's hook and refreshes the trades and MemTableEh1
 * datasets. A std::exception from either step is shown and the call returns false.
 */
#include "desk/OrderHealthCheck.h"

#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/shell/Application.h"
#include "core/shell/MainWindow.h"
#include "desk/HealthCheck.h"
#include "desk/OrderDesk.h"

#include <exception>

OrderHealthCheck::OrderHealthCheck(MainWindow &main, OrderDesk &desk, DataHub &hub, const Settings *settings,
                                   QObject *parent)
    : QObject(parent), m_main(&main), m_desk(&desk), m_hub(hub), m_settings(settings)
{
    setObjectName(QStringLiteral("OrderHealthCheck"));
    // Copies all routes, replaces only healthCheck and sets them back, so other routes are
    // untouched.
    ShellRoutes routes = main.routes();
    routes.healthCheck = [this] { Save1Click(); };
    main.setRoutes(std::move(routes));
}

OrderHealthCheck::~OrderHealthCheck()
{
    // m_main is a QPointer, so a window already destroyed is skipped.
    if (m_main) {
        ShellRoutes routes = m_main->routes();
        routes.healthCheck = nullptr;
        m_main->setRoutes(std::move(routes));
    }
}

bool OrderHealthCheck::Save1Click()
{
    try {
        HealthCheck().run(m_settings ? HealthCheckOptions::fromSettings(*m_settings) : HealthCheckOptions());
        // Runs only when the check itself did not throw.
        refresh();
        return true;
    } catch (const std::exception &e) {
        Application::showError(QString::fromUtf8(e.what()));
        return false;
    }
}

void OrderHealthCheck::refresh()
{
    if (m_desk && m_desk->hooks().refillCheckTree)
        m_desk->hooks().refillCheckTree();
    for (HubDataset *dataset : {m_hub.trades, m_hub.MemTableEh1}) {
        QString error;
        // The first dataset that fails throws, so any dataset after it in the list is not
        // refreshed.
        if (!dataset->refresh(&error))
            throw SqlError(error.toStdString());
    }
}
