/*
 * Passes the account forms' calls on to the AuthSession and its browser sign-in errors back as a
 * signal. Each call first checks that the session is still there. Without it, signing in or up,
 * resetting and changing the password throw session_gone, while signing out simply finishes.
 */
#include "OlvarApp/Account/AccountSession.h"

#include "OlvarData/AuthSession/AuthSession.h"

#include "Platform/BackendClient/BackendError.h"

namespace {
BackendError sessionGone()
{
    return BackendError::client(QStringLiteral("session_gone"), QStringLiteral("The session has ended."));
}
} // namespace

SessionAccount::SessionAccount(AuthSession *session, QObject *parent)
    : AccountSession(parent)
    , m_session(session)
{
    // The session is checked again when the signal arrives; without one, the error is reported as
    // cleared.
    connect(session, &AuthSession::browserOAuthErrorChanged, this,
            [this] { emit browserOAuthErrorChanged(m_session ? m_session->browserOAuthError() : std::nullopt); });
}

QCoro::Task<void> SessionAccount::signIn(QString email, QString password, QString captchaToken)
{
    if (!m_session)
        throw sessionGone();
    // A named local lives in the coroutine's frame, so it outlasts the awaited call.
    const std::optional<QString> token = captchaToken;
    QCoro::Task<void> call = m_session->signIn(email, password, token);
    co_await std::move(call);
}

QCoro::Task<void> SessionAccount::signUp(QString email, QString password, QString captchaToken)
{
    if (!m_session)
        throw sessionGone();
    const std::optional<QString> token = captchaToken;
    QCoro::Task<void> call = m_session->signUp(email, password, token);
    co_await std::move(call);
}

QCoro::Task<void> SessionAccount::signInWithApple()
{
    if (!m_session)
        throw sessionGone();
    co_await m_session->signInWithApple();
}

QCoro::Task<void> SessionAccount::signInWithGoogle()
{
    if (!m_session)
        throw sessionGone();
    co_await m_session->signInWithGoogle();
}

QCoro::Task<void> SessionAccount::sendPasswordReset(QString email, QString captchaToken)
{
    if (!m_session)
        throw sessionGone();
    const std::optional<QString> token = captchaToken;
    QCoro::Task<void> call = m_session->sendPasswordReset(email, token);
    co_await std::move(call);
}

QCoro::Task<void> SessionAccount::updatePassword(QString newPassword)
{
    if (!m_session)
        throw sessionGone();
    co_await m_session->updatePassword(newPassword);
}

QCoro::Task<void> SessionAccount::signOut()
{
    // With no session there is nothing left to end, so this is not an error.
    if (m_session)
        co_await m_session->signOut();
}

QString errorDescription(const std::exception &error)
{
    // Reads the message as UTF-8, as verifiedRequest() does.
    return QString::fromUtf8(error.what());
}
