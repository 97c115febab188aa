// Row-level security of the planner schema where people share a workspace or reach for someone
// else's rows: each write goes through the REST front as a signed-in user, and the database,
// read as its owner afterwards, shows whether the write took.

#include "BackendFixture.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

using namespace BackendFixture;

// Signs in users, seeds a shared workspace plus private boards and a card, then sends writes to
// the REST endpoint with a user's access token and compares what direct SQL finds with the
// expected value. Names stand in for generated ids: initTestCase() fills the id table, the data
// rows carry placeholders in braces, and the test body swaps them in just before the request and
// the check. The table-driven rows share one set of seeded records, so their order matters. The
// workspace rules and the limit of twenty sign in users of their own and do not touch those
// records.
class WorkspacePoliciesTest : public QObject
{
    Q_OBJECT

    QHash<QString, User> m_users;
    // Placeholder name to database id. It holds the four users under the same keys as m_users, and
    // also the workspace, the boards and the card, so a new placeholder in a data row needs an
    // entry here first.
    QHash<QString, QString> m_ids;

    QString rest(const QString &path) const { return info().url + QStringLiteral("/rest/v1/") + path; }

    // Only a whole {key} is replaced, so the braces of a JSON body survive: in {"role":"owner"}
    // nothing matches, while {"owner_id":"{admin}"} gets the admin's id inside its quotes. A name
    // that is not in m_ids stays in the text as written.
    QString filled(QString text) const
    {
        for (auto it = m_ids.constBegin(); it != m_ids.constEnd(); ++it)
            text.replace(u'{' + it.key() + u'}', it.value());
        return text;
    }

    // Needs the owner to be in m_users already. The chained value(0) calls give an empty string
    // instead of an out-of-range access when the insert returns no row.
    QString newBoard(const QString &owner)
    {
        return sql("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'board') RETURNING id",
                   {m_users.value(owner).id.toUtf8()})
            .value(0)
            .value(0);
    }

private slots:
    void initTestCase()
    {
        for (const QString &name :
             {QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("editor"), QStringLiteral("stranger")}) {
            m_users.insert(name, signedInUser(name));
            m_ids.insert(name, m_users.value(name).id);
        }
        // Inserted over SQL, so the setup does not depend on the REST rules under test. Only the
        // admin and the editor are given membership rows below, yet later checks expect the owner
        // to have one with the role owner, which therefore has to come from the database itself.
        const QString org = sql("INSERT INTO public.organizations (name, owner_id) VALUES ('team', $1::uuid) "
                                "RETURNING id",
                                {m_ids.value("owner").toUtf8()})
                                .value(0)
                                .value(0);
        m_ids.insert("org", org);
        sql("INSERT INTO public.organization_members (organization_id, user_id, role) "
            "VALUES ($1::uuid, $2::uuid, 'admin'), ($1::uuid, $3::uuid, 'editor')",
            {org.toUtf8(), m_ids.value("admin").toUtf8(), m_ids.value("editor").toUtf8()});

        m_ids.insert("ownerPrivateBoard", newBoard("owner"));
        m_ids.insert("strangerBoard", newBoard("stranger"));
        m_ids.insert("strangerOtherBoard", newBoard("stranger"));
        // The card starts on strangerBoard, which is the value the refused move must leave in
        // place.
        m_ids.insert("strangerCard",
                     sql("INSERT INTO public.planner_cards (board_id, user_id, title) VALUES ($1::uuid, $2::uuid, 'c') "
                         "RETURNING id",
                         {m_ids.value("strangerBoard").toUtf8(), m_ids.value("stranger").toUtf8()})
                         .value(0)
                         .value(0));
    }

    // Each row is one write and the value the database holds afterwards. The rows after a refusal
    // run on what the earlier rows left, so the allowed moves come last.
    void writesStayWithinTheCallersRights_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");

        // The expected column holds a placeholder too, so the comparison is between two ids once
        // both sides are filled.
        const QString cardBoard
            = QStringLiteral("SELECT board_id FROM public.planner_cards WHERE id = '{strangerCard}'");
        QTest::newRow("card pushed onto another user's private board")
            << "stranger" << QByteArray("PATCH") << "planner_cards?id=eq.{strangerCard}"
            << QByteArray(R"({"board_id":"{ownerPrivateBoard}"})") << cardBoard << "{strangerBoard}";
        QTest::newRow("card moved between the user's own boards")
            << "stranger" << QByteArray("PATCH") << "planner_cards?id=eq.{strangerCard}"
            << QByteArray(R"({"board_id":"{strangerOtherBoard}"})") << cardBoard << "{strangerOtherBoard}";

        // A null becomes 'none', while a missing profile gives no row and so an empty string; the
        // two cannot be confused. The %1 takes a placeholder such as {editor}, which filled()
        // later turns into the id.
        const QString activeOf
            = QStringLiteral("SELECT coalesce(active_organization_id::text, 'none') FROM public.profiles WHERE id = '%1'");
        QTest::newRow("stranger makes someone else's team their active one")
            << "stranger" << QByteArray("PATCH") << "profiles?id=eq.{stranger}"
            << QByteArray(R"({"active_organization_id":"{org}"})") << activeOf.arg("{stranger}") << "none";
        QTest::newRow("editor makes their own team the active one")
            << "editor" << QByteArray("PATCH") << "profiles?id=eq.{editor}"
            << QByteArray(R"({"active_organization_id":"{org}"})") << activeOf.arg("{editor}") << "{org}";

        // The coalesce wraps the whole subquery, so a member who has no row reads as 'gone'. That
        // is how a removal that went through would show up.
        const QString roleOf = QStringLiteral(
            "SELECT coalesce((SELECT role FROM public.organization_members WHERE organization_id = '{org}' "
            "AND user_id = '%1'), 'gone')");
        QTest::newRow("admin makes themself owner")
            << "admin" << QByteArray("PATCH") << "organization_members?organization_id=eq.{org}&user_id=eq.{admin}"
            << QByteArray(R"({"role":"owner"})") << roleOf.arg("{admin}") << "admin";
        // Must stay ahead of the row that turns the editor into a viewer, because it expects the
        // role to be still editor.
        QTest::newRow("admin makes another member owner")
            << "admin" << QByteArray("PATCH") << "organization_members?organization_id=eq.{org}&user_id=eq.{editor}"
            << QByteArray(R"({"role":"owner"})") << roleOf.arg("{editor}") << "editor";
        QTest::newRow("admin demotes the owner")
            << "admin" << QByteArray("PATCH") << "organization_members?organization_id=eq.{org}&user_id=eq.{owner}"
            << QByteArray(R"({"role":"viewer"})") << roleOf.arg("{owner}") << "owner";
        QTest::newRow("admin removes the owner")
            << "admin" << QByteArray("DELETE") << "organization_members?organization_id=eq.{org}&user_id=eq.{owner}"
            << QByteArray() << roleOf.arg("{owner}") << "owner";
        QTest::newRow("admin changes an editor's role")
            << "admin" << QByteArray("PATCH") << "organization_members?organization_id=eq.{org}&user_id=eq.{editor}"
            << QByteArray(R"({"role":"viewer"})") << roleOf.arg("{editor}") << "viewer";
        // Even the owner cannot hand out the owner role through the membership table; the handover
        // further down goes through owner_id on the workspace.
        QTest::newRow("owner makes an admin a second owner")
            << "owner" << QByteArray("PATCH") << "organization_members?organization_id=eq.{org}&user_id=eq.{admin}"
            << QByteArray(R"({"role":"owner"})") << roleOf.arg("{admin}") << "admin";
        QTest::newRow("admin renames the workspace")
            << "admin" << QByteArray("PATCH") << "organizations?id=eq.{org}" << QByteArray(R"({"name":"admin name"})")
            << "SELECT name FROM public.organizations WHERE id = '{org}'" << "team";
        // In the raw string \n is a backslash and an n, which is the JSON escape, so the line
        // break appears only when the server parses the body.
        QTest::newRow("owner names the workspace with two lines")
            << "owner" << QByteArray("PATCH") << "organizations?id=eq.{org}" << QByteArray(R"({"name":"one\ntwo"})")
            << "SELECT name FROM public.organizations WHERE id = '{org}'" << "team";
        QTest::newRow("admin takes the workspace")
            << "admin" << QByteArray("PATCH") << "organizations?id=eq.{org}" << QByteArray(R"({"owner_id":"{admin}"})")
            << roleOf.arg("{admin}") << "admin";
        // The write goes to organizations but the check reads organization_members, so it shows
        // that the member's role follows a change of owner_id.
        QTest::newRow("owner hands the workspace to an admin")
            << "owner" << QByteArray("PATCH") << "organizations?id=eq.{org}" << QByteArray(R"({"owner_id":"{admin}"})")
            << roleOf.arg("{admin}") << "owner";
        // Relies on the handover in the row before: the check reads the role that it left the
        // former owner with.
        QTest::newRow("the former owner stays as an admin")
            << "owner" << QByteArray("PATCH") << "organizations?id=eq.{org}" << QByteArray(R"({"name":"renamed"})")
            << roleOf.arg("{owner}") << "admin";
    }

    void writesStayWithinTheCallersRights()
    {
        QFETCH(QString, actor);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, check);
        QFETCH(QString, expected);

        const Reply reply = request(method, rest(filled(path)), filled(QString::fromUtf8(body)).toUtf8(),
                                    keyHeaders(m_users.value(actor).accessToken));
        // A refused write may still answer with a success status, since a PATCH or DELETE whose
        // rows are hidden by a policy simply matches none. So the status only rules out server
        // errors, and the query below decides.
        QVERIFY2(reply.status < 500, reply.body.constData());
        QCOMPARE(sql(filled(check).toUtf8()).value(0).value(0), filled(expected));
    }

    // What the workspaces page refuses, REST refuses too: a name that is empty, longer than 80
    // characters or more than one line, and a 21st workspace of one owner.
    void workspaceRulesHoldOverRest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("stored");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blank") << QStringLiteral("   ") << false;
        QTest::newRow("two lines") << QStringLiteral("one\ntwo") << false;
        QTest::newRow("81 characters") << QString(81, u'x') << false;
        QTest::newRow("100,000 characters") << QString(100000, u'x') << false;
        QTest::newRow("80 characters") << QString(80, u'x') << true;
        // Each letter is an e followed by a combining accent, so 80 of them arrive as 160 code
        // points and fit the limit only when counted after composition.
        QTest::newRow("80 letters typed with combining accents") << QStringLiteral("e\u0301").repeated(80) << true;
    }

    void workspaceRulesHoldOverRest()
    {
        QFETCH(QString, name);
        QFETCH(bool, stored);
        // The row counts below need a user who owns no workspace yet: the last two data rows each
        // store one and each expect to find exactly one.
        const User user = signedInUser(QStringLiteral("rest-names"));
        const Reply reply = request("POST", rest(QStringLiteral("organizations")),
                                    QJsonDocument(QJsonObject{{QStringLiteral("name"), name}}).toJson(QJsonDocument::Compact),
                                    keyHeaders(user.accessToken));
        QVERIFY2(reply.status < 500, reply.body.constData());
        QCOMPARE(reply.status < 300, stored);
        // The request names no owner, so finding the row by owner_id also shows that the workspace
        // was assigned to the caller.
        const QList<QStringList> rows
            = sql("SELECT name FROM public.organizations WHERE owner_id = $1::uuid", {user.id.toUtf8()});
        QCOMPARE(rows.size(), stored ? 1 : 0);
        // Kept composed: every letter with its accent is one character.
        if (stored)
            QCOMPARE(rows.first().first(), name.normalized(QString::NormalizationForm_C));
    }

    void aPersonOwnsAtMostTwentyWorkspacesOverRest()
    {
        const User user = signedInUser(QStringLiteral("rest-limit"));
        // Nineteen direct inserts leave room for one, so the first REST call makes the twentieth
        // and the second is turned down.
        for (int i = 0; i < 19; ++i)
            sql("INSERT INTO public.organizations (name, owner_id) VALUES ('w', $1::uuid)", {user.id.toUtf8()});
        const auto create = [&] {
            return request("POST", rest(QStringLiteral("organizations")), R"({"name":"one more"})",
                           keyHeaders(user.accessToken))
                .status;
        };
        QCOMPARE(create(), 201);
        QCOMPARE(create(), 400);
        QCOMPARE(sql("SELECT count(*) FROM public.organizations WHERE owner_id = $1::uuid", {user.id.toUtf8()})
                     .value(0)
                     .value(0),
                 QStringLiteral("20"));
        // Nor can a 21st arrive by being handed on.
        const User other = signedInUser(QStringLiteral("rest-limit-giver"));
        const QString given = sql("INSERT INTO public.organizations (name, owner_id) VALUES ('gift', $1::uuid) RETURNING id",
                                  {other.id.toUtf8()})
                                  .value(0)
                                  .value(0);
        // The receiver is made an admin first, matching the handover that the table above expects
        // to succeed, so that the limit is what stands in the way here.
        sql("INSERT INTO public.organization_members (organization_id, user_id, role) VALUES ($1::uuid, $2::uuid, 'admin')",
            {given.toUtf8(), user.id.toUtf8()});
        // The reply is not looked at; the owner read back from the database must still be the
        // giver.
        request("PATCH", rest(QStringLiteral("organizations?id=eq.") + given),
                QJsonDocument(QJsonObject{{QStringLiteral("owner_id"), user.id}}).toJson(QJsonDocument::Compact),
                keyHeaders(other.accessToken));
        QCOMPARE(sql("SELECT owner_id::text FROM public.organizations WHERE id = $1::uuid", {given.toUtf8()}).value(0).value(0),
                 other.id);
    }
};

// Runs on a QCoreApplication, so the suite needs no display.
QTEST_GUILESS_MAIN(WorkspacePoliciesTest)
#include "tst_workspacepolicies.moc"
