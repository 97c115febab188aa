#pragma once

#include "OlvarData/AuthStorage/FileAuthStorage.h"

#include <QRecursiveMutex>

#include <memory>

class SecretBackend;

// The session in the desktop keychain, one item per key under one service name; what the
// keychain will not take goes to a FileAuthStorage instead.
//
// A fallback file, when there is one, is always newer than the keychain item: a keychain write
// that succeeds deletes it, one that fails leaves it. So reads look at the file first, and an item
// from before a keychain outage never wins over what was written during it. A removal the keychain
// cannot carry out leaves an empty file behind, so the removed session does not come back from
// the keychain later.
class KeychainAuthStorage : public ByteSessionStorage
{
public:
    explicit KeychainAuthStorage(QString service);
    // Over another keychain and fallback folder.
    KeychainAuthStorage(QString service, std::unique_ptr<SecretBackend> keychain, QString fallbackDirectory);
    ~KeychainAuthStorage() override;

    const QString &service() const { return m_service; }
    FileAuthStorage &fileFallback() { return m_fileFallback; }

    // Throws AuthStorageError only when neither the keychain nor the file took the bytes.
    void store(const QString &key, const QByteArray &bytes) override;
    // Throws AuthStorageError when a fallback file exists but cannot be read.
    std::optional<QByteArray> retrieve(const QString &key) override;
    // Never fails.
    void remove(const QString &key) override;

private:
    QString m_service;
    // Recursive: the desktop keychain answers through the event loop, and the backend client may
    // reach the storage again from an event handled while an earlier call waits.
    QRecursiveMutex m_lock;
    std::unique_ptr<SecretBackend> m_keychain;
    FileAuthStorage m_fileFallback;
};
