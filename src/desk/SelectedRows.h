#pragma once

#include "core/data/SqlRun.h"

#include <QList>
#include <QString>

class DataHub;
class HubDataset;

// The commands that act on the rows selected in a grid (OrderGrid::selectedRowIds), for the
// queues, the batch-edit dialog, the district grid of the settings window, the tracking window
// and the SMS job manager. Each runs in one transaction with every value bound; nothing happens
// when no row is selected. A failure rolls everything back, reopens the datasets it touched and
// throws SqlError for the caller's error box.

// Sets field on the rows ids of dataset: to text when it is not empty, else to flag. field
// must be a column of the dataset's table (anything else throws SqlError before any write).
// The rows show the new value at once and stay selected. On trades, field "status" also sets
// the status of each order's lines, and then hub.tradelist is reopened. Other datasets of the
// hub over the same table show the new values too.
void prselect(DataHub &hub, HubDataset &dataset, const QList<qint64> &ids, bool flag, const QString &text,
              const QString &field);

// Deletes the rows ids of dataset's table by row id; on trades also every line of each deleted
// order (tradelist rows with its tid), never for rows of another table. Then reopens every
// dataset of the hub over the table and, on trades, hub.tradelist.
void delrec(DataHub &hub, HubDataset &dataset, const QList<qint64> &ids);
