/*
 * Answers the HTTP requests that list, change and remove workspace members and that create or
 * revoke invitations. handle() settles path, method and member id before it borrows a connection,
 * then opens a transaction, resolves the caller from the bearer token and applies that caller to
 * the connection. The helper for the route runs inside this transaction with the caller's own
 * workspace, and only a reply with status 200 is committed. The role rules checked here give
 * readable refusals; the database can still refuse by an error or by touching no row.
 */
#include "LocalBackend/TeamRoutes.h"

#include "LocalBackend/Caller.h"
#include "LocalBackend/ConnectionPool.h"
#include "LocalBackend/MailSink.h"
#include "LocalBackend/PgConnection.h"
#include "LocalBackend/WebApiReply.h"
#include "LocalBackend/Secrets.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

namespace LocalBackend {

namespace {

const QString membersPath = QStringLiteral("/api/team/members");
const QString invitePath = QStringLiteral("/api/team/invite");
const QString revokePath = QStringLiteral("/api/team/invite/revoke");

using WebApiReply::jsonObject;


// Keeps SQL NULL apart from an empty string, so the client sees null where nothing is stored.
QJsonValue textOrNull(const PgResult &result, int row, int column)
{
    const std::optional<QString> text = result.optionalText(row, column);
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Owner is absent, so it can be neither given nor offered by invitation; the callers test for it
// first only to word the refusal better. The match is exact: "Admin" is not accepted.
bool isAssignable(const QString &role)
{
    static const QStringList roles{QStringLiteral("admin"), QStringLiteral("manager"), QStringLiteral("editor"),
                                   QStringLiteral("viewer")};
    return roles.contains(role);
}

// The caller, their workspace and their role in it.
struct Team
{
    QString userId;
    QByteArray organizationId;
    // Lowercased by the query in callersTeam(), which the plain comparisons with "owner" and
    // "admin" rely on.
    QString role;
};

std::optional<Team> callersTeam(const Caller &caller, PgConnection &conn)
{
    // A person can belong to several workspaces, and this picks one. The profile's active
    // workspace comes first, then the one created earliest, with the id as tie-breaker. If someone
    // belongs to A and the newer B, an active B wins; with no active workspace, or one they don't
    // belong to, the result is A. NULLS LAST covers a missing profile or an unset choice.
    const PgResult found = conn.exec(
        "SELECT m.organization_id::text, lower(m.role) FROM public.organization_members m "
        "JOIN public.organizations o ON o.id = m.organization_id "
        "LEFT JOIN public.profiles p ON p.id = m.user_id "
        "WHERE m.user_id = $1::uuid AND m.status = 'active' "
        "ORDER BY (m.organization_id = p.active_organization_id) DESC NULLS LAST, o.created_at, o.id LIMIT 1",
        {caller.userId.toUtf8()});
    // No active membership at all. handle() turns this into a 404 except for the member list.
    if (found.rows() == 0)
        return std::nullopt;
    return Team{caller.userId, found.bytes(0, 0), found.text(0, 1)};
}

HttpReply listTeam(const std::optional<Team> &team, PgConnection &conn)
{
    QJsonArray members;
    QJsonArray invites;
    // A caller without a workspace gets two empty lists in the usual shape, not an error.
    if (!team) {
        return WebApiReply::data({{QStringLiteral("members"), members}, {QStringLiteral("pending_invites"), invites}});
    }
    // Members who are not active are listed too, with their status; only removed ones are left
    // out. The outer join keeps a member without a profile, whose profile fields then read as
    // null. The loop below reads columns by number, so a change to the SELECT order must be made
    // there as well.
    const PgResult rows = conn.exec(
        "SELECT m.id::text, m.user_id::text, lower(m.role), m.status, "
        "to_char(m.joined_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
        "p.full_name, p.email, p.avatar_url "
        "FROM public.organization_members m LEFT JOIN public.profiles p ON p.id = m.user_id "
        "WHERE m.organization_id = $1::uuid AND m.status <> 'removed' ORDER BY m.created_at, m.id",
        {team->organizationId});
    for (int r = 0; r < rows.rows(); ++r) {
        const QJsonObject profile{{QStringLiteral("full_name"), textOrNull(rows, r, 5)},
                                  {QStringLiteral("email"), textOrNull(rows, r, 6)},
                                  {QStringLiteral("avatar_url"), textOrNull(rows, r, 7)}};
        members.append(QJsonObject{{QStringLiteral("id"), rows.text(r, 0)},
                                   {QStringLiteral("user_id"), rows.text(r, 1)},
                                   {QStringLiteral("role"), rows.text(r, 2)},
                                   {QStringLiteral("status"), rows.text(r, 3)},
                                   {QStringLiteral("joined_at"), textOrNull(rows, r, 4)},
                                   {QStringLiteral("profile"), profile}});
    }
    // Open invitations show to those who manage the team; row security hides them from the others.
    const PgResult open = conn.exec(
        "SELECT i.id::text, i.email, i.role, i.status, coalesce(nullif(btrim(p.full_name), ''), p.email), "
        "to_char(i.expires_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') "
        "FROM public.organization_invites i LEFT JOIN public.profiles p ON p.id = i.invited_by "
        "WHERE i.organization_id = $1::uuid AND i.status = 'pending' AND i.expires_at > now() "
        "ORDER BY i.created_at, i.id",
        {team->organizationId});
    // An invitation past its expiry is left out even while its status still says pending. Column 4
    // is the inviter's full name, or the e-mail address when that name is missing or blank, or
    // null when there is neither.
    for (int r = 0; r < open.rows(); ++r) {
        invites.append(QJsonObject{{QStringLiteral("id"), open.text(r, 0)},
                                   {QStringLiteral("email"), open.text(r, 1)},
                                   {QStringLiteral("role"), open.text(r, 2)},
                                   {QStringLiteral("status"), open.text(r, 3)},
                                   {QStringLiteral("inviter_name"), textOrNull(open, r, 4)},
                                   {QStringLiteral("expires_at"), textOrNull(open, r, 5)}});
    }
    return WebApiReply::data({{QStringLiteral("members"), members}, {QStringLiteral("pending_invites"), invites}});
}

bool managesTeam(const Team &team)
{
    return team.role == QLatin1String("owner") || team.role == QLatin1String("admin");
}

// The role of a member of the team's workspace; nothing when the person is not one.
std::optional<QString> roleOf(const Team &team, const QByteArray &memberUserId, PgConnection &conn)
{
    // Unlike callersTeam(), this accepts a membership that is not active, so such members can be
    // changed or removed too.
    const PgResult member = conn.exec("SELECT lower(role) FROM public.organization_members "
                                      "WHERE organization_id = $1::uuid AND user_id = $2::uuid AND status <> 'removed'",
                                      {team.organizationId, memberUserId});
    if (member.rows() == 0)
        return std::nullopt;
    return member.text(0, 0);
}

// The checks run from the caller's rights and the request's body to the member's row, so a request
// that is wrong in itself costs no query. Their order also decides which message is given when
// several apply: an owner naming themselves hears that the owner's role can't be changed.
HttpReply changeRole(const Team &team, const QByteArray &memberUserId, const QJsonObject &body, PgConnection &conn)
{
    const QString role = body.value(QStringLiteral("role")).toString();
    // The team's own role rules: the owner manages everyone else, an admin the managers, editors
    // and viewers; nobody their own entry.
    if (!managesTeam(team))
        return WebApiReply::error(403, QStringLiteral("Only owners and admins can change roles."));
    if (role == QLatin1String("owner"))
        return WebApiReply::error(400, QStringLiteral("Ownership can't be given by changing a role."));
    if (!isAssignable(role))
        return WebApiReply::error(400, QStringLiteral("Choose a role: admin, manager, editor or viewer."));
    const std::optional<QString> memberRole = roleOf(team, memberUserId, conn);
    if (!memberRole)
        return WebApiReply::error(404, QStringLiteral("That person isn't a member of this workspace."));
    if (*memberRole == QLatin1String("owner"))
        return WebApiReply::error(403, QStringLiteral("The owner's role can't be changed."));
    // This compares text, so both ids must be written alike. handle() has rewritten the one from
    // the path as lowercase without braces.
    if (QString::fromUtf8(memberUserId) == team.userId)
        return WebApiReply::error(403, QStringLiteral("You can't change your own role."));
    // Looks at the role the member holds now, not at the one asked for. It follows the check for
    // one's own entry, so an admin naming themselves gets that message instead of this one.
    if (team.role == QLatin1String("admin") && *memberRole == QLatin1String("admin"))
        return WebApiReply::error(403, QStringLiteral("Admins can change the roles of managers, editors and viewers only."));
    const PgResult changed = conn.exec("UPDATE public.organization_members SET role = $3 "
                                       "WHERE organization_id = $1::uuid AND user_id = $2::uuid RETURNING id",
                                       {team.organizationId, memberUserId, role.toUtf8()});
    // The member was found a moment ago, so an update that returns no row is taken as the database
    // withholding it from this caller, and is answered as a refusal.
    if (changed.rows() == 0)
        return WebApiReply::error(403, QStringLiteral("You can't change this member's role."));
    return WebApiReply::data({{QStringLiteral("user_id"), QString::fromUtf8(memberUserId)}, {QStringLiteral("role"), role}});
}

// Applies the same rank rules as changeRole(), but looks at the caller's own entry first: a viewer
// naming themselves gets the 400, not the 403 about roles. The membership row is deleted, not
// marked as removed.
HttpReply removeMember(const Team &team, const QByteArray &memberUserId, PgConnection &conn)
{
    if (QString::fromUtf8(memberUserId) == team.userId)
        return WebApiReply::error(400, QStringLiteral("You can't remove yourself."));
    if (!managesTeam(team))
        return WebApiReply::error(403, QStringLiteral("Only owners and admins can remove members."));
    const std::optional<QString> memberRole = roleOf(team, memberUserId, conn);
    if (!memberRole)
        return WebApiReply::error(404, QStringLiteral("That person isn't a member of this workspace."));
    if (*memberRole == QLatin1String("owner"))
        return WebApiReply::error(403, QStringLiteral("The owner can't be removed."));
    if (team.role == QLatin1String("admin") && *memberRole == QLatin1String("admin"))
        return WebApiReply::error(403, QStringLiteral("Admins can remove only managers, editors and viewers."));
    const PgResult removed = conn.exec("DELETE FROM public.organization_members "
                                       "WHERE organization_id = $1::uuid AND user_id = $2::uuid RETURNING id",
                                       {team.organizationId, memberUserId});
    // As in changeRole(), an empty RETURNING after the member was found is answered as a refusal.
    if (removed.rows() == 0)
        return WebApiReply::error(403, QStringLiteral("You can't remove this member."));
    return WebApiReply::data({{QStringLiteral("user_id"), QString::fromUtf8(memberUserId)}});
}

bool looksLikeEmail(const QString &email)
{
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return email.size() <= 320 && shape.match(email).hasMatch();
}

// Creates an invitation and mails its link. The old invitation's end and the new one's start share
// handle()'s transaction, so if the insert fails the earlier link remains valid.
HttpReply invite(const Team &team, const QJsonObject &body, const QString &linkBase, PgConnection &conn,
                 const MailSink &mail)
{
    if (!managesTeam(team))
        return WebApiReply::error(403, QStringLiteral("Only owners and admins can invite people."));
    // Lowercase is the form that the member lookup compares with and that the invitations are
    // stored in. Without it, another spelling of the same address would miss the open invitation
    // and leave two of them.
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    const QString role = body.value(QStringLiteral("role")).toString();
    if (!looksLikeEmail(email))
        return WebApiReply::error(400, QStringLiteral("Enter a valid email address."));
    if (role == QLatin1String("owner"))
        return WebApiReply::error(400, QStringLiteral("Nobody can be invited as the owner."));
    if (!isAssignable(role))
        return WebApiReply::error(400, QStringLiteral("Choose a role: admin, manager, editor or viewer."));
    // Only an active membership blocks the invitation; someone whose membership has another status
    // can be invited.
    const PgResult already = conn.exec(
        "SELECT 1 FROM public.organization_members m JOIN public.profiles p ON p.id = m.user_id "
        "WHERE m.organization_id = $1::uuid AND lower(p.email) = $2 AND m.status = 'active'",
        {team.organizationId, email.toUtf8()});
    if (already.rows() > 0)
        return WebApiReply::error(409, QStringLiteral("That person is already a member of this workspace."));

    const QString token = randomToken(40);
    // The table gets only this digest. The token itself goes into the link and the mail, so a lost
    // link can't be rebuilt from the database and has to be replaced by inviting again.
    const QByteArray digest = QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
    // Inviting the same address again renews the open invitation with a new link.
    conn.exec("UPDATE public.organization_invites SET status = 'revoked' "
              "WHERE organization_id = $1::uuid AND email = $2 AND status = 'pending'",
              {team.organizationId, email.toUtf8()});
    // Neither status nor expiry is given here, so both come from the table's own definition.
    conn.exec("INSERT INTO public.organization_invites (organization_id, email, role, invited_by, token_hash) "
              "VALUES ($1::uuid, $2, $3, $4::uuid, $5)",
              {team.organizationId, email.toUtf8(), role.toUtf8(), team.userId.toUtf8(), digest});
    const QString link = linkBase + QStringLiteral("/invite/") + token;
    // Comes after the insert, so an invitation the database rejects throws before a mail is sent.
    mail.send(email, QStringLiteral("You're invited to a workspace"), QStringLiteral("invite"), link, token);
    return WebApiReply::data({{QStringLiteral("invite_link"), link},
                    {QStringLiteral("email_sent"), true},
                    {QStringLiteral("email_error"), QJsonValue::Null}});
}

HttpReply revoke(const Team &team, const QJsonObject &body, PgConnection &conn)
{
    if (!managesTeam(team))
        return WebApiReply::error(403, QStringLiteral("Only owners and admins can revoke invitations."));
    // A missing field, a value that is not a string and malformed text all end as the null UUID,
    // so one check covers them.
    const QUuid id = QUuid::fromString(body.value(QStringLiteral("invite_id")).toString());
    if (id.isNull())
        return WebApiReply::error(400, QStringLiteral("invite_id is required."));
    // The workspace condition confines this to the caller's own invitations. An unknown id, one
    // from another workspace and one that is already revoked all match no row and get the same
    // 404. A pending invitation past its expiry can still be revoked.
    const PgResult revoked = conn.exec("UPDATE public.organization_invites SET status = 'revoked' "
                                       "WHERE id = $1::uuid AND organization_id = $2::uuid AND status = 'pending' "
                                       "RETURNING id",
                                       {id.toByteArray(QUuid::WithoutBraces), team.organizationId});
    if (revoked.rows() == 0)
        return WebApiReply::error(404, QStringLiteral("That invitation isn't open any more."));
    return WebApiReply::data({{QStringLiteral("invite_id"), QString::fromLatin1(id.toByteArray(QUuid::WithoutBraces))}});
}

} // namespace

// siteUrl is the start of the invitation links. invite() appends "/invite/" to it, so it is
// expected without a slash at the end.
TeamRoutes::TeamRoutes(ConnectionPool &pool, const Jwt &jwt, MailSink &mail, QString siteUrl)
    : m_pool(pool)
    , m_jwt(jwt)
    , m_mail(mail)
    , m_siteUrl(std::move(siteUrl))
{ }

// An empty result means that the path belongs to other routes. Once the path matches, the outcomes
// here are replies, including those for a wrong method or a database error.
std::optional<HttpReply> TeamRoutes::handle(const HttpExchange &exchange)
{
    const QString &path = exchange.path;
    const bool isMembers = path == membersPath;
    // The slash is part of the prefix, so "/api/team/membership" does not match. The bare path
    // with a slash at its end does, and its empty id is refused further down.
    const bool isMember = path.startsWith(membersPath + QLatin1Char('/'));
    const bool isInvite = path == invitePath;
    const bool isRevoke = path == revokePath;
    if (!isMembers && !isMember && !isInvite && !isRevoke)
        return std::nullopt;

    const QByteArray &method = exchange.method;
    const bool allowed = (isMembers && method == "GET") || (isMember && (method == "PATCH" || method == "DELETE"))
        || ((isInvite || isRevoke) && method == "POST");
    // Wrong methods are turned away before a connection is taken from the pool.
    if (!allowed)
        return WebApiReply::error(405, QStringLiteral("Method not allowed."));

    // The member's user id is one path segment and must be a UUID; nothing else reaches a statement.
    QByteArray memberUserId;
    if (isMember) {
        const QString segment = path.mid(membersPath.size() + 1);
        const QUuid id = QUuid::fromString(segment);
        // fromString() also reads the form in braces, which has 38 characters; the length check
        // admits only the plain one. It also refuses further path segments after the id.
        if (segment.size() != 36 || id.isNull())
            return WebApiReply::error(400, QStringLiteral("That member id isn't valid."));
        memberUserId = id.toByteArray(QUuid::WithoutBraces);
    }

    try {
        auto conn = m_pool.acquire();
        // Declared after the connection, so it is destroyed first on each way out, while the
        // connection is still held.
        PgTransaction transaction(*conn);
        const QByteArray token = exchange.bearerToken();
        // Without a bearer token there is nothing to resolve, so resolveCaller() is not called.
        const CallerResult resolved = token.isEmpty() ? CallerResult{} : resolveCaller(m_jwt, {}, token, *conn);
        if (!resolved.caller || !resolved.caller->authenticated)
            return WebApiReply::error(401, QStringLiteral("Unauthorized"));
        std::optional<QJsonObject> body;
        if (method == "PATCH" || method == "POST") {
            // Parsed only for the methods whose helpers read it. changeRole(), invite() and
            // revoke() can therefore dereference it, and a body sent with GET or DELETE is
            // ignored.
            body = jsonObject(exchange.body);
            if (!body)
                return WebApiReply::error(400, QStringLiteral("The request body must be a JSON object."));
        }
        // Has to come before callersTeam() and the helpers, since their statements are meant to
        // run as this caller and row security depends on it. The token is resolved before this
        // point.
        resolved.caller->applyTo(*conn);
        const std::optional<Team> team = callersTeam(*resolved.caller, *conn);
        // Only the member list accepts a missing workspace, so the other branches below can
        // dereference `team`.
        if (!team && !isMembers)
            return WebApiReply::error(404, QStringLiteral("No workspace found."));

        HttpReply reply;
        if (isMembers)
            reply = listTeam(team, *conn);
        else if (isMember && method == "PATCH")
            reply = changeRole(*team, memberUserId, *body, *conn);
        else if (isMember)
            reply = removeMember(*team, memberUserId, *conn);
        else if (isInvite)
            reply = invite(*team, *body, m_siteUrl, *conn, m_mail);
        else
            reply = revoke(*team, *body, *conn);
        // A refusal leaves the transaction uncommitted, so a helper can return an error at
        // whatever step without undoing earlier writes itself. A new helper must answer a
        // successful write with exactly 200, or the write is lost.
        if (reply.status == 200)
            transaction.commit();
        return reply;
    } catch (const PgError &error) {
        // Only the state code goes to the log, not the message, which can contain values from the
        // rows.
        qWarning("api: team route database error %s", qPrintable(error.sqlState));
        // PostgreSQL's code for insufficient privilege, also raised when a new row violates a row
        // security policy. It is the caller's lack of rights rather than a server failure, hence
        // 403 and not 500.
        if (error.sqlState == QLatin1String("42501"))
            return WebApiReply::error(403, QStringLiteral("You don't have permission to do that."));
        return WebApiReply::error(500, QStringLiteral("Something went wrong on the server."));
    }
}

} // namespace LocalBackend
