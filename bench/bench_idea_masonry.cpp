// The ideas grid as the inbox runs it: idea cards in an IdeaMasonryGrid that follows its scroll
// area, their covers fetched by the shared image loader from local pictures served over loopback.
//
// The limit paints, the plain way (a rounded rectangle and two text lines, PlainTiles.h), one tile
// at the place and size of each card that shows in the view, into a pixmap of the view's size as
// the grid's frame is: the same tiles, the same sizes, the same target. It is measured in the same
// repetition as the work it is set against.
//
// A frame is painted once, the way the inbox paints it: posted layout and arrivals are taken in,
// then the view's cards are rendered over a plain background (the inbox's scroll area fills none
// of its own), into a target whose memory is already touched, as the limit's is. The window's own
// repaint is left queued so that a frame is never painted twice.
//
// First layout: the grid, already in its window on screen, is given N ideas, laid out and its view
// painted once (cards made only for what is in view; the pictures of the first screen in the
// loader's memory, but no cover yet made at the cards' size, so cards paint their placeholder
// while the loader's workers make the covers). "first_ms" is the absolute time, "plain_ms" the
// limit's, "ratio" the first over the limit and "over_plain_ms" how much longer the first layout
// takes than the limit (median of the repetitions' own differences), to be read against
// "frame_ms", one 16 ms frame. "covers_ms" is the wall time from the ideas' arrival until every
// card in view shows its cover, painted again.
//
// Scrolling: the view moves down by 40 px at a time through the whole grid, each step being a
// frame (scroll, relayout, paint of the view), for 600 frames from the middle of the grid; the
// limit paints the tiles in view after each step. Reported: the median and the worst frame in ms
// of wall time and of the main thread's CPU time (on a busy machine the wall time includes waiting
// for a core), the number of frames over 16 ms, the median ratio to the limit, and
// "placeholder_frames", the frames in which some card in view still waited for its cover.
#include "OlvarUI/Components/IdeaMasonryGrid.h"
#include "OlvarUI/Components/IdeaVisualCard.h"
#include "OlvarUI/Images/ImageLoader.h"
#include "OlvarUI/Theme/Fonts.h"
#include "tests/OlvarUI/LoopbackServer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include "PlainTiles.h"
#include "WidgetBenchMain.h"

namespace {

constexpr double frameMs = 16.0;
constexpr int distinctCovers = 300; // within the loader's memory count
constexpr int scrollFrames = 600;
const QSize viewport(1280, 800);

LoopbackServer &server()
{
    static LoopbackServer *s = [] {
        auto *srv = new LoopbackServer;
        for (int i = 0; i < distinctCovers; ++i) {
            QImage image(QSize(1200 + (i % 5) * 80, 700 + (i % 7) * 60), QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 37) % 360, 120, 220));
            QPainter p(&image);
            p.fillRect(QRect(0, 0, image.width() / 3, image.height() / 3), Qt::white);
            p.end();
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPG", 85);
            srv->answer(QStringLiteral("/cover%1.jpg").arg(i), {200, bytes, "image/jpeg"});
        }
        return srv;
    }();
    return *s;
}

QList<PlannerIdea> ideas(int count)
{
    QList<PlannerIdea> out;
    for (int i = 0; i < count; ++i) {
        PlannerIdea idea;
        idea.id = QStringLiteral("idea-%1").arg(i);
        idea.title = QStringLiteral("Idea number %1 with a title long enough to wrap").arg(i);
        idea.createdAt = QStringLiteral("2026-01-%1T10:00:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        idea.platform = ContentPlatform(i % 7);
        if (i % 6 != 5) {
            const int cover = i % distinctCovers;
            idea.thumbnailUrl = server().url(QStringLiteral("/cover%1.jpg").arg(cover));
            idea.thumbnailWidth = 1200 + (cover % 5) * 80;
            idea.thumbnailHeight = 700 + (cover % 7) * 60;
        } else {
            idea.note = QStringLiteral("A text-only idea to try next week");
        }
        idea.tagIds = {QStringLiteral("a"), QStringLiteral("b")};
        out << idea;
    }
    return out;
}

QList<PlannerTag> catalog()
{
    PlannerTag a;
    a.id = QStringLiteral("a");
    a.name = QStringLiteral("Travel");
    a.color = QStringLiteral("teal");
    PlannerTag b;
    b.id = QStringLiteral("b");
    b.name = QStringLiteral("Recipes");
    b.color = QStringLiteral("rose");
    return {a, b};
}

IdeaMasonryGrid *makeGrid(QScrollArea &area)
{
    const QList<PlannerTag> tags = catalog();
    auto *content = new QWidget;
    auto *grid = new IdeaMasonryGrid(12, [tags](const PlannerIdea &idea, QWidget *existing) -> QWidget * {
        if (auto *card = qobject_cast<IdeaVisualCard *>(existing)) {
            card->setIdea(idea, tags, false);
            return card;
        }
        return new IdeaVisualCard(idea, tags, false, true);
    }, content);
    auto *padding = new QVBoxLayout(content);
    padding->setContentsMargins(16, 16, 16, 16);
    padding->addWidget(grid);
    padding->addStretch(1);
    area.setWidgetResizable(true);
    area.setWidget(content);
    area.viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    grid->followScrollArea(&area);
    return grid;
}

// The first `count` pictures in the loader's memory (as far as its limits hold them).
void preloadPictures(int count)
{
    int pending = count;
    QObject context;
    for (int i = 0; i < count; ++i)
        OImageLoader::shared().image(QUrl(server().url(QStringLiteral("/cover%1.jpg").arg(i))), &context,
                                     [&pending](const QPixmap &) { --pending; });
    while (pending > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Whether some card in view still shows a placeholder for its picture.
bool waitsForCovers(QScrollArea &area, IdeaMasonryGrid *grid)
{
    const QRect view = area.viewport()->rect();
    for (QWidget *cell : grid->madeCells()) {
        auto *card = qobject_cast<IdeaVisualCard *>(cell);
        const QRect place(cell->mapTo(area.viewport(), QPoint(0, 0)), cell->size());
        if (card && card->isVisible() && place.intersects(view) && card->coverUrl() && !card->hasCoverPicture())
            return true;
    }
    return false;
}

const PlainTile &plainCard()
{
    // Its size is not used: each tile takes the size of the card it stands for.
    static const PlainTile tile{QSizeF(240, 180),
                                12,
                                OFont::system(13, QFont::Medium),
                                OFont::system(11),
                                QStringLiteral("Idea number %1"),
                                QStringLiteral("3 days ago"),
                                30,
                                10};
    return tile;
}

// The places, in the view, of the cards that show in it.
QList<QRect> placesInView(QScrollArea &area, IdeaMasonryGrid *grid)
{
    QList<QRect> places;
    const QRect view = area.viewport()->rect();
    for (QWidget *cell : grid->madeCells()) {
        const QRect place(cell->mapTo(area.viewport(), QPoint(0, 0)), cell->size());
        if (cell->isVisible() && place.intersects(view))
            places.append(place);
    }
    return places;
}

// What a frame of the event loop does before painting: covers that arrived are taken in and the
// layout settles. The window's own repaint stays queued, so that a frame is painted once, below.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// One frame of the view as the inbox paints it: the cards painted over a plain background (the
// inbox's scroll area fills none of its own), once.
void paintOnce(QScrollArea &area, QPixmap &frame)
{
    settle();
    frame.fill(Qt::white);
    area.viewport()->render(&frame, {}, {}, QWidget::DrawChildren);
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void BM_IdeaGridFirstLayout(benchmark::State &state)
{
    const QList<PlannerIdea> list = ideas(int(state.range(0)));
    QPixmap frame;
    std::vector<double> work;
    std::vector<double> cpu;
    std::vector<double> limit;
    std::vector<double> limitCpu;
    std::vector<double> over;
    std::vector<double> overCpu;
    std::vector<double> covers;
    for (auto _ : state) {
        // The window is on screen before the ideas come, as the Saved screen is.
        state.PauseTiming();
        // No cover of an earlier repetition may be at hand: those of the first screen's pictures
        // are to be made.
        OImageLoader::shared().clearMemory();
        preloadPictures(60);
        QScrollArea area;
        area.resize(viewport);
        IdeaMasonryGrid *grid = makeGrid(area);
        area.show();
        QCoreApplication::processEvents();
        frame = QPixmap(area.viewport()->size());
        frame.fill(Qt::white); // its memory is touched, as the limit's target is by the time it paints
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        grid->setIdeas(list);
        paintOnce(area, frame);
        work.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
        state.PauseTiming();
        while (waitsForCovers(area, grid) && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        paintOnce(area, frame);
        covers.push_back(timer.nsecsElapsed() / 1e6);
        const QList<QRect> places = placesInView(area, grid);
        const double limitCpuStart = threadCpuMs();
        limit.push_back(plainPaintMs(area.viewport()->size(), places, plainCard()));
        limitCpu.push_back(threadCpuMs() - limitCpuStart);
        over.push_back(work.back() - limit.back());
        overCpu.push_back(cpu.back() - limitCpu.back());
        area.hide();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = median(work);
    state.counters["cpu_ms"] = median(cpu);
    state.counters["worst_ms"] = *std::max_element(work.begin(), work.end());
    state.counters["plain_ms"] = median(limit);
    state.counters["ratio"] = median(work) / median(limit);
    state.counters["over_plain_ms"] = median(over);
    state.counters["plain_cpu_ms"] = median(limitCpu);
    state.counters["cpu_over_plain_ms"] = median(overCpu);
    state.counters["covers_ms"] = median(covers);
    state.counters["frame_ms"] = frameMs;
}

void BM_IdeaGridScroll(benchmark::State &state)
{
    preloadPictures(distinctCovers);
    QScrollArea area;
    area.resize(viewport);
    IdeaMasonryGrid *grid = makeGrid(area);
    grid->setIdeas(ideas(int(state.range(0))));
    area.show();
    QCoreApplication::sendPostedEvents();
    QPixmap frame(area.viewport()->size());
    frame.fill(Qt::white);
    QScrollBar *bar = area.verticalScrollBar();
    std::vector<double> frames;
    std::vector<double> cpu;
    std::vector<double> layoutCpu;
    std::vector<double> ratios;
    int placeholderFrames = 0;
    for (auto _ : state) {
        // From the middle of the grid, where no card has been made yet, down by 40 px a frame.
        bar->setValue(bar->maximum() / 2);
        paintOnce(area, frame);
        for (int step = 0; step < scrollFrames && bar->value() < bar->maximum(); ++step) {
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = threadCpuMs();
            bar->setValue(bar->value() + 40);
            settle();
            layoutCpu.push_back(threadCpuMs() - cpuStart);
            paintOnce(area, frame);
            const double ms = timer.nsecsElapsed() / 1e6;
            cpu.push_back(threadCpuMs() - cpuStart);
            frames.push_back(ms);
            ratios.push_back(ms / plainPaintMs(area.viewport()->size(), placesInView(area, grid), plainCard()));
            placeholderFrames += waitsForCovers(area, grid) ? 1 : 0;
        }
    }
    state.counters["median_ms"] = median(frames);
    state.counters["worst_ms"] = *std::max_element(frames.begin(), frames.end());
    state.counters["cpu_median_ms"] = median(cpu);
    state.counters["cpu_worst_ms"] = *std::max_element(cpu.begin(), cpu.end());
    // The part of a frame's CPU time spent before painting: scrolling, making and placing cells.
    state.counters["cpu_layout_ms"] = median(layoutCpu);
    state.counters["over_frame"] = double(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > frameMs; }));
    state.counters["ratio"] = median(ratios);
    state.counters["frames"] = double(frames.size()) / double(state.iterations());
    state.counters["placeholder_frames"] = placeholderFrames;
    state.counters["frame_ms"] = frameMs;
}

} // namespace

BENCHMARK(BM_IdeaGridFirstLayout)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdeaGridScroll)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

OLVAR_WIDGETS_BENCHMARK_MAIN()
