#pragma once

#include <QObject>
#include <QPointer>

class DataHub;
class MainWindow;
class OrderDesk;
class Settings;

// The order check as the operator runs it: the toolbar's "订单体检" (SpeedButton5, the shell's
// healthCheck route), the grids' menu item Save1, and the steps after an order download, which
// call Save1Click(). It runs HealthCheck with the settings' ord1..ord6, then refills the check
// tree Tin (through the desk's hook) and reopens trades and MemTableEh1, so the grids show the
// new codes and markers under their current filters; the filter lists stay as they are. With no
// option on it only refreshes. It shows no message of its own: a statement that fails ends the
// check with the error in the program's error box, keeps what ran before and refreshes nothing.
class OrderHealthCheck : public QObject
{
    Q_OBJECT
public:
    // settings may be nullptr (no option on). Sets the shell's healthCheck route.
    OrderHealthCheck(MainWindow &main, OrderDesk &desk, DataHub &hub, const Settings *settings,
                     QObject *parent = nullptr);
    // Empties the route.
    ~OrderHealthCheck() override;

public Q_SLOTS:
    // True when the check and the refresh went through.
    bool Save1Click();

private:
    void refresh();

    QPointer<MainWindow> m_main;
    QPointer<OrderDesk> m_desk;
    DataHub &m_hub;
    const Settings *m_settings;
};
