#include "OlvarApp/Shell/StartupMarks.h"

#include <QElapsedTimer>

Q_LOGGING_CATEGORY(lcStartup, "com.olvar.planner.startup", QtWarningMsg)

namespace {
QElapsedTimer &startupMarksTimer()
{
    static QElapsedTimer timer;
    return timer;
}
} // namespace

namespace StartupMarks {

void begin()
{
    startupMarksTimer().start();
}

qint64 elapsed()
{
    return startupMarksTimer().elapsed();
}

void mark(const char *step)
{
    qCInfo(lcStartup, "%s at %lld ms", step, static_cast<long long>(elapsed()));
}

} // namespace StartupMarks
