/*
 * Paints the footer row by following the grid's horizontal header, so each footer cell sits under
 * its column at the column's current position and width after scrolling, moving or resizing.
 * Hidden and off-screen columns are skipped.
 */
#include "desk/OrderGridFooter.h"

#include <QHeaderView>
#include <QPainter>

void OrderGridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    const QHeaderView *header = m_grid->horizontalHeader();
    // Header positions count from the grid's viewport; subtracting the footer's x moves them into
    // footer coordinates.
    const int offset = m_grid->viewport()->x() - x();
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QRect cell(header->sectionViewportPosition(c) + offset, 0, header->sectionSize(c), height());
        if (cell.right() < 0 || cell.left() > width())
            continue;
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(cell.topRight(), cell.bottomRight());
        const GridColumn &column = m_grid->columns().at(c);
        if (column.footer == GridColumn::NoFooter)
            continue;
        p.setPen(palette().color(QPalette::ButtonText));
        const Qt::Alignment align =
            (column.footer == GridColumn::FooterSum ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        // The text is inset 3 pixels on the left and 4 on the right and elided to fit; a 60-pixel
        // column leaves 53 pixels.
        p.drawText(cell.adjusted(3, 0, -4, 0), int(align),
                   fontMetrics().elidedText(m_grid->footerText(c), Qt::ElideRight, cell.width() - 7));
    }
}
