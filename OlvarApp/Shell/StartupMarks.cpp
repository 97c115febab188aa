/*
 * Measures the start against one shared timer, which begin has to start before the other functions
 * read it.
 */
#include "OlvarApp/Shell/StartupMarks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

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

void watchStalls()
{
    // Tested once: switching the category on later starts no watch.
    if (!lcStartup().isInfoEnabled())
        return;
    constexpr qint64 stallMs = 50;
    auto *beat = new QTimer(QCoreApplication::instance());
    beat->setTimerType(Qt::PreciseTimer);
    beat->setInterval(10);
    // Counting starts at this call, so a stall before the first beat shows too. Beats at 200 and
    // 260 ms log "stall: 60 ms, until 260 ms"; a gap of 40 passes quietly.
    QObject::connect(beat, &QTimer::timeout, beat, [last = elapsed()]() mutable {
        const qint64 now = elapsed();
        if (now - last > stallMs)
            qCInfo(lcStartup, "stall: %lld ms, until %lld ms", static_cast<long long>(now - last),
                   static_cast<long long>(now));
        last = now;
    });
    beat->start();
}

} // namespace StartupMarks
