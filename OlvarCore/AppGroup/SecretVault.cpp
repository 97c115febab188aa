/*
 * Encodes the outcome of every keychain call in the fallback file, so that a later read can tell
 * three states apart: a file with bytes is the value, an empty file means removed, and no file
 * means the keychain decides. Writes and removals ask the keychain first and touch the file only
 * once its answer is in, while a read starts at the file.
 */
#include "OlvarCore/AppGroup/SecretVault.h"

#include "OlvarCore/AppGroup/PrivateFile.h"
#include "OlvarCore/AppGroup/SharedAppGroup.h"

#include <QFile>

namespace {
bool writeFallback(const QString &directory, const QString &path, const QByteArray &bytes)
{
    if (!PrivateFile::prepareFolder(directory))
        return false;
    const PrivateFile::Lock lock(path);
    return lock.isLocked() && PrivateFile::write(path, bytes);
}
} // namespace

SecretVault::SecretVault(SecretBackend &keychain, QString fallbackDirectory)
    : m_keychain(keychain)
    , m_fallbackDirectory(std::move(fallbackDirectory))
{ }

QString SecretVault::fallbackPath(const QString &key) const
{
    return m_fallbackDirectory + u'/' + key;
}

// The coroutines below keep every value they await or test in a named local: temporaries in a
// condition or an argument around a suspension point are destroyed twice by GCC 12.
QCoro::Task<std::optional<QByteArray>> SecretVault::read(QString key) const
{
    const QString path = fallbackPath(key);
    const std::optional<QByteArray> file = PrivateFile::read(path);
    if (file) {
        std::optional<QByteArray> stored;
        if (!file->isEmpty())
            stored = *file;
        co_return stored;
    }
    const SecretBackend::ReadResult item = co_await m_keychain.read(key);
    std::optional<QByteArray> stored;
    // NotFound, Unavailable and Failed all read as nothing, so the caller cannot tell a missing
    // secret from an unreachable keychain.
    if (item.status == SecretBackend::Status::Ok)
        stored = item.data;
    co_return stored;
}

QCoro::Task<void> SecretVault::write(QString key, QByteArray secret) const
{
    const QString path = fallbackPath(key);
    const SecretBackend::Status status = co_await m_keychain.write(key, secret);
    if (status == SecretBackend::Status::Ok) {
        // Only after Ok: removed any earlier, the file could be the last copy when the keychain
        // then refuses the secret.
        QFile::remove(path);
        co_return;
    }
    writeFallback(m_fallbackDirectory, path, secret);
}

QCoro::Task<void> SecretVault::remove(QString key) const
{
    const QString path = fallbackPath(key);
    const SecretBackend::Status status = co_await m_keychain.remove(key);
    switch (status) {
    case SecretBackend::Status::Ok:
    // With no item left in the keychain there is nothing to hide, so NotFound needs no marker.
    case SecretBackend::Status::NotFound:
        QFile::remove(path);
        co_return;
    case SecretBackend::Status::Unavailable:
    case SecretBackend::Status::Failed:
        writeFallback(m_fallbackDirectory, path, QByteArray());
        co_return;
    }
}
