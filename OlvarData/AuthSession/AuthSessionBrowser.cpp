// Sign-in in the user's browser, password-reset links, a new password and account deletion.
// Callbacks are accepted only as PKCE codes that this device started: tokens carried in a URL
// are never taken.
#include "OlvarData/AuthSession/AuthSession.h"

#include "OlvarData/AuthSession/AccountCall.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/BrandedWebAuth/BrandedWebAuth.h"
#include "OlvarData/Logging.h"
#include "OlvarData/WebApi/WebApiCall.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QJsonArray>

namespace {

// Runs the account steps that leave the application for a browser or an e-mail and come back as a
// URL, plus account changes made directly at the backend. An OAuth sign-in records a pending
// attempt once the browser opens; the callback uses that attempt up, exchanges its code and
// applies the session. A reset link ends in the password-resetting state instead, and
// updatePassword turns that into a normal sign-in. Since this object may be destroyed during an
// await, routines that touch its members afterwards check a QPointer first.
QString callbackURL(const char *host)
{
    return AuthSession::urlScheme() + QStringLiteral("://") + QLatin1String(host);
}

} // namespace

QCoro::Task<void> AuthSession::signInWithGoogle()
{
    co_await startBrowserOAuth(QStringLiteral("google"));
}

QCoro::Task<void> AuthSession::signInWithApple()
{
    co_await startBrowserOAuth(QStringLiteral("apple"));
}

// Clears the last attempt's error, lets BrandedWebAuth resolve the address to open, then hands it
// to the browser. It returns once the browser is open; the sign-in itself finishes in
// handleOAuthCallback.
QCoro::Task<void> AuthSession::startBrowserOAuth(QString provider)
{
    QPointer<AuthSession> self(this);
    setBrowserOAuthError(std::nullopt);
    const QUrl authorizeURL = m_supabase->client()->auth()->signInWithOAuthUrl(provider, callbackURL("oauth-callback"));
    const SupabaseConfig &config = m_supabase->config();
    const QUrl resolved = co_await BrandedWebAuth::resolveAuthorizeURL(authorizeURL, config.apiBaseURL, config.url);
    if (!self)
        co_return;
    if (!m_openBrowser(resolved))
        throw BackendError::transport(QNetworkReply::ConnectionRefusedError, QStringLiteral("browser"));
    // Recorded only after the browser has opened, so a failed launch throws without leaving a new
    // attempt behind. The start time is what handleOAuthCallback measures the window from.
    setPendingBrowserOAuth(PendingBrowserOAuth{provider, now()});
}

bool AuthSession::hasSchemeAndHost(const QString &urlText, const QString &host)
{
    // The scheme is compared on the raw text, case included, because QUrl lowercases it while
    // parsing. An index of 0 or -1 means there is no scheme at all.
    const qsizetype colon = urlText.indexOf(QLatin1Char(':'));
    if (colon <= 0 || urlText.left(colon) != urlScheme())
        return false;
    const QUrl url(urlText);
    // The URL's host is lowercased before comparing, so "OAuth-Callback" matches; the host
    // argument must therefore already be lowercase.
    return url.isValid() && url.host(QUrl::FullyEncoded).toLower() == host;
}

bool AuthSession::isOAuthCallback(const QString &urlText)
{
    return hasSchemeAndHost(urlText, QStringLiteral("oauth-callback"));
}

bool AuthSession::isPasswordResetLink(const QString &urlText)
{
    return hasSchemeAndHost(urlText, QStringLiteral("password-reset"));
}

QCoro::Task<void> AuthSession::handleOAuthCallback(QUrl url)
{
    if (!m_pendingBrowserOAuth) {
        qCInfo(lcAuth, "Ignoring unsolicited OAuth callback (no sign-in pending).");
        co_return;
    }
    const qint64 elapsed = m_pendingBrowserOAuth->started.secsTo(now());
    // Cleared before the exchange is awaited, so one attempt admits one callback: a second
    // delivery of the same URL finds nothing pending and is ignored. A stale callback uses the
    // attempt up too.
    setPendingBrowserOAuth(std::nullopt);
    if (elapsed >= browserOAuthWindowSeconds) {
        qCInfo(lcAuth, "Ignoring stale OAuth callback (attempt expired).");
        co_return;
    }
    QPointer<AuthSession> self(this);
    try {
        const BackendSession session = co_await m_supabase->client()->auth()->sessionFromUrl(url);
        if (self)
            applySignedInSession(session);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCCritical(lcAuth, "Browser OAuth exchange failed: %s", e.what());
        // The failure is kept as text for display and not thrown to the caller; the next
        // startBrowserOAuth clears it.
        setBrowserOAuthError(QStringLiteral("Couldn't finish signing in. Please try again."));
    }
}

QCoro::Task<void> AuthSession::sendPasswordReset(QString email, std::optional<QString> captchaToken)
{
    co_await m_supabase->client()->auth()->resetPasswordForEmail(email, callbackURL("password-reset"), captchaToken);
}

QCoro::Task<bool> AuthSession::handlePasswordResetLink(QUrl url)
{
    // A signed-in user keeps the current session. The result is true here as well, so true alone
    // does not prove that a code was exchanged.
    if (m_state.isSignedIn()) {
        qCInfo(lcAuth, "ignoring password-recovery link while signed in");
        co_return true;
    }
    QPointer<AuthSession> self(this);
    // bootstrap waits while this count is above zero, so it must rise before the exchange and fall
    // again on success and failure alike.
    ++m_resetLinksInFlight;
    bool accepted = false;
    try {
        co_await m_supabase->client()->auth()->sessionFromUrl(url, AuthClient::CodeFlow::Recovery);
        accepted = true;
    } catch (const std::exception &) { }
    if (!self)
        co_return accepted;
    --m_resetLinksInFlight;
    // The state is set before the signal goes out: bootstrap wakes on the signal and leaves the
    // state alone only if it already reads ResettingPassword.
    if (accepted)
        setState(State::resettingPassword());
    emit resetLinkSettled();
    co_return accepted;
}

QCoro::Task<void> AuthSession::updatePassword(QString newPassword)
{
    QPointer<AuthSession> self(this);
    const BackendUser user = co_await m_supabase->client()->auth()->updatePassword(newPassword);
    // Leaves the password-resetting state through the same path as any other sign-in, which also
    // creates the stores that do not exist yet.
    if (self)
        applySignedInUser(OlvarUser{user.id.toLower(), user.email});
}

QCoro::Task<void> AuthSession::deleteAccount()
{
    QPointer<AuthSession> self(this);
    // Held by the call itself: the deletion goes through even when this object is gone meanwhile.
    const std::shared_ptr<OlvarSupabase> supabase = m_supabase;
    BackendClient *client = supabase->client();
    const QUrl url = WebApiCall::url(supabase->config().apiBaseURL, QStringLiteral("api/account/delete"));
    const BackendSession session = co_await client->auth()->session();
    QJsonObject body;
    body.insert(QStringLiteral("confirm"), QStringLiteral("DELETE"));
    const HttpAnswer answer = co_await AccountCall::post(client, url, body, session.accessToken);
    // A refused deletion throws before signOut, so the user stays signed in. Without a readable
    // error in the body, status 500 gives "Couldn't delete your account (status 500)."
    if (!WebApiCall::isSuccess(answer.status))
        throw AccountError(
            WebApiCall::errorText(answer.body)
                .value_or(QStringLiteral("Couldn't delete your account (status %1).").arg(answer.status)));
    if (self)
        co_await signOut();
}

// A failed request gives an empty set, the same as a user without identities, so an empty result
// does not prove that nothing is linked.
QCoro::Task<QSet<QString>> AuthSession::linkedProviders()
{
    QSet<QString> providers;
    try {
        const BackendUser user = co_await m_supabase->client()->auth()->user();
        for (const QJsonValue &identity : user.identities) {
            const QString provider = identity.toObject().value(QStringLiteral("provider")).toString();
            if (!provider.isEmpty())
                providers.insert(provider);
        }
    } catch (const std::exception &) {
        co_return QSet<QString>();
    }
    co_return providers;
}

QCoro::Task<void> AuthSession::linkAppleIDToken(QString idToken, QString nonce)
{
    co_await m_supabase->client()->auth()->linkIdentityWithIdToken(QStringLiteral("apple"), idToken, nonce);
}

QCoro::Task<QUrl> AuthSession::googleLinkURL()
{
    // Held by the call: the configuration is read after the answer.
    const std::shared_ptr<OlvarSupabase> supabase = m_supabase;
    const QUrl linkURL
        = co_await supabase->client()->auth()->linkIdentityUrl(QStringLiteral("google"), callbackURL("oauth-callback"));
    const SupabaseConfig &config = supabase->config();
    co_return co_await BrandedWebAuth::resolveAuthorizeURL(linkURL, config.apiBaseURL, config.url);
}

// Unlike handleOAuthCallback, this needs no pending attempt, lets a failed exchange reach the
// caller and does not change the sign-in state.
QCoro::Task<void> AuthSession::exchangeCallbackURL(QUrl url)
{
    co_await m_supabase->client()->auth()->sessionFromUrl(url);
}

QCoro::Task<void> AuthSession::endSession()
{
    co_await signOut();
}
