/*
 * Saves, loads and clears the widgets' own sign-in copy through a SecretVault in the group's
 * keychain. Each call waits for a turn, then builds its keychain and vault afresh. The queue is
 * separate from the one in SharedStore, which works because the two records have different keys
 * and so different fallback files.
 */
#include "OlvarCore/AppGroup/WidgetAuthStore.h"

#include "OlvarCore/AppGroup/SecretVault.h"
#include "OlvarCore/AppGroup/SharedAppGroup.h"
#include "OlvarCore/AppGroup/SharedStore.h"
#include "OlvarCore/AppGroup/SystemKeychain.h"
#include "OlvarCore/AppGroup/TurnQueue.h"

#include <QFile>

#include <exception>

namespace WidgetAuthStore {

namespace {
TurnQueue &turns()
{
    // Never deleted, so no static destructor takes the queue away at exit while a call still holds
    // a turn.
    static TurnQueue *queue = new TurnQueue;
    return *queue;
}
} // namespace

QCoro::Task<void> save(SharedAuth auth)
{
    QByteArray bytes;
    try {
        bytes = Json::encode(auth);
    } catch (const std::exception &) {
        // The widgets keep the copy they had; they sign in again through the application.
        co_return;
    }
    const QString name = QString::fromLatin1(key);
    // Declared before the keychain and the vault, so it is destroyed after them: the next call
    // starts only when this one is done with both.
    const TurnQueue::Turn turn = co_await turns().next();
    SystemKeychain keychain(SharedAppGroup::suite());
    const SecretVault vault(keychain, SharedStore::authFallbackDirectory());
    co_await vault.write(name, bytes);
}

QCoro::Task<std::optional<SharedAuth>> load()
{
    const QString name = QString::fromLatin1(key);
    const TurnQueue::Turn turn = co_await turns().next();
    SystemKeychain keychain(SharedAppGroup::suite());
    const SecretVault vault(keychain, SharedStore::authFallbackDirectory());
    const std::optional<QByteArray> bytes = co_await vault.read(name);
    std::optional<SharedAuth> auth;
    // Missing, empty and undecodable bytes all end as nothing, which a caller sees as no sign-in.
    if (bytes && !bytes->isEmpty()) {
        try {
            auth = Json::decode<SharedAuth>(*bytes);
        } catch (const std::exception &) { }
    }
    co_return auth;
}

QCoro::Task<void> clear()
{
    const QString name = QString::fromLatin1(key);
    // This path lies directly in the group folder, while the vault's fallback of the same name is
    // in its "private" subfolder, so vault.remove() does not reach this file.
    const QString plainFile = SharedAppGroup::directory() + QLatin1Char('/') + name;
    const TurnQueue::Turn turn = co_await turns().next();
    SystemKeychain keychain(SharedAppGroup::suite());
    const SecretVault vault(keychain, SharedStore::authFallbackDirectory());
    co_await vault.remove(name);
    QFile::remove(plainFile);
}

} // namespace WidgetAuthStore
