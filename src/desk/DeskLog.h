#pragma once

#include <QLoggingCategory>

// The order desk's log category, "vantorel.desk".
Q_DECLARE_LOGGING_CATEGORY(lcDesk)
