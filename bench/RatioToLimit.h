#pragma once

// Benchmarks report their time as a ratio to the work that sets their limit (a bare parse, one
// read), measured in the same run on the same input, so that the figure does not depend on the
// machine or its load.

#include "OlvarCore/Process/AllocatorSettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>
#include <vector>

namespace RatioToLimit {

// CPU time of the whole process in ms, every thread counted: work that a thread pool spreads over
// the processors costs what it costs, however little wall time it takes.
inline double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The median of measured values; 0 when there are none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The median wall time of a few runs of the work, in seconds.
template<typename Work>
double medianSeconds(Work &&work, int runs = 7)
{
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(seconds.begin(), seconds.begin() + runs / 2, seconds.end());
    return seconds[size_t(runs / 2)];
}

// Runs the measured work in the benchmark loop, then the limit's work, and reports "ratio" (the
// work's median over the limit's) next to "target", the largest ratio allowed, when there is one.
template<typename Work, typename Limit>
void measure(benchmark::State &state, Work &&work, Limit &&limit, double target = 0)
{
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
    const double median = seconds[seconds.size() / 2];
    state.counters["ratio"] = median / medianSeconds(limit);
    if (target > 0)
        state.counters["target"] = target;
}

// Runs the work and then the limit's work in each repetition, so that both see the same machine
// load, and reports "ms" and "limit_ms" (each median, in milliseconds) and "ratio", the median of
// the repetitions' own ratios, next to "target" when there is one. Beside them "cpu_ms" and
// "limit_cpu_ms", each side's processor time with every thread of the process counted, and
// "cpu_ratio", the median of the repetitions' ratios of those: the figure to read where one side
// spreads its work over a thread pool and the other does not.
//
// `between` runs untimed after each side, so that what one side leaves running (a layout in steps,
// say) lands in neither side's window.
template<typename Work, typename Limit, typename Between>
void measureInterleaved(benchmark::State &state, Work &&work, Limit &&limit, double target, Between &&between)
{
    std::vector<double> workMs;
    std::vector<double> limitMs;
    std::vector<double> ratios;
    std::vector<double> workCpu;
    std::vector<double> limitCpu;
    std::vector<double> cpuRatios;
    const auto timed = [](auto &&run, std::vector<double> &cpu) {
        const double cpuStart = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        run();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        cpu.push_back(processCpuMs() - cpuStart);
        return ms;
    };
    for (auto _ : state) {
        workMs.push_back(timed(work, workCpu));
        state.PauseTiming();
        between();
        limitMs.push_back(timed(limit, limitCpu));
        between();
        ratios.push_back(limitMs.back() > 0 ? workMs.back() / limitMs.back() : 0);
        cpuRatios.push_back(limitCpu.back() > 0 ? workCpu.back() / limitCpu.back() : 0);
        state.ResumeTiming();
    }
    if (ratios.empty())
        return;
    state.counters["ms"] = median(workMs);
    state.counters["limit_ms"] = median(limitMs);
    state.counters["ratio"] = median(ratios);
    state.counters["cpu_ms"] = median(workCpu);
    state.counters["limit_cpu_ms"] = median(limitCpu);
    state.counters["cpu_ratio"] = median(cpuRatios);
    if (target > 0)
        state.counters["target"] = target;
}

template<typename Work, typename Limit>
void measureInterleaved(benchmark::State &state, Work &&work, Limit &&limit, double target = 0)
{
    measureInterleaved(state, std::forward<Work>(work), std::forward<Limit>(limit), target, [] {});
}

} // namespace RatioToLimit

// The entry of every benchmark program: the process runs with the application's allocator
// settings, as the application does.
#define OLVAR_BENCHMARK_MAIN()                                                                                         \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        AllocatorSettings::apply();                                                                                    \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
