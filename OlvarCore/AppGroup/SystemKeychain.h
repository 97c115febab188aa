#pragma once

#include "OlvarCore/AppGroup/SecretBackend.h"

#include <chrono>

// The desktop keychain (Secret Service or KWallet, through QtKeychain) under one service name.
//
// Keychain jobs run on the application's main thread and report back through its event loop; a
// call awaits its job, at most `timeout`, and then reports the keychain as unavailable. Nothing
// waits in a local event loop. Without a D-Bus session, without an application object, or off
// the main thread the keychain counts as unavailable at once rather than waiting for an answer
// that will never come. Nothing is ever kept in QtKeychain's plain-text fallback.
class SystemKeychain final : public SecretBackend
{
public:
    explicit SystemKeychain(QString service, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<Status> write(QString key, QByteArray data) override;
    QCoro::Task<Status> remove(QString key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};
