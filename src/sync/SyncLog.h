#pragma once

#include <QLoggingCategory>

// The download, tracking and SMS side's log category, "vantorel.sync".
Q_DECLARE_LOGGING_CATEGORY(lcSync)
