// The team store over the local backend's web API, across the role matrix: who may change roles,
// remove members, invite and revoke, and the sentence each refusal shows.

#include "SignedInBackend.h"

#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Team/TeamStore.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using BackendFixture::sql;

namespace {

// Listed by rank, the order in which a loaded store is expected to show its members. The names
// double as keys into the team and as the people's full names; "admin2" is a second person with
// the admin role.
const QStringList roles{"owner", "admin", "admin2", "manager", "editor", "viewer"};

// One person per role (two admins), all of them signed in once for the whole suite.
struct Team
{
    QHash<QString, std::shared_ptr<SignedInBackend>> people;

    // The role must be one of those in roles: an unknown key gives a null pointer, which is
    // dereferenced here.
    SignedInBackend &operator[](const QString &role) { return *people.value(role); }

    Team()
    {
        for (const QString &role : roles)
            people.insert(role, std::make_shared<SignedInBackend>(QStringLiteral("team-") + role));
        // Each person's full name becomes their role key, so the tests can compare display names
        // and inviter names with plain role strings.
        for (const QString &role : roles)
            sql("UPDATE public.profiles SET full_name = $2 WHERE id = $1",
                {people.value(role)->user.id.toUtf8(), role.toUtf8()});
    }

    // A new workspace in which everybody holds their role, active for all of them.
    QString freshWorkspace()
    {
        // One person owns at most twenty workspaces, and each case needs only the one it makes.
        sql("DELETE FROM public.organizations WHERE owner_id = $1", {people.value("owner")->user.id.toUtf8()});
        // The loop below adds no membership for the owner, yet roleChanges reads one, so the tests
        // count on this insert to create the owner's row as well.
        const QString org = sql("INSERT INTO public.organizations (name, owner_id) VALUES ('Crew', $1) RETURNING id",
                                {people.value("owner")->user.id.toUtf8()})
                                .first()
                                .first();
        for (const QString &role : roles) {
            // The comparison counts as 0 or 1 and cuts off a trailing 2: "admin2" keeps 6 - 1 = 5
            // characters and is stored as "admin", while "editor" keeps all 6.
            if (role != QLatin1String("owner"))
                sql("INSERT INTO public.organization_members (organization_id, user_id, role) VALUES ($1, $2, $3)",
                    {org.toUtf8(), people.value(role)->user.id.toUtf8(), role.left(role.size() - role.endsWith('2')).toUtf8()});
            sql("UPDATE public.profiles SET active_organization_id = $1 WHERE id = $2",
                {org.toUtf8(), people.value(role)->user.id.toUtf8()});
        }
        // The ID is good until the next call, which deletes the owner's earlier workspaces. A case
        // must not keep one for a later case.
        return org;
    }

    // Makes a new store each time over the same signed-in connection. Two calls for one person and
    // workspace therefore give separate stores that have only the disk cache in common.
    std::unique_ptr<TeamStore> storeOf(const QString &role, const QString &org)
    {
        return std::make_unique<TeamStore>(people.value(role)->online, people.value(role)->user.id, org);
    }

    // Finds a person by user ID in the store's current list, or gives null when they are not in
    // it, which the removal test takes as proof that the row has gone. The pointer refers into the
    // list, so copy the member before a write that may change it.
    const TeamMember *memberOf(const TeamStore &store, const QString &role)
    {
        for (const TeamMember &member : store.members()) {
            if (member.userId == people.value(role)->user.id)
                return &member;
        }
        return nullptr;
    }
};

// Created in initTestCase and not as a static object, since the sign-ins need the application
// object that the test's main function makes first.
Team *team = nullptr;

// Keeps the list's order, so comparing the result checks the ranking as well as who is present.
QStringList namesOf(const QList<TeamMember> &members)
{
    QStringList names;
    for (const TeamMember &member : members)
        names.append(member.displayName());
    return names;
}

} // namespace

class TeamStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Must come before the next line: test mode redirects the standard paths, and without it
        // the recursive delete would hit the real application data.
        QStandardPaths::setTestModeEnabled(true);
        // Cached lists from an earlier run would otherwise appear in stores that have not loaded
        // yet.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        team = new Team;
    }

    void cleanupTestCase() { delete team; }

    void loadListsByRankAndCaches()
    {
        const QString org = team->freshWorkspace();
        auto store = team->storeOf("editor", org);
        QVERIFY(!store->didLoadOnce());
        await(store->load());
        QVERIFY(store->didLoadOnce());
        QCOMPARE(store->lastError(), std::nullopt);
        QCOMPARE(namesOf(store->members()), (QStringList{"owner", "admin", "admin2", "manager", "editor", "viewer"}));
        QCOMPARE(store->currentRole(), TeamRole::Editor);
        QVERIFY(!store->canManageTeam());
        QVERIFY(store->pendingInvites().isEmpty());
        QCOMPARE(store->membersCacheKey(), QStringLiteral("team_members_%1_%2").arg((*team)["editor"].user.id, org));

        // A store made again shows the cached lists before any request.
        JSONDiskCache::waitForPendingWrites();
        // Nothing is awaited after this, so the members must come from the cache while the store
        // is being constructed. The wait above matters because the cache file is written in the
        // background.
        auto again = team->storeOf("editor", org);
        QCOMPARE(again->members(), store->members());
        // Without a workspace the cache key has only the user's ID in it, so the lists cached for
        // the workspace above must not show up here.
        auto elsewhere = std::make_unique<TeamStore>((*team)["editor"].online, (*team)["editor"].user.id, std::nullopt);
        QVERIFY(elsewhere->members().isEmpty());
        QCOMPARE(elsewhere->invitesCacheKey(), QStringLiteral("team_invites_") + (*team)["editor"].user.id);
    }

    // Each row names who acts, on whom, the role asked for and the exact sentence shown on
    // refusal. The rows also fix which rule wins when several apply.
    void roleChanges_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("newRole");
        QTest::addColumn<QString>("refusal"); // empty: allowed

        QTest::newRow("owner promotes an editor") << "owner" << "editor" << "manager" << "";
        QTest::newRow("owner demotes an admin") << "owner" << "admin" << "viewer" << "";
        QTest::newRow("owner cannot give ownership") << "owner" << "admin" << "owner"
                                                     << "Ownership can't be given by changing a role.";
        // The owner acting on themselves gets the sentence about the owner's role, not the one
        // about changing one's own role that an admin gets below.
        QTest::newRow("owner's own role") << "owner" << "owner" << "admin" << "The owner's role can't be changed.";
        QTest::newRow("admin demotes an editor") << "admin" << "editor" << "viewer" << "";
        QTest::newRow("admin and another admin") << "admin" << "admin2" << "viewer"
                                                 << "Admins can change the roles of managers, editors and viewers only.";
        QTest::newRow("admin and the owner") << "admin" << "owner" << "viewer" << "The owner's role can't be changed.";
        QTest::newRow("admin's own role") << "admin" << "admin" << "viewer" << "You can't change your own role.";
        QTest::newRow("manager") << "manager" << "viewer" << "editor" << "Only owners and admins can change roles.";
        QTest::newRow("editor") << "editor" << "viewer" << "editor" << "Only owners and admins can change roles.";
        QTest::newRow("viewer") << "viewer" << "editor" << "viewer" << "Only owners and admins can change roles.";
    }

    void roleChanges()
    {
        QFETCH(QString, actor);
        QFETCH(QString, target);
        QFETCH(QString, newRole);
        QFETCH(QString, refusal);
        const QString org = team->freshWorkspace();
        auto store = team->storeOf(actor, org);
        await(store->load());
        // Copied, not referenced, because the update may change the store's list and the old role
        // is still needed to check a refusal.
        const TeamMember member = *team->memberOf(*store, target);
        const bool changed = await(store->updateRole(member, fromRaw<TeamRole>(newRole).value())).isDone();
        QCOMPARE(changed, refusal.isEmpty());
        QCOMPARE(store->lastError().value_or(QString()), refusal);
        // Reads the role from the database, so the check does not rest on what the store believes.
        const QString stored = sql("SELECT role FROM public.organization_members WHERE organization_id = $1 "
                                   "AND user_id = $2",
                                   {org.toUtf8(), member.userId.toUtf8()})
                                   .first()
                                   .first();
        // When "owner" makes "editor" a "manager", the row must say "manager". When "admin" is
        // refused on "admin2", it must still say "admin", the member's loaded role.
        QCOMPARE(stored, refusal.isEmpty() ? newRole : toRaw(member.role));
        // The store's own list must show the new role without another load.
        if (changed)
            QCOMPARE(team->memberOf(*store, target)->role, fromRaw<TeamRole>(newRole).value());
    }

    void removals_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("owner removes an admin") << "owner" << "admin" << "";
        QTest::newRow("admin removes a manager") << "admin" << "manager" << "";
        QTest::newRow("admin removes a viewer") << "admin" << "viewer" << "";
        QTest::newRow("admin and another admin") << "admin" << "admin2" << "Admins can remove only managers, editors and viewers.";
        QTest::newRow("admin and the owner") << "admin" << "owner" << "The owner can't be removed.";
        // Here the rule about oneself wins over the one about the owner, the other way round from
        // role changes.
        QTest::newRow("owner themselves") << "owner" << "owner" << "You can't remove yourself.";
        QTest::newRow("admin themselves") << "admin" << "admin" << "You can't remove yourself.";
        QTest::newRow("manager") << "manager" << "viewer" << "Only owners and admins can remove members.";
        QTest::newRow("editor") << "editor" << "viewer" << "Only owners and admins can remove members.";
        QTest::newRow("viewer") << "viewer" << "editor" << "Only owners and admins can remove members.";
    }

    void removals()
    {
        QFETCH(QString, actor);
        QFETCH(QString, target);
        QFETCH(QString, refusal);
        const QString org = team->freshWorkspace();
        auto store = team->storeOf(actor, org);
        await(store->load());
        const TeamMember member = *team->memberOf(*store, target);
        // Asked before the removal, while the member is still listed. The store's own answer has
        // to agree with the outcome of the request in every row.
        QCOMPARE(store->canManage(member), refusal.isEmpty());
        QCOMPARE(await(store->removeMember(member)).isDone(), refusal.isEmpty());
        QCOMPARE(store->lastError().value_or(QString()), refusal);
        // Compares two truths: the member is missing from the list exactly when no refusal is
        // expected. After a refusal the row has to be there again.
        QCOMPARE(team->memberOf(*store, target) == nullptr, refusal.isEmpty());
        // A count gives one row even when the membership has gone, so taking the first result
        // works in both outcomes.
        const QString left = sql("SELECT count(*) FROM public.organization_members WHERE organization_id = $1 "
                                 "AND user_id = $2",
                                 {org.toUtf8(), member.userId.toUtf8()})
                                 .first()
                                 .first();
        QCOMPARE(left, refusal.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
    }

    void invitations_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("owner") << "owner" << "";
        QTest::newRow("admin") << "admin" << "";
        QTest::newRow("manager") << "manager" << "Only owners and admins can invite people.";
        QTest::newRow("editor") << "editor" << "Only owners and admins can invite people.";
        QTest::newRow("viewer") << "viewer" << "Only owners and admins can invite people.";
    }

    void invitations()
    {
        QFETCH(QString, actor);
        QFETCH(QString, refusal);
        const QString org = team->freshWorkspace();
        // Not loaded on purpose: when didLoadOnce turns true further down, the invite itself must
        // have caused the load.
        auto store = team->storeOf(actor, org);
        const QString address = BackendFixture::uniqueEmail(QStringLiteral("guest"));
        // The address goes in upper case with spaces before it and a line break after it, and is
        // expected back trimmed and in lower case.
        const std::optional<InviteResult> result
            = await(store->invite(QStringLiteral("  ") + address.toUpper() + QStringLiteral("\n"), TeamRole::Editor));
        QCOMPARE(result.has_value(), refusal.isEmpty());
        QCOMPARE(store->lastError().value_or(QString()), refusal);
        if (!result)
            return;
        // The invite reloads the team: the invitation shows, lower-cased, and its mail was sent.
        QVERIFY(store->didLoadOnce());
        QCOMPARE(store->pendingInvites().size(), 1);
        const TeamInvite open = store->pendingInvites().first();
        QCOMPARE(open.email, address);
        QCOMPARE(open.role, TeamRole::Editor);
        // Holds because Team gave each person their role key as full name.
        QCOMPARE(open.inviterName, actor);
        QCOMPARE(result->emailSent, true);
        // A missing link becomes an empty string and fails here, so the loop below can dereference
        // the link.
        QVERIFY(result->inviteLink.value_or(QString()).startsWith(BackendFixture::info().url + QStringLiteral("/invite/")));
        // The directory can also hold mails from other rows, so the file names are not enough: one
        // mail must match both this address and this link.
        const QStringList mails = QDir(BackendFixture::info().mailDir).entryList({"*-invite-*.json"});
        bool mailed = false;
        for (const QString &name : mails) {
            QFile file(QDir(BackendFixture::info().mailDir).filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QJsonObject mail = QJsonDocument::fromJson(file.readAll()).object();
            mailed = mailed || (mail.value("to").toString() == address && mail.value("link") == *result->inviteLink);
        }
        QVERIFY(mailed);

        // Only owners and admins revoke.
        auto editor = team->storeOf("editor", org);
        // This store has not loaded anything, so the refusal does not depend on the invitation
        // being in its list.
        QVERIFY(!await(editor->revokeInvite(open)));
        QCOMPARE(editor->lastError(), QStringLiteral("Only owners and admins can revoke invitations."));
        QVERIFY(await(store->revokeInvite(open)));
        QVERIFY(store->pendingInvites().isEmpty());
        // The same invitation a second time: the first revoke closed it, so even someone with the
        // right to revoke is refused.
        QVERIFY(!await(store->revokeInvite(open)));
        QCOMPARE(store->lastError(), QStringLiteral("That invitation isn't open any more."));
    }

    // An invitation that runs out leaves the pending list when it does, without a reload; one
    // that has run out already is not shown from the cache either.
    void anExpiredInvitationLeavesTheList()
    {
        const QString org = team->freshWorkspace();
        auto store = team->storeOf("owner", org);
        QVERIFY(await(store->invite(BackendFixture::uniqueEmail(QStringLiteral("soon-gone")), TeamRole::Viewer)));
        QVERIFY(await(store->invite(BackendFixture::uniqueEmail(QStringLiteral("staying")), TeamRole::Viewer)));
        // Shortens the expiry in the database only. The store learns of it from the load that
        // follows, which has to finish within the three seconds for both invitations to be
        // counted.
        sql("UPDATE public.organization_invites SET expires_at = now() + interval '3 seconds' "
            "WHERE organization_id = $1 AND email LIKE 'soon-gone%'",
            {org.toUtf8()});
        await(store->load());
        QCOMPARE(store->pendingInvites().size(), 2);
        // Attached after the load, so it records later loads only. Its staying empty shows that
        // the invitation left the list without a new request.
        QSignalSpy loads(store.get(), &TeamStore::isLoadingChanged);
        QTRY_COMPARE_WITH_TIMEOUT(store->pendingInvites().size(), 1, 30000);
        QVERIFY(store->pendingInvites().first().email.startsWith(QStringLiteral("staying")));
        QVERIFY(loads.isEmpty());

        QList<TeamInvite> cached = store->pendingInvites();
        // Takes the invitation that is still open and gives the cached copy a date long past, so
        // expiry is the only reason to hide it.
        cached.first().expiresAt = QStringLiteral("2020-01-01T00:00:00.000Z");
        JSONDiskCache::save(cached, store->invitesCacheKey());
        // Saving happens in the background, so this polls until the file reads back as written. A
        // store made sooner could see the older cache and prove nothing.
        QTRY_VERIFY(JSONDiskCache::load<TeamInvite>(store->invitesCacheKey()).value_or(QList<TeamInvite>()) == cached);
        QVERIFY(team->storeOf("owner", org)->pendingInvites().isEmpty());
    }

    void badInvitations_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<TeamRole>("role");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("as owner") << "new@olvar.test" << TeamRole::Owner << "Nobody can be invited as the owner.";
        QTest::newRow("no address") << "   " << TeamRole::Viewer << "Enter a valid email address.";
        // The empty address stands for the viewer's own, which the test fills in. A truly blank
        // entry is the row above, made of spaces.
        QTest::newRow("a member already") << "" << TeamRole::Viewer << "That person is already a member of this workspace.";
    }

    void badInvitations()
    {
        QFETCH(QString, email);
        QFETCH(TeamRole, role);
        QFETCH(QString, refusal);
        const QString org = team->freshWorkspace();
        auto store = team->storeOf("owner", org);
        const QString address = email.isEmpty() ? (*team)["viewer"].user.email : email;
        QVERIFY(!await(store->invite(address, role)).has_value());
        QCOMPARE(store->lastError(), refusal);
        QVERIFY(!store->didLoadOnce()); // a refused invite does not reload
    }

    // A refusal stays shown through later successes until a load succeeds; a viewer sees no invitations.
    void errorsLastUntilALoad()
    {
        const QString org = team->freshWorkspace();
        auto owner = team->storeOf("owner", org);
        QVERIFY(await(owner->invite(BackendFixture::uniqueEmail("later"), TeamRole::Viewer)).has_value());
        auto admin = team->storeOf("admin", org);
        await(admin->load());
        QCOMPARE(admin->pendingInvites().size(), 1);
        // This refusal sets the error. The removal and the revoke that follow both succeed, and
        // neither may clear it.
        QVERIFY(!await(admin->updateRole(*team->memberOf(*admin, "admin2"), TeamRole::Viewer)));
        QVERIFY(await(admin->removeMember(*team->memberOf(*admin, "viewer"))));
        QVERIFY(await(admin->revokeInvite(admin->pendingInvites().first())));
        QCOMPARE(admin->lastError(), QStringLiteral("Admins can change the roles of managers, editors and viewers only."));
        await(admin->load());
        QCOMPARE(admin->lastError(), std::nullopt);

        auto viewerStore = team->storeOf("manager", org);
        await(viewerStore->load());
        QVERIFY(viewerStore->pendingInvites().isEmpty());
    }

    // A removal and a revoke show at once; a refusal puts back only its own row, where it was.
    void removalsShowAtOnceAndARefusalPutsBackOnlyItsOwn()
    {
        const QString org = team->freshWorkspace();
        auto owner = team->storeOf("owner", org);
        QVERIFY(await(owner->invite(BackendFixture::uniqueEmail("first"), TeamRole::Viewer)).has_value());
        QVERIFY(await(owner->invite(BackendFixture::uniqueEmail("second"), TeamRole::Editor)).has_value());
        auto admin = team->storeOf("admin", org);
        await(admin->load());
        // A copy in the original order, against which the shrinking and restored lists are
        // compared below.
        const QList<TeamInvite> invites = admin->pendingInvites();
        QCOMPARE(invites.size(), 2);

        // Neither task is awaited yet. QCoro tasks start running when called and go on to their
        // first suspension, so both rows must already be gone at the next comparison, before any
        // answer is handled.
        QCoro::Task<WriteOutcome> refusedRemoval = admin->removeMember(*team->memberOf(*admin, "admin2"));
        QCoro::Task<WriteOutcome> removal = admin->removeMember(*team->memberOf(*admin, "viewer"));
        QCOMPARE(namesOf(admin->members()), (QStringList{"owner", "admin", "manager", "editor"}));
        QCOMPARE(await(std::move(refusedRemoval)).refusal(),
                 QStringLiteral("Admins can remove only managers, editors and viewers."));
        QVERIFY(await(std::move(removal)));
        // "admin2" returns to its place between "admin" and "manager", not to the end, and
        // "viewer" stays away although both removals were under way together.
        QCOMPARE(namesOf(admin->members()), (QStringList{"owner", "admin", "admin2", "manager", "editor"}));

        // With two invitations, mid(1) is the second alone: the first must vanish before the
        // revoke has been answered.
        QCoro::Task<WriteOutcome> revoke = admin->revokeInvite(invites.first());
        QCOMPARE(admin->pendingInvites(), invites.mid(1));
        QVERIFY(await(std::move(revoke)));
        // Rights lowered meanwhile: the second revoke is refused, and only its invitation comes back.
        sql("UPDATE public.organization_members SET role = 'editor' WHERE organization_id = $1 AND user_id = $2",
            {org.toUtf8(), (*team)["admin"].user.id.toUtf8()});
        // The role changed in the database and the store was not reloaded, so it still hides the
        // invitation at first and restores it when the refusal arrives.
        QCoro::Task<WriteOutcome> refusedRevoke = admin->revokeInvite(invites.last());
        QVERIFY(admin->pendingInvites().isEmpty());
        QCOMPARE(await(std::move(refusedRevoke)).refusal(),
                 QStringLiteral("Only owners and admins can revoke invitations."));
        QCOMPARE(admin->pendingInvites(), invites.mid(1));
    }

    void endedSessionsAskToSignInAgain()
    {
        // Someone outside the shared team, because this case deletes their sessions, and the
        // team's sign-ins must last for the whole suite.
        SignedInBackend loner("team-loner");
        TeamStore store(loner.online, loner.user.id, std::nullopt);
        await(store.load()); // no workspace: an empty team
        QCOMPARE(store.lastError(), std::nullopt);
        QVERIFY(store.members().isEmpty());
        // The member is a real user, but the store has no workspace to remove them from, and that
        // is what the error reports.
        QVERIFY(!await(store.removeMember(TeamMember{"x", (*team)["viewer"].user.id, TeamRole::Viewer, {}, {}, {}})));
        QCOMPARE(store.lastError(), QStringLiteral("No workspace found."));

        // Ends the session on the server while the store keeps its token. The same load succeeded
        // before, so the load must ask the backend even when there is no workspace.
        sql("DELETE FROM auth.sessions WHERE user_id = $1", {loner.user.id.toUtf8()});
        await(store.load());
        QCOMPARE(store.lastError(), QStringLiteral("Your session has expired. Please sign out and sign in again."));
    }
};

QTEST_GUILESS_MAIN(TeamStoreTest)
#include "tst_teamstore.moc"
