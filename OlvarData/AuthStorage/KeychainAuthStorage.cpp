#include "OlvarData/AuthStorage/KeychainAuthStorage.h"

#include "OlvarCore/AppGroup/SecretBackend.h"
#include "OlvarCore/AppGroup/SystemKeychain.h"
#include "OlvarData/AuthStorage/AuthStorageError.h"
#include "OlvarData/Logging.h"

KeychainAuthStorage::KeychainAuthStorage(QString service)
    : KeychainAuthStorage(service, std::make_unique<SystemKeychain>(service), FileAuthStorage::defaultDirectory())
{ }

KeychainAuthStorage::KeychainAuthStorage(QString service, std::unique_ptr<SecretBackend> keychain,
                                         QString fallbackDirectory)
    : m_service(std::move(service))
    , m_keychain(std::move(keychain))
    , m_fileFallback(std::move(fallbackDirectory))
{ }

KeychainAuthStorage::~KeychainAuthStorage() = default;

void KeychainAuthStorage::store(const QString &key, const QByteArray &bytes)
{
    QMutexLocker lock(&m_lock);
    if (m_keychain->write(key, bytes) == SecretBackend::Status::Ok) {
        try {
            m_fileFallback.remove(key);
        } catch (const AuthStorageError &) {
            // An older copy left on disk would shadow the keychain item: overwrite it instead.
            try {
                m_fileFallback.store(key, bytes);
            } catch (const AuthStorageError &error) {
                qCWarning(lcAuth) << error.what();
            }
        }
        return;
    }
    m_fileFallback.store(key, bytes);
}

std::optional<QByteArray> KeychainAuthStorage::retrieve(const QString &key)
{
    QMutexLocker lock(&m_lock);
    if (std::optional<QByteArray> file = m_fileFallback.retrieve(key)) {
        if (file->isEmpty())
            return std::nullopt; // removed while the keychain could not delete its item
        return file;
    }
    const SecretBackend::ReadResult item = m_keychain->read(key);
    if (item.status != SecretBackend::Status::Ok)
        return std::nullopt;
    return item.data;
}

void KeychainAuthStorage::remove(const QString &key)
{
    QMutexLocker lock(&m_lock);
    const SecretBackend::Status status = m_keychain->remove(key);
    try {
        if (status == SecretBackend::Status::Ok || status == SecretBackend::Status::NotFound)
            m_fileFallback.remove(key);
        else
            m_fileFallback.store(key, QByteArray());
    } catch (const AuthStorageError &error) {
        qCWarning(lcAuth) << error.what();
    }
}
