/*
 * Two dialog helpers: one puts status-tip events into a status bar, and the other centres a window
 * on its parent when the program shows it.
 */
#include "sync/DialogHelpers.h"

#include <QShowEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QWidget>

bool showStatusTip(QEvent *event, QStatusBar *bar)
{
    if (event->type() != QEvent::StatusTip)
        return false;
    // This cast holds because the event type was checked above.
    bar->showMessage(static_cast<QStatusTipEvent *>(event)->tip());
    return true;
}

void centreOnParent(QWidget *window, const QShowEvent *event)
{
    const QWidget *main = window->parentWidget();
    if (event->spontaneous() || !main)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(main->frameGeometry().center());
    window->move(frame.topLeft());
}
