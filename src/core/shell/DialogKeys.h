#pragma once

#include <QObject>

class QWidget;

// Enter in the program's own dialogs presses no button by itself. Qt makes the first
// "auto-default" push button of a dialog its default, so Enter in any one-line field would press
// it (the settings window's "添加用户", say). Here a push button of an own dialog is no default
// unless the code made it one, and Enter presses a push button only while it has the focus, as
// on the desktop the program comes from. Qt's standard dialogs (message boxes, file and print
// dialogs) keep their OK default.
//
// Installed on the application object by Application; tests that build dialogs under another
// application object install it themselves.
class DialogKeys : public QObject
{
public:
    using QObject::QObject;

    static bool isOwnDialog(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
