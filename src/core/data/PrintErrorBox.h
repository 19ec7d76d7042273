#pragma once

#include "core/Prompts.h"
#include "core/data/DataHub.h"

// The caption the print commands show a failed print under.
inline QString printErrorCaption() { return QStringLiteral("打印出错啦"); }

// Runs a print command: a PrintError (no printer, a template that cannot be read) is shown
// under printErrorCaption(); anything else it throws goes on to the caller.
template <typename Work>
void showingPrintErrors(Work work)
{
    try {
        work();
    } catch (const PrintError &e) {
        prompts().notice(QString::fromUtf8(e.what()), printErrorCaption());
    }
}
