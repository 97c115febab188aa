#pragma once

#include "OlvarData/AuthStorage/FileAuthStorage.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <memory>

class SecretBackend;
class TurnQueue;

// The session in the desktop keychain, one item per key under one service name; what the
// keychain will not take goes to a FileAuthStorage instead.
//
// A fallback file, when there is one, is always newer than the keychain item: a keychain write
// that succeeds deletes it, one that fails leaves it. So reads look at the file first, and an item
// from before a keychain outage never wins over what was written during it. A removal the keychain
// cannot carry out leaves an empty file behind, so the removed session does not come back from
// the keychain later.
//
// The keychain answers asynchronously, and no call here waits for it in an event loop of its
// own: items are answered from memory, filled by an awaited load(); every change is in memory at
// once and reaches the keychain (or the file) afterwards, one change at a time in the order they
// were made, so an older change can never land after a newer one. Main thread only.
class KeychainAuthStorage : public ByteSessionStorage
{
public:
    explicit KeychainAuthStorage(QString service);
    // Over another keychain and fallback folder.
    KeychainAuthStorage(QString service, std::unique_ptr<SecretBackend> keychain, QString fallbackDirectory);
    ~KeychainAuthStorage() override;

    const QString &service() const { return m_service; }
    FileAuthStorage &fileFallback();

    // Reads the keys that are not in memory yet from the file or the keychain. Changes made
    // meanwhile win over what it reads.
    QCoro::Task<void> load(QStringList keys) override;
    // Resolves once every change made before the call has reached the keychain or the file.
    QCoro::Task<void> flush();

    // In memory at once; in the keychain or the file once the changes before it are done. A
    // failure of both is logged, never thrown.
    void store(const QString &key, const QByteArray &bytes) override;
    // What memory holds: the last change, or what load() read.
    std::optional<QByteArray> retrieve(const QString &key) override;
    void remove(const QString &key) override;

private:
    struct Shared;
    void persist(const QString &key, std::optional<QByteArray> bytes);

    QString m_service;
    // Absent value: removed. A key missing from the map is not known yet.
    QHash<QString, std::optional<QByteArray>> m_memory;
    // Outlives this object while changes are still on their way.
    std::shared_ptr<Shared> m_shared;
    // Tells a load that finishes late whether this object still exists.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};
