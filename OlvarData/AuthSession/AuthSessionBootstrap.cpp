// Leaving the loading state at launch, and signing in or up with e-mail and password.
#include "OlvarData/AuthSession/AuthSession.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Logging.h"

#include "OlvarCore/AppGroup/SharedStore.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QCoro/QCoroSignal>

namespace {

OlvarUser userOf(const BackendUser &user)
{
    return OlvarUser{user.id.toLower(), user.email};
}

} // namespace

QCoro::Task<void> AuthSession::bootstrap()
{
    QPointer<AuthSession> self(this);
    // Held by the routine: the client's storage is read once the keychain has answered.
    const std::shared_ptr<OlvarSupabase> supabase = m_supabase;
    AuthClient *auth = supabase->client()->auth();
    co_await auth->waitUntilRestored();
    if (!self)
        co_return;

    std::optional<SharedAuth> shared;
    if (sharesSessionWithAppGroup && !auth->currentUser()) {
        shared = co_await SharedStore::loadAuth();
        if (!self)
            co_return;
    }
    if (shared) {
        // The shared record is only trusted for this backend and for the user its token
        // names; anything else is a record of another deployment or a tampered file.
        const QString subject = jwtClaims(shared->accessToken).value(QStringLiteral("sub")).toString();
        const bool sameBackend = QUrl(shared->supabaseURL) == m_supabase->config().url;
        const bool sameUser = !subject.isEmpty() && subject.compare(shared->userID, Qt::CaseInsensitive) == 0;
        if (sameBackend && sameUser) {
            qCCritical(lcAuth, "bootstrap: no Keychain session, recovering from the App Group");
            try {
                co_await auth->setSession(shared->accessToken, shared->refreshToken);
            } catch (const std::exception &) { }
            if (!self)
                co_return;
        }
    }

    // A reset link that opened the application may be exchanging its code right now; its
    // outcome decides the state, so bootstrap waits for it instead of racing it.
    while (self && m_resetLinksInFlight > 0)
        co_await qCoro(this, &AuthSession::resetLinkSettled);
    if (!self || m_state.kind() == State::Kind::ResettingPassword)
        co_return;

    const std::optional<BackendUser> user = auth->currentUser();
    if (!user) {
        setState(State::signedOut());
        co_return;
    }
    applySignedInUser(userOf(*user));
    startTask([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        self->m_supabase->client()->auth()->startAutoRefresh();
        co_await self->checkLiveness();
    });
}

void AuthSession::applySignedInSession(const BackendSession &session)
{
    applySignedInUser(userOf(session.user));
}

QCoro::Task<void> AuthSession::signIn(QString email, QString password, std::optional<QString> captchaToken)
{
    QPointer<AuthSession> self(this);
    const BackendSession session
        = co_await m_supabase->client()->auth()->signInWithPassword(email, password, captchaToken);
    if (self)
        applySignedInSession(session);
}

QCoro::Task<void> AuthSession::signUp(QString email, QString password, std::optional<QString> captchaToken)
{
    QPointer<AuthSession> self(this);
    const SignUpResult result = co_await m_supabase->client()->auth()->signUp(email, password, captchaToken);
    if (!self)
        co_return;
    // An account that still needs its e-mail confirmed has no session: signing it in would show
    // the main window until the next liveness check signs it out again. It stays signed out and
    // the sign-up screen shows the confirmation request.
    if (!result.session)
        throw AccountError(QStringLiteral("Please confirm your email, then log in."));
    applySignedInSession(*result.session);
}

QCoro::Task<void> AuthSession::signInWithAppleIDToken(QString idToken, QString nonce)
{
    QPointer<AuthSession> self(this);
    const BackendSession session
        = co_await m_supabase->client()->auth()->signInWithIdToken(QStringLiteral("apple"), idToken, nonce);
    if (self)
        applySignedInSession(session);
}
