#pragma once

#include <QApplication>

// The program's application object: Chinese texts on Qt's standard buttons, the font
// substitutes for the Windows font names the windows and templates use, and one edge
// where exceptions that reach the event loop are shown in a message box instead of
// ending the program.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows an error the way the event loop's edge does: an OK box captioned with the
    // program's name.
    static void showError(const QString &text);
};
