#pragma once

#include "core/uweb/Top.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

class DataHub;
class HttpClient;
class Prompts;
class Settings;

// Where the express companies deliver in the area of the current order: the stored `kdarea`
// rows of the area, or, when none are stored, the companies' coverage asked of the gateway
// (taobao.logistics.partners.get from the current shop's area) and stored per company. No
// widgets; the delivery-area window shows what each call returns.
//
//   DeliveryAreaLookup lookup(*Settings::instance(), *DataHub::instance(), hubHttp(), prompts(), Paths::dataDir());
//   const DeliveryAreaLookup::View v = lookup.report();
//   if (v.filled) ... label and lines replace the window's; if (v.show) ... show the window
//
// The current order is the current row of the hub's `trades`, read afresh by its row id. The
// stored rows are those of the hub's `area` filter, which the queues set on a click; until
// then it is the placeholder "area_id=110" and nothing has been chosen. Every message goes
// through the prompts; nothing is stored unless the gateway's whole reply was read.
class DeliveryAreaLookup
{
public:
    struct View
    {
        bool show = false;   // report(): open the window (also when a refresh showed why it stopped)
        bool filled = false; // label and lines replace what the window shows
        QString label;
        QStringList lines;
    };

    DeliveryAreaLookup(Settings &settings, DataHub &hub, HttpClient &http, Prompts &prompts, const QString &folder);

    // The stored coverage of the chosen order's area, most used company first; a refresh
    // when none is stored and the order has a six-character area.
    View report();
    // Asks the gateway for the area's partners and stores the coverage of every template's
    // company: one `kdarea` row per area and company, written in one transaction.
    View refresh();

    // "地址： " + state, city and district, each followed by a blank, + address.
    static QString addressLabel(const QVariantMap &order);
    // The request of refresh().
    static uweb::TopParams params(const QString &sourceArea, const QString &targetArea);
    // The line between companies: 93 "-".
    static QString rule();

private:
    QVariantMap currentOrder() const;
    void tellFailure() const;

    Settings &m_settings;
    DataHub &m_hub;
    HttpClient &m_http;
    Prompts &m_prompts;
    QString m_folder;
};
