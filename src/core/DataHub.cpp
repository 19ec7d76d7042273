/*
 * Opens the database when the hub is built and closes it when the hub is destroyed; a failed open
 * shows the error connExecute reports in a notice box and returns false.
 */
#include "core/DataHub.h"

#include "core/Database.h"
#include "core/DatabaseMaintenance.h"
#include "core/Prompts.h"

#include <QGuiApplication>

DataHub::DataHub(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Tdbs"));
    open();
}

DataHub::~DataHub() { Database::close(); }

bool DataHub::isOpen() const { return Database::isOpen(); }

bool DataHub::open()
{
    QString error;
    if (connExecute(&error))
        return true;
    prompts().notice(error, QGuiApplication::applicationDisplayName());
    return false;
}
