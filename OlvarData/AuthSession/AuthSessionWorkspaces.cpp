// The active workspace: applying it, switching it through the product's web API, and what the
// user may do in it.
#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/AuthSession/AccountCall.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardVoiceNotes/CardVoiceNotesStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Logging.h"
#include "OlvarData/Team/TeamStore.h"
#include "OlvarData/Todos/TodosStore.h"
#include "OlvarData/WebApi/WebApiCall.h"

#include "Platform/BackendClient/BackendClient.h"

#include "OlvarCore/Settings/ChangedSetting.h"

#include <QSettings>

#include <vector>

namespace {

const QString plannerApp = QStringLiteral("planner");

} // namespace

void AuthSession::applyOrganization(const QString &organizationID)
{
    const std::optional<QString> userID = this->userID();
    if (!userID)
        return;
    raiseWorkspaceEpoch();
    setOrganizationID(organizationID);
    rememberActiveOrganization(organizationID);

    if (m_todosStore)
        m_todosStore->stopRealtime();
    setTodosStore(new TodosStore(m_supabase, *userID, m_organizationID, todayKey(), this));
    if (m_boardsStore)
        m_boardsStore->stopRealtime();
    setBoardsStore(new BoardsStore(m_supabase, *userID, m_organizationID, this));
    if (m_ideasStore)
        m_ideasStore->stopRealtime();
    setIdeasStore(new IdeasStore(m_supabase, *userID, m_organizationID, this));
    setTeamStore(new TeamStore(m_supabase, *userID, m_organizationID, this));
    if (m_cardVoiceNotesStore)
        m_cardVoiceNotesStore->stopRealtime();
    setCardVoiceNotesStore(new CardVoiceNotesStore(m_supabase, *userID, this));

    startRealtime();
    QPointer<AuthSession> self(this);
    startTask([self]() -> QCoro::Task<void> { co_await reloadWorkspaceStores(self); });
}

QCoro::Task<void> AuthSession::reloadWorkspaceStores(QPointer<AuthSession> self)
{
    if (!self)
        co_return;
    std::vector<QCoro::Task<void>> loads;
    if (QPointer<TodosStore> todos = self->m_todosStore)
        loads.push_back(todos->refresh());
    if (QPointer<BoardsStore> boards = self->m_boardsStore)
        loads.push_back(boards->listBoards());
    if (QPointer<IdeasStore> ideas = self->m_ideasStore)
        loads.push_back(ideas->load());
    if (QPointer<TeamStore> team = self->m_teamStore)
        loads.push_back(team->load());
    for (QCoro::Task<void> &load : loads)
        co_await std::move(load);
}

void AuthSession::rememberActiveOrganization(const QString &organizationID)
{
    // Every start remembers the workspace it lands in, most often the one already remembered.
    if (const std::optional<QString> userID = this->userID()) {
        QSettings settings;
        ChangedSetting::write(settings, activeOrgDefaultsKey(*userID), organizationID);
    }
}

QCoro::Task<void> AuthSession::switchWorkspace(QString organizationID)
{
    if (m_organizationID == organizationID || !m_state.isSignedIn() || m_isSwitchingWorkspace)
        co_return;
    QPointer<AuthSession> self(this);
    // A sign-out meanwhile raises the epoch: its answer then belongs to a user who has left.
    const qint64 epoch = m_workspaceEpoch;
    setSwitchingWorkspace(true);
    std::optional<QString> failure;
    try {
        co_await postWorkspaceSwitch(organizationID);
    } catch (const AccountError &e) {
        qCCritical(lcAuth, "workspace switch failed: %s", e.what());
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
        setWorkspaceSwitchError(std::nullopt);
        applyOrganization(organizationID);
    }
    setSwitchingWorkspace(false);
}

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
    throw AccountError(WebApiCall::errorText(answer.body)
                           .value_or(QStringLiteral("Couldn't switch workspace (status %1).").arg(answer.status)));
}

namespace {

// The entry of the active workspace; nothing in the personal space or for an unknown workspace,
// where the user owns everything.
const WorkspaceSummary *activeWorkspace(const std::optional<QString> &organizationID,
                                        const QList<WorkspaceSummary> &workspaces)
{
    if (!organizationID)
        return nullptr;
    for (const WorkspaceSummary &workspace : workspaces) {
        if (workspace.id == *organizationID)
            return &workspace;
    }
    return nullptr;
}

} // namespace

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
    return canDeleteInApp();
}
