/*
 * Serves the web page behind an invitation link, from which an invited person signs in, creates an
 * account, signs out or accepts. A request passes through handle(), which turns the link's token
 * into an invitation row, answers closed invitations with a plain message, and then either draws
 * the page or carries out the posted action. Posted forms come back with the action name and form
 * token that show() put in them, so the two methods must agree on those strings. Sign-in, sign-out
 * and a sign-up that yields a session end in a redirect to the same link, where the page is drawn
 * again for the new state. Accepting writes the membership and marks the invitation used, relying
 * on the row lock taken when the invitation was read.
 */
#include "LocalBackend/InvitationPage.h"

#include "LocalBackend/AuthStore.h"
#include "LocalBackend/PageMarkup.h"
#include "LocalBackend/PageSession.h"
#include "LocalBackend/PgConnection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace LocalBackend {

using namespace PageMarkup;

// An invitation as its link finds it.
struct PageInvitation
{
    QString id;
    QByteArray organizationId;
    QString email;
    // Becomes the member's role when accept() writes the membership.
    QString role;
    QString status; // pending, accepted or revoked
    // Worked out by the database's clock in the query, so the server's own clock plays no part.
    bool expired = false;
    QString workspace;
    // The profile's full name, or its e-mail when the name is blank, or "Someone" when there is
    // neither.
    QString inviter;
    // The inviter still holds the rights the invitation offers.
    bool holds = true;
};

namespace {

// Used to recognise the path, to cut the token out of it and to build links back, so a change here
// moves all three together.
const QString invitationPagePrefix = QStringLiteral("/invite/");

// The invitation a link's token names, by the digest that is all the database keeps of it. Read as
// the server: the invited person is no member yet, so the table's own rules would hide it.
std::optional<PageInvitation> findInvitation(PgConnection &conn, const QString &token, bool lock)
{
    // The LEFT JOIN keeps an invitation whose inviter has no profile. The lock names only i:
    // PostgreSQL refuses FOR UPDATE on the nullable side of an outer join, and the organization
    // row need not be held. A row lock lasts until its transaction ends, so this read and the
    // writes in accept() have to share one transaction.
    const QByteArray statement = QByteArrayLiteral(
        "SELECT i.id::text, i.organization_id::text, lower(i.email), i.role, i.status, i.expires_at <= now(), o.name, "
        "coalesce(nullif(btrim(p.full_name), ''), p.email, 'Someone'), public.invitation_holds(i.id) "
        "FROM public.organization_invites i JOIN public.organizations o ON o.id = i.organization_id "
        "LEFT JOIN public.profiles p ON p.id = i.invited_by WHERE i.token_hash = $1")
        + (lock ? QByteArrayLiteral(" FOR UPDATE OF i") : QByteArray());
    const PgResult found = conn.exec(statement, {sha256Hex(token.toUtf8())});
    if (found.rows() == 0)
        return std::nullopt;
    // The values follow both the column order of the SELECT and the field order of PageInvitation;
    // a change to one needs the same change in the others. PostgreSQL writes a true boolean as
    // "t".
    return PageInvitation{found.text(0, 0), found.bytes(0, 1), found.text(0, 2), found.text(0, 3), found.text(0, 4),
                          found.text(0, 5) == QLatin1String("t"), found.text(0, 6), found.text(0, 7),
                          found.text(0, 8) == QLatin1String("t")};
}

// Why the invitation can no longer be accepted, as a page title and its text; nothing while open.
std::optional<QPair<QString, QString>> invitationClosed(const PageInvitation &invitation)
{
    // The order decides which reason is shown when several apply: an invitation accepted last
    // month and past its expiry since then is reported as used, not as expired. The texts pass
    // their values in one arg() call, which fills all places in a single pass, so a workspace
    // named "%2" stays as it is.
    if (invitation.status == QLatin1String("revoked"))
        return qMakePair(QStringLiteral("Invitation withdrawn"),
                         QStringLiteral("This invitation to %1 was withdrawn. Ask %2 for a new one.")
                             .arg(invitation.workspace, invitation.inviter));
    if (invitation.status == QLatin1String("accepted"))
        return qMakePair(QStringLiteral("Invitation already used"),
                         QStringLiteral("This invitation to %1 has already been accepted. Members of %1 choose it "
                                        "in Olvar Planner's workspace switcher; if you're no longer a member, ask %2 "
                                        "for a new invitation.")
                             .arg(invitation.workspace, invitation.inviter));
    if (invitation.expired)
        return qMakePair(QStringLiteral("Invitation expired"),
                         QStringLiteral("This invitation to %1 has expired. Ask %2 for a new one.")
                             .arg(invitation.workspace, invitation.inviter));
    if (!invitation.holds)
        return qMakePair(QStringLiteral("Invitation no longer valid"),
                         QStringLiteral("This invitation to %1 offered more than %2 can give now. Ask the owner or "
                                        "an admin of %1 for a new one.")
                             .arg(invitation.workspace, invitation.inviter));
    return std::nullopt;
}

HttpReply invitationMessage(int status, const QString &title, const QString &text)
{
    return HttpReply::html(status, page(title, heading(title) + paragraph(text)));
}

// Picks the text to show for a refused sign-up. A body that isn't JSON parses to an empty object,
// so both lookups come back empty and the general sentence is used.
QString invitationSignUpError(const HttpReply &reply)
{
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    if (answer.value(QLatin1String("error_code")).toString() == QLatin1String("captcha_failed"))
        return QStringLiteral("Complete the human check, then try again.");
    const QString text = answer.value(QLatin1String("msg")).toString();
    return text.isEmpty() ? QStringLiteral("The account couldn't be created. Try again.") : text;
}

} // namespace

// An empty signUp turns account creation off: handle() passes over that action and show() prints
// instructions in place of the form. The site URL is joined directly to "/invite/", so it is
// expected without a slash at its end.
InvitationPage::InvitationPage(PageSession &session, QString siteUrl, SignUp signUp)
    : m_session(session)
    , m_siteUrl(std::move(siteUrl))
    , m_signUp(std::move(signUp))
{ }

// Looks at the prefix alone; a path with an empty or malformed token is still taken here and gets
// its 404 from handle().
bool InvitationPage::serves(const QString &path)
{
    return path.startsWith(invitationPagePrefix);
}

// The order of checks matters: token, invitation, closed state, then the form token, and only then
// the action. Sign-in and sign-up come before the check for a user because they are meant for
// visitors who have none.
HttpReply InvitationPage::handle(const HttpExchange &exchange, const PageVisit &visit, PgConnection &conn)
{
    // Turns malformed tokens away before a database query is spent on them; one of 19 characters
    // or one holding a slash fails.
    static const QRegularExpression tokenShape(QStringLiteral("^[A-Za-z0-9_-]{20,128}$"));
    const QString token = exchange.path.mid(invitationPagePrefix.size());
    const bool post = exchange.method == "POST";
    if (!tokenShape.match(token).hasMatch())
        return invitationMessage(404, QStringLiteral("Invitation not found"),
                                 QStringLiteral("This invitation link isn't valid. Check that you opened the whole "
                                                "link, or ask for a new invitation."));
    // Only a POST can change the invitation, so plain views read it without a lock and don't wait
    // for one another.
    const std::optional<PageInvitation> invitation = findInvitation(conn, token, post);
    // Same answer as for a malformed token, so the reply doesn't tell the two cases apart.
    if (!invitation)
        return invitationMessage(404, QStringLiteral("Invitation not found"),
                                 QStringLiteral("This invitation link isn't valid. Check that you opened the whole "
                                                "link, or ask for a new invitation."));
    // Applies to views and posts alike, so a form left open in a browser gets 410 once the
    // invitation is withdrawn, used or expired.
    if (const auto closed = invitationClosed(*invitation))
        return invitationMessage(410, closed->first, closed->second);

    const std::optional<PageUser> user = m_session.user(visit, conn);
    if (!post)
        return show(visit, token, *invitation, user);
    const QHash<QString, QString> fields = formFields(exchange.body);
    const QString action = fields.value(QStringLiteral("action"));
    // The purpose includes the action name, exactly as show() builds it for each button; if the
    // two strings differ, the form is refused with 403.
    if (!m_session.acceptsForm(visit, QStringLiteral("invite:") + action, fields))
        return show(visit, token, *invitation, user, 403,
                    QStringLiteral("This form has expired or was not sent from this page. Try again."));
    if (action == QLatin1String("sign-in")) {
        const PageSession::SignIn signedIn = m_session.signIn(conn, fields);
        // An empty session token means the sign-in was refused. With a retry delay the answer is
        // 429 and carries Retry-After; otherwise it is 400.
        if (signedIn.sessionToken.isEmpty()) {
            HttpReply refused = show(visit, token, *invitation, std::nullopt, signedIn.retryAfter ? 429 : 400,
                                     signedIn.refusal);
            if (signedIn.retryAfter)
                refused.headers.append({QByteArrayLiteral("Retry-After"), QByteArray::number(*signedIn.retryAfter)});
            return refused;
        }
        // Redirecting makes the browser fetch the page again with its new session, and a reload
        // then doesn't send the password a second time.
        HttpReply reply = HttpReply::redirect(exchange.path.toUtf8());
        m_session.startSession(reply, signedIn.sessionToken);
        return reply;
    }
    // Without a sign-up function this action falls through: a visitor gets the 401 below, a
    // signed-in user the 400 at the end.
    if (action == QLatin1String("sign-up") && m_signUp)
        return signUp(visit, token, *invitation, fields);
    // The actions below dereference user, so this check has to stay ahead of them.
    if (!user)
        return show(visit, token, *invitation, std::nullopt, 401, QStringLiteral("Sign in to accept the invitation."));
    if (action == QLatin1String("sign-out")) {
        m_session.signOut(conn, *user);
        HttpReply reply = HttpReply::redirect(exchange.path.toUtf8());
        m_session.endSession(reply);
        return reply;
    }
    if (action == QLatin1String("accept"))
        return accept(visit, token, *invitation, *user, conn);
    return show(visit, token, *invitation, user, 400, QStringLiteral("Choose one of the buttons on this page."));
}

HttpReply InvitationPage::signUp(const PageVisit &visit, const QString &token, const PageInvitation &invitation,
                                 const QHash<QString, QString> &fields)
{
    const QString email = fields.value(QStringLiteral("email")).trimmed();
    // The form fills in the invited address, but the field can be edited, so it is compared again
    // here before an account is requested.
    if (email.toLower() != invitation.email)
        return show(visit, token, invitation, std::nullopt, 400,
                    QStringLiteral("Sign up with the invited address, %1.").arg(invitation.email));
    const HttpReply answer = m_signUp(email, fields.value(QStringLiteral("password")),
                                      fields.value(QStringLiteral("captcha_token")), m_siteUrl + invitationPagePrefix + token);
    if (answer.status != 200)
        return show(visit, token, invitation, std::nullopt, 400, invitationSignUpError(answer));
    // A 200 answer has two forms: with an access token the new user is signed in at once, without
    // one the address must first be confirmed by mail. A missing field reads as an empty string.
    const QByteArray sessionToken
        = QJsonDocument::fromJson(answer.body).object().value(QLatin1String("access_token")).toString().toLatin1();
    if (!sessionToken.isEmpty()) {
        HttpReply reply = HttpReply::redirect((invitationPagePrefix + token).toUtf8());
        m_session.startSession(reply, sessionToken);
        return reply;
    }
    // The final false shows the message as an ordinary paragraph, since this is the expected
    // outcome and not an error.
    return show(visit, token, invitation, std::nullopt, 200,
                QStringLiteral("We've sent a confirmation link to %1. Open it, then sign in here to accept the "
                               "invitation.")
                    .arg(invitation.email),
                false);
}

// Expects an open invitation read with its lock, and a signed-in user. The address is checked here
// as well as in show(), because leaving out a button doesn't stop its form from being posted.
HttpReply InvitationPage::accept(const PageVisit &visit, const QString &token, const PageInvitation &invitation,
                                 const PageUser &user, PgConnection &conn)
{
    if (user.email.toLower() != invitation.email)
        return show(visit, token, invitation, user, 403,
                    QStringLiteral("This invitation is for %1, but you're signed in as %2.")
                        .arg(invitation.email, user.email));
    // The invitation row is locked: of two acceptances at once, the second finds it used.
    const PgResult existing = conn.exec("SELECT status FROM public.organization_members "
                                        "WHERE organization_id = $1::uuid AND user_id = $2::uuid FOR UPDATE",
                                        {invitation.organizationId, user.id.toUtf8()});
    // No membership row gives an empty string, which is neither "suspended" nor "active" and so
    // leads to the insert below.
    const QString status = existing.rows() > 0 ? existing.text(0, 0) : QString();
    if (status == QLatin1String("suspended"))
        return show(visit, token, invitation, user, 403,
                    QStringLiteral("Your membership in %1 is suspended. Ask %2 to reinstate it.")
                        .arg(invitation.workspace, invitation.inviter));
    // An active member keeps the present role: an admin invited again as editor stays admin. With
    // no row there was nothing for FOR UPDATE to lock, so ON CONFLICT covers a membership inserted
    // meanwhile; it also revives a row with another status, giving it the invited role and a new
    // joining time.
    if (status != QLatin1String("active")) {
        conn.exec("INSERT INTO public.organization_members (organization_id, user_id, role, status, joined_at) "
                  "VALUES ($1::uuid, $2::uuid, $3, 'active', now()) ON CONFLICT (organization_id, user_id) "
                  "DO UPDATE SET role = excluded.role, status = 'active', joined_at = now()",
                  {invitation.organizationId, user.id.toUtf8(), invitation.role.toUtf8()});
    }
    // Runs for already active members too, so the link is used up either way.
    conn.exec("UPDATE public.organization_invites SET status = 'accepted' WHERE id = $1::uuid",
              {invitation.id.toUtf8()});
    const QString title = QStringLiteral("You've joined %1").arg(invitation.workspace);
    // Uses the status read before the write, which tells an existing member from a new one. The
    // article follows the role: "an" for admin and editor, "a" otherwise.
    const QString text = status == QLatin1String("active")
        ? QStringLiteral("You were already a member of %1; your role is unchanged.").arg(invitation.workspace)
        : QStringLiteral("You're now %1 %2 in %3. In Olvar Planner, choose %3 in the workspace switcher.")
              .arg(invitation.role == QLatin1String("admin") || invitation.role == QLatin1String("editor")
                       ? QStringLiteral("an")
                       : QStringLiteral("a"),
                   invitation.role, invitation.workspace);
    return invitationMessage(200, title, text);
}

// Draws one of three bodies: sign-in and sign-up for a visitor, sign-out alone for a user with
// another address, accept and sign-out for the invited user. Refusals in the other methods come
// back through here with a status and message, so the person can try again on the same page.
HttpReply InvitationPage::show(const PageVisit &visit, const QString &token, const PageInvitation &invitation,
                               const std::optional<PageUser> &user, int status, const QString &message, bool isAlert)
{
    const QString action = invitationPagePrefix + token;
    // The name goes both into the hidden action field and into the form token's purpose, which
    // ties each token to its own button.
    const auto formFor = [&](const QString &name, const QString &fields, const QString &button) {
        return form(action,
                    hidden(QStringLiteral("action"), name)
                        + hidden(QStringLiteral("form_token"), m_session.formToken(visit, QStringLiteral("invite:") + name))
                        + fields,
                    button);
    };
    // Shared by the sign-in and sign-up forms. The browser alone applies the six-character
    // minimum; signUp() passes the password on without measuring it.
    const QString credentials
        = textField(QStringLiteral("E-mail"), QStringLiteral("email"), QStringLiteral("email"), invitation.email,
                    QStringLiteral("required"))
        + textField(QStringLiteral("Password"), QStringLiteral("password"), QStringLiteral("password"), {},
                    QStringLiteral("required minlength=\"6\""));
    QString body = heading(QStringLiteral("Join ") + invitation.workspace)
        + paragraph(QStringLiteral("%1 invited %2 to join %3 as %4.")
                        .arg(invitation.inviter, invitation.email, invitation.workspace, roleLabel(invitation.role)))
        + (isAlert ? alert(message) : paragraph(message));
    if (!user) {
        body += QStringLiteral("<h2>Sign in</h2>")
            + paragraph(QStringLiteral("Sign in as %1 to accept.").arg(invitation.email))
            + formFor(QStringLiteral("sign-in"), credentials + m_session.humanCheck(QStringLiteral("invite:sign-in")),
                      QStringLiteral("Sign in"));
        body += m_signUp ? QStringLiteral("<h2>New to Olvar Planner?</h2>")
                + paragraph(QStringLiteral("Create an account for %1. We'll mail you a link to confirm the "
                                           "address first.")
                                .arg(invitation.email))
                + formFor(QStringLiteral("sign-up"),
                          credentials + m_session.humanCheck(QStringLiteral("invite:sign-up")),
                          QStringLiteral("Create account"))
                         : paragraph(QStringLiteral("No account for %1 yet? Create one in Olvar Planner, confirm the "
                                                    "address, then open this link again.")
                                         .arg(invitation.email));
    } else if (user->email.toLower() != invitation.email) {
        // No accept button here, since accept() would answer 403 for this address.
        body += paragraph(QStringLiteral("You're signed in as %1. This invitation is for %2: sign out, then sign in "
                                         "as %2.")
                              .arg(user->email, invitation.email))
            + formFor(QStringLiteral("sign-out"), {}, QStringLiteral("Sign out"));
    } else {
        body += paragraph(QStringLiteral("Signed in as %1.").arg(user->email))
            + formFor(QStringLiteral("accept"), {}, QStringLiteral("Accept invitation"))
            + formFor(QStringLiteral("sign-out"), {}, QStringLiteral("Sign out"));
    }
    return HttpReply::html(status, page(QStringLiteral("Invitation to ") + invitation.workspace, body));
}

} // namespace LocalBackend
