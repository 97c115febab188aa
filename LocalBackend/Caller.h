#pragma once

#include "LocalBackend/Jwt.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace LocalBackend {

class PgConnection;

// Who a request runs as: the anonymous role, or a signed-in user whose token checked out.
struct Caller
{
    bool authenticated = false;
    QJsonObject claims;
    QString userId;
    QString sessionId;
    qint64 expiresAt = 0;

    static Caller anonymous();

    // Inside an open transaction: switches to the caller's role and hands its claims to the policies.
    void applyTo(PgConnection &conn) const;
};

enum class CallerFailure { Malformed, BadSignature, Expired, SessionGone };

struct CallerResult
{
    std::optional<Caller> caller;
    CallerFailure failure = CallerFailure::Malformed;
};

// Turns a bearer token into a caller: the publishable key (or no token) is the anonymous caller, a
// user token must verify, be unexpired and name a session that still exists.
CallerResult resolveCaller(const Jwt &jwt, const QString &publishableKey, const QByteArray &token, PgConnection &conn);

qint64 nowSeconds();

} // namespace LocalBackend
