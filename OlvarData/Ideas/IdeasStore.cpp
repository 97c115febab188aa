#include "OlvarData/Ideas/IdeasStore.h"

#include "OlvarData/ObservableField.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Realtime/RowChangeFeed.h"
#include "OlvarData/Rows/LenientList.h"

#include "OlvarCore/AppGroup/SharedStore.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QPointer>
#include <QSet>

namespace {

const QString ideasTable = QStringLiteral("planner_ideas");
const QString tagsTable = QStringLiteral("planner_tags");
constexpr qint64 pageSize = 1000;
constexpr int maxPages = 50;

} // namespace

IdeasStore::IdeasStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, std::optional<QString> organizationID,
                       QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_userID(std::move(userID))
    , m_organizationID(std::move(organizationID))
    , m_channelToken(RowChangeFeed::makeChannelToken())
{
    const QList<PlannerIdea> cached
        = JSONDiskCache::load<PlannerIdea>(ideasCacheKey())
              .value_or(
                  JSONDiskCache::load<PlannerIdea>(QStringLiteral("ideas_") + m_userID).value_or(QList<PlannerIdea>()));
    m_ideas = PendingOps::shared().pendingIdeas();
    for (const PlannerIdea &idea : cached) {
        if (!PendingOps::isTempID(idea.id))
            m_ideas.append(idea.decodingHTMLEntities());
    }

    if (auto tags = JSONDiskCache::load<PlannerTag>(tagsCacheKey())) {
        m_tags = *tags;
    } else if (auto all = JSONDiskCache::load<PlannerTag>(QStringLiteral("tags_") + m_userID)) {
        for (const PlannerTag &tag : *all) {
            const bool own = !tag.organizationId && tag.userId == m_userID;
            if (own || (m_organizationID && tag.organizationId == m_organizationID))
                m_tags.append(tag);
        }
    }
    publishSharedTags();
}

IdeasStore::~IdeasStore() = default;

QString IdeasStore::ideasCacheKey() const
{
    QString key = QStringLiteral("ideas_") + m_userID;
    if (m_organizationID)
        key += QLatin1Char('_') + *m_organizationID;
    return key;
}

QString IdeasStore::tagsCacheKey() const
{
    return QStringLiteral("tags_") + m_userID + QLatin1Char('_')
        + m_organizationID.value_or(QStringLiteral("personal"));
}

void IdeasStore::setIdeas(QList<PlannerIdea> ideas)
{
    if (assignIfChanged(m_ideas, std::move(ideas)))
        emit ideasChanged();
}

void IdeasStore::setTags(QList<PlannerTag> tags)
{
    if (assignIfChanged(m_tags, std::move(tags)))
        emit tagsChanged();
}

void IdeasStore::setLoading(bool loading)
{
    if (assignIfChanged(m_isLoading, loading))
        emit isLoadingChanged();
}

void IdeasStore::setLastError(std::optional<QString> error)
{
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

void IdeasStore::publishSharedTags() const
{
    QList<SharedTag> shared;
    for (const PlannerTag &tag : m_tags)
        shared.append(SharedTag(tag.id, tag.name, tag.color));
    SharedStore::saveTags(shared);
}

QCoro::Task<QList<PlannerIdea>> IdeasStore::fetchIdeas() const
{
    BackendClient *client = m_supabase->client();
    const std::optional<QString> organizationID = m_organizationID;
    QList<PlannerIdea> ideas;
    QSet<QString> seen;
    for (int page = 0; page < maxPages; ++page) {
        PostgrestQuery query = client->from(ideasTable).select();
        if (organizationID)
            query.anyOf({QueryCondition::eq(QStringLiteral("organization_id"), *organizationID),
                         QueryCondition::is(QStringLiteral("organization_id"), IsValue::Null)});
        query.order(QStringLiteral("created_at"), SortDirection::Descending, NullsOrder::Last)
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
        if (rows.size() < pageSize)
            break;
    }
    co_return ideas;
}

QCoro::Task<QList<PlannerTag>> IdeasStore::fetchTags() const
{
    const QueryCondition own
        = QueryCondition::allOf({QueryCondition::is(QStringLiteral("organization_id"), IsValue::Null),
                                 QueryCondition::eq(QStringLiteral("user_id"), m_userID)});
    PostgrestQuery query = m_supabase->client()->from(tagsTable).select();
    if (m_organizationID)
        query.anyOf({QueryCondition::eq(QStringLiteral("organization_id"), *m_organizationID), own});
    else
        query.anyOf({own});
    query.order(QStringLiteral("name"), SortDirection::Ascending, NullsOrder::Last);
    const RestResponse response = co_await query.execute();
    co_return LenientList::decode<PlannerTag>(response.json());
}

void IdeasStore::applyTags(const QList<PlannerTag> &answer)
{
    if (!answer.isEmpty() || m_tags.isEmpty() || m_supabase->hasFreshSession()) {
        setTags(answer);
        JSONDiskCache::save(m_tags, tagsCacheKey());
    }
}

QCoro::Task<void> IdeasStore::load()
{
    QPointer<IdeasStore> self(this);
    setLoading(true);
    QList<PlannerIdea> answer;
    try {
        answer = co_await fetchIdeas();
    } catch (const std::exception &) {
        if (!self)
            co_return;
        setLastError(QStringLiteral("Couldn't load your saved ideas."));
        setLoading(false);
        co_return;
    }
    if (!self)
        co_return;
    if (!answer.isEmpty() || m_ideas.isEmpty() || m_supabase->hasFreshSession()) {
        JSONDiskCache::save(answer, ideasCacheKey());
        setIdeas(PendingOps::shared().pendingIdeas() + answer);
    }
    QList<PlannerTag> tags;
    try {
        tags = co_await fetchTags();
    } catch (const std::exception &) {
        if (!self)
            co_return;
        tags = m_tags;
    }
    if (!self)
        co_return;
    applyTags(tags);
    publishSharedTags();
    setLastError(std::nullopt);
    m_lastLoadedAt = QDateTime::currentDateTimeUtc();
    emit lastLoadedAtChanged();
    setLoading(false);
}

QCoro::Task<void> IdeasStore::loadTags()
{
    QPointer<IdeasStore> self(this);
    try {
        const QList<PlannerTag> tags = co_await fetchTags();
        if (!self)
            co_return;
        applyTags(tags);
        publishSharedTags();
    } catch (const std::exception &) {
        if (self && m_tags.isEmpty())
            setLastError(QStringLiteral("Couldn't load tags."));
    }
}

RowChangeFeed *IdeasStore::makeFeed(const QString &name, const QString &table, const QString &filter, bool tagsOnly)
{
    QPointer<IdeasStore> self(this);
    auto *feed = new RowChangeFeed(
        m_supabase->client(), name, table, filter,
        [self, tagsOnly]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            if (tagsOnly)
                co_await self->loadTags();
            else
                co_await self->load();
        },
        this);
    feed->start();
    return feed;
}

void IdeasStore::startRealtime()
{
    if (m_ideasFeed)
        return;
    m_ideasFeed = makeFeed(QStringLiteral("planner_ideas_") + m_userID + QLatin1Char('_') + m_channelToken, ideasTable,
                           PostgresChangeFilter::eqFilter(QStringLiteral("user_id"), m_userID), false);
    m_tagFeeds.append(makeFeed(QStringLiteral("planner_tags_owned_") + m_channelToken, tagsTable,
                               PostgresChangeFilter::eqFilter(QStringLiteral("user_id"), m_userID), true));
    if (m_organizationID)
        m_tagFeeds.append(makeFeed(QStringLiteral("planner_tags_org_") + m_channelToken, tagsTable,
                                   PostgresChangeFilter::eqFilter(QStringLiteral("organization_id"), *m_organizationID),
                                   true));
}

void IdeasStore::stopRealtime()
{
    delete m_ideasFeed;
    m_ideasFeed = nullptr;
    qDeleteAll(m_tagFeeds);
    m_tagFeeds.clear();
}
