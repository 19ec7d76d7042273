#pragma once

#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

// Every message box of the program goes through this interface, so that tests can
// install a scripted one and no test ever blocks on a modal box.
class Prompts
{
public:
    virtual ~Prompts() = default;
    // A plain OK box with the text exactly as given.
    virtual void notice(const QString &text, const QString &caption) = 0;
    // A Yes/No question; only Yes returns true.
    virtual bool yesNo(const QString &text, const QString &caption) = 0;

    // The common message box: pads short texts as msgokText() says, then shows them.
    void msgok(const QString &text, const QString &caption) { notice(msgokText(text), caption); }
    // A plain OK box: the text as given, captioned with the program's name.
    void plain(const QString &text);
    // Texts shorter than 30 characters are padded with U+3000 to 31; longer stay as they are.
    static QString msgokText(const QString &text);

    // The box the default instance shows: an information box with OK, or a question with Yes
    // and No (No the default). The text is shown as plain text, whatever it holds: messages
    // carry gateway codes, file and template names that may look like markup.
    static std::unique_ptr<QMessageBox> box(QWidget *parent, const QString &text, const QString &caption,
                                            bool question);

    // The window a box or a print dialog belongs above: the modal dialog that is open (it may
    // stay on top of everything else), else the active window; nullptr when there is none.
    static QWidget *askingWindow();

    // The installed instance (message boxes by default). install() does not take ownership;
    // nullptr restores the default.
    static Prompts &instance();
    static void install(Prompts *prompts);

    // Whether a message box or question of the program is open now. Its event loop still
    // runs the timers: the steps they drive skip their ticks while one is open and run on a
    // tick after it closes, so nothing happens behind a question the seller is answering.
    // GUI thread only.
    static bool anyOpen();

protected:
    // Held by an implementation for as long as its box is on screen.
    class Open
    {
    public:
        Open();
        ~Open();
        Open(const Open &) = delete;
        Open &operator=(const Open &) = delete;
    };
};

// Shorthand used throughout the program.
inline Prompts &prompts() { return Prompts::instance(); }
