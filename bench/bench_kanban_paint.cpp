// The kanban of a board as the boards screen builds it: one painted column per stage, tiles with
// titles, excerpts and chips. Measured at several board sizes: the first show (columns made, tiles
// near the view measured and laid out, the visible part painted) and one repaint after a single
// card moves to another stage. Each is reported as an absolute frame time ("ms", "worst_ms"),
// against a 16 ms frame, and against its limit ("plain_ms", "plain_ratio"): painting as many plain
// rounded rectangles with two text lines as there are tiles in view ("tiles"), measured in the
// same run. The limit paints what the frame shows and no more, so it is the same visible output;
// what the ratio shows is what building, measuring and painting real tiles adds to it. The board
// must be fully painted within 300 ms of being opened at 1,000 cards and within 500 ms at 5,000.
#include "OlvarApp/Boards/BoardColumns.h"
#include "OlvarApp/Boards/CardFlowView.h"
#include "OlvarApp/Boards/KanbanColumn.h"
#include "OlvarApp/Boards/KanbanView.h"

#include "OlvarUI/Theme/Fonts.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include "FrameTiming.h"
#include "PlainTiles.h"
#include "WidgetBenchMain.h"

namespace {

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

// The board's first show: the columns made and laid out.
void showBoard(KanbanView &view, const QList<PipelineStage> &stages, const QList<PlannerCard> &list)
{
    view.resize(viewport);
    view.setContext(context());
    view.setColumns(stages, grouped(list), {});
    view.show();
    QCoreApplication::sendPostedEvents();
}

// The tiles a frame of the kanban shows: those of the columns in the view whose rectangles meet
// their column's viewport. The limit paints that many, not every card of the board.
int visibleTiles(const KanbanView &view)
{
    int count = 0;
    const QRect shown = view.rect();
    for (const KanbanColumn *column : view.columns()) {
        const QRect columnRect(column->mapTo(&view, QPoint(0, 0)), column->size());
        if (!shown.intersects(columnRect))
            continue;
        const QRectF bodyViewport = column->body()->viewport()->rect();
        for (const QString &id : column->body()->tileIDs()) {
            const std::optional<QRectF> tile = column->body()->tileRect(id);
            count += tile && tile->intersects(bodyViewport);
        }
    }
    return count;
}

// One plain rounded rectangle with two text lines per visible tile: the floor any tile painting
// sits on.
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
    std::vector<double> ms;
    for (int i = 0; i < 7; ++i)
        ms.push_back(plainPaintMs(viewport, count, tile));
    std::nth_element(ms.begin(), ms.begin() + 3, ms.end());
    return ms[3];
}

void BM_KanbanFirstShow(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<PipelineStage> stages = BoardColumns::boardStages(std::nullopt);
    QPixmap frame(viewport);
    int board = 0;
    QList<PlannerCard> list = cards(count, stages, ++board);
    const std::vector<double> frames = FrameTiming::frames(
        state,
        [&] {
            KanbanView view;
            showBoard(view, stages, list);
            view.render(&frame);
        },
        [&] { list = cards(count, stages, ++board); });
    KanbanView probe;
    showBoard(probe, stages, list);
    const int shown = visibleTiles(probe);
    state.counters["tiles"] = shown;
    FrameTiming::report(state, frames, plainPaintMs(shown));
}

void BM_KanbanMoveRepaint(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<PipelineStage> stages = BoardColumns::boardStages(std::nullopt);
    QList<PlannerCard> list = cards(count, stages);
    KanbanView view;
    showBoard(view, stages, list);
    QPixmap frame(viewport);
    view.render(&frame);

    int step = 0;
    const std::vector<double> frames = FrameTiming::frames(
        state,
        [&] {
            // One card to the top of the next stage, as the store's optimistic move leaves it.
            PlannerCard &moved = list[(step * 5) % list.size()];
            const qsizetype stage = stages.indexOf(*std::find_if(
                stages.begin(), stages.end(), [&](const PipelineStage &s) { return s.key == moved.status; }));
            moved.status = stages.at((stage + 1) % stages.size()).key;
            moved.position = -1 - step;
            ++step;
            view.setColumns(stages, grouped(list), {});
            view.render(&frame);
        });
    const int shown = visibleTiles(view);
    state.counters["tiles"] = shown;
    FrameTiming::report(state, frames, plainPaintMs(shown));
}

} // namespace

BENCHMARK(BM_KanbanFirstShow)->Arg(100)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KanbanMoveRepaint)->Arg(100)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

OLVAR_WIDGETS_BENCHMARK_MAIN()
