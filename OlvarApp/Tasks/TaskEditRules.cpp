/*
 * Holds the task editor's decisions apart from its widgets: how a stored task becomes a draft, how
 * an edited draft becomes a set of writes, and which times and texts its schedule offers. A draft
 * starts in draftFor and comes back through pendingChanges, which compares it with the task and
 * keeps only what differs. Nothing is stored between calls; moment, calendar and locale arrive as
 * arguments. Clock times go through DateKey::wallTime, with a fallback for days where it yields
 * none.
 */
#include "OlvarApp/Tasks/TaskEditRules.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Text/IcuDateFormat.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <cstdlib>

namespace TaskEditRules {

namespace {

// The day depends on the zone: 23:30 UTC is already 01:30 of the next day at UTC+2, so day
// arithmetic has to start from this date and not from instant.date().
QDate localDay(const QDateTime &instant, const Calendar &calendar)
{
    return instant.toTimeZone(calendar.timeZone).date();
}

// `fields` says which parts to show, not their order; the pattern made for the locale decides
// order and separators.
QString fromTemplate(const QDateTime &instant, const QString &fields, const Calendar &calendar,
                     const QString &localeId)
{
    return IcuDateFormat::format(instant, IcuDateFormat::patternFromTemplate(fields, localeId), localeId,
                                 calendar.timeZone);
}

// A stored time against the editor's: unchanged when both read and lie under a second apart, so a
// time stored with microseconds is not written again.
FieldUpdate<QString> timeChange(bool isOn, const QDateTime &time, const std::optional<QString> &stored)
{
    // The switch is checked first because the draft carries a time even while it is off.
    if (!isOn)
        return stored ? FieldUpdate<QString>::clear() : FieldUpdate<QString>::unchanged();
    if (stored) {
        // With 12:00:00.123456 stored and 12:00:00.123 in the draft nothing is written, while a
        // gap of exactly 1000 ms is. A stored text that does not parse falls through and is
        // replaced.
        if (const std::optional<QDateTime> parsed = DateKey::timestamp(*stored);
            parsed && std::abs(parsed->msecsTo(time)) < 1000)
            return FieldUpdate<QString>::unchanged();
    }
    return FieldUpdate<QString>::set(timestampText(time));
}

// Callers pass as `fallback` the current moment moved by the same days or months, so a day without
// a 09:00 still gets a time near the one asked for.
QDateTime atNine(const QDate &day, const QDateTime &fallback, const Calendar &calendar)
{
    return DateKey::wallTime(day, QTime(9, 0), calendar).value_or(fallback);
}

} // namespace

Draft draftFor(const PlannerTodo &todo, const QDateTime &now, const Calendar &calendar)
{
    Draft draft;
    draft.title = todo.title;
    draft.priority = todo.priority;
    draft.descriptionText = todo.description;
    const std::optional<QDateTime> due = todo.dueDate ? DateKey::timestamp(*todo.dueDate) : std::nullopt;
    const std::optional<QDateTime> reminder = todo.reminderAt ? DateKey::timestamp(*todo.reminderAt) : std::nullopt;
    draft.hasDeadline = due.has_value();
    // The default only gives the picker a starting point: while hasDeadline is false, timeChange
    // ignores it and it is not saved.
    draft.deadline = due.value_or(defaultScheduleDate(now, calendar));
    draft.hasReminder = reminder.has_value();
    draft.reminder = reminder.value_or(defaultScheduleDate(now, calendar));
    draft.recurrence = todo.recurrence;
    return draft;
}

std::optional<Changes> pendingChanges(const Draft &draft, const PlannerTodo &todo)
{
    Changes changes;
    bool any = false;
    const QString title = UnicodeText::trimmed(draft.title);
    // A blank title is left out and the stored one stays, while the draft's other edits are still
    // written.
    if (!title.isEmpty() && title != todo.title) {
        changes.title = title;
        any = true;
    }
    if (draft.priority != todo.priority) {
        changes.priority = draft.priority;
        any = true;
    }
    const QString description = UnicodeText::trimmed(draft.descriptionText);
    // Unlike the title, an empty description counts as a change, so notes can be erased.
    if (description != todo.description) {
        changes.description = description;
        any = true;
    }
    changes.dueDate = timeChange(draft.hasDeadline, draft.deadline, todo.dueDate);
    changes.reminderAt = timeChange(draft.hasReminder, draft.reminder, todo.reminderAt);
    if (draft.recurrence != todo.recurrence)
        changes.recurrence = draft.recurrence ? FieldUpdate<TodoRecurrence>::set(*draft.recurrence)
                                              : FieldUpdate<TodoRecurrence>::clear();
    any = any || !changes.dueDate.isUnchanged() || !changes.reminderAt.isUnchanged()
        || !changes.recurrence.isUnchanged();
    if (!any)
        return std::nullopt;
    return changes;
}

bool canFinish(const QString &title)
{
    return !UnicodeText::trimmedSpacesAndTabs(title).isEmpty();
}

QString timestampText(const QDateTime &instant)
{
    // The conversion comes first so that the text ends in "Z" and not in a local offset: 14:30 at
    // UTC+2 becomes 12:30:00.000Z.
    return instant.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime defaultScheduleDate(const QDateTime &now, const Calendar &calendar)
{
    const QDate today = localDay(now, calendar);
    // Strictly later: at 16:59 this gives 17:00 today, at 17:00 sharp it falls through to
    // tomorrow.
    if (const std::optional<QDateTime> evening = DateKey::wallTime(today, QTime(17, 0), calendar);
        evening && *evening > now)
        return *evening;
    return atNine(today.addDays(1), now.addDays(1), calendar);
}

QList<Preset> deadlinePresets(const QDateTime &now, const Calendar &calendar)
{
    const QDate today = localDay(now, calendar);
    return {
        {QStringLiteral("Tomorrow"), atNine(today.addDays(1), now.addDays(1), calendar)},
        {QStringLiteral("In 3 days"), atNine(today.addDays(3), now.addDays(3), calendar)},
        {QStringLiteral("In 1 week"), atNine(today.addDays(7), now.addDays(7), calendar)},
        // Month arithmetic keeps the day inside the month: 31 January gives the end of February.
        {QStringLiteral("In 1 month"), atNine(today.addMonths(1), now.addMonths(1), calendar)},
    };
}

QList<Preset> reminderPresets(const QDateTime &now, std::optional<QDateTime> deadline, const Calendar &calendar)
{
    QList<Preset> presets{
        {QStringLiteral("In 15 min"), now.addSecs(900)},
        {QStringLiteral("In 30 min"), now.addSecs(1800)},
        {QStringLiteral("In 1 hour"), now.addSecs(3600)},
        {QStringLiteral("In 2 hours"), now.addSecs(7200)},
        {QStringLiteral("Tomorrow 9 AM"), atNine(localDay(now, calendar).addDays(1), now.addDays(1), calendar)},
    };
    if (!deadline)
        return presets;
    // Fixed seconds, not calendar days: "1 day before" is 24 hours earlier, so its clock time can
    // shift across a daylight-saving change.
    const QList<Preset> relative{
        {QStringLiteral("At deadline"), *deadline},
        {QStringLiteral("10 min before"), deadline->addSecs(-600)},
        {QStringLiteral("30 min before"), deadline->addSecs(-1800)},
        {QStringLiteral("1 hour before"), deadline->addSecs(-3600)},
        {QStringLiteral("1 day before"), deadline->addSecs(-86400)},
    };
    for (const Preset &preset : relative) {
        // At 10:00 with a deadline at 10:20, "At deadline" and "10 min before" (10:10) stay, while
        // "30 min before" (09:50) and the longer ones drop out.
        if (preset.time > now)
            presets.append(preset);
    }
    return presets;
}

std::optional<QDateTime> presetTime(const QList<Preset> &presets, const QString &label)
{
    // Labels are the keys, so they must be unique within a list: the first match wins.
    for (const Preset &preset : presets) {
        if (preset.label == label)
            return preset.time;
    }
    return std::nullopt;
}

QString dateText(const QDateTime &date, const QDateTime &now, const Calendar &calendar, const QString &localeId)
{
    // Days are compared by key, not by hours passed: at 23:50, a time twenty minutes ahead is
    // already "Tomorrow".
    const QString key = DateKey::format(date, calendar);
    const QString today = DateKey::format(now, calendar);
    const QString time = fromTemplate(date, QStringLiteral("jm"), calendar, localeId);
    if (key == today)
        return QStringLiteral("Today at ") + time;
    if (key == DateKey::shift(today, 1, calendar))
        return QStringLiteral("Tomorrow at ") + time;
    if (key == DateKey::shift(today, -1, calendar))
        return QStringLiteral("Yesterday at ") + time;
    return fromTemplate(date, QStringLiteral("EEEMMMd"), calendar, localeId) + QStringLiteral(" at ") + time;
}

QString plannedDayLabel(const QString &key, const QDateTime &now, const Calendar &calendar, const QString &localeId)
{
    const QString today = DateKey::format(now, calendar);
    if (key == today)
        return QStringLiteral("Today");
    if (key == DateKey::shift(today, 1, calendar))
        return QStringLiteral("Tomorrow");
    if (key == DateKey::shift(today, -1, calendar))
        return QStringLiteral("Yesterday");
    const std::optional<QDateTime> day = DateKey::date(key, calendar);
    if (!day)
        return key;
    return fromTemplate(*day, QStringLiteral("MMMd"), calendar, localeId);
}

QString createdSuffix(const QString &createdAt, const Calendar &calendar, const QString &localeId)
{
    const std::optional<QDateTime> created = DateKey::timestamp(createdAt);
    if (!created)
        return {};
    // The separator is part of the result, so a caller can append it without testing for an empty
    // text.
    return QStringLiteral(" \u00B7 Created ") + fromTemplate(*created, QStringLiteral("MMMd"), calendar, localeId);
}

QDateTime presetDate(int days, const QDateTime &keep, const QDateTime &now, const Calendar &calendar)
{
    const QDate day = localDay(now, calendar).addDays(days);
    // Seconds are dropped: a kept 14:35:20 with `days` = 7 gives 14:35:00 a week from today.
    // Without a valid `keep` the time is 09:00.
    const QTime kept = keep.isValid() ? keep.toTimeZone(calendar.timeZone).time() : QTime(9, 0);
    return DateKey::wallTime(day, QTime(kept.hour(), kept.minute()), calendar).value_or(now.addDays(days));
}

} // namespace TaskEditRules
