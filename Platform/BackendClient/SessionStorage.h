#pragma once

#include <QString>

#include <optional>

// Where the auth client keeps the signed-in session and the PKCE verifier between runs. The
// client chooses the keys and the texts; a storage keeps them as they are.
class SessionStorage
{
public:
    virtual ~SessionStorage() = default;

    virtual std::optional<QString> item(const QString &key) = 0;
    virtual void setItem(const QString &key, const QString &value) = 0;
    virtual void removeItem(const QString &key) = 0;
};
