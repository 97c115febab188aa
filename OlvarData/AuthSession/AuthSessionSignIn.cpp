// Turning a user whom the backend signed in into a ready application.
#include "OlvarData/AuthSession/AuthSession.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardSections/CardSectionsStore.h"
#include "OlvarData/CardVoiceNotes/CardVoiceNotesStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Logging.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/SignupPlatform/SignupPlatform.h"
#include "OlvarData/Team/TeamStore.h"
#include "OlvarData/Todos/TodosStore.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QSettings>

// Makes the application ready for a signed-in user and sends what was queued locally. The state,
// the pending-operations queue and the remembered organization are set first, because the stores
// and tasks that follow read them. Stores are created only where missing, so the routine can run
// again, for instance after a password change. The slow work then runs in separate tasks, and the
// caller does not wait for it.
void AuthSession::applySignedInUser(const OlvarUser &user)
{
    setState(State::signedIn(user));
    PendingOps::shared().bind(m_supabase, user.id);
    // Must come before the stores, several of which take the organization in their constructor.
    // One that is already chosen wins over the remembered one.
    if (!m_organizationID) {
        const QVariant remembered = QSettings().value(activeOrgDefaultsKey(user.id));
        if (remembered.isValid() && !remembered.toString().isEmpty())
            setOrganizationID(remembered.toString());
    }

    if (!m_todosStore)
        setTodosStore(new TodosStore(m_supabase, user.id, m_organizationID, todayKey(), this));
    if (!m_boardsStore)
        setBoardsStore(new BoardsStore(m_supabase, user.id, m_organizationID, this));
    if (!m_ideasStore)
        setIdeasStore(new IdeasStore(m_supabase, user.id, m_organizationID, this));
    if (!m_notesStore)
        setNotesStore(new NotesStore(m_supabase, user.id, this));
    if (!m_teamStore)
        setTeamStore(new TeamStore(m_supabase, user.id, m_organizationID, this));
    if (!m_cardVoiceNotesStore)
        setCardVoiceNotesStore(new CardVoiceNotesStore(m_supabase, user.id, this));
    if (!m_cardSections)
        setCardSections(new CardSectionsStore(m_supabase, user.id, this));

    startRealtime();
    startSessionMirror();
    QPointer<AuthSession> self(this);
    startTask([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->loadWorkspaces();
    });
    // The client may have announced this session before startSessionMirror connected, so it is
    // copied once by hand.
    mirrorCurrentSession();
    startTask([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->drainCaptures();
    });
    startTask([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->drainPendingOps();
    });
    // Captures the backend and the user id instead of self, so the claim can finish even if this
    // object is destroyed.
    startTask([supabase = m_supabase, userID = user.id]() -> QCoro::Task<void> {
        co_await SignupPlatform::claimIfNeeded(supabase, userID);
    });
}

QCoro::Task<void> AuthSession::loadWorkspaces()
{
    if (!userID())
        co_return;
    // Card sections load in a task of their own, so callers such as refreshAll wait only for the
    // memberships.
    if (QPointer<CardSectionsStore> sections = m_cardSections) {
        startTask([sections]() -> QCoro::Task<void> {
            if (sections)
                co_await sections->load();
        });
    }
    co_await followMemberships();
}

QCoro::Task<void> AuthSession::drainPendingOps()
{
    PendingOps &queue = PendingOps::shared();
    // With nothing waiting, the call ends here and spares both the token refresh and the reloads.
    if (!m_state.isSignedIn() || queue.status()->waiting() == 0)
        co_return;
    QPointer<AuthSession> self(this);

    // The queue replays only with a fresh session. A stored token that expired before the
    // client's first refresh would otherwise skip the replay until the next sign-in.
    BackendClient *client = m_supabase->client();
    if (!m_supabase->hasFreshSession() && client->auth()->currentSession()) {
        try {
            co_await client->auth()->refreshSession();
        } catch (const std::exception &) { }
        // A failed refresh is ignored and the drain is still tried, but the user may have been
        // signed out during the wait, and then nothing may be replayed.
        if (!self || !m_state.isSignedIn())
            co_return;
    }

    co_await queue.drain();
    // Operations still queued mean the replay is incomplete, so the lists are not reloaded; a
    // later drain that empties the queue does it.
    if (!self || !queue.ops().isEmpty())
        co_return;
    // The replayed writes must show: a refresh under way may have read before them.
    if (QPointer<TodosStore> todos = m_todosStore)
        co_await todos->refreshAfterChange();
    if (!self)
        co_return;
    if (QPointer<BoardsStore> boards = m_boardsStore)
        co_await boards->listBoardsAfterChange();
    if (!self)
        co_return;
    // The three reloads run one after another, with self checked after each wait because the next
    // store is read from this object.
    if (QPointer<IdeasStore> ideas = m_ideasStore)
        co_await ideas->loadAfterChange();
}
