/*
 * Holds one editor of a shared script as plain values that can be compared, hashed and carried
 * through JSON, with removal kept as a mark on the record.
 */
#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QString>

#include <optional>

// Someone who signed in to edit a script through its share link. Rows of
// "planner_script_share_editors".
struct ScriptShareEditor
{
    QString id;
    std::optional<QString> userId;
    QString name;
    std::optional<QString> email;
    std::optional<QString> avatarUrl;
    qint64 editCount = 0;
    std::optional<QString> joinedAt;
    std::optional<QString> lastEditedAt;
    std::optional<QString> removedAt;

    // Tests presence only: the time is not parsed or compared with the current one.
    bool isRemoved() const { return removedAt.has_value(); }

    static ScriptShareEditor fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const ScriptShareEditor &, const ScriptShareEditor &) = default;
};

size_t qHash(const ScriptShareEditor &editor, size_t seed = 0);
