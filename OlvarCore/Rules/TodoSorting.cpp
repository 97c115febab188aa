/*
 * Orders tasks by comparing one key after another, moving on only when the earlier keys tie.
 */
#include "OlvarCore/Rules/TodoSorting.h"

#include "OlvarCore/Text/UnicodeText.h"

#include <algorithm>

namespace TodoSorting {

bool defaultOrder(const PlannerTodo &a, const PlannerTodo &b)
{
    if (a.isCompleted() != b.isCompleted())
        return !a.isCompleted();
    if (a.priority != b.priority)
        return a.priority > b.priority;
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    // Creation times are compared as text, which follows time order only when they share one
    // format. Full ties give false both ways, as std::stable_sort requires.
    return UnicodeText::compareCodePoints(a.createdAt, b.createdAt) < 0;
}

QList<PlannerTodo> sorted(QList<PlannerTodo> todos)
{
    std::stable_sort(todos.begin(), todos.end(), defaultOrder);
    return todos;
}

} // namespace TodoSorting
