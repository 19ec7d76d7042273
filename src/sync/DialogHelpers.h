#pragma once

class QEvent;
class QShowEvent;
class QStatusBar;
class QWidget;

// Small window habits shared by the SMS windows.

// Shows a control's hint in the window's status bar; true when the event was a hint.
bool showStatusTip(QEvent *event, QStatusBar *bar);
// Centres the window on its parent when the program shows it (not when the system re-exposes it).
void centreOnParent(QWidget *window, const QShowEvent *event);
