/*
 * Scales the main window's design sizes by the screen height against 1050 with exact integer
 * rounding, and keeps the window at or above the minimum size.
 */
#include "core/shell/ScreenScaling.h"

#include <algorithm>

namespace ScreenScaling {

bool applies(int screenHeight) { return screenHeight > 0 && screenHeight != kDesignScreenHeight; }

int scaled(int value, int screenHeight)
{
    if (!applies(screenHeight))
        return value;
    // Integer arithmetic: a floating ratio would turn an exact half into 878.50000001.
    const qint64 num = qint64(value) * screenHeight;
    const qint64 den = kDesignScreenHeight;
    qint64 q = num / den;
    const qint64 twiceRest = 2 * (num % den);
    // Halves round to even: 753 × 1225 = 922425 gives q 878 with rest 525; twice the rest equals
    // 1050 and q is even, so the result stays 878.
    if (twiceRest > den || (twiceRest == den && (q % 2) != 0))
        ++q;
    return int(q);
}

QSize windowSize(QSize design, int screenHeight)
{
    if (!applies(screenHeight))
        return design;
    return {std::max(scaled(design.width(), screenHeight), kMinimumWindow.width()),
            std::max(scaled(design.height(), screenHeight), kMinimumWindow.height())};
}

} // namespace ScreenScaling
