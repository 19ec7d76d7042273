/*
 * Shows the program's message boxes through a replaceable Prompts instance: by default BoxPrompts
 * builds a plain-text QMessageBox above askingWindow() and runs it modally. An Open guard held
 * across exec() raises the count that anyOpen() reads, so timer-driven steps can tell a box is up.
 * install() swaps in another instance without owning it.
 */
#include "core/Prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace {
class BoxPrompts final : public Prompts
{
public:
    void notice(const QString &text, const QString &caption) override
    {
        // Held across exec(), whose event loop still fires timers that check anyOpen().
        const Open open;
        box(askingWindow(), text, caption, false)->exec();
    }
    bool yesNo(const QString &text, const QString &caption) override
    {
        const Open open;
        return box(askingWindow(), text, caption, true)->exec() == QMessageBox::Yes;
    }
};

Prompts *&installed()
{
    static Prompts *p = nullptr;
    return p;
}

// A plain counter, read and changed on the GUI thread only.
int openBoxes = 0;
} // namespace

std::unique_ptr<QMessageBox> Prompts::box(QWidget *parent, const QString &text, const QString &caption,
                                          bool question)
{
    auto box = std::make_unique<QMessageBox>(question ? QMessageBox::Question : QMessageBox::Information, caption,
                                             QString(),
                                             question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    // Plain text, so markup-like names and codes in the message are shown literally.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    if (question)
        box->setDefaultButton(QMessageBox::No);
    return box;
}

QString Prompts::msgokText(const QString &text)
{
    QString t = text;
    if (t.size() < 30)
        t.append(QString(31 - t.size(), QChar(0x3000)));
    return t;
}

QWidget *Prompts::askingWindow()
{
    // A modal dialog comes first, because a box under it would be hidden or unreachable.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void Prompts::plain(const QString &text) { notice(text, QApplication::applicationDisplayName()); }

Prompts &Prompts::instance()
{
    static BoxPrompts boxes;
    // The default instance lives for the whole program; an installed one is used while it is set.
    return installed() ? *installed() : boxes;
}

void Prompts::install(Prompts *prompts) { installed() = prompts; }

bool Prompts::anyOpen() { return openBoxes > 0; }

Prompts::Open::Open() { ++openBoxes; }

Prompts::Open::~Open() { --openBoxes; }
