/*
 * Groups the calendar tasks by slot day, sorts each group and cuts it into an open and a done
 * part, so that later reads are plain hash lookups.
 */
#include "OlvarApp/Tasks/TaskDayIndex.h"

#include "OlvarApp/Tasks/TaskDayRules.h"

#include <algorithm>

TaskDayIndex::TaskDayIndex(const QList<PlannerTodo> &calendarTodos, const Calendar &calendar)
    : m_source(calendarTodos)
    , m_days(TaskDayRules::groupTodosByDay(calendarTodos,
                                           [&](const PlannerTodo &todo) { return TaskDayRules::slotKey(todo, calendar); }))
{
    m_counts.reserve(m_days.size());
    for (auto it = m_days.begin(); it != m_days.end(); ++it) {
        std::stable_sort(it->begin(), it->end(), TaskDayRules::dayOrder);
        m_counts.insert(it.key(), int(it->size()));
        const auto firstDone = std::find_if(it->cbegin(), it->cend(),
                                            [](const PlannerTodo &todo) { return todo.completedAt.has_value(); });
        // Sorting has put done tasks last, so the first done one's position is the open count:
        // open, open, done gives 2.
        const qsizetype openCount = firstDone - it->cbegin();
        if (openCount > 0)
            m_open.insert(it.key(), it->first(openCount));
        if (openCount < it->size())
            m_done.insert(it.key(), it->sliced(openCount));
    }
}

bool TaskDayIndex::isFor(const QList<PlannerTodo> &calendarTodos) const
{
    // m_source keeps its buffer alive, so no newer list can sit at the same address.
    return calendarTodos.constData() == m_source.constData() && calendarTodos.size() == m_source.size();
}
