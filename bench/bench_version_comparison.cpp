// The comparison of a version with the one saved before it, as the history builds it when a
// version opens: the word diff, then the segments written into a text document with their colours
// and strokes. At 1,000, 5,000 and 20,000 words, with one word in a hundred replaced.
//
// The limit is the word diff alone on the same two texts: the part of the work every comparison
// must do, so that the figure shows what writing the document adds to it. The target is at most
// 1.5 times the diff. The two are timed one after the other in each iteration, so that both see
// the same load; "ms" and "limit_ms" are their medians, "ratio" the ratio of the medians.
#include "OlvarApp/Script/History/ScriptVersionComparison.h"
#include "OlvarCore/Script/WordDiff.h"

#include <QStringList>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "WidgetBenchMain.h"

namespace {

QStringList scriptWords(int count)
{
    static const QStringList vocabulary = QStringLiteral(
        "the a camera light we today show story video channel quick look at how this works and why you should care")
                                              .split(u' ');
    QStringList words;
    quint32 state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        words << vocabulary[int((state >> 16) % quint32(vocabulary.size()))];
    }
    return words;
}

template<typename Work>
double millisecondsOf(Work &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void BM_VersionComparison(benchmark::State &state)
{
    const QStringList words = scriptWords(int(state.range(0)));
    QStringList edited = words;
    for (int i = 37; i < edited.size(); i += 100)
        edited[i] = QStringLiteral("edited%1").arg(i);
    const QString oldText = words.join(u' ');
    const QString newText = edited.join(u' ');
    std::vector<double> comparisonMs;
    std::vector<double> diffMs;
    for (auto _ : state) {
        comparisonMs.push_back(millisecondsOf([&] {
            QTextDocument document;
            ScriptVersionComparison::write(document, WordDiff::diff(oldText, newText), Appearance::Light);
            benchmark::DoNotOptimize(document.characterCount());
        }));
        state.PauseTiming();
        diffMs.push_back(millisecondsOf([&] { benchmark::DoNotOptimize(WordDiff::diff(oldText, newText)); }));
        state.ResumeTiming();
    }
    state.counters["ms"] = median(comparisonMs);
    state.counters["limit_ms"] = median(diffMs);
    state.counters["ratio"] = median(comparisonMs) / median(diffMs);
    state.counters["target"] = 1.5;
}

} // namespace

BENCHMARK(BM_VersionComparison)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

OLVAR_WIDGETS_BENCHMARK_MAIN();
