/*
 * Serves the sign-in endpoints under /auth/v1: password, refresh and code grants, sign-up,
 * recovery, mailed links, the local sign-in page and the signed-in user's own account. Routes in
 * handle's table run inside one transaction, and whatever reply they return is committed; a thrown
 * PgError skips the commit. Flows tie the parts together: a code challenge is stored first, a
 * mailed link or the submitted page turns that flow into a code, and pkceGrant trades the code and
 * its verifier for a session. Failure counts and recovery mail times are members shared between
 * requests and take no part in the transaction.
 */
#include "LocalBackend/AuthRoutes.h"

#include "LocalBackend/Caller.h"
#include "LocalBackend/CaptchaStandIn.h"
#include "LocalBackend/ConfirmedPage.h"
#include "LocalBackend/ConnectionPool.h"
#include "LocalBackend/MailSink.h"
#include "LocalBackend/RecentSignIn.h"
#include "LocalBackend/SignInPage.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QUrl>
#include <QUuid>

namespace LocalBackend {

namespace {

// Measured from the moment a refresh token was revoked. Within this time a second use gets a
// sibling token; after it, the second use ends the session.
constexpr qint64 refreshReuseSeconds = 10;
// Fifteen minutes. pkceGrant applies it to a code, and linkIdentitySubmit to a link flow that has
// no code yet.
constexpr qint64 flowLifetimeSeconds = 900;
// Sign-up measures this against confirmation_sent_at in the database, recover against the times
// kept in m_mailsByAddress, so the two kinds of mail do not delay each other.
constexpr qint64 mailIntervalSeconds = 60;
// The refusals in signUp, updateUser and authorizeSubmit spell out the number 6 in their text, so
// a change here needs a change there too.
constexpr int minimumPasswordLength = 6;

// The same code and the same message go out under two names each, so a client may read either name
// of a pair.
HttpReply authError(int status, const QString &code, const QString &message)
{
    return HttpReply::json(status,
                           QJsonObject{{QStringLiteral("code"), code},
                                       {QStringLiteral("error_code"), code},
                                       {QStringLiteral("message"), message},
                                       {QStringLiteral("msg"), message}});
}

// One reply serves a malformed address, an empty password and a failed match, so the answer does
// not tell the caller which of them it was.
HttpReply invalidCredentials()
{
    return authError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
}

// An empty body counts as an empty object, which leaves missing fields to the checks of the route.
// Nothing comes back for broken JSON and also for valid JSON of another kind, such as an array;
// callers turn that into badJson.
std::optional<QJsonObject> jsonBody(const HttpExchange &exchange)
{
    if (exchange.body.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(exchange.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

HttpReply invalidEmail()
{
    return authError(400, QStringLiteral("validation_failed"),
                     QStringLiteral("Unable to validate email address: invalid format"));
}

HttpReply badJson()
{
    return authError(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
}

// The code challenge of a PKCE flow, when the request started one.
std::variant<std::monostate, PkceChallenge, HttpReply> challengeOf(const QString &challenge, const QString &method)
{
    // Without a challenge the method is not looked at, even when it is one that would be refused
    // below. Callers that cannot work without PKCE have to test for the empty alternative
    // themselves.
    if (challenge.isEmpty())
        return std::monostate();
    // A missing method means plain, and "S256" becomes "s256". The lower-case form is what gets
    // stored, and verifierMatches and linkIdentitySubmit compare against it without regard to
    // other spellings.
    const QString normalized = method.isEmpty() ? QStringLiteral("plain") : method.toLower();
    if (normalized != QLatin1String("s256") && normalized != QLatin1String("plain"))
        return authError(400, QStringLiteral("validation_failed"),
                         QStringLiteral("Code challenge method must be s256 or plain"));
    // Both bounds are allowed. An s256 challenge is at the lower one: a SHA-256 digest has 32
    // bytes, or 256 bits, which take 43 base64url characters of 6 bits once the padding is left
    // off.
    if (challenge.size() < 43 || challenge.size() > 128)
        return authError(400, QStringLiteral("validation_failed"),
                         QStringLiteral("Code challenge has to be between 43 and 128 characters"));
    return PkceChallenge{challenge, normalized};
}

// Expects a method that challengeOf has normalised, because whatever is not exactly "plain" is
// treated as s256.
bool verifierMatches(const QString &verifier, const QString &challenge, const QString &method)
{
    if (method == QLatin1String("plain"))
        return verifier == challenge;
    // The alphabet and the missing padding have to match what clients send. Standard base64 would
    // give 44 characters ending in "=", and the comparison would fail for a correct verifier.
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QString::fromLatin1(digest) == challenge;
}

// Picks the separator by looking for an earlier query: a redirect ending in "/cb" gets
// "?code=...", one ending in "/cb?x=1" gets "&code=...". The value is encoded, so an address
// passed as a value keeps its own "&" and "=" to itself; the name is added as it is and has to be
// plain text.
QString withQueryItem(const QString &url, const QString &name, const QString &value)
{
    return url + (url.contains(u'?') ? u'&' : u'?') + name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A missing key and a value that is not a string both read as empty text, so callers need one
// emptiness check for either case.
QString textOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

} // namespace

// C++ initialises members in the order the class declares them, not the order written here.
// m_settings therefore has to be declared before m_store and m_failuresByAccount, which read it
// after the argument has been moved into it.
AuthRoutes::AuthRoutes(ConnectionPool &pool, const Jwt &jwt, MailSink &mail, CaptchaStandIn &captcha,
                       AuthSettings settings)
    : m_pool(pool)
    , m_jwt(jwt)
    , m_mail(mail)
    , m_captcha(captcha)
    , m_settings(std::move(settings))
    , m_store(jwt, m_settings.accessTokenSeconds, m_settings.baseUrl + QStringLiteral("/auth/v1"))
    , m_failuresByAccount(m_settings.signInFailuresAllowed)
{ }

// These paths normally answer with a page or a redirect, while the other routes in handle answer
// with JSON or an empty body. The match is on the whole path, prefix included.
bool AuthRoutes::isBrowserPath(const QString &path)
{
    return path == QLatin1String("/auth/v1/verify") || path == QLatin1String("/auth/v1/authorize")
        || path == QLatin1String("/auth/v1/user/identities/authorize");
}

HttpReply AuthRoutes::handle(const HttpExchange &exchange)
{
    // The prefix is cut off by length and not compared, so the caller must pass in nothing but
    // paths under it. "/auth/v1/token" leaves "/token".
    const QString route = exchange.path.mid(QStringLiteral("/auth/v1").size());
    const QByteArray &method = exchange.method;
    // Answered before a connection is taken, so it says that the server is up and nothing about
    // the database.
    if (route == QLatin1String("/health"))
        return HttpReply::json(200, {{QStringLiteral("name"), QStringLiteral("auth")}});
    // A preflight is answered before the provider and the challenge are checked. Without this
    // branch a HEAD on the linking path would end as 404, since the table lists it for GET alone.
    if ((route == QLatin1String("/authorize") || route == QLatin1String("/user/identities/authorize"))
        && method == "HEAD" && exchange.queryValue(QStringLiteral("preflight")) == QLatin1String("1"))
        return HttpReply::empty(204);
    // Showing the page reads and writes nothing in the database, so it does not use up a pooled
    // connection. The POST of the same path does, and goes through the table.
    if (route == QLatin1String("/authorize") && (method == "GET" || method == "HEAD"))
        return authorizePage(exchange);
    try {
        // The connection is declared before the transaction, which is therefore destroyed first,
        // while the connection is still held.
        auto conn = m_pool.acquire();
        PgTransaction transaction(*conn);
        using Handler = HttpReply (AuthRoutes::*)(const HttpExchange &, PgConnection &);
        // Path and method must both match, so one path may appear once per method, as "/user"
        // does. A known path with another method falls through to the same 404 as an unknown path.
        static const QList<std::tuple<QLatin1String, QByteArray, Handler>> routes = {
            {QLatin1String("/token"), "POST", &AuthRoutes::token},
            {QLatin1String("/signup"), "POST", &AuthRoutes::signUp},
            {QLatin1String("/recover"), "POST", &AuthRoutes::recover},
            {QLatin1String("/verify"), "GET", &AuthRoutes::verify},
            {QLatin1String("/authorize"), "POST", &AuthRoutes::authorizeSubmit},
            {QLatin1String("/user/identities/authorize"), "GET", &AuthRoutes::linkIdentity},
            {QLatin1String("/user"), "GET", &AuthRoutes::currentUser},
            {QLatin1String("/user"), "PUT", &AuthRoutes::updateUser},
            {QLatin1String("/logout"), "POST", &AuthRoutes::logout},
        };
        std::optional<HttpReply> reply;
        for (const auto &[path, verb, handler] : routes) {
            if (route == path && method == verb) {
                // Since the reply is committed whatever its status, a handler that refuses after a
                // write keeps that write. Handlers should finish their checks before they change
                // anything, unless the change is meant to last.
                reply = (this->*handler)(exchange, *conn);
                break;
            }
        }
        if (!reply)
            return authError(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
        // Refusals that must stick (a reused refresh token revokes its session) are committed too;
        // every other refusal happens before anything is written.
        transaction.commit();
        // Sent only once the commit has gone through. If the commit throws, the client gets the
        // error below rather than tokens whose rows were rolled back.
        return *reply;
    } catch (const PgError &error) {
        // A value the database cannot take (a NUL in a text, a malformed id) is the caller's to fix.
        if (error.sqlState.startsWith(QLatin1String("22")))
            return authError(400, QStringLiteral("validation_failed"),
                             QStringLiteral("Invalid value in the request: %1").arg(error.message));
        qWarning("auth: database error %s", qPrintable(error.sqlState));
        return authError(500, QStringLiteral("unexpected_failure"), QStringLiteral("Database error"));
    }
}

// Every token that comes is checked as the hosted service would check it, also where none is
// required; without a token a request passes only while verification is off. The refusal names
// both "captcha" and "verification", the words clients key their messages on.
std::optional<HttpReply> AuthRoutes::checkCaptcha(const QJsonObject &body, bool askedFor)
{
    // A missing or wrongly typed outer field reads as an empty object, so the token comes out
    // empty and needs no separate check for its container.
    const QJsonValue presented
        = body.value(QLatin1String("gotrue_meta_security")).toObject().value(QLatin1String("captcha_token"));
    const QString token = presented.toString();
    if (token.isEmpty()) {
        // askedFor lets passwordGrant demand the check for a single account while it is off for
        // everyone else. An empty result means that the request may go on.
        if (!m_settings.requireCaptcha && !askedFor)
            return std::nullopt;
        return authError(400, QStringLiteral("captcha_failed"),
                         QStringLiteral("captcha protection: request disallowed (no captcha response, human "
                                        "verification required)"));
    }
    const CaptchaStandIn::Verdict verdict = m_captcha.verifyOwn(token);
    if (!verdict.success)
        return authError(400, QStringLiteral("captcha_failed"),
                         QStringLiteral("captcha protection: request disallowed (human verification failed: %1)")
                             .arg(verdict.errorCodes.join(QStringLiteral(", "))));
    return std::nullopt;
}

// Does not refuse: a target that is not allowed is replaced by the site's own address, so callers
// can use the result without a check. It is applied when a link is made and again when the link is
// followed, because the address could have been edited in between.
QString AuthRoutes::allowedRedirect(const QString &requested) const
{
    // The target ends up in a Location header: nothing that could end the header line gets through.
    for (const QChar c : requested) {
        // Covers the space and the control characters below it, carriage return (0x0d) and line
        // feed (0x0a) among them, and 0x7f. It runs before the prefix test, which would accept
        // such a character later in the address.
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return m_settings.siteUrl;
    }
    // The added slash keeps the site's host whole: for a site ending in "planner.test", a target
    // on "planner.testing" has the same beginning but is another host. The two application
    // addresses must match completely, so one with a query added goes to the site instead.
    if (requested == QLatin1String("olvarplanner://oauth-callback")
        || requested == QLatin1String("olvarplanner://password-reset") || requested == m_settings.siteUrl
        || requested.startsWith(m_settings.siteUrl + u'/'))
        return requested;
    return m_settings.siteUrl;
}

QString AuthRoutes::verifyLink(const QString &token, const QString &type, const QString &redirectTo) const
{
    // The token and the redirect are encoded because they could hold characters that split the
    // query. The type goes in as it is, since the callers here pass fixed words.
    QString link = m_settings.baseUrl + QStringLiteral("/auth/v1/verify?token=")
        + QString::fromLatin1(QUrl::toPercentEncoding(token)) + QStringLiteral("&type=") + type;
    if (!redirectTo.isEmpty())
        link += QStringLiteral("&redirect_to=") + QString::fromLatin1(QUrl::toPercentEncoding(redirectTo));
    return link;
}

// The grant type is read from the query and the credentials from the body. The body is parsed
// first, so broken JSON is reported as such even when the grant is unknown.
HttpReply AuthRoutes::token(const HttpExchange &exchange, PgConnection &conn)
{
    const auto body = jsonBody(exchange);
    if (!body)
        return badJson();
    const QString grant = exchange.queryValue(QStringLiteral("grant_type"));
    if (grant == QLatin1String("password"))
        return passwordGrant(*body, conn);
    if (grant == QLatin1String("refresh_token"))
        return refreshGrant(*body, conn);
    if (grant == QLatin1String("pkce"))
        return pkceGrant(*body, conn);
    if (grant == QLatin1String("id_token"))
        return authError(400, QStringLiteral("provider_disabled"),
                         QStringLiteral("Unverifiable identity token: no identity provider is configured"));
    return authError(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("unsupported_grant_type"));
}

HttpReply AuthRoutes::passwordGrant(const QJsonObject &body, PgConnection &conn)
{
    const QString email = textOf(body, "email").trimmed();
    const QString password = textOf(body, "password");
    // Refused before any work: nothing is hashed, counted or kept for what cannot be an address.
    if (!isEmailAddress(email) || password.isEmpty())
        return invalidCredentials();
    // Past a few failures an account asks for the human check rather than locking: a stranger's
    // guesses then cost the stranger a check each, and never keep the owner out. (Every local
    // caller shares one network address, so counting by address would ask it of everyone.)
    const qint64 now = nowSeconds();
    // Failures are kept under the normalised address, the same key authorizeSubmit uses, so
    // guesses at the page and guesses here add up to one count.
    const QString account = normalisedEmail(email);
    // Comes before the password is compared, so a request that fails the check does not learn
    // whether its password was right and adds no failure to the account.
    if (auto refused = checkCaptcha(body, m_failuresByAccount.asksForHumanCheck(account, now)))
        return *refused;
    const PasswordMatch match = m_store.passwordMatch(conn, email, password);
    if (!match.userId) {
        m_failuresByAccount.record(account, now);
        return invalidCredentials();
    }
    // The count is cleared as soon as the password matches, also when the address still has to be
    // confirmed and the sign-in is refused below.
    m_failuresByAccount.forget(account);
    // Tested after the password, so that only someone who knows it learns that the account exists
    // and waits for confirmation.
    if (!match.confirmed)
        return authError(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
    return HttpReply::json(200, m_store.startSession(conn, *match.userId));
}

// Trades a refresh token for a new one in the same session. A live token is revoked and replaced;
// a revoked one either gets a sibling or ends the session, depending on how long ago it was
// revoked and whether it has a live successor.
HttpReply AuthRoutes::refreshGrant(const QJsonObject &body, PgConnection &conn)
{
    const HttpReply notFound = authError(400, QStringLiteral("refresh_token_not_found"),
                                         QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    const QString presented = textOf(body, "refresh_token");
    if (presented.isEmpty())
        return notFound;
    // The table is searched by hash, so the token has to be hashed in the same way here as when it
    // was stored.
    const QByteArray hash = sha256Hex(presented.toUtf8());
    // Column 4 tells whether the row changed less than 10 seconds ago: "t" for a token revoked 4
    // seconds ago, "f" after 12. Column 5 tells whether an unrevoked token exists that was issued
    // from this one.
    const auto row = conn.exec(
        R"SQL(SELECT t.id, t.session_id, t.user_id, t.revoked,
                     now() - t.updated_at < make_interval(secs => $2::int),
                     EXISTS (SELECT FROM auth.refresh_tokens c WHERE c.parent_hash = t.token_hash AND NOT c.revoked)
              FROM auth.refresh_tokens t WHERE t.token_hash = $1 FOR UPDATE)SQL",
        {hash, QByteArray::number(refreshReuseSeconds)});
    if (row.rows() == 0)
        return notFound;
    const QString sessionId = row.text(0, 1);
    const QString userId = row.text(0, 2);
    // PostgreSQL sends booleans as the text "t" or "f", which is why they are compared as text
    // here and in the other queries.
    if (row.text(0, 3) == QLatin1String("t")) {
        // Two refreshes racing with the same token both succeed for a short while: the late one
        // gets a sibling of the token the first one received. Any later reuse looks like a stolen
        // token, so the whole session ends.
        if (row.text(0, 4) == QLatin1String("t") && row.text(0, 5) == QLatin1String("t")) {
            // Both conditions are needed: recent use alone is not enough once the successor has
            // been revoked in its turn. The presented token stays revoked and its updated_at is
            // left alone, so repeated use does not stretch the 10 seconds.
            const QString fresh = m_store.issueRefreshToken(conn, userId, sessionId, hash);
            return HttpReply::json(200, m_store.sessionAnswer(conn, userId, sessionId, fresh));
        }
        // Ending the session takes its refresh tokens with it and stops its access tokens at once:
        // every request checks that the token's session still exists.
        conn.exec("DELETE FROM auth.sessions WHERE id = $1::uuid", {sessionId.toUtf8()});
        return authError(400, QStringLiteral("refresh_token_already_used"),
                         QStringLiteral("Invalid Refresh Token: Already Used"));
    }
    // Setting updated_at together with revoked starts the reuse window that the query above
    // measures.
    conn.exec("UPDATE auth.refresh_tokens SET revoked = true, updated_at = now() WHERE id = $1", {row.bytes(0, 0)});
    conn.exec("UPDATE auth.sessions SET updated_at = now() WHERE id = $1::uuid", {sessionId.toUtf8()});
    const QString fresh = m_store.issueRefreshToken(conn, userId, sessionId, hash);
    return HttpReply::json(200, m_store.sessionAnswer(conn, userId, sessionId, fresh));
}

// Last step of a PKCE flow: the code shows that the redirect arrived, and the verifier shows that
// the caller is the one who chose the challenge at the start.
HttpReply AuthRoutes::pkceGrant(const QJsonObject &body, PgConnection &conn)
{
    const QString code = textOf(body, "auth_code");
    const QString verifier = textOf(body, "code_verifier");
    if (code.isEmpty() || verifier.isEmpty())
        return authError(400, QStringLiteral("validation_failed"),
                         QStringLiteral("invalid request: both auth code and code verifier should be non-empty"));
    // Age counts from the issue of the code, or from the start of the flow when no issue time is
    // recorded. A code issued 14 minutes ago passes, one issued 15 minutes ago does not. The row
    // lock makes two exchanges of one code take turns, and after a successful first one the second
    // finds no row.
    const auto flow = conn.exec(
        R"SQL(SELECT id, user_id, code_challenge, code_challenge_method,
                     coalesce(auth_code_issued_at, created_at) > now() - make_interval(secs => $2::int)
              FROM auth.flow_state WHERE auth_code_hash = $1 FOR UPDATE)SQL",
        {sha256Hex(code.toUtf8()), QByteArray::number(flowLifetimeSeconds)});
    // A flow without a user has nobody to start a session for, so it is answered like a code that
    // does not exist.
    if (flow.rows() == 0 || flow.isNull(0, 1))
        return authError(404, QStringLiteral("flow_state_not_found"),
                         QStringLiteral("invalid flow state, no valid flow state found"));
    if (flow.text(0, 4) != QLatin1String("t")) {
        // This delete lasts although the reply is an error, because handle commits it. The next
        // try with the same code gets "not found" instead of "expired".
        conn.exec("DELETE FROM auth.flow_state WHERE id = $1::uuid", {flow.bytes(0, 0)});
        return authError(400, QStringLiteral("flow_state_expired"),
                         QStringLiteral("invalid flow state, flow state has expired"));
    }
    // A mismatch leaves the flow in place, so the client that holds the right verifier can still
    // spend the code until it expires.
    if (!verifierMatches(verifier, flow.text(0, 2), flow.text(0, 3)))
        return authError(400, QStringLiteral("bad_code_verifier"),
                         QStringLiteral("code challenge does not match previously saved code verifier"));
    // Makes the code work once. The delete and the new session share a transaction, so if starting
    // the session throws, the code is still there for another try.
    conn.exec("DELETE FROM auth.flow_state WHERE id = $1::uuid", {flow.bytes(0, 0)});
    // The code came back to whoever started the flow: a page secret set with it is theirs.
    conn.exec("UPDATE auth.local_provider_secrets SET pending_flow_id = NULL WHERE pending_flow_id = $1::uuid",
              {flow.bytes(0, 0)});
    // The user id comes from the result fetched earlier, which stays readable after its row has
    // been deleted.
    return HttpReply::json(200, m_store.startSession(conn, flow.text(0, 1)));
}

// Creates an account or takes over an unconfirmed one, then mails a confirmation link. With
// confirmations off, a new address gets its session at once and no mail, and a taken one is
// refused.
HttpReply AuthRoutes::signUp(const HttpExchange &exchange, PgConnection &conn)
{
    const auto body = jsonBody(exchange);
    if (!body)
        return badJson();
    if (auto refused = checkCaptcha(*body))
        return *refused;
    const QString email = textOf(*body, "email").trimmed();
    const QString password = textOf(*body, "password");
    if (!isEmailAddress(email))
        return invalidEmail();
    if (password.size() < minimumPasswordLength)
        return authError(422, QStringLiteral("weak_password"),
                         QStringLiteral("Password should be at least 6 characters."));
    // Checked ahead of the first write because handle commits refusals as well: a bad challenge
    // found later would leave a half-made account behind.
    const auto challenge = challengeOf(textOf(*body, "code_challenge"), textOf(*body, "code_challenge_method"));
    if (const auto *refused = std::get_if<HttpReply>(&challenge))
        return *refused;
    const QJsonObject metadata = body->value(QLatin1String("data")).toObject();
    QString userId;
    if (const auto existing = m_store.claimAddress(conn, email)) {
        // An account that was never mailed has no confirmation_sent_at and reads as 60 seconds
        // here, exactly the interval, so the test below lets it through without a wait. The lock
        // keeps two sign-ups for one address from passing that test together.
        const PgResult claim = conn.exec(
            "SELECT email_confirmed_at IS NOT NULL, "
            "coalesce(extract(epoch FROM now() - confirmation_sent_at)::bigint, $2::bigint) "
            "FROM auth.users WHERE id = $1::uuid FOR UPDATE",
            {existing->toUtf8(), QByteArray::number(mailIntervalSeconds)});
        // With confirmations on, a taken address answers as a new one would (a user waiting for
        // confirmation, never stored), so that sign-up does not tell which addresses have accounts.
        // Without them a new address gets a session, which a taken one cannot fake.
        if (!m_settings.confirmEmail)
            return authError(422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
        // A confirmed account is left untouched: nothing is mailed or updated, and the returned
        // user is built from the request's own values.
        if (claim.text(0, 0) == QLatin1String("t"))
            return HttpReply::json(200, m_store.unstoredUser(conn, email, password, metadata));
        // Nobody has answered this address's mail yet, so nobody owns it: this sign-up replaces the
        // earlier claim (its password and any page secret waiting for it) and mails the address
        // again, so that a stranger who started first cannot keep the owner's mail from being sent.
        // An address gets at most one such mail a minute.
        const qint64 sinceMail = claim.text(0, 1).toLongLong();
        // With a mail sent 20 seconds ago, the reply asks for 60 - 20 = 40 seconds in both its
        // text and its Retry-After header. At 60 seconds the sign-up goes on, so the wait given is
        // at least 1.
        if (sinceMail < mailIntervalSeconds) {
            HttpReply refused = authError(
                429, QStringLiteral("over_email_send_rate_limit"),
                QStringLiteral("For security purposes, you can only request this after %1 seconds.")
                    .arg(mailIntervalSeconds - sinceMail));
            refused.headers.append({QByteArrayLiteral("Retry-After"), QByteArray::number(mailIntervalSeconds - sinceMail)});
            return refused;
        }
        userId = *existing;
        // The metadata is replaced as a whole, unlike in updateUser, where it is merged: nothing
        // the earlier claimant wrote should remain on the account.
        conn.exec("UPDATE auth.users SET encrypted_password = public.crypt($2::text, public.gen_salt('bf', 10)), "
                  "raw_user_meta_data = $3::jsonb, updated_at = now() WHERE id = $1::uuid",
                  {userId.toUtf8(), password.toUtf8(), QJsonDocument(metadata).toJson(QJsonDocument::Compact)});
        // Links from earlier mails stop working here, which leaves the token issued below as the
        // one that can confirm the new password.
        conn.exec("DELETE FROM auth.one_time_tokens WHERE user_id = $1::uuid AND token_type = 'confirmation'",
                  {userId.toUtf8()});
        // Removes a secret from the sign-in page only while it waits for its flow. One that is
        // already in force has no pending_flow_id and is kept.
        conn.exec("DELETE FROM auth.local_provider_secrets WHERE user_id = $1::uuid AND pending_flow_id IS NOT NULL",
                  {userId.toUtf8()});
    } else {
        // The last argument says whether the address counts as confirmed from the start, which is
        // the case when confirmations are off.
        userId = m_store.createUser(conn, email, password, metadata, QStringLiteral("email"), !m_settings.confirmEmail);
        if (!m_settings.confirmEmail)
            return HttpReply::json(200, m_store.startSession(conn, userId));
    }

    // The flow stays empty for a sign-up without a challenge. verify then has nothing to issue a
    // code for and sends the browser to the confirmed page instead.
    std::optional<QString> flowId;
    if (const auto *pkce = std::get_if<PkceChallenge>(&challenge))
        flowId = m_store.startFlow(conn, *pkce, QStringLiteral("email"), QStringLiteral("email/signup"), userId);
    const QString token = m_store.issueOneTimeToken(conn, userId, QStringLiteral("confirmation"), flowId);
    // Starts the minute that the next sign-up for this address is measured against.
    conn.exec("UPDATE auth.users SET confirmation_sent_at = now() WHERE id = $1::uuid", {userId.toUtf8()});
    const QString redirect = allowedRedirect(exchange.queryValue(QStringLiteral("redirect_to")));
    // The mail carries the type "signup" while the token is stored as "confirmation"; verify maps
    // one to the other, so the two names have to change together. The plain token leaves in this
    // mail, and the table is searched by its hash.
    m_mail.send(email, QStringLiteral("Confirm your signup"), QStringLiteral("signup"),
                verifyLink(token, QStringLiteral("signup"), redirect), token);
    // No session comes with this answer. The user gets one after following the link, through the
    // code or by signing in.
    return HttpReply::json(200, m_store.user(conn, userId));
}

HttpReply AuthRoutes::recover(const HttpExchange &exchange, PgConnection &conn)
{
    const auto body = jsonBody(exchange);
    if (!body)
        return badJson();
    if (auto refused = checkCaptcha(*body))
        return *refused;
    const QString email = textOf(*body, "email").trimmed();
    if (!isEmailAddress(email))
        return invalidEmail();
    // A malformed challenge is refused before the mail time is recorded, so a corrected request
    // can follow at once.
    const auto challenge = challengeOf(textOf(*body, "code_challenge"), textOf(*body, "code_challenge_method"));
    if (const auto *refused = std::get_if<HttpReply>(&challenge))
        return *refused;
    // The answer is the same whether or not the address has an account, the wait included.
    const qint64 now = nowSeconds();
    const QString key = normalisedEmail(email);
    // With the last request 25 seconds ago, the reply asks for 60 - 25 = 35 more seconds. A
    // refused request is not recorded, so asking too early does not lengthen the wait.
    if (const std::optional<qint64> last = m_mailsByAddress.lastAt(key, now); last && now - *last < mailIntervalSeconds)
        return authError(429, QStringLiteral("over_request_rate_limit"),
                         QStringLiteral("For security purposes, you can only request this after %1 seconds.")
                             .arg(mailIntervalSeconds - (now - *last)));
    // Has to stay ahead of the account lookup. Recorded after it, the wait would apply to known
    // addresses alone and so give them away.
    m_mailsByAddress.record(key, now);
    const auto userId = m_store.userIdForEmail(conn, email);
    if (!userId)
        return HttpReply::jsonText(200, "{}");
    std::optional<QString> flowId;
    if (const auto *pkce = std::get_if<PkceChallenge>(&challenge))
        flowId = m_store.startFlow(conn, *pkce, QStringLiteral("recovery"), QStringLiteral("recovery"), *userId);
    // The token carries the flow, if there is one, so that verify can turn the followed link into
    // a code for the application that asked.
    const QString token = m_store.issueOneTimeToken(conn, *userId, QStringLiteral("recovery"), flowId);
    conn.exec("UPDATE auth.users SET recovery_sent_at = now() WHERE id = $1::uuid", {userId->toUtf8()});
    const QString redirect = allowedRedirect(exchange.queryValue(QStringLiteral("redirect_to")));
    m_mail.send(email, QStringLiteral("Reset your password"), QStringLiteral("recovery"),
                verifyLink(token, QStringLiteral("recovery"), redirect), token);
    return HttpReply::jsonText(200, "{}");
}

// Spends a mailed token, confirms the address and sends the browser on. The outcome is a redirect
// in each case, since a person following a link is at the other end: an error in the fragment, the
// confirmed page, the site, or the application with a code.
HttpReply AuthRoutes::verify(const HttpExchange &exchange, PgConnection &conn)
{
    const QString redirect = allowedRedirect(exchange.queryValue(QStringLiteral("redirect_to")));
    const QString type = exchange.queryValue(QStringLiteral("type"));
    // Translates the word in the link into the stored token type. An unknown type becomes empty
    // and fails below without a query.
    const QString tokenType = type == QLatin1String("signup") ? QStringLiteral("confirmation")
        : type == QLatin1String("recovery")                   ? QStringLiteral("recovery")
        : type == QLatin1String("invite")                     ? QStringLiteral("invite")
                                                              : QString();
    // The error goes behind "#" while a code goes into the query, so the two outcomes cannot be
    // mistaken for each other by their place in the address.
    const auto failed = [&] {
        return HttpReply::redirect((redirect
                                    + QStringLiteral("#error=access_denied&error_code=otp_expired"
                                                     "&error_description=Email+link+is+invalid+or+has+expired"))
                                       .toUtf8());
    };
    if (tokenType.isEmpty())
        return failed();
    // Seconds: one hour for a password reset, one day for a confirmation or an invitation.
    const qint64 lifetime = tokenType == QLatin1String("recovery") ? 3600 : 86400;
    // Finding and spending the token is a single statement, so of two clicks at the same moment
    // only one gets the row back. Age is not part of the condition but a returned column, which
    // means that an expired token is deleted as well and then refused.
    const auto row = conn.exec("DELETE FROM auth.one_time_tokens WHERE token_hash = $1 AND token_type = $2 "
                               "RETURNING user_id, flow_state_id, created_at > now() - make_interval(secs => $3::int)",
                               {sha256Hex(exchange.queryValue(QStringLiteral("token")).toUtf8()), tokenType.toUtf8(),
                                QByteArray::number(lifetime)});
    if (row.rows() == 0 || row.text(0, 2) != QLatin1String("t"))
        return failed();
    const QString userId = row.text(0, 0);
    // Following a mailed link proves the address, and voids every page secret still waiting for a
    // sign-in other than this link's own: whoever set those did not answer this mail.
    conn.exec("UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() "
              "WHERE id = $1::uuid",
              {userId.toUtf8()});
    // IS DISTINCT FROM matters when the link has no flow: the second parameter is then NULL, and
    // "<>" would yield NULL and delete nothing. Written this way, a link without a flow removes
    // the user's waiting secret, and a link with one spares the secret of that flow.
    conn.exec("DELETE FROM auth.local_provider_secrets WHERE user_id = $1::uuid AND pending_flow_id IS NOT NULL "
              "AND pending_flow_id IS DISTINCT FROM $2::uuid",
              {userId.toUtf8(), row.isNull(0, 1) ? std::nullopt : std::optional<QByteArray>(row.bytes(0, 1))});
    // With no sign-in waiting for the link, a confirmed sign-up says so, and what comes next. So
    // does one whose code would go to the site itself: only an application can spend the code, and
    // the site's address is none (the application then signs in with its password).
    if ((row.isNull(0, 1) || redirect == m_settings.siteUrl) && tokenType == QLatin1String("confirmation"))
        return HttpReply::redirect(ConfirmedPage::location(m_settings.siteUrl, redirect).toUtf8());
    // What is left here without a flow is a recovery or an invitation. It goes to the site's front
    // address, whatever redirect was asked for.
    if (row.isNull(0, 1))
        return HttpReply::redirect(m_settings.siteUrl.toUtf8());
    // pkceGrant counts from the issue of the code when that time is recorded, so a link followed
    // hours after the mail still leaves the application time to spend it.
    const QString code = m_store.issueAuthCode(conn, row.text(0, 1), userId);
    return HttpReply::redirect(withQueryItem(redirect, QStringLiteral("code"), code).toUtf8());
}

// Shows the sign-in form and changes nothing. The values it puts on the page come back with the
// form and are checked again there, as a browser can send whatever it likes.
HttpReply AuthRoutes::authorizePage(const HttpExchange &exchange)
{
    const QString provider = exchange.queryValue(QStringLiteral("provider"));
    if (provider != QLatin1String("google") && provider != QLatin1String("apple"))
        return authError(400, QStringLiteral("validation_failed"),
                         QStringLiteral("Unsupported provider: provider is not enabled"));
    const QString challenge = exchange.queryValue(QStringLiteral("code_challenge"));
    const QString method = exchange.queryValue(QStringLiteral("code_challenge_method"));
    // An early look that refuses a malformed challenge before anyone types a password. A missing
    // one passes here and is refused when the form is submitted.
    if (const auto checked = challengeOf(challenge, method); std::holds_alternative<HttpReply>(checked))
        return std::get<HttpReply>(checked);
    const QString linkFlow = exchange.queryValue(QStringLiteral("link_flow"));
    // A link_flow that is no UUID is dropped, which turns the page into an ordinary sign-in
    // instead of one that adds an identity.
    return HttpReply::html(200,
                           signInPage(provider, allowedRedirect(exchange.queryValue(QStringLiteral("redirect_to"))),
                                      challenge, method, QString(),
                                      QUuid::fromString(linkFlow).isNull() ? QString() : linkFlow,
                                      m_settings.requireCaptcha));
}

// Signs in through the page: an existing account proves itself with a secret or password and gets
// a code at once, while a new address gets an unconfirmed account, a waiting secret and a mail.
// After the provider and challenge checks, refusals bring the form back with a message so that the
// person can try again.
HttpReply AuthRoutes::authorizeSubmit(const HttpExchange &exchange, PgConnection &conn)
{
    const auto fields = formFields(exchange.body);
    // The presence of the field decides, not its value. An empty link_flow therefore also goes to
    // linking, where it is refused as an unknown flow.
    if (fields.contains(QStringLiteral("link_flow")))
        return linkIdentitySubmit(fields, conn);
    const QString provider = fields.value(QStringLiteral("provider"));
    const QString redirect = allowedRedirect(fields.value(QStringLiteral("redirect_to")));
    const QString email = fields.value(QStringLiteral("email")).trimmed();
    if (provider != QLatin1String("google") && provider != QLatin1String("apple"))
        return authError(400, QStringLiteral("validation_failed"),
                         QStringLiteral("Unsupported provider: provider is not enabled"));
    const auto checked = challengeOf(fields.value(QStringLiteral("code_challenge")),
                                     fields.value(QStringLiteral("code_challenge_method")));
    if (const auto *refused = std::get_if<HttpReply>(&checked))
        return *refused;
    const auto *pkce = std::get_if<PkceChallenge>(&checked);
    // The sign-in ends in a code, and pkceGrant cannot pay one out without a challenge to check
    // the verifier against.
    if (!pkce)
        return HttpReply::html(
            400, messagePage(QStringLiteral("Sign-in failed"), QStringLiteral("This sign-in needs a code challenge.")));
    const QString secret = fields.value(QStringLiteral("secret"));
    bool humanCheck = m_settings.requireCaptcha;
    // Captures by reference, so it shows humanCheck as it stands at the time of the call. Changes
    // made to that variable further down decide whether the next form includes the check.
    const auto again = [&](int status, const QString &message) {
        return HttpReply::html(status, signInPage(provider, redirect, pkce->challenge, pkce->method, message, {},
                                                  humanCheck));
    };
    if (!isEmailAddress(email))
        return again(400, QStringLiteral("Enter a valid e-mail address."));
    if (secret.size() < minimumPasswordLength)
        return again(400, QStringLiteral("Enter the sign-in password (at least 6 characters)."));
    // Guesses count against the account as for the password grant, and past a few the page asks
    // for the human check.
    const qint64 now = nowSeconds();
    const QString addressKey = normalisedEmail(email);
    humanCheck = humanCheck || m_failuresByAccount.asksForHumanCheck(addressKey, now);
    // A token that was sent is verified even when the check is not required. A failed one switches
    // the check on for the form that comes back.
    if (humanCheck || !fields.value(QStringLiteral("captcha_token")).isEmpty()) {
        const CaptchaStandIn::Verdict verdict = m_captcha.verifyOwn(fields.value(QStringLiteral("captcha_token")));
        if (!verdict.success) {
            humanCheck = true;
            return again(400, QStringLiteral("Complete the human check, then try again."));
        }
    }
    QString userId;
    if (const auto existing = m_store.claimAddress(conn, email)) {
        userId = *existing;
        // The account's own sign-in secret; the first time, the account's password proves the caller
        // owns it and becomes that secret. Either counts only on a confirmed address.
        // A secret still waiting for its sign-in to finish counts on an unconfirmed address only (to
        // say that the mail must be answered first).
        const auto proof = conn.exec(
            R"SQL(SELECT (SELECT s.secret_hash = public.crypt($2::text, s.secret_hash)
                            FROM auth.local_provider_secrets s JOIN auth.users u ON u.id = s.user_id
                           WHERE s.user_id = $1::uuid
                             AND (s.pending_flow_id IS NULL OR u.email_confirmed_at IS NULL)),
                         (SELECT encrypted_password IS NOT NULL
                                 AND encrypted_password = public.crypt($2::text, encrypted_password)
                            FROM auth.users WHERE id = $1::uuid),
                         (SELECT email_confirmed_at IS NOT NULL FROM auth.users WHERE id = $1::uuid))SQL",
            {userId.toUtf8(), secret.toUtf8()});
        // The first column is NULL when no secret counts: there is no row, or its flow is still
        // pending although the address is confirmed. The account's password decides in that case.
        // Once a secret counts, it alone decides, and the right account password is refused if it
        // differs.
        const bool hasSecret = !proof.isNull(0, 0);
        const bool proven = hasSecret ? proof.text(0, 0) == QLatin1String("t") : proof.text(0, 1) == QLatin1String("t");
        if (!proven) {
            m_failuresByAccount.record(addressKey, now);
            // Asked again after the failure is recorded, so the guess that reaches the limit
            // already brings back a form with the human check.
            humanCheck = humanCheck || m_failuresByAccount.asksForHumanCheck(addressKey, now);
            return again(401, QStringLiteral("That password does not match the account of this address."));
        }
        // Comes after the proof, so the state of the address is told only to someone who knows its
        // secret or password. The failure count is left as it is until a sign-in gets past this
        // point.
        if (proof.text(0, 2) != QLatin1String("t"))
            return again(403, QStringLiteral("Confirm this address first: follow the link in the e-mail we sent."));
        m_failuresByAccount.forget(addressKey);
        // The conflict clause is needed because a row can exist even though hasSecret is false,
        // namely one whose flow was still pending. It is overwritten with the proven secret, and
        // clearing pending_flow_id puts that into force.
        if (!hasSecret)
            conn.exec("INSERT INTO auth.local_provider_secrets (user_id, secret_hash) "
                      "VALUES ($1::uuid, public.crypt($2::text, public.gen_salt('bf', 10))) "
                      "ON CONFLICT (user_id) DO UPDATE SET secret_hash = excluded.secret_hash, "
                      "pending_flow_id = NULL, created_at = now()",
                      {userId.toUtf8(), secret.toUtf8()});
        // Runs on each successful sign-in of an existing account, not just the first, so it has to
        // cope with an identity that is already there.
        m_store.addIdentity(conn, userId, provider, email);
    } else {
        // A new address gets its account once it is confirmed, as with sign-up: the mailed link
        // confirms it and finishes this sign-in.
        userId = m_store.createUser(conn, email, std::nullopt, {}, provider, false);
        // Started before the secret and the token because both of them store its id. That shared
        // id lets verify spare this secret and lets pkceGrant put it into force.
        const QString flowId = m_store.startFlow(conn, *pkce, provider, QStringLiteral("oauth"), userId);
        conn.exec("INSERT INTO auth.local_provider_secrets (user_id, secret_hash, pending_flow_id) "
                  "VALUES ($1::uuid, public.crypt($2::text, public.gen_salt('bf', 10)), $3::uuid)",
                  {userId.toUtf8(), secret.toUtf8(), flowId.toUtf8()});
        const QString token = m_store.issueOneTimeToken(conn, userId, QStringLiteral("confirmation"), flowId);
        // signUp reads this time too, so a sign-up for the same address right after this mail has
        // to wait out the same minute.
        conn.exec("UPDATE auth.users SET confirmation_sent_at = now() WHERE id = $1::uuid", {userId.toUtf8()});
        m_mail.send(email, QStringLiteral("Confirm your signup"), QStringLiteral("signup"),
                    verifyLink(token, QStringLiteral("signup"), redirect), token);
        return HttpReply::html(200, messagePage(QStringLiteral("Check your e-mail"),
                                                QStringLiteral("We sent a link to %1. Follow it to finish signing in.")
                                                    .arg(email)));
    }
    // Reached by existing accounts alone, as a new address has returned above. The flow is opened
    // and given its code in one go because the caller has already been proven.
    const QString flowId = m_store.startFlow(conn, *pkce, provider, QStringLiteral("oauth"), userId);
    const QString code = m_store.issueAuthCode(conn, flowId, userId);
    return HttpReply::redirect(withQueryItem(redirect, QStringLiteral("code"), code).toUtf8());
}

namespace {

// The signed-in caller of /user and /logout, or the refusal to send.
std::variant<Caller, HttpReply> signedInCaller(const HttpExchange &exchange, const Jwt &jwt, const QString &key,
                                               PgConnection &conn)
{
    const QByteArray token = exchange.bearerToken();
    // The publishable key names no user, so as a bearer token it counts as none at all and gets
    // 401. Tokens that are presented but fail get 403 below.
    if (token.isEmpty() || token == key.toUtf8())
        return authError(401, QStringLiteral("no_authorization"),
                         QStringLiteral("This endpoint requires a valid Bearer token"));
    const CallerResult resolved = resolveCaller(jwt, key, token, conn);
    if (resolved.caller)
        return *resolved.caller;
    // The three refusals differ in code or text so that a client can tell an ended session and an
    // expired token from one that does not verify. Failures without a case of their own share the
    // last answer.
    switch (resolved.failure) {
    case CallerFailure::SessionGone:
        return authError(403, QStringLiteral("session_not_found"), QStringLiteral("Session not found"));
    case CallerFailure::Expired:
        return authError(403, QStringLiteral("bad_jwt"),
                         QStringLiteral("invalid JWT: unable to parse or verify signature, token has expired"));
    default:
        return authError(403, QStringLiteral("bad_jwt"),
                         QStringLiteral("invalid JWT: unable to parse or verify signature, signature is invalid"));
    }
}

} // namespace

// The signed-in user asks to add a provider's identity: a flow is recorded for that user, and the
// provider's page (the local sign-in page) carries it. The flow's id is what ties the page back
// to the user, so it is random, works once and only within the flow lifetime.
HttpReply AuthRoutes::linkIdentity(const HttpExchange &exchange, PgConnection &conn)
{
    const auto caller = signedInCaller(exchange, m_jwt, m_settings.publishableKey, conn);
    if (const auto *refused = std::get_if<HttpReply>(&caller))
        return *refused;
    const QString provider = exchange.queryValue(QStringLiteral("provider"));
    if (provider != QLatin1String("google") && provider != QLatin1String("apple"))
        return authError(400, QStringLiteral("validation_failed"),
                         QStringLiteral("Unsupported provider: provider is not enabled"));
    const auto checked = challengeOf(exchange.queryValue(QStringLiteral("code_challenge")),
                                     exchange.queryValue(QStringLiteral("code_challenge_method")));
    if (const auto *refused = std::get_if<HttpReply>(&checked))
        return *refused;
    // The later submit has no other way to hand the result back than a code, which needs a
    // challenge. A missing one is refused before the flow is stored.
    const auto *pkce = std::get_if<PkceChallenge>(&checked);
    if (!pkce)
        return authError(400, QStringLiteral("validation_failed"),
                         QStringLiteral("Linking an identity needs a code challenge."));
    // The user is fixed here, from the bearer token. The method "link" is what linkIdentitySubmit
    // searches for, so a flow started by a sign-in or a sign-up cannot be used to add an identity.
    const QString flowId
        = m_store.startFlow(conn, *pkce, provider, QStringLiteral("link"), std::get<Caller>(caller).userId);
    QString url = m_settings.baseUrl + QStringLiteral("/auth/v1/authorize");
    url = withQueryItem(url, QStringLiteral("provider"), provider);
    url = withQueryItem(url, QStringLiteral("redirect_to"),
                        allowedRedirect(exchange.queryValue(QStringLiteral("redirect_to"))));
    url = withQueryItem(url, QStringLiteral("code_challenge"), pkce->challenge);
    // Passes on the normalised method, not the one requested. The form returns it and
    // linkIdentitySubmit compares it with the stored text, so an "S256" copied from the request
    // would not match the stored "s256".
    url = withQueryItem(url, QStringLiteral("code_challenge_method"), pkce->method);
    url = withQueryItem(url, QStringLiteral("link_flow"), flowId);
    // Lets a client fetch the address with its token and open the page itself, as a browser sent
    // there directly would not carry that token.
    if (exchange.queryValue(QStringLiteral("skip_http_redirect")) == QLatin1String("true"))
        return HttpReply::json(200, {{QStringLiteral("url"), url}});
    return HttpReply::redirect(url.toUtf8());
}

// Works without a bearer token: the flow row supplies the user, and the form has to repeat the
// provider, the challenge and the method stored with it.
HttpReply AuthRoutes::linkIdentitySubmit(const QHash<QString, QString> &fields, PgConnection &conn)
{
    const QString provider = fields.value(QStringLiteral("provider"));
    const QString redirect = allowedRedirect(fields.value(QStringLiteral("redirect_to")));
    const QString email = fields.value(QStringLiteral("email")).trimmed();
    const QUuid flowId = QUuid::fromString(fields.value(QStringLiteral("link_flow")));
    const HttpReply unknownFlow = authError(400, QStringLiteral("flow_state_not_found"),
                                            QStringLiteral("invalid flow state, no valid flow state found"));
    if (flowId.isNull())
        return unknownFlow;
    // The row matches only while it has no code, so a flow that has been completed cannot add a
    // second identity. The lock holds back a second submit of the same form until the first has
    // finished.
    const auto flow = conn.exec(
        R"SQL(SELECT user_id, code_challenge, code_challenge_method FROM auth.flow_state
              WHERE id = $1::uuid AND authentication_method = 'link' AND provider_type = $2
                AND auth_code_hash IS NULL AND user_id IS NOT NULL
                AND created_at > now() - make_interval(secs => $3::int)
              FOR UPDATE)SQL",
        {flowId.toString(QUuid::WithoutBraces).toUtf8(), provider.toUtf8(), QByteArray::number(flowLifetimeSeconds)});
    // A difference in the challenge or method gets the same answer as a missing or expired flow,
    // so the reply does not reveal that the id exists.
    if (flow.rows() == 0 || flow.text(0, 1) != fields.value(QStringLiteral("code_challenge"))
        || flow.text(0, 2) != fields.value(QStringLiteral("code_challenge_method")))
        return unknownFlow;
    const QString userId = flow.text(0, 0);
    // Nothing has been written yet, so the flow is still open. The form gets its id back, and a
    // corrected address can complete the same flow.
    if (!isEmailAddress(email))
        return HttpReply::html(400,
                               signInPage(provider, redirect, flow.text(0, 1), flow.text(0, 2),
                                          QStringLiteral("Enter a valid e-mail address."),
                                          flowId.toString(QUuid::WithoutBraces)));
    // An identity belongs to one user: it is not moved from another.
    const auto owner = conn.exec("SELECT user_id FROM auth.identities WHERE provider = $1 AND provider_id = $2",
                                 {provider.toUtf8(), email.toLower().toUtf8()});
    if (owner.rows() > 0 && owner.text(0, 0) != userId)
        return authError(422, QStringLiteral("identity_already_exists"),
                         QStringLiteral("Identity is already linked to another user"));
    m_store.addIdentity(conn, userId, provider, email);
    const QString code = m_store.issueAuthCode(conn, flowId.toString(QUuid::WithoutBraces), userId);
    return HttpReply::redirect(withQueryItem(redirect, QStringLiteral("code"), code).toUtf8());
}

// Reads the user afresh from the database, so the answer shows the stored state and not what the
// token said when it was issued.
HttpReply AuthRoutes::currentUser(const HttpExchange &exchange, PgConnection &conn)
{
    const auto caller = signedInCaller(exchange, m_jwt, m_settings.publishableKey, conn);
    if (const auto *refused = std::get_if<HttpReply>(&caller))
        return *refused;
    return HttpReply::json(200, m_store.user(conn, std::get<Caller>(caller).userId));
}

HttpReply AuthRoutes::updateUser(const HttpExchange &exchange, PgConnection &conn)
{
    const auto caller = signedInCaller(exchange, m_jwt, m_settings.publishableKey, conn);
    if (const auto *refused = std::get_if<HttpReply>(&caller))
        return *refused;
    const auto body = jsonBody(exchange);
    if (!body)
        return badJson();
    const QString userId = std::get<Caller>(caller).userId;
    // Goes by the presence of the key: a password of null or of another type reads as empty text
    // and is refused as too short, instead of being silently ignored.
    if (body->contains(QLatin1String("password"))) {
        const QString password = textOf(*body, "password");
        if (password.size() < minimumPasswordLength)
            return authError(422, QStringLiteral("weak_password"),
                             QStringLiteral("Password should be at least 6 characters."));
        // Has to come before setPassword. It asks about the session behind this token, so a recent
        // sign-in elsewhere does not help an old session.
        if (!RecentSignIn::holds(conn, std::get<Caller>(caller).sessionId))
            return authError(400, QStringLiteral("reauthentication_needed"),
                             QStringLiteral("Password update requires reauthentication: sign in again first."));
        m_store.setPassword(conn, userId, password);
    }
    if (body->value(QLatin1String("data")).isObject()) {
        // "||" merges at the top level: stored {"a":1,"b":2} with {"b":3} gives {"a":1,"b":3}. A
        // nested object is replaced as a whole, and sending null stores a null rather than
        // removing the key.
        conn.exec("UPDATE auth.users SET raw_user_meta_data = raw_user_meta_data || $2::jsonb, updated_at = now() "
                  "WHERE id = $1::uuid",
                  {userId.toUtf8(),
                   QJsonDocument(body->value(QLatin1String("data")).toObject()).toJson(QJsonDocument::Compact)});
    }
    // Read after the updates on the same connection, so the reply already shows the changes even
    // though they are not committed yet.
    return HttpReply::json(200, m_store.user(conn, userId));
}

HttpReply AuthRoutes::logout(const HttpExchange &exchange, PgConnection &conn)
{
    const auto resolved = signedInCaller(exchange, m_jwt, m_settings.publishableKey, conn);
    if (const auto *refused = std::get_if<HttpReply>(&resolved))
        return *refused;
    const Caller &caller = std::get<Caller>(resolved);
    const QString scope = exchange.queryValue(QStringLiteral("scope"));
    // "global" ends this session too, and "others" spares it. A missing or unknown scope falls to
    // the last branch and ends this session alone, so a misspelt scope does not sign the user out
    // elsewhere.
    if (scope == QLatin1String("global"))
        conn.exec("DELETE FROM auth.sessions WHERE user_id = $1::uuid", {caller.userId.toUtf8()});
    else if (scope == QLatin1String("others"))
        conn.exec("DELETE FROM auth.sessions WHERE user_id = $1::uuid AND id <> $2::uuid",
                  {caller.userId.toUtf8(), caller.sessionId.toUtf8()});
    else
        conn.exec("DELETE FROM auth.sessions WHERE id = $1::uuid", {caller.sessionId.toUtf8()});
    return HttpReply::empty(204);
}

} // namespace LocalBackend
