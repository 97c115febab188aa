/*
 * Answers two POST routes, one that changes the caller's active workspace and one that deletes the
 * caller's account. A request has to pass the path, the method, the bearer token and the JSON
 * body, in that order, before the route's function runs on a pooled connection inside an open
 * transaction. A refusal from that function is an ordinary reply and still reaches the commit,
 * while a database error it does not handle itself leaves through the catch as a plain 500.
 */
#include "LocalBackend/AccountRoutes.h"

#include "LocalBackend/Caller.h"
#include "LocalBackend/ConnectionPool.h"
#include "LocalBackend/PgConnection.h"
#include "LocalBackend/WebApiReply.h"
#include "LocalBackend/RecentSignIn.h"

#include <QJsonDocument>
#include <QUuid>

namespace LocalBackend {

namespace {

using WebApiReply::jsonObject;


HttpReply switchOrganization(const Caller &caller, const QJsonObject &body, PgConnection &conn)
{
    const QJsonValue requested = body.value(QStringLiteral("organization_id"));
    const QUuid organization = QUuid::fromString(requested.toString());
    if (!requested.isString() || organization.isNull())
        return WebApiReply::error(400, QStringLiteral("organization_id is required."));
    // The parsed id is written back in one form, so a request that sent it in braces or capitals
    // still gives both queries and the reply the same plain lower-case text.
    const QByteArray organizationId = organization.toByteArray(QUuid::WithoutBraces);
    const PgResult membership
        = conn.exec("SELECT 1 FROM public.organization_members WHERE organization_id = $1::uuid AND user_id = $2::uuid "
                    "AND (status = 'active' OR status IS NULL)",
                    {organizationId, caller.userId.toUtf8()});
    if (membership.rows() == 0)
        return WebApiReply::error(403, QStringLiteral("You are not a member of this workspace."));
    conn.exec("UPDATE public.profiles SET active_organization_id = $1::uuid WHERE id = $2::uuid",
              {organizationId, caller.userId.toUtf8()});
    return WebApiReply::data({{QStringLiteral("organization_id"), QString::fromLatin1(organizationId)}});
}

HttpReply deleteAccount(const Caller &caller, const QJsonObject &body, PgConnection &conn)
{
    // The comparison is exact: "delete" is refused, and so is a missing or non-string value, which
    // reads as empty text.
    if (body.value(QStringLiteral("confirm")).toString() != QLatin1String("DELETE"))
        return WebApiReply::error(400, QStringLiteral("Confirm the deletion with \"DELETE\"."));
    if (!RecentSignIn::holds(conn, caller.sessionId))
        return WebApiReply::error(403, QStringLiteral("For security, deleting your account needs a recent sign-in. Sign out, "
                                            "sign in again and try once more."));
    // The user's own rows, sessions and refresh tokens go with the account; rows made in a
    // workspace stay with it. The database refuses while the user owns a workspace others are in.
    try {
        conn.exec("DELETE FROM auth.users WHERE id = $1::uuid", {caller.userId.toUtf8()});
    } catch (const PgError &error) {
        // PostgreSQL has already aborted the transaction at this point, so a commit after this
        // reply ends as a rollback and the account stays whole.
        if (error.sqlState != QLatin1String("2BP01"))
            throw;
        return WebApiReply::error(409,
                        QStringLiteral("You own a workspace that others belong to. Hand it on to one of them "
                                       "before deleting your account."));
    }
    return WebApiReply::data({{QStringLiteral("deleted"), true}});
}

} // namespace

AccountRoutes::AccountRoutes(ConnectionPool &pool, const Jwt &jwt)
    : m_pool(pool)
    , m_jwt(jwt)
{ }

std::optional<HttpReply> AccountRoutes::handle(const HttpExchange &exchange)
{
    const bool isSwitch = exchange.path == QLatin1String("/api/team/organization/switch");
    const bool isDelete = exchange.path == QLatin1String("/api/account/delete");
    // Nothing tells the server to try other handlers, whereas a wrong method on one of these two
    // paths is answered here with 405.
    if (!isSwitch && !isDelete)
        return std::nullopt;
    if (exchange.method != "POST")
        return WebApiReply::error(405, QStringLiteral("Method not allowed."));
    try {
        // Declared before the transaction so that the transaction is destroyed first, while the
        // connection is still held.
        auto conn = m_pool.acquire();
        PgTransaction transaction(*conn);
        // Only a user's token names a caller here; the publishable key is no JWT and fails.
        const QByteArray token = exchange.bearerToken();
        const CallerResult resolved = token.isEmpty() ? CallerResult{} : resolveCaller(m_jwt, {}, token, *conn);
        if (!resolved.caller || !resolved.caller->authenticated)
            return WebApiReply::error(401, QStringLiteral("Unauthorized"));
        const std::optional<QJsonObject> body = jsonObject(exchange.body);
        if (!body)
            return WebApiReply::error(400, QStringLiteral("The request body must be a JSON object."));
        const HttpReply reply = isSwitch ? switchOrganization(*resolved.caller, *body, *conn)
                                         : deleteAccount(*resolved.caller, *body, *conn);
        // Committing before the reply leaves means that a failed commit becomes a 500 instead of a
        // reported success.
        transaction.commit();
        return reply;
    } catch (const PgError &error) {
        qWarning("api: database error %s", qPrintable(error.sqlState));
        return WebApiReply::error(500, QStringLiteral("Something went wrong on the server."));
    }
}

} // namespace LocalBackend
