/*
 * Keeps accounts, identities, sessions and sign-in secrets in the PostgreSQL auth schema and
 * builds the JSON that answers a sign-in. startSession() stores a session, draws its first refresh
 * token and passes both to sessionAnswer(), which reads the account back through user() and signs
 * the access token. Random tokens and codes are returned in plain text once and stored only as
 * SHA-256 hashes, while passwords are stored as salted bcrypt hashes. The queries run on the
 * caller's connection and no transaction is opened here, so a caller whose writes must succeed or
 * fail together has to open one.
 */
#include "LocalBackend/AuthStore.h"

#include "LocalBackend/Caller.h"
#include "LocalBackend/Jwt.h"
#include "LocalBackend/PgConnection.h"
#include "LocalBackend/Secrets.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace LocalBackend {

namespace {

// An absent text stays absent, so the query sees NULL; an empty text is still a value.
// createUser() depends on the difference.
std::optional<QByteArray> optionalUtf8(const std::optional<QString> &text)
{
    return text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
}

} // namespace

// Gives 64 lowercase hex digits. There is no salt, so a token handed back later hashes to the same
// value and can be looked up by it.
QByteArray sha256Hex(const QByteArray &secret)
{
    return QCryptographicHash::hash(secret, QCryptographicHash::Sha256).toHex();
}

// A shape check, not full address syntax: one @ with something on each side, and no spaces or
// ASCII control characters. Nothing is trimmed, so a leading space fails here unless
// normalisedEmail() ran first.
bool isEmailAddress(const QString &email)
{
    if (email.size() > maxEmailLength)
        return false;
    for (const QChar c : email) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return false;
    }
    const qsizetype at = email.indexOf(u'@');
    // "a@b" passes with the @ at 1 of size 3. "@b" fails at 0, "a@" fails because 1 is its last
    // index, and a text without @ gives -1.
    return at > 0 && at == email.lastIndexOf(u'@') && at < email.size() - 1;
}

QString normalisedEmail(const QString &email)
{
    return email.trimmed().toLower();
}

AuthStore::AuthStore(const Jwt &jwt, qint64 accessTokenSeconds, QString issuer)
    : m_jwt(jwt)
    , m_accessTokenSeconds(accessTokenSeconds)
    , m_issuer(std::move(issuer))
{ }

// PostgreSQL builds the whole object in one query. The coalesce gives an account without
// identities an empty array, because json_agg over no rows is NULL.
QJsonObject AuthStore::user(PgConnection &conn, const QString &userId) const
{
    const auto result = conn.exec(R"SQL(
        SELECT json_build_object(
          'id', u.id, 'aud', u.aud, 'role', u.role, 'email', u.email,
          'email_confirmed_at', u.email_confirmed_at, 'confirmed_at', u.email_confirmed_at,
          'confirmation_sent_at', u.confirmation_sent_at, 'recovery_sent_at', u.recovery_sent_at,
          'last_sign_in_at', u.last_sign_in_at, 'phone', '',
          'app_metadata', u.raw_app_meta_data, 'user_metadata', u.raw_user_meta_data,
          'identities', coalesce((
            SELECT json_agg(json_build_object(
              'id', i.id, 'identity_id', i.id, 'user_id', i.user_id, 'provider', i.provider,
              'identity_data', i.identity_data, 'email', i.email, 'last_sign_in_at', i.last_sign_in_at,
              'created_at', i.created_at, 'updated_at', i.updated_at) ORDER BY i.created_at)
            FROM auth.identities i WHERE i.user_id = u.id), '[]'::json),
          'created_at', u.created_at, 'updated_at', u.updated_at, 'is_anonymous', false)::text
        FROM auth.users u WHERE u.id = $1::uuid)SQL",
                                  {userId.toUtf8()});
    // An unknown id gives an empty object, not an error.
    if (result.rows() == 0)
        return {};
    return QJsonDocument::fromJson(result.bytes(0, 0)).object();
}

// Answers in the same shape as user() for an account that is never written: the id is random and
// belongs to no row. A field added to user() belongs here too, or the two answers can be told
// apart. The bcrypt cost of 10 must likewise stay equal to the one in createUser().
QJsonObject AuthStore::unstoredUser(PgConnection &conn, const QString &email, const QString &password,
                                    const QJsonObject &metadata) const
{
    // The password is hashed as a new account's would be, and thrown away: the hash is nearly all
    // of a sign-up's time, so the answer comes as late as a new address's.
    const auto result
        = conn.exec(R"SQL(
        SELECT json_build_object(
          'id', gen_random_uuid(), 'aud', 'authenticated', 'role', 'authenticated', 'email', lower($1),
          'email_confirmed_at', NULL, 'confirmed_at', NULL, 'confirmation_sent_at', now(), 'recovery_sent_at', NULL,
          'last_sign_in_at', NULL, 'phone', '',
          'app_metadata', json_build_object('provider', 'email', 'providers', json_build_array('email')),
          'user_metadata', $2::jsonb, 'identities', '[]'::json,
          'created_at', now(), 'updated_at', now(), 'is_anonymous', false)::text
        FROM (SELECT public.crypt($3::text, public.gen_salt('bf', 10)) AS hash OFFSET 0) AS unused)SQL",
                    {email.toUtf8(), QJsonDocument(metadata).toJson(QJsonDocument::Compact), password.toUtf8()});
    return QJsonDocument::fromJson(result.bytes(0, 0)).object();
}

std::optional<QString> AuthStore::userIdForEmail(PgConnection &conn, const QString &email) const
{
    const auto result = conn.exec("SELECT id FROM auth.users WHERE lower(email) = lower($1)", {email.toUtf8()});
    return result.optionalText(0, 0);
}

// Needs an open transaction: the lock lasts until that transaction ends, and outside one it would
// be gone before the lookup. Two addresses whose hashes collide merely wait for each other.
std::optional<QString> AuthStore::claimAddress(PgConnection &conn, const QString &email) const
{
    // The lock comes before the lookup, so a second request for the same address waits and then
    // looks again, instead of both finding it free.
    conn.exec("SELECT pg_advisory_xact_lock(hashtext('address:' || lower($1)))", {email.toUtf8()});
    return userIdForEmail(conn, email);
}

// crypt() takes the stored hash as its salt, so the right password reproduces exactly that hash.
// The LEFT JOIN from a one-row table yields a row even for an unknown address, with a NULL id and
// "f" as the match, so the hash is computed there too.
PasswordMatch AuthStore::passwordMatch(PgConnection &conn, const QString &email, const QString &password) const
{
    // An unknown address (or one without a password) is hashed against a fresh salt of the same
    // cost, so that the time taken does not tell which addresses have accounts.
    // The hash is a column of its own: inside the comparison, PostgreSQL would skip it for a
    // missing password and answer unknown addresses at once.
    const auto result = conn.exec(
        "SELECT u.id, u.encrypted_password IS NOT NULL AND u.encrypted_password = h.hash, "
        "u.email_confirmed_at IS NOT NULL "
        "FROM (SELECT 1) AS one LEFT JOIN auth.users u ON lower(u.email) = lower($1) "
        "CROSS JOIN LATERAL (SELECT public.crypt($2::text, coalesce(u.encrypted_password, "
        "public.gen_salt('bf', 10))) AS hash OFFSET 0) h",
        {email.toUtf8(), password.toUtf8()});
    // Unknown address, missing password and wrong password all end in the same empty result.
    // Whether the address is confirmed is told only once the password has matched.
    if (result.rows() == 0 || result.isNull(0, 0) || result.text(0, 1) != QLatin1String("t"))
        return {};
    return {result.text(0, 0), result.text(0, 2) == QLatin1String("t")};
}

// Without a password the column stays NULL, and passwordMatch() then never matches. An unconfirmed
// account gets a NULL confirmation time, since the CASE has no ELSE. Calling claimAddress() first
// in the same transaction keeps two sign-ups from creating the same address.
QString AuthStore::createUser(PgConnection &conn, const QString &email, const std::optional<QString> &password,
                              const QJsonObject &metadata, const QString &provider, bool confirmed) const
{
    const QJsonObject appMetadata{{QStringLiteral("provider"), provider},
                                  {QStringLiteral("providers"), QJsonArray{provider}}};
    const auto result = conn.exec(
        R"SQL(INSERT INTO auth.users (email, encrypted_password, raw_user_meta_data, raw_app_meta_data,
                                      email_confirmed_at)
              VALUES ($1, CASE WHEN $2::text IS NULL THEN NULL
                               ELSE public.crypt($2::text, public.gen_salt('bf', 10)) END,
                      $3::jsonb, $4::jsonb, CASE WHEN $5::boolean THEN now() END)
              RETURNING id)SQL",
        {email.toUtf8(), optionalUtf8(password), QJsonDocument(metadata).toJson(QJsonDocument::Compact),
         QJsonDocument(appMetadata).toJson(QJsonDocument::Compact), confirmed ? "true" : "false"});
    const QString userId = result.text(0, 0);
    addIdentity(conn, userId, provider, email);
    return userId;
}

void AuthStore::addIdentity(PgConnection &conn, const QString &userId, const QString &provider,
                            const QString &email) const
{
    const QJsonObject data{{QStringLiteral("sub"), userId},
                           {QStringLiteral("email"), email},
                           {QStringLiteral("email_verified"), provider != QLatin1String("email")}};
    conn.exec(R"SQL(INSERT INTO auth.identities (user_id, provider, provider_id, email, identity_data)
                    VALUES ($1::uuid, $2, $3, $4, $5::jsonb)
                    ON CONFLICT (provider, provider_id) DO UPDATE SET last_sign_in_at = now(), updated_at = now())SQL",
              {userId.toUtf8(), provider.toUtf8(),
               (provider == QLatin1String("email") ? userId : email.toLower()).toUtf8(), email.toUtf8(),
               QJsonDocument(data).toJson(QJsonDocument::Compact)});
    // The list is rebuilt from the identity rows, so repeats cannot pile up. It has to follow the
    // insert: with no identities the aggregate is NULL, and jsonb_set would then turn the whole
    // metadata into NULL.
    conn.exec(R"SQL(UPDATE auth.users SET raw_app_meta_data = jsonb_set(raw_app_meta_data, '{providers}',
                      (SELECT jsonb_agg(DISTINCT i.provider) FROM auth.identities i WHERE i.user_id = $1::uuid)),
                      updated_at = now()
                    WHERE id = $1::uuid)SQL",
              {userId.toUtf8()});
}

// Each call draws a new salt, so even an unchanged password gets a different hash. An unknown id
// changes no row.
void AuthStore::setPassword(PgConnection &conn, const QString &userId, const QString &password) const
{
    conn.exec("UPDATE auth.users SET encrypted_password = public.crypt($2::text, public.gen_salt('bf', 10)), "
              "updated_at = now() WHERE id = $1::uuid",
              {userId.toUtf8(), password.toUtf8()});
    // The local sign-in page's secret goes with the old password: a secret someone else set on this
    // address stops working, and the new password sets the next one.
    conn.exec("DELETE FROM auth.local_provider_secrets WHERE user_id = $1::uuid", {userId.toUtf8()});
}

// parentHash is the stored hash of the token this one replaces, not the token itself; a session's
// first token has none.
QString AuthStore::issueRefreshToken(PgConnection &conn, const QString &userId, const QString &sessionId,
                                     const std::optional<QByteArray> &parentHash) const
{
    const QString token = randomToken(48);
    conn.exec("INSERT INTO auth.refresh_tokens (token_hash, parent_hash, user_id, session_id) "
              "VALUES ($1, $2, $3::uuid, $4::uuid)",
              {sha256Hex(token.toUtf8()), parentHash, userId.toUtf8(), sessionId.toUtf8()});
    return token;
}

QJsonObject AuthStore::startSession(PgConnection &conn, const QString &userId) const
{
    const auto session
        = conn.exec("INSERT INTO auth.sessions (user_id) VALUES ($1::uuid) RETURNING id", {userId.toUtf8()});
    const QString sessionId = session.text(0, 0);
    // Runs before sessionAnswer() reads the account, so the user in the answer already shows this
    // sign-in.
    conn.exec("UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1::uuid", {userId.toUtf8()});
    return sessionAnswer(conn, userId, sessionId, issueRefreshToken(conn, userId, sessionId, std::nullopt));
}

// Writes nothing to the database, so it serves an existing session as well as a new one. The
// token's claims are a snapshot: later metadata changes show up only in the next access token.
QJsonObject AuthStore::sessionAnswer(PgConnection &conn, const QString &userId, const QString &sessionId,
                                     const QString &refreshToken) const
{
    const QJsonObject account = user(conn, userId);
    // The clock is read once so that the times agree: with a lifetime of 3600, an iat of 1000000
    // gives 1003600 both as exp and as expires_at.
    const qint64 now = nowSeconds();
    const qint64 expiresAt = now + m_accessTokenSeconds;
    const QJsonObject claims{
        {QStringLiteral("iss"), m_issuer},
        {QStringLiteral("sub"), userId},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("email"), account.value(QLatin1String("email"))},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("app_metadata"), account.value(QLatin1String("app_metadata"))},
        {QStringLiteral("user_metadata"), account.value(QLatin1String("user_metadata"))},
        {QStringLiteral("session_id"), sessionId},
        {QStringLiteral("is_anonymous"), false},
        {QStringLiteral("iat"), now},
        {QStringLiteral("exp"), expiresAt},
    };
    return QJsonObject{
        {QStringLiteral("access_token"), QString::fromLatin1(m_jwt.sign(claims))},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("expires_in"), m_accessTokenSeconds},
        {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("user"), account},
    };
}

// Stores the PKCE challenge before any code exists. The user may still be unknown at this point;
// issueAuthCode() fills it in.
QString AuthStore::startFlow(PgConnection &conn, const PkceChallenge &challenge, const QString &providerType,
                             const QString &method, const std::optional<QString> &userId) const
{
    const auto result = conn.exec("INSERT INTO auth.flow_state (code_challenge, code_challenge_method, provider_type, "
                                  "authentication_method, user_id) VALUES ($1, $2, $3, $4, $5::uuid) RETURNING id",
                                  {challenge.challenge.toUtf8(), challenge.method.toUtf8(), providerType.toUtf8(),
                                   method.toUtf8(), optionalUtf8(userId)});
    return result.text(0, 0);
}

// A flow holds one code hash, so a second call replaces the first code. An unknown flow id updates
// no row, and the returned code then matches nothing.
QString AuthStore::issueAuthCode(PgConnection &conn, const QString &flowId, const QString &userId) const
{
    const QString code = randomToken(40);
    conn.exec("UPDATE auth.flow_state SET auth_code_hash = $2, user_id = $3::uuid, auth_code_issued_at = now() "
              "WHERE id = $1::uuid",
              {flowId.toUtf8(), sha256Hex(code.toUtf8()), userId.toUtf8()});
    return code;
}

// Each call adds a row and leaves earlier tokens in place. A flow id ties the mailed token to the
// flow begun by startFlow(); without one the column is NULL.
QString AuthStore::issueOneTimeToken(PgConnection &conn, const QString &userId, const QString &type,
                                     const std::optional<QString> &flowId) const
{
    const QString token = randomToken(40);
    conn.exec("INSERT INTO auth.one_time_tokens (user_id, token_type, token_hash, flow_state_id) "
              "VALUES ($1::uuid, $2, $3, $4::uuid)",
              {userId.toUtf8(), type.toUtf8(), sha256Hex(token.toUtf8()), optionalUtf8(flowId)});
    return token;
}

} // namespace LocalBackend
