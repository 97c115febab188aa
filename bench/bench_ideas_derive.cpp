// Deriving the ideas inbox (filter, search, counts and platforms) as the ideas store does on each
// change, against a plain element-by-element copy of the same list measured in the same run. The
// "x_copy" counter is the ratio of the two; the limit is 5.
#include "OlvarData/Ideas/IdeasDerivation.h"

#include <QRandomGenerator>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace {

constexpr double kLimit = 5.0;

QList<PlannerIdea> makeIdeas(int count)
{
    static const QStringList words{"camera", "hook",  "intro", "cut",    "b-roll", "sponsor", "thumbnail",
                                   "story",  "light", "audio", "script", "trend",  "reel",    "podcast"};
    QRandomGenerator random(42);
    const QList<ContentPlatform> platforms = allCases<ContentPlatform>();
    QList<PlannerIdea> ideas;
    ideas.reserve(count);
    for (int i = 0; i < count; ++i) {
        PlannerIdea idea;
        idea.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        idea.userId = QStringLiteral("3f1c2a5e-0000-4000-8000-000000000001");
        QStringList title;
        for (int w = 0; w < 6; ++w)
            title << words.at(random.bounded(words.size()));
        idea.title = title.join(u' ');
        QStringList note;
        for (int w = 0; w < 40; ++w)
            note << words.at(random.bounded(words.size()));
        idea.note = note.join(u' ');
        if (random.bounded(4) != 0)
            idea.platform = platforms.at(random.bounded(platforms.size()));
        idea.isRead = random.bounded(2) == 0;
        idea.isFavorited = random.bounded(5) == 0;
        idea.isArchived = random.bounded(10) == 0;
        if (random.bounded(8) == 0)
            idea.promotedAt = QStringLiteral("2031-01-01T00:00:00Z");
        idea.tagIds = {QStringLiteral("tag-%1").arg(random.bounded(20))};
        idea.createdAt = idea.updatedAt = QStringLiteral("2031-01-01T00:00:00Z");
        ideas.append(idea);
    }
    return ideas;
}

const QList<PlannerIdea> &ideasOf(int count)
{
    static std::map<int, QList<PlannerIdea>> made;
    auto it = made.find(count);
    if (it == made.end())
        it = made.emplace(count, makeIdeas(count)).first;
    return it->second;
}

QList<PlannerIdea> plainCopy(const QList<PlannerIdea> &ideas)
{
    QList<PlannerIdea> copy;
    for (const PlannerIdea &idea : ideas)
        copy.append(idea);
    return copy;
}

// Seconds per plain copy of the list, the best of several rounds.
double copySeconds(int count)
{
    static std::map<int, double> measured;
    if (auto it = measured.find(count); it != measured.end())
        return it->second;
    const QList<PlannerIdea> &ideas = ideasOf(count);
    double best = 1e9;
    for (int round = 0; round < 30; ++round) {
        const auto start = std::chrono::steady_clock::now();
        QList<PlannerIdea> copy = plainCopy(ideas);
        benchmark::DoNotOptimize(copy);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    measured.emplace(count, best);
    return best;
}

using Clock = std::chrono::steady_clock;

void report(benchmark::State &state, int count, Clock::time_point start)
{
    const double perIteration
        = std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    state.counters["copy_us"] = copySeconds(count) * 1e6;
    state.counters["x_copy"] = perIteration / copySeconds(count);
    state.counters["limit"] = kLimit;
}

void plainCopyOfTheList(benchmark::State &state)
{
    const QList<PlannerIdea> &ideas = ideasOf(int(state.range(0)));
    for (auto _ : state) {
        QList<PlannerIdea> copy = plainCopy(ideas);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(plainCopyOfTheList)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void deriveFilterSearchAndCounts(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<PlannerIdea> &ideas = ideasOf(count);
    copySeconds(count);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        DerivedIdeas derived = IdeasDerivation::derive(ideas, IdeasFilter::Unread, QStringLiteral("Hook"),
                                                       ContentPlatform::Youtube, std::nullopt);
        benchmark::DoNotOptimize(derived);
    }
    report(state, count, start);
}
BENCHMARK(deriveFilterSearchAndCounts)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void deriveWholeInbox(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<PlannerIdea> &ideas = ideasOf(count);
    copySeconds(count);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        DerivedIdeas derived = IdeasDerivation::derive(ideas, IdeasFilter::All, QString(), std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(derived);
    }
    report(state, count, start);
}
BENCHMARK(deriveWholeInbox)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// Typing in the search field: every keystroke is a new key, so each one derives the list once.
void searchTextChanges(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<PlannerIdea> &ideas = ideasOf(count);
    copySeconds(count);
    const Clock::time_point start = Clock::now();
    const QStringList typed{"s", "sp", "spo", "spon", "spons", "sponso", "sponsor", "sponsor r", "sponsor re"};
    qsizetype next = 0;
    for (auto _ : state) {
        DerivedIdeas derived
            = IdeasDerivation::derive(ideas, IdeasFilter::All, typed.at(next), std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(derived);
        next = (next + 1) % typed.size();
    }
    report(state, count, start);
}
BENCHMARK(searchTextChanges)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
