#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One JSON list per cache key in the user's application-data folder, so the stores can show their
// lists at once after sign-in and keep showing them while the backend cannot be reached.
//
// Loads and removes are synchronous; saves encode on the caller's thread (or, with
// `saveEncoded`, on the writer's) and write in the background through one serial writer, so the
// saves of a key land in the order they were made; a save of what the file holds already writes
// nothing. A load first waits for every write queued before it, and reads the file once, in place.
namespace JSONDiskCache {

// The cache folder, or nothing when the platform gives no per-user data folder (then every
// operation does nothing). Made once per process; the first use also moves the caches of earlier
// versions out of the user's cache folder.
std::optional<QString> directory();

// The key with every "/" replaced by "_", plus ".json".
QString fileName(const QString &key);

std::optional<QByteArray> loadBytes(const QString &key);
// How many bytes the key's file holds now, 0 when there is none.
qint64 byteSize(const QString &key);
void saveBytes(const QString &key, QByteArray bytes);
// Encodes on the writer's thread too, for lists long enough that encoding them would hold up a
// frame. `encode` must own what it reads (implicitly shared copies are fine); nothing is written
// when it answers nothing.
void saveEncoded(const QString &key, std::function<std::optional<QByteArray>()> encode);
void remove(const QString &key);

// Blocks until every write queued so far has reached the disk.
void waitForPendingWrites();

// The whole list or nothing: one element that does not decode fails the load.
template<typename T>
std::optional<QList<T>> load(const QString &key)
{
    const std::optional<QByteArray> bytes = loadBytes(key);
    if (!bytes)
        return std::nullopt;
    try {
        return Json::decodeText<QList<T>>(*bytes);
    } catch (const Json::DecodeError &) {
        return std::nullopt;
    }
}

template<typename T>
void save(const QList<T> &list, const QString &key)
{
    if (!directory())
        return;
    QByteArray bytes;
    try {
        bytes = Json::encode(list);
    } catch (const Json::EncodeError &) {
        return;
    }
    saveBytes(key, std::move(bytes));
}

} // namespace JSONDiskCache
