#pragma once

#include "desk/OrderGrid.h"

// The footer row under the grid: sums and counts of the columns that have them.
class OrderGridFooter : public QWidget
{
public:
    explicit OrderGridFooter(OrderGrid *grid) : QWidget(grid), m_grid(grid) { setObjectName(QStringLiteral("footer")); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    OrderGrid *m_grid;
};
