/*
 * Signs users in and out against the HTTP auth endpoints under /auth/v1 and keeps the resulting
 * session in memory and in storage. Requests go through call(), and a session the client takes
 * over passes through saveSession(), which stores it, arms the refresh timer and reports the
 * change; dropSession() undoes all three. Both raise m_sessionGeneration, by which a refresh or
 * the restore at start notices that its result has been overtaken. Refreshes share one
 * RefreshFlight, so callers that overlap cause a single request. The operations are coroutines
 * that hold the client in a QPointer and test it before touching members again after a suspension.
 * Browser and mail flows first store a PKCE verifier, which exchangeCodeForSession() later sends
 * along with the code.
 */
#include "Platform/BackendClient/AuthClient.h"

#include <QSet>

#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/HttpTransport.h"
#include "Platform/BackendClient/Pkce.h"
#include "Platform/BackendClient/QueryEncoding.h"

#include "OlvarCore/Json/JsonError.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QJsonDocument>

namespace {

// Takes each pair fully decoded and encodes key and value separately, so text that came in already
// encoded is not encoded twice. The pairs keep their order, and an empty query gives an empty
// text.
QByteArray encodeQuery(const QUrlQuery &query)
{
    QByteArray text;
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // The first pair leaves at least its "=" in the text, so this test is true from the second
        // pair on: a=1 and b=2 give "a=1&b=2".
        if (!text.isEmpty())
            text += '&';
        text += QueryEncoding::percentEncode(key) + '=' + QueryEncoding::percentEncode(value);
    }
    return text;
}

// Whole seconds since the epoch, the unit of a session's expiresAt and of a token's "exp" claim,
// with which it is compared.
qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Turns a decoding failure into a BackendError. autoRefresh() arms its retry for that type alone,
// so a raw DecodeError from a refresh answer would end the automatic refreshing.
template<typename T>
T decodeAnswer(const QJsonValue &answer)
{
    try {
        return Json::decodeValue<T>(answer);
    } catch (const Json::DecodeError &e) {
        throw BackendError::decoding(QStringLiteral("Unexpected auth answer: %1 at %2").arg(e.description(), e.path()));
    }
}

// Without a token the key is left out of the body altogether rather than sent empty.
void addCaptcha(QJsonObject &body, const std::optional<QString> &captchaToken)
{
    if (captchaToken)
        body.insert(QStringLiteral("gotrue_meta_security"),
                    QJsonObject{{QStringLiteral("captcha_token"), *captchaToken}});
}

// The error for an operation whose client was destroyed while it was suspended, thrown in place of
// touching a dead object.
BackendError gone()
{
    return BackendError::client(QStringLiteral("client_gone"), QStringLiteral("The backend client no longer exists."));
}

// A refusal of the token endpoint that no later try can turn around: the server's own finding
// that the refresh token is unknown, used up or revoked, or that its session is gone. Any other
// refusal (a 401 or 403 from a proxy or for the key, a rate limit, a server fault) proves
// nothing about the session, which is therefore kept.
bool isFinalRefreshRefusal(const BackendError &e)
{
    // Errors of another kind, such as an undecodable answer or a missing session, are no verdict
    // of the server on the token.
    if (e.kind() != BackendError::Kind::Http)
        return false;
    static const QSet<QString> deadSessionCodes{
        QStringLiteral("refresh_token_not_found"),
        QStringLiteral("refresh_token_already_used"),
        QStringLiteral("session_not_found"),
        QStringLiteral("session_expired"),
    };
    if (deadSessionCodes.contains(e.code()))
        return true;
    // Servers that answer without an error code name the dead token in the message.
    return e.httpStatus() == 400 && e.message().startsWith(QLatin1StringView("Invalid Refresh Token"));
}

} // namespace

// The order matters: the stored session is adopted before auto refresh starts, so that the timer
// can be armed from it at once. The network manager is not owned and is held through a QPointer.
AuthClient::AuthClient(BackendClientSettings settings, std::shared_ptr<SessionStorage> storage,
                       QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_storage(std::move(storage))
    , m_network(network)
{
    // A first read without waiting. When the storage can already answer, currentSession() is
    // filled before the constructor returns; otherwise restoreStoredSession() tries again after
    // loading.
    adoptStoredSession();
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { autoRefresh(this); });
    if (m_settings.auth.autoRefreshToken)
        startAutoRefresh();
    // The task is not awaited: it runs at once up to its first suspension and goes on from the
    // event loop. It may therefore finish before anyone can connect to restored(), which is why
    // m_restored is kept as well.
    restoreStoredSession(this);
    // Reported from the event loop so that whoever builds the client can connect first.
    QTimer::singleShot(0, this, [this] { reportInitialSession(this); });
}

// Reads the session back without raising the generation, arming the timer or emitting anything;
// the callers see to the rest. That the generation stays at 0 lets restoreStoredSession() tell a
// restored session from one made since start.
void AuthClient::adoptStoredSession()
{
    const std::optional<QString> stored = m_storage->item(sessionKey());
    if (!stored)
        return;
    try {
        m_session = Json::decode<BackendSession>(stored->toUtf8());
    } catch (const Json::DecodeError &) {
        // Text that cannot be decoded is removed, so the next start does not stumble over it again
        // and the client counts as signed out.
        m_storage->removeItem(sessionKey());
    }
}

// Loads the stored texts, then adopts the session if nothing has happened in the meantime. Static
// with a QPointer because the client may be destroyed while the storage is loading.
QCoro::Task<void> AuthClient::restoreStoredSession(QPointer<AuthClient> self)
{
    // An own reference keeps the storage alive during the load even if the client goes away.
    const std::shared_ptr<SessionStorage> storage = self->m_storage;
    // A named list: GCC 12 cannot carry a braced temporary across the suspension.
    const QStringList keys{sessionKey(), codeVerifierKey(CodeFlow::SignIn), codeVerifierKey(CodeFlow::SignUp),
                           codeVerifierKey(CodeFlow::Recovery)};
    // The verifiers are loaded together with the session because exchangeCodeForSession() reads
    // them through item() without waiting for a load.
    co_await storage->load(keys);
    if (!self)
        co_return;
    // A sign-in or sign-out since start has already decided.
    if (!self->m_session && self->m_sessionGeneration == 0) {
        // The constructor's call to startAutoRefresh() found no session to arm the timer for, so
        // that is made up for here.
        self->adoptStoredSession();
        self->scheduleAutoRefresh();
    }
    // Set before the signal: waitUntilRestored() tests the flag again when it wakes and would
    // otherwise go back to waiting for a signal that has already passed.
    self->m_restored = true;
    emit self->restored();
}

// Returns at once when the flag is already set, since waiting for a signal emitted earlier would
// not end.
QCoro::Task<void> AuthClient::waitUntilRestored()
{
    QPointer<AuthClient> self(this);
    while (self && !self->m_restored)
        co_await qCoro(self.data(), &AuthClient::restored);
}

AuthClient::~AuthClient() = default;

QString AuthClient::sessionKey()
{
    return QStringLiteral("olvar.auth.session");
}

// SignIn uses the bare key and leaves the switch for the last return, which also gives the
// function a result after the switch. The other two flows add a suffix, so their verifiers lie
// side by side.
QString AuthClient::codeVerifierKey(CodeFlow flow)
{
    switch (flow) {
    case CodeFlow::SignIn:
        break;
    case CodeFlow::SignUp:
        return QStringLiteral("olvar.auth.session-code-verifier.signup");
    case CodeFlow::Recovery:
        return QStringLiteral("olvar.auth.session-code-verifier.recovery");
    }
    return QStringLiteral("olvar.auth.session-code-verifier");
}

std::optional<BackendUser> AuthClient::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

// Sends one request and returns its JSON, or throws a BackendError. It is static and takes its
// arguments by value, so the coroutine owns what it needs across the suspension whatever becomes
// of the client or the caller.
QCoro::Task<QJsonValue> AuthClient::call(QPointer<AuthClient> self, QByteArray method, QString path, QUrlQuery query,
                                         std::optional<QJsonObject> body, std::optional<QString> bearer)
{
    // Callers such as user() may get here after a suspension of their own without having tested
    // the client, and rely on this check.
    if (!self)
        throw gone();
    const QString fullPath = QStringLiteral("/auth/v1") + path;
    QNetworkRequest request(endpointUrl(self->m_settings.url, fullPath, encodeQuery(query)));
    request.setRawHeader("apikey", self->m_settings.publishableKey.toUtf8());
    // Without a user's token the publishable key stands in as the bearer, as in the sign-in and
    // refresh requests.
    request.setRawHeader("Authorization", "Bearer " + bearer.value_or(self->m_settings.publishableKey).toUtf8());
    request.setRawHeader("Accept", "application/json");
    QByteArray bytes;
    if (body) {
        request.setRawHeader("Content-Type", "application/json");
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    // From here on the client is not touched, so no further check of self is needed in this
    // method.
    const HttpAnswer answer
        = co_await sendHttp(self->m_network, request, method, bytes, fullPath, self->m_settings.httpTimeout);
    if (answer.status >= 400)
        throw BackendError::fromAuthAnswer(answer.status, answer.body);
    // Parsing an empty text would fail, yet an empty body is a valid success. It becomes a null
    // value.
    if (answer.body.trimmed().isEmpty())
        co_return QJsonValue();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw BackendError::decoding(QStringLiteral("The auth answer is not valid JSON."));
    co_return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// The one place where a session becomes current. Memory, storage and timer are brought up to date
// before the signal, so a listener that asks the client back already finds the new state.
void AuthClient::saveSession(const BackendSession &session, AuthChangeEvent event)
{
    m_session = session;
    // Makes a refresh that is still under way discard its answer instead of overwriting this
    // session.
    ++m_sessionGeneration;
    m_storage->setItem(sessionKey(), QString::fromUtf8(Json::encode(session)));
    scheduleAutoRefresh();
    emit authStateChanged(event, m_session);
}

// Decoding comes first: an answer that cannot be read throws before anything is changed, and the
// previous session stays in place.
BackendSession AuthClient::adoptSession(const QJsonValue &answer, AuthChangeEvent event)
{
    const BackendSession session = decodeAnswer<BackendSession>(answer);
    saveSession(session, event);
    return session;
}

// Counterpart of saveSession(). The generation is raised here too, so a refresh under way cannot
// bring the removed session back.
void AuthClient::dropSession()
{
    // Noted before the reset, so that SignedOut is reported only when there was a session to lose.
    const bool hadSession = m_session.has_value();
    m_session.reset();
    ++m_sessionGeneration;
    m_storage->removeItem(sessionKey());
    m_refreshTimer.stop();
    if (hadSession)
        emit authStateChanged(AuthChangeEvent::SignedOut, std::nullopt);
}

QCoro::Task<BackendSession> AuthClient::session()
{
    if (!m_session)
        throw BackendError::noSession();
    // A token with less than the margin left counts as expired, so that it does not run out on the
    // way to the server.
    if (!m_session->expiresWithin(now(), m_settings.auth.expiryMargin.count()))
        // A copy on purpose: co_return of a non-const lvalue moves from it in this coroutine
        // library, which would empty the stored session.
        co_return BackendSession(*m_session);
    co_return co_await sharedRefresh(m_session->refreshToken);
}

// Unlike session(), this asks for new tokens even when the current one still has time left.
QCoro::Task<BackendSession> AuthClient::refreshSession()
{
    if (!m_session)
        throw BackendError::noSession();
    co_return co_await sharedRefresh(m_session->refreshToken);
}

// Joins the refresh that is running or starts one. Two requests with the same refresh token would
// clash, since the first uses it up and the second could be refused as already used.
QCoro::Task<BackendSession> AuthClient::sharedRefresh(QString refreshToken)
{
    std::shared_ptr<RefreshFlight> flight = m_refresh;
    if (!flight || flight->isFinished()) {
        flight = std::make_shared<RefreshFlight>();
        // Stored before the refresh starts, because runRefresh() runs at once up to its first
        // suspension and a call made during that time must find this flight.
        m_refresh = flight;
        // The refresh may already be finished when this returns. Hence the test before the wait
        // below: the finished signal would have passed by then.
        runRefresh(this, flight, std::move(refreshToken));
    }
    // `this` may be gone after this point; only the flight is read.
    if (!flight->isFinished())
        co_await qCoro(flight.get(), &RefreshFlight::finished);
    co_return flight->result();
}

// Performs the refresh and puts its outcome, success or failure, into the flight. Nobody awaits
// this task itself, so an error that missed the flight would leave the waiting callers without an
// answer.
QCoro::Task<void> AuthClient::runRefresh(QPointer<AuthClient> self, std::shared_ptr<RefreshFlight> flight,
                                         QString refreshToken)
{
    // Read before the first suspension, while the caller's client still exists, and compared when
    // the answer arrives.
    const quint64 generation = self->m_sessionGeneration;
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        const QJsonObject body{{QStringLiteral("refresh_token"), refreshToken}};
        const QString path = QStringLiteral("/token");
        const QJsonValue answer = co_await call(self, QByteArray("POST"), path, query, body, std::nullopt);
        if (!self)
            throw gone();
        // A sign-out or another sign-in while the refresh ran wins over its answer.
        if (self->m_sessionGeneration != generation)
            throw BackendError::noSession();
        // The new session is stored and reported before the flight succeeds, so callers woken by
        // it find the client up to date.
        flight->succeed(self->adoptSession(answer, AuthChangeEvent::TokenRefreshed));
    } catch (const BackendError &e) {
        // The session is dropped only if it is still the one that was refused. setSession() can
        // refresh with a token that is not the current session's, and its refusal must not sign
        // out the present user.
        if (self && isFinalRefreshRefusal(e) && self->m_sessionGeneration == generation && self->m_session
            && self->m_session->refreshToken == refreshToken)
            self->dropSession();
        flight->fail(std::current_exception());
    } catch (...) {
        flight->fail(std::current_exception());
    }
}

// May be called without a session: the timer then stays idle until saveSession() or the restore
// arms it.
void AuthClient::startAutoRefresh()
{
    m_autoRefresh = true;
    scheduleAutoRefresh();
}

// Clearing the flag also keeps saveSession() and a failed autoRefresh() from arming the timer
// again. A refresh already under way is not cancelled.
void AuthClient::stopAutoRefresh()
{
    m_autoRefresh = false;
    m_refreshTimer.stop();
}

// Arms the single-shot timer for the current session, replacing an earlier setting. Each saved
// session comes through here, so one successful refresh sets up the next.
void AuthClient::scheduleAutoRefresh()
{
    if (!m_autoRefresh || !m_session) {
        m_refreshTimer.stop();
        return;
    }
    // A token that lives shorter than the lead time is refreshed at half its life, not over and
    // over again.
    qint64 ahead = m_settings.auth.refreshAhead.count();
    // With a lead of 60 seconds, a token living 3600 seconds is refreshed after 3540, and one
    // living 40 seconds after 20, because its lead shrinks to 20. A lifetime of 0 counts as
    // unknown and keeps the full lead.
    if (m_session->expiresIn > 0)
        ahead = std::min(ahead, m_session->expiresIn / 2);
    const qint64 seconds = m_session->expiresAt - ahead - now();
    // A moment already past gives 0, so the timer fires as soon as the event loop runs. The upper
    // bound is what the timer's int can hold, about 24.8 days; a token living longer is simply
    // refreshed earlier.
    const qint64 ms = std::clamp<qint64>(seconds * 1000, 0, std::numeric_limits<int>::max());
    m_refreshTimer.start(int(ms));
}

// The timer's handler. Its task is not awaited, so it handles failures itself.
QCoro::Task<void> AuthClient::autoRefresh(QPointer<AuthClient> self)
{
    if (!self || !self->m_session)
        co_return;
    // Success needs nothing more, as saving the session has armed the timer anew. The retry delay
    // goes to the timer as milliseconds, whereas refreshAhead is counted in seconds.
    try {
        co_await self->sharedRefresh(self->m_session->refreshToken);
    } catch (const BackendError &e) {
        // A final refusal already dropped the session; anything else is tried again later.
        if (self && self->m_session && self->m_autoRefresh && !isFinalRefreshRefusal(e))
            self->m_refreshTimer.start(int(self->m_settings.auth.refreshRetryDelay.count()));
    } catch (...) { }
}

// Emits InitialSession once per client, also when there is no session, so listeners learn that the
// start is settled.
QCoro::Task<void> AuthClient::reportInitialSession(QPointer<AuthClient> self)
{
    if (!self)
        co_return;
    co_await self->waitUntilRestored();
    if (!self)
        co_return;
    // An expired stored session is refreshed before it is reported, so listeners never start
    // from a token the server will refuse.
    if (self->m_session && self->m_session->expiresWithin(now(), self->m_settings.auth.expiryMargin.count())) {
        // The timer may have started the same refresh already; both then share one flight. A
        // failure is not passed on: after a final refusal the session is gone and the report
        // carries none, otherwise it is reported as it stands.
        try {
            co_await self->sharedRefresh(self->m_session->refreshToken);
        } catch (...) { }
    }
    if (self)
        emit self->authStateChanged(AuthChangeEvent::InitialSession, self->m_session);
}

// A refusal throws from call() before adoptSession() is reached, so a failed attempt leaves an
// existing session untouched.
QCoro::Task<BackendSession> AuthClient::signInWithPassword(QString email, QString password,
                                                           std::optional<QString> captchaToken)
{
    // Taken before the first suspension, as `this` may no longer be valid after it.
    QPointer<AuthClient> self(this);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("password"));
    QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    addCaptcha(body, captchaToken);
    const QString path = QStringLiteral("/token");
    const QJsonValue answer = co_await call(self, QByteArray("POST"), path, query, body, std::nullopt);
    if (!self)
        throw gone();
    co_return self->adoptSession(answer, AuthChangeEvent::SignedIn);
}

// Has two good outcomes: a session, which is adopted as in a sign-in, or just the new user, in
// which case the client's session does not change.
QCoro::Task<SignUpResult> AuthClient::signUp(QString email, QString password, std::optional<QString> captchaToken,
                                             QJsonObject data, std::optional<QString> redirectTo)
{
    QPointer<AuthClient> self(this);
    QUrlQuery query;
    if (redirectTo)
        query.addQueryItem(QStringLiteral("redirect_to"), *redirectTo);
    // Building the body also stores a new verifier under the sign-up key, ready for the code a
    // confirmation link may bring.
    QJsonObject body{{QStringLiteral("email"), email},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("data"), data},
                     {QStringLiteral("code_challenge"), newCodeChallenge(CodeFlow::SignUp)},
                     {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
    addCaptcha(body, captchaToken);
    const QString path = QStringLiteral("/signup");
    const QJsonValue answer = co_await call(self, QByteArray("POST"), path, query, body, std::nullopt);
    if (!self)
        throw gone();
    SignUpResult result;
    // An access token in the answer is what marks it as a session.
    if (answer.toObject().contains(QStringLiteral("access_token"))) {
        result.session = self->adoptSession(answer, AuthChangeEvent::SignedIn);
        result.user = result.session->user;
    } else {
        const QJsonObject o = answer.toObject();
        // The user may stand under "user" or be the whole answer; both forms are accepted.
        result.user
            = decodeAnswer<BackendUser>(o.contains(QStringLiteral("user")) ? o.value(QStringLiteral("user")) : o);
    }
    co_return result;
}

// Exchanges a provider's identity token for a session. The nonce is passed on as given and left
// out when there is none.
QCoro::Task<BackendSession> AuthClient::signInWithIdToken(QString provider, QString idToken,
                                                          std::optional<QString> nonce)
{
    QPointer<AuthClient> self(this);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("id_token"));
    QJsonObject body{{QStringLiteral("provider"), provider}, {QStringLiteral("id_token"), idToken}};
    if (nonce)
        body.insert(QStringLiteral("nonce"), *nonce);
    const QString path = QStringLiteral("/token");
    const QJsonValue answer = co_await call(self, QByteArray("POST"), path, query, body, std::nullopt);
    if (!self)
        throw gone();
    co_return self->adoptSession(answer, AuthChangeEvent::SignedIn);
}

QCoro::Task<BackendSession> AuthClient::linkIdentityWithIdToken(QString provider, QString idToken,
                                                                std::optional<QString> nonce)
{
    QPointer<AuthClient> self(this);
    // Refreshes an expired session first and throws when nobody is signed in, so the identity is
    // linked on behalf of a user with a current token.
    const BackendSession current = co_await session();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("id_token"));
    QJsonObject body{{QStringLiteral("provider"), provider},
                     {QStringLiteral("id_token"), idToken},
                     {QStringLiteral("link_identity"), true}};
    if (nonce)
        body.insert(QStringLiteral("nonce"), *nonce);
    const QString path = QStringLiteral("/token");
    const QJsonValue answer = co_await call(self, QByteArray("POST"), path, query, body, current.accessToken);
    // Decoded without adoptSession(), so nothing is stored and no event is sent.
    co_return decodeAnswer<BackendSession>(answer);
}

QCoro::Task<QUrl> AuthClient::linkIdentityUrl(QString provider, std::optional<QString> redirectTo, QString scopes,
                                              QUrlQuery extraQuery)
{
    QPointer<AuthClient> self(this);
    const BackendSession current = co_await session();
    if (!self)
        throw gone();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("provider"), provider);
    if (redirectTo)
        query.addQueryItem(QStringLiteral("redirect_to"), *redirectTo);
    if (!scopes.isEmpty())
        query.addQueryItem(QStringLiteral("scopes"), scopes);
    // Uses the sign-in key, so the returning code is exchanged with CodeFlow::SignIn. A verifier
    // left by an earlier browser sign-in is replaced.
    query.addQueryItem(QStringLiteral("code_challenge"), self->newCodeChallenge(CodeFlow::SignIn));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    // The answer names the URL instead of redirecting to it: the request carries the user's token,
    // which a browser could not send.
    query.addQueryItem(QStringLiteral("skip_http_redirect"), QStringLiteral("true"));
    // Items are appended, not replaced: a key already set above would appear twice.
    for (const auto &[key, value] : extraQuery.queryItems(QUrl::FullyDecoded))
        query.addQueryItem(key, value);
    const QString path = QStringLiteral("/user/identities/authorize");
    const QJsonValue answer = co_await call(self, QByteArray("GET"), path, query, std::nullopt, current.accessToken);
    // A missing "url" gives an empty and thus invalid QUrl. A relative one such as "/authorize" is
    // valid but has no scheme, which the second test catches.
    const QUrl url(answer.toObject().value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        throw BackendError::decoding(QStringLiteral("The identity-link answer names no URL."));
    co_return url;
}

QCoro::Task<BackendSession> AuthClient::setSession(QString accessToken, QString refreshToken)
{
    QPointer<AuthClient> self(this);
    // A token without a readable "exp" gives 0, which counts as long expired and leads to the
    // refresh below.
    const qint64 expiresAt = jwtClaims(accessToken).value(QStringLiteral("exp")).toInteger(0);
    // With a margin of 60 seconds, a token with 50 left is refreshed rather than used. This path
    // reports TokenRefreshed, the one below SignedIn.
    if (expiresAt - now() <= m_settings.auth.expiryMargin.count())
        co_return co_await sharedRefresh(refreshToken);

    const QString path = QStringLiteral("/user");
    // Fetches the user the session needs and at the same time shows that the server accepts the
    // token; a refusal throws before anything is saved.
    const QJsonValue answer = co_await call(self, QByteArray("GET"), path, {}, std::nullopt, accessToken);
    if (!self)
        throw gone();
    BackendSession session;
    session.accessToken = accessToken;
    session.tokenType = QStringLiteral("bearer");
    session.expiresAt = expiresAt;
    // The time left from now, not the token's full lifetime; scheduleAutoRefresh() bounds its lead
    // by half of this.
    session.expiresIn = expiresAt - now();
    session.refreshToken = refreshToken;
    session.user = decodeAnswer<BackendUser>(answer);
    self->saveSession(session, AuthChangeEvent::SignedIn);
    co_return session;
}

// Does nothing without a session, and then leaves the verifiers in place as well.
QCoro::Task<void> AuthClient::signOut()
{
    QPointer<AuthClient> self(this);
    if (!m_session)
        co_return;
    // Copied out first, since dropSession() clears the session but the server still has to be told
    // which one ends.
    const QString accessToken = m_session->accessToken;
    // Done before the request, so the device is signed out whatever the network does.
    dropSession();
    // A code from a flow started before the sign-out can then no longer be exchanged here.
    for (CodeFlow flow : {CodeFlow::SignIn, CodeFlow::SignUp, CodeFlow::Recovery})
        m_storage->removeItem(codeVerifierKey(flow));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("local"));
    try {
        const QString path = QStringLiteral("/logout");
        co_await call(self, QByteArray("POST"), path, query, std::nullopt, accessToken);
    } catch (const BackendError &e) {
        // The session being unknown or its token expired already means it is over.
        const int status = e.httpStatus();
        if (!(e.kind() == BackendError::Kind::Http && (status == 401 || status == 403 || status == 404)))
            throw;
    }
}

// Returns the server's view without writing it into the stored session.
QCoro::Task<BackendUser> AuthClient::user()
{
    QPointer<AuthClient> self(this);
    const BackendSession current = co_await session();
    const QString path = QStringLiteral("/user");
    const QJsonValue answer = co_await call(self, QByteArray("GET"), path, {}, std::nullopt, current.accessToken);
    co_return decodeAnswer<BackendUser>(answer);
}

QCoro::Task<BackendUser> AuthClient::updatePassword(QString password)
{
    QPointer<AuthClient> self(this);
    const BackendSession current = co_await session();
    const QJsonObject body{{QStringLiteral("password"), password}};
    const QString path = QStringLiteral("/user");
    const QJsonValue answer = co_await call(self, QByteArray("PUT"), path, {}, body, current.accessToken);
    const BackendUser updated = decodeAnswer<BackendUser>(answer);
    // During the request the user may have signed out or another may have signed in; the answer is
    // stored only for the user it belongs to.
    if (self && self->m_session && self->m_session->user.id == updated.id) {
        // Starts from the session as it is now, not from `current`, whose tokens a refresh may
        // have replaced in the meantime.
        BackendSession next = *self->m_session;
        next.user = updated;
        self->saveSession(next, AuthChangeEvent::UserUpdated);
    }
    co_return updated;
}

// Stores a verifier under the recovery key before asking for the mail, so the code in its link has
// to be exchanged with CodeFlow::Recovery.
QCoro::Task<void> AuthClient::resetPasswordForEmail(QString email, std::optional<QString> redirectTo,
                                                    std::optional<QString> captchaToken)
{
    QPointer<AuthClient> self(this);
    QUrlQuery query;
    if (redirectTo)
        query.addQueryItem(QStringLiteral("redirect_to"), *redirectTo);
    QJsonObject body{{QStringLiteral("email"), email},
                     {QStringLiteral("code_challenge"), newCodeChallenge(CodeFlow::Recovery)},
                     {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
    addCaptcha(body, captchaToken);
    const QString path = QStringLiteral("/recover");
    co_await call(self, QByteArray("POST"), path, query, body, std::nullopt);
}

QCoro::Task<BackendSession> AuthClient::exchangeCodeForSession(QString authCode, CodeFlow flow)
{
    QPointer<AuthClient> self(this);
    const QString key = codeVerifierKey(flow);
    const std::optional<QString> verifier = m_storage->item(key);
    if (!verifier)
        throw BackendError::client(QStringLiteral("pkce_verifier_missing"),
                                   QStringLiteral("No sign-in was started on this device for this code."));
    // Used up only once the server has judged it; a newer start of the flow keeps its own.
    const std::shared_ptr<SessionStorage> storage = m_storage;
    // Captures the storage instead of the client, so it still works when the client is gone.
    // Comparing the text spares a verifier that a newer start of the flow has stored in the
    // meantime.
    const auto consume = [storage, key, used = *verifier] {
        if (storage->item(key) == used)
            storage->removeItem(key);
    };
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("pkce"));
    const QJsonObject body{{QStringLiteral("auth_code"), authCode}, {QStringLiteral("code_verifier"), *verifier}};
    const QString path = QStringLiteral("/token");
    QJsonValue answer;
    try {
        answer = co_await call(self, QByteArray("POST"), path, query, body, std::nullopt);
    } catch (const BackendError &e) {
        const int status = e.httpStatus();
        // A 400 is a verdict on the code and uses up the verifier. Request timeout (408), rate
        // limit (429) and server faults such as 503 are not, so the link can be tried again.
        if (e.kind() == BackendError::Kind::Http && status >= 400 && status < 500 && status != 408 && status != 429)
            consume();
        throw;
    }
    // Comes before the check of self, because the server has accepted the code even if the client
    // no longer exists.
    consume();
    if (!self)
        throw gone();
    co_return self->adoptSession(answer, AuthChangeEvent::SignedIn);
}

// Looks for an error in the query and then in the fragment, since either may carry it, before
// looking for the code. The code itself is taken from the query alone.
QCoro::Task<BackendSession> AuthClient::sessionFromUrl(QUrl url, CodeFlow flow)
{
    QUrlQuery query(url);
    const QUrlQuery fragment(url.fragment());
    for (const QUrlQuery &items : {query, fragment}) {
        if (items.hasQueryItem(QStringLiteral("error")) || items.hasQueryItem(QStringLiteral("error_description"))) {
            // The more specific "error_code" is preferred: with error=access_denied and
            // error_code=otp_expired the reported code is otp_expired.
            const QString code = items.hasQueryItem(QStringLiteral("error_code"))
                ? items.queryItemValue(QStringLiteral("error_code"), QUrl::FullyDecoded)
                : items.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
            QString message = items.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
            if (message.isEmpty())
                message = code;
            // The URL carries the error as text without an HTTP status, so it is reported like a
            // refused request with status 400.
            throw BackendError::http(400, code, message);
        }
    }
    if (!query.hasQueryItem(QStringLiteral("code")))
        throw BackendError::client(QStringLiteral("code_missing"), QStringLiteral("The link carries no sign-in code."));
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    co_return co_await exchangeCodeForSession(code, flow);
}

// Sends no request, but each call stores a new verifier. Only the code from the URL made last can
// be exchanged, as the earlier verifier is overwritten.
QUrl AuthClient::signInWithOAuthUrl(const QString &provider, const std::optional<QString> &redirectTo,
                                    const QString &scopes, const QUrlQuery &extraQuery)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("provider"), provider);
    if (redirectTo)
        query.addQueryItem(QStringLiteral("redirect_to"), *redirectTo);
    if (!scopes.isEmpty())
        query.addQueryItem(QStringLiteral("scopes"), scopes);
    query.addQueryItem(QStringLiteral("code_challenge"), newCodeChallenge(CodeFlow::SignIn));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    for (const auto &[key, value] : extraQuery.queryItems(QUrl::FullyDecoded))
        query.addQueryItem(key, value);
    return endpointUrl(m_settings.url, QStringLiteral("/auth/v1/authorize"), encodeQuery(query));
}

// The verifier stays in the storage and just the challenge derived from it goes out now; the later
// exchange sends the verifier to prove that the same client started the flow. There is one
// verifier per flow, and a new one replaces the old.
QString AuthClient::newCodeChallenge(CodeFlow flow)
{
    const QString verifier = Pkce::makeVerifier();
    m_storage->setItem(codeVerifierKey(flow), verifier);
    return Pkce::challenge(verifier);
}
