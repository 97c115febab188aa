// The database and web API rules behind the team and the board chat: the team routes' path and
// method checks, co-member profiles, and who may write which chat rows.

#include "tests/LocalBackend/BackendFixture.h"

#include <QJsonArray>
#include <QUuid>

using namespace BackendFixture;

namespace {

// Parameters travel as UTF-8 text and the answer is the first column of the first row. A statement
// that returns no row gives an empty string, which is why plain INSERT and UPDATE statements can
// run through here too.
QString one(const QString &statement, const QStringList &params = {})
{
    QList<QByteArray> values;
    for (const QString &param : params)
        values.append(param.toUtf8());
    return sql(statement.toUtf8(), values).value(0).value(0);
}

// Calls the database's REST interface with the user's own token, so the user's rights decide the
// outcome. The Prefer header makes writes answer with the rows they touched; the tests read new
// ids from these and count deleted rows. An empty object is sent as no body at all.
Reply rest(const User &user, const QByteArray &method, const QString &path, const QJsonObject &body = {})
{
    return request(method, info().url + QStringLiteral("/rest/v1/") + path,
                   body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact),
                   keyHeaders(user.accessToken) << qMakePair(QByteArray("Prefer"), QByteArray("return=representation")));
}

// Takes raw bytes where rest takes a JSON object. An empty token leaves the Authorization header
// out altogether instead of sending an empty bearer.
Reply api(const QByteArray &token, const QByteArray &method, const QString &path, const QByteArray &body = {})
{
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token});
    return request(method, info().url + path, body, headers);
}

// Writes the workspace straight to the database, so roles are in place without any invitation. It
// sets no status on the member rows; a test that needs an invited member inserts that row itself.
// The member pointers are only read during the call.
QString workspace(const User &owner, const QList<std::pair<const User *, const char *>> &members)
{
    const QString org = one("INSERT INTO public.organizations (name, owner_id) VALUES ('w', $1) RETURNING id", {owner.id});
    for (const auto &[member, role] : members)
        one("INSERT INTO public.organization_members (organization_id, user_id, role) VALUES ($1, $2, $3)",
            {org, member->id, QString::fromLatin1(role)});
    return org;
}

QString board(const User &user, const QString &org = {})
{
    // With no workspace given, nullif turns the empty string into NULL before the cast, since
    // PostgreSQL can't cast '' to uuid.
    return one("INSERT INTO public.planner_boards (user_id, organization_id, title) VALUES ($1, nullif($2, '')::uuid, "
               "'b') RETURNING id",
               {user.id, org});
}

} // namespace

// Setup goes in by SQL through one, while the acts under test go over HTTP as a particular user.
// Each test makes its own users and rows, so none depends on another having run.
class TeamChatRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs teamRoutesCheckPathsAndCallers once for each row here. Values must be streamed
    // in the order and with the types of the columns.
    void teamRoutesCheckPathsAndCallers_data()
    {
        // Qt stores a bare string literal as a QString, so each row wraps its method in QByteArray
        // to match this column.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");

        // A well-formed id, so the rows built on it can only fail for what they add around it.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QTest::newRow("not a uuid") << QByteArray("PATCH") << "/api/team/members/me" << true << 400
                                    << "That member id isn't valid.";
        // %2F is an encoded slash: decoded, the member id would read as the uuid followed by "/x".
        // It has to be refused, not cut down to the valid part.
        QTest::newRow("two segments") << QByteArray("DELETE") << "/api/team/members/" + id + "%2Fx" << true << 400
                                      << "That member id isn't valid.";
        // %7B and %7D are encoded braces. QUuid itself reads a uuid in braces, so parsing alone
        // would not refuse this one.
        QTest::newRow("uuid in braces") << QByteArray("DELETE") << "/api/team/members/%7B" + id + "%7D" << true << 400
                                        << "That member id isn't valid.";
        // Path and method are right here, leaving the missing token as the only cause for the 401.
        QTest::newRow("no token") << QByteArray("GET") << "/api/team/members" << false << 401 << "Unauthorized";
        QTest::newRow("wrong method") << QByteArray("GET") << "/api/team/invite" << true << 405 << "Method not allowed.";
        QTest::newRow("members by post") << QByteArray("POST") << "/api/team/members" << true << 405
                                         << "Method not allowed.";
        QTest::newRow("no body") << QByteArray("POST") << "/api/team/invite/revoke" << true << 400
                                 << "The request body must be a JSON object.";
    }

    void teamRoutesCheckPathsAndCallers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, error);
        // Static, so the rows share one sign-in. They can, because every request in the table is
        // expected to be refused.
        static const User user = signedInUser(QStringLiteral("team-routes"));
        const Reply reply = api(signedIn ? user.accessToken : QByteArray(), method, path);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.object().value("error").toString(), error);
    }

    void profilesOfCoMembersOnly()
    {
        const User owner = signedInUser(QStringLiteral("profiles-owner"));
        const User member = signedInUser(QStringLiteral("profiles-member"));
        const User invited = signedInUser(QStringLiteral("profiles-invited"));
        const User stranger = signedInUser(QStringLiteral("profiles-stranger"));
        const QString org = workspace(owner, {{&member, "editor"}});
        // An invited member has a row in the workspace but has not joined, which sets this case
        // apart from the stranger, who has no row.
        one("INSERT INTO public.organization_members (organization_id, user_id, role, status) "
            "VALUES ($1, $2, 'viewer', 'invited')",
            {org, invited.id});
        one("UPDATE public.profiles SET full_name = 'Mina', avatar_url = 'https://a.test/m.png' WHERE id = $1",
            {member.id});

        // Four ids are asked for and two come back: the invited user and the stranger are left
        // out, without failing the call for the others.
        const Reply reply = rest(owner, "POST", QStringLiteral("rpc/workspace_member_profiles"),
                                 {{"member_ids", QJsonArray{member.id, invited.id, stranger.id, owner.id}}});
        QCOMPARE(reply.status, 200);
        QStringList ids;
        for (const QJsonValue &row : reply.array())
            ids.append(row.toObject().value("id").toString());
        // Both lists are sorted because the call promises no row order.
        ids.sort();
        QStringList expected{member.id, owner.id};
        expected.sort();
        QCOMPARE(ids, expected);
        const Reply asStranger = rest(stranger, "POST", QStringLiteral("rpc/workspace_member_profiles"),
                                      {{"member_ids", QJsonArray{member.id}}});
        QCOMPARE(asStranger.array().size(), 0);
    }

    void chatRowsFollowTheirBoardsWorkspace()
    {
        const User owner = signedInUser(QStringLiteral("chatrules-owner"));
        const User admin = signedInUser(QStringLiteral("chatrules-admin"));
        const User editor = signedInUser(QStringLiteral("chatrules-editor"));
        const QString org = workspace(owner, {{&admin, "admin"}, {&editor, "editor"}});
        // The editor owns this second workspace, so the refusal below comes from its mismatch with
        // the board, not from a lack of membership.
        const QString other = workspace(editor, {});
        const QString boardID = board(owner, org);

        // Another workspace's id is refused; none is filled in from the board.
        QCOMPARE(rest(editor, "POST", "planner_board_chat",
                      {{"board_id", boardID}, {"organization_id", other}, {"body_text", "x"}})
                     .status,
                 403);
        QCOMPARE(rest(editor, "POST", "planner_board_chat",
                      {{"board_id", boardID}, {"user_id", admin.id}, {"body_text", "as someone else"}})
                     .status,
                 403);
        // 23514 is PostgreSQL's code for a violated check constraint: the table itself refuses the
        // message type.
        QCOMPARE(rest(editor, "POST", "planner_board_chat",
                      {{"board_id", boardID}, {"body_text", "x"}, {"message_type", "poll"}})
                     .object()
                     .value("code")
                     .toString(),
                 QStringLiteral("23514"));
        // Sent without a workspace id or a body; the stored row still carries the board's
        // workspace and an empty array as its body.
        const Reply posted = rest(editor, "POST", "planner_board_chat", {{"board_id", boardID}, {"body_text", "hi"}});
        QCOMPARE(posted.status, 201);
        const QJsonObject row = posted.array().first().toObject();
        QCOMPARE(row.value("organization_id").toString(), org);
        QCOMPARE(row.value("body").toArray(), QJsonArray());
        const QString id = row.value("id").toString();

        // Only the author edits; an admin deletes anyone's message, softly or for good.
        const QString path = QStringLiteral("planner_board_chat?id=eq.") + id;
        QVERIFY(rest(admin, "PATCH", path, {{"body_text", "rewritten"}}).status >= 400);
        // Marking a message deleted must not carry a text change along, so the mixed update is
        // refused whole, while deleted_at alone passes next.
        QVERIFY(rest(admin, "PATCH", path, {{"deleted_at", "2026-01-01T00:00:00Z"}, {"body_text", "gone"}}).status
                >= 400);
        QCOMPARE(rest(admin, "PATCH", path, {{"deleted_at", "2026-01-01T00:00:00Z"}}).status, 200);
        // Read by SQL, past the user's rights: the text has survived both refused edits and the
        // soft delete.
        QCOMPARE(one("SELECT body_text FROM public.planner_board_chat WHERE id = $1", {id}), QStringLiteral("hi"));
        QCOMPARE(rest(admin, "DELETE", path).array().size(), 1);

        const QString second = rest(admin, "POST", "planner_board_chat", {{"board_id", boardID}, {"body_text", "a"}})
                                   .array()
                                   .first()
                                   .toObject()
                                   .value("id")
                                   .toString();
        const QString secondPath = QStringLiteral("planner_board_chat?id=eq.") + second;
        // The roles are now swapped, with an editor acting on an admin's message. The update
        // answers with an error, but the delete simply matches no row, so its empty result is what
        // gets checked.
        QVERIFY(rest(editor, "PATCH", secondPath, {{"deleted_at", "2026-01-01T00:00:00Z"}}).status >= 400);
        QCOMPARE(rest(editor, "DELETE", secondPath).array().size(), 0);
        // PostgreSQL writes true as "t". A vanished row would give an empty string and fail here
        // too.
        QCOMPARE(one("SELECT deleted_at IS NULL FROM public.planner_board_chat WHERE id = $1", {second}),
                 QStringLiteral("t"));

        // Reactions only as oneself.
        QCOMPARE(rest(editor, "POST", "planner_board_chat_reactions",
                      {{"message_id", second}, {"user_id", admin.id}, {"emoji", "x"}})
                     .status,
                 403);
    }

    // Deleting a message others have answered only marks it deleted: every reply stays.
    void deletingAnsweredMessageKeepsTheReplies()
    {
        const User owner = signedInUser(QStringLiteral("chatthread-owner"));
        const User editor = signedInUser(QStringLiteral("chatthread-editor"));
        const QString boardID = board(owner, workspace(owner, {{&editor, "editor"}}));
        // Puts each message on the shared board and returns its new id, which is empty if the
        // answer holds no row.
        const auto post = [&](const User &user, const QJsonObject &fields) {
            QJsonObject row = fields;
            row.insert("board_id", boardID);
            return rest(user, "POST", "planner_board_chat", row).array().first().toObject().value("id").toString();
        };
        const QString root = post(editor, {{"body_text", "root"}});
        const QString reply = post(owner, {{"body_text", "reply"}, {"parent_message_id", root}});
        QVERIFY(!reply.isEmpty());

        // Success alone doesn't tell a removed row from a marked one; the two queries below do.
        QVERIFY(rest(editor, "DELETE", "planner_board_chat?id=eq." + root).status < 300);
        QCOMPARE(one("SELECT count(*) FROM public.planner_board_chat WHERE id = $1", {reply}), QStringLiteral("1"));
        QCOMPARE(one("SELECT deleted_at IS NOT NULL FROM public.planner_board_chat WHERE id = $1", {root}),
                 QStringLiteral("t"));
    }

    // A reply's thread is on its own board: a parent from another board is refused, on the way in
    // and when a reply is moved.
    void repliesStayOnTheirThreadsBoard()
    {
        const User owner = signedInUser(QStringLiteral("chatparent-owner"));
        const QString org = workspace(owner, {});
        // Both boards have the same owner and workspace, so only the board can tell them apart in
        // the refusals below.
        const QString here = board(owner, org);
        const QString there = board(owner, org);
        // Returns the whole reply because refusals are checked by status. Without a parent the
        // field is left out, not sent as an empty string.
        const auto post = [&](const QString &boardID, const QString &parent) {
            QJsonObject row{{"board_id", boardID}, {"body_text", "x"}};
            if (!parent.isEmpty())
                row.insert("parent_message_id", parent);
            return rest(owner, "POST", "planner_board_chat", row);
        };
        const QString root = post(here, {}).array().first().toObject().value("id").toString();
        QCOMPARE(post(there, root).status, 400);
        const Reply reply = post(here, root);
        QCOMPARE(reply.status, 201);
        const QString elsewhere = post(there, {}).array().first().toObject().value("id").toString();
        const QString replyPath = "planner_board_chat?id=eq." + reply.array().first().toObject().value("id").toString();
        // The reply stays on its board and only its parent changes, to a message on the other one,
        // so the rule has to hold on updates as well as inserts.
        QCOMPARE(rest(owner, "PATCH", replyPath, {{"parent_message_id", elsewhere}}).status, 400);
    }
};

QTEST_GUILESS_MAIN(TeamChatRulesTest)
#include "tst_teamchatrules.moc"
