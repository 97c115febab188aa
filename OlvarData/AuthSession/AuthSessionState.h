#pragma once

#include "OlvarData/Backend/OlvarUser.h"

#include <QMetaType>

#include <optional>

// The sign-in state that the root view follows.
class AuthSessionState
{
public:
    enum class Kind { SignedIn, Loading, SignedOut, ResettingPassword };

    AuthSessionState() = default;

    static AuthSessionState signedIn(OlvarUser user) { return AuthSessionState(Kind::SignedIn, std::move(user)); }
    static AuthSessionState loading() { return AuthSessionState(Kind::Loading); }
    static AuthSessionState signedOut() { return AuthSessionState(Kind::SignedOut); }
    static AuthSessionState resettingPassword() { return AuthSessionState(Kind::ResettingPassword); }

    Kind kind() const { return m_kind; }
    bool isSignedIn() const { return m_kind == Kind::SignedIn; }
    // The user of the signed-in state; nothing in every other state.
    const std::optional<OlvarUser> &user() const { return m_user; }

    // Two signed-in states are equal only for the same user id and e-mail.
    friend bool operator==(const AuthSessionState &, const AuthSessionState &) = default;

private:
    explicit AuthSessionState(Kind kind, std::optional<OlvarUser> user = std::nullopt)
        : m_kind(kind)
        , m_user(std::move(user))
    { }

    Kind m_kind = Kind::Loading;
    std::optional<OlvarUser> m_user;
};

Q_DECLARE_METATYPE(AuthSessionState)
