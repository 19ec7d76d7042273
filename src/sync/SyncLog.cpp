/*
 * Defines the sync log category that the header declares.
 */
#include "sync/SyncLog.h"

Q_LOGGING_CATEGORY(lcSync, "vantorel.sync")
