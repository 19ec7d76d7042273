#pragma once

#include <QLoggingCategory>

// The application core's log category, "vantorel.core". Every library logs under its own
// (vantorel.report, .core, .desk, .detail, .sync), and LogFile keeps them all.
Q_DECLARE_LOGGING_CATEGORY(lcCore)
