#pragma once

// The timing loop of the screen benchmarks: each iteration times one frame of work (what the
// screen does between an input and the picture that follows), settles what the frame left behind
// outside the measurement, and reports the frame time in milliseconds beside its ratios to a 16 ms
// frame and to the limit, the same work done the plain way in the same run.

#include "RatioToLimit.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace FrameTiming {

constexpr double frameMs = 16.0;

// Nothing to settle between frames.
inline void nothing() { }

// Times `frame` once per benchmark iteration; `settle` runs between frames, untimed (posted
// events, a refused write's rollback). The frame times in milliseconds, in the order measured.
template<typename Frame, typename Settle = void (*)()>
std::vector<double> frames(benchmark::State &state, Frame &&frame, Settle &&settle = nothing)
{
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        frame();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    return ms;
}

// The median wall time of a few runs of `work`, in milliseconds.
template<typename Work>
double medianMs(Work &&work, int runs = 7)
{
    return RatioToLimit::medianSeconds(std::forward<Work>(work), runs) * 1000;
}

// "ms" (the median frame), "worst_ms", "frame_ratio" (the median over 16 ms), "plain_ms" (the
// limit's time) and "plain_ratio" (the median over the limit).
inline void report(benchmark::State &state, std::vector<double> frameMsList, double plainMs)
{
    if (frameMsList.empty())
        return;
    std::sort(frameMsList.begin(), frameMsList.end());
    const double median = frameMsList[frameMsList.size() / 2];
    state.counters["ms"] = median;
    state.counters["worst_ms"] = frameMsList.back();
    state.counters["frame_ratio"] = median / frameMs;
    state.counters["plain_ms"] = plainMs;
    state.counters["plain_ratio"] = plainMs > 0 ? median / plainMs : 0;
}

} // namespace FrameTiming
