// Keeping a signed-in application current, and finding out when the server no longer accepts
// the session.
#include "OlvarData/AuthSession/AuthSession.h"

#include "OlvarData/AuthSession/TaskFlight.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Logging.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarData/Todos/TodosStore.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/HttpTransport.h"

#include <QNetworkRequest>

#include <vector>

// Reloads what a signed-in user sees and tests whether the server still accepts the session. A
// full refresh runs as one shared flight: later callers wait for the running one, and its end sets
// the time that refreshAllIfStale compares with. resync sends queued local work before that
// refresh, so the reloaded lists can include it. The liveness check asks the server directly and
// lets a token refresh decide between keeping the user and signing out.
QCoro::Task<void> AuthSession::refreshAll()
{
    if (std::shared_ptr<TaskFlight> running = m_refreshAllFlight) {
        co_await running->wait();
        co_return;
    }
    QPointer<AuthSession> self(this);
    const auto flight = std::make_shared<TaskFlight>();
    m_refreshAllFlight = flight;
    emit refreshAllTaskChanged();
    co_await runRefreshAll(self);
    // Finished before the check on self, so that callers waiting on the flight are released even
    // when this object is gone.
    flight->finish();
    if (!self)
        co_return;
    m_refreshAllFlight.reset();
    emit refreshAllTaskChanged();
    m_lastRefreshAllAt = now();
    emit lastRefreshAllAtChanged();
}

// Works through self and not through this, because the object may be destroyed at any of the
// awaits.
QCoro::Task<void> AuthSession::runRefreshAll(QPointer<AuthSession> self)
{
    // Compared after loadWorkspaces, which may itself move the session to another workspace; a
    // changed epoch means a reload of the lists was started elsewhere.
    const qint64 epoch = self->m_workspaceEpoch;
    co_await self->loadWorkspaces();
    if (!self)
        co_return;
    // Turned to another workspace meanwhile, the session reads that workspace's lists already:
    // this waits for that reading, which may have ended before now, rather than repeat it.
    const std::shared_ptr<TaskFlight> switched
        = self->m_workspaceEpoch != epoch ? self->m_workspaceReload : std::shared_ptr<TaskFlight>();
    // The loads run side by side; each sets its own store's error text.
    std::vector<QCoro::Task<void>> loads;
    if (!switched)
        self->loadWorkspaceLists(loads);
    // Notes are loaded even after a workspace switch, since loadWorkspaceLists does not cover
    // them.
    if (QPointer<NotesStore> notes = self->m_notesStore)
        loads.push_back(notes->load());
    // QCoro tasks start when they are created, so all loads are already under way; this loop only
    // waits for each to end.
    for (QCoro::Task<void> &load : loads)
        co_await std::move(load);
    if (switched)
        co_await switched->wait();
}

void AuthSession::loadWorkspaceLists(std::vector<QCoro::Task<void>> &loads)
{
    if (QPointer<TodosStore> todos = m_todosStore)
        loads.push_back(todos->refresh());
    if (QPointer<BoardsStore> boards = m_boardsStore)
        loads.push_back(boards->listBoards());
    if (QPointer<IdeasStore> ideas = m_ideasStore)
        loads.push_back(ideas->load());
}

QCoro::Task<void> AuthSession::refreshAllIfStale(double minimumIntervalSeconds)
{
    // With an interval of 30, a refresh that ended 29,999 ms ago is recent enough and one that
    // ended 30,000 ms ago is not. Before the first refresh the time is invalid, so the call goes
    // through.
    if (m_lastRefreshAllAt.isValid() && m_lastRefreshAllAt.msecsTo(now()) < qint64(minimumIntervalSeconds * 1000))
        co_return;
    co_await refreshAll();
}

QCoro::Task<void> AuthSession::resync()
{
    if (!m_state.isSignedIn())
        co_return;
    QPointer<AuthSession> self(this);
    co_await drainCaptures();
    if (!self)
        co_return;
    co_await drainPendingOps();
    if (!self)
        co_return;
    co_await refreshAll();
}

QCoro::Task<void> AuthSession::checkLiveness()
{
    if (!m_state.isSignedIn())
        co_return;
    if (m_lastLivenessCheck.isValid() && m_lastLivenessCheck.secsTo(now()) < livenessIntervalSeconds)
        co_return;
    QPointer<AuthSession> self(this);
    // Set before the request, so calls made meanwhile return early. A check that gets no answer
    // uses up the interval too.
    setLastLivenessCheck(now());

    BackendClient *client = m_supabase->client();
    const std::optional<BackendSession> stored = client->auth()->currentSession();
    // Signed in without a stored session is a contradiction that no request can settle, so the
    // sign-out is completed here.
    if (!stored) {
        qCCritical(lcAuth, "signed-in state with no stored session — completing sign-out");
        co_await signOut();
        co_return;
    }

    const SupabaseConfig &config = m_supabase->config();
    QNetworkRequest request(endpointUrl(config.url, QStringLiteral("/auth/v1/user")));
    request.setRawHeader("apikey", config.anonKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + stored->accessToken.toUtf8());
    int status = 0;
    try {
        const HttpAnswer answer = co_await sendHttp(client->network(), request, QByteArray("GET"), QByteArray(),
                                                    QStringLiteral("/auth/v1/user"), std::chrono::seconds(20));
        status = answer.status;
    } catch (const std::exception &) {
        co_return; // no verdict without an answer
    }
    // Only 401 and 403 lead further. A 200 needs no action, and a 500 says nothing about the
    // session.
    if (!self || (status != 401 && status != 403))
        co_return;

    // Only a refusal that proves the session dead signs out; anything else keeps the user in.
    enum class Verdict { Alive, RefusedForGood, NoSessionLeft } verdict = Verdict::Alive;
    // A refused access token may merely have expired, so the refresh decides. HTTP 400 or a
    // missing session ends it; a 503 or a network failure returns with the user still signed in.
    // The handlers only record the verdict, because C++ does not allow co_await inside a catch
    // block.
    try {
        co_await client->auth()->refreshSession();
    } catch (const BackendError &e) {
        if (e.kind() == BackendError::Kind::Http && e.httpStatus() == 400)
            verdict = Verdict::RefusedForGood;
        else if (e.kind() == BackendError::Kind::NoSession)
            verdict = Verdict::NoSessionLeft;
        else
            co_return;
    } catch (const std::exception &) {
        co_return;
    }
    if (!self)
        co_return;
    switch (verdict) {
    case Verdict::Alive:
        // The refresh succeeded, so the shared record is brought up to the session the client
        // holds now.
        mirrorCurrentSession();
        break;
    case Verdict::RefusedForGood:
        qCCritical(lcAuth, "session revoked server-side (refresh 400) — signing out so the user can re-login");
        co_await signOut();
        break;
    case Verdict::NoSessionLeft:
        qCCritical(lcAuth,
                   "session revoked server-side (SDK cleanup on refresh) — signing out so the user can re-login");
        co_await signOut();
        break;
    }
}
