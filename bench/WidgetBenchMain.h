#pragma once

// The entry of a benchmark that shows widgets: the application's allocator settings, an offscreen
// display unless one is given, and the test locations for caches and settings; and the main
// thread's CPU time, which a frame's wall time on a busy machine overstates.

#include "RatioToLimit.h"

#include <QApplication>
#include <QStandardPaths>

#include <ctime>

// CPU time of the calling thread in ms: a frame's own work, whatever else the machine is running.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The widget benchmarks' main: the application object and the benchmark run.
inline int runWidgetBenchmarks(int argc, char **argv)
{
    AllocatorSettings::apply();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#define OLVAR_WIDGETS_BENCHMARK_MAIN()                                                                                 \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        return runWidgetBenchmarks(argc, argv);                                                                        \
    }
