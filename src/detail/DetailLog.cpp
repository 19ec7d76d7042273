/*
 * Defines the logging category the detail code's qCWarning calls use.
 */
#include "detail/DetailLog.h"

Q_LOGGING_CATEGORY(lcDetail, "vantorel.detail")
