/*
 * Pins how team members, invites and workspace summaries are read from JSON and written back, and
 * what they work out from their fields. Decoding gives a record or throws Json::DecodeError with
 * the dotted path of the bad key. The later tables check display names, initials, app rights and
 * role labels on records that are decoded or constructed directly. Qt Test runs a slot once for
 * each row of the _data slot that shares its name, so a new case is usually just a new row.
 */
#include "OlvarCore/Json/OlvarJSON.h"
#include "OlvarCore/Model/TeamInvite.h"
#include "OlvarCore/Model/TeamMember.h"
#include "OlvarCore/Model/WorkspaceSummary.h"

#include <QJsonDocument>
#include <QTest>

namespace {
QJsonObject objectOf(const QByteArray &bytes)
{
    // Malformed bytes, or a document that is not an object, give an empty object here rather than
    // an error.
    return QJsonDocument::fromJson(bytes).object();
}

TeamMember memberWithProfile(const QByteArray &profileJson)
{
    // profileJson is pasted in as it stands, so it has to be a complete JSON value, such as an
    // object or the word null.
    return Json::decode<TeamMember>(R"({"id":"m1","userId":"u1","role":"editor","profile":)" + profileJson + "}");
}
} // namespace

class TestTeamRecords : public QObject
{
    Q_OBJECT

private slots:
    void memberDecodesAndEncodes()
    {
        const QByteArray json
            = R"({"id":"m1","userId":"u1","role":"Manager","status":"active",)"
              R"("joinedAt":"2026-01-02T03:04:05Z","profile":{"fullName":"Ada","avatarUrl":"https://x/a.png"}})";
        const TeamMember m = Json::decode<TeamMember>(json);
        // "Manager" is read as the enum value and written back as "manager", so the text changes
        // on a round trip while the record stays equal, as the last comparison shows.
        QCOMPARE(m.role, TeamRole::Manager);
        QCOMPARE(m.profile->fullName, std::optional<QString>("Ada"));
        QCOMPARE(m.profile->email, std::nullopt);
        const QJsonObject written = Json::encodeValue(m).toObject();
        QCOMPARE(written.value("role").toString(), QStringLiteral("manager"));
        QVERIFY(!written.value("profile").toObject().contains("email"));
        QCOMPARE(Json::decodeValue<TeamMember>(written), m);
    }

    void decodingFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("errorPath"); // empty: decodes
        // The role key of a member must be present, but its value may be unusable: null and 3 both
        // decode. userId is stricter, and null fails there.
        QTest::newRow("member without role") << QByteArray(R"({"id":"m","userId":"u"})") << "member"
                                             << "role";
        QTest::newRow("member role null") << QByteArray(R"({"id":"m","userId":"u","role":null})") << "member"
                                          << "";
        QTest::newRow("member role number") << QByteArray(R"({"id":"m","userId":"u","role":3})") << "member"
                                            << "";
        QTest::newRow("member userId null") << QByteArray(R"({"id":"m","userId":null,"role":"x"})") << "member"
                                            << "userId";
        QTest::newRow("member profile not an object")
            << QByteArray(R"({"id":"m","userId":"u","role":"x","profile":"Ada"})") << "member"
            << "profile";
        QTest::newRow("member profile name a number")
            << QByteArray(R"({"id":"m","userId":"u","role":"x","profile":{"fullName":3}})") << "member"
            << "profile.fullName";
        QTest::newRow("member status a number")
            << QByteArray(R"({"id":"m","userId":"u","role":"x","status":1})") << "member"
            << "status";
        QTest::newRow("invite without email") << QByteArray(R"({"id":"i","role":"editor"})") << "invite"
                                              << "email";
        QTest::newRow("invite minimal") << QByteArray(R"({"id":"i","email":"a@b","role":"editor"})") << "invite"
                                        << "";
        // With one bad level the path goes down to the entry, appAccess.planner; when the value is
        // not an object at all, it stops at appAccess. Null decodes, as if there were no map.
        QTest::newRow("workspace access number")
            << QByteArray(R"({"id":"w","name":"W","role":"editor","appAccess":{"planner":1}})") << "workspace"
            << "appAccess.planner";
        QTest::newRow("workspace access not an object")
            << QByteArray(R"({"id":"w","name":"W","role":"editor","appAccess":["edit"]})") << "workspace"
            << "appAccess";
        QTest::newRow("workspace access null")
            << QByteArray(R"({"id":"w","name":"W","role":"e","appAccess":null})") << "workspace"
            << "";
        // Unlike a member, a workspace does not accept a null role.
        QTest::newRow("workspace role null") << QByteArray(R"({"id":"w","name":"W","role":null})") << "workspace"
                                             << "role";
    }
    void decodingFailures()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, type);
        QFETCH(QString, errorPath);
        // Getting past the decode call means success, which is right just for rows with an empty
        // errorPath. A DecodeError must carry the expected path, so failing at some other key does
        // not pass. A type other than member or invite is read as a workspace.
        try {
            if (type == u"member")
                Json::decode<TeamMember>(json);
            else if (type == u"invite")
                Json::decode<TeamInvite>(json);
            else
                Json::decode<WorkspaceSummary>(json);
            QVERIFY2(errorPath.isEmpty(), "decoded although it should fail");
        } catch (const Json::DecodeError &e) {
            QCOMPARE(e.path(), errorPath);
        }
    }

    void optionalKeysAreLeftOutWhenAbsent()
    {
        // A null role turns into Viewer and is then written out, while a null status stays absent
        // and its key is dropped.
        const TeamInvite invite = Json::decode<TeamInvite>(R"({"id":"i","email":"a@b","role":null,"status":null})");
        QCOMPARE(invite.role, TeamRole::Viewer);
        QCOMPARE(invite.status, std::nullopt);
        QCOMPARE(Json::encodeValue(invite).toObject(), objectOf(R"({"id":"i","email":"a@b","role":"viewer"})"));

        // The workspace keeps its role as the text it was given, so "Editor" comes back with its
        // capital, where a member's role is written in lower case.
        const WorkspaceSummary w = Json::decode<WorkspaceSummary>(R"({"id":"w","name":"W","role":"Editor"})");
        QCOMPARE(w.appAccess, std::nullopt);
        QCOMPARE(Json::encodeValue(w).toObject(), objectOf(R"({"id":"w","name":"W","role":"Editor"})"));
        const WorkspaceSummary withMap("w", "W", "editor", AppAccessMap{{"planner", "edit"}});
        QCOMPARE(Json::decodeValue<WorkspaceSummary>(Json::encodeValue(withMap)), withMap);
    }

    void memberPresentation_data()
    {
        QTest::addColumn<QByteArray>("profile"); // empty: no profile key
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("initials");
        // With neither name nor email the results are "Member" and "?", whether the profile is
        // missing, null or an empty object.
        QTest::newRow("no profile") << QByteArray() << "Member"
                                    << ""
                                    << "?";
        QTest::newRow("null profile") << QByteArray("null") << "Member"
                                      << ""
                                      << "?";
        QTest::newRow("empty profile") << QByteArray("{}") << "Member"
                                       << ""
                                       << "?";
        // displayName and initials fall back on different conditions. Three spaces count as blank,
        // so displayName moves on to the email; they are not empty, so initials still takes the
        // first character of the name, a space. Line breaks alone do not count as blank, and that
        // name is shown as it is.
        QTest::newRow("blank name") << QByteArray(R"({"fullName":"   ","email":"ada@x.io"})") << "ada@x.io"
                                    << "ada@x.io"
                                    << " ";
        QTest::newRow("name with leading spaces") << QByteArray(R"({"fullName":"  Ada"})") << "  Ada"
                                                  << ""
                                                  << " ";
        QTest::newRow("name of line breaks") << QByteArray(R"({"fullName":"\n\n"})") << "\n\n"
                                             << ""
                                             << "\n";
        // An email that is present but empty is used as it is; "Member" and "?" are for an absent
        // one.
        QTest::newRow("empty email only") << QByteArray(R"({"email":""})") << ""
                                          << ""
                                          << "";
        QTest::newRow("empty name, email") << QByteArray(R"({"fullName":"","email":"bo@x.io"})") << "bo@x.io"
                                           << "bo@x.io"
                                           << "B";
        // initials takes a whole grapheme, so e and the combining accent U+0301 stay together.
        // Upper-casing may lengthen the text: ß in the next row gives the two letters SS.
        QTest::newRow("grapheme and full upper-casing") << QByteArray(R"({"fullName":"e\u0301mile"})") << "e\u0301mile"
                                                        << ""
                                                        << "E\u0301";
        QTest::newRow("sharp s") << QByteArray(R"({"fullName":"ßen"})") << "ßen"
                                 << ""
                                 << "SS";
    }
    void memberPresentation()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, displayName);
        QFETCH(QString, email);
        QFETCH(QString, initials);
        const TeamMember m = profile.isEmpty()
            ? Json::decode<TeamMember>(R"({"id":"m1","userId":"u1","role":"editor"})")
            : memberWithProfile(profile);
        QCOMPARE(m.displayName(), displayName);
        QCOMPARE(m.email(), email);
        QCOMPARE(m.initials(), initials);
    }

    void workspaceRights_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<std::optional<AppAccessMap>>("access");
        QTest::addColumn<QString>("app");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("canDelete");
        // No map and an empty map are different cases. Without a map the role alone decides, so an
        // editor may edit; with an empty one the app has no entry, and the same editor may not.
        const std::optional<AppAccessMap> noMap;
        const std::optional<AppAccessMap> empty = AppAccessMap();
        const std::optional<AppAccessMap> edit = AppAccessMap{{"planner", "edit"}};
        QTest::newRow("editor, no map") << "editor" << noMap << "planner" << true << false;
        QTest::newRow("editor, empty map") << "editor" << empty << "planner" << false << false;
        QTest::newRow("editor, edit") << "editor" << edit << "planner" << true << false;
        // A manager may edit without a map, but deleting takes an "edit" entry for that very app:
        // the planner entry two rows down gives nothing on notes. The admin and owner rows have
        // both rights without any entry.
        QTest::newRow("manager, no map") << "manager" << noMap << "planner" << true << false;
        QTest::newRow("manager, edit") << "manager" << edit << "planner" << true << true;
        QTest::newRow("manager, edit, other app") << "manager" << edit << "notes" << false << false;
        QTest::newRow("Viewer, no map") << "Viewer" << noMap << "planner" << false << false;
        QTest::newRow("admin, empty map") << "admin" << empty << "planner" << true << true;
        QTest::newRow("owner, no map") << "owner" << noMap << "planner" << true << true;
    }
    void workspaceRights()
    {
        QFETCH(QString, role);
        QFETCH(std::optional<AppAccessMap>, access);
        QFETCH(QString, app);
        QFETCH(bool, canEdit);
        QFETCH(bool, canDelete);
        const WorkspaceSummary w("w", "W", role, access);
        QCOMPARE(w.canEdit(app), canEdit);
        QCOMPARE(w.canDelete(app), canDelete);
    }

    void roleLabel_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("label");
        QTest::newRow("owner") << "owner"
                               << "Owner";
        QTest::newRow("OWNER") << "OWNER"
                               << "Owner";
        QTest::newRow("Admin") << "Admin"
                               << "Admin";
        QTest::newRow("other") << "billing"
                               << "Billing";
        // Words are capitalised one by one and their other letters lowered, while the spacing,
        // here a double space and a tab, is kept.
        QTest::newRow("two words") << "super  USER\tx"
                                   << "Super  User\tX";
        QTest::newRow("empty") << ""
                               << "";
    }
    void roleLabel()
    {
        QFETCH(QString, role);
        QFETCH(QString, label);
        QCOMPARE(WorkspaceSummary("w", "W", role, std::nullopt).roleLabel(), label);
    }
};

QTEST_GUILESS_MAIN(TestTeamRecords)
#include "tst_teamrecords.moc"
