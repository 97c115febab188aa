/*
 * Builds ideas from JSON rows or from what the user has just entered, writes them back as rows,
 * and derives the forms of their text used for display. The stored title and note are never
 * altered in place: entity decoding returns a new idea, and the cleaned title is worked out again
 * on each call. An idea made by temp has the same shape as one read by fromJson, so both can be
 * written and compared alike.
 */
#include "OlvarCore/Model/PlannerIdea.h"

#include "OlvarCore/Html/HTMLEntities.h"
#include "OlvarCore/Model/RecordHash.h"
#include "OlvarCore/Rules/DisplayTitle.h"

// Only the arguments and the source are set. The read, favourite and archived flags stay false,
// and links, voice, image, promotion and idempotency key stay absent. The times are stored as
// given, so the caller must supply both.
PlannerIdea PlannerIdea::temp(const QString &id, const QString &userId, const QString &title, const QString &note,
                              std::optional<ContentPlatform> platform, const QList<QString> &tagIds,
                              const QString &createdAt, const QString &updatedAt)
{
    PlannerIdea idea;
    idea.id = id;
    idea.userId = userId;
    idea.title = title;
    idea.note = note;
    idea.platform = platform;
    idea.source = IdeaSource::Web;
    idea.tagIds = tagIds;
    idea.createdAt = createdAt;
    idea.updatedAt = updatedAt;
    return idea;
}

// Cleans the title as it is held now. On an idea that has not been through decodingHTMLEntities,
// the cleaning therefore sees the entities still in the text.
QString PlannerIdea::displayTitle() const
{
    return DisplayTitle::clean(title);
}

// Works on a full copy, so id, flags, links and metadata carry over unchanged. Decoding the result
// again could change text that merely looks like an entity after the first pass.
PlannerIdea PlannerIdea::decodingHTMLEntities() const
{
    PlannerIdea copy = *this;
    copy.title = HTMLEntities::decode(title);
    copy.note = HTMLEntities::decode(note);
    return copy;
}

PlannerIdea PlannerIdea::fromJson(const Json::ObjectReader &row)
{
    PlannerIdea idea;
    idea.id = row.required<QString>("id");
    idea.title = row.required<QString>("title");
    idea.note = row.required<QString>("note");
    idea.platform = row.optional<ContentPlatform>("platform");
    idea.source = row.required<IdeaSource>("source");
    idea.userId = row.required<QString>("user_id");
    idea.sourceUrl = row.optional<QString>("source_url");
    idea.sourceFavicon = row.optional<QString>("source_favicon");
    idea.voiceUrl = row.optional<QString>("voice_url");
    idea.voiceDurationSeconds = row.optional<qint64>("voice_duration_seconds");
    idea.imageUrl = row.optional<QString>("image_url");
    idea.thumbnailUrl = row.optional<QString>("thumbnail_url");
    idea.thumbnailWidth = row.optional<qint64>("thumbnail_width");
    idea.thumbnailHeight = row.optional<qint64>("thumbnail_height");
    idea.thumbnailStatus = row.optional<QString>("thumbnail_status");
    // The three flags must be in the row; their false defaults serve ideas built without one.
    idea.isRead = row.required<bool>("is_read");
    idea.isFavorited = row.required<bool>("is_favorited");
    idea.isArchived = row.required<bool>("is_archived");
    idea.promotedCardId = row.optional<QString>("promoted_card_id");
    idea.promotedAt = row.optional<QString>("promoted_at");
    idea.idempotencyKey = row.optional<QString>("idempotency_key");
    idea.captureMetadata = row.optional<JSONValue>("capture_metadata");
    idea.tagIds = row.required<QList<QString>>("tag_ids");
    idea.createdAt = row.required<QString>("created_at");
    idea.updatedAt = row.required<QString>("updated_at");
    return idea;
}

// Rows already in the disk cache or the offline queue carry these keys, so renaming one here and
// in fromJson would leave those rows without the new key.
void PlannerIdea::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.write("title", title);
    row.write("note", note);
    row.writeIfPresent("platform", platform);
    row.write("source", source);
    row.write("user_id", userId);
    row.writeIfPresent("source_url", sourceUrl);
    row.writeIfPresent("source_favicon", sourceFavicon);
    row.writeIfPresent("voice_url", voiceUrl);
    row.writeIfPresent("voice_duration_seconds", voiceDurationSeconds);
    row.writeIfPresent("image_url", imageUrl);
    row.writeIfPresent("thumbnail_url", thumbnailUrl);
    row.writeIfPresent("thumbnail_width", thumbnailWidth);
    row.writeIfPresent("thumbnail_height", thumbnailHeight);
    row.writeIfPresent("thumbnail_status", thumbnailStatus);
    row.write("is_read", isRead);
    row.write("is_favorited", isFavorited);
    row.write("is_archived", isArchived);
    row.writeIfPresent("promoted_card_id", promotedCardId);
    row.writeIfPresent("promoted_at", promotedAt);
    row.writeIfPresent("idempotency_key", idempotencyKey);
    row.writeIfPresent("capture_metadata", captureMetadata);
    row.write("tag_ids", tagIds);
    row.write("created_at", createdAt);
    row.write("updated_at", updatedAt);
}

size_t qHash(const PlannerIdea &i, size_t seed)
{
    // Split over two calls chained through the seed. Between them they cover the same members as
    // the defaulted equality, so equal ideas get equal hashes.
    seed = RecordHash::fields(seed, i.id, i.userId, i.title, i.note, i.platform, i.source, i.sourceUrl, i.sourceFavicon,
                              i.voiceUrl, i.voiceDurationSeconds, i.imageUrl, i.thumbnailUrl);
    return RecordHash::fields(seed, i.thumbnailWidth, i.thumbnailHeight, i.thumbnailStatus, i.isRead, i.isFavorited,
                              i.isArchived, i.promotedCardId, i.promotedAt, i.idempotencyKey, i.captureMetadata,
                              i.tagIds, i.createdAt, i.updatedAt);
}
