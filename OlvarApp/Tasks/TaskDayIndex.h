#pragma once

#include "OlvarCore/Model/PlannerTodo.h"
#include "OlvarCore/Rules/Calendar.h"

#include <QHash>
#include <QList>
#include <QString>

// The calendar tasks by slot day, worked out once per list and read at every frame: picking a day
// or paging a week looks up its days instead of going through every task again. It keeps a
// shared copy of the list it was made from; a store that changes its list makes a new one, so
// `isFor` tells a stale index by identity, not by comparing the tasks.
class TaskDayIndex
{
public:
    TaskDayIndex() = default;
    TaskDayIndex(const QList<PlannerTodo> &calendarTodos, const Calendar &calendar);

    bool isFor(const QList<PlannerTodo> &calendarTodos) const;
    // The tasks whose slot day is the key: open before done, then by sort order, ties as given.
    QList<PlannerTodo> day(const QString &key) const { return m_days.value(key); }
    // The same day's open and done tasks apart, in that order, kept as made so that showing a day
    // shares them instead of copying each task.
    QList<PlannerTodo> open(const QString &key) const { return m_open.value(key); }
    QList<PlannerTodo> done(const QString &key) const { return m_done.value(key); }
    // The number of tasks of each slot day.
    const QHash<QString, int> &counts() const { return m_counts; }

private:
    QList<PlannerTodo> m_source;
    QHash<QString, QList<PlannerTodo>> m_days;
    QHash<QString, QList<PlannerTodo>> m_open;
    QHash<QString, QList<PlannerTodo>> m_done;
    QHash<QString, int> m_counts;
};
