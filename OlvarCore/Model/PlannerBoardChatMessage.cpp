/*
 * Carries chat messages between JSON rows and values, and hashes messages and reaction groups.
 * Reading and writing mirror each other member by member, so a message that is read and written
 * again keeps its values, and absent ones stay absent. Approval, editing, deletion and pinning
 * have no flags of their own: each shows in optional members. Hashing feeds in the same members
 * that the reader fills.
 */
#include "OlvarCore/Model/PlannerBoardChatMessage.h"

#include "OlvarCore/Model/RecordHash.h"

// Seventeen positional parameters, many of the same type: swapping, say, editedAt and deletedAt
// still compiles, so check the order at each call.
PlannerBoardChatMessage::PlannerBoardChatMessage(
    QString id, QString boardId, std::optional<QString> organizationId, QString userId, QString bodyText,
    QString messageType, std::optional<QString> relatedCardId, std::optional<QString> parentMessageId,
    std::optional<ChatApprovalStatus> approvalStatus, std::optional<QString> approvalResolverId,
    std::optional<QString> approvalResolvedAt, std::optional<QString> approvalNote, std::optional<QString> editedAt,
    std::optional<QString> deletedAt, std::optional<QString> pinnedAt, std::optional<QString> pinnedByUserId,
    QString createdAt)
    : id(std::move(id))
    , boardId(std::move(boardId))
    , organizationId(std::move(organizationId))
    , userId(std::move(userId))
    , bodyText(std::move(bodyText))
    , messageType(std::move(messageType))
    , relatedCardId(std::move(relatedCardId))
    , parentMessageId(std::move(parentMessageId))
    , approvalStatus(approvalStatus)
    , approvalResolverId(std::move(approvalResolverId))
    , approvalResolvedAt(std::move(approvalResolvedAt))
    , approvalNote(std::move(approvalNote))
    , editedAt(std::move(editedAt))
    , deletedAt(std::move(deletedAt))
    , pinnedAt(std::move(pinnedAt))
    , pinnedByUserId(std::move(pinnedByUserId))
    , createdAt(std::move(createdAt))
{ }

// Six members are required: the message, board and user ids, the body, the type and the creation
// time. Lacking one of them fails the whole message instead of yielding a partial one.
PlannerBoardChatMessage PlannerBoardChatMessage::fromJson(const Json::ObjectReader &row)
{
    PlannerBoardChatMessage m;
    m.id = row.required<QString>("id");
    m.boardId = row.required<QString>("board_id");
    m.organizationId = row.optional<QString>("organization_id");
    m.userId = row.required<QString>("user_id");
    // Required for deleted messages as well; a row with "deleted_at" but no body is refused.
    m.bodyText = row.required<QString>("body_text");
    // Kept as plain text, so a type this code does not know is still read and written back
    // unchanged.
    m.messageType = row.required<QString>("message_type");
    m.relatedCardId = row.optional<QString>("related_card_id");
    m.parentMessageId = row.optional<QString>("parent_message_id");
    // No value means the message carries no approval state, which differs from every state in the
    // enum.
    m.approvalStatus = row.optional<ChatApprovalStatus>("approval_status");
    m.approvalResolverId = row.optional<QString>("approval_resolver_id");
    m.approvalResolvedAt = row.optional<QString>("approval_resolved_at");
    m.approvalNote = row.optional<QString>("approval_note");
    m.editedAt = row.optional<QString>("edited_at");
    m.deletedAt = row.optional<QString>("deleted_at");
    m.pinnedAt = row.optional<QString>("pinned_at");
    m.pinnedByUserId = row.optional<QString>("pinned_by_user_id");
    m.createdAt = row.required<QString>("created_at");
    return m;
}

// Absent members are left out and not sent as null, so clearing a pin in memory and writing the
// message produces no "pinned_at" key at all.
void PlannerBoardChatMessage::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.write("board_id", boardId);
    row.writeIfPresent("organization_id", organizationId);
    row.write("user_id", userId);
    row.write("body_text", bodyText);
    row.write("message_type", messageType);
    row.writeIfPresent("related_card_id", relatedCardId);
    row.writeIfPresent("parent_message_id", parentMessageId);
    row.writeIfPresent("approval_status", approvalStatus);
    row.writeIfPresent("approval_resolver_id", approvalResolverId);
    row.writeIfPresent("approval_resolved_at", approvalResolvedAt);
    row.writeIfPresent("approval_note", approvalNote);
    row.writeIfPresent("edited_at", editedAt);
    row.writeIfPresent("deleted_at", deletedAt);
    row.writeIfPresent("pinned_at", pinnedAt);
    row.writeIfPresent("pinned_by_user_id", pinnedByUserId);
    row.write("created_at", createdAt);
}

size_t qHash(const PlannerBoardChatMessage &m, size_t seed)
{
    // The first nine members are folded into the seed, which then starts the second call over the
    // remaining eight. Passing the original seed again would drop the first group from the result.
    seed = RecordHash::fields(seed, m.id, m.boardId, m.organizationId, m.userId, m.bodyText, m.messageType,
                              m.relatedCardId, m.parentMessageId, m.approvalStatus);
    return RecordHash::fields(seed, m.approvalResolverId, m.approvalResolvedAt, m.approvalNote, m.editedAt, m.deletedAt,
                              m.pinnedAt, m.pinnedByUserId, m.createdAt);
}

size_t qHash(const ChatReactionGroup &g, size_t seed)
{
    // The count is part of the value: a group going from 2 to 3 reactions hashes anew, so one used
    // as a hash key must be reinserted, not changed in place.
    return RecordHash::fields(seed, g.emoji, g.count, g.mine);
}
