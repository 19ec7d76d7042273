#pragma once

#include <QColor>
#include <QString>

// Row colouring of the order queue grids (toptrades, mylist, mysend, tall).

// A colour word of the old system, 0x00BBGGRR (red in the low byte), as a colour.
QColor colourFromBgr(quint32 bgr);

// The seller's flag colour for the flag texts "1" (red) to "5" (purple); an invalid colour for
// any other text, "0" and an empty flag included.
QColor flagColour(const QString &flag);

// The background of a row: with shades (setting Grid2) white for the first row, light grey
// for the second and so on; then with flag colours (setting Grid1) the row's flag colour, which
// wins over the shade. row is the 0-based position in the grid. An invalid colour leaves the
// grid's own background.
QColor queueRowColour(int row, const QString &flag, bool flagColours, bool shades);
