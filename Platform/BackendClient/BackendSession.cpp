/*
 * Converts users and sessions between JSON and structs, and reads the claims out of a token.
 * Reading insists on the user id, both tokens and the user, and fills in or leaves empty the rest.
 * Writing uses the same member names, so a session that was written out can be read back.
 */
#include "Platform/BackendClient/BackendSession.h"

#include <QDateTime>
#include <QJsonDocument>

namespace {

// The fallback is a null value, whose toObject() and toArray() give empty containers, so callers
// need no test of their own.
QJsonValue memberOrEmpty(const Json::ObjectReader &r, const char *key)
{
    return r.valueOr<QJsonValue>(key, QJsonValue());
}

} // namespace

BackendUser BackendUser::fromJson(const Json::ObjectReader &r)
{
    BackendUser u;
    u.id = r.required<QString>("id");
    u.aud = r.valueOr<QString>("aud", {});
    u.role = r.valueOr<QString>("role", {});
    u.email = r.lenient<QString>("email");
    // An empty address is treated as no address, so callers have one case to test instead of two.
    if (u.email && u.email->isEmpty())
        u.email.reset();
    u.emailConfirmedAt = r.lenient<QString>("email_confirmed_at");
    u.phone = r.lenient<QString>("phone");
    u.confirmationSentAt = r.lenient<QString>("confirmation_sent_at");
    u.createdAt = r.lenient<QString>("created_at");
    u.updatedAt = r.lenient<QString>("updated_at");
    u.appMetadata = memberOrEmpty(r, "app_metadata").toObject();
    u.userMetadata = memberOrEmpty(r, "user_metadata").toObject();
    u.identities = memberOrEmpty(r, "identities").toArray();
    return u;
}

void BackendUser::toJson(Json::ObjectWriter &w) const
{
    w.write("id", id);
    w.write("aud", aud);
    w.write("role", role);
    w.writeIfPresent("email", email);
    w.writeIfPresent("email_confirmed_at", emailConfirmedAt);
    w.writeIfPresent("phone", phone);
    w.writeIfPresent("confirmation_sent_at", confirmationSentAt);
    w.writeIfPresent("created_at", createdAt);
    w.writeIfPresent("updated_at", updatedAt);
    w.write("app_metadata", appMetadata);
    w.write("user_metadata", userMetadata);
    w.writeRaw("identities", identities);
}

BackendSession BackendSession::fromJson(const Json::ObjectReader &r)
{
    BackendSession s;
    s.accessToken = r.required<QString>("access_token");
    s.tokenType = r.valueOr<QString>("token_type", QStringLiteral("bearer"));
    s.expiresIn = r.valueOr<qint64>("expires_in", 0);
    s.refreshToken = r.required<QString>("refresh_token");
    // Needs expiresIn, which is read above. With expires_in 3600 and a clock at 1000000, the
    // expiry becomes 1003600; with both members missing, the session counts as expired at once.
    s.expiresAt = r.valueOr<qint64>("expires_at", QDateTime::currentSecsSinceEpoch() + s.expiresIn);
    s.user = r.required<BackendUser>("user");
    return s;
}

void BackendSession::toJson(Json::ObjectWriter &w) const
{
    w.write("access_token", accessToken);
    w.write("token_type", tokenType);
    w.write("expires_in", expiresIn);
    // Storing the absolute time matters: without it, reading the session back would count the full
    // lifetime again from that moment.
    w.write("expires_at", expiresAt);
    w.write("refresh_token", refreshToken);
    w.write("user", user);
}

QJsonObject jwtClaims(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    // A signed JWT is header, payload and signature joined by dots; the payload is the middle
    // part.
    if (parts.size() != 3)
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(parts.at(1).toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (!decoded)
        return {};
    // A payload that is not a JSON object also ends as an empty result.
    return QJsonDocument::fromJson(*decoded).object();
}
