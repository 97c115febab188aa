#pragma once

#include "OlvarApp/Tasks/TaskDayIndex.h"

#include "OlvarCore/Model/PlannerTodo.h"
#include "OlvarCore/Rules/Calendar.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// What the Tasks screen shows for a day, worked out from plain values: weeks that start on
// Sunday whatever the locale, the day's lists cut from the store's, the search, the range to keep
// loaded, and the texts of the header and of the empty list. No store, no widget.
namespace TaskDayRules {

// The calendar the screen counts weeks in: the given one, its weeks starting on Sunday.
Calendar sundayFirst(Calendar calendar);

// The Sunday that starts the week holding the day; a key that does not read comes back as it is.
QString weekStartKey(const QString &key, const Calendar &calendar);
// The seven keys from the anchor on.
QStringList weekDays(const QString &anchor, const Calendar &calendar);

QString slotKey(const PlannerTodo &todo, const Calendar &calendar);
// Each key's tasks in input order.
QHash<QString, QList<PlannerTodo>> groupTodosByDay(const QList<PlannerTodo> &todos,
                                                   const std::function<QString(const PlannerTodo &)> &key);
QHash<QString, int> dayCounts(const QList<PlannerTodo> &todos, const Calendar &calendar);
// The order of a day's tasks: open before done, then by sort order.
bool dayOrder(const PlannerTodo &a, const PlannerTodo &b);

// Only spaces and tabs are trimmed: a line break is something typed.
bool isSearching(const QString &searchText);
QList<PlannerTodo> searchFiltered(const QList<PlannerTodo> &todos, const QString &searchText);

// The days to keep loaded: the shown week and the selected day, and the month grid while the
// calendar is shown and has reported both of its ends.
struct RangeInputs
{
    QString weekAnchor;
    QString selectedKey;
    bool showingCalendar = false;
    std::optional<QString> calendarFrom;
    std::optional<QString> calendarTo;
};
std::pair<QString, QString> visibleRange(const RangeInputs &inputs, const Calendar &calendar);

// The lists of the selected day, as the sections take them.
struct StoreLists
{
    QList<PlannerTodo> overdue;
    QList<PlannerTodo> openToday;
    QList<PlannerTodo> completedToday;
    TaskDayIndex calendarDays;
};
struct DaySections
{
    bool showsOverdue = false;
    QList<PlannerTodo> overdue;
    QList<PlannerTodo> open;
    bool hasCompletedToday = false;
    bool showsCompleted = false;
    QList<PlannerTodo> completed;
    bool completedExpanded = false;
};
DaySections daySections(const StoreLists &lists, const QString &selectedKey, const QString &todayKey,
                        const QString &searchText, bool completedExpanded);

struct EmptyState
{
    QString icon;
    QString title;
    std::optional<QString> subtitle;
    friend bool operator==(const EmptyState &, const EmptyState &) = default;
};
EmptyState emptyState(bool searching, const QString &selectedKey, const QString &todayKey, bool hasCompletedToday);

QString dayTitle(const QString &selectedKey, const QString &todayKey, const Calendar &calendar,
                 const QString &localeId);
QString dayDateLine(const QString &selectedKey, const QString &todayKey, const Calendar &calendar,
                    const QString &localeId);
// "Monday, Mar 3": the window subtitle and the quick-add placeholder.
QString selectedDateText(const QString &selectedKey, const Calendar &calendar, const QString &localeId);
QString quickAddPlaceholder(const QString &selectedKey, const QString &todayKey, const Calendar &calendar,
                            const QString &localeId);
QString windowSubtitle(const QString &selectedKey, const QString &todayKey, const Calendar &calendar,
                       const QString &localeId);

// "2 of 5 done" over "3 left", or "All done 🎉".
std::pair<QString, QString> progressLines(qsizetype done, qsizetype total);

} // namespace TaskDayRules
