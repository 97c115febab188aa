// Who made a row, and where it lives, is the server's to say: authors, resolvers, profile
// addresses, the board of a card's rows and the fate of a deleted account's rows never follow what
// a client sends. Writes go through the REST front as signed-in users; the database, read as its
// owner, shows what was kept.

#include "tests/LocalBackend/BackendFixture.h"

#include <QJsonArray>

using namespace BackendFixture;

namespace {

// The path is appended as it stands, so callers write any filter into it themselves:
// "profiles?id=eq." plus an id. Nothing is percent-encoded here.
QString rest(const QString &path)
{
    return info().url + QStringLiteral("/rest/v1/") + path;
}

// Runs a statement and gives the first column of its first row. When no row comes back, value(0)
// falls through to an empty string, so a missing row reads as "" and not as an error; where a
// column may be null, the tests coalesce it to 'none' to tell the two cases apart.
QString one(const QString &statement, const QStringList &params = {})
{
    QList<QByteArray> values;
    for (const QString &param : params)
        values.append(param.toUtf8());
    return sql(statement.toUtf8(), values).value(0).value(0);
}

// An empty object means no body at all, not "{}". The Prefer header asks for the written rows in
// the answer, which is what lets the tests take array().first() from a POST or PATCH.
Reply send(const User &user, const QByteArray &method, const QString &path, const QJsonObject &body = {})
{
    return request(
        method, rest(path), body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact),
        keyHeaders(user.accessToken) << qMakePair(QByteArray("Prefer"), QByteArray("return=representation")));
}

// A workspace owned by the first user, with the others as active members of the given roles.
QString workspace(const User &owner, const QList<std::pair<const User *, const char *>> &members)
{
    // Set up in the database, past the front, so the rules under test play no part in making the
    // workspace. The owner is named by owner_id alone; this helper adds no member row for them.
    const QString org
        = one("INSERT INTO public.organizations (name, owner_id) VALUES ('w', $1) RETURNING id", {owner.id});
    // The members are pointers to the caller's own users, which must outlive the call. An empty
    // list gives a workspace with nobody but its owner.
    for (const auto &[member, role] : members) {
        one("INSERT INTO public.organization_members (organization_id, user_id, role) VALUES ($1, $2, $3)",
            {org, member->id, QString::fromLatin1(role)});
    }
    return org;
}

// Without a workspace, org is the empty string, which is no valid uuid; nullif turns it into NULL
// before the cast, and the board is a personal one.
QString board(const User &user, const QString &org = {})
{
    return one("INSERT INTO public.planner_boards (user_id, organization_id, title) VALUES ($1, nullif($2, '')::uuid, "
               "'b') RETURNING id",
               {user.id, org});
}

// Only the board and the author are given. The card's organization_id is left to the database, and
// aBoardTakesItsCardsAlong() relies on that column following the board.
QString card(const User &user, const QString &boardID)
{
    return one("INSERT INTO public.planner_cards (board_id, user_id) VALUES ($1, $2) RETURNING id", {boardID, user.id});
}

} // namespace

// The class has no fields to carry state between slots: each slot makes its own users and rows. A
// failed QCOMPARE or QVERIFY leaves its slot at once, so later checks in a slot may build on
// earlier ones.
class RowProvenanceTest : public QObject
{
    Q_OBJECT

private slots:
    // An account's own rows go with it; what it made in a workspace stays there under a closed
    // stand-in account; an owner with teammates must hand the workspace on first.
    void deletingAnAccountKeepsWorkspaceRows()
    {
        const User owner = signedInUser(QStringLiteral("provenance-owner"));
        const User leaver = signedInUser(QStringLiteral("provenance-leaver"));
        const User stayer = signedInUser(QStringLiteral("provenance-stayer"));
        // The workspace belongs to someone other than the leaver, so the leaver's account can go
        // while the workspace and its teammates stay.
        const QString org = workspace(owner, {{&leaver, "editor"}, {&stayer, "viewer"}});
        const QString shared = board(leaver, org);
        const QString sharedCard = card(leaver, shared);
        const QString message = one("INSERT INTO public.planner_board_chat (board_id, user_id, body_text) "
                                    "VALUES ($1, $2, 'hi') RETURNING id",
                                    {shared, leaver.id});
        const QString tag = one("INSERT INTO public.planner_tags (user_id, organization_id, name) VALUES ($1, $2, 't') "
                                "RETURNING id",
                                {leaver.id, org});
        // The two things that must vanish with the account: a board outside any workspace, and a
        // workspace with no other members. Having no teammates is what sets the latter apart from
        // org, whose owner is refused below.
        const QString personal = board(leaver);
        const QString ownWorkspace = workspace(leaver, {});

        // Both deletions send this same confirmation, so the later 409 cannot come from a missing
        // one.
        const QByteArray confirm = R"({"confirm":"DELETE"})";
        // Uses request() directly because send() only reaches paths under /rest/v1/.
        QCOMPARE(
            request("POST", info().url + QStringLiteral("/api/account/delete"), confirm, keyHeaders(leaver.accessToken))
                .status,
            200);

        const QString standIn = one("SELECT user_id FROM public.planner_boards WHERE id = $1", {shared});
        // Needed before the next check: had the shared board been deleted, standIn would be empty,
        // which also differs from leaver.id and would pass there.
        QVERIFY(!standIn.isEmpty());
        QVERIFY(standIn != leaver.id);
        QCOMPARE(one("SELECT coalesce(email, 'none') FROM auth.users WHERE id = $1", {standIn}),
                 QStringLiteral("none"));
        QCOMPARE(one("SELECT user_id FROM public.planner_cards WHERE id = $1", {sharedCard}), standIn);
        QCOMPARE(one("SELECT user_id FROM public.planner_board_chat WHERE id = $1", {message}), standIn);
        QCOMPARE(one("SELECT user_id FROM public.planner_tags WHERE id = $1", {tag}), standIn);
        QCOMPARE(one("SELECT count(*) FROM public.planner_boards WHERE id = $1", {personal}), QStringLiteral("0"));
        QCOMPARE(one("SELECT count(*) FROM public.organizations WHERE id = $1", {ownWorkspace}), QStringLiteral("0"));
        // The stayer still sees the board, through the front.
        QCOMPARE(send(stayer, "GET", QStringLiteral("planner_boards?id=eq.") + shared).array().size(), 1);

        // The stayer is still a member of org, so this owner has a teammate and may not go yet.
        const Reply refused = request("POST", info().url + QStringLiteral("/api/account/delete"), confirm,
                                      keyHeaders(owner.accessToken));
        QCOMPARE(refused.status, 409);
        QVERIFY(!refused.object().value("error").toString().isEmpty());
        // The refusal must leave nothing half done: both the account and its workspace are still
        // there.
        QCOMPARE(one("SELECT count(*) FROM auth.users WHERE id = $1", {owner.id}), QStringLiteral("1"));
        QCOMPARE(one("SELECT count(*) FROM public.organizations WHERE id = $1", {org}), QStringLiteral("1"));
    }

    // Authors and resolvers come from the account, whatever the client claims; only the author
    // rewrites a comment, and that includes a viewer's own comment.
    void commentAuthorsAreTheServers()
    {
        const User owner = signedInUser(QStringLiteral("provenance-owner"));
        const User viewer = signedInUser(QStringLiteral("provenance-viewer"));
        const User editor = signedInUser(QStringLiteral("provenance-editor"));
        const QString org = workspace(owner, {{&viewer, "viewer"}, {&editor, "editor"}});
        const QString cardID = card(owner, board(owner, org));

        // Everything said about the author and the resolution is false: the viewer signs as the
        // owner, as a visitor, and as already resolved. The post is still expected to succeed with
        // 201, since on insert such claims are replaced, not refused.
        const Reply posted = send(viewer, "POST", QStringLiteral("planner_script_comments"),
                                  {{"card_id", cardID},
                                   {"body", "first"},
                                   {"author_user_id", owner.id},
                                   {"author_name", "The Owner"},
                                   {"author_email", owner.email},
                                   {"author_kind", "visitor"},
                                   {"resolved", true},
                                   {"resolved_by", owner.id}});
        QCOMPARE(posted.status, 201);
        const QJsonObject stored = posted.array().first().toObject();
        const QString id = stored.value("id").toString();
        QCOMPARE(stored.value("author_user_id").toString(), viewer.id);
        QCOMPARE(stored.value("author_email").toString(), viewer.email);
        // The expected name is the account's address, not the "The Owner" that was sent. The same
        // holds for resolved_by_name further down.
        QCOMPARE(stored.value("author_name").toString(), viewer.email);
        QCOMPARE(stored.value("author_kind").toString(), QStringLiteral("member"));
        QCOMPARE(stored.value("resolved").toBool(), false);
        // isNull() is true for a JSON null but not for an absent key, so the column must be in the
        // answer and empty.
        QVERIFY(stored.value("resolved_by").isNull());

        const QString path = QStringLiteral("planner_script_comments?id=eq.") + id;
        QCOMPARE(send(viewer, "PATCH", path, {{"body", "edited by its author"}}).status, 200);
        // An editor may resolve this comment, as shown below, but not reword it. A 200 that
        // changed no rows would fail here: the front has to say no.
        QVERIFY(send(editor, "PATCH", path, {{"body", "rewritten"}}).status >= 400);
        // Unlike on insert, changing the author's name afterwards is refused outright, even for
        // the author.
        QVERIFY(send(viewer, "PATCH", path, {{"author_name", "The Owner"}}).status >= 400);
        // Writing the comment does not give a viewer the right to resolve it.
        QVERIFY(send(viewer, "PATCH", path, {{"resolved", true}}).status >= 400);
        // Read after the three refusals: only the author's own edit was kept.
        QCOMPARE(one("SELECT body FROM public.planner_script_comments WHERE id = $1", {id}),
                 QStringLiteral("edited by its author"));

        // The editor may resolve but names the owner as resolver. The request succeeds, and the
        // stored resolver is the editor who sent it.
        const Reply resolved = send(editor, "PATCH", path, {{"resolved", true}, {"resolved_by", owner.id}});
        QCOMPARE(resolved.status, 200);
        QCOMPARE(resolved.array().first().toObject().value("resolved_by").toString(), editor.id);
        QCOMPARE(resolved.array().first().toObject().value("resolved_by_name").toString(), editor.email);
        QVERIFY(!resolved.array().first().toObject().value("resolved_at").isNull());
    }

    // A profile's address is the account's; copying a teammate's name is harmless, their address is not.
    void aProfileAddressIsTheAccounts()
    {
        const User owner = signedInUser(QStringLiteral("provenance-owner"));
        const User member = signedInUser(QStringLiteral("provenance-member"));
        // Only the shared membership matters here, so the returned id is dropped.
        workspace(owner, {{&member, "editor"}});
        // The foreign address does not make the request fail; it is passed over, and the 200
        // stands for the rest of the change.
        QCOMPARE(send(member, "PATCH", QStringLiteral("profiles?id=eq.") + member.id,
                      {{"email", owner.email}, {"full_name", "Owner"}})
                     .status,
                 200);
        QCOMPARE(one("SELECT email FROM public.profiles WHERE id = $1", {member.id}), member.email);
        // Changes the account's address at its source, with no request to the front. The profile
        // must follow by itself, so an address that was merely locked against edits would fail the
        // next check.
        sql("UPDATE auth.users SET email = $1 WHERE id = $2", {("new-" + member.email).toUtf8(), member.id.toUtf8()});
        QCOMPARE(one("SELECT email FROM public.profiles WHERE id = $1", {member.id}), "new-" + member.email);
    }

    // A voice note's board is its card's, whatever the client names, and follows the card.
    void cardRowsFollowTheirCard()
    {
        const User owner = signedInUser(QStringLiteral("provenance-owner"));
        const User stranger = signedInUser(QStringLiteral("provenance-stranger"));
        const QString first = board(owner);
        const QString second = board(owner);
        const QString strangers = board(stranger);
        const QString cardID = card(owner, first);
        // Both board_id and user_id point at the stranger, while the card lies on the owner's
        // first board. The note is accepted with the card's board and the sender's id in their
        // place.
        const Reply note = send(owner, "POST", QStringLiteral("planner_card_voice_notes"),
                                {{"card_id", cardID}, {"board_id", strangers}, {"url", "u"}, {"user_id", stranger.id}});
        QCOMPARE(note.status, 201);
        const QString noteID = note.array().first().toObject().value("id").toString();
        QCOMPARE(note.array().first().toObject().value("board_id").toString(), first);
        QCOMPARE(note.array().first().toObject().value("user_id").toString(), owner.id);

        // Only the card is written; the note has to move to the second board without being
        // touched.
        QCOMPARE(send(owner, "PATCH", QStringLiteral("planner_cards?id=eq.") + cardID, {{"board_id", second}}).status,
                 200);
        QCOMPARE(one("SELECT board_id FROM public.planner_card_voice_notes WHERE id = $1", {noteID}), second);
        // The card's former board goes only after the move. The note surviving shows that it no
        // longer hangs on that board.
        sql("DELETE FROM public.planner_boards WHERE id = $1", {first.toUtf8()});
        QCOMPARE(one("SELECT count(*) FROM public.planner_card_voice_notes WHERE id = $1", {noteID}),
                 QStringLiteral("1"));
    }

    // A board that leaves its workspace takes its cards along, out of the teammates' sight.
    void aBoardTakesItsCardsAlong()
    {
        const User owner = signedInUser(QStringLiteral("provenance-owner"));
        const User member = signedInUser(QStringLiteral("provenance-member"));
        const QString org = workspace(owner, {{&member, "editor"}});
        const QString boardID = board(owner, org);
        const QString cardID = card(owner, boardID);
        // A default QJsonValue is JSON null, so the body is {"organization_id":null}. The object
        // still holds a key, so send() does not take it for an empty body.
        QCOMPARE(
            send(owner, "PATCH", QStringLiteral("planner_boards?id=eq.") + boardID, {{"organization_id", QJsonValue()}})
                .status,
            200);
        // The cast to text lets coalesce mix a uuid column with 'none'. A card that had been
        // deleted would give an empty string instead and fail.
        QCOMPARE(
            one("SELECT coalesce(organization_id::text, 'none') FROM public.planner_cards WHERE id = $1", {cardID}),
            QStringLiteral("none"));
        // The member is still an editor of the workspace; only the board has left it.
        QVERIFY(send(member, "GET", QStringLiteral("planner_cards?id=eq.") + cardID).array().isEmpty());
    }

    // An idempotency key counts within one user's ideas: "capture-1" is accepted from the first
    // and the second user, and only the first user's repeat is a conflict. The repeat comes last,
    // so the 409 can be laid to the same user sending it twice.
    void captureKeysAreUniquePerUser()
    {
        const User first = signedInUser(QStringLiteral("provenance-first"));
        const User second = signedInUser(QStringLiteral("provenance-second"));
        const QJsonObject idea{{"title", "i"}, {"idempotency_key", "capture-1"}};
        QCOMPARE(send(first, "POST", QStringLiteral("planner_ideas"), idea).status, 201);
        QCOMPARE(send(second, "POST", QStringLiteral("planner_ideas"), idea).status, 201);
        QCOMPARE(send(first, "POST", QStringLiteral("planner_ideas"), idea).status, 409);
    }

    // Any reader pins any message, and the pin names who pinned it; only the author edits the text.
    void pinsNameWhoPinned()
    {
        const User owner = signedInUser(QStringLiteral("provenance-owner"));
        const User author = signedInUser(QStringLiteral("provenance-author"));
        const User viewer = signedInUser(QStringLiteral("provenance-viewer"));
        const QString org = workspace(owner, {{&author, "editor"}, {&viewer, "viewer"}});
        const QString message = one("INSERT INTO public.planner_board_chat (board_id, user_id, body_text) "
                                    "VALUES ($1, $2, 'hi') RETURNING id",
                                    {board(owner, org), author.id});
        const QString path = QStringLiteral("planner_board_chat?id=eq.") + message;
        // The client chooses the time of the pin but not the name on it: the viewer sends the
        // owner's id, and the viewer's own is stored.
        const Reply pinned
            = send(viewer, "PATCH", path, {{"pinned_at", "2030-01-01T00:00:00Z"}, {"pinned_by_user_id", owner.id}});
        QCOMPARE(pinned.status, 200);
        QCOMPARE(pinned.array().first().toObject().value("pinned_by_user_id").toString(), viewer.id);
        // Same user and same row as the pin just accepted, so it is the column that decides the
        // refusal.
        QVERIFY(send(viewer, "PATCH", path, {{"body_text", "not mine"}}).status >= 400);
        // Clearing pinned_at must clear the name too, although the request sends one along. The
        // expected QJsonValue() is null and not undefined, so an answer without the key would
        // fail.
        QCOMPARE(send(owner, "PATCH", path, {{"pinned_at", QJsonValue()}, {"pinned_by_user_id", owner.id}})
                     .array()
                     .first()
                     .toObject()
                     .value("pinned_by_user_id"),
                 QJsonValue());
        QCOMPARE(one("SELECT body_text FROM public.planner_board_chat WHERE id = $1", {message}), QStringLiteral("hi"));
    }

    // Approval requests start pending and are decided only through the procedure, by another member.
    void approvalsAreDecidedByTeammates()
    {
        const User owner = signedInUser(QStringLiteral("provenance-owner"));
        const User author = signedInUser(QStringLiteral("provenance-author"));
        const User viewer = signedInUser(QStringLiteral("provenance-viewer"));
        const User stranger = signedInUser(QStringLiteral("provenance-stranger"));
        const QString org = workspace(owner, {{&author, "editor"}, {&viewer, "viewer"}});
        const QString boardID = board(owner, org);

        // In this slot the name hides the request() function used elsewhere; calls go through
        // send(). The first attempt arrives already approved, with the owner named as resolver.
        QJsonObject request{{"board_id", boardID},
                            {"user_id", author.id},
                            {"message_type", "approval_request"},
                            {"approval_status", "approved"},
                            {"approval_resolver_id", owner.id}};
        // Here the false claim is refused, not replaced as it is for comment authors. With the
        // status back to pending and the resolver removed, the same message is accepted.
        QVERIFY(send(author, "POST", QStringLiteral("planner_board_chat"), request).status >= 400);
        request.insert("approval_status", "pending");
        request.remove("approval_resolver_id");
        const Reply asked = send(author, "POST", QStringLiteral("planner_board_chat"), request);
        QCOMPARE(asked.status, 201);
        const QString id = asked.array().first().toObject().value("id").toString();
        // The status cannot be set by a plain PATCH either, even when the resolver named is
        // another member of the workspace.
        QVERIFY(send(author, "PATCH", QStringLiteral("planner_board_chat?id=eq.") + id,
                     {{"approval_status", "approved"}, {"approval_resolver_id", owner.id}})
                    .status
                >= 400);

        const QJsonObject approve{{"p_message_id", id}, {"p_status", "approved"}};
        const Reply own = send(author, "POST", QStringLiteral("rpc/resolve_chat_approval"), approve);
        QVERIFY(own.status >= 400);
        // Both refusals only promise a status of 400 or more, so the message tells them apart:
        // deciding one's own request here, not being a member below. Rewording either on the
        // server means changing this test.
        QVERIFY(own.object().value("message").toString().contains(QStringLiteral("your own")));
        const Reply outside = send(stranger, "POST", QStringLiteral("rpc/resolve_chat_approval"), approve);
        QVERIFY(outside.status >= 400);
        QVERIFY(outside.object().value("message").toString().contains(QStringLiteral("member")));
        // After the refused PATCH and the two refused calls the request must still be open, so the
        // decision below is its first.
        QCOMPARE(one("SELECT approval_status FROM public.planner_board_chat WHERE id = $1", {id}),
                 QStringLiteral("pending"));

        // A viewer's role is enough to decide a teammate's request. The verdict is "rejected", so
        // it cannot be mistaken for one of the refused approvals.
        const Reply decided = send(viewer, "POST", QStringLiteral("rpc/resolve_chat_approval"),
                                   {{"p_message_id", id}, {"p_status", "rejected"}, {"p_note", "not yet"}});
        QCOMPARE(decided.status, 200);
        // In SQL, || gives NULL as soon as one operand is NULL, so this one comparison needs
        // status, resolver and note all set: "rejected", the viewer's id, "not yet".
        QCOMPARE(one("SELECT approval_status || ' ' || approval_resolver_id || ' ' || approval_note "
                     "FROM public.planner_board_chat WHERE id = $1",
                     {id}),
                 QStringLiteral("rejected %1 not yet").arg(viewer.id));
    }
};

// Runs the slots under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(RowProvenanceTest)
#include "tst_rowprovenance.moc"
