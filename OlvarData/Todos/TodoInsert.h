#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QString>

#include <optional>

// A new row of "planner_todos"; the backend assigns the id (unless one is given) and the timestamps.
struct TodoInsert
{
    QString userId;
    QString title;
    QString plannedForDate; // "yyyy-MM-dd"
    qint64 sortOrder = 0;
    QString description;
    std::optional<QString> dueDate;
    std::optional<QString> reminderAt;
    qint64 priority = 0; // the raw value of TodoPriority
    std::optional<QString> organizationId;

    std::optional<QString> id; // made on this device, so that a create sent twice makes one row

    void toJson(Json::ObjectWriter &row) const
    {
        row.writeIfPresent("id", id);
        row.write("user_id", userId);
        row.write("title", title);
        row.write("planned_for_date", plannedForDate);
        row.write("sort_order", sortOrder);
        row.write("description", description);
        row.writeIfPresent("due_date", dueDate);
        row.writeIfPresent("reminder_at", reminderAt);
        row.write("priority", priority);
        row.writeIfPresent("organization_id", organizationId);
    }
};
