#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Json/RawEnum.h"

#include <QString>

#include <array>
#include <optional>
#include <utility>

// The state of an approval request in a board's chat.
enum class ChatApprovalStatus { Pending, Approved, Rejected };

template<>
struct EnumTable<ChatApprovalStatus>
{
    static constexpr const char *name = "ChatApprovalStatus";
    static constexpr std::array entries{
        std::pair{ChatApprovalStatus::Pending, "pending"},
        std::pair{ChatApprovalStatus::Approved, "approved"},
        std::pair{ChatApprovalStatus::Rejected, "rejected"},
    };
};

// One row of "planner_board_chat": a message or an approval request, possibly a reply in a thread.
struct PlannerBoardChatMessage
{
    QString id;
    QString boardId;
    std::optional<QString> organizationId; // absent on a personal board
    QString userId;
    QString bodyText;
    QString messageType; // "text", "approval_request", or whatever else the backend sends
    std::optional<QString> relatedCardId;
    std::optional<QString> parentMessageId; // the thread's first message, for a reply
    std::optional<ChatApprovalStatus> approvalStatus;
    std::optional<QString> approvalResolverId;
    std::optional<QString> approvalResolvedAt;
    std::optional<QString> approvalNote;
    std::optional<QString> editedAt;
    std::optional<QString> deletedAt; // deleted messages keep their row
    std::optional<QString> pinnedAt;
    std::optional<QString> pinnedByUserId;
    QString createdAt;

    PlannerBoardChatMessage() = default;
    PlannerBoardChatMessage(QString id, QString boardId, std::optional<QString> organizationId, QString userId,
                            QString bodyText, QString messageType, std::optional<QString> relatedCardId,
                            std::optional<QString> parentMessageId, std::optional<ChatApprovalStatus> approvalStatus,
                            std::optional<QString> approvalResolverId, std::optional<QString> approvalResolvedAt,
                            std::optional<QString> approvalNote, std::optional<QString> editedAt,
                            std::optional<QString> deletedAt, std::optional<QString> pinnedAt,
                            std::optional<QString> pinnedByUserId, QString createdAt);

    // Each answers from its own field alone, whatever the other fields say.
    bool isApproval() const { return messageType == QLatin1StringView("approval_request"); }
    bool isRoot() const { return !parentMessageId.has_value(); }
    bool isPinned() const { return pinnedAt.has_value(); }
    bool isEdited() const { return editedAt.has_value(); }

    static PlannerBoardChatMessage fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const PlannerBoardChatMessage &, const PlannerBoardChatMessage &) = default;
};

size_t qHash(const PlannerBoardChatMessage &message, size_t seed = 0);

// One emoji's reactions on one message, summed up from the reaction rows; it has no wire form.
struct ChatReactionGroup
{
    QString emoji; // the group's identity within a message
    qint64 count = 0;
    bool mine = false; // the signed-in user reacted with it

    ChatReactionGroup() = default;
    ChatReactionGroup(QString emoji, qint64 count, bool mine)
        : emoji(std::move(emoji))
        , count(count)
        , mine(mine)
    { }

    const QString &id() const { return emoji; }

    friend bool operator==(const ChatReactionGroup &, const ChatReactionGroup &) = default;
};

size_t qHash(const ChatReactionGroup &group, size_t seed = 0);
