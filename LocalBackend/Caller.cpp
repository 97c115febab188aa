/*
 * Turns a request's bearer token into the identity it runs as, and hands that identity to the
 * database as transaction-local settings. resolveCaller() sorts out the token and its session;
 * applyTo() then queues the statement that switches role and exposes the claims. With
 * SessionCheck::WithNextStatement the session test is only queued, so a returned caller is
 * provisional until the connection's next statement has succeeded.
 */
#include "LocalBackend/Caller.h"

#include "LocalBackend/PgConnection.h"

#include <QDateTime>
#include <QJsonDocument>

namespace LocalBackend {

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

Caller Caller::anonymous()
{
    Caller caller;
    caller.claims = QJsonObject{{QStringLiteral("role"), QStringLiteral("anon")}};
    return caller;
}

void Caller::applyTo(PgConnection &conn) const
{
    // set_config('role', …, true) is SET LOCAL ROLE. Both travel with the caller's statement, which
    // the server runs only once they succeeded. The two role names are fixed texts of ours, never
    // taken from the request.
    auto [sql, params] = settingsStatement();
    conn.defer(std::move(sql), std::move(params));
}

// The role follows the authenticated flag and not the "role" claim, so the claims are only data
// for the policies and cannot pick a database role.
QPair<QByteArray, PgParams> Caller::settingsStatement() const
{
    // The caller's id has a setting of its own, read by auth.uid() without parsing the claims.
    return {"SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
            "set_config('request.jwt.claim.sub', $3, true)",
            {authenticated ? QByteArray("authenticated") : QByteArray("anon"),
             QJsonDocument(claims).toJson(QJsonDocument::Compact), userId.toUtf8()}};
}

CallerResult resolveCaller(const Jwt &jwt, const QString &publishableKey, const QByteArray &token, PgConnection &conn,
                           SessionCheck check)
{
    CallerResult result;
    if (token.isEmpty() || token == publishableKey.toUtf8()) {
        result.caller = Caller::anonymous();
        return result;
    }
    const auto verified = jwt.verify(token, nowSeconds());
    if (const auto *failure = std::get_if<JwtFailure>(&verified)) {
        // Expired and BadSignature keep their meaning; every other verification failure is
        // reported as Malformed.
        result.failure = *failure == JwtFailure::Expired ? CallerFailure::Expired
            : *failure == JwtFailure::BadSignature       ? CallerFailure::BadSignature
                                                         : CallerFailure::Malformed;
        return result;
    }
    const QJsonObject claims = std::get<QJsonObject>(verified);
    // A token that verifies but carries another role, or none, is turned away here, so an
    // authenticated Caller is built only from a user token.
    if (claims.value(QLatin1String("role")).toString() != QLatin1String("authenticated")) {
        result.failure = CallerFailure::BadSignature;
        return result;
    }
    Caller caller;
    caller.authenticated = true;
    caller.claims = claims;
    caller.userId = claims.value(QLatin1String("sub")).toString();
    caller.sessionId = claims.value(QLatin1String("session_id")).toString();
    // JSON numbers arrive as doubles, which hold whole seconds exactly up to 2^53; a missing claim
    // gives 0.
    caller.expiresAt = qint64(claims.value(QLatin1String("exp")).toDouble());
    if (check == SessionCheck::WithNextStatement) {
        conn.defer("SELECT auth.require_session($1, $2)", {caller.sessionId.toUtf8(), caller.userId.toUtf8()});
        result.caller = caller;
        return result;
    }
    // Ids are compared as text, so a claim that is no well-formed id matches no row instead of
    // failing a cast.
    const auto live = conn.exec("SELECT 1 FROM auth.sessions WHERE id::text = $1 AND user_id::text = $2",
                                {caller.sessionId.toUtf8(), caller.userId.toUtf8()});
    if (live.rows() == 0) {
        result.failure = CallerFailure::SessionGone;
        return result;
    }
    result.caller = caller;
    return result;
}

} // namespace LocalBackend
