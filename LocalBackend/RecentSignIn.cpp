/*
 * Tells whether a session began within the last windowSeconds, judged by the database's own clock.
 */
#include "LocalBackend/RecentSignIn.h"

#include "LocalBackend/PgConnection.h"

namespace LocalBackend::RecentSignIn {

bool holds(PgConnection &conn, const QString &sessionId)
{
    const auto row = conn.exec("SELECT created_at > now() - make_interval(secs => $2::int) FROM auth.sessions "
                               "WHERE id = $1::uuid",
                               {sessionId.toUtf8(), QByteArray::number(windowSeconds)});
    // An unknown session gives no row and counts as not recent; PostgreSQL writes true as "t".
    return row.rows() > 0 && row.text(0, 0) == QLatin1String("t");
}

} // namespace LocalBackend::RecentSignIn
