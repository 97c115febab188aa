#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/PlannerBoardChatMessage.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>

// The name and avatar shown for a person who wrote in a board's chat.
struct ChatAuthor
{
    QString name;
    std::optional<QString> avatarURL;

    friend bool operator==(const ChatAuthor &, const ChatAuthor &) = default;
};

// A mention chosen in the composer: one workspace member, or everyone in the workspace.
class ChatMention
{
public:
    enum class Kind { User, Everyone };

    static ChatMention user(QString id, QString label) { return ChatMention(Kind::User, std::move(id), std::move(label)); }
    static ChatMention everyone() { return ChatMention(Kind::Everyone, {}, {}); }

    Kind kind() const { return m_kind; }
    // The member's user id and the name written after "@"; empty for everyone.
    const QString &id() const { return m_id; }
    const QString &label() const { return m_label; }

    // The token the composer writes into the text: "@" and the label, or "@everyone".
    QString displayText() const;

    friend bool operator==(const ChatMention &, const ChatMention &) = default;

private:
    ChatMention(Kind kind, QString id, QString label)
        : m_kind(kind)
        , m_id(std::move(id))
        , m_label(std::move(label))
    { }

    Kind m_kind;
    QString m_id;
    QString m_label;
};

size_t qHash(const ChatMention &mention, size_t seed = 0);

// One stored reaction: one person's emoji on one message.
struct ReactionRow
{
    QString messageId;
    QString userId;
    QString emoji;

    static ReactionRow fromJson(const Json::ObjectReader &row)
    {
        return {row.required<QString>("message_id"), row.required<QString>("user_id"), row.required<QString>("emoji")};
    }
    void toJson(Json::ObjectWriter &row) const
    {
        row.write("message_id", messageId);
        row.write("user_id", userId);
        row.write("emoji", emoji);
    }

    friend bool operator==(const ReactionRow &, const ReactionRow &) = default;
};

// The arguments of the procedure that decides an approval request; without a note the key is
// left out.
struct ResolveApprovalParams
{
    QString messageId;
    ChatApprovalStatus status = ChatApprovalStatus::Pending;
    std::optional<QString> note;

    QJsonObject toJson() const;
};
