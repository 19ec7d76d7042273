#pragma once

#include <QLoggingCategory>

// The order detail and settings windows' log category, "vantorel.detail".
Q_DECLARE_LOGGING_CATEGORY(lcDetail)
