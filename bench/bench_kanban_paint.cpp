// The kanban of a board as the boards screen builds it: one painted column per stage, tiles with
// titles, excerpts and chips. Measured at several board sizes: the first show (columns made, tile
// heights laid out, the visible part painted) and one repaint after a single card moves to
// another stage. Each is reported against a 16 ms frame and against painting the same number of
// plain rounded rectangles with two text lines, measured in the same run.
#include "OlvarApp/Boards/BoardColumns.h"
#include "OlvarApp/Boards/KanbanView.h"

#include "OlvarUI/Theme/Fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include "PlainTiles.h"

namespace {

constexpr double frameMs = 16.0;
const QSize viewport(1440, 900);

// `board` tells boards apart: a board shown for the first time has texts never measured before.
QList<PlannerCard> cards(int count, const QList<PipelineStage> &stages, int board = 0)
{
    QList<PlannerCard> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        PlannerCard c;
        c.id = QStringLiteral("card-%1").arg(i);
        c.userId = QStringLiteral("u");
        c.title = QStringLiteral("Card %1.%2: a title long enough to wrap onto a second line now and then")
                      .arg(board)
                      .arg(i);
        c.status = stages.at(i % stages.size()).key;
        c.position = i;
        c.platform = ContentPlatform(i % 7);
        c.priority = CardPriority(i % 4);
        if (i % 3 == 0)
            c.script
                = QStringLiteral("<p>Open on desk %1, then the <b>reveal</b>. Keep it under a minute.</p>").arg(board);
        if (i % 4 == 0)
            c.dueDate = QStringLiteral("2026-12-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        if (i % 5 == 0) {
            c.checklistTotal = 5;
            c.checklistDone = i % 6;
        }
        if (i % 6 == 0)
            c.tags = {QStringLiteral("Tutorial"), QStringLiteral("Short")};
        out << c;
    }
    return out;
}

// As the store groups them: by status, by position.
QHash<CardStatus, QList<PlannerCard>> grouped(const QList<PlannerCard> &list)
{
    QHash<CardStatus, QList<PlannerCard>> groups;
    for (const PlannerCard &c : list)
        groups[c.status].append(c);
    for (auto &group : groups)
        std::stable_sort(group.begin(), group.end(),
                         [](const PlannerCard &a, const PlannerCard &b) { return a.position < b.position; });
    return groups;
}

CardTileContext context()
{
    CardTileContext c;
    c.todayKey = QStringLiteral("2026-12-13");
    return c;
}

// One plain rounded rectangle with two text lines per card: the floor any tile painting sits on.
double plainPaintMs(int count)
{
    const PlainTile tile{QSizeF(290, 120),
                         18,
                         OFont::headline(),
                         OFont::footnote(),
                         QStringLiteral("Card %1"),
                         QStringLiteral("Open on the desk"),
                         36,
                         12};
    return plainPaintMs(viewport, count, tile);
}

double plainAverageMs(int count)
{
    double total = 0;
    for (int i = 0; i < 5; ++i)
        total += plainPaintMs(count);
    return total / 5;
}

void BM_KanbanFirstShow(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<PipelineStage> stages = BoardColumns::boardStages(std::nullopt);
    QPixmap frame(viewport);
    double totalMs = 0;
    int board = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QList<PlannerCard> list = cards(count, stages, ++board);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        KanbanView view;
        view.resize(viewport);
        view.setContext(context());
        view.setColumns(stages, grouped(list), {});
        view.show();
        QCoreApplication::sendPostedEvents();
        view.render(&frame);
        totalMs += timer.nsecsElapsed() / 1e6;
    }
    const double ms = totalMs / double(state.iterations());
    const double plainMs = plainAverageMs(count);
    state.counters["ms"] = ms;
    state.counters["frame_ratio"] = ms / frameMs;
    state.counters["plain_ratio"] = ms / plainMs;
    state.counters["plain_ms"] = plainMs;
}

void BM_KanbanMoveRepaint(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<PipelineStage> stages = BoardColumns::boardStages(std::nullopt);
    QList<PlannerCard> list = cards(count, stages);
    KanbanView view;
    view.resize(viewport);
    view.setContext(context());
    view.setColumns(stages, grouped(list), {});
    view.show();
    QCoreApplication::sendPostedEvents();
    QPixmap frame(viewport);
    view.render(&frame);

    double totalMs = 0;
    int step = 0;
    for (auto _ : state) {
        // One card to the top of the next stage, as the store's optimistic move leaves it.
        PlannerCard &moved = list[(step * 5) % list.size()];
        const qsizetype stage = stages.indexOf(
            *std::find_if(stages.begin(), stages.end(), [&](const PipelineStage &s) { return s.key == moved.status; }));
        moved.status = stages.at((stage + 1) % stages.size()).key;
        moved.position = -1 - step;
        ++step;
        QElapsedTimer timer;
        timer.start();
        view.setColumns(stages, grouped(list), {});
        view.render(&frame);
        totalMs += timer.nsecsElapsed() / 1e6;
    }
    const double ms = totalMs / double(state.iterations());
    const double plainMs = plainAverageMs(count);
    state.counters["ms"] = ms;
    state.counters["frame_ratio"] = ms / frameMs;
    state.counters["plain_ratio"] = ms / plainMs;
    state.counters["plain_ms"] = plainMs;
}

} // namespace

BENCHMARK(BM_KanbanFirstShow)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KanbanMoveRepaint)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
