/*
 * Turns planned cards, their reference links and their activity entries into value objects and
 * back into JSON rows, and hashes them. A card read by fromJson still holds its text as it came;
 * decoding HTML entities is a separate step that returns a changed copy. Cards built by temp skip
 * the JSON side and start from plain arguments. Reading and writing name the same keys, so a key
 * renamed in one direction has to be renamed in the other.
 */
#include "OlvarCore/Model/PlannerCard.h"

#include "OlvarCore/Html/HTMLEntities.h"
#include "OlvarCore/Model/RecordHash.h"

#include <algorithm>

namespace {
// The checklist counts only decorate card tiles, so a bad value must never cost the whole card.
qint64 checklistCount(const Json::ObjectReader &row, const char *key)
{
    // A count that yields no value becomes 0 and a negative one is raised to 0: -2 gives 0, 7
    // stays 7. This is what keeps checklistTotal from going below zero for cards read from a row.
    return std::max<qint64>(row.lenient<qint64>(key).value_or(0), 0);
}
} // namespace

// The parameters share the members' names, and inside the brackets the name means the parameter.
// Each string is moved out of its parameter, so code added to the body must read the members
// through "this", not the emptied parameters.
ReferenceLink::ReferenceLink(QString url, QString title, QString addedAt)
    : url(std::move(url))
    , title(std::move(title))
    , addedAt(std::move(addedAt))
{ }

ReferenceLink ReferenceLink::fromJson(const Json::ObjectReader &row)
{
    // All three arguments are strings, so swapping two would still compile. Their order has to
    // follow the constructor: url, title, addedAt.
    return ReferenceLink(row.required<QString>("url"), row.required<QString>("title"),
                         row.required<QString>("added_at"));
}

// Members in key order, the order of the text: written this way, nothing is reordered afterwards.
void ReferenceLink::toJson(Json::ObjectWriter &row) const
{
    row.write("added_at", addedAt);
    row.write("title", title);
    row.write("url", url);
}

size_t qHash(const ReferenceLink &link, size_t seed)
{
    return RecordHash::fields(seed, link.url, link.title, link.addedAt);
}

// Starts from a default card and fills in only what the caller knows. Script and shoot notes stay
// empty, the lists have no entries, both checklist counts are 0, and caption, hashtags, colour and
// the other unset optionals stay absent.
PlannerCard PlannerCard::temp(const QString &id, const QString &boardId, const QString &userId,
                              const std::optional<QString> &organizationId, const QString &title,
                              const CardStatus &status, qint64 position, ContentPlatform platform,
                              CardPriority priority, const QString &createdAt, const QString &updatedAt)
{
    PlannerCard card;
    card.id = id;
    card.boardId = boardId;
    card.userId = userId;
    card.organizationId = organizationId;
    card.title = title;
    card.status = status;
    card.position = position;
    card.platform = platform;
    card.priority = priority;
    // There is no parameter for the content type, so every card made here starts as Other,
    // whatever its platform.
    card.contentType = ContentType::Other;
    card.createdAt = createdAt;
    card.updatedAt = updatedAt;
    return card;
}

PlannerCard PlannerCard::decodingHTMLEntities() const
{
    PlannerCard copy = *this;
    copy.title = HTMLEntities::decode(title);
    // An absent caption must stay absent rather than become an empty string, and an empty optional
    // may not be dereferenced. Hashtags follow the same rule.
    if (caption)
        copy.caption = HTMLEntities::decode(*caption);
    if (hashtags)
        copy.hashtags = HTMLEntities::decode(*hashtags);
    return copy;
}

PlannerCard PlannerCard::fromJson(const Json::ObjectReader &row)
{
    PlannerCard card;
    card.id = row.required<QString>("id");
    card.boardId = row.required<QString>("board_id");
    card.userId = row.required<QString>("user_id");
    card.organizationId = row.optional<QString>("organization_id");
    card.title = row.required<QString>("title");
    card.script = row.required<QString>("script");
    card.shootNotes = row.required<QString>("shoot_notes");
    card.caption = row.optional<QString>("caption");
    card.hashtags = row.optional<QString>("hashtags");
    card.scriptVoiceUrl = row.optional<QString>("script_voice_url");
    card.shootNotesVoiceUrl = row.optional<QString>("shoot_notes_voice_url");
    card.referenceLinks = row.required<QList<ReferenceLink>>("reference_links");
    card.status = row.required<CardStatus>("status");
    card.position = row.required<qint64>("position");
    card.priority = row.required<CardPriority>("priority");
    card.tags = row.required<QList<QString>>("tags");
    // Falls back to an empty list, unlike "tags" above, so a row without saved tags can still
    // become a card.
    card.savedTagIds = row.valueOr<QList<QString>>("saved_tag_ids", {});
    card.color = row.optional<QString>("color");
    card.platform = row.required<ContentPlatform>("platform");
    card.contentType = row.required<ContentType>("content_type");
    card.dueDate = row.optional<QString>("due_date");
    card.publishedAt = row.optional<QString>("published_at");
    card.archivedAt = row.optional<QString>("archived_at");
    card.createdAt = row.required<QString>("created_at");
    card.updatedAt = row.required<QString>("updated_at");
    card.checklistTotal = checklistCount(row, "checklist_total");
    // The total has to be set before this line, because it is the upper limit for the done count.
    // With a total of 3 and a done count of 5 the card gets 3; with no usable total, done is 0 as
    // well.
    card.checklistDone = std::min(checklistCount(row, "checklist_done"), card.checklistTotal);
    return card;
}

// Members in key order, the order of the text: a board's cards are written whole to the disk cache
// after every load, and members written out of order are put in order by a second copy.
void PlannerCard::toJson(Json::ObjectWriter &row) const
{
    row.writeIfPresent("archived_at", archivedAt);
    row.write("board_id", boardId);
    row.writeIfPresent("caption", caption);
    row.write("checklist_done", checklistDone);
    row.write("checklist_total", checklistTotal);
    row.writeIfPresent("color", color);
    row.write("content_type", contentType);
    row.write("created_at", createdAt);
    row.writeIfPresent("due_date", dueDate);
    row.writeIfPresent("hashtags", hashtags);
    row.write("id", id);
    row.writeIfPresent("organization_id", organizationId);
    row.write("platform", platform);
    row.write("position", position);
    row.write("priority", priority);
    row.writeIfPresent("published_at", publishedAt);
    row.write("reference_links", referenceLinks);
    row.write("saved_tag_ids", savedTagIds);
    row.write("script", script);
    row.writeIfPresent("script_voice_url", scriptVoiceUrl);
    row.write("shoot_notes", shootNotes);
    row.writeIfPresent("shoot_notes_voice_url", shootNotesVoiceUrl);
    row.write("status", status);
    row.write("tags", tags);
    row.write("title", title);
    row.write("updated_at", updatedAt);
    row.write("user_id", userId);
}

size_t qHash(const PlannerCard &c, size_t seed)
{
    // The result of the first call seeds the second, so both halves count towards the hash.
    // Together they take in every member that the defaulted equality compares, and nothing else,
    // which lets equal cards hash alike. A member added to the card belongs in one of the two
    // lists.
    seed = RecordHash::fields(seed, c.id, c.boardId, c.userId, c.organizationId, c.title, c.script, c.shootNotes,
                              c.caption, c.hashtags, c.scriptVoiceUrl, c.shootNotesVoiceUrl, c.referenceLinks);
    return RecordHash::fields(seed, c.status, c.position, c.priority, c.tags, c.savedTagIds, c.color, c.platform,
                              c.contentType, c.dueDate, c.publishedAt, c.archivedAt, c.createdAt, c.updatedAt,
                              c.checklistTotal, c.checklistDone);
}

PlannerActivity PlannerActivity::fromJson(const Json::ObjectReader &row)
{
    PlannerActivity activity;
    activity.id = row.required<QString>("id");
    activity.cardId = row.required<QString>("card_id");
    activity.userId = row.required<QString>("user_id");
    activity.action = row.required<QString>("action");
    // Either status may be missing on its own, so a reader of the entry has to test each one
    // before use.
    activity.fromStatus = row.optional<CardStatus>("from_status");
    activity.toStatus = row.optional<CardStatus>("to_status");
    activity.metadata = row.optional<JSONValue>("metadata");
    activity.createdAt = row.required<QString>("created_at");
    return activity;
}

void PlannerActivity::toJson(Json::ObjectWriter &row) const
{
    // These members are not in key order, unlike those of a card.
    row.write("id", id);
    row.write("action", action);
    row.write("card_id", cardId);
    row.write("user_id", userId);
    row.write("created_at", createdAt);
    row.writeIfPresent("metadata", metadata);
    row.writeIfPresent("from_status", fromStatus);
    row.writeIfPresent("to_status", toStatus);
}

size_t qHash(const PlannerActivity &a, size_t seed)
{
    return RecordHash::fields(seed, a.id, a.cardId, a.userId, a.action, a.fromStatus, a.toStatus, a.metadata,
                              a.createdAt);
}
