#pragma once

#include "Platform/BackendClient/SessionStorage.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A session storage that keeps bytes and reports its failures as AuthStorageError; the backend
// client, which cannot act on them, sees a failure logged (never the content) and read as nothing.
class ByteSessionStorage : public SessionStorage
{
public:
    virtual void store(const QString &key, const QByteArray &bytes) = 0;
    virtual std::optional<QByteArray> retrieve(const QString &key) = 0;
    virtual void remove(const QString &key) = 0;

    std::optional<QString> item(const QString &key) final;
    void setItem(const QString &key, const QString &value) final;
    void removeItem(const QString &key) final;
};
