/*
 * Checks what a session does with workspaces: switching between them, refreshing, deriving rights
 * from the membership, and falling back to the personal space once the membership is gone. The
 * tests arrange workspaces and roles straight in the fixture's database, act through the session
 * or the web API, then compare the session, its stores, the server's profile row and the local
 * settings. The chosen workspace is held in all of these, so a switch has to move them together.
 * Signing in returns before the workspaces are loaded, which is why many checks wait.
 */
#include "AuthSessionHarness.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardSections/CardSectionsStore.h"
#include "OlvarData/CardVoiceNotes/CardVoiceNotesStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarData/Team/TeamStore.h"
#include "OlvarData/Todos/TodosStore.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace AuthSessionHarness;

namespace {

// A workspace owned by the user, created at the given time; its owner becomes a member.
QString createWorkspace(const QString &ownerID, const QString &name, const QString &createdAt)
{
    // The caller sets the creation time because the session picks the oldest workspace when no
    // choice was made. Parameters go over as text and are cast in the statement; RETURNING gives
    // one row with one column, the new id.
    return BackendFixture::sql("INSERT INTO public.organizations (name, owner_id, created_at) "
                               "VALUES ($1, $2::uuid, $3::timestamptz) RETURNING id",
                               {name.toUtf8(), ownerID.toUtf8(), createdAt.toUtf8()})
        .first()
        .first();
}

QString serverActiveWorkspace(const QString &userID)
{
    // A profile without a choice holds NULL, which coalesce turns into an empty text, so callers
    // can compare with QString(). The user needs a profile row, or first() has nothing to return.
    return BackendFixture::sql(
               "SELECT coalesce(active_organization_id::text, '') FROM public.profiles WHERE id = $1::uuid",
               {userID.toUtf8()})
        .first()
        .first();
}

// A web API host that accepts connections and answers with something that is not HTTP.
class NonHttpServer : public QTcpServer
{
public:
    NonHttpServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    // The reply lacks an HTTP status line, so the client gets a connection and
                    // bytes but no response it can read. disconnectFromHost() sends what is still
                    // buffered before it closes.
                    socket->write("SSH-2.0-not-a-web-server\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free one; url() reads it back, so it is valid only after
        // this call.
        listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }
};

} // namespace

class TestAuthSessionWorkspaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateProcess(); }
    void switchRebuildsTheWorkspaceStores();
    void refusedSwitchChangesNothing();
    void switchAnsweredDuringSignOutBuildsNoStores();
    void answersThatAreNotHttpSayTheServerDidNotRespond();
    void fullRefreshIsSingleFlight();
    void accessFollowsTheMembership_data();
    void accessFollowsTheMembership();
    void aWorkspaceTheUserLeftIsLeftHere_data();
    void aWorkspaceTheUserLeftIsLeftHere();
    void aRoleChangeShowsAndARefusalSaysWhy();
};

void TestAuthSessionWorkspaces::switchRebuildsTheWorkspaceStores()
{
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("switch"), password);
    const QString older = createWorkspace(user.id, QStringLiteral("Studio"), QStringLiteral("2024-01-01T00:00:00Z"));
    const QString newer = createWorkspace(user.id, QStringLiteral("Agency"), QStringLiteral("2025-01-01T00:00:00Z"));

    Session s;
    await(s->signIn(user.email, password, std::nullopt));
    // A member of workspaces with no choice made yet lands in the oldest one.
    QTRY_COMPARE(s->organizationID(), std::optional<QString>(older));
    QCOMPARE(s->workspaces().size(), 2);
    QTRY_COMPARE(s->boardsStore()->organizationID(), std::optional<QString>(older));

    // The five stores a switch replaces are held in QPointers: once the old one is deleted its
    // pointer reads null, while a raw one could equal a new store placed at the same address.
    // Notes and card sections survive the switch, so plain pointers do for them.
    QPointer<TodosStore> todos = s->todosStore();
    QPointer<BoardsStore> boards = s->boardsStore();
    QPointer<IdeasStore> ideas = s->ideasStore();
    QPointer<TeamStore> team = s->teamStore();
    QPointer<CardVoiceNotesStore> voice = s->cardVoiceNotesStore();
    NotesStore *notes = s->notesStore();
    CardSectionsStore *sections = s->cardSections();
    const qint64 epoch = s->workspaceEpoch();

    await(s->switchWorkspace(newer));
    QCOMPARE(s->organizationID(), std::optional<QString>(newer));
    QCOMPARE(s->workspaceSwitchError(), std::nullopt);
    QVERIFY(!s->isSwitchingWorkspace());
    // One switch raises the epoch by one, say from 3 to 4; the repeated switch further down must
    // leave it at 4.
    QCOMPARE(s->workspaceEpoch(), epoch + 1);
    QVERIFY(s->todosStore() != todos && s->boardsStore() != boards && s->ideasStore() != ideas && s->teamStore() != team
            && s->cardVoiceNotesStore() != voice);
    QCOMPARE(s->boardsStore()->organizationID(), std::optional<QString>(newer));
    QCOMPARE(s->notesStore(), notes);
    QCOMPARE(s->cardSections(), sections);
    // The choice is kept twice, in the profile row on the server and in the local settings under a
    // key of its own per user.
    QCOMPARE(serverActiveWorkspace(user.id), newer);
    QCOMPARE(QSettings().value(QStringLiteral("olvar.activeOrg.") + user.id).toString(), newer);
    QTRY_VERIFY(s->boardsStore()->realtimeStarted());

    // Switching to the active workspace asks nothing.
    await(s->switchWorkspace(newer));
    QCOMPARE(s->workspaceEpoch(), epoch + 1);
}

void TestAuthSessionWorkspaces::refusedSwitchChangesNothing()
{
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("refusedswitch"), password);
    const BackendFixture::User stranger = BackendFixture::signedInUser(QStringLiteral("stranger"), password);
    const QString foreign
        = createWorkspace(stranger.id, QStringLiteral("Not yours"), QStringLiteral("2024-01-01T00:00:00Z"));

    Session s;
    await(s->signIn(user.email, password, std::nullopt));
    TodosStore *todos = s->todosStore();
    await(s->switchWorkspace(foreign));
    QCOMPARE(s->workspaceSwitchError(),
             std::optional<QString>(QStringLiteral("You are not a member of this workspace.")));
    // Nothing of the attempt may remain: the session stays in the personal space, with the same
    // store object and no choice on the server.
    QCOMPARE(s->organizationID(), std::nullopt);
    QCOMPARE(s->todosStore(), todos);
    QVERIFY(!s->isSwitchingWorkspace());
    QCOMPARE(serverActiveWorkspace(user.id), QString());

    // Screens dismiss the message.
    QSignalSpy cleared(s.session.get(), &AuthSession::workspaceSwitchErrorChanged);
    s->setWorkspaceSwitchError(std::nullopt);
    s->setWorkspaceSwitchError(std::nullopt);
    QCOMPARE(cleared.count(), 1);
}

void TestAuthSessionWorkspaces::answersThatAreNotHttpSayTheServerDidNotRespond()
{
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("nothttp"), password);
    const BackendFixture::User stranger = BackendFixture::signedInUser(QStringLiteral("nothttp-owner"), password);
    const QString workspace
        = createWorkspace(stranger.id, QStringLiteral("Elsewhere"), QStringLiteral("2024-01-01T00:00:00Z"));
    NonHttpServer webApi;
    QVERIFY(webApi.isListening());
    // Only the web API address is replaced. Sign-in still goes to the fixture backend and works,
    // while the switch and the account deletion reach the server that does not speak HTTP.
    SupabaseConfig config = fixtureConfig();
    config.apiBaseURL = webApi.url();

    Session s(std::make_shared<InMemorySessionStorage>(), config);
    await(s->signIn(user.email, password, std::nullopt));
    await(s->switchWorkspace(workspace));
    // The user is no member of this workspace either, but that answer never arrives; the message
    // must speak of the missing response and not of the membership.
    QCOMPARE(s->workspaceSwitchError(), std::optional<QString>(QStringLiteral("No response from the server.")));
    QCOMPARE(s->organizationID(), std::nullopt);

    try {
        await(s->deleteAccount());
        QFAIL("the deletion cannot have succeeded");
    } catch (const AccountError &e) {
        QCOMPARE(e.message(), QStringLiteral("No response from the server."));
    }
    // A deletion without a readable answer must not sign the user out.
    QVERIFY(s->state().isSignedIn());
}

void TestAuthSessionWorkspaces::switchAnsweredDuringSignOutBuildsNoStores()
{
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("switchout"), password);
    const QString older = createWorkspace(user.id, QStringLiteral("Studio"), QStringLiteral("2024-01-01T00:00:00Z"));
    const QString newer = createWorkspace(user.id, QStringLiteral("Agency"), QStringLiteral("2025-01-01T00:00:00Z"));

    Session s;
    await(s->signIn(user.email, password, std::nullopt));
    QTRY_COMPARE(s->organizationID(), std::optional<QString>(older));

    bool switched = false;
    // A coroutine lambda uses the captures of its closure after each suspension, so the closure is
    // kept in a named variable that outlives the run.
    auto run = [&]() -> QCoro::Task<void> {
        co_await s->switchWorkspace(newer);
        switched = true;
    };
    QCoro::Task<void> switching = run();
    // The switch has run up to its first suspension and now waits. The sign-out below starts while
    // it is under way, so the answer meets a session that is being torn down or is already signed
    // out.
    QVERIFY(s->isSwitchingWorkspace());
    await(s->signOut());
    // Without this wait the checks below could run before the late answer was handled and would
    // prove nothing.
    QTRY_VERIFY(switched);

    // The user who left keeps no stores behind for whoever signs in next.
    QCOMPARE(s->state(), AuthSessionState::signedOut());
    QVERIFY(!s->todosStore() && !s->boardsStore() && !s->ideasStore() && !s->teamStore() && !s->cardVoiceNotesStore());
    QCOMPARE(s->organizationID(), std::nullopt);
}

void TestAuthSessionWorkspaces::fullRefreshIsSingleFlight()
{
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("refresh"), password);
    Session s;
    await(s->signIn(user.email, password, std::nullopt));
    QTRY_VERIFY(s->boardsStore()->realtimeStarted());

    QSignalSpy finished(s.session.get(), &AuthSession::lastRefreshAllAtChanged);
    QSignalSpy todosLoads(s->todosStore(), &TodosStore::lastLoadedAtChanged);
    QCoro::Task<void> first = s->refreshAll();
    QCoro::Task<void> second = s->refreshAll();
    QVERIFY(s->isRefreshingAll());
    await(std::move(second));
    QVERIFY(!s->isRefreshingAll());
    await(std::move(first));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(todosLoads.count(), 1);

    // A refresh that just finished is fresh enough; one of zero age is not.
    await(s->refreshAllIfStale(600));
    // The last refresh is only moments old, well under 600 seconds, so nothing runs and the count
    // stays at 1. With a limit of 0 any age is too old, and the count goes to 2.
    QCOMPARE(finished.count(), 1);
    await(s->refreshAllIfStale(0));
    QCOMPARE(finished.count(), 2);
}

void TestAuthSessionWorkspaces::accessFollowsTheMembership_data()
{
    // Role and access map decide together. An admin has both rights even with a map that says
    // view; a manager needs planner edit and then gets both; an editor with it may edit but not
    // delete; a viewer gets neither even with it.
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("appAccess");
    QTest::addColumn<bool>("canEdit");
    QTest::addColumn<bool>("canDelete");

    QTest::newRow("admin") << "admin"
                           << R"({"planner":"view"})" << true << true;
    QTest::newRow("manager who edits the planner") << "manager"
                                                   << R"({"planner":"edit"})" << true << true;
    QTest::newRow("manager who views the planner") << "manager"
                                                   << R"({"planner":"view"})" << false << false;
    QTest::newRow("editor") << "editor"
                            << R"({"planner":"edit"})" << true << false;
    QTest::newRow("editor of other apps only") << "editor"
                                               << R"({"crm":"edit"})" << false << false;
    // Valid JSON, so the cast to jsonb takes it, but a list instead of a map: it holds no planner
    // entry and so grants nothing.
    QTest::newRow("unreadable access map") << "editor"
                                           << "[1,2]" << false << false;
    QTest::newRow("viewer") << "viewer"
                            << R"({"planner":"edit"})" << false << false;
}

void TestAuthSessionWorkspaces::accessFollowsTheMembership()
{
    QFETCH(QString, role);
    QFETCH(QString, appAccess);
    QFETCH(bool, canEdit);
    QFETCH(bool, canDelete);
    const BackendFixture::User owner = BackendFixture::signedInUser(QStringLiteral("owner"), password);
    const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("member"), password);
    const QString workspace = createWorkspace(owner.id, QStringLiteral("Team"), QStringLiteral("2024-01-01T00:00:00Z"));
    BackendFixture::sql("INSERT INTO public.organization_members (organization_id, user_id, role, app_access) "
                        "VALUES ($1::uuid, $2::uuid, $3, $4::jsonb)",
                        {workspace.toUtf8(), user.id.toUtf8(), role.toUtf8(), appAccess.toUtf8()});
    // Chosen on another device.
    BackendFixture::sql("UPDATE public.profiles SET active_organization_id = $1::uuid WHERE id = $2::uuid",
                        {workspace.toUtf8(), user.id.toUtf8()});

    Session s;
    await(s->signIn(user.email, password, std::nullopt));
    // The personal space allows everything.
    QVERIFY(s->canEdit() && s->canDeleteInApp() && s->canManageTags());
    // Until the membership is loaded the session counts as personal, which is why the check above
    // comes right after the sign-in and the rights are compared only once the workspace is active.
    QTRY_COMPARE(s->organizationID(), std::optional<QString>(workspace));
    QCOMPARE(s->canEdit(), canEdit);
    QCOMPARE(s->canDeleteInApp(), canDelete);
    // Tag management follows the same rule as deleting in every row, so it has no column of its
    // own.
    QCOMPARE(s->canManageTags(), canDelete);
}

void TestAuthSessionWorkspaces::aWorkspaceTheUserLeftIsLeftHere_data()
{
    QTest::addColumn<QString>("noticedBy");
    // A write the server refuses for want of rights makes the app look again.
    QTest::newRow("a refused write") << "refusal";
    // The remembered workspace is checked against the memberships at the next sign-in.
    QTest::newRow("the next sign-in") << "sign-in";
    // Every full refresh reads the memberships first.
    QTest::newRow("a refresh") << "refresh";
}

// The owner removes a member through the web API while the member works in the workspace: the
// member's app falls back to the personal space, says so in one line, and works there again.
void TestAuthSessionWorkspaces::aWorkspaceTheUserLeftIsLeftHere()
{
    QFETCH(QString, noticedBy);
    const BackendFixture::User owner = BackendFixture::signedInUser(QStringLiteral("remover"), password);
    const BackendFixture::User member = BackendFixture::signedInUser(QStringLiteral("removed"), password);
    const QString name = QStringLiteral("Creator Studio & Co");
    const QString workspace = createWorkspace(owner.id, name, QStringLiteral("2024-01-01T00:00:00Z"));
    BackendFixture::sql("INSERT INTO public.organization_members (organization_id, user_id, role) "
                        "VALUES ($1::uuid, $2::uuid, 'editor')",
                        {workspace.toUtf8(), member.id.toUtf8()});
    // The DELETE request below names the member but no workspace, so the owner's active one is set
    // beforehand.
    BackendFixture::sql("UPDATE public.profiles SET active_organization_id = $1::uuid WHERE id = $2::uuid",
                        {workspace.toUtf8(), owner.id.toUtf8()});

    // Held by pointer because one row has to destroy the session and start another.
    auto s = std::make_unique<Session>();
    await((*s)->signIn(member.email, password, std::nullopt));
    QTRY_COMPARE((*s)->workspaces().size(), 1);
    await((*s)->switchWorkspace(workspace));
    QCOMPARE((*s)->organizationID(), std::optional<QString>(workspace));

    const BackendFixture::Reply removed
        = BackendFixture::request("DELETE", BackendFixture::info().url + QStringLiteral("/api/team/members/") + member.id,
                                  {}, {{"Authorization", "Bearer " + owner.accessToken}});
    QCOMPARE(removed.status, 200);

    if (noticedBy == QLatin1String("refusal")) {
        // The board is meant to be refused, and the last query checks that no row slipped into the
        // workspace.
        await((*s)->boardsStore()->createBoard(QStringLiteral("Still here?")));
    } else if (noticedBy == QLatin1String("sign-in")) {
        await((*s)->signOut());
        // The old session is destroyed before the new one is built; assigning directly would let
        // both exist for a moment.
        s.reset();
        s = std::make_unique<Session>();
        await((*s)->signIn(member.email, password, std::nullopt));
    } else {
        await((*s)->refreshAll());
    }
    QTRY_COMPARE((*s)->organizationID(), std::nullopt);
    // All three paths must lead to the same notice, with the ampersand of the name as typed.
    QCOMPARE((*s)->workspaceNotice(), std::optional<QString>(QStringLiteral("You were removed from Creator Studio & Co")));
    QVERIFY((*s)->workspaces().isEmpty());
    // Left in place, the key would still name the lost workspace at the next sign-in.
    QVERIFY(!QSettings().contains(QStringLiteral("olvar.activeOrg.") + member.id));
    QCOMPARE((*s)->boardsStore()->organizationID(), std::nullopt);

    // Work goes on in the personal space.
    await((*s)->boardsStore()->createBoard(QStringLiteral("Mine now")));
    QCOMPARE((*s)->boardsStore()->lastError(), std::nullopt);
    QCOMPARE(BackendFixture::sql("SELECT count(*) FROM public.planner_boards WHERE user_id = $1::uuid AND title = 'Mine now' "
                                 "AND organization_id IS NULL",
                                 {member.id.toUtf8()})
                 .value(0)
                 .value(0),
             QStringLiteral("1"));
    // Nothing was written into the workspace the member had left.
    QCOMPARE(BackendFixture::sql("SELECT count(*) FROM public.planner_boards WHERE user_id = $1::uuid AND organization_id = "
                                 "$2::uuid",
                                 {member.id.toUtf8(), workspace.toUtf8()})
                 .value(0)
                 .value(0),
             QStringLiteral("0"));
}

// The owner makes an editor a viewer: what the member's app offers follows, and a card the member
// still tries to add is refused with the reason.
void TestAuthSessionWorkspaces::aRoleChangeShowsAndARefusalSaysWhy()
{
    const BackendFixture::User owner = BackendFixture::signedInUser(QStringLiteral("demoter"), password);
    const BackendFixture::User member = BackendFixture::signedInUser(QStringLiteral("demoted"), password);
    const QString workspace = createWorkspace(owner.id, QStringLiteral("Crew"), QStringLiteral("2024-01-01T00:00:00Z"));
    // app_access is left to the column's default, which has to let a manager edit the planner: the
    // check after sign-in expects both rights.
    BackendFixture::sql("INSERT INTO public.organization_members (organization_id, user_id, role) "
                        "VALUES ($1::uuid, $2::uuid, 'manager')",
                        {workspace.toUtf8(), member.id.toUtf8()});
    BackendFixture::sql("UPDATE public.profiles SET active_organization_id = $1::uuid WHERE id IN ($2::uuid, $3::uuid)",
                        {workspace.toUtf8(), owner.id.toUtf8(), member.id.toUtf8()});
    // A board has to exist for the member to have an active one, which the card further down is
    // added to.
    BackendFixture::sql("INSERT INTO public.planner_boards (user_id, organization_id, title) VALUES ($1::uuid, $2::uuid, "
                        "'Crew board')",
                        {owner.id.toUtf8(), workspace.toUtf8()});

    Session s;
    await(s->signIn(member.email, password, std::nullopt));
    QTRY_COMPARE(s->organizationID(), std::optional<QString>(workspace));
    QVERIFY(s->canEdit() && s->canDeleteInApp());
    await(s->boardsStore()->listBoards());
    QTRY_VERIFY(s->boardsStore()->activeBoardID().has_value());

    const BackendFixture::Reply changed = BackendFixture::request(
        "PATCH", BackendFixture::info().url + QStringLiteral("/api/team/members/") + member.id, R"({"role":"viewer"})",
        {{"Authorization", "Bearer " + owner.accessToken}});
    QCOMPARE(changed.status, 200);

    // The refusal makes the app read the membership again before it says why: the workspace stays,
    // with the new role.
    await(s->boardsStore()->addCard(QStringLiteral("One more"), CardStatus::idea(), std::nullopt, CardPriority::Normal));
    // The role in the text comes from the membership read after the refusal; the one held before
    // would have named the earlier role.
    QCOMPARE(s->boardsStore()->lastError(),
             std::optional<QString>(QStringLiteral("You can't add cards in Crew: your role is Viewer.")));
    QCOMPARE(s->organizationID(), std::optional<QString>(workspace));
    QVERIFY(!s->canEdit() && !s->canDeleteInApp());
    // A lesser role is no removal, so there must be no notice and no fallback to the personal
    // space.
    QCOMPARE(s->workspaceNotice(), std::nullopt);

    // A new idea refused the same way speaks of the role, not of the connection.
    QVERIFY(!await(s->ideasStore()->create(QStringLiteral("An idea"), QString(), std::nullopt, {})).has_value());
    // create() reports the refusal by returning no value, and the reason is left in lastError().
    QCOMPARE(s->ideasStore()->lastError(),
             std::optional<QString>(QStringLiteral("Your role in this workspace doesn't let you add ideas.")));
}

QTEST_GUILESS_MAIN(TestAuthSessionWorkspaces)
#include "tst_authsessionworkspaces.moc"
