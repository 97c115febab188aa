#pragma once

#include <QLoggingCategory>

// The boards store and its repository log under "boards"; the held-script retry under
// "script-lock".
Q_DECLARE_LOGGING_CATEGORY(lcBoards)
Q_DECLARE_LOGGING_CATEGORY(lcScriptLock)
