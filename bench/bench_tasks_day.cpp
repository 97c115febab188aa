// The Tasks screen's day: selecting a day and paging a week over a loaded range of 500, 5,000 and
// 20,000 calendar tasks, done with the screen's own pieces — the day's lists and the counts looked
// up in the range's day index (made once, when the range loads), the week strip given its state,
// the screen's day list shown the new day (its rows, made only near the view, showing the new
// tasks), then what the event loop does before the next input: the rows laid out and the window
// painted once, as on screen. Reported against a 16 ms frame and against one plain QHash grouping
// pass over the same list plus one paint of the same view, its rows already built, measured in the
// same run.

#include "WidgetBenchMain.h"

#include "OlvarApp/Tasks/TaskDayList.h"
#include "OlvarApp/Tasks/TaskDayRules.h"
#include "OlvarApp/Tasks/TaskListSections.h"
#include "OlvarApp/Tasks/TaskWeekStrip.h"

#include "OlvarCore/Process/AllocatorSettings.h"
#include "OlvarCore/Rules/DateKey.h"
#include "OlvarData/Todos/TodosStore.h"

#include <QApplication>
#include <QHash>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "FrameTiming.h"

namespace {

const QSize viewport(860, 900);

// That many tasks over nine weeks from the anchor; every fifth has a deadline two days later and
// every third is done.
QList<PlannerTodo> range(int count, const QString &anchor, const Calendar &calendar)
{
    QList<PlannerTodo> todos;
    todos.reserve(count);
    for (int i = 0; i < count; ++i) {
        PlannerTodo t;
        t.id = QStringLiteral("task-%1").arg(i);
        t.title = QStringLiteral("Task %1: film, edit and post the next short").arg(i);
        t.plannedForDate = DateKey::shift(anchor, i % 63, calendar);
        t.sortOrder = i;
        t.priority = TodoPriority(i % 4);
        t.createdAt = QStringLiteral("2026-12-01T08:00:00Z");
        if (i % 5 == 0)
            t.dueDate = DateKey::date(DateKey::shift(t.plannedForDate, 2, calendar), calendar)->addSecs(36000)
                            .toString(Qt::ISODateWithMs);
        if (i % 3 == 0)
            t.completedAt = QStringLiteral("2026-12-01T09:00:00Z");
        todos.append(t);
    }
    return todos;
}

// The screen's column for one day, in a scroll area as on the screen: the strip with its counts,
// and the day list. Only the part in the view is a frame's worth of rows.
struct Column
{
    QScrollArea page;
    QWidget *content;
    QVBoxLayout *layout;
    TaskWeekStrip *strip;
    TaskDayList *list;
    TaskDayIndex days;

    Column()
        : content(new QWidget)
        , layout(new QVBoxLayout(content))
        , strip(new TaskWeekStrip(content))
        , list(new TaskDayList({[](const PlannerTodo &) {}, [](const PlannerTodo &) {}, [](const PlannerTodo &) {},
                                [](const PlannerTodo &) {}},
                               content))
    {
        page.setWidgetResizable(true);
        page.setFrameShape(QFrame::NoFrame);
        page.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        page.resize(viewport);
        layout->addWidget(strip);
        layout->addWidget(list);
        layout->addStretch();
        page.setWidget(content);
    }

    void show(const QList<PlannerTodo> &calendarTodos, const QString &anchor, const QString &selected,
              const QString &today, const Calendar &calendar)
    {
        // As the screen does: the range indexed by day once, then each frame looks its days up.
        if (!days.isFor(calendarTodos))
            days = TaskDayIndex(calendarTodos, calendar);
        TaskDayRules::StoreLists lists;
        lists.calendarDays = days;
        TaskDayList::Day day;
        day.sections = TaskDayRules::daySections(lists, selected, today, QString(), true);
        day.empty = TaskDayRules::emptyState(false, selected, today, day.sections.hasCompletedToday);
        strip->setState(anchor, selected, days.counts(), today);
        list->setDay(day);
    }
};

void BM_TasksDay(benchmark::State &state, bool pageWeek)
{
    const Calendar calendar = DateKey::gregorianLocal();
    const QString today = TodosStore::currentDayKey();
    const QString anchor = TaskDayRules::weekStartKey(today, calendar);
    const QList<PlannerTodo> todos = range(int(state.range(0)), anchor, calendar);
    Column column;
    column.page.show();
    column.show(todos, anchor, today, today, calendar);
    QCoreApplication::processEvents();

    int step = 0;
    const std::vector<double> frames = FrameTiming::frames(
        state,
        [&] {
            ++step;
            // A day of the shown week picked, or the week paged (its first day then selected).
            const QString weekStart = pageWeek ? DateKey::shift(anchor, 7 * (step % 8), calendar) : anchor;
            const QString selected = pageWeek ? weekStart : DateKey::shift(anchor, step % 7, calendar);
            column.show(todos, weekStart, selected, today, calendar);
            // What the event loop does before the next input: the new rows shown and laid out, and
            // the window's changed part painted into its backing store. Painting the view once more
            // into a picture of its own would count the paint twice.
            QCoreApplication::sendPostedEvents();
        },
        [] { QCoreApplication::processEvents(); });
    // The limit: the whole list grouped once by planned day in a plain hash, and the whole view,
    // its rows already built, painted once more into the window's backing store.
    const double plainMs = FrameTiming::medianMs([&] {
        QHash<QString, QList<PlannerTodo>> byDay;
        for (const PlannerTodo &t : todos)
            byDay[t.plannedForDate].append(t);
        benchmark::DoNotOptimize(byDay);
        column.page.repaint();
    });
    FrameTiming::report(state, frames, plainMs);
}

void BM_SelectDay(benchmark::State &state)
{
    BM_TasksDay(state, false);
}

void BM_PageWeek(benchmark::State &state)
{
    BM_TasksDay(state, true);
}

} // namespace

BENCHMARK(BM_SelectDay)->Arg(500)->Arg(5000)->Arg(20000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWeek)->Arg(500)->Arg(5000)->Arg(20000)->Iterations(20)->Unit(benchmark::kMillisecond);

OLVAR_WIDGETS_BENCHMARK_MAIN()
