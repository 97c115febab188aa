#include "OlvarData/PendingOps/OfflineJournal.h"

#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Logging.h"

#include "OlvarCore/AppGroup/PrivateFile.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OfflineJournal {
namespace {

// A record: the payload's length (4 bytes, little-endian), the first 8 bytes of its SHA-256, the
// payload. A record whose length runs past the file's end or whose digest does not match was cut
// short by a crash.
constexpr qint64 lengthSize = 4;
constexpr qint64 digestSize = 8;
constexpr qint64 headerSize = lengthSize + digestSize;
// A file is rewritten down to its last record once it outgrows this, or four times that record.
constexpr qint64 compactAbove = 64 * 1024;

QByteArray digest(QByteArrayView payload)
{
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256).left(digestSize);
}

// What is known of a journal file since this process last read or wrote it.
struct FileState
{
    qint64 wholeEnd = 0;
    int records = 0;
    std::optional<QByteArray> last;
};

QMutex &stateMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, FileState> &states()
{
    static QHash<QString, FileState> known;
    return known;
}

std::optional<QString> pathOf(const QString &key)
{
    const std::optional<QString> folder = JSONDiskCache::directory();
    if (!folder)
        return std::nullopt;
    return *folder + u'/' + fileName(key);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += written;
    }
    return true;
}

// A file made or renamed is on disk only once its folder's entry is.
void syncFolderOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The file becomes this one record, atomically: a crash leaves either the old file or the new.
// Answers 0, or the system's error number.
int replace(const QString &path, const QByteArray &record)
{
    const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".tmp"));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return errno;
    int error = writeAll(fd, record) && ::fdatasync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (!error && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.constData());
        return error;
    }
    syncFolderOf(path);
    return 0;
}

// Appends the record after the whole records, cutting off a torn one first. Answers 0, or the
// system's error number.
int append(const QString &path, const QByteArray &record, qint64 wholeEnd)
{
    const bool existed = QFileInfo::exists(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return errno;
    const bool written = ::ftruncate(fd, wholeEnd) == 0 && ::lseek(fd, wholeEnd, SEEK_SET) == wholeEnd
        && writeAll(fd, record) && ::fdatasync(fd) == 0;
    const int error = written ? 0 : errno;
    // A record half written must not stand before the next one.
    if (!written && ::ftruncate(fd, wholeEnd) == 0)
        ::fdatasync(fd);
    ::close(fd);
    if (written && !existed)
        syncFolderOf(path);
    return error;
}

FileState readState(const QString &path)
{
    const QByteArray bytes = PrivateFile::read(path).value_or(QByteArray());
    const Scan found = scan(bytes);
    if (found.wholeEnd < bytes.size())
        qCWarning(lcPendingOps).noquote() << QStringLiteral("%1 ends in a record cut short; it is ignored")
                                                 .arg(QFileInfo(path).fileName());
    return FileState{found.wholeEnd, found.records, found.last};
}

bool isEmptyList(const QByteArray &bytes)
{
    return bytes.trimmed() == "[]";
}

} // namespace

QString fileName(const QString &key)
{
    QString name = key;
    name.replace(u'/', u'_');
    return name + QStringLiteral(".journal");
}

QByteArray record(const QByteArray &payload)
{
    QByteArray bytes(lengthSize, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(payload.size()), bytes.data());
    bytes += digest(payload);
    bytes += payload;
    return bytes;
}

Scan scan(const QByteArray &file)
{
    Scan found;
    qint64 at = 0;
    while (file.size() - at >= headerSize) {
        const qint64 length = qFromLittleEndian<quint32>(file.constData() + at);
        if (length > file.size() - at - headerSize)
            break;
        const QByteArrayView payload(file.constData() + at + headerSize, length);
        if (digest(payload) != QByteArrayView(file.constData() + at + lengthSize, digestSize))
            break;
        found.last = payload.toByteArray();
        ++found.records;
        at += headerSize + length;
    }
    found.wholeEnd = at;
    return found;
}

std::optional<QByteArray> read(const QString &key)
{
    const std::optional<QString> path = pathOf(key);
    if (!path)
        return std::nullopt;
    if (!QFileInfo::exists(*path)) {
        // Written by an earlier version through the caches: taken over once, then only here.
        const std::optional<QByteArray> earlier = JSONDiskCache::loadBytes(key);
        if (earlier && write(key, *earlier))
            JSONDiskCache::remove(key);
        return earlier;
    }
    const FileState state = readState(*path);
    QMutexLocker lock(&stateMutex());
    states().insert(*path, state);
    return state.last;
}

bool write(const QString &key, const QByteArray &bytes)
{
    const std::optional<QString> path = pathOf(key);
    if (!path)
        return false;
    QMutexLocker lock(&stateMutex());
    auto known = states().find(*path);
    if (known == states().end())
        known = states().insert(*path, readState(*path));
    FileState &state = *known;
    if (state.last == bytes)
        return true;
    const QByteArray next = record(bytes);
    // Settled (nothing waits any more) or grown: the file starts again from this record.
    const bool compact = state.records > 0
        && (isEmptyList(bytes) || state.wholeEnd + next.size() > std::max(compactAbove, 4 * qint64(next.size())));
    const int error = compact ? replace(*path, next) : append(*path, next, state.wholeEnd);
    if (error) {
        qCCritical(lcPendingOps).noquote() << QStringLiteral("could not write %1: %2")
                                                  .arg(QFileInfo(*path).fileName(), QString::fromLocal8Bit(std::strerror(error)));
        // What the file holds is no longer known for sure: read again before the next write.
        states().erase(known);
        return false;
    }
    state.wholeEnd = compact ? next.size() : state.wholeEnd + next.size();
    state.records = compact ? 1 : state.records + 1;
    state.last = bytes;
    return true;
}

} // namespace OfflineJournal
