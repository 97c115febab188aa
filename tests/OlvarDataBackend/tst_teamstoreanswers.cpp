// How the team store reads the web API's answers, whoever serves them: a stand-in web API on a
// loopback port answers fixed bodies while the session comes from the local backend.

#include "SignedInBackend.h"

#include "OlvarData/Team/TeamStore.h"
#include "tests/OlvarUI/LoopbackServer.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>

namespace {

// This path keys both the canned answer and the request count, so a test can tell whether the
// store fetched the member list.
const QString membersPath = QStringLiteral("/api/team/members");
// The rows arrive out of rank order and mix spellings: "user_id" beside "userId", "OWNER" beside
// lower-case roles. The two editors, r3 and r5, share a rank, and r4 is the row of the user the
// stores are built for.
const QByteArray membersBody = R"({"data":{"members":[
    {"id":"r1","user_id":"u-viewer","role":"viewer"},
    {"id":"r2","userId":"u-owner","role":"OWNER","joined_at":"2026-01-01T00:00:00Z"},
    {"id":"r3","user_id":"u-ed1","role":"editor","profile":{"full_name":"Ed One","avatar_url":null}},
    {"id":"r4","user_id":"me","role":"admin"},
    {"id":"r5","user_id":"u-ed2","role":"editor"}],
  "pending_invites":[{"id":"i1","email":"a@b.test","role":"viewer","inviter_name":"Olive"}]}})";

// The copied fixture config differs only in apiBaseURL, so team requests go to the loopback server
// while the session still comes from the signed-in storage. Callers declare the backend and the
// server before the store, so both are destroyed after it.
std::shared_ptr<OlvarSupabase> withWebApi(const SignedInBackend &signedIn, const LoopbackServer &api)
{
    SupabaseConfig config = SignedInBackend::fixtureConfig();
    config.apiBaseURL = QUrl(api.url(QString()));
    return std::make_shared<OlvarSupabase>(config, signedIn.storage);
}

// The ids keep the list's order, so one comparison checks both who is listed and how they are
// ranked.
QStringList userIds(const QList<TeamMember> &members)
{
    QStringList ids;
    for (const TeamMember &member : members)
        ids.append(member.userId);
    return ids;
}

} // namespace

class TeamStoreAnswersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode has to be switched on first: the next line deletes the whole application data
        // directory, and without test mode that would be the user's real one.
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void keysInEitherCaseAndRankOrder()
    {
        SignedInBackend signedIn("team-answers");
        LoopbackServer api;
        api.answer(membersPath, {200, membersBody, "application/json"});
        TeamStore store(withWebApi(signedIn, api), "me", std::nullopt);
        await(store.load());
        QCOMPARE(store.lastError(), std::nullopt);
        // The body lists viewer, owner, editor, admin, editor; the store gives owner, admin,
        // editors, viewer. The editors share a rank and stand as they did in the body, r3 before
        // r5.
        QCOMPARE(userIds(store.members()), (QStringList{"u-owner", "me", "u-ed1", "u-ed2", "u-viewer"}));
        QCOMPARE(store.members().at(2).profile->fullName, QStringLiteral("Ed One"));
        QCOMPARE(store.members().first().joinedAt, QStringLiteral("2026-01-01T00:00:00Z"));
        QCOMPARE(store.pendingInvites().first().inviterName, QStringLiteral("Olive"));
        // The role comes from row r4, whose user id equals the "me" the store was built with.
        QCOMPARE(store.currentRole(), TeamRole::Admin);
        QVERIFY(store.canManageTeam());
        QVERIFY(!store.canManage(store.members().at(0))); // the owner
        QVERIFY(!store.canManage(store.members().at(1))); // oneself
        QVERIFY(store.canManage(store.members().at(2)));
    }

    // Each row replaces a good answer with a bad one and names the exact error text expected. A
    // string under "error" is shown as it is, a body without one falls back to the status number,
    // and 401 has its own sentence whatever the body says.
    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("error text") << 403 << QByteArray(R"({"error":"Only admins may look."})") << "Only admins may look.";
        // Empty text from the server still counts as an error: lastError holds an empty string,
        // not nullopt.
        QTest::newRow("empty error text") << 400 << QByteArray(R"({"error":""})") << "";
        QTest::newRow("html") << 500 << QByteArray("<html>oops</html>") << "Couldn't complete that (status 500).";
        QTest::newRow("error not a text") << 409 << QByteArray(R"({"error":{"code":1}})")
                                          << "Couldn't complete that (status 409).";
        QTest::newRow("expired") << 401 << QByteArray(R"({"error":"jwt expired"})")
                                 << "Your session has expired. Please sign out and sign in again.";
        // Status 200 is not enough: without pending_invites the answer cannot be read, and the
        // load fails like a lost connection.
        QTest::newRow("no invitations list") << 200 << QByteArray(R"({"data":{"members":[]}})")
                                             << "Something went wrong. Please check your connection and try again.";
    }

    // A failed load keeps the lists it had and still counts as loaded once.
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, sentence);
        SignedInBackend signedIn("team-refusals");
        LoopbackServer api;
        api.answer(membersPath, {200, membersBody, "application/json"});
        TeamStore store(withWebApi(signedIn, api), "me", QStringLiteral("w1"));
        await(store.load());
        const QList<TeamMember> before = store.members();
        // The first load filled the store with five members, so a failed load that cleared or half
        // replaced the list would differ from the copy taken before.
        api.answer(membersPath, {status, body, "application/json"});
        await(store.load());
        QCOMPARE(store.lastError(), std::optional<QString>(sentence));
        QCOMPARE(store.members(), before);
        QVERIFY(store.didLoadOnce());
        QVERIFY(!store.isLoading());
    }

    void inviteAnswerThatDoesNotReadIsAFailure()
    {
        SignedInBackend signedIn("team-invite-answer");
        LoopbackServer api;
        api.answer(membersPath, {200, membersBody, "application/json"});
        api.answer(QStringLiteral("/api/team/invite"), {200, R"({"nothing":true})", "application/json"});
        TeamStore store(withWebApi(signedIn, api), "me", std::nullopt);
        // The status is 200 but the body has no invite in it, so the result is nullopt and
        // lastError is set. No reload follows, hence the count of 0 for the member list below.
        QCOMPARE(await(store.invite(QStringLiteral("x@y.test"), TeamRole::Viewer)), std::nullopt);
        QCOMPARE(store.lastError(), QStringLiteral("Something went wrong. Please check your connection and try again."));
        QCOMPARE(api.requests(membersPath), 0);

        api.answer(QStringLiteral("/api/team/invite"),
                   {200, R"({"data":{"invite_link":"https://x/invite/1","email_sent":false,"emailError":"bounced"}})",
                    "application/json"});
        const std::optional<InviteResult> result = await(store.invite(QStringLiteral("x@y.test"), TeamRole::Viewer));
        QCOMPARE(result, (InviteResult{QString("https://x/invite/1"), false, QString("bounced")}));
        // A readable invite answer makes the store fetch the member list once by itself, and the
        // error left by the first attempt is cleared.
        QCOMPARE(api.requests(membersPath), 1);
        QCOMPARE(store.lastError(), std::nullopt);
    }

    // A member's id becomes part of the address: anything but a user id is refused unsent.
    void onlyUserIdsReachAMembersAddress()
    {
        SignedInBackend signedIn("team-segment");
        LoopbackServer api;
        TeamStore store(withWebApi(signedIn, api), "me", std::nullopt);
        // Put into the address unchecked, the slash and question mark would change which path is
        // asked for. The count below uses the percent-encoded form, so it shows that the id was
        // not sent escaped either.
        QVERIFY(!await(store.removeMember(TeamMember{"r1", "a/b?c", TeamRole::Viewer, {}, {}, {}})));
        QVERIFY(!await(store.updateRole(TeamMember{"r1", "../admin", TeamRole::Viewer, {}, {}, {}}, TeamRole::Admin)));
        QCOMPARE(store.lastError(), QStringLiteral("That member can't be changed."));
        QCOMPARE(api.requests(QStringLiteral("/api/team/members/a%2Fb%3Fc")), 0);
        const QString id = QStringLiteral("6f1c2a3b-0d4e-4f5a-8b6c-7d8e9f0a1b2c");
        // No answer is set for this address, so the outcome is not checked; what matters is that
        // an id in UUID form does lead to one request.
        await(store.removeMember(TeamMember{"r1", id, TeamRole::Viewer, {}, {}, {}}));
        QCOMPARE(api.requests(QStringLiteral("/api/team/members/") + id), 1);
    }
};

QTEST_GUILESS_MAIN(TeamStoreAnswersTest)
#include "tst_teamstoreanswers.moc"
