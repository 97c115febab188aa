// The ideas grid as the inbox runs it: idea cards in an IdeaMasonryGrid inside a scroll area,
// their covers fetched by the shared image loader from local pictures served over loopback.
// Measured: the first layout (cards made and placed) and one repaint of the visible part once
// the covers are in. Each repaint run also paints plain rounded rectangles with two text lines,
// one per idea, and reports its time against that and against a 16 ms frame.
#include "OlvarUI/Components/IdeaMasonryGrid.h"
#include "OlvarUI/Components/IdeaVisualCard.h"
#include "OlvarUI/Images/ImageLoader.h"
#include "OlvarUI/Theme/Fonts.h"
#include "tests/OlvarUI/LoopbackServer.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include "PlainTiles.h"

namespace {

constexpr double frameMs = 16.0;
constexpr int distinctCovers = 300; // within the loader's memory count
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

IdeaMasonryGrid *makeGrid(const QList<PlannerIdea> &list)
{
    const QList<PlannerTag> tags = catalog();
    auto *grid = new IdeaMasonryGrid(12, [tags](const PlannerIdea &idea, QWidget *existing) -> QWidget * {
        if (auto *card = qobject_cast<IdeaVisualCard *>(existing)) {
            card->setIdea(idea, tags, false);
            return card;
        }
        return new IdeaVisualCard(idea, tags, false, true);
    });
    grid->setIdeas(list);
    return grid;
}

void preloadCovers()
{
    static bool done = false;
    if (done)
        return;
    int pending = distinctCovers;
    QObject context;
    for (int i = 0; i < distinctCovers; ++i)
        OImageLoader::shared().image(QUrl(server().url(QStringLiteral("/cover%1.jpg").arg(i))), &context,
                                     [&pending](const QPixmap &) { --pending; });
    while (pending > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    done = true;
}

// One plain rounded rectangle with two text lines per idea: the floor any card painting sits on.
double plainPaintMs(int count)
{
    const PlainTile tile{QSizeF(240, 180),
                         12,
                         OFont::system(13, QFont::Medium),
                         OFont::system(11),
                         QStringLiteral("Idea number %1"),
                         QStringLiteral("3 days ago"),
                         30,
                         10};
    return plainPaintMs(viewport, count, tile);
}

void BM_IdeaGridFirstLayout(benchmark::State &state)
{
    const QList<PlannerIdea> list = ideas(int(state.range(0)));
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QScrollArea area;
        area.setWidgetResizable(true);
        area.resize(viewport);
        area.setWidget(makeGrid(list));
        area.show();
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(area.widget()->height());
        totalMs += timer.nsecsElapsed() / 1e6;
    }
    state.counters["frame_ratio"] = totalMs / double(state.iterations()) / frameMs;
}

void BM_IdeaGridRepaint(benchmark::State &state)
{
    const int count = int(state.range(0));
    preloadCovers();
    QScrollArea area;
    area.setWidgetResizable(true);
    area.resize(viewport);
    area.setWidget(makeGrid(ideas(count)));
    area.show();
    QCoreApplication::sendPostedEvents();
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
    QPixmap frame(area.viewport()->size());
    area.viewport()->render(&frame); // covers requested and scaled once, as on first sight
    QCoreApplication::processEvents();
    area.viewport()->render(&frame);

    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        area.viewport()->render(&frame);
        totalMs += timer.nsecsElapsed() / 1e6;
    }
    double plainMs = 0;
    for (int i = 0; i < 5; ++i)
        plainMs += plainPaintMs(count) / 5;
    const double repaintMs = totalMs / double(state.iterations());
    state.counters["frame_ratio"] = repaintMs / frameMs;
    state.counters["plain_ratio"] = repaintMs / plainMs;
    state.counters["plain_ms"] = plainMs;
}

} // namespace

BENCHMARK(BM_IdeaGridFirstLayout)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdeaGridRepaint)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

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
