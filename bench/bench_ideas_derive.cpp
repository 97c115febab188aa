// Deriving the ideas inbox (filter, search, counts and platforms) as the ideas store does on each
// change, against a plain element-by-element copy of the same list measured in the same run. The
// "x_copy" counter is the ratio of the two; the limit is 5.
#include "OlvarData/Ideas/IdeasDerivation.h"

#include <benchmark/benchmark.h>

#include "RatioToLimit.h"
#include "SavedIdeas.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace {

constexpr double kLimit = 5.0;

// Builds the list for a count on first use and hands out the same one afterwards, so building it
// costs a benchmark nothing once its clock runs. The reference stays valid when other sizes are
// added later, because std::map never moves its nodes.
const QList<PlannerIdea> &ideasOf(int count)
{
    static std::map<int, QList<PlannerIdea>> made;
    auto it = made.find(count);
    // Looked up first because emplace evaluates its arguments even when the key exists, which
    // would build the whole list again.
    if (it == made.end())
        it = made.emplace(count, savedIdeas(count)).first;
    return it->second;
}

// Appends one by one because copying a QList only shares its data and raises a reference count,
// whatever its length.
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
    // The fastest of the 30 rounds counts, which drops rounds slowed by other work on the machine.
    // The clock is read before the copy goes out of scope, so freeing it is not in the figure.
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

// Call it right after the loop, since the span ends when this reads the clock. For example, 2 s
// over 10,000 iterations is 200 us each; against a copy of 50 us, x_copy is 4, under the limit of
// 5.
void report(benchmark::State &state, int count, Clock::time_point start)
{
    const double perIteration
        = std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    state.counters["copy_us"] = copySeconds(count) * 1e6;
    state.counters["x_copy"] = perIteration / copySeconds(count);
    state.counters["limit"] = kLimit;
}

// Shows the copy as a row of its own. This is a mean that includes freeing each copy, so it can
// differ from copy_us, the best round.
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
    // Measures and stores the copy time before the clock starts, keeping its 30 rounds out of the
    // span; report then reads the stored value.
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
    // Declared outside the loop so that it lasts from one key to the next.
    IdeaSearchMemo memo; // as the store keeps it
    for (auto _ : state) {
        DerivedIdeas derived = IdeasDerivation::derive(ideas, 1, memo, IdeasFilter::All, typed.at(next), std::nullopt,
                                                       std::nullopt);
        benchmark::DoNotOptimize(derived);
        // After the ninth text, index 8 wraps to 0, so "sponsor re" is followed by "s", a shorter
        // query instead of a longer one.
        next = (next + 1) % typed.size();
    }
    report(state, count, start);
}
BENCHMARK(searchTextChanges)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

} // namespace

OLVAR_BENCHMARK_MAIN()
