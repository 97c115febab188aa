/*
 * Defines the shell's log categories and sets the default filter, with the engine's rules placed
 * last because Qt lets the last matching rule win.
 */
#include "OlvarApp/Shell/ShellLog.h"

#include "Platform/HumanVerification/EngineLogging.h"

Q_LOGGING_CATEGORY(lcWidget, "com.olvar.planner.widget")
Q_LOGGING_CATEGORY(lcShell, "com.olvar.planner.shell")
Q_LOGGING_CATEGORY(lcSearch, "com.olvar.planner.search")
Q_LOGGING_CATEGORY(lcNotify, "com.olvar.planner.notifications")
Q_LOGGING_CATEGORY(lcUpdate, "com.olvar.planner.update")

QString ShellLog::quietRules()
{
    return QStringLiteral("*.debug=false\n*.info=false\n") + EngineLogging::filterRules();
}

void ShellLog::applyQuietRules()
{
    QLoggingCategory::setFilterRules(quietRules());
}
