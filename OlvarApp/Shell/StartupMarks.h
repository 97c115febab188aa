#pragma once

#include <QLoggingCategory>

// Where a start's time goes, from main() to the first painted window: each mark logs the time
// since main() under "com.olvar.planner.startup" at info level, which is off unless asked for
// (QT_LOGGING_RULES="com.olvar.planner.startup.info=true"). The start-up benchmark reads them.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

namespace StartupMarks {

// Called first thing in main(): the marks count from here.
void begin();

// Milliseconds since begin().
qint64 elapsed();

// Logs "<step> at <ms> ms" when the category is on.
void mark(const char *step);

// From now on, while the category is on, logs every turn of the event loop that came more than
// 50 ms after the one before as "stall: <ms> ms, until <ms> ms": while the loop is held, a window
// the display shows stays unpainted (black at first). Off, it costs nothing.
void watchStalls();

} // namespace StartupMarks
