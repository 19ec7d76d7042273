#include "core/Prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace {
class BoxPrompts final : public Prompts
{
public:
    void notice(const QString &text, const QString &caption) override
    {
        const Open open;
        QMessageBox::information(askingWindow(), caption, text);
    }
    bool yesNo(const QString &text, const QString &caption) override
    {
        const Open open;
        return QMessageBox::question(askingWindow(), caption, text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    }
};

Prompts *&installed()
{
    static Prompts *p = nullptr;
    return p;
}

int openBoxes = 0;
} // namespace

QString Prompts::msgokText(const QString &text)
{
    QString t = text;
    if (t.size() < 30)
        t.append(QString(31 - t.size(), QChar(0x3000)));
    return t;
}

QWidget *Prompts::askingWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void Prompts::plain(const QString &text) { notice(text, QApplication::applicationDisplayName()); }

Prompts &Prompts::instance()
{
    static BoxPrompts boxes;
    return installed() ? *installed() : boxes;
}

void Prompts::install(Prompts *prompts) { installed() = prompts; }

bool Prompts::anyOpen() { return openBoxes > 0; }

Prompts::Open::Open() { ++openBoxes; }

Prompts::Open::~Open() { --openBoxes; }
