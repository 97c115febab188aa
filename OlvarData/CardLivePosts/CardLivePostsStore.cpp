/*
 * Keeps the live post links of one card in memory, with their daily numbers, and changes the list
 * optimistically. load() reads the posts, then the numbers, and publishes both together; add() and
 * remove() change the shown list first and let OptimisticEdit take the change back on failure.
 * These coroutines interleave wherever they wait, so they share a write clock and records of added
 * and removed posts, from which load() corrects the list it receives. Each one checks a QPointer
 * to the store after waiting, because the store may be destroyed while a request is out.
 */
#include "OlvarData/CardLivePosts/CardLivePostsStore.h"
#include "OlvarData/Rows/PlannerTables.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/CardLivePosts/LivePostsRepository.h"
#include "OlvarData/ObservableField.h"
#include "OlvarData/Rows/StoreRowList.h"

#include "OlvarCore/Rules/LivePostRules.h"
#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QPointer>
#include <QUuid>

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

// The sentence for a failed add: a link that never reached the backend is told apart.
QString livePostAddRefusal(std::exception_ptr failure)
{
    // An exception_ptr can only be examined by rethrowing it, so `failure` must not be null. The
    // last handler covers exceptions that do not derive from std::exception, so those get a
    // sentence too.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        const auto *backend = dynamic_cast<const BackendError *>(&error);
        // This test has to come before refusal(), which would give a transport error the general
        // sentence.
        if (backend && backend->kind() == BackendError::Kind::Transport)
            return QStringLiteral(u"Couldn’t reach Olvar. Check your connection and try again.");
        return refusal(error);
    } catch (...) {
        return LivePostRules::errorMessage(std::nullopt, std::nullopt, std::nullopt);
    }
}

const QString livePostViewOnly = QStringLiteral("You can view this card but not change it.");

} // namespace

CardLivePostsStore::CardLivePostsStore(std::shared_ptr<OlvarSupabase> supabase, QString cardID, QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_cardID(std::move(cardID))
{ }

CardLivePostsStore::~CardLivePostsStore() = default;

bool CardLivePostsStore::isFull() const
{
    // Counts the shown posts, so one whose add is still on its way takes a place too. The
    // comparison is >= because load() shows whatever the backend lists, without cutting it to the
    // limit.
    return m_posts.size() >= LivePostRules::maxLinks;
}

void CardLivePostsStore::setPosts(QList<LivePost> posts)
{
    // assignIfChanged tells whether the value differed, so setting an equal list emits nothing.
    // The other setters follow the same pattern.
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
    // Read before the request goes out, to tell which adds the answer may lack. With the clock at
    // 4 here, an add made during the wait is stamped 5 at its start and 6 once stored; 6 > 4, so
    // it is kept. An add already stamped 4 is left to the answer.
    const quint64 askedAt = m_writeClock;
    try {
        QList<LivePost> posts = co_await repository.listPosts(m_cardID);
        if (!self)
            co_return;
        // The answer may have been read before a write of this store was stored: a post removed
        // here stays removed, and one added since the load was asked for stays.
        posts.removeIf([this](const LivePost &post) { return m_removedPosts.contains(post.id); });
        for (const auto &[added, at] : std::as_const(m_addedPosts)) {
            // The answer may already hold the added post; without this check it would be shown
            // twice.
            const bool listed = std::any_of(posts.cbegin(), posts.cend(),
                                            [&added](const LivePost &post) { return post.id == added.id; });
            // The stamp alone is not enough for an add that began before this load: stamped 5,
            // with askedAt also 5, it fails the comparison, and only its entry in m_addingPosts
            // keeps it on screen.
            if ((at > askedAt || m_addingPosts.contains(added.id)) && !listed)
                posts.append(added);
        }
        QList<QString> fetched;
        for (const LivePost &post : std::as_const(posts)) {
            if (LivePostRules::isFetched(post))
                fetched.append(post.id);
        }
        // Nothing has been published yet, so a failure of this second request goes to the handler
        // below and leaves the shown posts and numbers as they were.
        const QList<LivePostSnapshot> stats = co_await repository.listStats(fetched);
        if (!self)
            co_return;
        // Groups the rows by post. They arrive in ascending order of day, and appending keeps that
        // order within each post: rows A day 1, B day 1, A day 2 become A with days 1 and 2, and B
        // with day 1. A post without rows gets no entry.
        QHash<QString, QList<LivePostSnapshot>> byPost;
        for (const LivePostSnapshot &day : stats)
            byPost[day.livePostId].append(day);
        setPosts(std::move(posts));
        setSnapshots(std::move(byPost));
        // Set last, so that whoever reacts to isLoadedChanged already finds the posts and their
        // numbers in place.
        setLoaded(true);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCCritical(lcLivePosts).noquote() << QStringLiteral("load failed: %1").arg(QString::fromUtf8(error.what()));
        const auto *backend = dynamic_cast<const BackendError *>(&error);
        if (backend && LivePostRules::isMissingSchema(present(backend->code())))
            setUnavailable(true);
        // Loaded means that an attempt has ended, not that it succeeded: a failed load sets it
        // too. Only a missing schema also marks the feature unavailable.
        setLoaded(true);
    }
}

QCoro::Task<WriteOutcome> CardLivePostsStore::add(QString text)
{
    // The link is checked before the limit, so an unusable text gets the sentence about links even
    // when the card is full. A refusal here leaves the list, the clock and the adding flag
    // untouched.
    const std::optional<QString> link = LivePostRules::tidyURL(text);
    std::optional<QString> refused;
    if (!link)
        refused = QStringLiteral("Paste the full link of the published post (starting with https://).");
    else if (isFull())
        refused = QStringLiteral("A card can hold up to %1 live post links.").arg(LivePostRules::maxLinks);
    if (refused) {
        setLastError(refused);
        co_return WriteOutcome::refused(*refused);
    }
    // The link shows at once under the id its row gets; the backend fills in the rest.
    LivePost shown;
    // The id is made here so that the shown row and the stored row are the same post from the
    // start. Ids are compared as text throughout this store, hence the fixed form without braces.
    shown.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    shown.cardId = m_cardID;
    shown.url = *link;
    if (const auto parsed = LivePostRules::parse(*link)) {
        shown.platform = parsed->first;
        shown.externalId = parsed->second;
    }
    // Places the new post after all the shown ones: positions 0, 1 and 4 give 5. This is for
    // display only, since the insert sends just the id, the card and the link.
    for (const LivePost &post : std::as_const(m_posts))
        shown.position = std::max(shown.position, post.position + 1);
    const QString id = shown.id;
    // Recorded before the first wait, so that a load answering while the insert is out does not
    // drop the post.
    m_addingPosts.insert(id);
    m_addedPosts.append({shown, ++m_writeClock});
    setAdding(true);
    QPointer<CardLivePostsStore> self(this);
    const OptimisticEdit::RowList<LivePost> list = postsRowList();
    const LivePostsRepository repository(m_supabase->client());
    const QString card = m_cardID;
    const QString url = *link;
    // Captures copies and not `this`, so the request does not depend on the store staying alive. A
    // coroutine lambda reads its captures from the lambda object, which therefore has to outlive
    // the request.
    const std::function<QCoro::Task<LivePost>()> send = [repository, card, url, id]() -> QCoro::Task<LivePost> {
        co_return co_await repository.insertPost(card, url, id);
    };
    const OptimisticEdit::Sentence sentence = livePostAddRefusal;
    const WriteOutcome outcome = co_await OptimisticEdit::addRow<LivePost>(this, list, shown, send, sentence);
    if (!self)
        co_return outcome;
    // Done for success and refusal alike: the post is no longer on its way, and the entry with the
    // starting stamp has served its purpose.
    m_addingPosts.remove(id);
    m_addedPosts.removeIf([&id](const std::pair<LivePost, quint64> &added) { return added.first.id == id; });
    // Adds may overlap. When the first of two finishes, the other id is still in the set and the
    // flag stays true.
    setAdding(!m_addingPosts.isEmpty());
    if (!outcome) {
        setLastError(outcome.refusal());
        co_return outcome;
    }
    // From now on, loads asked for before this moment may not show it yet.
    const auto stored
        = std::find_if(m_posts.cbegin(), m_posts.cend(), [&id](const LivePost &post) { return post.id == id; });
    // Remembers the row as the list holds it now, under a fresh stamp, so that a load asked for
    // before this point still keeps it. A row that has left the list meanwhile is not recorded
    // again.
    if (stored != m_posts.cend())
        m_addedPosts.append({*stored, ++m_writeClock});
    co_return outcome;
}

OptimisticEdit::RowList<LivePost> CardLivePostsStore::postsRowList()
{
    // Pairs the member with its setter, so that optimistic changes pass through setPosts and emit
    // postsChanged like any other.
    return OptimisticEdit::listOf<LivePost, CardLivePostsStore>(this, &CardLivePostsStore::m_posts,
                                                               &CardLivePostsStore::setPosts);
}

QCoro::Task<WriteOutcome> CardLivePostsStore::remove(LivePost post)
{
    const QString id = post.id;
    setRemovingID(id);
    // Entered before the request, so that a list answer arriving meanwhile cannot bring the post
    // back. The id leaves the set only when the removal is refused.
    m_removedPosts.insert(id);
    ++m_writeClock;
    QPointer<CardLivePostsStore> self(this);
    const OptimisticEdit::RowList<LivePost> list = postsRowList();
    const LivePostsRepository repository(m_supabase->client());
    // No row went: the user may only view the card.
    const auto reachedNoRow = std::make_shared<bool>(false);
    const std::function<QCoro::Task<void>()> send = [repository, id, reachedNoRow]() -> QCoro::Task<void> {
        *reachedNoRow = !co_await repository.deletePost(id);
        // Deleting no row is no error for the backend, so deletePost just answers false. Throwing
        // turns that into a failure, which makes the optimistic step put the post back.
        if (*reachedNoRow)
            throw RestRows::noRowReached();
    };
    // Looks at the shared flag before the exception, because the error thrown for an unreached row
    // does not carry the view-only sentence. The flag lives on the heap since both closures hold
    // it.
    const OptimisticEdit::Sentence sentence = [reachedNoRow](std::exception_ptr failure) -> QString {
        if (*reachedNoRow)
            return livePostViewOnly;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            return refusal(error);
        } catch (...) {
            return LivePostRules::errorMessage(std::nullopt, std::nullopt, std::nullopt);
        }
    };
    // Matches by id alone, because the other fields of the row may have changed since the caller
    // took its copy.
    const std::function<bool(const LivePost &)> picked = [id](const LivePost &each) { return each.id == id; };
    const WriteOutcome outcome = co_await OptimisticEdit::removeRows<LivePost>(this, list, picked, send, sentence);
    if (!self)
        co_return outcome;
    if (outcome) {
        // The numbers are dropped only after the backend has confirmed, so a refusal has none to
        // restore. Editing a copy leaves m_snapshots intact until setSnapshots compares the two
        // and emits.
        QHash<QString, QList<LivePostSnapshot>> snapshots = m_snapshots;
        snapshots.remove(id);
        setSnapshots(std::move(snapshots));
    } else {
        // The post still exists, so later loads must be allowed to show it again.
        m_removedPosts.remove(id);
        setLastError(outcome.refusal());
    }
    setRemovingID(std::nullopt);
    co_return outcome;
}
