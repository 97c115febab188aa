/*
 * Turns script versions and card participants into records from JSON rows and back, and hashes
 * both. Each fromJson starts from a default record and fills it key by key. The matching toJson
 * writes the same snake_case keys, so a key renamed in one must be renamed in the other. The
 * hashes run over the stored fields through RecordHash, which keeps them in step with the
 * defaulted equality of the structs.
 */
#include "OlvarCore/Model/ScriptVersion.h"

#include "OlvarCore/Model/RecordHash.h"

ScriptVersion ScriptVersion::fromJson(const Json::ObjectReader &row)
{
    ScriptVersion version;
    version.id = row.required<QString>("id");
    version.field = row.required<ScriptVersionField>("field");
    version.name = row.optional<QString>("name");
    version.cardId = row.required<QString>("card_id");
    version.userId = row.required<QString>("user_id");
    version.organizationId = row.optional<QString>("organization_id");
    // A listing leaves the contents out (they can be large): such a row carries them empty.
    version.contentHtml = row.optional<QString>("content_html").value_or(QString());
    version.contentText = row.optional<QString>("content_text").value_or(QString());
    version.wordCount = row.required<qint64>("word_count");
    version.charCount = row.required<qint64>("char_count");
    version.createdBy = row.optional<QString>("created_by");
    version.authorName = row.optional<QString>("author_name");
    version.authorAvatarUrl = row.optional<QString>("author_avatar_url");
    version.createdAt = row.required<QString>("created_at");
    return version;
}

void ScriptVersion::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.write("field", field);
    row.writeIfPresent("name", name);
    row.write("card_id", cardId);
    row.write("user_id", userId);
    row.writeIfPresent("organization_id", organizationId);
    // Both contents are written even when empty. A listing row that was read without them
    // therefore comes back out with two empty texts, not with the keys left out.
    row.write("content_html", contentHtml);
    row.write("content_text", contentText);
    row.write("word_count", wordCount);
    row.write("char_count", charCount);
    row.writeIfPresent("created_by", createdBy);
    row.writeIfPresent("author_name", authorName);
    row.writeIfPresent("author_avatar_url", authorAvatarUrl);
    row.write("created_at", createdAt);
}

size_t qHash(const ScriptVersion &v, size_t seed)
{
    // The order here is that of the struct's declaration, not of the JSON keys above. A field
    // added to the struct belongs here too: without it equal versions still hash alike, but
    // versions that differ only in that field collide.
    return RecordHash::fields(seed, v.id, v.cardId, v.userId, v.organizationId, v.field, v.contentHtml, v.contentText,
                              v.wordCount, v.charCount, v.name, v.createdBy, v.authorName, v.authorAvatarUrl,
                              v.createdAt);
}

CardParticipant CardParticipant::fromJson(const Json::ObjectReader &row)
{
    CardParticipant participant;
    participant.userId = row.required<QString>("user_id");
    participant.displayName = row.required<QString>("display_name");
    participant.avatarUrl = row.optional<QString>("avatar_url");
    return participant;
}

void CardParticipant::toJson(Json::ObjectWriter &row) const
{
    row.write("user_id", userId);
    row.write("display_name", displayName);
    row.writeIfPresent("avatar_url", avatarUrl);
}

size_t qHash(const CardParticipant &p, size_t seed)
{
    return RecordHash::fields(seed, p.userId, p.displayName, p.avatarUrl);
}
