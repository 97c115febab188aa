// Grouping a board's cards into its columns (what the boards screen asks for after every change
// of the cards) against a plain sort of the same cards by position, timed in the same run. The
// grouping may cost at most three times the sort; "ratio" is grouping over sorting.
#include "OlvarCore/Rules/BoardColumnRules.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr double limit = 3.0;

QList<PlannerCard> boardCards(qsizetype count)
{
    QList<CardStatus> statuses = CardStatus::builtins();
    statuses << CardStatus::archived() << CardStatus(QStringLiteral("stage_review"));
    QList<PlannerCard> cards;
    cards.reserve(count);
    quint32 state = 2024;
    for (qsizetype i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        PlannerCard card = PlannerCard::temp(
            QStringLiteral("card-%1").arg(i), QStringLiteral("board"), QStringLiteral("user"), std::nullopt,
            QStringLiteral("Video idea %1").arg(i), statuses.at(qsizetype((state >> 8) % quint32(statuses.size()))),
            qint64((state >> 12) % 4000) - 2000, ContentPlatform::Youtube, CardPriority::Normal,
            QStringLiteral("2026-01-01T00:00:00Z"), QStringLiteral("2026-01-01T00:00:00Z"));
        card.script = QStringLiteral("<p>Script of card %1</p>").arg(i);
        card.tags = {QStringLiteral("tag"), QStringLiteral("other")};
        cards.append(card);
    }
    return cards;
}

void BM_GroupingAgainstSort(benchmark::State &state)
{
    const QList<PlannerCard> cards = boardCards(state.range(0));
    using Clock = std::chrono::steady_clock;
    Clock::duration grouping{}, sorting{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto groups = BoardColumnRules::grouped(cards);
        benchmark::DoNotOptimize(groups);
        const auto middle = Clock::now();
        auto sorted = BoardColumnRules::sortedByPosition(cards);
        benchmark::DoNotOptimize(sorted);
        const auto end = Clock::now();
        grouping += middle - start;
        sorting += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const double ratio = double(grouping.count()) / double(std::max<Clock::rep>(sorting.count(), 1));
    state.counters["sort_us"]
        = benchmark::Counter(std::chrono::duration<double, std::micro>(sorting).count() / double(state.iterations()));
    state.counters["ratio"] = ratio;
    state.counters["limit"] = limit;
    state.counters["within_limit"] = ratio <= limit ? 1 : 0;
}

} // namespace

BENCHMARK(BM_GroupingAgainstSort)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
