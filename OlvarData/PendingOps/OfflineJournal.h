#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What the user did that the backend does not have yet (queued creates, kept edits, refused ones,
// note text not saved) lives in small append-only files of its own, one per key, beside the
// caches: each write appends the key's whole list as one record and waits for the disk
// (`fdatasync`) before it returns, so a change shown as waiting is on disk even if the process is
// killed the next moment. The caches' background writer would leave it behind by a write or
// more. A record cut short by a crash is ignored on read, never the records before it; the file
// is rewritten down to its last record once it has grown or once its list is empty again.
//
// A key read for the first time takes over the cache file of the same key from earlier
// versions, so that what waited there still goes. Main thread only.
namespace OfflineJournal {

// The key with every "/" replaced by "_", plus ".journal".
QString fileName(const QString &key);

// The key's last whole record; nothing when none was ever written.
std::optional<QByteArray> read(const QString &key);
// Appends the record and waits for the disk; whether it reached it. A write of what the last
// record holds already writes nothing.
bool write(const QString &key, const QByteArray &bytes);

// The encoding of one record, and the reading of a file of them: the last whole record, and
// where the whole records end (anything after that is a torn write).
QByteArray record(const QByteArray &payload);
struct Scan
{
    std::optional<QByteArray> last;
    qint64 wholeEnd = 0;
    int records = 0;
};
Scan scan(const QByteArray &file);

template<typename T>
bool save(const QList<T> &list, const QString &key)
{
    QByteArray bytes;
    try {
        bytes = Json::encode(list);
    } catch (const Json::EncodeError &) {
        return false;
    }
    return write(key, bytes);
}

} // namespace OfflineJournal
