#pragma once

#include "OlvarCore/Model/PlannerBoardChatMessage.h"
#include "OlvarData/BoardChat/ChatRecords.h"
#include "OlvarData/PendingOps/RowWrite.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class BackendClient;

// A board's chat in the backend: its messages, their reactions and the approval procedure. Holds
// the client only; build one per use. Failures of the backend or of reading its answer reach the
// caller unchanged.
class ChatRepository
{
public:
    explicit ChatRepository(BackendClient *client)
        : m_client(client)
    { }

    // The board's messages that are not deleted, oldest first.
    QCoro::Task<QList<PlannerBoardChatMessage>> messages(QString boardID) const;
    // The message is stored under `id`, made by the caller: sending it again after an answer was
    // lost answers the row the first send stored instead of storing it twice.
    QCoro::Task<PlannerBoardChatMessage> sendMessage(QString id, QString boardID, std::optional<QString> organizationID,
                                                     QString userID, QString text, QList<ChatMention> mentions,
                                                     std::optional<QString> parentMessageID,
                                                     std::optional<QString> relatedCardID, bool requestApproval) const;
    // The new text loses any mentions: an edit stores it as plain text.
    QCoro::Task<PlannerBoardChatMessage> editMessage(QString id, QString text) const;
    // Soft delete: the row stays but no longer loads. A message the backend would not change
    // (gone, or not the caller's to delete) is a refusal, not a success.
    QCoro::Task<void> deleteMessage(QString id) const;
    // The same delete told as data, for a delete that may have to wait on disk.
    static RowWrite deletionWrite();
    // Refused like a delete when no row changed.
    QCoro::Task<void> setPinned(QString id, bool pinned, QString userID) const;
    // Adding a reaction twice keeps one.
    QCoro::Task<void> addReaction(QString messageID, QString userID, QString emoji) const;
    QCoro::Task<void> removeReaction(QString messageID, QString userID, QString emoji) const;
    // The reactions of the messages; no request for no ids, one request per reactionBatchSize ids.
    QCoro::Task<QList<ReactionRow>> reactions(QStringList messageIDs) const;
    static constexpr qsizetype reactionBatchSize = 150;
    QCoro::Task<PlannerBoardChatMessage> resolveApproval(QString messageID, ChatApprovalStatus status,
                                                         std::optional<QString> note) const;

    // The children of the body's one paragraph (see ChatMessageBody).
    static QJsonArray bodyChildren(const QString &text, const QList<ChatMention> &mentions);
    // The current time as the backend's timestamps read: UTC with milliseconds.
    static QString now();

    // The row object sendMessage inserts.
    static QJsonObject messageRow(const QString &boardID, const std::optional<QString> &organizationID,
                                  const QString &userID, const QString &text, const QList<ChatMention> &mentions,
                                  const std::optional<QString> &parentMessageID,
                                  const std::optional<QString> &relatedCardID, bool requestApproval);

private:
    QCoro::Task<void> updateOne(QString id, QJsonObject patch) const;

    BackendClient *m_client;
};
