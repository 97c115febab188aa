/*
 * Answers reads from memory and passes each change on to the keychain, with files as the fallback.
 * A change updates memory first and then queues a coroutine for a turn; load() uses the same
 * queue, so it reads the stores only after earlier changes have landed. What the coroutines need
 * lives in a shared block that they hold themselves, so pending writes can finish after the
 * storage is gone.
 */
#include "OlvarData/AuthStorage/KeychainAuthStorage.h"

#include "OlvarCore/AppGroup/SecretBackend.h"
#include "OlvarCore/AppGroup/SystemKeychain.h"
#include "OlvarCore/AppGroup/TurnQueue.h"
#include "OlvarData/AuthStorage/AuthStorageError.h"
#include "OlvarData/Logging.h"

#include <functional>

struct KeychainAuthStorage::Shared
{
    Shared(std::unique_ptr<SecretBackend> keychain, QString fallbackDirectory)
        : keychain(std::move(keychain))
        , fileFallback(std::move(fallbackDirectory))
    { }

    std::unique_ptr<SecretBackend> keychain;
    FileAuthStorage fileFallback;
    TurnQueue turns;
};

namespace {
// Contains file failures, so they cannot escape into a coroutine that nobody awaits.
void logged(const std::function<void()> &fileWork)
{
    try {
        fileWork();
    } catch (const AuthStorageError &error) {
        qCWarning(lcAuth) << error.what();
    }
}
} // namespace

KeychainAuthStorage::KeychainAuthStorage(QString service)
    : KeychainAuthStorage(service, std::make_unique<SystemKeychain>(service), FileAuthStorage::defaultDirectory())
{ }

KeychainAuthStorage::KeychainAuthStorage(QString service, std::unique_ptr<SecretBackend> keychain,
                                         QString fallbackDirectory)
    : m_service(std::move(service))
    , m_shared(std::make_shared<Shared>(std::move(keychain), std::move(fallbackDirectory)))
{ }

KeychainAuthStorage::~KeychainAuthStorage() = default;

FileAuthStorage &KeychainAuthStorage::fileFallback()
{
    return m_shared->fileFallback;
}

QCoro::Task<void> KeychainAuthStorage::load(QStringList keys)
{
    const std::shared_ptr<Shared> shared = m_shared;
    // The storage may be gone when the keychain answers; its memory is then nobody's.
    const std::weak_ptr<char> alive = m_alive;
    QHash<QString, std::optional<QByteArray>> found;
    {
        // The turn is held for all the keys, so no queued change can slip in between the file
        // check and the keychain read.
        const TurnQueue::Turn turn = co_await shared->turns.next();
        for (const QString &key : keys) {
            std::optional<QByteArray> value;
            bool fromFile = false;
            logged([&] {
                // If reading the file throws, fromFile stays false and the keychain is asked
                // instead. An empty file sets it without a value, so the removed item is not
                // looked up there.
                if (std::optional<QByteArray> file = shared->fileFallback.retrieve(key)) {
                    fromFile = true;
                    // An empty file marks a removal the keychain could not carry out.
                    if (!file->isEmpty())
                        value = std::move(file);
                }
            });
            if (!fromFile) {
                const SecretBackend::ReadResult item = co_await shared->keychain->read(key);
                if (item.status == SecretBackend::Status::Ok)
                    value = item.data;
            }
            // Keys without a value are recorded too, which makes them known to be absent.
            found.insert(key, std::move(value));
        }
    }
    if (alive.expired())
        co_return;
    // A key already in memory was changed or loaded in the meantime, and its value must not be
    // replaced by this older reading.
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (!m_memory.contains(it.key()))
            m_memory.insert(it.key(), it.value());
    }
}

QCoro::Task<void> KeychainAuthStorage::flush()
{
    const std::shared_ptr<Shared> shared = m_shared;
    co_await shared->turns.drained();
}

void KeychainAuthStorage::store(const QString &key, const QByteArray &bytes)
{
    m_memory.insert(key, bytes);
    persist(key, bytes);
}

std::optional<QByteArray> KeychainAuthStorage::retrieve(const QString &key)
{
    // An unknown key and a removed one both give nothing, since the map's default value is an
    // empty optional.
    return m_memory.value(key);
}

void KeychainAuthStorage::remove(const QString &key)
{
    m_memory.insert(key, std::nullopt);
    persist(key, std::nullopt);
}

// The lambda captures nothing and takes everything as parameters: those are copied into the
// coroutine's frame, while captures would die with the temporary lambda at the first suspension.
void KeychainAuthStorage::persist(const QString &key, std::optional<QByteArray> bytes)
{
    // Started here, it takes its turn at once, before any later change can.
    [](std::shared_ptr<Shared> shared, QString key, std::optional<QByteArray> bytes) -> QCoro::Task<void> {
        const TurnQueue::Turn turn = co_await shared->turns.next();
        if (!bytes) {
            const SecretBackend::Status status = co_await shared->keychain->remove(key);
            logged([&] {
                // NotFound counts as removed, so the fallback file can go as well; any other
                // status leaves the empty marker.
                if (status == SecretBackend::Status::Ok || status == SecretBackend::Status::NotFound)
                    shared->fileFallback.remove(key);
                else
                    shared->fileFallback.store(key, QByteArray());
            });
            co_return;
        }
        const SecretBackend::Status status = co_await shared->keychain->write(key, *bytes);
        if (status == SecretBackend::Status::Ok) {
            logged([&] {
                try {
                    shared->fileFallback.remove(key);
                } catch (const AuthStorageError &) {
                    // An older copy left on disk would shadow the keychain item: overwrite it.
                    shared->fileFallback.store(key, *bytes);
                }
            });
            co_return;
        }
        // The keychain refused the value, so the file now holds the newest copy and wins at the
        // next load.
        logged([&] { shared->fileFallback.store(key, *bytes); });
    }(m_shared, key, std::move(bytes));
}
