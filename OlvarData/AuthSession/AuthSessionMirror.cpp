// Keeping the application group's copy of the session current, reacting to a session the
// backend client dropped, and delivering captured ideas.
#include "OlvarData/AuthSession/AuthSession.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Ideas/IdeasRepository.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Logging.h"

#include "OlvarCore/AppGroup/PendingCaptureQueue.h"
#include "OlvarCore/AppGroup/SharedStore.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

namespace {

// Ties the signed-in session to what lies outside it: the shared record in the application group
// and the queue of captured ideas. Client events either refresh the shared record or, when the
// session is gone, lead to a sign-out. Captures are sent one by one under the current user, and
// the ideas list is reloaded if any arrived. Mirroring and the dead-session check both stand back
// while a sign-out is running.
constexpr qint64 foreignCaptureMaxAgeSeconds = 7'776'000; // 90 days
constexpr int maxRejectedDeliveries = 10;

} // namespace

void AuthSession::startSessionMirror()
{
    // applySignedInUser calls this on each sign-in; a second connection would handle every event
    // twice.
    if (m_sessionMirrorStarted)
        return;
    m_sessionMirrorStarted = true;
    connect(m_supabase->client()->auth(), &AuthClient::authStateChanged, this, &AuthSession::onAuthStateChanged);
}

void AuthSession::onAuthStateChanged(AuthChangeEvent event, const std::optional<BackendSession> &session)
{
    if (event == AuthChangeEvent::SignedOut) {
        checkDeadSession();
        return;
    }
    if (m_isSigningOut || !session)
        return;
    mirrorSession(*session);
}

void AuthSession::checkDeadSession()
{
    if (!m_state.isSignedIn() || m_isSigningOut)
        return;
    // The event alone is not enough: if the client holds a session by now, the user stays signed
    // in.
    if (m_supabase->client()->auth()->currentSession())
        return;
    qCCritical(lcAuth, "session provably dead server-side (SDK cleanup) — signing out so the user can re-login");
    QPointer<AuthSession> self(this);
    startTask([self]() -> QCoro::Task<void> {
        // Checked again because the state may have changed between queuing the task and running
        // it.
        if (self && self->m_state.isSignedIn() && !self->m_isSigningOut)
            co_await self->signOut();
    });
}

// Copies the session on demand, for callers that cannot rely on an event, such as a sign-in that
// came before the mirror was connected.
void AuthSession::mirrorCurrentSession()
{
    if (m_isSigningOut)
        return;
    if (const std::optional<BackendSession> session = m_supabase->client()->auth()->currentSession())
        mirrorSession(*session);
}

void AuthSession::mirrorSession(const BackendSession &session)
{
    if (!sharesSessionWithAppGroup)
        return;
    const SupabaseConfig &config = m_supabase->config();
    // Lands in the order of the calls, after any save or clear asked before it.
    SharedStore::saveAuth(SharedAuth(config.url.toString(), config.anonKey, session.accessToken, session.refreshToken,
                                     double(session.expiresAt), session.user.id.toLower()));
}

QCoro::Task<void> AuthSession::drainCaptures()
{
    if (!m_state.isSignedIn() || m_isDrainingCaptures)
        co_return;
    QPointer<AuthSession> self(this);
    // Set before the first await, so an overlapping call returns at once instead of sending the
    // same captures twice.
    setDrainingCaptures(true);
    const QString userID = *this->userID();
    const QDateTime startedAt = now();

    QList<PendingCapture> mine;
    // Another user's capture stays queued for that user until it is more than 90 days old; at
    // exactly 7,776,000 seconds it is still kept.
    for (const PendingCapture &capture : PendingCaptureQueue::all()) {
        if (capture.userID == userID)
            mine.append(capture);
        else if (capture.createdAt.secsTo(startedAt) > foreignCaptureMaxAgeSeconds)
            PendingCaptureQueue::remove(capture.id);
    }

    bool delivered = false;
    const IdeasRepository repository(m_supabase->client());
    for (PendingCapture capture : mine) {
        try {
            // An earlier drain may have inserted the capture without getting to remove it; the
            // lookup keeps it from being inserted again.
            if (!co_await repository.captureExists(userID, capture.id))
                co_await repository.insertCapture(capture, userID);
            PendingCaptureQueue::remove(capture.id);
            delivered = true;
        } catch (const BackendError &e) {
            // Without an HTTP answer the capture was not rejected, so no attempt is counted and
            // the rest wait for a later drain.
            if (e.kind() != BackendError::Kind::Http) {
                qCCritical(lcAuth, "capture drain: delivery paused (%s) — will retry", e.what());
                break;
            }
            // A capture with 8 stored attempts goes back with 9; one with 9 reaches 10 and is
            // dropped.
            capture.attempts = capture.attempts.value_or(0) + 1;
            if (*capture.attempts >= maxRejectedDeliveries) {
                qCCritical(lcAuth, "capture drain: dropping capture %s after %lld rejected deliveries (%s)",
                           qPrintable(capture.id), qlonglong(*capture.attempts), qPrintable(e.message()));
                PendingCaptureQueue::remove(capture.id);
            } else {
                // The stored entry is replaced by this copy, which carries the raised count to the
                // next drain.
                PendingCaptureQueue::remove(capture.id);
                PendingCaptureQueue::enqueue(capture);
            }
        }
        if (!self)
            co_return;
    }
    if (!self)
        co_return;
    if (delivered && m_ideasStore)
        co_await m_ideasStore->loadAfterChange();
    if (self)
        setDrainingCaptures(false);
}
