// The word diff of two long script versions, measured against reading one version's HTML into
// blocks, which the version history does for the same script anyway.
#include "OlvarCore/Script/ScriptHTMLDeserializer.h"
#include "OlvarCore/Script/WordDiff.h"

#include "RatioToLimit.h"

#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

constexpr int wordsPerParagraph = 100;

QStringList scriptWords(int wordCount)
{
    static const QStringList vocabulary
        = QStringLiteral(
              "the a camera light we today show story video channel quick look at how this works and why you "
              "should care about every little detail, then cut to b-roll of the product in action")
              .split(u' ');
    QStringList words;
    words.reserve(wordCount);
    quint32 state = 12345;
    for (int i = 0; i < wordCount; ++i) {
        state = state * 1103515245u + 12345u;
        words << vocabulary[int((state >> 16) % quint32(vocabulary.size()))];
    }
    return words;
}

// One word in a hundred replaced: spread evenly through the script, or all in one passage.
QStringList edited(QStringList words, bool clustered)
{
    const int wordCount = int(words.size());
    const int changedWords = wordCount / 100;
    for (int k = 0; k < changedWords; ++k) {
        const int at = clustered ? wordCount / 2 + k : k * (wordCount / changedWords) + 37;
        words[at] = QStringLiteral("edited%1").arg(k);
    }
    return words;
}

QString plainText(const QStringList &words)
{
    QStringList paragraphs;
    for (int i = 0; i < words.size(); i += wordsPerParagraph)
        paragraphs << words.mid(i, wordsPerParagraph).join(u' ');
    return paragraphs.join(u'\n');
}

QString html(const QStringList &words)
{
    QString out;
    for (int i = 0; i < words.size(); i += wordsPerParagraph)
        out += QStringLiteral("<p>") + words.mid(i, wordsPerParagraph).join(u' ') + QStringLiteral("</p>");
    return out;
}

// The diff of two versions of `words` words against one read of the same script's HTML, which
// the version history does anyway; the target is at most twice the read.
void wordDiff(benchmark::State &state, bool clustered)
{
    const QStringList words = scriptWords(int(state.range(0)));
    const QString oldText = plainText(words);
    const QString newText = plainText(edited(words, clustered));
    const QString script = html(words);
    RatioToLimit::measure(
        state, [&] { benchmark::DoNotOptimize(WordDiff::diff(oldText, newText)); },
        [&] { benchmark::DoNotOptimize(ScriptHTMLDeserializer::blocks(script)); }, 2.0);
}

void BM_WordDiffScatteredEdits(benchmark::State &state)
{
    wordDiff(state, false);
}

void BM_WordDiffOnePassageEdited(benchmark::State &state)
{
    wordDiff(state, true);
}

} // namespace

BENCHMARK(BM_WordDiffScatteredEdits)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WordDiffOnePassageEdited)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
OLVAR_BENCHMARK_MAIN();
