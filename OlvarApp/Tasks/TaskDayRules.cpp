/*
 * Stateless functions that turn day keys, task lists and a search text into what the screen shows
 * for a day. Tasks are placed on days by slotKey and gathered by groupTodosByDay; daySections then
 * takes the store's lists for today, or those of the prebuilt TaskDayIndex for another day, and
 * passes them through the search. The text functions compare the same selected and today keys, so
 * both keys must be made the same way.
 */
#include "OlvarApp/Tasks/TaskDayRules.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Rules/TodoCalendarDay.h"
#include "OlvarCore/Text/IcuDateFormat.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <algorithm>

namespace TaskDayRules {

namespace {

QString formatted(const QDateTime &day, const QString &pattern, const Calendar &calendar, const QString &localeId)
{
    return IcuDateFormat::format(day, pattern, localeId, calendar.timeZone);
}

// The fields only say what to show; the locale decides their order and punctuation, unlike a
// pattern given straight to formatted.
QString fromTemplate(const QDateTime &day, const QString &fields, const Calendar &calendar, const QString &localeId)
{
    return formatted(day, IcuDateFormat::patternFromTemplate(fields, localeId), calendar, localeId);
}

// The same three days that dayTitle replaces with a word; dayDateLine relies on the two agreeing.
bool isNamedDay(const QString &key, const QString &todayKey, const Calendar &calendar)
{
    return key == todayKey || key == DateKey::shift(todayKey, 1, calendar)
        || key == DateKey::shift(todayKey, -1, calendar);
}

} // namespace

Calendar sundayFirst(Calendar calendar)
{
    // Sunday is 1 here, while QDate::dayOfWeek, used in weekStartKey, counts Monday as 1 and
    // Sunday as 7.
    calendar.firstWeekday = 1;
    return calendar;
}

QString weekStartKey(const QString &key, const Calendar &calendar)
{
    const Calendar sunday = sundayFirst(calendar);
    const std::optional<QDateTime> start = DateKey::date(key, sunday);
    if (!start)
        return key;
    // Monday 1 ... Sunday 7: days since the Sunday before.
    const int sinceSunday = start->toTimeZone(sunday.timeZone).date().dayOfWeek() % 7;
    // A Wednesday is 3 and goes back three days; a Sunday is 7 % 7 = 0 and stays where it is. The
    // weekday was read in the calendar's own time zone, since the same instant can fall on another
    // day elsewhere.
    return DateKey::shift(key, -sinceSunday, sunday);
}

// The anchor is taken as it is, not moved back to a Sunday; weekStartKey does that.
QStringList weekDays(const QString &anchor, const Calendar &calendar)
{
    QStringList days;
    for (int i = 0; i < 7; ++i)
        days.append(DateKey::shift(anchor, i, calendar));
    return days;
}

// TaskDayIndex and dayCounts both place tasks through this function, so their days agree.
QString slotKey(const PlannerTodo &todo, const Calendar &calendar)
{
    return DateKey::calendarSlotDateKey(todo, calendar);
}

QHash<QString, QList<PlannerTodo>> groupTodosByDay(const QList<PlannerTodo> &todos,
                                                   const std::function<QString(const PlannerTodo &)> &key)
{
    QHash<QString, QList<PlannerTodo>> groups;
    // A group is made when its first task arrives, so no group is empty and a day without tasks
    // has no entry.
    for (const PlannerTodo &todo : todos)
        groups[key(todo)].append(todo);
    return groups;
}

QHash<QString, int> dayCounts(const QList<PlannerTodo> &todos, const Calendar &calendar)
{
    const auto groups = groupTodosByDay(todos, [&](const PlannerTodo &todo) { return slotKey(todo, calendar); });
    QHash<QString, int> counts;
    counts.reserve(groups.size());
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        counts.insert(it.key(), int(it.value().size()));
    return counts;
}

// Completion outweighs sort order: an open task at 9 comes before a done one at 1. Equal tasks
// compare false both ways, so keeping ties as given takes a stable sort, as in TaskDayIndex.
bool dayOrder(const PlannerTodo &a, const PlannerTodo &b)
{
    const bool aDone = a.completedAt.has_value();
    const bool bDone = b.completedAt.has_value();
    if (aDone != bDone)
        return !aDone;
    return a.sortOrder < b.sortOrder;
}

bool isSearching(const QString &searchText)
{
    return !UnicodeText::trimmedSpacesAndTabs(searchText).isEmpty();
}

QList<PlannerTodo> searchFiltered(const QList<PlannerTodo> &todos, const QString &searchText)
{
    const QString query = UnicodeText::lowercased(UnicodeText::trimmedSpacesAndTabs(searchText));
    // A blank search keeps the whole list. Otherwise the trimmed text must appear as one piece in
    // the title or the description, and the input order is kept.
    if (query.isEmpty())
        return todos;
    QList<PlannerTodo> kept;
    for (const PlannerTodo &todo : todos) {
        if (UnicodeText::lowercased(todo.title).contains(query)
            || UnicodeText::lowercased(todo.description).contains(query))
            kept.append(todo);
    }
    return kept;
}

std::pair<QString, QString> visibleRange(const RangeInputs &inputs, const Calendar &calendar)
{
    const QString weekEnd = DateKey::shift(inputs.weekAnchor, 6, calendar);
    // The selected day may lie outside the shown week: with a week from the 2nd to the 8th and the
    // 12th selected, the range is the 2nd to the 12th. Keys are compared as text, so their text
    // order must be their date order.
    QString from = std::min(inputs.weekAnchor, inputs.selectedKey);
    QString to = std::max(inputs.selectedKey, weekEnd);
    if (inputs.showingCalendar && inputs.calendarFrom && inputs.calendarTo) {
        from = std::min(from, *inputs.calendarFrom);
        to = std::max(to, *inputs.calendarTo);
    }
    return {from, to};
}

DaySections daySections(const StoreLists &lists, const QString &selectedKey, const QString &todayKey,
                        const QString &searchText, bool completedExpanded)
{
    DaySections sections;
    // A search unfolds the completed section, so that matches among done tasks are not hidden
    // behind its header.
    sections.completedExpanded = completedExpanded || isSearching(searchText);
    if (selectedKey == todayKey) {
        sections.overdue = searchFiltered(lists.overdue, searchText);
        sections.showsOverdue = !sections.overdue.isEmpty();
        sections.open = searchFiltered(lists.openToday, searchText);
        // Read before the search is applied, so a query that filters out today's done tasks does
        // not clear it.
        sections.hasCompletedToday = !lists.completedToday.isEmpty();
        sections.completed = searchFiltered(lists.completedToday, searchText);
    } else {
        // The index already holds these lists in dayOrder and the filter keeps order, so nothing
        // is sorted here. The overdue fields keep their empty defaults on days other than today.
        sections.open = searchFiltered(lists.calendarDays.open(selectedKey), searchText);
        sections.completed = searchFiltered(lists.calendarDays.done(selectedKey), searchText);
        sections.hasCompletedToday = !sections.completed.isEmpty();
    }
    sections.showsCompleted = !sections.completed.isEmpty();
    return sections;
}

EmptyState emptyState(bool searching, const QString &selectedKey, const QString &todayKey, bool hasCompletedToday)
{
    // The order of the checks matters: a search wins on whichever day is selected, and
    // hasCompletedToday counts only once the day is known to be today.
    if (searching)
        return {QStringLiteral("magnifyingglass"), QStringLiteral("No matching tasks"), std::nullopt};
    if (selectedKey != todayKey)
        return {QStringLiteral("calendar"), QStringLiteral("Nothing planned for this day"),
                QStringLiteral("Tasks you add above will land on this day.")};
    if (hasCompletedToday)
        return {QStringLiteral("checkmark.seal"), QStringLiteral("All done for today"),
                QStringLiteral("Every task is finished \u2014 nice work.")};
    return {QStringLiteral("sun.max"), QStringLiteral("Nothing planned for today"),
            QStringLiteral("Add a task above to plan your day.")};
}

QString dayTitle(const QString &selectedKey, const QString &todayKey, const Calendar &calendar,
                 const QString &localeId)
{
    if (selectedKey == todayKey)
        return QStringLiteral("Today");
    if (selectedKey == DateKey::shift(todayKey, 1, calendar))
        return QStringLiteral("Tomorrow");
    if (selectedKey == DateKey::shift(todayKey, -1, calendar))
        return QStringLiteral("Yesterday");
    const std::optional<QDateTime> day = DateKey::date(selectedKey, calendar);
    if (!day)
        return selectedKey;
    return fromTemplate(*day, QStringLiteral("EEEE"), calendar, localeId);
}

QString dayDateLine(const QString &selectedKey, const QString &todayKey, const Calendar &calendar,
                    const QString &localeId)
{
    const std::optional<QDateTime> day = DateKey::date(selectedKey, calendar);
    if (!day)
        return {};
    // Today, tomorrow and yesterday have a word for a title, so this line adds the weekday; for
    // other days the title is already the weekday, and month and day are enough.
    const bool named = isNamedDay(selectedKey, todayKey, calendar);
    return fromTemplate(*day, named ? QStringLiteral("EEEEMMMMd") : QStringLiteral("MMMMd"), calendar, localeId);
}

QString selectedDateText(const QString &selectedKey, const Calendar &calendar, const QString &localeId)
{
    const std::optional<QDateTime> day = DateKey::date(selectedKey, calendar);
    if (!day)
        return {};
    return formatted(*day, QStringLiteral("EEEE, MMM d"), calendar, localeId);
}

QString quickAddPlaceholder(const QString &selectedKey, const QString &todayKey, const Calendar &calendar,
                            const QString &localeId)
{
    if (selectedKey == todayKey)
        return QStringLiteral("Type here to add a task\u2026");
    return QStringLiteral("Type here to add a task for ") + selectedDateText(selectedKey, calendar, localeId)
        + QStringLiteral("\u2026");
}

QString windowSubtitle(const QString &selectedKey, const QString &todayKey, const Calendar &calendar,
                       const QString &localeId)
{
    // Only today gets a word here; tomorrow is written as a date, unlike in dayTitle.
    return selectedKey == todayKey ? QStringLiteral("Today") : selectedDateText(selectedKey, calendar, localeId);
}

std::pair<QString, QString> progressLines(qsizetype done, qsizetype total)
{
    const QString first = QString::number(done) + QStringLiteral(" of ") + QString::number(total)
        + QStringLiteral(" done");
    // Equal counts include 0 of 0, which also reads as all done.
    if (done == total)
        return {first, QStringLiteral("All done \U0001F389")};
    return {first, QString::number(total - done) + QStringLiteral(" left")};
}

} // namespace TaskDayRules
