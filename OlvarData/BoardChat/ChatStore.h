#pragma once

#include "OlvarCore/Model/PlannerBoardChatMessage.h"
#include "OlvarData/BoardChat/ChatReactions.h"
#include "OlvarData/BoardChat/ChatRecords.h"
#include "OlvarData/Rows/OptimisticRows.h"
#include "OlvarData/Rows/WriteOutcome.h"
#include "OlvarData/Team/WorkspaceMember.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class OlvarSupabase;
class RowChangeFeed;

using ChatAuthorMap = QHash<QString, ChatAuthor>;
using ChatCardTitleMap = QHash<QString, QString>;

// The chat of one board: messages with their threads, reactions, authors, the titles of attached
// cards and the workspace's members for mentions. Sends, deletes, pins and reactions show at once;
// edits and approval decisions wait for the stored row. Any change of the board's message rows
// reloads the whole chat, one reload after another. The store checks no rights: the backend does.
// Main thread only.
class ChatStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<PlannerBoardChatMessage> messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(ChatReactionMap reactionsByMessage READ reactionsByMessage NOTIFY reactionsByMessageChanged)
    Q_PROPERTY(ChatAuthorMap authors READ authors NOTIFY authorsChanged)
    Q_PROPERTY(ChatCardTitleMap cardTitles READ cardTitles NOTIFY cardTitlesChanged)
    Q_PROPERTY(QList<WorkspaceMember> members READ members NOTIFY membersChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    ChatStore(std::shared_ptr<OlvarSupabase> supabase, QString boardID, std::optional<QString> organizationID,
              QString userID, QObject *parent = nullptr);
    ~ChatStore() override;

    const QString &id() const { return m_boardID; }
    const QString &boardID() const { return m_boardID; }
    const std::optional<QString> &organizationID() const { return m_organizationID; }
    const QString &userID() const { return m_userID; }
    // The shared backend handle, for screens that query the board beside the chat.
    const std::shared_ptr<OlvarSupabase> &supabase() const { return m_supabase; }

    const QList<PlannerBoardChatMessage> &messages() const { return m_messages; }
    const ChatReactionMap &reactionsByMessage() const { return m_reactionsByMessage; }
    const ChatAuthorMap &authors() const { return m_authors; }
    const ChatCardTitleMap &cardTitles() const { return m_cardTitles; }
    const QList<WorkspaceMember> &members() const { return m_members; }
    bool isLoading() const { return m_isLoading; }
    // Whether the chat has been read from the backend at least once.
    bool hasLoaded() const { return m_hasLoaded; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    void clearLastError() { setLastError(std::nullopt); }
    // The realtime task: present between startRealtime() and stopRealtime().
    bool hasRealtimeTask() const { return m_feed != nullptr; }
    const RowChangeFeed *realtimeFeed() const { return m_feed; }

    // Views worked out from the messages on each call.
    QList<PlannerBoardChatMessage> rootMessages() const;
    // Oldest first by creation time.
    QList<PlannerBoardChatMessage> replies(const QString &messageID) const;
    qsizetype replyCount(const QString &messageID) const;
    std::optional<PlannerBoardChatMessage> message(const QString &id) const;
    // Pinned roots, the most recently pinned first.
    QList<PlannerBoardChatMessage> pinnedMessages() const;
    bool isMine(const PlannerBoardChatMessage &message) const;
    // "You" for the user's own messages, else the author's name, else "Member".
    QString authorName(const PlannerBoardChatMessage &message) const;
    // The card's title, else "Card".
    QString cardTitle(const QString &cardID) const;
    QList<ChatReactionGroup> reactions(const QString &messageID) const;
    // The other members whose names contain the query, in any letter case; all of them for a
    // blank query.
    QList<WorkspaceMember> mentionSuggestions(const QString &query) const;

    // None of these throws: a failure ends in lastError.
    QCoro::Task<void> load();
    // Answers this send's own outcome, whatever other sends or reloads did to lastError meanwhile:
    // done when stored, when there was nothing to send, or when the user deleted it while it went.
    QCoro::Task<WriteOutcome> send(QString text, std::optional<QString> parentMessageID,
                                   std::optional<QString> relatedCardID, bool requestApproval,
                                   QList<ChatMention> mentions);
    QCoro::Task<void> edit(PlannerBoardChatMessage message, QString body);
    // Takes the message off at once; a refusal puts back only that message.
    QCoro::Task<WriteOutcome> remove(PlannerBoardChatMessage message);
    QCoro::Task<void> togglePin(PlannerBoardChatMessage message);
    QCoro::Task<void> toggleReaction(PlannerBoardChatMessage message, QString emoji);
    QCoro::Task<void> resolveApproval(PlannerBoardChatMessage message, ChatApprovalStatus decision);

    // Follows the board's message rows: channel "board_chat_" and the board id.
    void startRealtime();
    void stopRealtime();

    // The sentence shown for a refused approval decision, from the backend's own words.
    static QString approvalFailureText(const QString &errorDescription);
    static bool isTemporaryID(const QString &id);

signals:
    void messagesChanged();
    void reactionsByMessageChanged();
    void authorsChanged();
    void cardTitlesChanged();
    void membersChanged();
    void isLoadingChanged();
    void lastErrorChanged();

private:
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    void setMessages(QList<PlannerBoardChatMessage> messages);
    void setReactions(ChatReactionMap reactions);
    // Puts the stored row in place of the listed message with its id, if it is still listed.
    void replaceStored(const PlannerBoardChatMessage &stored);
    void setLoading(bool loading);
    void setLastError(std::optional<QString> error);
    // Steps of a load after the messages came, each awaited in turn; failures leave their map as it is.
    QCoro::Task<void> loadAuthors();
    QCoro::Task<void> loadCardTitles();
    QCoro::Task<void> loadMembers();
    QCoro::Task<void> reloadReactions();

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_boardID;
    std::optional<QString> m_organizationID;
    QString m_userID;
    QList<PlannerBoardChatMessage> m_messages;
    ChatReactionMap m_reactionsByMessage;
    ChatAuthorMap m_authors;
    ChatCardTitleMap m_cardTitles;
    QList<WorkspaceMember> m_members;
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
    bool m_hasLoaded = false;
    RowChangeFeed *m_feed = nullptr;
    // Deletes not answered yet, which reloads read before they landed must not undo.
    PendingEdits<PlannerBoardChatMessage> m_pendingEdits;
    // The user's messages stored so far: a read that one of them overtook is made again, up to
    // this many times.
    quint64 m_sendsLanded = 0;
    static constexpr int maxReadsWhileSending = 3;
};
