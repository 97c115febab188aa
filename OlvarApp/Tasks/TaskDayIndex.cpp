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
    }
}

bool TaskDayIndex::isFor(const QList<PlannerTodo> &calendarTodos) const
{
    return calendarTodos.constData() == m_source.constData() && calendarTodos.size() == m_source.size();
}
