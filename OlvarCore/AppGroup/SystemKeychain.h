#pragma once

#include "OlvarCore/AppGroup/SecretBackend.h"

#include <chrono>

// The desktop keychain (Secret Service or KWallet, through QtKeychain) under one service name.
//
// Keychain jobs run on the application's main thread and report back through its event loop; a
// call waits for its job in a local event loop, at most `timeout`, and then reports the keychain
// as unavailable. Without a D-Bus session, or without an application object, the keychain counts
// as unavailable at once rather than waiting for a bus that will never answer. Nothing is ever
// kept in QtKeychain's plain-text fallback.
class SystemKeychain final : public SecretBackend
{
public:
    explicit SystemKeychain(QString service, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    ReadResult read(const QString &key) override;
    Status write(const QString &key, const QByteArray &data) override;
    Status remove(const QString &key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};
