/*
 * Each operation finds the auth client through a shared check, awaits one call on it and reduces
 * the answer to what the caller needs. Arguments are taken by value, so they live in the coroutine
 * while it is suspended.
 */
#include "OlvarData/AuthSession/AuthService.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

namespace {

AuthClient *authOf(const QPointer<BackendClient> &client)
{
    // The QPointer turns null when the client is destroyed, so a late call throws instead of
    // dereferencing null.
    if (!client)
        throw BackendError::client(QStringLiteral("client_gone"),
                                   QStringLiteral("The backend client no longer exists."));
    return client->auth();
}

} // namespace

QCoro::Task<BackendUser> AuthService::signIn(QString email, QString password, std::optional<QString> captchaToken) const
{
    const BackendSession session = co_await authOf(m_client)->signInWithPassword(email, password, captchaToken);
    co_return session.user;
}

QCoro::Task<BackendUser> AuthService::signUp(QString email, QString password, std::optional<QString> captchaToken) const
{
    const SignUpResult result = co_await authOf(m_client)->signUp(email, password, captchaToken);
    // The session's user wins when there is one.
    co_return result.session ? result.session->user : result.user;
}

QCoro::Task<void> AuthService::signOut() const
{
    co_await authOf(m_client)->signOut();
}

QCoro::Task<QString> AuthService::currentUserID() const
{
    const BackendSession session = co_await authOf(m_client)->session();
    co_return session.user.id;
}
