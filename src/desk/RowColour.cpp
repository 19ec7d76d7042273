/*
 * Turns stored colour words, the seller's flag texts and row positions into grid backgrounds,
 * where a valid flag colour overrides the alternating shade.
 */
#include "desk/RowColour.h"

QColor colourFromBgr(quint32 bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

QColor flagColour(const QString &flag)
{
    static const quint32 colours[] = {0x005959FF, 0x0000FFFF, 0x0080FF80, 0x00FEA95C, 0x00F935EA};
    if (flag.size() != 1 || flag.at(0) < QLatin1Char('1') || flag.at(0) > QLatin1Char('5'))
        return {};
    // Subtracting '1' maps the flag texts "1" to "5" onto indexes 0 to 4; "3" picks the third
    // entry.
    return colourFromBgr(colours[flag.at(0).unicode() - '1']);
}

QColor queueRowColour(int row, const QString &flag, bool flagColours, bool shades)
{
    QColor colour;
    // Row 0 gets the first colour, so the 1st, 3rd, ... rows shown share it.
    if (shades)
        colour = colourFromBgr(row % 2 == 0 ? 0x00FFFFFF : 0x00EAEAEA); // record numbers 1, 3, ... white
    if (flagColours) {
        const QColor flagged = flagColour(flag);
        if (flagged.isValid())
            colour = flagged;
    }
    return colour;
}
