/*
 * Maps a voice note to and from its JSON row and hashes it. Unlike a deal, a note is read
 * strictly: its ids, url, position and both timestamps are required, and only workspace, duration
 * and creator may be absent. toJson() writes the same eleven keys, skipping those three when they
 * hold nothing.
 */
#include "OlvarCore/Model/CardVoiceNote.h"

#include "OlvarCore/Model/RecordHash.h"

// The first four parameters are all QString, so ids passed in the wrong order compile without
// complaint.
CardVoiceNote::CardVoiceNote(QString id, QString cardId, QString boardId, QString userId,
                             std::optional<QString> organizationId, QString url, std::optional<qint64> durationSeconds,
                             qint64 position, std::optional<QString> createdBy, QString createdAt, QString updatedAt)
    : id(std::move(id))
    , cardId(std::move(cardId))
    , boardId(std::move(boardId))
    , userId(std::move(userId))
    , organizationId(std::move(organizationId))
    , url(std::move(url))
    , durationSeconds(durationSeconds)
    , position(position)
    , createdBy(std::move(createdBy))
    , createdAt(std::move(createdAt))
    , updatedAt(std::move(updatedAt))
{ }

CardVoiceNote CardVoiceNote::fromJson(const Json::ObjectReader &row)
{
    CardVoiceNote note;
    // The order of reads decides which key is reported when several are bad: with both url and
    // card_id missing, url is named.
    note.id = row.required<QString>("id");
    note.url = row.required<QString>("url");
    note.position = row.required<qint64>("position");
    note.cardId = row.required<QString>("card_id");
    note.boardId = row.required<QString>("board_id");
    note.userId = row.required<QString>("user_id");
    note.organizationId = row.optional<QString>("organization_id");
    // Kept optional so that an unknown length stays distinct from a length of 0 seconds.
    note.durationSeconds = row.optional<qint64>("duration_seconds");
    note.createdBy = row.optional<QString>("created_by");
    note.createdAt = row.required<QString>("created_at");
    note.updatedAt = row.required<QString>("updated_at");
    return note;
}

void CardVoiceNote::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.write("url", url);
    row.write("position", position);
    row.write("card_id", cardId);
    row.write("board_id", boardId);
    row.write("user_id", userId);
    row.writeIfPresent("organization_id", organizationId);
    row.writeIfPresent("duration_seconds", durationSeconds);
    row.writeIfPresent("created_by", createdBy);
    row.write("created_at", createdAt);
    row.write("updated_at", updatedAt);
}

size_t qHash(const CardVoiceNote &n, size_t seed)
{
    // Covers the same eleven fields that operator== compares. A field may be left out of the hash,
    // but one that equality ignores must not be added, or equal notes could hash differently.
    return RecordHash::fields(seed, n.id, n.cardId, n.boardId, n.userId, n.organizationId, n.url, n.durationSeconds,
                              n.position, n.createdBy, n.createdAt, n.updatedAt);
}
