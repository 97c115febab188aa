#pragma once

#include <QByteArray>
#include <QString>

// A store of secrets by key, such as the desktop keychain. Calls are synchronous.
class SecretBackend
{
public:
    enum class Status {
        Ok,
        NotFound, // the store runs but holds nothing under the key
        Unavailable, // no store is running or it did not answer in time
        Failed, // the store refused (access denied, write failed, ...)
    };

    struct ReadResult
    {
        Status status = Status::Unavailable;
        QByteArray data;
    };

    virtual ~SecretBackend() = default;
    virtual ReadResult read(const QString &key) = 0;
    virtual Status write(const QString &key, const QByteArray &data) = 0;
    virtual Status remove(const QString &key) = 0;
};
