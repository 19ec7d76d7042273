#pragma once

#include <QLoggingCategory>

// The report engine's log category, "vantorel.report".
Q_DECLARE_LOGGING_CATEGORY(lcReport)
