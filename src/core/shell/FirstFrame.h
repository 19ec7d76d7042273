#pragma once

#include <QWidget>

#include <functional>

// Runs work once, right after window's first frame is painted (the next turn of the event loop,
// once the frame is out): for what the window does not need to show, but the program needs
// soon after. Nothing runs when window goes first.
void afterFirstFrame(QWidget *window, std::function<void()> work);
