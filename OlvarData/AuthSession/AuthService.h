#pragma once

#include "Platform/BackendClient/BackendSession.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class BackendClient;

// The password operations, the local sign-out and the current user's id as plain calls over the
// backend client, for code that needs them without the session object. Holds no state; every
// error is the client's, unchanged.
class AuthService
{
public:
    explicit AuthService(QPointer<BackendClient> client)
        : m_client(std::move(client))
    { }

    QCoro::Task<BackendUser> signIn(QString email, QString password, std::optional<QString> captchaToken) const;
    // The new user, also when the account still has to confirm its address and no session came.
    QCoro::Task<BackendUser> signUp(QString email, QString password, std::optional<QString> captchaToken) const;
    QCoro::Task<void> signOut() const;
    QCoro::Task<QString> currentUserID() const;

private:
    QPointer<BackendClient> m_client;
};
