#pragma once

#include <QObject>

// Owns the program's database objects. Built right after the main window; building it
// opens the database, and a failure is shown to the operator while start-up goes on
// with empty queues.
class DataHub : public QObject
{
    Q_OBJECT
public:
    explicit DataHub(QObject *parent = nullptr);
    ~DataHub() override;

    bool isOpen() const;
    // Opens the database and everything on it; on failure shows why and returns false.
    bool open();
};
