// One keystroke in the Saved screen's search, as the application handles it, at 1,000 to 20,000
// ideas. The query grows by one letter per keystroke and starts again after the last.
//
// BM_IdeasSearchDerive: the ideas store's derived list (search through its memo, counts,
// platforms, the places of the ideas shown) against the plain way of the same: every idea's kept
// lower-cased text searched for the query, each match counted under every filter and its place
// noted, the platforms gathered. The two are measured one after the other in every repetition.
// "ratio" is the median of the per-keystroke ratios; the limit is 5.
//
// BM_IdeasSearchScreen: the whole screen's answer to the keystroke: the text edited in the search
// field, the list derived, the filter counts, the grid relaid and the inbox painted. Its limit is
// the plain way of the same work, measured right after each keystroke: every idea's title and
// note searched for the same query in lower-cased copies kept from one keystroke to the next (as
// the store keeps them, made once per change of the ideas), plus as many plain tiles painted as
// there are cards in view. Reported with the median and worst keystroke in ms, against a 16 ms
// frame.
#include "OlvarApp/Ideas/InboxFilterColumn.h"
#include "OlvarApp/Ideas/InboxView.h"

#include "OlvarData/AuthStorage/InMemoryAuthStorage.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarUI/Components/IdeaMasonryGrid.h"
#include "OlvarUI/Theme/Fonts.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollArea>
#include <QSet>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "PlainTiles.h"
#include "SavedIdeas.h"
#include "WidgetBenchMain.h"

namespace {

constexpr double frameMs = 16.0;
constexpr double deriveLimit = 5.0;
const QSize window(1280, 800);
const QString typed = QStringLiteral("sponsor reel");
const QString me = QStringLiteral("3f1c2a5e-0000-4000-8000-000000000001");

std::shared_ptr<OlvarSupabase> unreachable()
{
    const SupabaseConfig config{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key"),
                                QUrl(QStringLiteral("http://127.0.0.1:9"))};
    return std::make_shared<OlvarSupabase>(config, std::make_shared<InMemoryAuthStorage>());
}

std::unique_ptr<IdeasStore> storeOf(const QList<PlannerIdea> &ideas)
{
    IdeasStore probe(unreachable(), me, std::nullopt);
    JSONDiskCache::save(ideas, probe.ideasCacheKey());
    JSONDiskCache::save(QList<PlannerTag>{}, probe.tagsCacheKey());
    JSONDiskCache::waitForPendingWrites();
    return std::make_unique<IdeasStore>(unreachable(), me, std::nullopt);
}

// Each idea's title, a space and note, lower-cased once: what the store keeps between keystrokes.
QStringList keptTexts(const QList<PlannerIdea> &ideas)
{
    QStringList texts;
    texts.reserve(ideas.size());
    for (const PlannerIdea &idea : ideas)
        texts.append((idea.title + QLatin1Char(' ') + idea.note).toLower());
    return texts;
}

// The derivation the plain way: every kept text searched for the query, each match counted under
// every filter and its place noted, the platforms of the whole list gathered.
qsizetype plainDerive(const QList<PlannerIdea> &ideas, const QStringList &kept, const QString &query)
{
    const QString lowered = query.trimmed().toLower();
    const QList<IdeasFilter> filters = allCases<IdeasFilter>();
    QHash<IdeasFilter, qsizetype> counts;
    QList<qsizetype> shown;
    QSet<ContentPlatform> platforms;
    for (qsizetype i = 0; i < ideas.size(); ++i) {
        const PlannerIdea &idea = ideas.at(i);
        if (idea.platform)
            platforms.insert(*idea.platform);
        if (!kept.at(i).contains(lowered))
            continue;
        for (const IdeasFilter filter : filters)
            counts[filter] += IdeasFilters::matches(filter, idea) ? 1 : 0;
        shown.append(i);
    }
    return shown.size() + counts.size() + platforms.size();
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

void BM_IdeasSearchDerive(benchmark::State &state)
{
    const QList<PlannerIdea> ideas = savedIdeas(int(state.range(0)));
    IdeaSearchMemo memo;
    const QStringList kept = keptTexts(ideas);
    std::vector<double> ratios;
    std::vector<double> work;
    std::vector<double> limits;
    qsizetype letters = 0;
    for (auto _ : state) {
        letters = letters % typed.size() + 1;
        QElapsedTimer timer;
        timer.start();
        DerivedIdeas derived = IdeasDerivation::derive(ideas, 1, memo, IdeasFilter::All, typed.left(letters),
                                                       std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(derived);
        const double ms = msSince(timer);
        timer.restart();
        benchmark::DoNotOptimize(plainDerive(ideas, kept, typed.left(letters)));
        const double plainMs = msSince(timer);
        work.push_back(ms);
        limits.push_back(plainMs);
        ratios.push_back(ms / plainMs);
    }
    state.counters["ms"] = median(work);
    state.counters["worst_ms"] = *std::max_element(work.begin(), work.end());
    state.counters["limit_ms"] = median(limits);
    state.counters["ratio"] = median(ratios);
    state.counters["worst_ratio"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["limit"] = deriveLimit;
}

const PlainTile &plainCard()
{
    static const PlainTile tile{QSizeF(240, 200),
                                12,
                                OFont::system(15, QFont::Medium),
                                OFont::system(11),
                                QStringLiteral("sponsor hook cut reel %1"),
                                QStringLiteral("3 days ago"),
                                30,
                                10};
    return tile;
}

int cardsInView(InboxView &inbox)
{
    auto *scroll = inbox.findChild<QScrollArea *>(QStringLiteral("ideasScroll"));
    int count = 0;
    for (QWidget *cell : inbox.grid()->madeCells()) {
        const QRect place(cell->mapTo(scroll->viewport(), QPoint(0, 0)), cell->size());
        count += place.intersects(scroll->viewport()->rect()) ? 1 : 0;
    }
    return count;
}

double plainScanMs(const QStringList &kept, const QString &query)
{
    QElapsedTimer timer;
    timer.start();
    const QString lowered = query.toLower();
    qsizetype shown = 0;
    for (const QString &text : kept)
        shown += text.contains(lowered);
    benchmark::DoNotOptimize(shown);
    return msSince(timer);
}

// The field as a keystroke changes it. Set by the program, a field's text reaches nobody: the
// inbox searches on the text as the user edits it.
void type(QLineEdit *field, const QString &query)
{
    field->setText(query);
    emit field->textEdited(query);
}

void BM_IdeasSearchScreen(benchmark::State &state)
{
    const QList<PlannerIdea> ideas = savedIdeas(int(state.range(0)));
    const auto store = storeOf(ideas);
    BoardsStore boards(unreachable(), me, std::nullopt);
    QSettings().setValue(QStringLiteral("olvar.savedViewMode"), QStringLiteral("visual"));
    InboxView inbox(store.get(), &boards, nullptr, {[] { return true; }, [] {}});
    inbox.resize(window);
    inbox.show();
    QCoreApplication::processEvents();
    QPixmap frame(inbox.size());
    inbox.render(&frame);
    const QStringList kept = keptTexts(ideas);

    std::vector<double> keystrokes;
    std::vector<double> cpu;
    std::vector<double> ratios;
    qsizetype letters = 0;
    for (auto _ : state) {
        letters = letters % typed.size() + 1;
        const QString query = typed.left(letters);
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        type(inbox.filterColumn()->searchField(), query);
        QCoreApplication::sendPostedEvents();
        inbox.render(&frame);
        const double ms = msSince(timer);
        cpu.push_back(threadCpuMs() - cpuStart);
        state.PauseTiming();
        const double plain = plainScanMs(kept, query) + plainPaintMs(window, cardsInView(inbox), plainCard());
        state.ResumeTiming();
        keystrokes.push_back(ms);
        ratios.push_back(ms / plain);
    }
    state.counters["ms"] = median(keystrokes);
    state.counters["worst_ms"] = *std::max_element(keystrokes.begin(), keystrokes.end());
    state.counters["cpu_ms"] = median(cpu);
    state.counters["cpu_worst_ms"] = *std::max_element(cpu.begin(), cpu.end());
    state.counters["ratio"] = median(ratios);
    state.counters["frame_ms"] = frameMs;
}

} // namespace

BENCHMARK(BM_IdeasSearchDerive)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdeasSearchScreen)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Iterations(36)
    ->Unit(benchmark::kMillisecond);

OLVAR_WIDGETS_BENCHMARK_MAIN()
