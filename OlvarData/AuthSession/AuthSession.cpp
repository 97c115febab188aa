/*
 * Wires the session to its backend client and holds the setters through which its observable state
 * changes. The constructor turns backend answers and reconnections into a drain of the queued
 * operations, and keeps the boards store informed of the active workspace by listening to the
 * session's own change signals. Most setters store first and signal only on a real change, so a
 * slot that reads the session back sees the new value. Background work is put off to the event
 * loop, where it runs on the same thread as everything else.
 */
#include "OlvarData/AuthSession/AuthSession.h"

#include "OlvarData/ObservableField.h"

#include "OlvarData/AuthSession/TaskFlight.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardSections/CardSectionsStore.h"
#include "OlvarData/CardVoiceNotes/CardVoiceNotesStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Team/TeamStore.h"
#include "OlvarData/Todos/TodosStore.h"

#include "OlvarCore/Rules/DateKey.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QDesktopServices>
#include <QTimer>

AuthSession::AuthSession(std::shared_ptr<OlvarSupabase> supabase, QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_openBrowser([](const QUrl &url) { return QDesktopServices::openUrl(url); })
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    // Creates queued, and edits kept, while the backend could not be reached go as soon as it
    // answers again, whatever request or reconnection showed it.
    const auto backendAnswered = [this] {
        // The offline flag has to be read before noteBackendAnswered(), which may change it. The
        // drain starts only on the step from offline to answering: with 3 operations waiting, the
        // first answer after an outage starts it, while an answer that finds the queue already
        // online does not. A drain already under way is not started twice.
        PendingOps &queue = PendingOps::shared();
        const bool wasOffline = queue.status()->offline();
        queue.noteBackendAnswered();
        if (wasOffline && queue.status()->waiting() > 0 && !queue.draining())
            startTask([this] { return drainPendingOps(); });
    };
    BackendClient *client = m_supabase->client();
    // Passing this as the context ends the connection with the session, so the captured pointer is
    // not used after its destruction.
    connect(client, &BackendClient::restAnswered, this, backendAnswered);
    connect(client, &BackendClient::permissionRefused, this, &AuthSession::onPermissionRefused);
    // The boards store names the workspace and the user's role there when a write is refused.
    const auto shareWorkspace = [this] {
        if (!m_boardsStore)
            return;
        std::optional<WorkspaceSummary> entry;
        // No match leaves the entry empty, both in the personal space and when the list does not
        // hold the active workspace. The store is then given no workspace, which replaces the one
        // it had before.
        for (const WorkspaceSummary &workspace : std::as_const(m_workspaces)) {
            if (m_organizationID && workspace.id == *m_organizationID)
                entry = workspace;
        }
        m_boardsStore->setWorkspace(std::move(entry));
    };
    // The list, the active id and the store can change in any order. Listening to all three means
    // that whichever comes last passes on the complete picture, and a newly created store is told
    // at once.
    connect(this, &AuthSession::workspacesChanged, this, shareWorkspace);
    connect(this, &AuthSession::organizationIDChanged, this, shareWorkspace);
    connect(this, &AuthSession::boardsStoreChanged, this, shareWorkspace);
    connect(this, &AuthSession::boardsStoreChanged, this, [this] {
        if (!m_boardsStore)
            return;
        // The store keeps this callback and could call it after the session is gone; the weak
        // pointer makes such a call finish without doing anything.
        QPointer<AuthSession> self(this);
        m_boardsStore->setWorkspaceReread([self]() -> QCoro::Task<void> {
            if (self)
                co_await self->followMemberships();
        });
    });
    // Other connection states are ignored, since only an established connection shows that the
    // backend can be reached.
    connect(client->realtime(), &RealtimeClient::connectionStateChanged, this,
            [backendAnswered](RealtimeClient::ConnectionState state) {
                if (state == RealtimeClient::ConnectionState::Connected)
                    backendAnswered();
            });
}

AuthSession::~AuthSession() = default;

void AuthSession::setBrowserOpener(BrowserOpener opener)
{
    m_openBrowser = std::move(opener);
}

void AuthSession::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QString AuthSession::todayKey() const
{
    return DateKey::format(now(), DateKey::gregorianLocal());
}

// The user's id is part of the key, so accounts on one machine remember their workspaces
// separately: user "42" gets "olvar.activeOrg.42".
QString AuthSession::activeOrgDefaultsKey(const QString &userID)
{
    return QStringLiteral("olvar.activeOrg.") + userID;
}

QString AuthSession::activeOrgNameDefaultsKey(const QString &userID)
{
    return QStringLiteral("olvar.activeOrgName.") + userID;
}

// The zero timer runs the task on a later turn of the event loop, and not at all if the session is
// destroyed first. The returned QCoro task is dropped, which does not cancel it: the coroutine
// runs on by itself, and nobody awaits its result.
void AuthSession::startTask(std::function<QCoro::Task<void>()> task)
{
    QTimer::singleShot(0, this, [task = std::move(task)] { task(); });
}

void AuthSession::setState(State state)
{
    if (assignIfChanged(m_state, std::move(state)))
        emit stateChanged();
}

// An empty id stands for the personal space. The signal also reaches the boards store through the
// constructor's connection, before this setter returns.
void AuthSession::setOrganizationID(std::optional<QString> id)
{
    if (assignIfChanged(m_organizationID, std::move(id)))
        emit organizationIDChanged();
}

void AuthSession::setWorkspaces(QList<WorkspaceSummary> workspaces)
{
    if (assignIfChanged(m_workspaces, std::move(workspaces)))
        emit workspacesChanged();
}

void AuthSession::setSwitchingWorkspace(bool switching)
{
    if (assignIfChanged(m_isSwitchingWorkspace, switching))
        emit isSwitchingWorkspaceChanged();
}

void AuthSession::setWorkspaceSwitchError(std::optional<QString> error)
{
    if (assignIfChanged(m_workspaceSwitchError, std::move(error)))
        emit workspaceSwitchErrorChanged();
}

void AuthSession::setWorkspaceNotice(std::optional<QString> notice)
{
    if (assignIfChanged(m_workspaceNotice, std::move(notice)))
        emit workspaceNoticeChanged();
}

// The counter only goes up and signals on every call, so returning to an earlier workspace still
// gives a new number: leaving at 4 and coming back gives 6 if each move raises it once.
void AuthSession::raiseWorkspaceEpoch()
{
    ++m_workspaceEpoch;
    emit workspaceEpochChanged();
}

void AuthSession::setSigningOut(bool signingOut)
{
    if (assignIfChanged(m_isSigningOut, signingOut))
        emit isSigningOutChanged();
}

void AuthSession::setDrainingCaptures(bool draining)
{
    if (assignIfChanged(m_isDrainingCaptures, draining))
        emit isDrainingCapturesChanged();
}

// Signals on every call without comparing, even when nothing was pending and nothing is set.
void AuthSession::setPendingBrowserOAuth(std::optional<PendingBrowserOAuth> pending)
{
    m_pendingBrowserOAuth = std::move(pending);
    emit pendingBrowserOAuthChanged();
}

void AuthSession::setBrowserOAuthError(std::optional<QString> error)
{
    if (assignIfChanged(m_browserOAuthError, std::move(error)))
        emit browserOAuthErrorChanged();
}

void AuthSession::setLastLivenessCheck(QDateTime at)
{
    if (assignIfChanged(m_lastLivenessCheck, std::move(at)))
        emit lastLivenessCheckChanged();
}

// Store fields notify on every write, also when the same store is written again. A replaced
// store is deleted from the event loop, so a routine still holding it this turn stays safe.
#define OLVAR_STORE_SETTER(Setter, Type, member, signal)                                                               \
    void AuthSession::Setter(Type *store)                                                                              \
    {                                                                                                                  \
        if (member && member != store)                                                                                 \
            member->deleteLater();                                                                                     \
        member = store;                                                                                                \
        emit signal();                                                                                                 \
    }

// Setting null drops the current store, and setting the same one again keeps it and only signals.
// The member already points to the new store when the signal goes out, so slots do not see the old
// one. For the boards store that signal also hands over the workspace and the reread callback.
OLVAR_STORE_SETTER(setTodosStore, TodosStore, m_todosStore, todosStoreChanged)
OLVAR_STORE_SETTER(setBoardsStore, BoardsStore, m_boardsStore, boardsStoreChanged)
OLVAR_STORE_SETTER(setIdeasStore, IdeasStore, m_ideasStore, ideasStoreChanged)
OLVAR_STORE_SETTER(setNotesStore, NotesStore, m_notesStore, notesStoreChanged)
OLVAR_STORE_SETTER(setTeamStore, TeamStore, m_teamStore, teamStoreChanged)
OLVAR_STORE_SETTER(setCardVoiceNotesStore, CardVoiceNotesStore, m_cardVoiceNotesStore, cardVoiceNotesStoreChanged)
OLVAR_STORE_SETTER(setCardSections, CardSectionsStore, m_cardSections, cardSectionsChanged)

#undef OLVAR_STORE_SETTER

std::optional<QString> AuthSession::userID() const
{
    // States without a user give no id, so callers must handle an empty result.
    if (!m_state.user())
        return std::nullopt;
    return m_state.user()->id;
}

std::optional<QString> AuthSession::userEmail() const
{
    if (!m_state.user())
        return std::nullopt;
    return m_state.user()->email;
}
