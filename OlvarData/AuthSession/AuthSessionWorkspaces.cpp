// The active workspace: applying it, switching it through the product's web API, and what the
// user may do in it.
#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/AuthSession/AccountCall.h"
#include "OlvarData/AuthSession/TaskFlight.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardVoiceNotes/CardVoiceNotesStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Logging.h"
#include "OlvarData/Realtime/RowChangeFeed.h"
#include "OlvarData/Team/TeamStore.h"
#include "OlvarData/Team/WorkspaceRepository.h"
#include "OlvarData/Todos/TodosStore.h"
#include "OlvarData/WebApi/WebApiCall.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/PostgresChange.h"

#include "OlvarCore/Settings/ChangedSetting.h"

#include <QScopeGuard>
#include <QSettings>

#include <vector>

namespace {

// Names this application when a workspace is asked what its member may edit or delete.
const QString plannerApp = QStringLiteral("planner");

} // namespace

// Moves the session into a workspace, or into the personal space when the id is absent. The stores
// are replaced rather than redirected, because each gets its user and workspace in its
// constructor. Without a signed-in user nothing changes.
void AuthSession::applyOrganization(const std::optional<QString> &organizationID)
{
    const std::optional<QString> userID = this->userID();
    if (!userID)
        return;
    // Raised before anything is replaced, so a membership reading begun under the former workspace
    // drops its result instead of overriding this one.
    raiseWorkspaceEpoch();
    setOrganizationID(organizationID);
    rememberActiveOrganization(organizationID);

    if (m_todosStore)
        m_todosStore->stopRealtime();
    // The id comes from the member set above, so that assignment has to precede the construction
    // of the stores.
    setTodosStore(new TodosStore(m_supabase, *userID, m_organizationID, todayKey(), this));
    if (m_boardsStore)
        m_boardsStore->stopRealtime();
    setBoardsStore(new BoardsStore(m_supabase, *userID, m_organizationID, this));
    if (m_ideasStore)
        m_ideasStore->stopRealtime();
    setIdeasStore(new IdeasStore(m_supabase, *userID, m_organizationID, this));
    if (m_teamStore)
        m_teamStore->stopRealtime();
    setTeamStore(new TeamStore(m_supabase, *userID, m_organizationID, this));
    if (m_cardVoiceNotesStore)
        m_cardVoiceNotesStore->stopRealtime();
    // Voice notes are given the user alone, yet their store is rebuilt along with the others.
    setCardVoiceNotesStore(new CardVoiceNotesStore(m_supabase, *userID, this));

    // Runs after all the stores are in place, since its task reads them from the members.
    startRealtime();
    QPointer<AuthSession> self(this);
    // Every call makes its own flight. A reload still running for the previous workspace then
    // finishes its own flight and cannot mark this one as done.
    const auto reload = std::make_shared<TaskFlight>();
    m_workspaceReload = reload;
    startTask([self, reload] { return reloadWorkspaceStores(self, reload); });
}

// Loads the new stores' contents and reports the end through the flight. It reaches the session
// only through the guarded pointer, as the session can disappear while a load is pending.
QCoro::Task<void> AuthSession::reloadWorkspaceStores(QPointer<AuthSession> self, std::shared_ptr<TaskFlight> flight)
{
    // The guard fires on every way out, including the early return and an exception, so callers
    // waiting on the flight are not left hanging.
    const auto finished = qScopeGuard([flight] { flight->finish(); });
    if (!self)
        co_return;
    // QCoro tasks begin running when they are created, so gathering them first lets the loads
    // overlap; the loop below only waits for each in turn.
    std::vector<QCoro::Task<void>> loads;
    self->loadWorkspaceLists(loads);
    if (QPointer<TeamStore> team = self->m_teamStore)
        loads.push_back(team->load());
    for (QCoro::Task<void> &load : loads)
        co_await std::move(load);
}

void AuthSession::rememberActiveOrganization(const std::optional<QString> &organizationID)
{
    const std::optional<QString> userID = this->userID();
    if (!userID)
        return;
    QSettings settings;
    if (!organizationID) {
        // The personal space is remembered as the absence of both keys, so a workspace name must
        // not stay behind without its id.
        settings.remove(activeOrgDefaultsKey(*userID));
        settings.remove(activeOrgNameDefaultsKey(*userID));
        return;
    }
    // Every start remembers the workspace it lands in, most often the one already remembered.
    ChangedSetting::write(settings, activeOrgDefaultsKey(*userID), *organizationID);
    // Its name too, to say which workspace was left should the user be removed while away.
    for (const WorkspaceSummary &workspace : std::as_const(m_workspaces)) {
        if (workspace.id == *organizationID)
            ChangedSetting::write(settings, activeOrgNameDefaultsKey(*userID), workspace.name);
    }
}

// Brings the session in line with the server's membership list and active workspace. It can run at
// any time, from a feed or after a refusal, so it first makes sure its answers still apply and
// rebuilds the stores only when the workspace really changes.
QCoro::Task<void> AuthSession::followMemberships()
{
    const std::optional<QString> userID = this->userID();
    if (!userID)
        co_return;
    QPointer<AuthSession> self(this);
    const qint64 epoch = m_workspaceEpoch;

    const WorkspaceRepository repository(m_supabase->client());
    // Both queries are under way before the first await, so they overlap. They are caught
    // separately: a failed list leaves the known workspaces in place, and a failed active query
    // falls back to the current id.
    QCoro::Task<QList<WorkspaceSummary>> listQuery = repository.workspaces(*userID);
    QCoro::Task<std::optional<QString>> activeQuery = repository.activeOrganizationID(*userID);
    std::optional<QList<WorkspaceSummary>> listed;
    std::optional<QString> serverActive;
    try {
        listed = co_await std::move(listQuery);
    } catch (const std::exception &) { }
    try {
        serverActive = co_await std::move(activeQuery);
    } catch (const std::exception &) { }

    // The order matters: the members may be read only once the session is known to exist. A
    // changed epoch means another workspace or a sign-out came first, and a running switch will
    // settle the workspace itself.
    if (!self || m_workspaceEpoch != epoch || !m_state.isSignedIn() || m_isSwitchingWorkspace)
        co_return;
    // Copied before the list is replaced, because the name of a workspace the user has lost may be
    // found only in the old one.
    const QList<WorkspaceSummary> known = m_workspaces;
    if (listed)
        setWorkspaces(*listed);
    const auto isListed = [this](const std::optional<QString> &id) {
        return id && std::any_of(m_workspaces.cbegin(), m_workspaces.cend(),
                                 [&](const WorkspaceSummary &w) { return w.id == *id; });
    };

    // The server's choice, else this device's, else the first listed workspace. Without an
    // answer, a choice the last list did not know (or an empty one) stands. A workspace that the
    // answer no longer lists is never kept: with none left, the personal space it is.
    std::optional<QString> chosen = serverActive ? serverActive : m_organizationID;
    // With A and C listed and B as the server's choice, B is refused and A is taken. With an empty
    // answer the result is the personal space. If the list query failed and no workspaces are
    // known, B stands.
    if (!(chosen && (isListed(chosen) || (!listed && m_workspaces.isEmpty()))))
        chosen = m_workspaces.isEmpty() ? std::nullopt : std::optional<QString>(m_workspaces.first().id);

    // Needs a list that really arrived, so a failed query never tells users that they were
    // removed.
    if (listed && m_organizationID && !isListed(m_organizationID))
        setWorkspaceNotice(QStringLiteral("You were removed from %1").arg(leftWorkspaceName(*m_organizationID, known)));
    // Staying in the same workspace leaves the stores and their channels alone. Remembering it
    // again still matters, since the workspace may have been renamed.
    if (chosen == m_organizationID) {
        if (chosen)
            rememberActiveOrganization(chosen);
        co_return;
    }
    applyOrganization(chosen);
}

// Looks in the list from before the update, then at the name saved on this device, and ends with a
// general phrase, so the notice always has something to show.
QString AuthSession::leftWorkspaceName(const QString &organizationID, const QList<WorkspaceSummary> &known) const
{
    for (const WorkspaceSummary &workspace : known) {
        if (workspace.id == organizationID)
            return workspace.name;
    }
    if (const std::optional<QString> userID = this->userID()) {
        const QString remembered = QSettings().value(activeOrgNameDefaultsKey(*userID)).toString();
        if (!remembered.isEmpty())
            return remembered;
    }
    return QStringLiteral("the workspace");
}

// Treats a refused operation as a hint that the membership may have ended, and has the server
// asked again.
void AuthSession::onPermissionRefused()
{
    // Only a workspace can stop being the user's; in the personal space a refusal is about the row.
    if (!m_organizationID || !m_state.isSignedIn() || m_membershipCheckQueued)
        return;
    m_membershipCheckQueued = true;
    QPointer<AuthSession> self(this);
    // Refusals that arrive together are answered by one reading; the task's captures end with its
    // first suspension, so nothing of them is touched after the await.
    startTask([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        // Lowered before the reading starts, so a refusal that arrives during it can queue another
        // one.
        self->m_membershipCheckQueued = false;
        co_await self->followMemberships();
    });
}

// Watches the user's membership rows and the active workspace's row; a change in either leads to
// followMemberships. It runs at each workspace change through startRealtime, so it keeps whatever
// feed still fits.
void AuthSession::startMembershipFeeds()
{
    const std::optional<QString> userID = this->userID();
    if (!userID)
        return;
    QPointer<AuthSession> self(this);
    const RowChangeFeed::Reload follow = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->followMemberships();
    };
    // This feed depends on the user alone and therefore survives a change of workspace. Sign-out
    // clears it, and the next user gets one with their own filter.
    if (!m_membershipFeed) {
        m_membershipFeed = new RowChangeFeed(
            m_supabase->client(),
            QStringLiteral("organization_members_") + *userID + QLatin1Char('_') + RowChangeFeed::makeChannelToken(),
            QStringLiteral("organization_members"), PostgresChangeFilter::eqFilter(QStringLiteral("user_id"), *userID),
            follow, this);
    }
    m_membershipFeed->start();
    // The active workspace's own row: renamed, or gone with everyone in it.
    const QString workspace = m_organizationID.value_or(QString());
    if (m_workspaceFeed && m_workspaceFeedScope != workspace) {
        m_workspaceFeed->stop();
        // Deletion is deferred because this code can be reached from the feed's own reload, by way
        // of followMemberships and applyOrganization.
        m_workspaceFeed->deleteLater();
        m_workspaceFeed = nullptr;
    }
    if (!m_workspaceFeed && !workspace.isEmpty()) {
        m_workspaceFeed = new RowChangeFeed(
            m_supabase->client(),
            QStringLiteral("organizations_") + workspace + QLatin1Char('_') + RowChangeFeed::makeChannelToken(),
            QStringLiteral("organizations"), PostgresChangeFilter::eqFilter(QStringLiteral("id"), workspace), follow,
            this);
        m_workspaceFeedScope = workspace;
    }
    if (m_workspaceFeed)
        m_workspaceFeed->start();
}

void AuthSession::stopMembershipFeeds()
{
    // The loop goes over the addresses of the members, so setting null clears the members
    // themselves and a later start builds new feeds.
    for (QPointer<RowChangeFeed> *feed : {&m_membershipFeed, &m_workspaceFeed}) {
        if (*feed) {
            (*feed)->stop();
            (*feed)->deleteLater();
            *feed = nullptr;
        }
    }
}

// Asks the server first and changes the local workspace only after it agrees, so a failed request
// leaves the current stores untouched.
QCoro::Task<void> AuthSession::switchWorkspace(QString organizationID)
{
    if (m_organizationID == organizationID || !m_state.isSignedIn() || m_isSwitchingWorkspace)
        co_return;
    QPointer<AuthSession> self(this);
    // A sign-out meanwhile raises the epoch: its answer then belongs to a user who has left.
    const qint64 epoch = m_workspaceEpoch;
    // While this is set, followMemberships discards its answers and a second switch returns at
    // once.
    setSwitchingWorkspace(true);
    std::optional<QString> failure;
    try {
        co_await postWorkspaceSwitch(organizationID);
    } catch (const AccountError &e) {
        qCCritical(lcAuth, "workspace switch failed: %s", e.what());
        // An AccountError carries text meant for the user; other failures get the general sentence
        // below.
        failure = e.message();
    } catch (const std::exception &e) {
        qCCritical(lcAuth, "workspace switch failed: %s", e.what());
        failure = QStringLiteral("Couldn't switch workspace. Check your connection and try again.");
    }
    if (!self)
        co_return;
    if (failure) {
        setWorkspaceSwitchError(failure);
    } else if (m_workspaceEpoch == epoch) {
        // Success removes the message of an earlier failed attempt before the stores are rebuilt.
        setWorkspaceSwitchError(std::nullopt);
        applyOrganization(organizationID);
    }
    setSwitchingWorkspace(false);
}

// Returns normally only for a success status; otherwise it throws, and switchWorkspace turns that
// into the message shown.
QCoro::Task<void> AuthSession::postWorkspaceSwitch(QString organizationID)
{
    // Held by the call itself, since this object may be gone before the answer.
    const std::shared_ptr<OlvarSupabase> supabase = m_supabase;
    BackendClient *client = supabase->client();
    const QUrl url = WebApiCall::url(supabase->config().apiBaseURL, QStringLiteral("api/team/organization/switch"));
    const BackendSession session = co_await client->auth()->session();
    QJsonObject body;
    body.insert(QStringLiteral("organization_id"), organizationID);
    const HttpAnswer answer = co_await AccountCall::post(client, url, body, session.accessToken);
    if (WebApiCall::isSuccess(answer.status))
        co_return;
    // The server's own text is preferred. Without one, a status of 503 gives "Couldn't switch
    // workspace (status 503)."
    throw AccountError(WebApiCall::errorText(answer.body)
                           .value_or(QStringLiteral("Couldn't switch workspace (status %1).").arg(answer.status)));
}

namespace {

// The entry of the active workspace; nothing in the personal space or for an unknown workspace,
// where the user owns everything.
const WorkspaceSummary *activeWorkspace(const std::optional<QString> &organizationID,
                                        const QList<WorkspaceSummary> &workspaces)
{
    // The result points into the caller's list, so it holds only until that list changes.
    if (!organizationID)
        return nullptr;
    for (const WorkspaceSummary &workspace : workspaces) {
        if (workspace.id == *organizationID)
            return &workspace;
    }
    return nullptr;
}

} // namespace

// No entry means no restriction; only a workspace found in the list can deny editing.
bool AuthSession::canEdit() const
{
    const WorkspaceSummary *workspace = activeWorkspace(m_organizationID, m_workspaces);
    return !workspace || workspace->canEdit(plannerApp);
}

bool AuthSession::canDeleteInApp() const
{
    const WorkspaceSummary *workspace = activeWorkspace(m_organizationID, m_workspaces);
    return !workspace || workspace->canDelete(plannerApp);
}

bool AuthSession::canManageTags() const
{
    // Managing tags needs the same right as deleting, so the two answers cannot drift apart.
    return canDeleteInApp();
}
