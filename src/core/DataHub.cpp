#include "core/DataHub.h"

#include <QSqlDatabase>

DataHub::DataHub(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Tdbs"));
    open();
}

DataHub::~DataHub() = default;

bool DataHub::isOpen() const
{
    return QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen();
}

bool DataHub::open()
{
    // The connection itself comes with the database layer.
    return isOpen();
}
