// The product web site's two pages on the local backend: making and renaming workspaces, and
// accepting an invitation, as a browser uses them; forms that did not come from the page and
// names that carry markup.

#include "tests/LocalBackend/ExtraServer.h"
#include "tests/LocalBackend/OwnerDatabase.h"
#include "tests/LocalBackend/PageBrowser.h"
#include "tests/Support/LocalHumanCheck.h"

#include <QJsonArray>

using namespace BackendFixture;

namespace {

// Binds the parameters to $1, $2 and so on as UTF-8 text and returns the first column of the first
// row. Without a row both value(0) calls fall back to an empty value, so "no such row" compares
// equal to QString(); the membership checks rely on that.
QString one(const QString &statement, const QStringList &params = {})
{
    QList<QByteArray> values;
    for (const QString &param : params)
        values.append(param.toUtf8());
    return sql(statement.toUtf8(), values).value(0).value(0);
}

// Writes the row straight into the table, so neither the page's checks on names nor its form is
// involved. RETURNING hands back the id of exactly this row, which matters for owners who get
// several workspaces.
QString ownedWorkspace(const User &owner, const QString &name)
{
    return one("INSERT INTO public.organizations (name, owner_id) VALUES ($1, $2) RETURNING id", {name, owner.id});
}

// Invites through the web API as the app does; the path of the link it hands out.
// The sign-up mail the server "sent" to an address (other suites mail at the same time).
QJsonObject signUpMailTo(const QString &email)
{
    // The folder is read once, without waiting, so the mail must already be there when this is
    // called. If an address was mailed more than once, the first file name in sort order wins; use
    // an address made for the one test.
    const QDir folder(info().mailDir);
    for (const QString &name : folder.entryList({QStringLiteral("*-signup-*.json")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        // A file that cannot be opened or parsed becomes an empty object. Its "to" is then an
        // empty string, which matches no real address, and the search goes on.
        const QJsonObject mail = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                                                : QJsonObject();
        if (mail.value(QLatin1String("to")).toString().compare(email, Qt::CaseInsensitive) == 0)
            return mail;
    }
    // An empty object means no mail was found; callers have to check isEmpty() before they use the
    // link in it.
    return {};
}

QString invite(const User &inviter, const QString &org, const QString &email, const QString &role = QStringLiteral("editor"))
{
    // The request below carries an address and a role but no workspace, so the inviter's profile
    // has to point at org before it is sent.
    sql("UPDATE public.profiles SET active_organization_id = $1 WHERE id = $2", {org.toUtf8(), inviter.id.toUtf8()});
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("role"), role}};
    const Reply reply = request("POST", info().url + QStringLiteral("/api/team/invite"),
                                QJsonDocument(body).toJson(QJsonDocument::Compact),
                                {{"Authorization", "Bearer " + inviter.accessToken}});
    // QVERIFY leaves the function with a bare return, which does not compile in one that returns a
    // QString. A failed invitation therefore ends the whole run, as nothing after it could work
    // without the link.
    if (reply.status != 200)
        qFatal("invite failed: %s", reply.body.constData());
    const QUrl link(reply.object().value(QLatin1String("data")).toObject().value(QLatin1String("invite_link")).toString());
    return link.path();
}

// A workspace "Crew" of an owner named "Inviter", with an invitation for a second account.
struct CrewInvitation
{
    // Carries the full name "Inviter", which the texts expected of closed invitations repeat.
    User owner;
    QString org;
    // Has an account already, so a test can sign in on the invitation page at once instead of
    // signing up first.
    User invitee;
    // The path alone, without the server. The page is read from it and its forms are posted back
    // to it.
    QString link;
};

// The order matters: the invitation needs the workspace, and the workspace its owner. The names
// "Inviter" and "Crew" are fixed because closedInvitationsSaySo compares whole sentences that
// contain them; change them in both places.
CrewInvitation crewInvitation(const QString &tag)
{
    CrewInvitation crew;
    crew.owner = signedInUser(tag + QStringLiteral("-owner"));
    sql("UPDATE public.profiles SET full_name = 'Inviter' WHERE id = $1", {crew.owner.id.toUtf8()});
    crew.org = ownedWorkspace(crew.owner, QStringLiteral("Crew"));
    crew.invitee = signedInUser(tag + QStringLiteral("-invitee"));
    crew.link = invite(crew.owner, crew.org, crew.invitee.email);
    return crew;
}

// The invitee's accept form, as the page shows it once they have signed in.
QString acceptFormToken(PageBrowser &browser, const CrewInvitation &crew)
{
    // The page is loaded first because the sign-in form and its token come from it. Afterwards the
    // browser stays signed in as the invitee, and the token can be kept and posted later, when the
    // page itself no longer offers the form.
    browser.get(crew.link);
    browser.signIn(crew.link, QStringLiteral("sign-in"), crew.invitee.email);
    return browser.formToken(crew.link, QStringLiteral("accept"));
}

// Gives status and role in one string, such as "active:manager", so a single comparison checks
// both. It is empty when the person has no membership row in the workspace.
QString memberStatus(const QString &org, const QString &userId)
{
    return one("SELECT status || ':' || role FROM public.organization_members WHERE organization_id = $1 AND user_id = $2",
               {org, userId});
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. Each PageBrowser stands for one browser with its own cookies, and its
// "last" is the latest reply. Tests load a page, sign in, then either submit a form as the page
// shows it or post a hand-made body with a token taken from elsewhere. What the page says is then
// compared with the rows in the database, so that a refusal also has to leave the data unchanged.
class WebPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void workspacesAreCreatedListedAndRenamedByTheirOwner()
    {
        const User owner = signedInUser(QStringLiteral("pages-owner"));
        PageBrowser browser;
        QCOMPARE(browser.get(QStringLiteral("/workspaces")).status, 200);
        // The second argument is empty because the workspace forms each have a path of their own.
        // The invitation page posts its forms to a single path and tells them apart by an action
        // such as "sign-in" or "accept".
        QCOMPARE(browser.signIn(QStringLiteral("/workspaces/sign-in"), {}, owner.email).status, 200);
        QVERIFY(browser.last.body.contains("Signed in as " + owner.email.toUtf8()));

        // Holds angle brackets, an ampersand and quotes, the characters that could break out of
        // text or an attribute in HTML.
        const QString marked = QStringLiteral("Studio <b>bold</b> & \"quotes\"");
        QCOMPARE(browser.submit(QStringLiteral("/workspaces/create"), {}, {{QStringLiteral("name"), marked}}).status, 200);
        // Two checks are needed: the raw tag must be absent, and the escaped name must be present.
        // The first alone would also pass if the page had dropped the name or cut the markup out
        // of it.
        QVERIFY(!browser.last.body.contains("<b>bold</b>"));
        QVERIFY(browser.last.body.contains("Studio &lt;b&gt;bold&lt;/b&gt; &amp; &quot;quotes&quot;"));
        // The owner has just this one workspace so far, so looking it up by owner alone is
        // unambiguous.
        const QString org = one("SELECT id FROM public.organizations WHERE owner_id = $1", {owner.id});
        // Creating a workspace must also enter its owner as an active member, not just fill in
        // owner_id.
        QCOMPARE(memberStatus(org, owner.id), QStringLiteral("active:owner"));
        QVERIFY(browser.last.body.contains("<td>Owner</td>"));

        // The blanks around the name are there to be trimmed: "  Studio  " has to be stored as
        // "Studio".
        QCOMPARE(browser.submit(QStringLiteral("/workspaces/rename"), {},
                                {{QStringLiteral("id"), org}, {QStringLiteral("name"), QStringLiteral("  Studio  ")}})
                     .status,
                 200);
        QCOMPARE(one("SELECT name FROM public.organizations WHERE id = $1", {org}), QStringLiteral("Studio"));

        // A member who is no owner sees the workspace with their role and no rename form; a rename
        // form of a workspace of their own does not rename this one.
        const User editor = signedInUser(QStringLiteral("pages-editor"));
        sql("INSERT INTO public.organization_members (organization_id, user_id, role) VALUES ($1, $2, 'editor')",
            {org.toUtf8(), editor.id.toUtf8()});
        // With a workspace of their own the editor's page carries a rename form, and so a genuine
        // rename token. Without it the refusal below could come from a missing token instead of
        // from the ownership check.
        ownedWorkspace(editor, QStringLiteral("Mine"));
        PageBrowser other;
        other.get(QStringLiteral("/workspaces"));
        other.signIn(QStringLiteral("/workspaces/sign-in"), {}, editor.email);
        // The three cells are name, role and rename form; the last one is empty for a member who
        // is not the owner.
        QVERIFY(other.last.body.contains("<td>Studio</td><td>Editor</td><td></td>"));
        // The body stops right after "form_token=", so each post below can append a different
        // token to the same request.
        const QByteArray renameOther = "id=" + org.toUtf8() + "&name=Taken&form_token=";
        QCOMPARE(other.post(QStringLiteral("/workspaces/rename"),
                            renameOther + other.formToken(QStringLiteral("/workspaces/rename")).toUtf8())
                     .status,
                 403);
        // The text shows which check refused the post: the token was accepted, and the workspace
        // in the id field was not the sender's.
        QVERIFY(other.last.body.contains("Only a workspace's owner can rename it."));
        // Forged forms: a create form's token, and the owner's own rename form posted from another browser.
        QCOMPARE(other.post(QStringLiteral("/workspaces/rename"),
                            renameOther + other.formToken(QStringLiteral("/workspaces/create")).toUtf8())
                     .status,
                 403);
        // Here the token belongs to a rename form of the right workspace, but to the owner's
        // browser. It must not count together with the editor's cookies.
        QCOMPARE(other.post(QStringLiteral("/workspaces/rename"),
                            renameOther + browser.formToken(QStringLiteral("/workspaces/rename")).toUtf8())
                     .status,
                 403);
        // The three refused posts all asked for the name "Taken"; none may have reached the table.
        QCOMPARE(one("SELECT name FROM public.organizations WHERE id = $1", {org}), QStringLiteral("Studio"));

        // Signing out ends the page's session.
        QCOMPARE(browser.submit(QStringLiteral("/workspaces/sign-out"), {}, {}).status, 200);
        QVERIFY(!browser.last.body.contains("Signed in as"));
    }

    void workspaceNamesStayInBounds_data()
    {
        // An empty message means that the row expects success and the page's text is not compared.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Blanks alone count as no name at all, in line with the trimming that renaming shows.
        QTest::newRow("empty") << QStringLiteral("   ") << 400 << QStringLiteral("Enter a name for the workspace.");
        QTest::newRow("81 characters") << QString(81, u'x') << 400
                                       << QStringLiteral("A workspace name can be at most 80 characters long.");
        QTest::newRow("80 characters") << QString(80, u'x') << 200 << QString();
        // U+1F600 takes two UTF-16 units and four UTF-8 bytes, so this name has a QString size of
        // 160 and 320 bytes. It must still pass, because the limit counts characters, not units or
        // bytes.
        QTest::newRow("80 letters beyond the basic plane") << QString::fromUcs4(std::u32string(80, U'\U0001F600').data(), 80)
                                                             << 200 << QString();
        // An "e" followed by U+0301 is two code points but one letter to the reader. The name has
        // 160 code points and must pass as 80 letters; together with the next row this pins the
        // limit between 80 and 81 letters.
        QTest::newRow("80 letters typed with combining accents") << QStringLiteral("e\u0301").repeated(80) << 200 << QString();
        QTest::newRow("81 letters typed with combining accents")
            << QStringLiteral("e\u0301").repeated(81) << 400 << QStringLiteral("A workspace name can be at most 80 characters long.");
        // U+2028 is Unicode's line separator. A check for "\n" alone would let it through.
        QTest::newRow("two lines") << QStringLiteral("Studio\u2028Two") << 400
                                   << QStringLiteral("A workspace name must be a single line of text.");
    }

    void workspaceNamesStayInBounds()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Every row needs an owner without workspaces, since the count below must be exactly 1 or
        // 0.
        const User owner = signedInUser(QStringLiteral("pages-names"));
        PageBrowser browser;
        browser.get(QStringLiteral("/workspaces"));
        browser.signIn(QStringLiteral("/workspaces/sign-in"), {}, owner.email);
        QCOMPARE(browser.submit(QStringLiteral("/workspaces/create"), {}, {{QStringLiteral("name"), name}}).status, status);
        // Counts in both directions: an accepted name makes one workspace, and a refused one
        // leaves none behind.
        QCOMPARE(one("SELECT count(*) FROM public.organizations WHERE owner_id = $1", {owner.id}),
                 status == 200 ? QStringLiteral("1") : QStringLiteral("0"));
        if (!message.isEmpty())
            QVERIFY(browser.last.body.contains(message.toUtf8()));
    }

    void aPersonOwnsAtMostTwentyWorkspaces()
    {
        const User owner = signedInUser(QStringLiteral("pages-limit"));
        // Adds w0 to w18, 19 workspaces, directly in the table. That leaves room for exactly one
        // more, so the two posts below meet the limit from both sides: the 20th is accepted and
        // the 21st refused with 409.
        for (int i = 0; i < 19; ++i)
            ownedWorkspace(owner, QStringLiteral("w%1").arg(i));
        PageBrowser browser;
        browser.get(QStringLiteral("/workspaces"));
        browser.signIn(QStringLiteral("/workspaces/sign-in"), {}, owner.email);
        QCOMPARE(browser.submit(QStringLiteral("/workspaces/create"), {}, {{QStringLiteral("name"), QStringLiteral("20th")}})
                     .status,
                 200);
        QCOMPARE(browser.submit(QStringLiteral("/workspaces/create"), {}, {{QStringLiteral("name"), QStringLiteral("21st")}})
                     .status,
                 409);
        // The count proves that the refused request did not add a row before it was answered.
        QCOMPARE(one("SELECT count(*) FROM public.organizations WHERE owner_id = $1", {owner.id}), QStringLiteral("20"));
    }

    void signInRefusesWrongPasswordsAndForgedForms_data()
    {
        // The text in "how" selects the branch in the test. Whatever is neither "wrong password"
        // nor "no token" runs the last branch, so a new kind of case needs a branch of its own.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong password") << QStringLiteral("wrong password") << 400;
        QTest::newRow("no form token") << QStringLiteral("no token") << 403;
        QTest::newRow("no form key cookie") << QStringLiteral("other browser") << 403;
    }

    void signInRefusesWrongPasswordsAndForgedForms()
    {
        QFETCH(QString, how);
        QFETCH(int, status);
        const User user = signedInUser(QStringLiteral("pages-signin"));
        PageBrowser browser;
        browser.get(QStringLiteral("/workspaces"));
        const QString token = browser.formToken(QStringLiteral("/workspaces/sign-in"));
        // The address is percent-encoded because the body is form data. For the same reason
        // "correct+horse" below means the password "correct horse", the right one: those two cases
        // can only be refused because of the form.
        const QByteArray credentials = "email=" + QUrl::toPercentEncoding(user.email) + "&password=";
        Reply reply;
        if (how == QLatin1String("wrong password")) {
            reply = browser.signIn(QStringLiteral("/workspaces/sign-in"), {}, user.email, QStringLiteral("not it"));
            QVERIFY(reply.body.contains("That e-mail address and password don't match an account."));
        } else if (how == QLatin1String("no token")) {
            reply = browser.post(QStringLiteral("/workspaces/sign-in"), credentials + "correct+horse");
        } else {
            // This browser never loaded the page and so holds no form key cookie. The token it
            // posts is genuine but was issued to the other browser.
            PageBrowser elsewhere;
            reply = elsewhere.post(QStringLiteral("/workspaces/sign-in"),
                                   credentials + "correct+horse&form_token=" + token.toUtf8());
        }
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.body.contains("Signed in as"));
        // A refusal may come without a cookie or with some other one, but its Set-Cookie header
        // must not begin a page session.
        QVERIFY(reply.header("Set-Cookie").isEmpty() || !reply.header("Set-Cookie").startsWith("olvar_page_session="));
    }

    void anInviteeSignsInAcceptsOnceAndJoinsTheTeam()
    {
        const User owner = signedInUser(QStringLiteral("pages-inviter"));
        // Both the inviter's name and the workspace's name carry markup, as the invitation page
        // shows both to someone who may not know either.
        sql("UPDATE public.profiles SET full_name = 'Ann <Owner>' WHERE id = $1", {owner.id.toUtf8()});
        const QString org = ownedWorkspace(owner, QStringLiteral("Crew <i>one</i>"));
        const User invitee = signedInUser(QStringLiteral("pages-invitee"));
        // Asks for manager instead of the helper's default, editor, so the page's wording and the
        // stored role show that the invited role is carried all the way through.
        const QString link = invite(owner, org, invitee.email, QStringLiteral("manager"));

        PageBrowser browser;
        // Nobody is signed in yet: the invitation can be read before the visitor has said who they
        // are.
        QCOMPARE(browser.get(link).status, 200);
        const QByteArray shown = browser.last.body;
        QVERIFY(shown.contains("Ann &lt;Owner&gt; invited " + invitee.email.toUtf8()
                               + " to join Crew &lt;i&gt;one&lt;/i&gt; as Manager."));
        QVERIFY(!shown.contains("<i>one</i>"));
        QCOMPARE(browser.signIn(link, QStringLiteral("sign-in"), invitee.email).status, 200);
        QVERIFY(browser.last.body.contains("Accept invitation"));

        // A form that did not come from this browser's page accepts nothing.
        PageBrowser forger;
        forger.get(link);
        // The forger has loaded the page and has cookies of its own, so only the origin of the
        // token is wrong.
        QCOMPARE(forger.post(link, "action=accept&form_token=" + browser.formToken(link, QStringLiteral("accept")).toUtf8())
                     .status,
                 403);
        // Empty means there is no membership row at all, not even an inactive one.
        QCOMPARE(memberStatus(org, invitee.id), QString());

        // The same invitation still works here, so the forger's refused post has not used it up.
        QCOMPARE(browser.submit(link, QStringLiteral("accept"), {}).status, 200);
        QVERIFY(browser.last.body.contains("You're now a manager in Crew &lt;i&gt;one&lt;/i&gt;."));
        QCOMPARE(memberStatus(org, invitee.id), QStringLiteral("active:manager"));

        // The inviter's team lists the new member.
        const Reply team = request("GET", info().url + QStringLiteral("/api/team/members"), {},
                                   {{"Authorization", "Bearer " + owner.accessToken}});
        // The list holds other members too, at least the owner, so one match on user_id is enough
        // and the order does not matter.
        bool listed = false;
        for (const QJsonValue &member : team.object().value(QLatin1String("data")).toObject().value(QLatin1String("members")).toArray())
            listed = listed || member.toObject().value(QLatin1String("user_id")).toString() == invitee.id;
        QVERIFY(listed);

        // The link works once.
        QCOMPARE(browser.get(link).status, 410);
        QVERIFY(browser.last.body.contains("has already been accepted"));
    }

    void aDifferentSignedInPersonCannotAccept()
    {
        const CrewInvitation crew = crewInvitation(QStringLiteral("pages-wrong-person"));
        const User stranger = signedInUser(QStringLiteral("pages-stranger"));
        const QString &link = crew.link;
        PageBrowser browser;
        const QString acceptToken = acceptFormToken(browser, crew);
        // An empty token would be refused as a bad form, and the 403 below would then say nothing
        // about the person who posts it.
        QVERIFY(!acceptToken.isEmpty());
        // The token was taken while the invitee was signed in. The same browser now changes
        // accounts, so its later post differs from a good one in who is signed in.
        browser.submit(link, QStringLiteral("sign-out"), {});
        browser.signIn(link, QStringLiteral("sign-in"), stranger.email);
        QVERIFY(browser.last.body.contains("You're signed in as " + stranger.email.toUtf8()));
        // formToken gives an empty string when the page has no such form, which shows that the
        // stranger is not even offered one.
        QVERIFY(browser.formToken(link, QStringLiteral("accept")).isEmpty());
        // Even with a good accept form the wrong person is refused.
        QCOMPARE(browser.post(link, "action=accept&form_token=" + acceptToken.toUtf8()).status, 403);
        QVERIFY(browser.last.body.contains("This invitation is for " + crew.invitee.email.toLower().toUtf8()));
        QCOMPARE(memberStatus(crew.org, stranger.id), QString());
        // The refused attempt must leave the invitation open for the person it was meant for.
        QCOMPARE(one("SELECT status FROM public.organization_invites WHERE organization_id = $1", {crew.org}),
                 QStringLiteral("pending"));
    }

    void closedInvitationsSaySo_data()
    {
        // The statement in "change" is run with the workspace's id as its one parameter, $1, so
        // each must use it exactly that way.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // Only the time is moved, to one minute ago. The status stays "pending", so the page has
        // to compare expires_at itself.
        QTest::newRow("expired") << QStringLiteral("UPDATE public.organization_invites SET expires_at = now() - interval "
                                                   "'1 minute' WHERE organization_id = $1")
                                 << 410 << QStringLiteral("This invitation to Crew has expired. Ask Inviter for a new one.");
        QTest::newRow("revoked") << QStringLiteral("UPDATE public.organization_invites SET status = 'revoked' WHERE "
                                                   "organization_id = $1")
                                 << 410 << QStringLiteral("This invitation to Crew was withdrawn.");
        QTest::newRow("used") << QStringLiteral("UPDATE public.organization_invites SET status = 'accepted' WHERE "
                                                "organization_id = $1")
                              << 410
                              << QStringLiteral("This invitation to Crew has already been accepted. Members of Crew choose "
                                                "it in Olvar Planner's workspace switcher; if you're no longer a member, "
                                                "ask Inviter for a new invitation.");
        // With the row gone the server no longer knows a workspace or an inviter to name. The
        // answer is therefore a general text with 404, where the other rows get 410.
        QTest::newRow("unknown") << QStringLiteral("DELETE FROM public.organization_invites WHERE organization_id = $1")
                                 << 404 << QStringLiteral("This invitation link isn't valid.");
    }

    void closedInvitationsSaySo()
    {
        QFETCH(QString, change);
        QFETCH(int, status);
        QFETCH(QString, text);
        const CrewInvitation crew = crewInvitation(QStringLiteral("pages-closed"));
        PageBrowser browser;
        // The form has to be fetched while the invitation is still open, since the change below
        // closes it. This is the case of someone who leaves the page open and accepts too late.
        const QString acceptToken = acceptFormToken(browser, crew);
        QVERIFY(!acceptToken.isEmpty());
        sql(change.toUtf8(), {crew.org.toUtf8()});

        QCOMPARE(browser.get(crew.link).status, status);
        QVERIFY2(browser.last.body.contains(text.toUtf8()), browser.last.body.constData());
        // Posting the old form must give the same status as reading the page. A check made only
        // when the page is shown would let this acceptance through.
        QCOMPARE(browser.post(crew.link, "action=accept&form_token=" + acceptToken.toUtf8()).status, status);
        // This holds for the "used" row as well: there only the invitation's status was changed,
        // and nobody became a member.
        QCOMPARE(memberStatus(crew.org, crew.invitee.id), QString());
    }

    // An admin invites a second admin, then is made a manager: the invitation offers more than its
    // inviter holds, so the page says so and nothing, not even the database's owner, accepts it.
    void anInvitationGivesNoMoreThanItsInviterStillHolds()
    {
        const User owner = signedInUser(QStringLiteral("pages-demoted-owner"));
        const QString org = ownedWorkspace(owner, QStringLiteral("Crew"));
        const User admin = signedInUser(QStringLiteral("pages-demoted-admin"));
        sql("UPDATE public.profiles SET full_name = 'Ada' WHERE id = $1", {admin.id.toUtf8()});
        sql("INSERT INTO public.organization_members (organization_id, user_id, role) VALUES ($1, $2, 'admin')",
            {org.toUtf8(), admin.id.toUtf8()});
        const User invitee = signedInUser(QStringLiteral("pages-demoted-invitee"));
        const QString link = invite(admin, org, invitee.email, QStringLiteral("admin"));
        PageBrowser browser;
        // The same steps as acceptFormToken, written out because there is no CrewInvitation here:
        // the inviter is an admin and not the workspace's owner.
        const QString acceptToken = [&] {
            browser.get(link);
            browser.signIn(link, QStringLiteral("sign-in"), invitee.email);
            return browser.formToken(link, QStringLiteral("accept"));
        }();
        QVERIFY(!acceptToken.isEmpty());

        // Changing a role works on the caller's active workspace. The owner has not invited anyone
        // in this test, so invite() has not set theirs and it is done here.
        sql("UPDATE public.profiles SET active_organization_id = $1 WHERE id = $2", {org.toUtf8(), owner.id.toUtf8()});
        const Reply demoted = request("PATCH", info().url + QStringLiteral("/api/team/members/") + admin.id,
                                      R"({"role":"manager"})", {{"Authorization", "Bearer " + owner.accessToken}});
        QCOMPARE(demoted.status, 200);

        QCOMPARE(browser.get(link).status, 410);
        QVERIFY2(browser.last.body.contains("This invitation to Crew offered more than Ada can give now."),
                 browser.last.body.constData());
        // The token dates from before the demotion, so the inviter's role has to be checked again
        // at the moment of accepting.
        QCOMPARE(browser.post(link, "action=accept&form_token=" + acceptToken.toUtf8()).status, 410);
        QCOMPARE(memberStatus(org, invitee.id), QString());
        OwnerDatabase database;
        // This update goes past the web server altogether. SQLSTATE 42501 is PostgreSQL's
        // insufficient_privilege, so here the refusal comes from the database itself.
        QCOMPARE(database.run("UPDATE public.organization_invites SET status = 'accepted' WHERE organization_id = '"
                              + org.toUtf8() + "'")
                     .sqlState,
                 QByteArray("42501"));

        // Made an admin again, the inviter's invitation holds once more.
        request("PATCH", info().url + QStringLiteral("/api/team/members/") + admin.id, R"({"role":"admin"})",
                {{"Authorization", "Bearer " + owner.accessToken}});
        // Neither the refused post nor the refused update closed the invitation; it only does not
        // hold while the inviter's role is too low.
        QCOMPARE(browser.get(link).status, 200);
        QCOMPARE(browser.submit(link, QStringLiteral("accept"), {}).status, 200);
        QCOMPARE(memberStatus(org, invitee.id), QStringLiteral("active:admin"));
    }

    void signingUpOnTheInvitationMailsAConfirmationFirst()
    {
        const User owner = signedInUser(QStringLiteral("pages-signup-owner"));
        const QString org = ownedWorkspace(owner, QStringLiteral("Crew"));
        // Only an address is made here, without an account, as the sign-up form is what should
        // create it.
        const QString email = uniqueEmail(QStringLiteral("pages-newcomer"));
        const QString link = invite(owner, org, email);
        PageBrowser browser;
        browser.get(link);

        // An invitation is tied to its address. Signing up with another one is refused with 400,
        // and the page names the reason.
        QCOMPARE(browser.submit(link, QStringLiteral("sign-up"),
                                {{QStringLiteral("email"), uniqueEmail(QStringLiteral("someone-else"))},
                                 {QStringLiteral("password"), QStringLiteral("correct horse")}})
                     .status,
                 400);
        QVERIFY(browser.last.body.contains("Sign up with the invited address"));

        QCOMPARE(browser.submit(link, QStringLiteral("sign-up"),
                                {{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("correct horse")}})
                     .status,
                 200);
        QVERIFY(browser.last.body.contains("We've sent a confirmation link to " + email.toLower().toUtf8()));
        // Addresses are looked up in lower case because that is how the account is stored.
        // PostgreSQL writes a true boolean as "t".
        QCOMPARE(one("SELECT email_confirmed_at IS NULL FROM auth.users WHERE email = $1", {email.toLower()}), QStringLiteral("t"));
        // Unconfirmed, the new account cannot sign in to accept.
        QCOMPARE(browser.signIn(link, QStringLiteral("sign-in"), email).status, 400);
        QVERIFY(browser.last.body.contains("Confirm your e-mail address first"));
        // The mailed link confirms the address and lands on a page that leads back to the invitation,
        // and nowhere else.
        const QJsonObject mailed = signUpMailTo(email.toLower());
        QVERIFY(!mailed.isEmpty());
        // The mailed link is a full address and is requested without the browser's cookies, as it
        // may be opened anywhere. The redirect is not followed, so its Location can be examined.
        const Reply confirmed = request("GET", mailed.value("link").toString());
        QCOMPARE(confirmed.status, 303);
        const QString landing = QString::fromUtf8(confirmed.header("Location"));
        QVERIFY2(landing.startsWith(info().url + QStringLiteral("/confirmed?next=")), qPrintable(landing));
        QCOMPARE(browser.get(landing.mid(info().url.size())).status, 200);
        QVERIFY2(browser.last.body.contains("Your address is confirmed"), browser.last.body.constData());
        QVERIFY2(browser.last.body.contains("<a href=\"" + link.toUtf8() + "\">Open the invitation</a>"),
                 browser.last.body.constData());
        QCOMPARE(one("SELECT email_confirmed_at IS NOT NULL FROM auth.users WHERE email = $1", {email.toLower()}),
                 QStringLiteral("t"));
        // A target that begins with two slashes looks like a local path but leads browsers to
        // another host. Testing for a leading slash would not be enough, so the page must not
        // repeat this target anywhere.
        QVERIFY(!request("GET", info().url + "/confirmed?next="
                                    + QString::fromLatin1(QUrl::toPercentEncoding("//elsewhere.example/invite/x")))
                     .body.contains("elsewhere"));
        // Signing up and confirming do not accept the invitation. It is still open, and the new
        // account has to sign in and accept like any other.
        QCOMPARE(browser.get(link).status, 200);
        QCOMPARE(browser.signIn(link, QStringLiteral("sign-in"), email).status, 200);
        QCOMPARE(browser.submit(link, QStringLiteral("accept"), {}).status, 200);
        // The account was created by the server and its id is not known here, so the membership is
        // found through the address.
        QCOMPARE(one("SELECT m.status FROM public.organization_members m JOIN auth.users u ON u.id = m.user_id "
                     "WHERE m.organization_id = $1 AND u.email = $2",
                     {org, email.toLower()}),
                 QStringLiteral("active"));
    }
    // Where the server asks every sign-up for the human check, the invitation's own sign-up asks
    // for it too, and creates the account once it is passed.
    void signingUpOnTheInvitationAsksForTheHumanCheck()
    {
        const User owner = signedInUser(QStringLiteral("pages-checked-owner"));
        const QString org = ownedWorkspace(owner, QStringLiteral("Checked crew"));
        const QString email = uniqueEmail(QStringLiteral("pages-checked-newcomer"));
        // The invitation is made on the main server and opened on the second one. That works
        // because the link is only a path and both servers see the same invitations.
        const QString link = invite(owner, org, email);
        ExtraServer server({QStringLiteral("--captcha"), QStringLiteral("on")}, ExtraServer::Keys::Shared);
        // An empty address means the second server did not start; without this check the steps
        // below would fail in less obvious ways.
        QVERIFY(!server.url.isEmpty());
        PageBrowser browser(server.url);
        QVERIFY(browser.get(link).body.contains("/turnstile/v0/api.js"));
        const QList<QPair<QString, QString>> credentials{{QStringLiteral("email"), email},
                                                         {QStringLiteral("password"), QStringLiteral("correct horse")}};
        // Address and password are good, so the missing captcha_token is the only reason for the
        // 400.
        QCOMPARE(browser.submit(link, QStringLiteral("sign-up"), credentials).status, 400);
        QVERIFY2(browser.last.body.contains("Complete the human check"), browser.last.body.constData());
        // The check has to come before the account is made; otherwise the second attempt below
        // would meet an address already taken.
        QCOMPARE(one("SELECT count(*) FROM auth.users WHERE email = $1", {email.toLower()}), QStringLiteral("0"));

        QList<QPair<QString, QString>> checked = credentials;
        // The token is requested for the second server's address, the server that will verify it.
        checked.append({QStringLiteral("captcha_token"), LocalHumanCheck::token(server.url)});
        QCOMPARE(browser.submit(link, QStringLiteral("sign-up"), checked).status, 200);
        QVERIFY2(browser.last.body.contains("We've sent a confirmation link to " + email.toLower().toUtf8()),
                 browser.last.body.constData());
    }

    // Another page on this host (any port) can set the pages' cookies. A form key of its choosing,
    // or the planter's own from its sign-in, makes no form of the planter's count in the victim's
    // session.
    void aPlantedFormKeyPostsNothingForTheVictim_data()
    {
        // False plants a key that the server never issued, true one that the server gave to the
        // planter's browser.
        QTest::addColumn<bool>("keyOfTheServer");
        QTest::newRow("a key the planter chose") << false;
        QTest::newRow("the planter's own key") << true;
    }

    void aPlantedFormKeyPostsNothingForTheVictim()
    {
        QFETCH(bool, keyOfTheServer);
        const User planter = signedInUser(QStringLiteral("pages-planter"));
        const User victim = signedInUser(QStringLiteral("pages-planted"));
        PageBrowser attacker;
        const QByteArray chosen(43, 'k');
        // The chosen key is set before the first visit, so every form this browser receives is
        // built while that key is in place.
        if (!keyOfTheServer)
            attacker.setCookie("olvar_page_form", chosen);
        attacker.get(QStringLiteral("/workspaces"));
        attacker.signIn(QStringLiteral("/workspaces/sign-in"), {}, planter.email);
        const QString createToken = attacker.formToken(QStringLiteral("/workspaces/create"));
        QVERIFY(!createToken.isEmpty());

        PageBrowser browser;
        browser.get(QStringLiteral("/workspaces"));
        browser.signIn(QStringLiteral("/workspaces/sign-in"), {}, victim.email);
        QVERIFY(browser.last.body.contains("Signed in as " + victim.email.toUtf8()));
        // Replaces the victim's form key after their sign-in. Key and token now both come from the
        // planter, and what still differs is the session, so the form must be bound to that as
        // well.
        browser.setCookie("olvar_page_form", keyOfTheServer ? attacker.cookie("olvar_page_form") : chosen);
        const Reply posted = browser.post(QStringLiteral("/workspaces/create"),
                                          "name=Planted&form_token=" + QUrl::toPercentEncoding(createToken));
        // Any refusal will do; the test leaves open which error status the server picks. The count
        // below is what proves that nothing was created.
        QVERIFY2(posted.status >= 400, qPrintable(QString::number(posted.status)));
        QCOMPARE(one("SELECT count(*) FROM public.organizations WHERE owner_id = $1", {victim.id}), QStringLiteral("0"));
    }

    // A session cookie planted by another page (the planter's own sign-in) signs the victim in as
    // nobody, and the answer ends it.
    void aPlantedSessionSignsNobodyIn()
    {
        const User planter = signedInUser(QStringLiteral("pages-session-planter"));
        PageBrowser attacker;
        attacker.get(QStringLiteral("/workspaces"));
        attacker.signIn(QStringLiteral("/workspaces/sign-in"), {}, planter.email);
        const QByteArray session = attacker.cookie("olvar_page_session");
        QVERIFY(!session.isEmpty());

        PageBrowser browser;
        // This visit gives the browser cookies of its own before the session is planted, so the
        // foreign session arrives next to a form key it was not issued with.
        browser.get(QStringLiteral("/workspaces"));
        browser.setCookie("olvar_page_session", session);
        const Reply shown = browser.get(QStringLiteral("/workspaces"));
        // A foreign session is no error for the visitor: they get the ordinary page, as someone
        // who is not signed in.
        QCOMPARE(shown.status, 200);
        QVERIFY(!shown.body.contains("Signed in as"));
        // The reply must also remove the cookie, or the browser would go on sending the planted
        // session.
        QVERIFY(browser.cookie("olvar_page_session").isEmpty());
        // The planter's own browser stays signed in.
        QVERIFY(attacker.get(QStringLiteral("/workspaces")).body.contains("Signed in as " + planter.email.toUtf8()));
    }

    // The pages ask for the human check when the server asks it of every sign-in, and when the
    // account has failed too often, counted with the app's sign-in.
    void pagesAskForTheHumanCheck_data()
    {
        // "settings" are the second server's arguments, and "appFailures" is the number of wrong
        // passwords sent through the app's sign-in first. Each row brings about the check in one
        // way only.
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<int>("appFailures");
        QTest::newRow("--captcha on") << QStringList{QStringLiteral("--captcha"), QStringLiteral("on")} << 0;
        QTest::newRow("after the app's failures") << QStringList() << 5;
    }

    void pagesAskForTheHumanCheck()
    {
        QFETCH(QStringList, settings);
        QFETCH(int, appFailures);
        const User user = signedInUser(QStringLiteral("pages-check"));
        ExtraServer server(settings, ExtraServer::Keys::Shared);
        QVERIFY(!server.url.isEmpty());
        // These go to the app's endpoint and not to the page, so the page can only ask for the
        // check if both count the same failures. With 0 the loop does nothing, and the setting
        // alone has to cause it.
        for (int i = 0; i < appFailures; ++i)
            QCOMPARE(request("POST", server.url + QStringLiteral("/auth/v1/token?grant_type=password"),
                             QJsonDocument(QJsonObject{{"email", user.email}, {"password", "guess"}})
                                 .toJson(QJsonDocument::Compact),
                             {{"apikey", server.key}})
                         .status,
                     400);
        PageBrowser browser(server.url);
        QVERIFY(browser.get(QStringLiteral("/workspaces")).body.contains("/turnstile/v0/api.js"));
        // The password is right this time; the sign-in is refused only because the check is
        // missing.
        const Reply unchecked = browser.signIn(QStringLiteral("/workspaces/sign-in"), {}, user.email);
        QCOMPARE(unchecked.status, 400);
        QVERIFY(unchecked.body.contains("Complete the human check"));
        QVERIFY(!unchecked.body.contains("Signed in as"));
        // The same address and password with a token added now succeed, so earlier failures call
        // for the check but do not lock the account.
        browser.submit(QStringLiteral("/workspaces/sign-in"), {},
                       {{QStringLiteral("email"), user.email},
                        {QStringLiteral("password"), QStringLiteral("correct horse")},
                        {QStringLiteral("captcha_token"), LocalHumanCheck::token(server.url)}});
        QCOMPARE(browser.last.status, 200);
        QVERIFY(browser.last.body.contains("Signed in as " + user.email.toUtf8()));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The class is declared in this
// .cpp file, so the output of moc has to be included after it.
QTEST_GUILESS_MAIN(WebPagesTest)
#include "tst_webpages.moc"
