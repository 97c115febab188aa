/*
 * Defines the two logging categories, whose names are what logging rules filter by.
 */
#include "OlvarData/Boards/BoardsLogging.h"

Q_LOGGING_CATEGORY(lcBoards, "com.olvar.planner.boards")
Q_LOGGING_CATEGORY(lcScriptLock, "com.olvar.planner.script-lock")
