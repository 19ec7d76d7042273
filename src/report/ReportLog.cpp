/*
 * Defines the lcReport logging category that the report header declares.
 */
#include "report/ReportLog.h"

Q_LOGGING_CATEGORY(lcReport, "vantorel.report")
