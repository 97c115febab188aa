/*
 * Turns each operation on boards, cards, stages and script versions into a PostgREST request: a
 * table query built up by filters, or a database function for the stages. The lists of boards and
 * cards are decoded leniently, while the other row reads let a decoding error reach the caller.
 * Updates and deletes of boards and cards ask for the ids they touched and throw when the answer
 * lacks them. The coroutines take their arguments by value, because they go on using them after
 * the caller's own variables may be gone.
 */
#include "OlvarData/Boards/BoardsRepository.h"
#include "OlvarData/Rows/PlannerTables.h"

#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/Boards/BoardsLogging.h"
#include "OlvarData/Boards/CardInsert.h"
#include "OlvarData/Boards/PlannerWriteError.h"
#include "OlvarData/Rows/LenientList.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QCoro/QCoroFuture>
#include <QJsonArray>
#include <QtConcurrentRun>

using namespace PlannerTables;

namespace {

const QString versionsTable = QStringLiteral("planner_card_script_versions");

// Sends a missing value as an explicit null, so its key stays in the request: PostgREST picks a
// database function by the names of the arguments it is given.
QJsonValue orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The answer of a list read, or null when it is not JSON at all.
QJsonValue lenientJson(const RestResponse &response)
{
    // Only BackendError becomes null; anything else that is thrown goes on to the caller.
    try {
        return response.json();
    } catch (const BackendError &) {
        return QJsonValue();
    }
}

// The ids of the rows a write answered with; an answer that does not read counts as none.
QStringList answeredIDs(const RestResponse &response)
{
    // All or nothing: one row whose id does not read drops the ids collected before it as well.
    // The callers then report the write as having reached no row.
    QStringList ids;
    try {
        for (const QJsonObject &row : Json::decodeValue<QList<QJsonObject>>(response.json()))
            ids.append(Json::decodeValue<QString>(row.value(idColumn)));
    } catch (const std::exception &) {
        return {};
    }
    return ids;
}

} // namespace

QCoro::Task<QList<PlannerBoard>> BoardsRepository::boards(std::optional<QString> userID,
                                                          std::optional<QString> organizationID) const
{
    PostgrestQuery query(boardsTable, m_client);
    query.select();
    // Both ids are needed for the filter; with one alone it is left off, the same as with none.
    // For workspace O and user U it lets through rows of O, whoever made them, and rows of U with
    // no workspace. A board that U made in another workspace matches neither branch.
    if (userID && organizationID) {
        // The ids are quoted by the query builder where they would otherwise change the filter.
        query.anyOf({QueryCondition::eq(QStringLiteral("organization_id"), *organizationID),
                     QueryCondition::allOf({QueryCondition::is(QStringLiteral("organization_id"), IsValue::Null),
                                            QueryCondition::eq(QStringLiteral("user_id"), *userID)})});
    }
    query.order(QStringLiteral("created_at"), SortDirection::Ascending, NullsOrder::Last);
    const RestResponse response = co_await query.execute();
    co_return LenientList::decode<PlannerBoard>(lenientJson(response), &lcBoards(), "board");
}

QCoro::Task<PlannerBoard> BoardsRepository::createBoard(QString userID, QString title,
                                                        std::optional<QString> organizationID) const
{
    QJsonObject row{{QStringLiteral("user_id"), userID}, {QStringLiteral("title"), title}};
    // Without a workspace the key is left out, not sent as null, so the column takes its default.
    if (organizationID)
        row.insert(QStringLiteral("organization_id"), *organizationID);
    co_return co_await RestRows::insertOne<PlannerBoard>(m_client, boardsTable, row);
}

QCoro::Task<void> BoardsRepository::deleteBoard(QString id) const
{
    PostgrestQuery query(boardsTable, m_client);
    // PostgREST answers a delete that matched no row with success, and row-level security hides
    // rows in the same silent way. Asking for the deleted ids back is what tells the two outcomes
    // apart; without it the check below would have nothing to go by.
    query.remove().eq(idColumn, id).returning(Returning::Representation).select(idColumn);
    if (answeredIDs(co_await query.execute()).isEmpty())
        throw PlannerWriteError::deletedNothing();
}

QCoro::Task<QList<PlannerCard>> BoardsRepository::cards(QString boardID) const
{
    PostgrestQuery query(cardsTable, m_client);
    query.select()
        .eq(QStringLiteral("board_id"), boardID)
        .order(QStringLiteral("position"), SortDirection::Ascending, NullsOrder::Last);
    const RestResponse response = co_await query.execute();
    // A big board's answer takes frames to decode: that is done on a worker thread, so the window
    // goes on painting and answering meanwhile.
    const auto decode = [response] {
        // This runs off the caller's thread, so it works on its own copy of the response and
        // touches neither the repository nor the client.
        QList<PlannerCard> cards = LenientList::decodeText<PlannerCard>(
            response.body, [&] { return lenientJson(response); }, &lcBoards(), "card");
        // Part of the same job, so the entities of a big board do not hold up the window either.
        for (PlannerCard &card : cards)
            card = card.decodingHTMLEntities();
        return cards;
    };
    // Waiting on the future hands the thread back to its event loop until the worker is done.
    QFuture<QList<PlannerCard>> decoding = QtConcurrent::run(decode);
    co_return co_await decoding;
}

QCoro::Task<qint64> BoardsRepository::lowestCardPosition(QString boardID) const
{
    const QString column = QStringLiteral("position");
    PostgrestQuery query(cardsTable, m_client);
    // Sorted ascending and cut to one row, the answer is the minimum, and the server sends no
    // other card. Positions 3, -2 and null sort as -2, 3, null, so -2 comes back; a card without a
    // position can come first only when no card has one.
    query.select(column)
        .eq(QStringLiteral("board_id"), boardID)
        .order(column, SortDirection::Ascending, NullsOrder::Last)
        .limit(1);
    co_return (co_await RestRows::firstInteger(query, column)).value_or(0);
}

QCoro::Task<std::optional<PlannerCard>> BoardsRepository::card(QString id) const
{
    PostgrestQuery query(cardsTable, m_client);
    query.select().eq(idColumn, id).limit(1);
    const RestResponse response = co_await query.execute();
    // Decoded strictly, unlike the list: a card that does not read throws, so an empty result
    // means that no row matched. HTML entities are left as they are stored.
    const QList<PlannerCard> rows = Json::decodeValue<QList<PlannerCard>>(response.json());
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first();
}

QCoro::Task<QHash<QString, QString>> BoardsRepository::cardTitles(QStringList ids) const
{
    QHash<QString, QString> titles;
    // With no ids there is nothing to look up, so no request is made.
    if (ids.isEmpty())
        co_return titles;
    QList<FilterValue> values;
    for (const QString &id : ids)
        values.append(id);
    PostgrestQuery query(cardsTable, m_client);
    query.select(QStringLiteral("id,title")).in(idColumn, values);
    const RestResponse response = co_await query.execute();
    // The titles are keyed by id, so neither the order of the answer nor an id asked for twice
    // matters.
    for (const QJsonObject &row : Json::decodeValue<QList<QJsonObject>>(response.json()))
        titles.insert(Json::decodeValue<QString>(row.value(idColumn)),
                      Json::decodeValue<QString>(row.value(QStringLiteral("title"))));
    co_return titles;
}

QCoro::Task<PlannerCard> BoardsRepository::insertCard(QString boardID, QString userID, QString title, CardStatus status,
                                                      qint64 position, std::optional<ContentPlatform> platform,
                                                      std::optional<CardPriority> priority,
                                                      std::optional<QString> id) const
{
    CardInsert row;
    // An id chosen by the caller lets it know the card's id before the insert is answered.
    row.id = id;
    row.boardId = boardID;
    row.userId = userID;
    row.title = title;
    row.status = status.rawValue;
    row.position = position;
    if (platform)
        row.platform = toRaw(*platform);
    if (priority)
        row.priority = toRaw(*priority);
    const QJsonObject object = RestRows::object(row);
    co_return co_await RestRows::insertOne<PlannerCard>(m_client, cardsTable, object);
}

QCoro::Task<void> BoardsRepository::updateCard(QString id, QJsonObject patch) const
{
    PostgrestQuery query(cardsTable, m_client);
    query.update(patch).eq(idColumn, id).returning(Returning::Representation).select(idColumn);
    // A card that is gone, or that the user may not change, gives an answer without rows and not
    // an error, so the id itself is looked for.
    if (!answeredIDs(co_await query.execute()).contains(id))
        throw PlannerWriteError::updatedNothing();
}

RowWrite BoardsRepository::cardUpdateWrite(QJsonObject patch)
{
    // Nothing is sent here, and the card's id is not part of the result: whoever carries the write
    // out has to supply it.
    return RowWrite::update(cardsTable, std::move(patch));
}

QCoro::Task<void> BoardsRepository::updateCardIfUnchanged(QString id, QJsonObject patch, QString updatedAt) const
{
    PostgrestQuery query(cardsTable, m_client);
    // The comparison travels with the write as a filter, so no other change can slip in between a
    // check and the update. If the caller read the card at T1 and another device then moved
    // updated_at to T2, the filter for T1 matches nothing and this throws. The timestamp has to be
    // passed with its full precision, since a shortened one would not match. A deleted card ends
    // in the same error, so the caller cannot tell it from a conflict.
    query.update(patch)
        .eq(idColumn, id)
        .eq(QStringLiteral("updated_at"), updatedAt)
        .returning(Returning::Representation)
        .select(idColumn);
    if (!answeredIDs(co_await query.execute()).contains(id))
        throw PlannerWriteError::updatedNothing();
}

QCoro::Task<void> BoardsRepository::deleteCard(QString id) const
{
    PostgrestQuery query(cardsTable, m_client);
    query.remove().eq(idColumn, id).returning(Returning::Representation).select(idColumn);
    // Deleting the same card a second time ends here, since its row no longer comes back.
    if (answeredIDs(co_await query.execute()).isEmpty())
        throw PlannerWriteError::deletedNothing();
}

QCoro::Task<PipelineStageRow> BoardsRepository::addStage(QString boardID, QString label, QString colorKey,
                                                         std::optional<QString> icon) const
{
    PostgrestQuery query = PostgrestQuery::rpc(QStringLiteral("add_pipeline_stage"),
                                               {{QStringLiteral("p_board_id"), boardID},
                                                {QStringLiteral("p_label"), label},
                                                {QStringLiteral("p_color_key"), colorKey},
                                                {QStringLiteral("p_icon"), orNull(icon)}},
                                               m_client);
    // Asks for a single object where PostgREST would otherwise send an array, which the decoding
    // below could not take as one stage. Any other number of rows then comes back as an error.
    query.single();
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<PipelineStageRow>(response.json());
}

QCoro::Task<PipelineStageRow> BoardsRepository::updateStage(QString boardID, QString key, std::optional<QString> label,
                                                            std::optional<QString> colorKey,
                                                            std::optional<QString> icon,
                                                            std::optional<bool> visible) const
{
    // Null stands for "leave unchanged", so a call that only hides a stage sends null for label,
    // colour and icon and false for p_visible. The test on visible asks whether there is a value,
    // not whether it is true, which keeps false apart from no value. It also means that an icon
    // cannot be cleared by passing none.
    PostgrestQuery query = PostgrestQuery::rpc(
        QStringLiteral("update_pipeline_stage"),
        {{QStringLiteral("p_board_id"), boardID},
         {QStringLiteral("p_key"), key},
         {QStringLiteral("p_label"), orNull(label)},
         {QStringLiteral("p_color_key"), orNull(colorKey)},
         {QStringLiteral("p_icon"), orNull(icon)},
         {QStringLiteral("p_visible"), visible ? QJsonValue(*visible) : QJsonValue(QJsonValue::Null)}},
        m_client);
    query.single();
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<PipelineStageRow>(response.json());
}

QCoro::Task<void> BoardsRepository::reorderStages(QString boardID, QList<CardStatus> orderedKeys) const
{
    // The order of the array carries the new order; no position numbers are sent.
    QJsonArray keys;
    for (const CardStatus &key : orderedKeys)
        keys.append(key.rawValue);
    const PostgrestQuery query = PostgrestQuery::rpc(
        QStringLiteral("reorder_pipeline_stages"),
        {{QStringLiteral("p_board_id"), boardID}, {QStringLiteral("p_ordered_keys"), keys}}, m_client);
    co_await query.execute();
}

QCoro::Task<qint64> BoardsRepository::deleteStage(QString boardID, QString key, QString fallbackKey) const
{
    const PostgrestQuery query = PostgrestQuery::rpc(QStringLiteral("delete_pipeline_stage"),
                                                     {{QStringLiteral("p_board_id"), boardID},
                                                      {QStringLiteral("p_key"), key},
                                                      {QStringLiteral("p_fallback_key"), fallbackKey}},
                                                     m_client);
    const RestResponse response = co_await query.execute();
    // By now the request has succeeded, so a count that does not read must not look like a failed
    // delete. The request itself stays outside the try, and its errors still reach the caller.
    try {
        co_return Json::decodeValue<qint64>(response.json());
    } catch (const std::exception &) {
        co_return 0;
    }
}

QCoro::Task<QList<ScriptVersion>> BoardsRepository::scriptVersions(QString cardID, ScriptVersionField field) const
{
    // Every column but the two contents: a few hundred versions of a long script would otherwise
    // pass the backend's answer limit. The sheet fetches the contents of the versions it opens.
    PostgrestQuery query(versionsTable, m_client);
    // A column added to the version model has to be named here too, or it will be missing from the
    // list.
    query.select(QStringLiteral("id,card_id,user_id,organization_id,field,word_count,char_count,name,created_by,"
                                "author_name,author_avatar_url,created_at"))
        .eq(QStringLiteral("card_id"), cardID)
        .eq(QStringLiteral("field"), toRaw(field))
        .order(QStringLiteral("created_at"), SortDirection::Descending, NullsOrder::Last);
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<QList<ScriptVersion>>(response.json());
}

QCoro::Task<QList<ScriptVersion>> BoardsRepository::scriptVersionsWithContent(QStringList ids) const
{
    QList<FilterValue> values;
    // The parameter is a non-const copy that shares its data; as_const keeps the loop from
    // detaching it.
    for (const QString &id : std::as_const(ids))
        values.append(id);
    PostgrestQuery query(versionsTable, m_client);
    // Selects whole rows, contents included. Ids without a readable row are simply absent, so the
    // result can be shorter than the request and has to be matched by id, not by position.
    query.select().in(idColumn, values);
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<QList<ScriptVersion>>(response.json());
}

QCoro::Task<ScriptVersion> BoardsRepository::insertScriptVersion(QString cardID, QString userID,
                                                                 std::optional<QString> organizationID,
                                                                 ScriptVersionField field, QString contentHTML,
                                                                 QString contentText, qint64 wordCount,
                                                                 std::optional<QString> name,
                                                                 std::optional<QString> authorName) const
{
    // The user goes in twice, as owner and as creator. Missing optional values are sent as null
    // here, not left out. The list above also reads char_count and author_avatar_url, which are
    // not sent and so are left to the database.
    const QJsonObject row{
        {QStringLiteral("card_id"), cardID},           {QStringLiteral("user_id"), userID},
        {QStringLiteral("field"), toRaw(field)},       {QStringLiteral("content_html"), contentHTML},
        {QStringLiteral("content_text"), contentText}, {QStringLiteral("word_count"), wordCount},
        {QStringLiteral("created_by"), userID},        {QStringLiteral("organization_id"), orNull(organizationID)},
        {QStringLiteral("name"), orNull(name)},        {QStringLiteral("author_name"), orNull(authorName)}};
    co_return co_await RestRows::insertOne<ScriptVersion>(m_client, versionsTable, row);
}

QCoro::Task<void> BoardsRepository::renameScriptVersion(QString id, QString name) const
{
    PostgrestQuery query(versionsTable, m_client);
    // The patch holds the name alone, so the saved contents stay untouched.
    query.update({{QStringLiteral("name"), name}}).eq(idColumn, id).returning(Returning::Representation);
    co_await query.execute();
}

QCoro::Task<void> BoardsRepository::deleteScriptVersion(QString id) const
{
    PostgrestQuery query(versionsTable, m_client);
    // The id filter is what limits the delete to one version; without it the request would address
    // the whole table.
    query.remove().eq(idColumn, id).returning(Returning::Representation);
    co_await query.execute();
}
