#include "OlvarCore/AppGroup/SharedStore.h"

#include "OlvarCore/AppGroup/SecretVault.h"
#include "OlvarCore/AppGroup/SharedAppGroup.h"
#include "OlvarCore/AppGroup/SharedDefaults.h"
#include "OlvarCore/AppGroup/SystemKeychain.h"

#include <exception>

namespace SharedStore {
namespace {
SecretVault authVault(SecretBackend &keychain)
{
    return SecretVault(keychain, authFallbackDirectory());
}

SystemKeychain groupKeychain()
{
    return SystemKeychain(SharedAppGroup::suite());
}

// Nothing for bytes that are not one JSON value of T, as for anything else unreadable.
template<typename T>
std::optional<T> decoded(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    try {
        return Json::decode<T>(*bytes);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

template<typename T>
std::optional<QByteArray> encoded(const T &value)
{
    try {
        return Json::encode(value);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}
} // namespace

QString authFallbackDirectory()
{
    return SharedAppGroup::directory() + QStringLiteral("/private");
}

void saveAuth(const SharedAuth &auth)
{
    const std::optional<QByteArray> bytes = encoded(auth);
    if (!bytes)
        return;
    SystemKeychain keychain = groupKeychain();
    authVault(keychain).write(QLatin1StringView(authKey), *bytes);
}

std::optional<SharedAuth> loadAuth()
{
    SystemKeychain keychain = groupKeychain();
    return decoded<SharedAuth>(authVault(keychain).read(QLatin1StringView(authKey)));
}

void clearAuth()
{
    SystemKeychain keychain = groupKeychain();
    authVault(keychain).remove(QLatin1StringView(authKey));
}

void saveTags(const QList<SharedTag> &tags)
{
    const std::optional<QByteArray> bytes = encoded(tags);
    if (!bytes)
        return;
    if (const std::optional<SharedDefaults> suite = SharedDefaults::open(SharedAppGroup::suite()))
        suite->setData(QLatin1StringView(tagsKey), *bytes);
}

QList<SharedTag> loadTags()
{
    const std::optional<SharedDefaults> suite = SharedDefaults::open(SharedAppGroup::suite());
    if (!suite)
        return {};
    return decoded<QList<SharedTag>>(suite->data(QLatin1StringView(tagsKey))).value_or(QList<SharedTag>());
}

} // namespace SharedStore
