#include "OlvarCore/AppGroup/SecretVault.h"

#include "OlvarCore/AppGroup/PrivateFile.h"
#include "OlvarCore/AppGroup/SharedAppGroup.h"

#include <QFile>

namespace {
constexpr QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

bool writeFallback(const QString &directory, const QString &path, const QByteArray &bytes)
{
    // Narrowed also when it already existed: the folder, not only the file, keeps others out.
    if (!SharedAppGroup::ensureDirectory(directory) || !QFile::setPermissions(directory, ownerOnlyFolder))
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

std::optional<QByteArray> SecretVault::read(const QString &key) const
{
    if (std::optional<QByteArray> file = PrivateFile::read(fallbackPath(key)))
        return file->isEmpty() ? std::nullopt : file;
    const SecretBackend::ReadResult item = m_keychain.read(key);
    if (item.status != SecretBackend::Status::Ok)
        return std::nullopt;
    return item.data;
}

void SecretVault::write(const QString &key, const QByteArray &secret) const
{
    if (m_keychain.write(key, secret) == SecretBackend::Status::Ok) {
        QFile::remove(fallbackPath(key));
        return;
    }
    writeFallback(m_fallbackDirectory, fallbackPath(key), secret);
}

void SecretVault::remove(const QString &key) const
{
    switch (m_keychain.remove(key)) {
    case SecretBackend::Status::Ok:
    case SecretBackend::Status::NotFound:
        QFile::remove(fallbackPath(key));
        return;
    case SecretBackend::Status::Unavailable:
    case SecretBackend::Status::Failed:
        writeFallback(m_fallbackDirectory, fallbackPath(key), QByteArray());
        return;
    }
}
