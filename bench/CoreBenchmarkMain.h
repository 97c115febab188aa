/*
 * Supplies a macro that expands to a complete main(), so a benchmark program uses it once, at file
 * scope, after its benchmarks.
 */
#pragma once

// main() for a benchmark that needs Qt's event loop without windows (network replies, sockets).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

// The application is made first and, as a local of main(), outlives every benchmark run, so
// sockets and timers made in them have it to work with. Nothing here calls exec(): a benchmark
// that waits for events must run the loop itself.
#define OLVAR_CORE_BENCHMARK_MAIN()                                                                                    \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
