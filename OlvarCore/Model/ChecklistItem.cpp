/*
 * Moves a checklist item between its JSON row and the struct, and hashes it. Identity, title,
 * position, done flag and creation time are required on reading; the rest may be absent and are
 * then skipped by toJson(), so an absent value stays absent through a round trip.
 */
#include "OlvarCore/Model/ChecklistItem.h"

// Inside the parentheses each name means the parameter, outside them the member. Code added to the
// body would see the moved-from parameters, so it must use this-> to reach the members.
ChecklistItem::ChecklistItem(QString id, QString cardId, QString title, bool isDone, qint64 position,
                             std::optional<QString> doneAt, std::optional<QString> doneBy,
                             std::optional<QString> createdBy, QString createdAt, std::optional<QString> updatedAt)
    : id(std::move(id))
    , cardId(std::move(cardId))
    , title(std::move(title))
    , isDone(isDone)
    , position(position)
    , doneAt(std::move(doneAt))
    , doneBy(std::move(doneBy))
    , createdBy(std::move(createdBy))
    , createdAt(std::move(createdAt))
    , updatedAt(std::move(updatedAt))
{ }

ChecklistItem ChecklistItem::fromJson(const Json::ObjectReader &row)
{
    // Keys are read in this order so that the first failing key is the one reported.
    ChecklistItem item;
    item.id = row.required<QString>("id");
    item.title = row.required<QString>("title");
    item.position = row.required<qint64>("position");
    item.cardId = row.required<QString>("card_id");
    // The flag is taken as sent and not compared with done_at or done_by, so a row may be done
    // without saying when or by whom.
    item.isDone = row.required<bool>("is_done");
    item.doneAt = row.optional<QString>("done_at");
    item.doneBy = row.optional<QString>("done_by");
    item.createdBy = row.optional<QString>("created_by");
    item.createdAt = row.required<QString>("created_at");
    item.updatedAt = row.optional<QString>("updated_at");
    return item;
}

void ChecklistItem::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.write("title", title);
    row.write("position", position);
    row.write("card_id", cardId);
    row.write("is_done", isDone);
    row.write("created_at", createdAt);
    row.writeIfPresent("done_at", doneAt);
    row.writeIfPresent("done_by", doneBy);
    row.writeIfPresent("created_by", createdBy);
    row.writeIfPresent("updated_at", updatedAt);
}

size_t qHash(const ChecklistItem &item, size_t seed)
{
    // Absent and empty texts hash alike here though they compare unequal, which is only a
    // collision.
    return qHashMulti(seed, item.id, item.cardId, item.title, item.isDone, item.position,
                      item.doneAt.value_or(QString()), item.doneBy.value_or(QString()),
                      item.createdBy.value_or(QString()), item.createdAt, item.updatedAt.value_or(QString()));
}
