#pragma once

#include <QString>

namespace LocalBackend {

class PgConnection;

// Changing the password and deleting the account need a sign-in of the last day: a session that
// was only ever refreshed (a stolen refresh token, a laptop left open) cannot do either. Signing
// in again, or following a mailed link, starts a new session.
namespace RecentSignIn {
inline constexpr int windowSeconds = 24 * 60 * 60;
bool holds(PgConnection &conn, const QString &sessionId);
} // namespace RecentSignIn

} // namespace LocalBackend
