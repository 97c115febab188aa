// Starting the stores' realtime channels and the guarded teardown of a signed-in user.
#include "OlvarData/AuthSession/AuthSession.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardSections/CardSectionsStore.h"
#include "OlvarData/CardVoiceNotes/CardVoiceNotesStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Team/TeamStore.h"
#include "OlvarData/Todos/TodosStore.h"

#include "OlvarCore/AppGroup/SharedStore.h"

#include "Platform/BackendClient/BackendClient.h"

// The work runs in a task that holds the session only through a QPointer, so a session deleted
// before the task begins leaves nothing to do. Stores that are not set are skipped.
void AuthSession::startRealtime()
{
    QPointer<AuthSession> self(this);
    startTask([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        self->m_supabase->client()->realtime()->connectSocket();
        if (self->m_todosStore)
            self->m_todosStore->startRealtime();
        // Boards take three separate subscriptions, so the flag is raised first and a second start
        // on the same store skips all three.
        if (BoardsStore *boards = self->m_boardsStore; boards && !boards->realtimeStarted()) {
            boards->setRealtimeStarted(true);
            boards->subscribeBoards();
            boards->subscribeActiveBoard();
            boards->subscribeCards();
        }
        if (self->m_ideasStore)
            self->m_ideasStore->startRealtime();
        if (self->m_notesStore)
            self->m_notesStore->startRealtime();
        if (self->m_cardVoiceNotesStore)
            self->m_cardVoiceNotesStore->startRealtime();
        if (self->m_teamStore)
            self->m_teamStore->startRealtime();
        // These come last and can be repeated: a feed is built only when it is missing or was made
        // for another workspace.
        self->startMembershipFeeds();
    });
}

QCoro::Task<void> AuthSession::signOut()
{
    // A second call while a sign-out is running returns at once, without waiting for the first to
    // finish.
    if (m_isSigningOut)
        co_return;
    QPointer<AuthSession> self(this);
    setSigningOut(true);

    // Each channel is stopped while the member still points to its store; the setter then clears
    // that pointer.
    if (m_todosStore) {
        m_todosStore->stopRealtime();
        setTodosStore(nullptr);
    }
    if (m_boardsStore) {
        m_boardsStore->stopRealtime();
        setBoardsStore(nullptr);
    }
    if (m_ideasStore) {
        m_ideasStore->stopRealtime();
        setIdeasStore(nullptr);
    }
    if (m_notesStore) {
        m_notesStore->stopRealtime();
        setNotesStore(nullptr);
    }
    if (m_cardVoiceNotesStore) {
        m_cardVoiceNotesStore->stopRealtime();
        setCardVoiceNotesStore(nullptr);
    }
    if (m_cardSections)
        setCardSections(nullptr);
    if (m_teamStore) {
        m_teamStore->stopRealtime();
        setTeamStore(nullptr);
    }
    stopMembershipFeeds();
    setWorkspaceNotice(std::nullopt);

    setOrganizationID(std::nullopt);
    setWorkspaces({});
    setWorkspaceSwitchError(std::nullopt);
    // A followMemberships or switchWorkspace still waiting for its answer compares this epoch
    // afterwards, so it cannot apply a workspace once the user has left.
    raiseWorkspaceEpoch();
    m_workspaceReload.reset();
    PendingOps::shared().reset();
    // The shared copy goes before the network call, so a slow or failing server does not hold it
    // back.
    if (sharesSessionWithAppGroup) {
        co_await SharedStore::clearAuth();
        if (!self)
            co_return;
    }

    try {
        co_await m_supabase->client()->auth()->signOut();
    } catch (const std::exception &) {
        // Signed out on this device all the same.
    }
    // The session may be destroyed during an await, so members are touched again only after this
    // check.
    if (!self)
        co_return;
    setState(State::signedOut());
    // A second clearing removes sign-in data that was put there while the calls above were
    // pending.
    if (sharesSessionWithAppGroup) {
        co_await SharedStore::clearAuth();
        if (!self)
            co_return;
    }
    setSigningOut(false);
}
