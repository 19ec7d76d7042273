#pragma once

#include <QSize>

// The main window was laid out for a screen 1050 pixels high; on other screens its size
// and a few tall controls follow the screen height.
namespace ScreenScaling {
constexpr int kDesignScreenHeight = 1050;
constexpr QSize kMinimumWindow{860, 600};

// True when a screen of this height changes anything.
bool applies(int screenHeight);
// value × screenHeight / 1050, rounded to the nearest integer with halves to the even
// neighbour. Exact: 753 on a 1225 screen is 878.5 and gives 878.
int scaled(int value, int screenHeight);
// The window's size on such a screen, never below 860 × 600.
QSize windowSize(QSize design, int screenHeight);
} // namespace ScreenScaling
