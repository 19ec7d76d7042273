#pragma once

#include "core/Prompts.h"

#include <functional>

class DataHub;
class Settings;

// What the download window does once the memo sync of a download has ended (its action mychk):
//
//   1. fetch the unpaid orders (they report their own failures; the steps go on);
//   2. choose the express template of the new paid orders (TemplateChoice);
//   3. refill the main window's filter lists;
//   4. reopen trades, MemTableEh1 and tradelist;
//   5. run the order health check, ask first, or leave it, as the settings' tj1/tj2/tj3 say.
//
// A statement of steps 2 or 4 that fails ends the steps with SqlError (what was written stays);
// the caller shows it in the error box.
class AfterDownloadSteps
{
public:
    struct Hooks
    {
        std::function<void()> getnopay;      // default: getnopay("nopay") on the download client
        std::function<void()> filterExecute; // the main window's province and express-type lists
        std::function<void()> healthCheck;   // the main window's order health check (Save1Click)
    };

    // hub and settings may be nullptr (nothing reopened; no health check).
    AfterDownloadSteps(DataHub *hub, const Settings *settings, Prompts &ui = prompts());

    void mychkExecute();

    // The question of tj2, and its caption.
    static QString checkQuestion();
    static QString checkCaption();

    Hooks hooks;

private:
    DataHub *m_hub;
    const Settings *m_settings;
    Prompts &m_ui;
};
