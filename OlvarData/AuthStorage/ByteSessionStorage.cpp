/*
 * Converts between the backend client's strings and the UTF-8 bytes that derived storages keep,
 * and logs their AuthStorageError instead of letting it reach the client.
 */
#include "OlvarData/AuthStorage/ByteSessionStorage.h"

#include "OlvarData/AuthStorage/AuthStorageError.h"
#include "OlvarData/Logging.h"

std::optional<QString> ByteSessionStorage::item(const QString &key)
{
    try {
        if (const std::optional<QByteArray> bytes = retrieve(key))
            return QString::fromUtf8(*bytes);
    } catch (const AuthStorageError &error) {
        qCWarning(lcAuth) << error.what();
    }
    // An absent item and a failed read both end here, so the caller cannot tell them apart.
    return std::nullopt;
}

void ByteSessionStorage::setItem(const QString &key, const QString &value)
{
    try {
        store(key, value.toUtf8());
    } catch (const AuthStorageError &error) {
        qCWarning(lcAuth) << error.what();
    }
}

void ByteSessionStorage::removeItem(const QString &key)
{
    try {
        remove(key);
    } catch (const AuthStorageError &error) {
        qCWarning(lcAuth) << error.what();
    }
}
