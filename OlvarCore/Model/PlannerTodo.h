#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/CoreEnums.h"
#include "OlvarCore/Rules/TodoRecurrence.h"

#include <QString>

#include <optional>

// One task, a row of "planner_todos". Texts are carried as they came: timestamps stay the
// backend's ISO 8601 text and the planned day its "yyyy-MM-dd" key; nothing is validated.
struct PlannerTodo
{
    QString id; // a backend UUID, or "temp-" plus a UUID while the create is pending
    QString userId;
    QString title;
    QString description;
    QString plannedForDate;
    qint64 sortOrder = 0;
    std::optional<QString> completedAt;
    std::optional<QString> dueDate;
    std::optional<QString> reminderAt;
    std::optional<QString> reminderNotifiedAt;
    TodoPriority priority = TodoPriority::None;
    bool gcalSyncEnabled = false;
    std::optional<QString> gcalEventId;
    std::optional<QString> gcalCalendarId;
    GcalSyncState gcalSyncState = GcalSyncState::Idle;
    std::optional<QString> gcalSyncedAt;
    std::optional<QString> gcalLastError;
    std::optional<TodoRecurrence> recurrence;
    std::optional<QString> recurrenceSeriesId;
    std::optional<qint64> recurrenceIndex;
    std::optional<QString> recurrenceNextId;
    QString createdAt;
    QString updatedAt;

    bool isCompleted() const { return completedAt.has_value(); }
    // Open and planned for a day before today; the zero-padded keys compare as text.
    bool isOverdue(const QString &todayKey) const;
    // A copy whose title and description have their HTML character references decoded.
    PlannerTodo decodingHTMLEntities() const;

    static PlannerTodo fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const PlannerTodo &, const PlannerTodo &) = default;
};

size_t qHash(const PlannerTodo &todo, size_t seed = 0);
