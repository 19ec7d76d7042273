#pragma once

#include <QApplication>

#include <exception>

// The program's application object: Chinese texts on Qt's standard buttons, the font
// substitutes for the Windows font names the windows and templates use, and one edge
// where exceptions that reach the event loop are shown in a message box instead of
// ending the program.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    // The program's title: the main window's caption, and the caption of every box that has
    // none of its own (the application's display name).
    static QString title();

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows an error the way the event loop's edge does: an OK box captioned with the
    // program's title.
    static void showError(const QString &text);
};

// Runs a command and shows what it throws (a statement the database refused, say) in the error
// box: for handlers that are also called directly, outside the event loop's edge.
template <typename Work>
void guarded(Work work)
{
    try {
        work();
    } catch (const std::exception &e) {
        Application::showError(QString::fromUtf8(e.what()));
    }
}
