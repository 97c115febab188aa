#include "OlvarCore/Model/PlannerTodo.h"

#include "OlvarCore/Html/HTMLEntities.h"
#include "OlvarCore/Model/RecordHash.h"
#include "OlvarCore/Text/UnicodeText.h"

bool PlannerTodo::isOverdue(const QString &todayKey) const
{
    if (completedAt || plannedForDate == todayKey)
        return false;
    // Text order matches date order only when both keys are year first and padded with zeros. A
    // day part of "09" sorts before "10", as it should, but an unpadded "9" would sort after it.
    return UnicodeText::compareCodePoints(plannedForDate, todayKey) < 0;
}

// Only the title and description are decoded. The last calendar error, the ids and the dates are
// copied as they are.
PlannerTodo PlannerTodo::decodingHTMLEntities() const
{
    PlannerTodo copy = *this;
    copy.title = HTMLEntities::decode(title);
    copy.description = HTMLEntities::decode(description);
    return copy;
}

PlannerTodo PlannerTodo::fromJson(const Json::ObjectReader &row)
{
    PlannerTodo todo;
    todo.id = row.required<QString>("id");
    todo.title = row.required<QString>("title");
    todo.description = row.required<QString>("description");
    todo.priority = row.required<TodoPriority>("priority");
    todo.recurrence = row.optional<TodoRecurrence>("recurrence");
    todo.userId = row.required<QString>("user_id");
    todo.plannedForDate = row.required<QString>("planned_for_date");
    todo.sortOrder = row.required<qint64>("sort_order");
    todo.completedAt = row.optional<QString>("completed_at");
    todo.dueDate = row.optional<QString>("due_date");
    todo.reminderAt = row.optional<QString>("reminder_at");
    todo.reminderNotifiedAt = row.optional<QString>("reminder_notified_at");
    todo.gcalSyncEnabled = row.required<bool>("gcal_sync_enabled");
    todo.gcalEventId = row.optional<QString>("gcal_event_id");
    todo.gcalCalendarId = row.optional<QString>("gcal_calendar_id");
    todo.gcalSyncState = row.required<GcalSyncState>("gcal_sync_state");
    todo.gcalSyncedAt = row.optional<QString>("gcal_synced_at");
    todo.gcalLastError = row.optional<QString>("gcal_last_error");
    todo.recurrenceSeriesId = row.optional<QString>("recurrence_series_id");
    todo.recurrenceIndex = row.optional<qint64>("recurrence_index");
    todo.recurrenceNextId = row.optional<QString>("recurrence_next_id");
    todo.createdAt = row.required<QString>("created_at");
    todo.updatedAt = row.required<QString>("updated_at");
    return todo;
}

void PlannerTodo::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.write("title", title);
    row.write("description", description);
    row.write("priority", priority);
    row.writeIfPresent("recurrence", recurrence);
    row.write("user_id", userId);
    row.write("planned_for_date", plannedForDate);
    row.write("sort_order", sortOrder);
    row.writeIfPresent("completed_at", completedAt);
    row.writeIfPresent("due_date", dueDate);
    row.writeIfPresent("reminder_at", reminderAt);
    row.writeIfPresent("reminder_notified_at", reminderNotifiedAt);
    row.write("gcal_sync_enabled", gcalSyncEnabled);
    row.writeIfPresent("gcal_event_id", gcalEventId);
    row.writeIfPresent("gcal_calendar_id", gcalCalendarId);
    row.write("gcal_sync_state", gcalSyncState);
    row.writeIfPresent("gcal_synced_at", gcalSyncedAt);
    row.writeIfPresent("gcal_last_error", gcalLastError);
    row.writeIfPresent("recurrence_series_id", recurrenceSeriesId);
    row.writeIfPresent("recurrence_index", recurrenceIndex);
    row.writeIfPresent("recurrence_next_id", recurrenceNextId);
    row.write("created_at", createdAt);
    row.write("updated_at", updatedAt);
}

size_t qHash(const PlannerTodo &todo, size_t seed)
{
    return RecordHash::fields(
        seed, todo.id, todo.userId, todo.title, todo.description, todo.plannedForDate, todo.sortOrder, todo.completedAt,
        todo.dueDate, todo.reminderAt, todo.reminderNotifiedAt, todo.priority, todo.gcalSyncEnabled, todo.gcalEventId,
        todo.gcalCalendarId, todo.gcalSyncState, todo.gcalSyncedAt, todo.gcalLastError, todo.recurrence,
        todo.recurrenceSeriesId, todo.recurrenceIndex, todo.recurrenceNextId, todo.createdAt, todo.updatedAt);
}
