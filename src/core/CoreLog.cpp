/*
 * Defines the lcCore logging category that the header declares for the core's messages.
 */
#include "core/CoreLog.h"

Q_LOGGING_CATEGORY(lcCore, "vantorel.core")
