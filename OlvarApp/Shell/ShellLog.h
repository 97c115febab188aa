#pragma once

#include <QLoggingCategory>

// The application's own log categories, one per component.
Q_DECLARE_LOGGING_CATEGORY(lcWidget)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcSearch)
Q_DECLARE_LOGGING_CATEGORY(lcNotify)
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

namespace ShellLog {

// What the terminal shows unless QT_LOGGING_RULES (or QT_LOGGING_CONF) says otherwise: warnings
// and errors of every category, and none of the web engine's own diagnostics. The application's
// notes on what it does are there for the asking, per category (see the README).
QString quietRules();
void applyQuietRules();

} // namespace ShellLog
