/*
 * Picks the day key that places a task in a calendar, trying the due time before the planned day.
 */
#include "OlvarCore/Rules/TodoCalendarDay.h"

#include "OlvarCore/Rules/DateKey.h"

namespace DateKey {

QString calendarSlotDateKey(const PlannerTodo &todo, const Calendar &calendar)
{
    if (todo.dueDate) {
        if (const auto due = timestamp(*todo.dueDate))
            return format(*due, calendar);
    }
    return todo.plannedForDate;
}

} // namespace DateKey
