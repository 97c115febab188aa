#pragma once

#include "OlvarCore/Model/PlannerTodo.h"
#include "OlvarCore/Rules/Calendar.h"
#include "OlvarData/Cache/FieldUpdate.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The task editor's rules on plain values: which edits a save writes, the times it offers, and
// the texts of its schedule rows. Every rule takes the moment and the calendar it works in.
namespace TaskEditRules {

// What the editor holds while the user works.
struct Draft
{
    QString title;
    TodoPriority priority = TodoPriority::None;
    QString descriptionText;
    bool hasDeadline = false;
    QDateTime deadline;
    bool hasReminder = false;
    QDateTime reminder;
    std::optional<TodoRecurrence> recurrence;
};

// The changes of one save, each a new value or nothing.
struct Changes
{
    std::optional<QString> title;
    std::optional<TodoPriority> priority;
    std::optional<QString> description;
    FieldUpdate<QString> dueDate = FieldUpdate<QString>::unchanged();
    FieldUpdate<QString> reminderAt = FieldUpdate<QString>::unchanged();
    FieldUpdate<TodoRecurrence> recurrence = FieldUpdate<TodoRecurrence>::unchanged();
};

// The draft as the editor starts it for a task: unreadable times count as absent.
Draft draftFor(const PlannerTodo &todo, const QDateTime &now, const Calendar &calendar);
// Against the task as the editor opened it; nothing when there is nothing to write.
std::optional<Changes> pendingChanges(const Draft &draft, const PlannerTodo &todo);
// "Done" needs a title with something besides spaces and tabs.
bool canFinish(const QString &title);

// UTC with milliseconds and "Z".
QString timestampText(const QDateTime &instant);

// Today at 17:00 while that is ahead, else tomorrow at 09:00.
QDateTime defaultScheduleDate(const QDateTime &now, const Calendar &calendar);

struct Preset
{
    QString label;
    QDateTime time;
    friend bool operator==(const Preset &, const Preset &) = default;
};
// "Tomorrow", "In 3 days", "In 1 week", "In 1 month": that day at 09:00.
QList<Preset> deadlinePresets(const QDateTime &now, const Calendar &calendar);
// The quick ones, then those relative to a deadline that are still ahead.
QList<Preset> reminderPresets(const QDateTime &now, std::optional<QDateTime> deadline, const Calendar &calendar);
std::optional<QDateTime> presetTime(const QList<Preset> &presets, const QString &label);

// "Today at 5:00 PM", "Tomorrow at …", "Yesterday at …" or "Mon, Mar 3 at …".
QString dateText(const QDateTime &date, const QDateTime &now, const Calendar &calendar, const QString &localeId);
// "Today", "Tomorrow", "Yesterday" or "Mar 3"; a key that does not read as it is.
QString plannedDayLabel(const QString &key, const QDateTime &now, const Calendar &calendar, const QString &localeId);
// " · Created Mar 14", or nothing when the creation time does not read.
QString createdSuffix(const QString &createdAt, const Calendar &calendar, const QString &localeId);
// The popover's Today / Tomorrow / Next week: that many days from now, at the time of `keep`.
QDateTime presetDate(int days, const QDateTime &keep, const QDateTime &now, const Calendar &calendar);

} // namespace TaskEditRules
