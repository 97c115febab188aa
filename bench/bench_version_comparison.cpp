// The comparison of a version with the one before it, as the history shows it: the word diff
// written into a text document with its colours and strokes. Measured at 1,000, 5,000 and 20,000
// words with one word in a hundred replaced, against the word diff alone in the same run; the
// target is at most 1.5 times the diff.
#include "OlvarApp/Script/History/ScriptVersionComparison.h"
#include "OlvarCore/Script/WordDiff.h"

#include <QStringList>
#include <QTextDocument>

#include <benchmark/benchmark.h>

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

void BM_VersionComparison(benchmark::State &state)
{
    const QStringList words = scriptWords(int(state.range(0)));
    QStringList edited = words;
    for (int i = 37; i < edited.size(); i += 100)
        edited[i] = QStringLiteral("edited%1").arg(i);
    const QString oldText = words.join(u' ');
    const QString newText = edited.join(u' ');
    RatioToLimit::measure(
        state,
        [&] {
            QTextDocument document;
            ScriptVersionComparison::write(document, WordDiff::diff(oldText, newText), Appearance::Light);
            benchmark::DoNotOptimize(document.characterCount());
        },
        [&] { benchmark::DoNotOptimize(WordDiff::diff(oldText, newText)); }, 1.5);
}

} // namespace

BENCHMARK(BM_VersionComparison)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

OLVAR_WIDGETS_BENCHMARK_MAIN();
