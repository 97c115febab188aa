// The word diff of two versions of a script, at 1,000, 5,000 and 20,000 words, with one word in a
// hundred or one in ten replaced: spread through the script, or all in one passage.
//
// Limit: one read of both versions' HTML into blocks, the same words on both sides, and work the
// history does for the two versions anyway when one opens. At one word in a hundred the diff is
// to take at most twice that ("target"); at one in ten, at 20,000 words, at most 150 ms
// ("target_ms"). Before it is timed, each diff is checked to be exact: an edit of the old words
// into the new ones that keeps every word the two versions share, so that a fallback marking the
// whole middle as changed cannot pass as fast. The diff and the read are timed one after the other
// in every repetition, so that both see the same load. The read spreads a long script over a
// thread pool, so the ratio is of CPU time with every thread of the process counted ("cpu_ms",
// "limit_cpu_ms"), the median of the repetitions' own ratios; "ms" and "limit_ms" are the wall
// times beside it.
//
// Up to 5,000 words a second limit is the same alignment the textbook way, timed right after the
// read: the two texts split at white space, the words numbered in a hash, and Myers' greedy search
// keeping every round's furthest points to walk the script back ("plain_ms", "plain_ratio"). Its
// memory grows with the square of the differences, which is why it stops there.
#include "OlvarCore/Script/ScriptHTMLDeserializer.h"
#include "OlvarCore/Script/WordDiff.h"

#include "RatioToLimit.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <vector>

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

// One word in `per` replaced by a word new to the script: spread evenly through it, or all in one
// passage.
QStringList edited(QStringList words, int per, bool clustered)
{
    const int wordCount = int(words.size());
    const int changedWords = wordCount / per;
    for (int k = 0; k < changedWords; ++k) {
        const int at = clustered ? wordCount / 2 + k : k * per + 37 % per;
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

// The textbook way of the same alignment: the words split at white space and numbered, Myers'
// greedy search with a copy of the furthest points of every round (on the diagonals it can have
// reached), then the walk back through the rounds; answers how many words the script keeps.
qsizetype plainAlignment(const QString &oldText, const QString &newText)
{
    QHash<QStringView, int> numbers;
    const auto numbered = [&](const QString &text) {
        std::vector<int> ids;
        qsizetype start = -1;
        for (qsizetype at = 0; at <= text.size(); ++at) {
            if (at == text.size() || text.at(at).isSpace()) {
                if (start >= 0) {
                    const QStringView word = QStringView(text).sliced(start, at - start);
                    const auto known = numbers.constFind(word);
                    const int id = known != numbers.cend() ? *known : int(numbers.size());
                    if (known == numbers.cend())
                        numbers.insert(word, id);
                    ids.push_back(id);
                }
                start = -1;
            } else if (start < 0) {
                start = at;
            }
        }
        return ids;
    };
    const std::vector<int> a = numbered(oldText);
    const std::vector<int> b = numbered(newText);
    const int n = int(a.size());
    const int m = int(b.size());
    const int offset = n + m + 1;
    std::vector<int> furthest(size_t(2 * offset + 1), 0);
    std::vector<std::vector<int>> rounds;
    int d = 0;
    for (;; ++d) {
        // What the rounds before reached on the diagonals this one reads: -d..d.
        rounds.emplace_back(furthest.begin() + offset - d, furthest.begin() + offset + d + 1);
        bool reached = false;
        for (int k = -d; k <= d && !reached; k += 2) {
            int x = (k == -d || (k != d && furthest[size_t(offset + k - 1)] < furthest[size_t(offset + k + 1)]))
                ? furthest[size_t(offset + k + 1)]
                : furthest[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) {
                ++x;
                ++y;
            }
            furthest[size_t(offset + k)] = x;
            reached = x >= n && y >= m;
        }
        if (reached)
            break;
    }
    qsizetype kept = 0;
    int x = n;
    int y = m;
    for (int round = d; round > 0; --round) {
        const std::vector<int> &before = rounds[size_t(round)];
        const auto reached = [&](int k) { return before[size_t(k + round)]; };
        const int k = x - y;
        const bool down = k == -round || (k != round && reached(k - 1) < reached(k + 1));
        const int previousK = down ? k + 1 : k - 1;
        const int previousX = reached(previousK);
        const int startX = down ? previousX : previousX + 1;
        kept += x - startX;
        x = previousX;
        y = previousX - previousK;
    }
    return kept + x;
}

// Whether the segments turn `before` into `after` and keep `shared` words, as many as the two have
// in common.
bool isExact(const QList<DiffSegment> &segments, const QStringList &before, const QStringList &after,
             qsizetype shared)
{
    QStringList removedOrKept;
    QStringList addedOrKept;
    qsizetype kept = 0;
    for (const DiffSegment &segment : segments) {
        const QStringList words = segment.text.split(u' ', Qt::SkipEmptyParts);
        if (segment.kind != DiffSegment::Kind::Insert)
            removedOrKept += words;
        if (segment.kind != DiffSegment::Kind::Delete)
            addedOrKept += words;
        if (segment.kind == DiffSegment::Kind::Equal)
            kept += words.size();
    }
    return removedOrKept == before && addedOrKept == after && kept == shared;
}

void wordDiff(benchmark::State &state, bool clustered)
{
    const QStringList words = scriptWords(int(state.range(0)));
    const int per = int(state.range(1));
    const QStringList changed = edited(words, per, clustered);
    const QString oldText = plainText(words);
    const QString newText = plainText(changed);
    const QString oldScript = html(words);
    const QString newScript = html(changed);
    // Every replaced word is new to the script: all the others are what the versions share.
    const qsizetype shared = words.size() - words.size() / per;
    if (!isExact(WordDiff::diff(oldText, newText), words, changed, shared)) {
        state.SkipWithError("the diff is not exact");
        return;
    }
    const bool plainToo = words.size() <= 5000;
    if (plainToo && plainAlignment(oldText, newText) != shared) {
        state.SkipWithError("the textbook alignment is not exact");
        return;
    }
    // Each diff is followed by the read of both versions (and the textbook alignment), untimed by
    // the benchmark: all see the same load.
    std::vector<double> diffMs;
    std::vector<double> plainMs;
    std::vector<double> plainCpuMs;
    std::vector<double> plainRatios;
    std::vector<double> readMs;
    std::vector<double> diffCpuMs;
    std::vector<double> readCpuMs;
    std::vector<double> ratios;
    const auto timed = [](auto &&work, std::vector<double> &wall, std::vector<double> &cpu) {
        const double cpuStart = RatioToLimit::processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        work();
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(RatioToLimit::processCpuMs() - cpuStart);
    };
    for (auto _ : state) {
        timed([&] { benchmark::DoNotOptimize(WordDiff::diff(oldText, newText)); }, diffMs, diffCpuMs);
        state.PauseTiming();
        timed(
            [&] {
                benchmark::DoNotOptimize(ScriptHTMLDeserializer::blocks(oldScript));
                benchmark::DoNotOptimize(ScriptHTMLDeserializer::blocks(newScript));
            },
            readMs, readCpuMs);
        ratios.push_back(readCpuMs.back() > 0 ? diffCpuMs.back() / readCpuMs.back() : 0);
        if (plainToo) {
            timed([&] { benchmark::DoNotOptimize(plainAlignment(oldText, newText)); }, plainMs, plainCpuMs);
            plainRatios.push_back(plainCpuMs.back() > 0 ? diffCpuMs.back() / plainCpuMs.back() : 0);
        }
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    state.counters["ms"] = median(diffMs);
    state.counters["limit_ms"] = median(readMs);
    state.counters["cpu_ms"] = median(diffCpuMs);
    state.counters["limit_cpu_ms"] = median(readCpuMs);
    state.counters["ratio"] = median(ratios);
    if (plainToo) {
        state.counters["plain_ms"] = median(plainMs);
        state.counters["plain_ratio"] = median(plainRatios);
    }
    if (per == 100)
        state.counters["target"] = 2.0;
    else if (words.size() == 20000)
        state.counters["target_ms"] = 150.0;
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

// Arguments: the words, and one word in how many replaced. A fixed count of repetitions: the
// benchmark would choose it from the diff's time alone, the limits' being paused.
BENCHMARK(BM_WordDiffScatteredEdits)
    ->ArgsProduct({{1000, 5000, 20000}, {100, 10}})
    ->ArgNames({"words", "per"})
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WordDiffOnePassageEdited)
    ->ArgsProduct({{1000, 5000, 20000}, {100, 10}})
    ->ArgNames({"words", "per"})
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);
OLVAR_BENCHMARK_MAIN();
