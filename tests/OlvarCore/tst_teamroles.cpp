/*
 * Covers the team roles and the two sets of rules built on them. The enum is checked first: its
 * order, ranks, labels and strict raw values, then the lenient way it is read from JSON.
 * AppAccessRules takes the role as plain text with a map of levels per app, so its table is
 * largely about letter case, padding and unknown names. TeamRules works on the enum and decides
 * who may manage whom.
 */
#include "OlvarCore/Model/TeamRole.h"
#include "OlvarCore/Rules/AppAccessRules.h"
#include "OlvarCore/Rules/TeamRules.h"

#include <QTest>

class TestTeamRoles : public QObject
{
    Q_OBJECT

private slots:
    void table()
    {
        // The roles run from highest to lowest, and the two lists below share their index. A
        // mismatch returns here, before the loop indexes the roles by the number of ranks.
        QCOMPARE(
            allCases<TeamRole>(),
            (QList<TeamRole>{TeamRole::Owner, TeamRole::Admin, TeamRole::Manager, TeamRole::Editor, TeamRole::Viewer}));
        const QList<qint64> ranks{5, 4, 3, 2, 1};
        const QStringList labels{"Owner", "Admin", "Manager", "Editor", "Viewer"};
        for (qsizetype i = 0; i < ranks.size(); ++i) {
            QCOMPARE(rank(allCases<TeamRole>()[i]), ranks[i]);
            QCOMPARE(label(allCases<TeamRole>()[i]), labels[i]);
        }
        QCOMPARE(blurb(TeamRole::Admin), QStringLiteral("Invite teammates, manage boards & content"));
        // Owner is a valid role but cannot be assigned.
        QCOMPARE(assignableTeamRoles(),
                 (QList<TeamRole>{TeamRole::Admin, TeamRole::Manager, TeamRole::Editor, TeamRole::Viewer}));
    }

    void rawValueIsExact()
    {
        // fromRaw wants the exact lower-case text and gives nullopt otherwise. Accepting other
        // spellings is left to Json::decode, which the next table tests.
        QCOMPARE(fromRaw<TeamRole>(u"admin"), std::optional(TeamRole::Admin));
        QCOMPARE(fromRaw<TeamRole>(u"Admin"), std::nullopt);
        QCOMPARE(Json::encode(TeamRole::Manager), QByteArray("\"manager\""));
    }

    void wireDecodingIsLenient_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<TeamRole>("role");
        QTest::newRow("exact") << QByteArray(R"("owner")") << TeamRole::Owner;
        QTest::newRow("capital initial") << QByteArray(R"("Editor")") << TeamRole::Editor;
        QTest::newRow("capitals") << QByteArray(R"("MANAGER")") << TeamRole::Manager;
        // Case is ignored, but the text is not trimmed. Input that is not recognised, including a
        // number, null or an object, becomes Viewer, the role of lowest rank, instead of raising
        // an error.
        QTest::newRow("trailing space") << QByteArray(R"("owner ")") << TeamRole::Viewer;
        QTest::newRow("unknown name") << QByteArray(R"("superuser")") << TeamRole::Viewer;
        QTest::newRow("empty") << QByteArray(R"("")") << TeamRole::Viewer;
        QTest::newRow("number") << QByteArray("1") << TeamRole::Viewer;
        QTest::newRow("null") << QByteArray("null") << TeamRole::Viewer;
        QTest::newRow("object") << QByteArray(R"({"role":"admin"})") << TeamRole::Viewer;
    }
    void wireDecodingIsLenient()
    {
        QFETCH(QByteArray, json);
        QFETCH(TeamRole, role);
        QCOMPARE(Json::decode<TeamRole>(json), role);
    }

    void accessRules_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("role");
        QTest::addColumn<AppAccessMap>("access");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("canDelete");
        // The map is not optional in these rules, so "no map" in a row name means an empty one,
        // which leaves a manager without rights. WorkspaceSummary lets a manager edit when its map
        // is absent.
        const AppAccessMap none;
        const AppAccessMap edit{{"planner", "edit"}};
        const QString planner = QStringLiteral("planner");
        QTest::newRow("Admin, no map") << planner << "Admin" << none << true << true;
        // An owner's rights come from the role, so a "view" entry does not reduce them.
        QTest::newRow("owner, view") << planner << "owner" << AppAccessMap{{"planner", "view"}} << true << true;
        QTest::newRow("editor, edit") << planner << "editor" << edit << true << false;
        QTest::newRow("MANAGER, edit") << planner << "MANAGER" << edit << true << true;
        QTest::newRow("manager, view") << planner << "manager" << AppAccessMap{{"planner", "view"}} << false << false;
        QTest::newRow("manager, no map") << planner << "manager" << none << false << false;
        QTest::newRow("manager, other app")
            << planner << "manager" << AppAccessMap{{"notes", "edit"}} << false << false;
        QTest::newRow("viewer, edit") << planner << "viewer" << edit << false << false;
        // Levels are compared exactly, unlike roles: neither "Edit" nor " edit" counts as "edit".
        QTest::newRow("level Edit") << planner << "editor" << AppAccessMap{{"planner", "Edit"}} << false << false;
        QTest::newRow("level padded") << planner << "editor" << AppAccessMap{{"planner", " edit"}} << false << false;
        // With an "edit" entry, an unknown or even an empty role may edit, though viewer in the
        // row above may not. Deleting stays refused to all three.
        QTest::newRow("unknown role, edit") << planner << "guest" << edit << true << false;
        QTest::newRow("unknown role, no map") << planner << "guest" << none << false << false;
        QTest::newRow("empty role, edit") << planner << "" << edit << true << false;
        QTest::newRow("app key case counts") << "Planner"
                                             << "editor" << edit << false << false;
        // Roles ignore case but keep their padding, so " admin" is just another unknown name and
        // needs an entry in the map.
        QTest::newRow("padded admin is not admin") << planner << " admin" << none << false << false;
    }
    void accessRules()
    {
        QFETCH(QString, app);
        QFETCH(QString, role);
        QFETCH(AppAccessMap, access);
        QFETCH(bool, canEdit);
        QFETCH(bool, canDelete);
        QCOMPARE(AppAccessRules::canEdit(app, role, access), canEdit);
        QCOMPARE(AppAccessRules::canDelete(app, role, access), canDelete);
    }

    // Columns: the signed-in user's role, then whether they manage an owner, an admin, a manager,
    // an editor or viewer, and their own entry.
    void teamManagement_data()
    {
        QTest::addColumn<std::optional<TeamRole>>("current");
        QTest::addColumn<bool>("team");
        QTest::addColumn<QList<bool>>("manages");
        // Owners and admins manage those ranked below them, not their equals: an owner (5) manages
        // an admin (4) but no other owner, and an admin manages no other admin.
        QTest::newRow("owner") << std::optional(TeamRole::Owner) << true << QList{false, true, true, true, false};
        QTest::newRow("admin") << std::optional(TeamRole::Admin) << true << QList{false, false, true, true, false};
        // A manager ranks above an editor, 3 against 2, yet manages nobody, because canManageTeam
        // already says no.
        QTest::newRow("manager") << std::optional(TeamRole::Manager) << false
                                 << QList{false, false, false, false, false};
        QTest::newRow("viewer") << std::optional(TeamRole::Viewer) << false << QList{false, false, false, false, false};
        QTest::newRow("not a member") << std::optional<TeamRole>() << false << QList{false, false, false, false, false};
    }
    void teamManagement()
    {
        QFETCH(std::optional<TeamRole>, current);
        QFETCH(bool, team);
        QFETCH(QList<bool>, manages);
        const QString me = QStringLiteral("me");
        QCOMPARE(TeamRules::canManageTeam(current), team);
        QCOMPARE(TeamRules::canManage(current, me, QStringLiteral("o"), TeamRole::Owner), manages.at(0));
        QCOMPARE(TeamRules::canManage(current, me, QStringLiteral("a"), TeamRole::Admin), manages.at(1));
        QCOMPARE(TeamRules::canManage(current, me, QStringLiteral("m"), TeamRole::Manager), manages.at(2));
        QCOMPARE(TeamRules::canManage(current, me, QStringLiteral("e"), TeamRole::Editor), manages.at(3));
        // Passing the same id twice makes this the user's own entry, which nobody manages.
        // value_or is needed because current is empty in the "not a member" row.
        QCOMPARE(TeamRules::canManage(current, me, me, current.value_or(TeamRole::Viewer)), manages.at(4));
    }
};

QTEST_GUILESS_MAIN(TestTeamRoles)
#include "tst_teamroles.moc"
