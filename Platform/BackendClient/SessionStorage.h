#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// Where the auth client keeps the signed-in session and the PKCE verifier between runs. The
// client chooses the keys and the texts; a storage keeps them as they are.
//
// The item calls answer at once. A storage whose items live somewhere slow (the desktop
// keychain) answers them from memory: load() fills that memory and is awaited once by the client
// before it looks for a stored session; changes reach the slow store afterwards, in order.
class SessionStorage
{
public:
    virtual ~SessionStorage() = default;

    virtual QCoro::Task<void> load(QStringList keys)
    {
        Q_UNUSED(keys);
        co_return;
    }
    virtual std::optional<QString> item(const QString &key) = 0;
    virtual void setItem(const QString &key, const QString &value) = 0;
    virtual void removeItem(const QString &key) = 0;
};
