// One keystroke in the Saved screen's search, as the application handles it, at 1,000 to 50,000
// ideas.
//
// BM_IdeasSearchDerive: the ideas store's derived list (search through its memo, counts,
// platforms, the places of the ideas shown) against the plain way of the same: every idea's kept
// lower-cased text searched for the query, each match counted under every filter and its place
// noted, the platforms gathered. The two are measured one after the other in every repetition.
// "ratio" is the median of the per-keystroke ratios; the limit is 5.
//
// BM_IdeasSearchScreen: the whole screen's answer to the keystroke, in the grid and in the list:
// the text edited in the search field, the list derived, the filter counts, the grid or list laid
// out and the inbox painted. The keystrokes are a user's: a word typed, letters deleted, the field
// cleared, another word typed and one typed over it, so that first letters and queries that do
// not hold the last one come round as often as letters typed on. Its limit is the plain way of
// the same work, measured right after each keystroke: every idea's title and note searched for the
// same query in lower-cased copies kept from one keystroke to the next (as the store keeps them,
// made once per change of the ideas), plus a plain tile painted at the place of each card or row
// in view. Reported with the median and the slowest keystroke in ms (and the limit of that same
// keystroke), against a 16 ms frame.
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

// What a user does in the field, one keystroke a step: typing on, deleting letters, clearing it,
// and typing a word that does not hold the last one (its first letter, and the first letter again
// after the last step).
const QStringList &keystrokes()
{
    static const QStringList steps = [] {
        QStringList queries;
        for (qsizetype n = 1; n <= typed.size(); ++n)
            queries << typed.left(n);
        for (qsizetype n = typed.size() - 1; n >= typed.size() - 4; --n)
            queries << typed.left(n);
        queries << QString();
        const QString other = QStringLiteral("hook");
        for (qsizetype n = 1; n <= other.size(); ++n)
            queries << other.left(n);
        queries << QStringLiteral("intro");
        return queries;
    }();
    return steps;
}

void BM_IdeasSearchDerive(benchmark::State &state)
{
    const QList<PlannerIdea> ideas = savedIdeas(int(state.range(0)));
    IdeaSearchMemo memo;
    const QStringList kept = keptTexts(ideas);
    std::vector<double> ratios;
    std::vector<double> work;
    std::vector<double> limits;
    // The memo's texts are made once per change of the ideas, before the keystrokes.
    benchmark::DoNotOptimize(
        IdeasDerivation::derive(ideas, 1, memo, IdeasFilter::All, typed, std::nullopt, std::nullopt));
    qsizetype step = 0;
    for (auto _ : state) {
        const QString query = keystrokes().at(step++ % keystrokes().size());
        QElapsedTimer timer;
        timer.start();
        DerivedIdeas derived = IdeasDerivation::derive(ideas, 1, memo, IdeasFilter::All, query, std::nullopt,
                                                       std::nullopt);
        benchmark::DoNotOptimize(derived);
        const double ms = msSince(timer);
        timer.restart();
        benchmark::DoNotOptimize(plainDerive(ideas, kept, query));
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

// The places of the cards or rows in view, in the view's coordinates.
QList<QRect> placesInView(InboxView &inbox)
{
    auto *scroll = inbox.findChild<QScrollArea *>(QStringLiteral("ideasScroll"));
    QList<QRect> places;
    for (QWidget *cell : inbox.cells()) {
        const QRect place(cell->mapTo(scroll->viewport(), QPoint(0, 0)), cell->size());
        if (place.intersects(scroll->viewport()->rect()))
            places.append(place);
    }
    return places;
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
    const bool list = state.range(1) == 1;
    QSettings().setValue(QStringLiteral("olvar.savedViewMode"),
                         list ? QStringLiteral("list") : QStringLiteral("visual"));
    state.SetLabel(list ? "list" : "grid");
    InboxView inbox(store.get(), &boards, nullptr, {[] { return true; }, [] {}});
    inbox.resize(window);
    inbox.show();
    QCoreApplication::processEvents();
    QPixmap frame(inbox.size());
    inbox.render(&frame);
    const QStringList kept = keptTexts(ideas);

    std::vector<double> times;
    std::vector<double> limits;
    std::vector<double> cpu;
    std::vector<double> ratios;
    qsizetype step = 0;
    for (auto _ : state) {
        const QString query = keystrokes().at(step++ % keystrokes().size());
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        type(inbox.filterColumn()->searchField(), query);
        // The posted events lay the inbox out and paint the window's backing store, once, as the
        // application paints after a keystroke: a render() besides would paint it a second time.
        QCoreApplication::sendPostedEvents();
        const double ms = msSince(timer);
        cpu.push_back(threadCpuMs() - cpuStart);
        state.PauseTiming();
        const double plain = plainScanMs(kept, query) + plainPaintMs(window, placesInView(inbox), plainCard());
        state.ResumeTiming();
        times.push_back(ms);
        limits.push_back(plain);
        ratios.push_back(ms / plain);
    }
    const auto worst = std::max_element(times.begin(), times.end()) - times.begin();
    state.counters["ms"] = median(times);
    state.counters["worst_ms"] = times[worst];
    state.counters["limit_ms"] = median(limits);
    state.counters["worst_limit_ms"] = limits[worst];
    state.counters["cpu_ms"] = median(cpu);
    state.counters["cpu_worst_ms"] = *std::max_element(cpu.begin(), cpu.end());
    state.counters["ratio"] = median(ratios);
    state.counters["worst_ratio"] = ratios[worst];
    state.counters["frame_ms"] = frameMs;
    // Which keystroke was the slowest, on the wall and on the processor, for whoever profiles it
    // next.
    const auto cpuWorst = std::max_element(cpu.begin(), cpu.end()) - cpu.begin();
    qInfo("%s %lld ideas: slowest keystroke \"%s\" (step %lld), %.1f ms; on the processor \"%s\" (step %lld), "
          "%.1f ms",
          list ? "list" : "grid", static_cast<long long>(state.range(0)),
          qPrintable(keystrokes().at(worst % keystrokes().size())), static_cast<long long>(worst % keystrokes().size()),
          times[worst], qPrintable(keystrokes().at(cpuWorst % keystrokes().size())),
          static_cast<long long>(cpuWorst % keystrokes().size()), cpu[cpuWorst]);
}

} // namespace

BENCHMARK(BM_IdeasSearchDerive)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Iterations(66)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdeasSearchScreen)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1}})
    ->ArgNames({"ideas", "list"})
    ->Iterations(46)
    ->Unit(benchmark::kMillisecond);

OLVAR_WIDGETS_BENCHMARK_MAIN()
