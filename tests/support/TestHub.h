#pragma once

#include "core/data/DataHub.h"
#include "support/ScriptedPrompts.h"
#include "support/TestDatabase.h"

#include <memory>

// A fresh seed database with scripted prompts; start() builds the data hub over it once the
// test has stored its rows, so the hub's datasets open on them.
struct TestHub
{
    TestDatabase database;
    ScriptedPrompts scripted;
    std::unique_ptr<DataHub> hub;

    TestHub()
    {
        if (!database.isOpen())
            qFatal("no seed database: %s", qPrintable(database.error()));
    }
    ~TestHub() { hub.reset(); } // the datasets go before the connection

    DataHub &start()
    {
        hub = std::make_unique<DataHub>();
        return *hub;
    }
};
