#pragma once

#include "core/Prompts.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

// Records every message box and answers questions from a script (default: No).
// Installs itself on construction and restores the previous behaviour on destruction.
class ScriptedPrompts final : public Prompts
{
public:
    struct Shown
    {
        QString kind; // "notice" or "yesno"
        QString text;
        QString caption;
    };

    ScriptedPrompts() { Prompts::install(this); }
    ~ScriptedPrompts() override { Prompts::install(nullptr); }

    void notice(const QString &text, const QString &caption) override
    {
        show({QStringLiteral("notice"), text, caption});
    }
    bool yesNo(const QString &text, const QString &caption) override
    {
        show({QStringLiteral("yesno"), text, caption});
        return answers.isEmpty() ? false : answers.takeFirst();
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.text;
        return out;
    }

    QList<Shown> shown;
    QList<bool> answers; // answers to the next questions, in order
    // Runs while each box is open, as the time the seller takes to answer: timers fired here
    // find a box open (Prompts::anyOpen()).
    std::function<void(const Shown &)> whileOpen;

private:
    void show(const Shown &box)
    {
        shown.append(box);
        if (whileOpen) {
            const Open open;
            whileOpen(box);
        }
    }
};
