#pragma once

#include "desk/OrderGrid.h"

#include <QList>
#include <QString>

// The six order grids of the queue pages and the delivery-range grid, as designed: columns in
// display order with their titles, row and title heights, selection, tool tips and height.
// Yes/no columns show as check boxes; only the mark columns (printstatus on toptrades, sprlist
// on mylist, sends on mysend) and toptrades' express type can be changed in the grid.
namespace QueueGrids {

// The grid names: toptrades, area, mylist, tlist, mysend, tall, tlist2.
const QStringList &names();

// A grid's columns; empty for an unknown name.
QList<GridColumn> columns(const QString &grid);

// A new grid of that name with its columns and options (no dataset yet). A fixed height is set
// for the grids below another one: area 148, tlist 203, tlist2 173.
OrderGrid *create(const QString &grid, QWidget *parent);

} // namespace QueueGrids
