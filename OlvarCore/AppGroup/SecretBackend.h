#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

// A store of secrets by key, such as the desktop keychain. Calls are asynchronous and never
// spin an event loop of their own: the caller awaits them, and nothing else runs inside its
// routine meanwhile.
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
    // The backend must outlive the calls it was asked.
    virtual QCoro::Task<ReadResult> read(QString key) = 0;
    virtual QCoro::Task<Status> write(QString key, QByteArray data) = 0;
    virtual QCoro::Task<Status> remove(QString key) = 0;
};
