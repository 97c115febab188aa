/*
 * Turns the live post operations into PostgREST requests on two tables and decodes the answers
 * into model values. Each method builds at most one request, waits for it and keeps nothing for
 * the next call. Failures are not caught here, so they reach the caller's own handlers.
 */
#include "OlvarData/CardLivePosts/LivePostsRepository.h"

#include "OlvarData/Backend/RestRows.h"
#include "Platform/BackendClient/BackendClient.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
const QString postsTable = QStringLiteral("planner_card_live_posts");
const QString statsTable = QStringLiteral("planner_card_live_post_stats");
} // namespace

QCoro::Task<QList<LivePost>> LivePostsRepository::listPosts(QString cardID) const
{
    PostgrestQuery query(postsTable, m_client);
    // Posts with the same position are ordered by creation time, which keeps their order steady
    // between loads.
    query.select()
        .eq(QStringLiteral("card_id"), cardID)
        .order(QStringLiteral("position"))
        .order(QStringLiteral("created_at"), SortDirection::Ascending, NullsOrder::Last);
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<QList<LivePost>>(response.json());
}

QCoro::Task<QList<LivePostSnapshot>> LivePostsRepository::listStats(QList<QString> postIDs) const
{
    if (postIDs.isEmpty())
        co_return QList<LivePostSnapshot>();
    QList<FilterValue> values;
    for (const QString &id : postIDs)
        values.append(id);
    PostgrestQuery query(statsTable, m_client);
    // The limit counts the rows of all posts together: three ids allow 93. The order runs by day
    // across posts, so the caller has to group the rows itself.
    query.select(QStringLiteral("live_post_id,captured_on,views,likes,comments"))
        .in(QStringLiteral("live_post_id"), values)
        .order(QStringLiteral("captured_on"), SortDirection::Ascending, NullsOrder::Last)
        .limit(31 * qint64(postIDs.size()));
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<QList<LivePostSnapshot>>(response.json());
}

QCoro::Task<LivePost> LivePostsRepository::insertPost(QString cardID, QString url, QString id) const
{
    const QJsonObject row{{QStringLiteral("id"), id},
                          {QStringLiteral("card_id"), cardID},
                          {QStringLiteral("url"), url}};
    co_return co_await RestRows::insertOne<LivePost>(m_client, postsTable, row);
}

QCoro::Task<bool> LivePostsRepository::deletePost(QString id) const
{
    PostgrestQuery query(postsTable, m_client);
    // A delete that matches nothing still succeeds, so the deleted rows are asked for in return.
    // An empty array, or an answer that is no array, gives false.
    query.remove().eq(QStringLiteral("id"), id).returning(Returning::Representation).select(QStringLiteral("id"));
    const RestResponse response = co_await query.execute();
    co_return !response.json().toArray().isEmpty();
}
