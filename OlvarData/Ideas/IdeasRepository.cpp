/*
 * Reads and writes ideas and their tags through PostgREST, building each request here and decoding
 * the JSON answer into model types. Both ways of creating an idea share newIdeaRow, so their rows
 * cannot drift apart, while promoting an idea and removing a tag call database functions. The
 * coroutines take their arguments by value, because a reference could dangle once the coroutine is
 * suspended. Nothing is caught here: whatever a request or a decoding throws reaches the awaiting
 * caller.
 */
#include "OlvarData/Ideas/IdeasRepository.h"
#include "OlvarData/Rows/PlannerTables.h"

#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/Backend/WorkspaceScope.h"

#include "OlvarCore/Rules/PlannerTaxonomy.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QJsonArray>
#include <QSet>

using namespace PlannerTables;

QCoro::Task<QList<PlannerIdea>> IdeasRepository::list(std::optional<QString> organizationID) const
{
    // Every page reads the client copied here: the repository may be a temporary.
    const QPointer<BackendClient> client = m_client;
    QList<PlannerIdea> ideas;
    // Pages are cut by position, so an idea added between two requests pushes the last row of one
    // page onto the next, where it arrives a second time. The ids seen keep it from being listed
    // twice.
    QSet<QString> seen;
    for (int page = 0; page < maxPages; ++page) {
        PostgrestQuery query(ideasTable, client);
        query.select();
        // The id settles the order of ideas with equal created_at; without it such rows could
        // change places between requests and be repeated or missed. Both ends of the range are
        // included: with a page size of 100, page 2 asks for rows 200 to 299.
        WorkspaceScope::apply(query, organizationID)
            .order(QStringLiteral("created_at"), SortDirection::Descending, NullsOrder::Last)
            .order(QStringLiteral("id"), SortDirection::Descending, NullsOrder::Last)
            .range(page * pageSize, (page + 1) * pageSize - 1);
        const RestResponse response = co_await query.execute();
        const QList<PlannerIdea> rows = Json::decodeValue<QList<PlannerIdea>>(response.json());
        for (const PlannerIdea &idea : rows) {
            if (!seen.contains(idea.id)) {
                seen.insert(idea.id);
                ideas.append(idea.decodingHTMLEntities());
            }
        }
        // Measured on the rows received, not on those kept, since a full page with a repeated idea
        // is not the last. When the total is an exact multiple of the page size, one more, empty
        // page ends the loop, unless maxPages ends it first.
        if (rows.size() < pageSize)
            break;
    }
    co_return ideas;
}

namespace {

// The platform is written as an explicit null when there is none, while tags, organization and id
// are left out of the row when absent.
QJsonObject newIdeaRow(const QString &userID, const QString &title, const QString &note,
                       std::optional<ContentPlatform> platform, const QList<QString> &tagIDs,
                       const std::optional<QString> &organizationID, const std::optional<QString> &id)
{
    QJsonObject row{
        {QStringLiteral("user_id"), userID},
        {QStringLiteral("title"), title},
        {QStringLiteral("note"), note},
        {QStringLiteral("source"), QStringLiteral("web")},
        {QStringLiteral("platform"), platform ? QJsonValue(toRaw(*platform)) : QJsonValue(QJsonValue::Null)},
    };
    // Normalized before the check for emptiness, so a list with nothing left after it adds no
    // tag_ids key.
    const QList<QString> tags = PlannerTaxonomy::normalizedSavedTagIDs(tagIDs);
    if (!tags.isEmpty())
        row.insert(QStringLiteral("tag_ids"), QJsonArray::fromStringList(tags));
    if (organizationID)
        row.insert(QStringLiteral("organization_id"), *organizationID);
    if (id)
        row.insert(QStringLiteral("id"), *id);
    return row;
}

} // namespace

QCoro::Task<PlannerIdea> IdeasRepository::create(QString userID, QString title, QString note,
                                                 std::optional<ContentPlatform> platform, QList<QString> tagIDs,
                                                 std::optional<QString> organizationID,
                                                 std::optional<QString> id) const
{
    const QJsonObject row = newIdeaRow(userID, title, note, platform, tagIDs, organizationID, id);
    co_return co_await RestRows::insertOne<PlannerIdea>(m_client, ideasTable, row);
}

// Inserts the same row as create(), but the id is required, so the caller knows it before the
// request is sent.
QCoro::Task<RestRows::OwnRow<PlannerIdea>> IdeasRepository::createOwn(QString userID, QString title, QString note,
                                                                      std::optional<ContentPlatform> platform,
                                                                      QList<QString> tagIDs,
                                                                      std::optional<QString> organizationID,
                                                                      QString id) const
{
    const QJsonObject row = newIdeaRow(userID, title, note, platform, tagIDs, organizationID, id);
    co_return co_await RestRows::insertOwnRow<PlannerIdea>(m_client, ideasTable, row);
}

// The patch is passed on as given; tag ids in it are not normalized here as newIdeaRow does for a
// new idea.
QCoro::Task<void> IdeasRepository::update(QString id, QJsonObject patch) const
{
    co_await RestRows::updateById(m_client, ideasTable, id, patch);
}

// Sends nothing and names no row: it only describes the change to the ideas table, and the id has
// to come from whoever carries the write out.
RowWrite IdeasRepository::updateWrite(QJsonObject patch)
{
    return RowWrite::update(ideasTable, std::move(patch));
}

QCoro::Task<void> IdeasRepository::remove(QString id) const
{
    co_await RestRows::deleteById(m_client, ideasTable, id);
}

QCoro::Task<IdeaPromotionResult> IdeasRepository::promote(QString ideaID, QString boardID) const
{
    // PostgREST matches these keys to the function's parameters by name, so they must be spelled
    // as the database declares them.
    const QJsonObject params{{QStringLiteral("p_idea_id"), ideaID}, {QStringLiteral("p_board_id"), boardID}};
    PostgrestQuery query = PostgrestQuery::rpc(QStringLiteral("promote_planner_idea"), params, m_client);
    // Asks for a bare object instead of an array, which is the form IdeaPromotionResult::fromJson
    // reads.
    query.single();
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<IdeaPromotionResult>(response.json());
}

// For user u1 in organization o1 this lets through every tag of o1, plus the tags of u1 that
// belong to no organization. Personal tags of other members stay out, and so do tags u1 made in
// another organization. The null test needs is(), as an SQL comparison with null is never true.
QueryCondition IdeasRepository::tagScopeFilter(const QString &userID, const std::optional<QString> &organizationID)
{
    const QueryCondition own
        = QueryCondition::allOf({QueryCondition::is(QStringLiteral("organization_id"), IsValue::Null),
                                 QueryCondition::eq(QStringLiteral("user_id"), userID)});
    if (organizationID)
        return QueryCondition::anyOf({QueryCondition::eq(QStringLiteral("organization_id"), *organizationID), own});
    return QueryCondition::anyOf({own});
}

QCoro::Task<QList<PlannerTag>> IdeasRepository::listTags(QString userID, std::optional<QString> organizationID) const
{
    PostgrestQuery query(tagsTable, m_client);
    query.select()
        .where(tagScopeFilter(userID, organizationID))
        .order(QStringLiteral("name"), SortDirection::Ascending, NullsOrder::Last);
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<QList<PlannerTag>>(response.json());
}

QCoro::Task<PlannerTag> IdeasRepository::createTag(QString userID, std::optional<QString> organizationID, QString name,
                                                   QString color) const
{
    QJsonObject row{
        {QStringLiteral("user_id"), userID}, {QStringLiteral("name"), name}, {QStringLiteral("color"), color}};
    // An organization's tag carries the user_id too, but tagScopeFilter finds it by its
    // organization alone.
    if (organizationID)
        row.insert(QStringLiteral("organization_id"), *organizationID);
    co_return co_await RestRows::insertOne<PlannerTag>(m_client, tagsTable, row);
}

QCoro::Task<PlannerTag> IdeasRepository::updateTag(QString id, QJsonObject patch) const
{
    PostgrestQuery query(tagsTable, m_client);
    // The id condition confines the update to one row. PostgREST returns no rows from an update
    // unless the representation is asked for, and single() makes the answer the one object decoded
    // below.
    query.update(patch).eq(QStringLiteral("id"), id).returning(Returning::Representation).select().single();
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<PlannerTag>(response.json());
}

QCoro::Task<void> IdeasRepository::removeTag(QString id) const
{
    // Copied before the first await, because the second request is built after it, when the
    // repository may be gone.
    const QPointer<BackendClient> client = m_client;
    const QJsonObject params{{QStringLiteral("p_tag_id"), id}};
    const PostgrestQuery strip = PostgrestQuery::rpc(QStringLiteral("planner_remove_tag"), params, client);
    // These are two separate requests, not one transaction. If this one throws, the tag's row is
    // not deleted by the request below and the call can be repeated; if the later delete throws,
    // what the function did here stands.
    co_await strip.execute();
    PostgrestQuery query(tagsTable, client);
    query.remove().eq(QStringLiteral("id"), id);
    co_await query.execute();
}
