#pragma once

#include <QStringList>

class QWidget;

// The texts of a shown window that do not fit the room they are given: labels (also too low,
// cut at the top or bottom), buttons, check boxes, radio buttons, group titles, combo boxes,
// one-line edits, grid titles, grid cells, grid footers and the nodes of lists and trees. Each
// entry names the widget (its object names from the window down) and says what is cut and by how
// much. Hidden widgets are passed over; so are grid cells and nodes that show the whole text as a
// tool tip (free texts).
QStringList cutTexts(QWidget *window);
