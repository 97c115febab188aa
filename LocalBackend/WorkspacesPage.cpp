/*
 * Answers the /workspaces page and the forms on it. handle() sorts each request: the bare path
 * draws the page, and a POST to one of four actions must pass the form-token check and, except for
 * sign-in, needs a signed-in user. An action that succeeds redirects back to the page, so
 * reloading the result does not repeat the post. One that is refused draws the page again through
 * show(), with an error status and a message. Before any statement on the workspaces, the user's
 * caller is applied to the request's connection.
 */
#include "LocalBackend/WorkspacesPage.h"

#include "LocalBackend/PageMarkup.h"
#include "LocalBackend/PageSession.h"
#include "LocalBackend/PgConnection.h"

#include <QUuid>

#include <algorithm>

namespace LocalBackend {

namespace {

// Without a trailing slash: serves() adds one to match the actions, and handle() cuts exactly this
// length off the path.
const QString workspacesPagePath = QStringLiteral("/workspaces");

using namespace PageMarkup;

// Why a workspace name can't be used, or nothing when it can.
std::optional<QString> workspaceNameProblem(const QString &name)
{
    // handle() has already trimmed the name, so one made only of blanks is empty here too.
    if (name.isEmpty())
        return QStringLiteral("Enter a name for the workspace.");
    // Counted as the database counts: code points of the composed form, so a letter typed with a
    // combining accent is one character.
    if (name.normalized(QString::NormalizationForm_C).toUcs4().size() > WorkspacesPage::maxNameLength)
        return QStringLiteral("A workspace name can be at most %1 characters long.").arg(WorkspacesPage::maxNameLength);
    // Trimming touches only the ends, so a tab or line break in the middle, as in "a\nb", gets
    // this far and is refused here.
    if (std::any_of(name.begin(), name.end(), [](QChar c) {
            return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                || c.category() == QChar::Separator_Paragraph;
        }))
        return QStringLiteral("A workspace name must be a single line of text.");
    return std::nullopt;
}

// The token is made for "workspaces:sign-in", the same string handle() builds from the action when
// it checks the form. Renaming an action means changing both places.
QString workspacesSignInForm(const PageSession &session, const PageVisit &visit)
{
    return form(workspacesPagePath + QStringLiteral("/sign-in"),
                hidden(QStringLiteral("form_token"), session.formToken(visit, QStringLiteral("workspaces:sign-in")))
                    + textField(QStringLiteral("E-mail"), QStringLiteral("email"), QStringLiteral("email"), {},
                                QStringLiteral("required autofocus"))
                    + textField(QStringLiteral("Password"), QStringLiteral("password"), QStringLiteral("password"), {},
                                QStringLiteral("required"))
                    + session.humanCheck(QStringLiteral("workspaces:sign-in")),
                QStringLiteral("Sign in"));
}

} // namespace

// Only a reference is kept, so the session must outlive this page.
WorkspacesPage::WorkspacesPage(PageSession &session)
    : m_session(session)
{ }

// The slash in the second test keeps out neighbours such as /workspaces-old. A bare "/workspaces/"
// is served, but handle() answers it with 404.
bool WorkspacesPage::serves(const QString &path)
{
    return path == workspacesPagePath || path.startsWith(workspacesPagePath + u'/');
}

HttpReply WorkspacesPage::handle(const HttpExchange &exchange, const PageVisit &visit, PgConnection &conn)
{
    // "/workspaces/create" leaves "/create" and "/workspaces" leaves nothing. This relies on
    // serves() having accepted the path.
    const QString action = exchange.path.mid(workspacesPagePath.size());
    const bool post = exchange.method == "POST";
    if (action.isEmpty() && !post)
        return show(visit, m_session.user(visit, conn), conn);
    static const QStringList actions{QStringLiteral("/sign-in"), QStringLiteral("/sign-out"), QStringLiteral("/create"),
                                     QStringLiteral("/rename")};
    // A POST to the bare path ends here as well, since an empty action is not in the list.
    if (!actions.contains(action))
        return HttpReply::html(404, page(QStringLiteral("Not found"), heading(QStringLiteral("Not found"))));
    // An action's address opened as a plain link changes nothing and leads to the page.
    if (!post)
        return HttpReply::redirect(workspacesPagePath.toUtf8());

    const QHash<QString, QString> fields = formFields(exchange.body);
    // Looked up before the token check, because a refused form still draws the page for whoever is
    // signed in.
    std::optional<PageUser> user = m_session.user(visit, conn);
    if (!m_session.acceptsForm(visit, QStringLiteral("workspaces:") + action.mid(1), fields))
        return show(visit, user, conn, 403,
                    QStringLiteral("This form has expired or was not sent from this page. Try again."));

    // Handled ahead of the user check below, as there is usually no user yet.
    if (action == QLatin1String("/sign-in")) {
        const PageSession::SignIn signedIn = m_session.signIn(conn, fields);
        // An empty session token means the sign-in was refused. If there is a time to wait, the
        // answer is 429 with Retry-After, otherwise 400. The sign-in form is drawn even if an
        // earlier session is still valid.
        if (signedIn.sessionToken.isEmpty()) {
            HttpReply refused = show(visit, std::nullopt, conn, signedIn.retryAfter ? 429 : 400, signedIn.refusal);
            if (signedIn.retryAfter)
                refused.headers.append({QByteArrayLiteral("Retry-After"), QByteArray::number(*signedIn.retryAfter)});
            return refused;
        }
        HttpReply reply = HttpReply::redirect(workspacesPagePath.toUtf8());
        m_session.startSession(reply, signedIn.sessionToken);
        return reply;
    }
    // The remaining actions all act for a person, so without one they get 401 and the sign-in
    // form.
    if (!user)
        return show(visit, std::nullopt, conn, 401, QStringLiteral("Your session has ended. Sign in again."));
    if (action == QLatin1String("/sign-out")) {
        m_session.signOut(conn, *user);
        HttpReply reply = HttpReply::redirect(workspacesPagePath.toUtf8());
        m_session.endSession(reply);
        return reply;
    }
    // Trimmed once for both create and rename, so neither stores a name with blanks around it.
    const QString name = fields.value(QStringLiteral("name")).trimmed();
    if (action == QLatin1String("/create"))
        return create(visit, *user, name, conn);
    // The list of actions was checked above, so only rename is left.
    return rename(visit, *user, fields.value(QStringLiteral("id")), name, conn);
}

// Checks the name before touching the database, then counts and inserts under a lock held until
// the transaction ends.
HttpReply WorkspacesPage::create(const PageVisit &visit, const PageUser &user, const QString &name, PgConnection &conn)
{
    if (const std::optional<QString> problem = workspaceNameProblem(name))
        return show(visit, user, conn, 400, *problem);
    user.caller.applyTo(conn);
    // One person's creations wait for each other, so two at once cannot pass the limit together.
    conn.exec("SELECT pg_advisory_xact_lock(hashtextextended('workspaces-of-' || $1, 0))", {user.id.toUtf8()});
    // Must come after the lock. With 19 owned and two requests at once, the second waits for the
    // first to commit, then counts 20 and is refused, provided each statement sees what was
    // committed before it began, as under READ COMMITTED.
    const PgResult owned
        = conn.exec("SELECT count(*) FROM public.organizations WHERE owner_id = $1::uuid", {user.id.toUtf8()});
    // At 19 the insert still goes ahead and makes the twentieth; at 20 it is refused.
    if (owned.text(0, 0).toInt() >= maxOwnedWorkspaces)
        return show(visit, user, conn, 409,
                    QStringLiteral("You already own %1 workspaces, the most one person can.").arg(maxOwnedWorkspaces));
    conn.exec("INSERT INTO public.organizations (name, owner_id) VALUES ($1, $2::uuid)",
              {name.toUtf8(), user.id.toUtf8()});
    return HttpReply::redirect(workspacesPagePath.toUtf8());
}

// The id comes from a hidden field the browser sends back, so both its form and the ownership are
// checked here.
HttpReply WorkspacesPage::rename(const PageVisit &visit, const PageUser &user, const QString &id, const QString &name,
                                 PgConnection &conn)
{
    const QUuid workspace = QUuid::fromString(id);
    // QUuid also reads the form in braces, which is 38 characters long; the length test leaves
    // only the plain one. Text that is no UUID gets a message here instead of a failed cast in the
    // statement.
    if (id.size() != 36 || workspace.isNull())
        return show(visit, user, conn, 400, QStringLiteral("Choose a workspace to rename."));
    if (const std::optional<QString> problem = workspaceNameProblem(name))
        return show(visit, user, conn, 400, *problem);
    user.caller.applyTo(conn);
    // Ownership is part of the update's own condition, so it cannot change between a check and the
    // write.
    const PgResult renamed = conn.exec("UPDATE public.organizations SET name = $2 "
                                       "WHERE id = $1::uuid AND owner_id = $3::uuid RETURNING id",
                                       {workspace.toByteArray(QUuid::WithoutBraces), name.toUtf8(), user.id.toUtf8()});
    // No row came back: the workspace does not exist or this user may not change it. Both get the
    // same answer.
    if (renamed.rows() == 0)
        return show(visit, user, conn, 403, QStringLiteral("Only a workspace's owner can rename it."));
    return HttpReply::redirect(workspacesPagePath.toUtf8());
}

// Draws the whole page for every outcome. Without a user it is just the message and the sign-in
// form, and no query runs.
HttpReply WorkspacesPage::show(const PageVisit &visit, const std::optional<PageUser> &user, PgConnection &conn,
                               int status, const QString &error)
{
    const QString title = QStringLiteral("Workspaces");
    if (!user) {
        return HttpReply::html(
            status, page(title, heading(title) + alert(error)
                                    + paragraph(QStringLiteral("Sign in with your Olvar Planner e-mail address and "
                                                               "password to create and manage your workspaces."))
                                    + workspacesSignInForm(m_session, visit)));
    }
    // Needed here too, since handle() calls this directly on paths where nothing has applied the
    // caller yet.
    user->caller.applyTo(conn);
    // Active membership decides what is listed; ownership only fills the last column, which tells
    // whether to offer renaming. The id settles the order of workspaces created at the same
    // moment.
    const PgResult rows = conn.exec(
        "SELECT o.id::text, o.name, lower(m.role), o.owner_id = $1::uuid FROM public.organizations o "
        "JOIN public.organization_members m ON m.organization_id = o.id "
        "WHERE m.user_id = $1::uuid AND m.status = 'active' ORDER BY o.created_at, o.id",
        {user->id.toUtf8()});
    QString list;
    // One token serves every row because it is made for the action, not for a workspace. The
    // hidden id says which one is meant.
    const QString renameToken = m_session.formToken(visit, QStringLiteral("workspaces:rename"));
    for (int r = 0; r < rows.rows(); ++r) {
        const QString name = rows.text(r, 1);
        // PostgreSQL sends a true boolean as the text "t".
        const QString manage = rows.text(r, 3) == QLatin1String("t")
            ? form(workspacesPagePath + QStringLiteral("/rename"),
                   hidden(QStringLiteral("form_token"), renameToken) + hidden(QStringLiteral("id"), rows.text(r, 0))
                       + textField(QStringLiteral("New name"), QStringLiteral("name"), QStringLiteral("text"), name,
                                   QStringLiteral("required")),
                   QStringLiteral("Rename"))
            : QString();
        // All three values go into one arg() call, so a workspace named "%2" stays as it is;
        // chained calls would take it for a placeholder. The third is finished markup and must not
        // be escaped.
        list += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(name.toHtmlEscaped(), roleLabel(rows.text(r, 2)).toHtmlEscaped(), manage);
    }
    const QString workspaces = rows.rows() == 0
        ? paragraph(QStringLiteral("You don't belong to any workspace yet. Create one below, or open an invitation "
                                   "link someone sent you."))
        : QStringLiteral("<table><tr><th>Workspace</th><th>Your role</th><th></th></tr>%1</table>").arg(list);
    const QString createForm
        = QStringLiteral("<h2>Create a workspace</h2>")
        + paragraph(QStringLiteral("You'll be its owner. In Olvar Planner, choose it in the workspace switcher, then "
                                   "invite people from the Team screen."))
        + form(workspacesPagePath + QStringLiteral("/create"),
               hidden(QStringLiteral("form_token"), m_session.formToken(visit, QStringLiteral("workspaces:create")))
                   + textField(QStringLiteral("Name"), QStringLiteral("name"), QStringLiteral("text"), {},
                               QStringLiteral("required")),
               QStringLiteral("Create workspace"));
    // A form rather than a link, because handle() signs out only on a POST with a valid token.
    const QString signOut = form(
        workspacesPagePath + QStringLiteral("/sign-out"),
        hidden(QStringLiteral("form_token"), m_session.formToken(visit, QStringLiteral("workspaces:sign-out"))),
        QStringLiteral("Sign out"));
    return HttpReply::html(status, page(title, heading(title) + paragraph(QStringLiteral("Signed in as ") + user->email)
                                                   + signOut + alert(error) + workspaces + createForm));
}

} // namespace LocalBackend
