// The home page as the application shows it, over stores filled from their disk caches: one task
// ticked in the TODAY card, and the page's redraw that follows (the stores read again, the cards
// sorted, the ideas filtered, the sections updated and the visible part painted). Reported at
// three sizes of account against a 16 ms frame and against painting the same tiles from the
// values they already hold, measured in the same run.

#include "WidgetBenchMain.h"

#include "OlvarApp/Home/HomeView.h"

#include "OlvarData/AuthStorage/InMemoryAuthStorage.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Todos/TodosStore.h"

#include <QApplication>
#include <QPixmap>
#include <QSettings>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include "CachedCards.h"
#include "FrameTiming.h"

namespace {

const QSize viewport(1180, 900);

std::shared_ptr<OlvarSupabase> unreachable()
{
    const SupabaseConfig config{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key"),
                                QUrl(QStringLiteral("http://127.0.0.1:9"))};
    return std::make_shared<OlvarSupabase>(config, std::make_shared<InMemoryAuthStorage>());
}

struct Account
{
    std::unique_ptr<TodosStore> todos;
    std::unique_ptr<BoardsStore> boards;
    std::unique_ptr<IdeasStore> ideas;
};

// A user with that many cards on one board, ideas and tasks for today (a quarter of them done).
Account account(int cards, int ideas, int tasks)
{
    const QString user = QStringLiteral("bench-%1-%2-%3").arg(cards).arg(ideas).arg(tasks);
    const QString today = TodosStore::currentDayKey();
    QList<PlannerTodo> todays;
    for (int i = 0; i < tasks; ++i) {
        PlannerTodo t;
        t.id = QStringLiteral("task-%1").arg(i);
        t.userId = user;
        t.title = QStringLiteral("Task %1: film, edit and post the next short").arg(i);
        t.plannedForDate = today;
        t.sortOrder = i;
        t.priority = TodoPriority(i % 4);
        t.createdAt = QStringLiteral("2026-12-01T08:00:00Z");
        if (i % 4 == 0)
            t.completedAt = QStringLiteral("2026-12-01T09:00:00Z");
        todays.append(t);
    }
    TodosStore(unreachable(), user, std::nullopt, today).cache().save(today, todays, {});

    PlannerBoard board;
    board.id = QStringLiteral("board-") + user;
    board.userId = user;
    board.title = QStringLiteral("Main channel");
    const QList<CardStatus> stages = CardStatus::builtins();
    QList<PlannerCard> list;
    for (int i = 0; i < cards; ++i) {
        PlannerCard c;
        c.id = QStringLiteral("card-%1").arg(i);
        c.boardId = board.id;
        c.userId = user;
        c.title = QStringLiteral("Card %1: a title long enough to wrap onto a second line").arg(i);
        c.status = i % 10 == 9 ? CardStatus::archived() : stages.at(i % stages.size());
        c.position = i;
        c.platform = ContentPlatform(i % 7);
        c.priority = CardPriority(i % 4);
        c.createdAt = QStringLiteral("2026-%1-%2T10:%3:00Z")
                          .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                          .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                          .arg(i % 60, 2, 10, QLatin1Char('0'));
        list.append(c);
    }
    BoardsStore probe(unreachable(), user, std::nullopt);
    JSONDiskCache::save(QList<PlannerBoard>{board}, probe.boardsCacheKey());
    JSONDiskCache::save(list, BoardsStore::cardsCacheKey(board.id));
    QSettings().setValue(probe.activeBoardDefaultsKey(), board.id);

    QList<PlannerIdea> saved;
    for (int i = 0; i < ideas; ++i) {
        PlannerIdea idea;
        idea.id = QStringLiteral("idea-%1").arg(i);
        idea.userId = user;
        idea.title = QStringLiteral("Idea %1").arg(i);
        idea.note = QStringLiteral("A note about the idea");
        idea.isArchived = i < ideas / 2; // the first half archived: the shelf filters past them
        idea.isRead = i % 3 == 0;
        idea.createdAt = QStringLiteral("2026-11-30T10:00:00Z");
        saved.append(idea);
    }
    JSONDiskCache::save(saved, IdeasStore(unreachable(), user, std::nullopt).ideasCacheKey());
    JSONDiskCache::waitForPendingWrites();

    Account a;
    a.todos = std::make_unique<TodosStore>(unreachable(), user, std::nullopt, today);
    a.boards = std::make_unique<BoardsStore>(unreachable(), user, std::nullopt);
    waitForCachedCards(*a.boards, list.size());
    a.ideas = std::make_unique<IdeasStore>(unreachable(), user, std::nullopt);
    return a;
}

void BM_HomeRedrawAfterTick(benchmark::State &state)
{
    const Account a = account(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    HomeView home(HomeSources(a.todos.get(), a.boards.get(), a.ideas.get()), nullptr, {});
    home.resize(viewport);
    home.show();
    QCoreApplication::processEvents();
    QPixmap frame(viewport);
    home.render(&frame);

    // A tick, as the TODAY card's box sends it: the store marks the task at once and the page
    // follows its list; the refused write and its rollback settle outside the measurement.
    bool ticked = true;
    const std::vector<double> frames = FrameTiming::frames(
        state,
        [&] {
            const QList<PlannerTodo> &today = a.todos->today();
            const auto open = std::find_if(today.cbegin(), today.cend(),
                                           [](const PlannerTodo &t) { return !t.isCompleted(); });
            if (open == today.cend()) {
                ticked = false;
                return;
            }
            a.todos->toggleDone(*open);
            // The layout pass the next paint needs; the write's answer waits for the settling.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            home.render(&frame);
        },
        [] { QCoreApplication::processEvents(); });
    if (!ticked) {
        state.SkipWithError("no open task left to tick");
        return;
    }
    // The limit: the same tiles, already holding their values, painted once more.
    FrameTiming::report(state, frames, FrameTiming::medianMs([&] { home.render(&frame); }));
}

} // namespace

BENCHMARK(BM_HomeRedrawAfterTick)
    ->Args({200, 1000, 50})
    ->Args({1000, 5000, 300})
    ->Args({5000, 20000, 1000})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

OLVAR_WIDGETS_BENCHMARK_MAIN()
