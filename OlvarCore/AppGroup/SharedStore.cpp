#include "OlvarCore/AppGroup/SharedStore.h"

#include "OlvarCore/AppGroup/SecretVault.h"
#include "OlvarCore/AppGroup/SharedAppGroup.h"
#include "OlvarCore/AppGroup/SharedDefaults.h"
#include "OlvarCore/AppGroup/SystemKeychain.h"
#include "OlvarCore/AppGroup/TurnQueue.h"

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

// One queue for the record: a save, load or clear lands in the order it was asked, so a slow
// keychain cannot let an older save overwrite a newer one or a clear.
TurnQueue &authTurns()
{
    static TurnQueue *turns = new TurnQueue;
    return *turns;
}

QCoro::Task<void> saveAuth(SharedAuth auth)
{
    const std::optional<QByteArray> bytes = encoded(auth);
    if (!bytes)
        co_return;
    const QString key = QString::fromLatin1(authKey);
    const TurnQueue::Turn turn = co_await authTurns().next();
    SystemKeychain keychain = groupKeychain();
    const SecretVault vault = authVault(keychain);
    // A start mirrors the session it has just restored: the same record is not written and
    // flushed to the disk again, on the way to the first window.
    if (co_await vault.read(key) == bytes)
        co_return;
    co_await vault.write(key, *bytes);
}

QCoro::Task<std::optional<SharedAuth>> loadAuth()
{
    const QString key = QString::fromLatin1(authKey);
    const TurnQueue::Turn turn = co_await authTurns().next();
    SystemKeychain keychain = groupKeychain();
    const SecretVault vault = authVault(keychain);
    const std::optional<QByteArray> bytes = co_await vault.read(key);
    const std::optional<SharedAuth> auth = decoded<SharedAuth>(bytes);
    co_return auth;
}

QCoro::Task<void> clearAuth()
{
    const QString key = QString::fromLatin1(authKey);
    const TurnQueue::Turn turn = co_await authTurns().next();
    SystemKeychain keychain = groupKeychain();
    const SecretVault vault = authVault(keychain);
    co_await vault.remove(key);
}

void saveTags(const QList<SharedTag> &tags)
{
    const std::optional<QByteArray> bytes = encoded(tags);
    if (!bytes)
        return;
    // Every load of the ideas passes its tags on, mostly the same ones: those are not rewritten.
    if (const std::optional<SharedDefaults> suite = SharedDefaults::open(SharedAppGroup::suite());
        suite && suite->data(QLatin1StringView(tagsKey)) != bytes)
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
