/*
 * Converts an editor's row to and from JSON and hashes it. Only the id is required: a missing name
 * becomes empty and a missing edit count 0, while the other fields stay unset.
 */
#include "OlvarCore/Script/ScriptShareEditor.h"

#include "OlvarCore/Model/RecordHash.h"

ScriptShareEditor ScriptShareEditor::fromJson(const Json::ObjectReader &row)
{
    ScriptShareEditor e;
    e.id = row.required<QString>("id");
    e.userId = row.optional<QString>("user_id");
    e.name = row.valueOr<QString>("name", QString());
    e.email = row.optional<QString>("email");
    e.avatarUrl = row.optional<QString>("avatar_url");
    e.editCount = row.valueOr<qint64>("edit_count", 0);
    e.joinedAt = row.optional<QString>("joined_at");
    e.lastEditedAt = row.optional<QString>("last_edited_at");
    // Its mere presence marks the editor as removed, so an unset value must stay unset and not
    // become an empty string.
    e.removedAt = row.optional<QString>("removed_at");
    return e;
}

void ScriptShareEditor::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.writeIfPresent("user_id", userId);
    row.write("name", name);
    row.writeIfPresent("email", email);
    row.writeIfPresent("avatar_url", avatarUrl);
    row.write("edit_count", editCount);
    row.writeIfPresent("joined_at", joinedAt);
    row.writeIfPresent("last_edited_at", lastEditedAt);
    row.writeIfPresent("removed_at", removedAt);
}

size_t qHash(const ScriptShareEditor &e, size_t seed)
{
    // Equal editors must hash alike, so only fields that the defaulted equality compares may go in
    // here.
    return RecordHash::fields(seed, e.id, e.userId, e.name, e.email, e.avatarUrl,
                      e.editCount, e.joinedAt, e.lastEditedAt, e.removedAt);
}
