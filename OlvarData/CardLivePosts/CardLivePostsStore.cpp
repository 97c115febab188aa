#include "OlvarData/CardLivePosts/CardLivePostsStore.h"
#include "OlvarData/Rows/PlannerTables.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/CardLivePosts/LivePostsRepository.h"
#include "OlvarData/ObservableField.h"

#include "OlvarCore/Rules/LivePostRules.h"
#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QPointer>

#include <algorithm>

using namespace PlannerTables;

Q_LOGGING_CATEGORY(lcLivePosts, "com.olvar.planner.live-posts")

namespace {

// The rule's sentence for a refused write; an error that is no backend refusal has no code,
// hint or message.
QString refusal(const std::exception &error)
{
    const auto *backend = dynamic_cast<const BackendError *>(&error);
    if (!backend || backend->kind() != BackendError::Kind::Http)
        return LivePostRules::errorMessage(std::nullopt, std::nullopt, std::nullopt);
    return LivePostRules::errorMessage(present(backend->code()), present(backend->hint()), present(backend->message()));
}

} // namespace

CardLivePostsStore::CardLivePostsStore(std::shared_ptr<OlvarSupabase> supabase, QString cardID, QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_cardID(std::move(cardID))
{ }

CardLivePostsStore::~CardLivePostsStore() = default;

bool CardLivePostsStore::isFull() const
{
    return m_posts.size() >= LivePostRules::maxLinks;
}

void CardLivePostsStore::setPosts(QList<LivePost> posts)
{
    if (assignIfChanged(m_posts, std::move(posts)))
        emit postsChanged();
}

void CardLivePostsStore::setSnapshots(QHash<QString, QList<LivePostSnapshot>> snapshots)
{
    if (assignIfChanged(m_snapshots, std::move(snapshots)))
        emit snapshotsChanged();
}

void CardLivePostsStore::setLoaded(bool loaded)
{
    if (assignIfChanged(m_isLoaded, loaded))
        emit isLoadedChanged();
}

void CardLivePostsStore::setUnavailable(bool unavailable)
{
    if (assignIfChanged(m_isUnavailable, unavailable))
        emit isUnavailableChanged();
}

void CardLivePostsStore::setAdding(bool adding)
{
    if (assignIfChanged(m_isAdding, adding))
        emit isAddingChanged();
}

void CardLivePostsStore::setRemovingID(std::optional<QString> id)
{
    if (assignIfChanged(m_removingID, std::move(id)))
        emit removingIDChanged();
}

void CardLivePostsStore::setLastError(std::optional<QString> error)
{
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

QCoro::Task<void> CardLivePostsStore::load()
{
    QPointer<CardLivePostsStore> self(this);
    const LivePostsRepository repository(m_supabase->client());
    const quint64 askedAt = m_writeClock;
    try {
        QList<LivePost> posts = co_await repository.listPosts(m_cardID);
        if (!self)
            co_return;
        // The answer may have been read before a write of this store was stored: a post removed
        // here stays removed, and one added since the load was asked for stays.
        posts.removeIf([this](const LivePost &post) { return m_removedPosts.contains(post.id); });
        for (const auto &[added, at] : std::as_const(m_addedPosts)) {
            const bool listed = std::any_of(posts.cbegin(), posts.cend(),
                                            [&added](const LivePost &post) { return post.id == added.id; });
            if (at > askedAt && !listed)
                posts.append(added);
        }
        QList<QString> fetched;
        for (const LivePost &post : std::as_const(posts)) {
            if (LivePostRules::isFetched(post))
                fetched.append(post.id);
        }
        const QList<LivePostSnapshot> stats = co_await repository.listStats(fetched);
        if (!self)
            co_return;
        QHash<QString, QList<LivePostSnapshot>> byPost;
        for (const LivePostSnapshot &day : stats)
            byPost[day.livePostId].append(day);
        setPosts(std::move(posts));
        setSnapshots(std::move(byPost));
        setLoaded(true);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCCritical(lcLivePosts).noquote() << QStringLiteral("load failed: %1").arg(QString::fromUtf8(error.what()));
        const auto *backend = dynamic_cast<const BackendError *>(&error);
        if (backend && LivePostRules::isMissingSchema(present(backend->code())))
            setUnavailable(true);
        setLoaded(true);
    }
}

QCoro::Task<bool> CardLivePostsStore::add(QString text)
{
    const std::optional<QString> link = LivePostRules::tidyURL(text);
    if (!link) {
        setLastError(QStringLiteral("Paste the full link of the published post (starting with https://)."));
        co_return false;
    }
    if (m_posts.size() >= LivePostRules::maxLinks) {
        setLastError(QStringLiteral("A card can hold up to %1 live post links.").arg(LivePostRules::maxLinks));
        co_return false;
    }
    setAdding(true);
    QPointer<CardLivePostsStore> self(this);
    try {
        const LivePost stored = co_await LivePostsRepository(m_supabase->client()).insertPost(m_cardID, *link);
        if (!self)
            co_return true;
        // A load that answered after the insert was stored already shows the post.
        QList<LivePost> posts = m_posts;
        posts.removeIf([&stored](const LivePost &post) { return post.id == stored.id; });
        posts.append(stored);
        m_addedPosts.append({stored, ++m_writeClock});
        setPosts(std::move(posts));
        setAdding(false);
        co_return true;
    } catch (const std::exception &error) {
        if (!self)
            co_return false;
        const auto *backend = dynamic_cast<const BackendError *>(&error);
        if (backend && backend->kind() == BackendError::Kind::Transport)
            setLastError(QStringLiteral(u"Couldn’t reach Olvar. Check your connection and try again."));
        else
            setLastError(refusal(error));
        setAdding(false);
        co_return false;
    }
}

QCoro::Task<WriteOutcome> CardLivePostsStore::remove(LivePost post)
{
    setRemovingID(post.id);
    QPointer<CardLivePostsStore> self(this);
    std::optional<QString> failure;
    try {
        const bool deleted = co_await LivePostsRepository(m_supabase->client()).deletePost(post.id);
        if (!deleted)
            failure = QStringLiteral("You can view this card but not change it.");
    } catch (const std::exception &error) {
        failure = refusal(error);
    }
    if (!self)
        co_return failure ? WriteOutcome::refused(*failure) : WriteOutcome::done();
    if (!failure) {
        m_removedPosts.insert(post.id);
        ++m_writeClock;
        QList<LivePost> posts = m_posts;
        posts.removeIf([&post](const LivePost &p) { return p.id == post.id; });
        setPosts(std::move(posts));
        QHash<QString, QList<LivePostSnapshot>> snapshots = m_snapshots;
        snapshots.remove(post.id);
        setSnapshots(std::move(snapshots));
    } else {
        setLastError(failure);
    }
    setRemovingID(std::nullopt);
    co_return failure ? WriteOutcome::refused(*failure) : WriteOutcome::done();
}
