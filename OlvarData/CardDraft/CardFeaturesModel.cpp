/*
 * Keeps three stores matched to one card and drives them through a coroutine. A load first
 * replaces the stores that no longer fit and announces the change, then awaits each store in turn,
 * and subscribes to realtime last. Because the model can be stopped or destroyed during any of
 * those waits, the coroutine checks both before it subscribes.
 */
#include "OlvarData/CardDraft/CardFeaturesModel.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/CardDeals/CardDealStore.h"
#include "OlvarData/CardDraft/CardFeatureAccess.h"
#include "OlvarData/CardLivePosts/CardLivePostsStore.h"
#include "OlvarData/ScriptComments/CardScriptCommentsStore.h"

CardFeaturesModel::CardFeaturesModel(QObject *parent)
    : QObject(parent)
{ }

CardFeaturesModel::~CardFeaturesModel()
{
    stop();
}

CardDealStore *CardFeaturesModel::deal() const
{
    return m_deal;
}

CardLivePostsStore *CardFeaturesModel::livePosts() const
{
    return m_livePosts;
}

CardScriptCommentsStore *CardFeaturesModel::comments() const
{
    return m_comments;
}

QCoro::Task<void> CardFeaturesModel::load(PlannerCard card, AuthSession *session)
{
    QPointer<CardFeaturesModel> self(this);
    QPointer<AuthSession> sessionGuard(session);
    if (!session)
        co_return;
    // Clears an earlier stop(), so the same model can be loaded again; a stop() during the awaits
    // below sets it once more.
    m_stopped = false;
    const CardFeatureAccess access = CardFeatureAccess::resolve(card, *session);
    bool changed = false;
    // If only canSeeMoney flips for the same card, the deal store alone is rebuilt and the other
    // two stay.
    if (!m_deal || m_deal->cardID() != card.id || m_deal->canSeeMoney() != access.canSeeMoney) {
        if (m_deal) {
            // deleteLater leaves the object alive until the event loop gets to it, so its realtime
            // is ended now.
            m_deal->stopRealtime();
            m_deal->deleteLater();
        }
        m_deal = new CardDealStore(session->supabase(), card.id, access.canSeeMoney, this);
        changed = true;
    }
    if (!m_livePosts || m_livePosts->cardID() != card.id) {
        if (m_livePosts)
            m_livePosts->deleteLater();
        m_livePosts = new CardLivePostsStore(session->supabase(), card.id, this);
        changed = true;
    }
    if (!m_comments || m_comments->cardID() != card.id) {
        if (m_comments) {
            m_comments->stopRealtime();
            m_comments->deleteLater();
        }
        m_comments = new CardScriptCommentsStore(session->supabase(), card.id, card.organizationId,
                                                 session->userID(), this);
        changed = true;
    }
    if (changed)
        emit storesChanged();

    const QPointer<CardDealStore> deal = m_deal;
    if (deal)
        co_await deal->load();
    // The model may have been destroyed while the load was suspended; members must not be touched
    // before this check.
    if (!self)
        co_return;
    const QPointer<CardLivePostsStore> posts = m_livePosts;
    if (posts)
        co_await posts->load();
    if (!self)
        co_return;
    const QPointer<CardScriptCommentsStore> comments = m_comments;
    if (comments)
        co_await comments->load();
    if (!self || m_stopped)
        co_return; // left the screen meanwhile: no subscription after stop
    // Runs even when no store was rebuilt, which resumes realtime after an earlier stop().
    if (m_deal)
        m_deal->startRealtime();
    if (m_comments)
        m_comments->startRealtime();
}

void CardFeaturesModel::stop()
{
    m_stopped = true;
    if (m_deal)
        m_deal->stopRealtime();
    if (m_comments)
        m_comments->stopRealtime();
}
