#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QString>

#include <optional>

// A new row of "planner_cards"; the backend assigns the id (unless one is given), the timestamps
// and the workspace.
struct CardInsert
{
    QString boardId;
    QString userId;
    QString title;
    QString status; // the stage key
    qint64 position = 0;
    std::optional<QString> platform; // raw value; no key when absent
    std::optional<QString> priority; // raw value; no key when absent

    std::optional<QString> id; // made on this device, so that a create sent twice makes one row

    void toJson(Json::ObjectWriter &row) const
    {
        row.writeIfPresent("id", id);
        row.write("title", title);
        row.write("status", status);
        row.write("position", position);
        row.writeIfPresent("platform", platform);
        row.writeIfPresent("priority", priority);
        row.write("board_id", boardId);
        row.write("user_id", userId);
    }
};
