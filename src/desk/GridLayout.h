#pragma once

#include "core/Paths.h"

#include <QString>

class OrderGrid;

// Saved column layouts of the order grids in an INI file (config/main.ini of the data folder),
// one section per grid, e.g. [main1] for toptrades.
//
// Within a section every column has one key "<grid>.<field>" (toptrades.buyer_nick) whose value
// is four integers separated by commas:
//     position   the column's place from the left, 0 first
//     width      in pixels, also kept for a hidden column
//     marker     the title's sort marker: 0 none, 1 ascending, 2 descending
//     visible    1 shown, 0 hidden
// and the grid has the keys "<grid>.RowHeight" (pixels) and "<grid>.RowLines" (text lines).
// Keys of other grids, unknown fields and values that do not read as such a list are ignored,
// so a hand-edited or older file never stops a restore. A file far above any real size
// (IniFile::problem) is left alone: nothing is restored from it, saved into it or erased.
namespace GridLayout {

// Writes the grid's layout into section; keys already there are overwritten, the section is
// not emptied first. False when the file cannot be written.
bool save(const OrderGrid &grid, const QString &section, const QString &file = Paths::mainIni());

// Only when the section exists: applies order, widths, markers (the data is not sorted) and
// visibility, the stored row lines, then row height 22 and, for tlist and tlist2, row lines 1.
// False when there is no such section (a missing file included); the grid is left as it was.
bool restore(OrderGrid &grid, const QString &section, const QString &file = Paths::mainIni());

// Removes the section. The grids keep their layout until the program starts again.
void erase(const QString &section, const QString &file = Paths::mainIni());

} // namespace GridLayout
