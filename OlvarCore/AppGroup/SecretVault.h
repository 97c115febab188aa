#pragma once

#include "OlvarCore/AppGroup/SecretBackend.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Secrets of the group: kept in the keychain, and only when the keychain cannot take them in an
// owner-only file (0600) inside an owner-only folder (0700).
//
// A file, when there is one, is always newer than the keychain item: every successful keychain
// write removes it, and every write the keychain does not take leaves one. So a read looks at the
// file first, and a keychain item from before an outage never wins over what was written during
// it. A removal that the keychain cannot carry out leaves an empty file as a marker, so that a
// signed-out session does not come back once the keychain is reachable again.
//
// The calls await the keychain. Two calls for one key must not overlap (the file of the slower
// one would land last): callers run them one at a time, through a TurnQueue. The vault and its
// keychain must outlive each call.
class SecretVault
{
public:
    SecretVault(SecretBackend &keychain, QString fallbackDirectory);

    QCoro::Task<std::optional<QByteArray>> read(QString key) const;
    QCoro::Task<void> write(QString key, QByteArray secret) const;
    QCoro::Task<void> remove(QString key) const;

    QString fallbackPath(const QString &key) const;

private:
    SecretBackend &m_keychain;
    QString m_fallbackDirectory;
};
