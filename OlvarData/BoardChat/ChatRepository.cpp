/*
 * Reads and changes board chat messages and their reactions through REST requests. A new message
 * goes through messageRow(), which has ChatMessageBody build the rich body, and is inserted under
 * an id supplied by the caller. Later changes are patches to that row: deleting only stamps
 * deleted_at, which messages() filters on. Deleting and pinning go through updateOne(), which
 * turns an update that reached no row into an error. An approval is decided by a backend procedure
 * instead of a patch.
 */
#include "OlvarData/BoardChat/ChatRepository.h"
#include "OlvarData/Rows/PlannerTables.h"

#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/BoardChat/ChatMessageBody.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QDateTime>

#include <algorithm>

using namespace PlannerTables;

namespace {

const QString chatTable = QStringLiteral("planner_board_chat");
const QString reactionsTable = QStringLiteral("planner_board_chat_reactions");

} // namespace

QJsonArray ChatRepository::bodyChildren(const QString &text, const QList<ChatMention> &mentions)
{
    return ChatMessageBody::children(text, mentions);
}

// The time comes from this device's clock, in UTC with milliseconds, so the stamp does not depend
// on the local time zone.
QString ChatRepository::now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QJsonObject ChatRepository::messageRow(const QString &boardID, const std::optional<QString> &organizationID,
                                       const QString &userID, const QString &text, const QList<ChatMention> &mentions,
                                       const std::optional<QString> &parentMessageID,
                                       const std::optional<QString> &relatedCardID, bool requestApproval)
{
    // body and body_text are made from the same text and have to change together, as editMessage()
    // also does. organization_id is always sent, as an explicit null outside a workspace.
    QJsonObject row{
        {QStringLiteral("board_id"), boardID},
        {QStringLiteral("organization_id"), organizationID ? QJsonValue(*organizationID) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("user_id"), userID},
        {QStringLiteral("body"), ChatMessageBody::document(text, mentions)},
        {QStringLiteral("body_text"), text},
        {QStringLiteral("message_type"), requestApproval ? QStringLiteral("approval_request") : QStringLiteral("text")},
    };
    // Optional columns are left out when they do not apply, so the table's own defaults decide
    // what is stored there.
    if (parentMessageID)
        row.insert(QStringLiteral("parent_message_id"), *parentMessageID);
    if (relatedCardID)
        row.insert(QStringLiteral("related_card_id"), *relatedCardID);
    if (requestApproval)
        row.insert(QStringLiteral("approval_status"), QStringLiteral("pending"));
    return row;
}

QCoro::Task<QList<PlannerBoardChatMessage>> ChatRepository::messages(QString boardID) const
{
    // A deleted message keeps its row, so without the deleted_at filter it would show up again.
    // The oldest message comes first.
    PostgrestQuery query(chatTable, m_client);
    query.select()
        .eq(QStringLiteral("board_id"), boardID)
        .is(QStringLiteral("deleted_at"), IsValue::Null)
        .order(QStringLiteral("created_at"), SortDirection::Ascending, NullsOrder::Last);
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<QList<PlannerBoardChatMessage>>(response.json());
}

// The caller makes the id and has to pass the same one when sending again; a new id would store a
// second message.
QCoro::Task<PlannerBoardChatMessage> ChatRepository::sendMessage(QString id, QString boardID,
                                                                 std::optional<QString> organizationID,
                                                                 QString userID, QString text,
                                                                 QList<ChatMention> mentions,
                                                                 std::optional<QString> parentMessageID,
                                                                 std::optional<QString> relatedCardID,
                                                                 bool requestApproval) const
{
    QJsonObject row = messageRow(boardID, organizationID, userID, text, mentions, parentMessageID,
                                 relatedCardID, requestApproval);
    row.insert(idColumn, id);
    // Under its own id: an earlier send of this message that was stored with its answer lost is
    // read back, not stored again.
    co_return co_await RestRows::insertOne<PlannerBoardChatMessage>(m_client, chatTable, row);
}

// The body is rebuilt from the new text with no mentions, so "@" names in it are written as plain
// text.
QCoro::Task<PlannerBoardChatMessage> ChatRepository::editMessage(QString id, QString text) const
{
    const QJsonObject patch{{QStringLiteral("body"), ChatMessageBody::document(text, {})},
                            {QStringLiteral("body_text"), text},
                            {QStringLiteral("edited_at"), now()}};
    PostgrestQuery query(chatTable, m_client);
    // single() asks for exactly one row, so an edit that reaches none fails in execute() and needs
    // no check like the one in updateOne().
    query.update(patch).eq(idColumn, id).returning(Returning::Representation).select().single();
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<PlannerBoardChatMessage>(response.json());
}

QCoro::Task<void> ChatRepository::updateOne(QString id, QJsonObject patch) const
{
    // Row security turns a write the caller may not make into an update of no row; only the row
    // coming back tells a change from a refusal.
    PostgrestQuery query(chatTable, m_client);
    query.update(patch).eq(idColumn, id).returning(Returning::Representation).select(idColumn);
    const RestResponse response = co_await query.execute();
    const QJsonValue rows = response.json();
    // An answer that is not a list is treated as a refusal too. The status and code are those of
    // RestRows::noRowReached(), with a message worded for the chat.
    if (!rows.isArray() || rows.toArray().isEmpty())
        throw BackendError::http(403, QStringLiteral("42501"),
                                 QStringLiteral("The message was not changed: it is gone or not yours to change."));
}

QCoro::Task<void> ChatRepository::deleteMessage(QString id) const
{
    // The columns come from deletionWrite(), so a delete sent from here and one built from that
    // description stamp the same column.
    const QJsonObject patch = *deletionWrite().columns();
    co_await updateOne(id, patch);
}

// Describes the deletion without sending it, and names no message id. The time is taken when this
// is called, not when the write is sent.
RowWrite ChatRepository::deletionWrite()
{
    return RowWrite::update(chatTable, QJsonObject{{QStringLiteral("deleted_at"), now()}});
}

QCoro::Task<void> ChatRepository::setPinned(QString id, bool pinned, QString userID) const
{
    QJsonObject patch;
    if (pinned) {
        patch.insert(QStringLiteral("pinned_at"), now());
        patch.insert(QStringLiteral("pinned_by_user_id"), userID);
    } else {
        // Unpinning sends explicit nulls, because a column missing from the patch would keep its
        // old value. Both columns change together, so no name stays behind on an unpinned message;
        // userID is not used here.
        patch.insert(QStringLiteral("pinned_at"), QJsonValue::Null);
        patch.insert(QStringLiteral("pinned_by_user_id"), QJsonValue::Null);
    }
    co_await updateOne(id, patch);
}

QCoro::Task<void> ChatRepository::addReaction(QString messageID, QString userID, QString emoji) const
{
    const QJsonObject row{{QStringLiteral("message_id"), messageID},
                          {QStringLiteral("user_id"), userID},
                          {QStringLiteral("emoji"), emoji}};
    PostgrestQuery query(reactionsTable, m_client);
    // An upsert that names no conflict column, which leaves it to the table's primary key to
    // decide what counts as the same reaction.
    query.upsert(row, {}).returning(Returning::Representation);
    co_await query.execute();
}

QCoro::Task<void> ChatRepository::removeReaction(QString messageID, QString userID, QString emoji) const
{
    PostgrestQuery query(reactionsTable, m_client);
    // All three filters are needed to reach one person's one emoji on one message. Without the
    // emoji filter, every reaction of that person to the message would go. No rows are asked back,
    // so removing a reaction that is already gone is not reported.
    query.remove()
        .eq(QStringLiteral("message_id"), messageID)
        .eq(QStringLiteral("user_id"), userID)
        .eq(QStringLiteral("emoji"), emoji);
    co_await query.execute();
}

// Rows are appended batch by batch in the order of the ids, with no order asked for inside a
// batch. An empty list sends no request, and an error in one batch ends the whole read.
QCoro::Task<QList<ReactionRow>> ChatRepository::reactions(QStringList messageIDs) const
{
    QList<ReactionRow> rows;
    // The ids travel in the query string; in batches a long chat's request stays within what
    // servers accept for a request line.
    for (qsizetype start = 0; start < messageIDs.size(); start += reactionBatchSize) {
        QList<FilterValue> ids;
        // The last batch may be short: with a batch size of 100, 250 ids would go as 100, 100 and
        // 50. Without the minimum, at() would run past the end of the list.
        for (qsizetype i = start; i < std::min(messageIDs.size(), start + reactionBatchSize); ++i)
            ids.append(messageIDs.at(i));
        PostgrestQuery query(reactionsTable, m_client);
        query.select(QStringLiteral("message_id,user_id,emoji")).in(QStringLiteral("message_id"), ids);
        const RestResponse response = co_await query.execute();
        rows.append(Json::decodeValue<QList<ReactionRow>>(response.json()));
    }
    co_return rows;
}

QCoro::Task<PlannerBoardChatMessage> ChatRepository::resolveApproval(QString messageID, ChatApprovalStatus status,
                                                                     std::optional<QString> note) const
{
    const ResolveApprovalParams params{messageID, status, note};
    PostgrestQuery query = PostgrestQuery::rpc(QStringLiteral("resolve_chat_approval"), params.toJson(), m_client);
    // The answer is decoded as one message, so a single object is asked for instead of a list.
    query.single();
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<PlannerBoardChatMessage>(response.json());
}
