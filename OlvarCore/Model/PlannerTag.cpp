/*
 * Reads tags from JSON rows, writes them back under the same keys, and hashes them. A tag without
 * an organization keeps that member absent rather than empty.
 */
#include "OlvarCore/Model/PlannerTag.h"

#include "OlvarCore/Model/RecordHash.h"

PlannerTag PlannerTag::fromJson(const Json::ObjectReader &row)
{
    PlannerTag tag;
    tag.id = row.required<QString>("id");
    tag.name = row.required<QString>("name");
    tag.color = row.required<QString>("color");
    tag.userId = row.required<QString>("user_id");
    tag.organizationId = row.optional<QString>("organization_id");
    tag.createdAt = row.required<QString>("created_at");
    tag.updatedAt = row.required<QString>("updated_at");
    return tag;
}

void PlannerTag::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.write("name", name);
    row.write("color", color);
    row.write("user_id", userId);
    row.writeIfPresent("organization_id", organizationId);
    row.write("created_at", createdAt);
    row.write("updated_at", updatedAt);
}

size_t qHash(const PlannerTag &t, size_t seed)
{
    // Takes in each member that the defaulted equality compares, so equal tags hash alike; a new
    // member should be added here too.
    return RecordHash::fields(seed, t.id, t.userId, t.organizationId, t.name, t.color, t.createdAt, t.updatedAt);
}
