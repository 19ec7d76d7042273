/*
 * Defines the order desk's logging category, declared in DeskLog.h, under which the desk's
 * warnings are written.
 */
#include "desk/DeskLog.h"

Q_LOGGING_CATEGORY(lcDesk, "vantorel.desk")
