#pragma once

// Benchmarks report their time as a ratio to the work that sets their limit (a bare parse, one
// read), measured in the same run on the same input, so that the figure does not depend on the
// machine or its load.

#include "OlvarCore/Process/AllocatorSettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace RatioToLimit {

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
