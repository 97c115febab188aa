/*
 * Holds one user's ideas and tags for one scope in memory and keeps them in step with the disk
 * caches, the offline queue and the backend. The constructor fills the lists from disk; later
 * loads replace them through setIdeas and setTags, which also tell the listeners. Change feeds
 * start those loads: tag changes at once, idea changes through a restarting timer. The inbox list
 * is derived lazily from the ideas and the filters, under a key that includes the ideas' revision.
 * Whatever waits for the network holds a QPointer to the store and checks it before touching
 * members again.
 */
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Rows/PlannerTables.h"

#include "OlvarData/ObservableField.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Ideas/IdeasRepository.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Realtime/RowChangeFeed.h"

#include "OlvarCore/AppGroup/SharedStore.h"
#include "OlvarCore/Text/UnicodeText.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QPointer>
#include <QTimer>

using namespace PlannerTables;

namespace {
} // namespace

IdeasStore::IdeasStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, std::optional<QString> organizationID,
                       QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_userID(std::move(userID))
    , m_organizationID(std::move(organizationID))
    , m_channelToken(RowChangeFeed::makeChannelToken())
{
    // A workspace with no cache of its own starts from the user's list of no workspace. Outside a
    // workspace both keys are the same, so the fallback finds nothing new.
    const QList<PlannerIdea> cached
        = JSONDiskCache::load<PlannerIdea>(ideasCacheKey())
              .value_or(
                  JSONDiskCache::load<PlannerIdea>(QStringLiteral("ideas_") + m_userID).value_or(QList<PlannerIdea>()));
    // The offline queue is the source of ideas not yet created, so cached ones under a temporary
    // id are skipped; otherwise they could be listed twice. The list is assigned directly, and the
    // first derived() still derives because the revision starts at 0 and the key's at -1.
    m_ideas = PendingOps::shared().pendingIdeas();
    for (const PlannerIdea &idea : cached) {
        if (!PendingOps::isTempID(idea.id))
            m_ideas.append(idea.decodingHTMLEntities());
    }

    if (auto tags = JSONDiskCache::load<PlannerTag>(tagsCacheKey())) {
        m_tags = *tags;
    } else if (auto all = JSONDiskCache::load<PlannerTag>(QStringLiteral("tags_") + m_userID)) {
        // The list under the user's plain key may mix scopes, so only the user's own tags of no
        // workspace and those of this workspace are taken from it.
        for (const PlannerTag &tag : *all) {
            const bool own = !tag.organizationId && tag.userId == m_userID;
            if (own || (m_organizationID && tag.organizationId == m_organizationID))
                m_tags.append(tag);
        }
    }
    publishSharedTags();

    m_reloadTimer = new QTimer(this);
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(realtimeReloadDelayMs);
    connect(m_reloadTimer, &QTimer::timeout, this, [this] { loadAfterChange(); });
    connect(&OfflineIdentity::shared(), &OfflineIdentity::created, this, &IdeasStore::adoptCreated);
}

IdeasStore::~IdeasStore() = default;

QString IdeasStore::ideasCacheKey() const
{
    // For user "u1" the key is "ideas_u1", and in workspace "o1" it is "ideas_u1_o1". The tags'
    // key names the missing workspace instead: "tags_u1_personal".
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

QStringList IdeasStore::channelNames() const
{
    QStringList names;
    if (m_ideasFeed)
        names << m_ideasFeed->channelName();
    for (const RowChangeFeed *feed : m_tagFeeds)
        names << feed->channelName();
    return names;
}

void IdeasStore::setIdeas(QList<PlannerIdea> ideas)
{
    // Every assignment counts as a change of the derived list: comparing lists would cost more
    // than deriving again.
    ++m_ideasRevision;
    if (assignIfChanged(m_ideas, std::move(ideas)))
        emit ideasChanged();
}

void IdeasStore::setTags(QList<PlannerTag> tags)
{
    if (assignIfChanged(m_tags, std::move(tags)))
        emit tagsChanged();
}

void IdeasStore::setFilter(Filter filter)
{
    if (assignIfChanged(m_filter, filter))
        emit filterChanged();
}

void IdeasStore::setSearch(const QString &search)
{
    if (assignIfChanged(m_search, search))
        emit searchChanged();
}

void IdeasStore::setPlatform(std::optional<ContentPlatform> platform)
{
    if (assignIfChanged(m_platform, platform))
        emit platformChanged();
}

void IdeasStore::setTagID(std::optional<QString> tagID)
{
    if (assignIfChanged(m_tagID, std::move(tagID)))
        emit tagIDChanged();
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

const DerivedIdeas &IdeasStore::derived()
{
    const DerivedKey key{m_ideasRevision, m_filter, m_search, m_platform, m_tagID};
    // A changed key also drops the copied ideas in m_filtered, since they were picked by positions
    // that belong to the previous derivation.
    if (key != m_derivedKey) {
        m_derived = IdeasDerivation::derive(m_ideas, m_ideasRevision, m_searchMemo, m_filter, m_search, m_platform,
                                            m_tagID);
        m_derivedKey = key;
        m_filtered.reset();
    }
    return m_derived;
}

const QList<PlannerIdea> &IdeasStore::filteredIdeas()
{
    // derived() has to run before m_filtered is looked at, because it is what clears an outdated
    // copy.
    const DerivedIdeas &current = derived();
    if (!m_filtered)
        m_filtered = IdeasDerivation::ideasAt(m_ideas, current.shown);
    return *m_filtered;
}

bool IdeasStore::hasActiveFilters() const
{
    // A search of nothing but spaces and tabs does not count as a filter, and neither does
    // m_filter, which clearFilters() leaves alone as well.
    return !UnicodeText::trimmedSpacesAndTabs(m_search).isEmpty() || m_platform || m_tagID;
}

void IdeasStore::clearFilters()
{
    setSearch(QString());
    setPlatform(std::nullopt);
    setTagID(std::nullopt);
}

qsizetype IdeasStore::unreadCount() const
{
    return std::count_if(m_ideas.cbegin(), m_ideas.cend(),
                         [](const PlannerIdea &idea) { return !idea.isArchived && !idea.isRead; });
}

std::optional<PlannerTag> IdeasStore::tag(const QString &id) const
{
    for (const PlannerTag &tag : m_tags) {
        if (tag.id == id)
            return tag;
    }
    return std::nullopt;
}

void IdeasStore::publishSharedTags() const
{
    QList<SharedTag> shared;
    for (const PlannerTag &tag : m_tags)
        shared.append(SharedTag(tag.id, tag.name, tag.color));
    SharedStore::saveTags(shared);
}

void IdeasStore::applyTags(const QList<PlannerTag> &answer)
{
    // An empty answer replaces a list that has tags only when the session is fresh. With 12 tags
    // held and no fresh session, an empty answer leaves the 12 and their cache as they are.
    if (!answer.isEmpty() || m_tags.isEmpty() || m_supabase->hasFreshSession()) {
        setTags(answer);
        JSONDiskCache::save(m_tags, tagsCacheKey());
    }
}

QCoro::Task<void> IdeasStore::load()
{
    co_await m_ideasLoad.join([this] { return loadIdeas(); });
}

QCoro::Task<void> IdeasStore::loadAfterChange()
{
    co_await m_ideasLoad.joinAfterChange([this] { return loadIdeas(); });
}

QCoro::Task<void> IdeasStore::loadIdeas()
{
    QPointer<IdeasStore> self(this);
    setLoading(true);
    // Waits for the feeds before reading. They are passed as QPointers because stopRealtime() may
    // delete them during the wait.
    co_await RowChangeFeed::readyToRead(tagFeeds() << m_ideasFeed);
    if (!self)
        co_return;
    // Taken before the queries go out and laid over the answer further down, so that edits still
    // pending are not undone by rows read too early.
    const PendingEdits<PlannerIdea>::Reload reload = m_pendingEdits.reload();
    // Both lists are asked for at once; the tags are awaited after the ideas.
    const IdeasRepository repo(m_supabase->client());
    QCoro::Task<QList<PlannerIdea>> ideasAnswer = repo.list(m_organizationID);
    QCoro::Task<QList<PlannerTag>> tagsAnswer = repo.listTags(m_userID, m_organizationID);
    QList<PlannerIdea> answer;
    try {
        answer = co_await std::move(ideasAnswer);
    } catch (const std::exception &) {
        if (!self)
            co_return;
        // The time of the last load is not touched here, so a failed load does not make the lists
        // count as fresh.
        setLastError(QStringLiteral("Couldn't load your saved ideas."));
        setLoading(false);
        co_return;
    }
    if (!self)
        co_return;
    if (!answer.isEmpty() || m_ideas.isEmpty() || m_supabase->hasFreshSession()) {
        // The cache gets the backend's answer as it came, before deletes under way and pending
        // edits are applied: those may still be refused.
        JSONDiskCache::save(answer, ideasCacheKey());
        // An answer that predates a delete sent from here does not bring the idea back.
        answer.removeIf([this](const PlannerIdea &idea) { return m_removing.contains(idea.id); });
        reload.overlay(answer);
        // The backend does not know the queued ideas, so each reload has to put them in front
        // again or they would vanish from the list.
        setIdeas(PendingOps::shared().pendingIdeas() + answer);
    }
    QList<PlannerTag> tags;
    try {
        tags = co_await std::move(tagsAnswer);
    } catch (const std::exception &) {
        if (!self)
            co_return;
        // Failed tags do not fail the load: the current ones stand in, and the ideas just read
        // still count as loaded.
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

QCoro::Task<void> IdeasStore::refreshIfStale(double maxAgeSeconds)
{
    // A load under way makes the lists fresh.
    if (!m_ideasLoad.isUnderWay() && m_lastLoadedAt.isValid()
        && double(m_lastLoadedAt.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0 < maxAgeSeconds)
        co_return;
    co_await load();
}

QList<QPointer<RowChangeFeed>> IdeasStore::tagFeeds() const
{
    QList<QPointer<RowChangeFeed>> feeds;
    for (RowChangeFeed *feed : m_tagFeeds)
        feeds.append(feed);
    return feeds;
}

QCoro::Task<void> IdeasStore::loadTags()
{
    QPointer<IdeasStore> self(this);
    co_await RowChangeFeed::readyToRead(tagFeeds());
    if (!self)
        co_return;
    const IdeasRepository repo(m_supabase->client());
    try {
        const QList<PlannerTag> tags = co_await repo.listTags(m_userID, m_organizationID);
        if (!self)
            co_return;
        applyTags(tags);
        publishSharedTags();
    } catch (const std::exception &) {
        // A failure is reported only when there are no tags to show; otherwise the old ones stay
        // without a word.
        if (self && m_tags.isEmpty())
            setLastError(QStringLiteral("Couldn't load tags."));
    }
}

void IdeasStore::scheduleRealtimeReload()
{
    // Starting a running timer begins its 600 ms anew: changes at 0, 300 and 500 ms give one load
    // at 1100 ms.
    m_reloadTimer->start();
}

bool IdeasStore::isRealtimeReloadPending() const
{
    return m_reloadTimer->isActive();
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
                self->scheduleRealtimeReload();
        },
        this);
    feed->start(m_lastLoadedAt.isValid() || m_ideasLoad.isUnderWay());
    return feed;
}

void IdeasStore::startRealtime()
{
    // The ideas feed marks realtime as running, so a second call adds no second set of feeds.
    if (m_ideasFeed)
        return;
    m_ideasFeed = makeFeed(QStringLiteral("planner_ideas_") + m_userID + QLatin1Char('_') + m_channelToken, ideasTable,
                           PostgresChangeFilter::eqFilter(QStringLiteral("user_id"), m_userID), false);
    m_tagFeeds.append(makeFeed(QStringLiteral("planner_tags_owned_") + m_channelToken, tagsTable,
                               PostgresChangeFilter::eqFilter(QStringLiteral("user_id"), m_userID), true));
    // A feed filters on one column, so the workspace's tags need a feed besides the one for the
    // user's own.
    if (m_organizationID)
        m_tagFeeds.append(makeFeed(QStringLiteral("planner_tags_org_") + m_channelToken, tagsTable,
                                   PostgresChangeFilter::eqFilter(QStringLiteral("organization_id"), *m_organizationID),
                                   true));
}

void IdeasStore::stopRealtime()
{
    // The timer goes first, so a reload already scheduled does not fire after the stop. Clearing
    // m_ideasFeed lets startRealtime() work again.
    m_reloadTimer->stop();
    delete m_ideasFeed;
    m_ideasFeed = nullptr;
    qDeleteAll(m_tagFeeds);
    m_tagFeeds.clear();
}
