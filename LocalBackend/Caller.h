#pragma once

#include "LocalBackend/Jwt.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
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
    // The statement applyTo() runs, for callers that pipeline it with others.
    QPair<QByteArray, QList<std::optional<QByteArray>>> settingsStatement() const;
};

enum class CallerFailure { Malformed, BadSignature, Expired, SessionGone };

struct CallerResult
{
    std::optional<Caller> caller;
    CallerFailure failure = CallerFailure::Malformed;
};

// When a user token's session is checked: at once, or with the next statement the connection runs
// (which then fails with sessionGoneState when the session has ended).
enum class SessionCheck { Now, WithNextStatement };
inline const QString sessionGoneState = QStringLiteral("OL401");

// Turns a bearer token into a caller: the publishable key (or no token) is the anonymous caller, a
// user token must verify, be unexpired and name a session that still exists.
CallerResult resolveCaller(const Jwt &jwt, const QString &publishableKey, const QByteArray &token, PgConnection &conn,
                           SessionCheck check = SessionCheck::Now);

qint64 nowSeconds();

} // namespace LocalBackend
